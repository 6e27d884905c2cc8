// A customer's 积分, 消费金额 and 购买次数 as the posting moves them: which documents count a purchase
// (the posting and the exchange import ask the same test), and her figures counted again from the
// documents a site holds.
#pragma once

#include <QString>

namespace db {
class Connection;
}

namespace common {

// The document types whose posting counts a purchase of the buyer (购买次数): 零售单 and 批发单.
bool CountsPurchases(const QString& documentType);
// Whether posting such a sale counts one: money received or points credited (the buyer's points and
// the introducer's share together, as the head records them once posted).
inline bool CountsPurchase(double sfmoney, double points) { return sfmoney != 0 || points != 0; }

// Her 积分, 消费金额 and 购买次数 as the posted, unreversed documents held here give them on top of her
// opening values: what posting each of them moved (零售单 and 批发单, 销售退货单, 赠送单's points, the
// introducer's share). For a customer whose documents came back to her: 客户清理 removed her here and
// a package brought her back. Her member level is left to the caller.
void RecountCustomerFigures(db::Connection& c, qint64 customerId);

}  // namespace common
