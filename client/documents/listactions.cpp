#include "listactions.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/documents/documentcommands.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfcheckinfo.h"
#include "client/widgets/stringgrid.h"
#include "client/session/session.h"
#include "platform/transport/client.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QCborMap>

using namespace documents::entry;

namespace documents {

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFailed = QStringLiteral("操作失败。");

// The dialog's results; empty when cancelled.
QStringList askDialog(QWidget* parent, const QString& kind, const QStringList& inputs = {}) {
  TFdialog d(parent);
  d.DialogKind = kind;
  d.Inputs = inputs;
  d.exec();
  return d.Results;
}

void updateHead(const QString& assignments, QVariantList values, qint64 id) {
  values << id;
  server().execute(1, QStringLiteral("update maincheck set ") + assignments + QStringLiteral(" where id=?"), values);
}

}  // namespace

void postEach(QWidget* parent, const QList<ListedDocument>& documents, const std::function<void(int)>& beforeEach) {
  for (int k = 0; k < documents.size(); ++k) {
    if (beforeEach) beforeEach(k);
    const ListedDocument& d = documents.at(k);
    QString reply = shcheck(d.type, d.id, QStringLiteral("审核"), QString());
    bool declined = false;
    for (const QString& question : {kOverLimitQuestion, kOpeningQuestion}) {
      if (declined || !reply.contains(question)) continue;
      if (ui::confirm(reply, parent)) reply = shcheck(d.type, d.id, QStringLiteral("审核"), QStringLiteral("yes"));
      else declined = true;
    }
    if (!declined && reply != kTrue) ui::information(reply, parent);
  }
}

bool reverseDocument(QWidget* parent, const ListedDocument& document, bool reversed) {
  if (reversed) {
    ui::information(QStringLiteral("此单据已经被冲帐，不能再进行反冲。"), parent);
    return false;
  }
  if (!ui::confirm(QStringLiteral("红字反冲将反算此张单据，是否真的反冲？"), parent)) return false;
  if (!ui::confirm(QStringLiteral("请再次确认是否真的反冲？"), parent)) return false;
  const QString reply = shcheck(document.type, document.id, QStringLiteral("反冲"), QString());
  if (reply == kTrue) return true;
  ui::information(reply, parent);
  return false;
}

Correction correctDocument(QWidget* parent, qint64 id) {
  const QString what = askDialog(parent, QStringLiteral("修改单据")).value(0);
  if (what == QStringLiteral("修改经手人")) {
    TFchoose picker(parent);
    picker.ChooseKind = QStringLiteral("员工选择");
    picker.setWindowTitle(picker.ChooseKind);
    picker.exec();
    if (!picker.Chosen) return Correction::None;
    updateHead(QStringLiteral("agentid=?"), {picker.ResultSet.value(0, QStringLiteral("id"))}, id);
    return Correction::Rebuild;
  }
  if (what == QStringLiteral("修改单据编号")) {
    const transport::OpenResult head = server().open(1, QStringLiteral("select number, zy, description from maincheck where id=?"), {id});
    QStringList inputs;
    if (!head.rows.isEmpty())
      for (int i = 0; i < 3; ++i) inputs << db::valueText(head.rows.at(0).value(i));
    const QStringList texts = askDialog(parent, QStringLiteral("修改单据编号"), inputs);
    if (texts.isEmpty()) return Correction::None;
    updateHead(QStringLiteral("number=?, zy=?, description=?"), {texts.value(0), texts.value(1), texts.value(2)}, id);
    return Correction::Rebuild;
  }
  if (what == QStringLiteral("修改眼镜状态")) {
    const QString state = askDialog(parent, QStringLiteral("眼镜状态")).value(0);
    if (state.isEmpty()) return Correction::None;
    updateHead(QStringLiteral("yjstate=?"), {state}, id);
    return Correction::Kept;
  }
  return Correction::None;
}

void makeTemplate(QWidget* parent, qint64 id) {
  if (!ui::confirm(QStringLiteral("是否真的根据当前单据生成业务模板？"), parent)) return;
  const QString reply = server().call(QStringLiteral("makemb_query"), {QString::number(id)}).value_or(QString());
  ui::information(reply == QLatin1String("false") ? kFailed : reply, parent);
}

void generateDocument(QWidget* parent, const QString& question, const QString& method, qint64 id, const QString& writeName) {
  if (!ui::confirm(question, parent)) return;
  const QString reply = server().call(method, {QString::number(id)}).value_or(QString());
  const std::optional<qint64> made = db::parseInteger(reply);
  if (reply == QLatin1String("false") || !made) {
    ui::information(kFailed, parent);
    return;
  }
  runEntryWindow(parent, writeName, QStringLiteral("修改"), *made);
}

bool markOrderExecuted(QWidget* parent, qint64 id) {
  if (!ui::confirm(QStringLiteral("是否真的将当前订单标记为已执行？"), parent)) return false;
  QCborMap request;
  request.insert(QStringLiteral("orderid"), id);
  QString reply;
  try {
    reply = server().request(QStringLiteral("markorder"), request).value(QStringLiteral("reply")).toString();
  } catch (const transport::ServerError& e) {
    if (e.kind() != QLatin1String(transport::kind::Refused)) throw;
    ui::information(e.message(), parent);
    return false;
  }
  if (reply != kTrue) ui::information(kFailed, parent);
  return true;
}

}  // namespace documents

// The list window's buttons on these actions.
namespace {

const QString kTypeHeading = QStringLiteral("单据名称");
const QString kTemplateHeading = QStringLiteral("模板名称");

}  // namespace

void TFcheckinfo::SpeedButton4Click() {
  if (List.rowCount() == 0) return;
  if (client::sessionRefuses(QStringLiteral("批量审核权限"), true)) return;
  if (!ui::confirm(QStringLiteral("全部审核将一次审核所有单据，是否真的审核？"), this)) return;
  if (!ui::confirm(QStringLiteral("请再次确认是否真的全部审核？"), this)) return;
  QList<documents::ListedDocument> drafts;
  for (int r = 0; r < List.rowCount(); ++r)
    drafts << documents::ListedDocument{db::valueText(List.value(r, QStringLiteral("djtype"))),
                                        db::valueInteger(List.value(r, QStringLiteral("id")))};
  // The selection walks down the list; the window is painted, but takes no input until the end.
  documents::postEach(this, drafts, [this](int k) {
    StringGrid1->setCurrent(StringGrid1->fixedCols(), k + 1);
    repaint();
  });
  FormShow();
}

void TFcheckinfo::SpeedButton8Click() {
  const QString type = SelectedText(kTypeHeading);
  if (client::sessionRefuses(documentRight(type, QStringLiteral("审核")), true)) return;
  const QString id = SelectedId();
  if (id.isEmpty()) return;
  const bool reversed = StringGrid1->cell(1, StringGrid1->row()) == QLatin1String("true");
  if (documents::reverseDocument(this, {type, id.toLongLong()}, reversed)) Rebuild();
}

void TFcheckinfo::SpeedButton28Click() {
  const QString id = SelectedId();
  if (id.isEmpty()) return;
  if (documents::correctDocument(this, id.toLongLong()) == documents::Correction::Rebuild) Rebuild();
}

void TFcheckinfo::SpeedButton27Click() {
  if (client::sessionRefuses(QStringLiteral("业务模板管理权限"), true)) return;
  const QString id = SelectedId();
  if (id.isEmpty()) return;
  documents::makeTemplate(this, id.toLongLong());
}

void TFcheckinfo::SpeedButton11Click() {
  const QString id = SelectedId();
  if (id.isEmpty()) return;
  documents::generateDocument(this, QStringLiteral("是否真的根据当前订单的收货数量生成一张进货单？"), QStringLiteral("makejhd_checkinfo"),
                              id.toLongLong(), QStringLiteral("进货单录入"));
}

void TFcheckinfo::SpeedButton15Click() {
  const QString id = SelectedId();
  if (id.isEmpty()) return;
  documents::generateDocument(this, QStringLiteral("是否真的根据当前订单的发货数量生成一张销售单？"), QStringLiteral("makexsd_checkinfo"),
                              id.toLongLong(), Mode == QStringLiteral("未处理零售订单") ? kRetail : kWholesale);
}

void TFcheckinfo::SpeedButton24Click() {
  // The template's type without the word 模板.
  const QString name = SelectedText(kTemplateHeading);
  const QString type = name.left(std::max(0, int(name.size()) - 2));
  if (client::sessionRefuses(documentRight(type, QStringLiteral("录入")), true)) return;
  const QString id = SelectedId();
  if (id.isEmpty()) return;
  documents::generateDocument(this, QStringLiteral("是否真的根据当前模板生成一张业务单据？"), QStringLiteral("makeywdj_checkinfo"),
                              id.toLongLong(), type + QStringLiteral("录入"));
}

void TFcheckinfo::SpeedButton12Click() {
  const QString id = SelectedId();
  if (id.isEmpty()) return;
  // Rebuild selects the remembered row again, or the last row of a shorter grid.
  if (documents::markOrderExecuted(this, id.toLongLong())) Rebuild();
}

void TFcheckinfo::SpeedButton16Click() { SpeedButton12Click(); }
