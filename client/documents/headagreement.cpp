// A looked-up head field shows the record its target column holds, or the clerk is told before the
// document is stored: a typed text that names no record never stands beside an older record's id.
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/session/session.h"
#include "platform/db/database.h"
#include "platform/transport/client.h"
#include "platform/ui/messages.h"

#include <QLineEdit>

using namespace documents::entry;

bool TFwcheck::keepsTypedHeadText(const documents::LayoutItem& item) const {
  // The retail sale's customer number and name are typed for a new customer; the save checks them.
  return WriteName == kRetail && item.lookup().size() == 3 && item.lookup().at(1) == QLatin1String("customerid");
}

QString TFwcheck::storedLookupText(const documents::LayoutItem& item) {
  const QStringList parts = item.lookup();
  if (parts.size() != 3 || !Qmcheck.has(parts.at(1))) return QString();
  const qint64 target = db::valueInteger(Qmcheck.value(parts.at(1)));
  if (target == 0) return QString();
  transport::ClientDataset row;
  row.open(server(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(2) + QStringLiteral("=?"), {target});
  return row.rowCount() > 0 ? row.text(0, parts.at(0)) : QString();
}

bool TFwcheck::showsStoredRecord(const documents::LayoutItem& item, const QWidget* editor) {
  const auto* e = qobject_cast<const QLineEdit*>(editor);
  if (!e || keepsTypedHeadText(item)) return true;
  return e->text() == storedLookupText(item);
}

void TFwcheck::dropUnresolvedHeadRecord(const documents::LayoutItem& item, QWidget* editor) {
  const auto* e = qobject_cast<const QLineEdit*>(editor);
  if (!e || !e->isModified() || e->text().isEmpty() || item.wobject != QLatin1String("edit") || item.isReadOnly()) return;
  if (showsStoredRecord(item, editor)) return;
  Qmcheck.setValue(item.lookup().at(1), QVariant());
}

const documents::LayoutItem* TFwcheck::unresolvedHeadField() {
  for (const documents::LayoutItem& item : Layout->headItems) {
    if (item.wobject != QLatin1String("edit") || !item.isLookup() || item.isReadOnly() || keepsTypedHeadText(item)) continue;
    auto* e = qobject_cast<QLineEdit*>(controlByTag(item.ord));
    if (e && e->isModified() && !e->text().isEmpty() && Qmcheck.has(item.lookup().at(1)) && !showsStoredRecord(item, e)) return &item;
  }
  return nullptr;
}

bool TFwcheck::customerNumberAgrees() {
  auto* numberEdit = qobject_cast<QLineEdit*>(builtControl(QStringLiteral("khnumber")));
  if (!numberEdit || numberEdit->text().isEmpty()) return true;
  const QString shown = numberEdit->text();
  const qint64 customer = db::valueInteger(Qmcheck.value(QStringLiteral("customerid")));
  bool agrees = true;
  if (customer != 0) {
    // A number shared by several customers (each class counts on its own) took none of them.
    const transport::OpenResult own = server().open(1, QStringLiteral("select number from customer where id=?"), {customer});
    agrees = !own.rows.isEmpty() && db::valueText(own.rows.at(0).value(0)) == shown;
  } else if (AutoCustomerNumber) {
    agrees = shown == NewCustomerNumber;
  }
  // Without the automatic number a typed new number is the new customer's; the next step tests it.
  if (agrees) return true;
  ui::notice(QStringLiteral("已存在编号为【") + shown + QStringLiteral("】的客户，请重新输入客户编号。"), this);
  numberEdit->setFocus();
  return false;
}

void TFwcheck::showStoredAmounts() {
  // The save books the deal at the goods total when 成交金额 was left empty, and the received amount
  // less the change: the editors and the printed receipt show those amounts, not blanks.
  for (const char* column : {"cjmoney", "sfmoney"}) {
    const documents::LayoutItem* item = Layout ? Layout->headByEfname(QLatin1String(column)) : nullptr;
    auto* e = item ? qobject_cast<QLineEdit*>(controlByTag(item->ord)) : nullptr;
    if (!e || !Qmcheck.has(QLatin1String(column))) continue;
    const QString stored = twoDecimals(Qmcheck.text(QLatin1String(column)));
    if (e->text() != stored) e->setText(stored);
  }
}
