// A customer's 积分, 消费金额 and 购买次数 as the posting moves them: which documents count a purchase
// (the posting and the exchange import ask the same test), what a posted document moved of its
// buyer's and its introducer's figures, and her figures counted again from the documents a site holds.
#pragma once

#include <QString>

namespace db {
class Connection;
class Row;
}  // namespace db

namespace common {

// The document types whose posting counts a purchase of the buyer (购买次数): 零售单 and 批发单.
bool CountsPurchases(const QString& documentType);
// Whether posting such a sale counts one: money received or points credited (the buyer's points and
// the introducer's share together, as the head records them once posted).
inline bool CountsPurchase(double sfmoney, double points) { return sfmoney != 0 || points != 0; }

struct Figures {
  double jf = 0, xfmoney = 0, gmcs = 0;
};
struct FiguresMoved {
  Figures buyer;       // the head's customerid
  Figures introducer;  // the head's jsrid
};
// What posting the document moved of its customer's and its introducer's figures, as its head records
// it once posted (djtype, sfmoney, jfchange, jsrjfchange, increase, decrease): a sale's points,
// spending and purchase, a 销售退货单's points and the spending paid back, a 赠送单's points, a
// 收款单's receipt from a customer (the head's decrease) and a 付款单's payment to one (its increase).
// Every other type moves none of them.
FiguresMoved PostedFigures(const db::Row& head);

// What the posted, unreversed documents held here moved of her figures (PostedFigures), as their
// customer and as their introducer.
Figures HeldFigures(db::Connection& c, qint64 customerId);

// Her 积分, 消费金额 and 购买次数 as the posted, unreversed documents held here give them (HeldFigures)
// on top of her opening values (qcjf, qcxfmoney, qcgmcs: what 年结存 kept of the closed years). For a
// customer whose documents came back to her: 客户清理 removed her here and a package brought her
// back. Her member level is left to the caller.
void RecountCustomerFigures(db::Connection& c, qint64 customerId);

}  // namespace common
