/*
 * Marks stored orders as executed, after a separate question about the operator's rights. Both
 * steps look up the type through orderType, which answers nothing for a missing id as for another
 * document type.
 */
#include "markorder.h"

#include "rights.h"

namespace records {

namespace {

bool isOrderType(const QString& type) {
  return type == QStringLiteral("进货订单") || type == QStringLiteral("销售订单") || type == QStringLiteral("零售订单");
}

std::optional<QString> orderType(db::Connection& c, qint64 id) {
  const std::optional<db::Row> head = c.queryOne("SELECT djtype FROM maincheck WHERE id = ?", {id});
  if (!head || !isOrderType(head->text("djtype"))) return std::nullopt;
  return head->text("djtype");
}

}  // namespace

std::optional<QString> MarkOrderRefusal(db::Connection& c, const QString& user, qint64 id) {
  // The delete of an order tests the same rights as the order lists.
  if (!orderType(c, id)) return std::nullopt;
  return DocumentDeleteRefusal(c, user, QString::number(id));
}

// Does not test rights itself, so the caller asks MarkOrderRefusal first. The type is read again
// inside the transaction, before the update.
MarkOrderOutcome markOrderExecuted(db::Connection& c, qint64 id) {
  db::Transaction t(c);
  if (!orderType(c, id)) return MarkOrderOutcome::NotAnOrder;
  c.exec("UPDATE maincheck SET ifcheck = 'true' WHERE id = ?", {id});
  t.commit();
  return MarkOrderOutcome::Marked;
}

}  // namespace records
