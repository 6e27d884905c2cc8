// A looked-up head field shows the record its target column holds, or the clerk is told before the
// document is stored: a typed text that names no record never stands beside an older record's id.
#include "client/documents/entryhelpers.h"
#include "client/session/connection.h"
#include "client/documents/tfwcheck.h"
#include "client/session/session.h"
#include "platform/db/database.h"
#include "platform/transport/client.h"
#include "platform/ui/messages.h"

#include <QLineEdit>

using namespace documents::entry;

bool documents::HeadFields::keepsTypedHeadText(const forms::LayoutItem& item) const {
  // The retail sale's customer number and name are typed for a new customer; the save checks them.
  return w_.WriteName == kRetail && item.lookup().size() == 3 && item.lookup().at(1) == QLatin1String("customerid");
}

QString documents::HeadFields::storedLookupText(const forms::LayoutItem& item) {
  const QStringList parts = item.lookup();
  if (parts.size() != 3 || !w_.Qmcheck.has(parts.at(1))) return QString();
  const qint64 target = db::valueInteger(w_.Qmcheck.value(parts.at(1)));
  if (target == 0) return QString();
  transport::ClientDataset row;
  row.open(client::connection(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(2) + QStringLiteral("=?"), {target});
  return row.rowCount() > 0 ? row.text(0, parts.at(0)) : QString();
}

bool documents::HeadFields::showsStoredRecord(const forms::LayoutItem& item, const QWidget* editor) {
  const auto* e = qobject_cast<const QLineEdit*>(editor);
  if (!e || keepsTypedHeadText(item)) return true;
  return e->text() == storedLookupText(item);
}

void documents::HeadFields::dropUnresolvedHeadRecord(const forms::LayoutItem& item, QWidget* editor) {
  const auto* e = qobject_cast<const QLineEdit*>(editor);
  if (!e || !e->isModified() || e->text().isEmpty() || item.wobject != QLatin1String("edit") || item.isReadOnly()) return;
  if (showsStoredRecord(item, editor)) return;
  w_.Qmcheck.setValue(item.lookup().at(1), QVariant());
}

const forms::LayoutItem* documents::HeadFields::unresolvedHeadField() {
  for (const forms::LayoutItem& item : w_.Layout->headItems) {
    if (item.wobject != QLatin1String("edit") || !item.isLookup() || item.isReadOnly() || keepsTypedHeadText(item)) continue;
    auto* e = qobject_cast<QLineEdit*>(w_.controlByTag(item.ord));
    if (e && e->isModified() && !e->text().isEmpty() && w_.Qmcheck.has(item.lookup().at(1)) && !showsStoredRecord(item, e)) return &item;
  }
  return nullptr;
}

bool documents::HeadFields::customerNumberAgrees() {
  auto* numberEdit = qobject_cast<QLineEdit*>(w_.builtControl(QStringLiteral("khnumber")));
  if (!numberEdit || numberEdit->text().isEmpty()) return true;
  const QString shown = numberEdit->text();
  const qint64 customer = db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid")));
  bool agrees = true;
  if (customer != 0) {
    // A number shared by several customers (each class counts on its own) took none of them.
    const transport::OpenResult own = client::connection().open(1, QStringLiteral("select number from customer where id=?"), {customer});
    agrees = !own.rows.isEmpty() && db::valueText(own.rows.at(0).value(0)) == shown;
  } else if (w_.AutoCustomerNumber) {
    agrees = shown == w_.NewCustomerNumber;
  }
  // Without the automatic number a typed new number is the new customer's; the next step tests it.
  if (agrees) return true;
  // Say what the number names: retyping it cannot help when nobody or several customers have it.
  const transport::OpenResult owners = client::connection().open(1, QStringLiteral("select count(*) from customer where number=?"), {shown});
  const qint64 count = owners.rows.isEmpty() ? 0 : db::valueInteger(owners.rows.at(0).value(0));
  const QString how = QStringLiteral("请点击客户全名旁的按钮选择客户（先在客户全名中录入名称或拼音码，按钮只列出相符的客户）。");
  QString text;
  if (count == 0)
    text = QStringLiteral("没有编号为【") + shown + QStringLiteral("】的客户。") +
           (w_.AutoCustomerNumber && customer == 0 ? QStringLiteral("新客户的编号由系统自动生成；要选择已有的客户，") : QString()) + how;
  else if (count > 1)
    text = QStringLiteral("编号为【") + shown + QStringLiteral("】的客户有") + QString::number(count) +
           QStringLiteral("个，按编号不能确定是哪一个。") + how;
  else if (customer == 0)
    text = QStringLiteral("编号为【") + shown + QStringLiteral("】的客户还没有选取：在客户编号中按回车键即可选取，或者") + how;
  else
    text = QStringLiteral("客户编号【") + shown + QStringLiteral("】不是所选客户的编号：在客户编号中按回车键可改选此编号的客户，或者") + how;
  ui::information(text, &w_);
  numberEdit->setFocus();
  return false;
}

void documents::HeadFields::showStoredAmounts() {
  // The save books the deal at the goods total when 成交金额 was left empty, and the received amount
  // less the change: the editors and the printed receipt show those amounts, not blanks.
  for (const char* column : {"cjmoney", "sfmoney"}) {
    const forms::LayoutItem* item = w_.Layout ? w_.Layout->headByEfname(QLatin1String(column)) : nullptr;
    auto* e = item ? qobject_cast<QLineEdit*>(w_.controlByTag(item->ord)) : nullptr;
    if (!e || !w_.Qmcheck.has(QLatin1String(column))) continue;
    const QString stored = w_.money().twoDecimals(w_.Qmcheck.text(QLatin1String(column)));
    if (e->text() != stored) e->setText(stored);
  }
}
