// An open order set executed from the order lists. ifcheck is the posted flag of every document,
// so only the three order types may have it set here: a sale marked this way would look posted
// without any stock or money moved.
#pragma once

#include "platform/db/database.h"

#include <QString>

#include <optional>

namespace records {

enum class MarkOrderOutcome { Marked, NotAnOrder };

// The refusal of the order lists' rights for the order id (进货订货收货权限 for a 进货订单,
// 销售订货发货权限 and the sales scope for 销售订单 and 零售订单), or nothing; nothing as well for an id
// that is no order, which markOrderExecuted then turns down.
std::optional<QString> MarkOrderRefusal(db::Connection& c, const QString& user, qint64 id);

// In one transaction: ifcheck "true" on the head when it is an order (an order already executed
// stays so); NotAnOrder, changing nothing, for any other id.
MarkOrderOutcome markOrderExecuted(db::Connection& c, qint64 id);

}  // namespace records
