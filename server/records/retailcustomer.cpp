/*
 * Carries the customer fields of a sale into the customer table, either onto an existing row or
 * onto a new one. Both paths first refuse a membership card that belongs to someone else, then let
 * CopyPrescription transfer the filled fields, fill empty float columns and store the row. No
 * transaction is opened here, so a caller that needs the customer and the sale stored together
 * must hold one around the call.
 */
#include "retailcustomer.h"

#include "context.h"
#include "common/replies.h"
#include "common/autonumbers.h"
#include "common/settings.h"
#include "common/strings.h"

#include <utility>

namespace records {

namespace {

using Copy = std::pair<const char*, const char*>;  // head column -> customer column

// In the order the fields are copied; bj stands apart because it is copied only sometimes.
const std::vector<Copy>& copiedColumns() {
  // Most names are the same on both sides, but some differ: khdh of the sale lands in lxphone and
  // khxb in sex. The customer's name is not among the targets, so a sale does not rename an
  // existing customer.
  static const std::vector<Copy> columns{
      {"ABC72", "ABC72"},   {"ABC73", "ABC73"},     {"ABC74", "ABC74"},   {"ABC75", "ABC75"},   {"ABC76", "ABC76"},
      {"ABC77", "ABC77"},   {"ABC78", "ABC78"},     {"ABC79", "ABC79"},   {"ABC80", "ABC80"},   {"ABC81", "ABC81"},
      {"ABC82", "ABC82"},   {"ABC83", "ABC83"},     {"ABC84", "ABC84"},   {"ABC85", "ABC85"},   {"radd", "radd"},
      {"lpjgd", "lpjgd"},   {"rpjgd", "rpjgd"},     {"ztj", "ztj"},       {"yt", "yt"},         {"ABC142", "ABC142"},
      {"ABC143", "ABC143"}, {"ABC144", "ABC144"},   {"ABC145", "ABC145"}, {"khdh", "lxphone"},  {"khsj", "bp"},
      {"khsr", "Birthday"}, {"nlsr", "nlsr"},       {"fcrq", "fcrq"},     {"bj", "bj"},         {"zxyd", "zxyd"},
      {"jc", "jc"},         {"cc", "cc"},           {"khxb", "sex"},      {"khdz", "txaddress"}, {"khlb", "class"},
      {"hykh", "hykh"},     {"khnl", "nl"},         {"lxj", "lxj"},       {"rxj", "rxj"},       {"jytj", "jytj"},
      {"khzy", "Business"}, {"khldyy", "Whycome"}};
  return columns;
}

// A card names one customer: a card another customer holds is never written into a record.
void refuseHeldCard(db::Connection& c, const common::RecordRow& head, qint64 customerId) {
  // An empty card is not looked up; otherwise customers without a card would collide with one
  // another.
  const QString card = head.text(QStringLiteral("hykh"));
  if (card.isEmpty()) return;
  if (c.queryOne("SELECT id FROM customer WHERE hykh = ? AND id <> ?", {card, customerId}))
    throw WriterError(common::reply::CardHeld(card));
}

}  // namespace

void CopyPrescription(const common::RecordRow& head, common::RecordRow& customer, bool withRemark) {
  for (const auto& [from, to] : copiedColumns()) {
    if (!withRemark && qstrcmp(from, "bj") == 0) continue;
    const QString value = head.text(QLatin1String(from));
    // An empty field means "not given" and leaves the stored value alone, so a sale cannot clear a
    // customer's field. Columns the customer row lacks are skipped.
    if (value.isEmpty() || !customer.has(QLatin1String(to))) continue;
    customer.set(QLatin1String(to), value);
  }
}

bool UpdateSaleCustomer(db::Connection& c, const common::RecordRow& head, qint64 customerId, bool withRemark) {
  std::optional<common::RecordRow> customer = common::RecordRow::load(c, QStringLiteral("customer"), customerId);
  if (!customer) return false;
  // Checked before the copy, because hykh is among the copied columns. Excluding the customer's
  // own id lets a sale repeat the card this customer already holds.
  refuseHeldCard(c, head, customerId);
  CopyPrescription(head, *customer, withRemark);
  // Filled in just when missing, so an existing search code is kept. It is built from the stored
  // name, not from the sale.
  if (customer->text(QStringLiteral("spelling")).isEmpty()) {
    try {
      customer->set(QStringLiteral("spelling"), common::GetPinyinInitials(customer->text(QStringLiteral("name")), pinyin::Text::PersonName));
    } catch (const std::exception&) {
      // The search code is a convenience; the sale is stored without it.
    }
  }
  customer->zeroEmptyFloats();
  customer->update(c, QStringLiteral("customer"));
  return true;
}

qint64 AddRetailCustomer(db::Connection& c, const common::RecordRow& head, const QString& khnumber,
                         const QString& khname, bool autoNumber) {
  const QString table = QStringLiteral("customer");
  // There is no row of its own to exclude yet, so 0 is passed in place of an id.
  refuseHeldCard(c, head, 0);
  common::RecordRow customer = common::RecordRow::newRow(c, table);
  const qint64 id = common::NextId(c, table);
  customer.set(QStringLiteral("id"), id);
  customer.set(QStringLiteral("number"), autoNumber || khnumber.isEmpty()
                                             ? common::NextAutoNumber(c, QStringLiteral("零售客户"), common::MissingPrefix::Add)
                                             : khnumber);
  customer.set(QStringLiteral("name"), khname);
  customer.set(QStringLiteral("spelling"), common::GetPinyinInitials(khname, pinyin::Text::PersonName));
  // A default: the copy below runs later, so a non-empty khlb in the sale replaces this class.
  customer.set(QStringLiteral("class"), QStringLiteral("/零售客户"));
  customer.set(QStringLiteral("iffc"), QStringLiteral("是"));
  customer.set(QStringLiteral("ifhf"), QStringLiteral("是"));
  // A new customer takes the prescription but not the sale's remark.
  CopyPrescription(head, customer, false);
  customer.zeroEmptyFloats();
  customer.insert(c, table);
  // Reads the number back from the row, so a typed number reaches the counter as well as a
  // generated one.
  common::RaiseAutoNumberPast(c, QStringLiteral("零售客户"), customer.text(QStringLiteral("number")));
  return id;
}

}  // namespace records
