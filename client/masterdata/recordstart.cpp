// Opening the record of the entry window: a fresh one with its context and defaults, or the stored
// one, and the automatic numbers of the numbered kinds.
#include "recordstart.h"

#include "client/session/connection.h"
#include "client/session/session.h"
#include "common/autonumbers.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QPushButton>
#include <QTime>

namespace masterdata {

namespace {

// numberGroupOf cuts the last two characters from these kinds to get the settings group, so 零售客户录入
// gives 零售客户. A kind added here must end in a two-character suffix such as 录入, or its group name
// comes out wrong.
const QStringList kNumberedCustomerKinds = {QStringLiteral("零售客户录入"), QStringLiteral("批发客户录入"), QStringLiteral("供货商录入")};
// These kinds all map to the one group 商品, so they share a prefix and a counter.
const QStringList kNumberedGoodsKinds = {QStringLiteral("商品录入"),   QStringLiteral("镜片录入"),     QStringLiteral("镜架录入"),
                                         QStringLiteral("设备录入"),   QStringLiteral("隐形眼镜录入"), QStringLiteral("其它商品录入"),
                                         QStringLiteral("服务项目录入")};

}  // namespace

// The first match wins. A row whose f_value is empty still returns a string, which callers can
// tell from the nullopt of a missing row.
std::optional<QString> settingOf(const transport::ClientDataset& rows, const QString& name) {
  for (int r = 0; r < rows.rowCount(); ++r)
    if (rows.text(r, QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0) return rows.text(r, QStringLiteral("f_value"));
  return std::nullopt;
}

transport::ClientDataset settingsGroup(const QString& group) {
  transport::ClientDataset rows;
  rows.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=?"), {group});
  return rows;
}

QString numberGroupOf(const QString& kind) {
  if (kNumberedCustomerKinds.contains(kind)) return kind.left(kind.size() - 2);
  if (kNumberedGoodsKinds.contains(kind)) return QStringLiteral("商品");
  return QString();
}

// The counter holds the last number used, so with 41 the search starts at 42 and moves on while
// numbers are taken. The callback runs each query FirstFreeAutoNumber asks for and hands back its
// number column. The counter is not written back here, so the result reserves nothing.
QString numberPreview(const QString& kind, const QString& prefix, qint64 counter) {
  const qint64 n = common::FirstFreeAutoNumber(numberGroupOf(kind), prefix, counter + 1, [](const common::BoundQuery& q) {
    const transport::ClientDataset rows(client::connection().open(1, q.sql, q.params));
    QStringList numbers;
    for (int i = 0; i < rows.rowCount(); ++i) numbers << rows.text(i, QStringLiteral("number"));
    return numbers;
  });
  return common::FormatAutoNumber(prefix, n);
}

qint64 numberCounter(const QString& kind) {
  const QString group = numberGroupOf(kind);
  if (group.isEmpty()) return 0;
  const transport::ClientDataset numbers = settingsGroup(QStringLiteral("自动编号配置"));
  // A missing or unreadable counter counts as 0, which makes the preview start its search at 1.
  return common::readAutoNumberCounter(settingOf(numbers, group + QStringLiteral("自动编号当前号码")).value_or(QString())).value_or(0);
}

RecordStart::RecordStart(TFwbaseinfo& window) : w_(window) {}

bool RecordStart::open() {
  const QString select = QStringLiteral("select * from ") + w_.TableName + QStringLiteral(" where id=?");
  // Parts are taken by position below, and value() gives an empty string for a part that is
  // absent.
  const QStringList context = w_.ContextArg.split(QLatin1Char(':'));
  if (w_.DoType == QStringLiteral("添加")) {
    // A new record has no id and no earlier opening figures, so anything left in the window is
    // cleared first.
    w_.RecordId = 0;
    w_.OldOpeningQty = 0;
    w_.OldOpeningMoney = 0;
    const transport::ClientDataset counter(
        client::connection().open(2, QStringLiteral("select * from systemset where mkey=? and name=?"), {QStringLiteral("标识"), w_.TableName}));
    // The 标识 row named after the table gives the id to look up as the latest record; without a
    // readable value it is 0.
    const qint64 lastId = counter.rowCount() > 0 ? db::parseInteger(counter.text(0, QStringLiteral("f_value"))).value_or(0) : 0;
    // In this mode ClientDataSet1 holds the previous record, not the one being entered.
    // applyDefaults takes the 上一次的值 defaults from it, so it must be opened before that call.
    w_.ClientDataSet1.open(client::connection(), 1, select, {lastId});
    w_.Qbaseinfo.open(client::connection(), w_.TableName);
    if (w_.WriteName == QStringLiteral("工资录入")) {
      w_.Qbaseinfo.setText(QStringLiteral("nf"), w_.PayYear);
      w_.Qbaseinfo.setText(QStringLiteral("yf"), w_.PayMonth);
    } else if (w_.WriteName == QStringLiteral("客户病历录入")) {
      w_.Qbaseinfo.setText(QStringLiteral("customerid"), context.value(0));
      w_.Qbaseinfo.setText(QStringLiteral("number"), context.value(1));
      w_.Qbaseinfo.setText(QStringLiteral("name"), context.value(2));
    } else if (w_.WriteName == QStringLiteral("客户备注录入")) {
      w_.Qbaseinfo.setText(QStringLiteral("customerid"), context.value(0));
      w_.setWindowTitle(w_.windowTitle() + QStringLiteral("   【") + context.value(1) + QStringLiteral("】"));
    } else if (w_.WriteName == QStringLiteral("消息录入")) {
      w_.Qbaseinfo.setText(QStringLiteral("rq"), client::sessionWorkDate());
      w_.Qbaseinfo.setText(QStringLiteral("sj"), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
      w_.Qbaseinfo.setText(QStringLiteral("fsr"), client::sessionUserName());
      // The whole ContextArg is used here, not its parts: a reply started from SpeedButton3Click
      // passes the sender's name alone.
      if (!w_.ContextArg.isEmpty()) w_.Qbaseinfo.setText(QStringLiteral("jsr"), w_.ContextArg);
    }
    // Defaults come after the context values, so a layout default for the same column replaces the
    // context.
    applyDefaults();
    return true;
  }
  w_.ClientDataSet1.open(client::connection(), 1, select, {w_.RecordId});
  w_.Qbaseinfo.open(client::connection(), w_.TableName);
  // Qbaseinfo gets the working copy while ClientDataSet1 keeps the values as they were read.
  if (w_.ClientDataSet1.rowCount() > 0) w_.Qbaseinfo.copyFrom(w_.ClientDataSet1, 0);
  if (w_.WriteName == QStringLiteral("客户备注录入"))
    w_.setWindowTitle(w_.windowTitle() + QStringLiteral("   【") + context.value(1) + QStringLiteral("】"));
  if (TFwbaseinfo::IsOpeningLoanKind(w_.WriteName) && w_.ClientDataSet1.rowCount() > 0) {
    // The side picks the column pair: 期初借进商品录入 reads qcjjnumber and qcjjmoney, the other opening
    // loan kind qcjcnumber and qcjcmoney.
    const QString side = w_.WriteName == QStringLiteral("期初借进商品录入") ? QStringLiteral("jj") : QStringLiteral("jc");
    w_.OldOpeningQty = db::valueReal(w_.ClientDataSet1.value(0, QStringLiteral("qc%1number").arg(side)));
    w_.OldOpeningMoney = db::valueReal(w_.ClientDataSet1.value(0, QStringLiteral("qc%1money").arg(side)));
  }
  if (w_.ClientDataSet1.rowCount() == 0) {
    // The record is gone, so the buttons are switched off before the message and the window cannot
    // act on an empty record.
    for (QPushButton* b : {w_.SpeedButton1, w_.SpeedButton2, w_.SpeedButton3, w_.SpeedButton5, w_.SpeedButton6, w_.SpeedButton7}) b->setEnabled(false);
    ui::information(QStringLiteral("本条数据已被别的用户删除。"), &w_);
    return false;
  }
  return true;
}

// The order of the tests matters: the three reserved words are recognised first, then a three-part
// lookup, and what is left is taken as a literal value.
void RecordStart::applyDefaults() {
  const QString group = numberGroupOf(w_.WriteName);
  for (const forms::LayoutItem& item : std::as_const(w_.Fields)) {
    const QString& def = item.def;
    const QStringList parts = item.lookup();
    if (def.isEmpty()) continue;
    if (def == QStringLiteral("上一次的值")) {
      const QString column = item.target();
      // Without a previous record the column is set to null.
      w_.Qbaseinfo.setValue(column, w_.ClientDataSet1.rowCount() > 0 ? w_.ClientDataSet1.value(0, column) : QVariant());
    } else if (def == QStringLiteral("当前日期")) {
      w_.Qbaseinfo.setText(item.target(), client::sessionWorkDate());
    } else if (def == QStringLiteral("自动编号")) {
      if (!group.isEmpty()) {
        w_.AutoNumber = true;
        w_.NumberPrefix = settingOf(settingsGroup(QStringLiteral("自动编号配置")), group + QStringLiteral("自动编号前缀")).value_or(QString());
      }
      // NumberCounter is only read here, so it has to be filled before open() runs.
      w_.NumberPreview = numberPreview(w_.WriteName, w_.NumberPrefix, w_.NumberCounter);
      w_.Qbaseinfo.setText(item.target(), w_.NumberPreview);
    } else if (parts.size() == 3) {
      transport::ClientDataset row;
      // The default is a value to search for, and the lookup's parts are the search column, the
      // target column and the source column. With parts name, storeid, id and default A, the row
      // whose name is A supplies its id for storeid. Table and column names are joined into the
      // text because a placeholder can only stand for a value. If no row matches, the target stays
      // as it was.
      row.open(client::connection(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(0) + QStringLiteral("=?"), {def});
      if (row.rowCount() > 0) w_.Qbaseinfo.setValue(parts.at(1), row.value(0, parts.at(2)));
    } else {
      w_.Qbaseinfo.setText(item.efname, def);
    }
  }
}

}  // namespace masterdata
