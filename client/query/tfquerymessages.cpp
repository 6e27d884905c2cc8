// Row actions on lists of people, text messages, internal messages and glasses orders: the mass
// message and the answer to a text message (sent through the server, which logs what the gateway
// took), the sender's customer record, the deletes and clears of the log, the messages and the
// customer notes, the answer to a message, and the glasses state of one order or of the listing.
#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/gridsms.h"
#include "client/dialogs/tfdialog.h"
#include "client/query/busywindow.h"
#include "client/query/rowactions.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/session/sms.h"
#include "client/session/tdata.h"
#include "client/widgets/rowshift.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/transport/dataset.h"
#include "platform/ui/messages.h"

#include <optional>

namespace {

const QString kSmsRight = QStringLiteral("短信管理权限");
const QString kSmsLog = QStringLiteral("短信收发记录查询");
const QString kManualWay = QStringLiteral("手动发送");
const QString kAskAgain = QStringLiteral("数据清空后将不可恢复，请再次确认是否真的清空？");


// The rightmost column headed by one of the captions; column 0 (the key) never counts.
int rightmostHeaded(const widgets::StringGrid& g, const QStringList& captions) {
  for (int c = g.colCount() - 1; c > 0; --c)
    if (captions.contains(g.cell(c, 0))) return c;
  return -1;
}

// The selected row's cell under the rightmost caption; empty when there is none.
QString selectedUnder(const widgets::StringGrid& g, const QString& caption) {
  const int c = rightmostHeaded(g, {caption});
  return c < 0 || g.row() < 1 ? QString() : g.cell(c, g.row());
}

// A text-message setting of the group 短信管理, its name compared without regard to case; empty
// when there is no such row.
QString smsTemplateText(const QString& name) {
  transport::ClientDataset group;
  group.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=?"), {QStringLiteral("短信管理")});
  for (int r = 0; r < group.rowCount(); ++r)
    if (group.text(r, QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0) return group.text(r, QStringLiteral("f_value"));
  return QString();
}

// The first answer of a dialog kind; nothing when it was cancelled.
QStringList askMessageDialog(QWidget* parent, const QString& kind, const QStringList& inputs = {}) {
  TFdialog dialog(parent);
  dialog.DialogKind = kind;
  dialog.Inputs = inputs;
  dialog.exec();
  return dialog.Results;
}

// The template a listing's mass message starts from: the opener's preset wins over the kind.
QString bulkTemplateName(const QString& kind, const QString& arg) {
  if (arg == QStringLiteral("查询今天生日的客户")) return QStringLiteral("生日短信");
  if (arg == QStringLiteral("查询今天需复查的客户")) return QStringLiteral("复查短信");
  if (kind == QStringLiteral("往来客商查询")) return QStringLiteral("一般短信");
  if (kind == QStringLiteral("回访客户查询")) return QStringLiteral("回访短信");
  return QString();
}

// Whether column 0 of the kind holds a customer id, which the log ties each sent part to. The log
// itself lists message ids there, the glasses kinds document ids.
bool keyIsCustomer(const QString& kind) {
  static const QStringList others{kSmsLog, QStringLiteral("加工查询"), QStringLiteral("配送查询"), QStringLiteral("取镜查询")};
  return !others.contains(kind);
}

}  // namespace

void query::MessageActions::BulkSmsClick() {
  if (client::sessionRefuses(kSmsRight, true)) return;
  if (!query::currentKey(*q_.StringGrid1)) return;
  dialogs::SmsGridColumns columns;
  columns.mobile = rightmostHeaded(*q_.StringGrid1, {QStringLiteral("手机"), QStringLiteral("手机号码"), QStringLiteral("客户手机")});
  columns.name = rightmostHeaded(*q_.StringGrid1, {QStringLiteral("全名"), QStringLiteral("接收人"), QStringLiteral("客户姓名")});
  columns.customer = keyIsCustomer(q_.QueryKind) ? 0 : -1;
  if (columns.mobile < 0) {
    ui::information(QStringLiteral("请先在显示设置中选中手机项目。"), &q_);
    return;
  }
  const QString templateName = bulkTemplateName(q_.QueryKind, q_.QueryArg);
  const QStringList typed = askMessageDialog(&q_, QStringLiteral("短信群发内容"), {smsTemplateText(templateName)});
  if (typed.isEmpty()) return;
  const QString text = typed.at(0);
  if (!client::SmsReady()) {
    ui::information(QStringLiteral("请先注册用户。"), &q_);
    return;
  }
  const client::SmsSending sent = dialogs::SendSmsDownGrid(*q_.StringGrid1, text, columns, kManualWay);
  // The text typed is the listing's template from now on, whatever the gateway took.
  client::KeepSmsText(templateName, text);
  ui::information(dialogs::SmsCountsText(sent), &q_);
}

void query::MessageActions::ReplySmsClick() {
  if (client::sessionRefuses(kSmsRight, true)) return;
  if (!query::currentKey(*q_.StringGrid1)) return;
  const QString number = selectedUnder(*q_.StringGrid1, QStringLiteral("手机号码"));
  if (!client::SmsReady()) {
    ui::information(QStringLiteral("请先注册用户。"), &q_);
    return;
  }
  const QString general = QStringLiteral("一般短信");
  const QStringList answer = askMessageDialog(&q_, QStringLiteral("发送短信"), {number, smsTemplateText(general)});
  if (answer.size() < 2) return;
  // "<xm>" has no name to take here; the answer goes out only when every part went out.
  const client::SmsSending sent = client::SendSmsToAll(answer.at(1), {{answer.at(0), QString(), QString()}}, kManualWay);
  if (sent.accepted > 0 && sent.refused == 0 && sent.empty == 0) {
    client::KeepSmsText(general, answer.at(1));
    ui::information(QStringLiteral("短信发送成功。"), &q_);
  } else {
    ui::information(QStringLiteral("短信发送失败。"), &q_);
  }
}

void query::MessageActions::CustomerRecordClick() {
  if (q_.QueryKind != kSmsLog || q_.StringGrid1->row() < 1) return;
  const std::optional<qint64> id = db::parseInteger(q_.StringGrid1->cell(1, q_.StringGrid1->row()));
  if (!id) return;
  const transport::OpenResult r = client::connection().open(2, QStringLiteral("select class from customer where id=?"), {*id});
  const QString path = r.rows.isEmpty() ? QString() : r.rows.at(0).value(0).toString();
  QString kind;
  for (const QString& base : {QStringLiteral("零售客户"), QStringLiteral("批发客户"), QStringLiteral("供货商")})
    if (kind.isEmpty() && path.contains(base)) kind = base + QStringLiteral("录入");
  if (kind.isEmpty()) return;
  const query::KeepFquery keep;
  client::WindowRequest record{.parent = &q_, .kind = kind, .mode = QStringLiteral("修改"), .id = *id};
  client::openWindow(QStringLiteral("TFwbaseinfo"), record);
}

void query::MessageActions::ReplyMessageClick() {
  if (client::sessionRefuses(QStringLiteral("消息发布权限"), true)) return;
  const query::KeepFquery keep;
  client::WindowRequest reply{
      .parent = &q_, .kind = QStringLiteral("消息录入"), .mode = QStringLiteral("添加"), .arg = selectedUnder(*q_.StringGrid1, QStringLiteral("发送人"))};
  client::openWindow(QStringLiteral("TFwbaseinfo"), reply);
}

// --- deletes and clears ---

void query::MessageActions::deleteListedRow(const QString& table, const QString& question, const QString& right) {
  const std::optional<qint64> id = query::currentId(*q_.StringGrid1);
  if (!id) return;
  if (!right.isEmpty() && client::sessionRefuses(right, true)) return;
  if (!ui::confirm(question, &q_)) return;
  client::connection().execute(2, QStringLiteral("delete from ") + table + QStringLiteral(" where id=?"), {*id});
  // The rows below move up with their own keys; the row numbers follow in 行号.
  widgets::shiftRowsUp(*q_.StringGrid1, q_.StringGrid1->row());
}

void query::MessageActions::DeleteSmsRecordClick() {
  deleteListedRow(QStringLiteral("noteinout"), QStringLiteral("是否真的删除当前选中的短信收发记录？"), QString());
}

void query::MessageActions::DeleteMessageClick() {
  deleteListedRow(QStringLiteral("news"), QStringLiteral("是否真的删除当前选中的消息记录？"), QStringLiteral("消息删除权限"));
}

void query::MessageActions::DeleteCustomerNoteClick() {
  deleteListedRow(QStringLiteral("customerbz"), QStringLiteral("是否真的删除当前选中的备注记录？"), QStringLiteral("客户备注删除权限"));
}

void query::MessageActions::clearListedRows(const QString& table, const QString& question, const QString& notListed) {
  // The rows the result lists, whatever tables its condition reads: the delete reaches them by id.
  const QString scope = query::resultScope(table + QStringLiteral(".id"), q_.CurrentSql);
  if (scope.isEmpty()) {
    ui::information(notListed, &q_);
    return;
  }
  if (!ui::confirm(question, &q_) || !ui::confirm(kAskAgain, &q_)) return;
  client::connection().execute(2, QStringLiteral("delete from ") + table + QStringLiteral(" where ") + scope);
  q_.clearGridRows();
}

void query::MessageActions::ClearSmsRecordsClick() {
  clearListedRows(QStringLiteral("noteinout"), QStringLiteral("是否真的清空当前所查询出的短信收发记录？"),
                  QStringLiteral("请先查询出需要清空的短信收发记录。"));
}

void query::MessageActions::ClearMessagesClick() {
  if (client::sessionRefuses(QStringLiteral("消息删除权限"), true)) return;
  clearListedRows(QStringLiteral("news"), QStringLiteral("是否真的清空当前所查询出的消息记录？"), QStringLiteral("请先查询出需要清空的消息记录。"));
}

// --- glasses state ---

void query::MessageActions::SetDarevarStateClick() {
  const int row = q_.StringGrid1->row();
  const int idCol = q_.StringGrid1->fixedCols() - 2;  // the last hidden column, left of 行号
  if (row < 1 || idCol < 0) return;
  const QString cell = q_.StringGrid1->cell(idCol, row);
  if (cell.isEmpty()) return;
  const std::optional<qint64> id = db::parseInteger(cell);
  if (!id) return;
  const QStringList state = askMessageDialog(&q_, QStringLiteral("眼镜状态"));
  if (state.isEmpty()) return;
  client::connection().execute(2, QStringLiteral("update maincheck set yjstate=? where id=?"), {state.at(0), *id});
  rerunAfterStateChange();
}

void query::MessageActions::BatchSetDarevarStateClick() {
  const QStringList state = askMessageDialog(&q_, QStringLiteral("眼镜状态"));
  if (state.isEmpty()) return;
  for (int r = 1; r < q_.StringGrid1->rowCount() && !q_.StringGrid1->cell(0, r).isEmpty(); ++r)
    if (const std::optional<qint64> id = db::parseInteger(q_.StringGrid1->cell(0, r)))
      client::connection().execute(2, QStringLiteral("update maincheck set yjstate=? where id=?"), {state.at(0), *id});
  rerunAfterStateChange();
}

void query::MessageActions::rerunAfterStateChange() {
  const int row = q_.StringGrid1->row();
  {
    const query::BusyWindow busy(&q_);
    q_.QueryMode = QStringLiteral("常用一般查询");
    q_.RunCommonQuery(QStringLiteral("一般查询"));
  }
  if (row >= 1 && row < q_.StringGrid1->rowCount()) q_.StringGrid1->setCurrent(q_.StringGrid1->fixedCols(), row);
}
