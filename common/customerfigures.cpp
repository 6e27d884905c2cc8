/*
 * Works out a customer's figures from the heads of posted documents instead of from running
 * totals. PostedFigures turns one head into amounts for buyer and introducer, HeldFigures sums
 * them over her documents, and RecountCustomerFigures adds her opening values and overwrites the
 * stored figures, so a repeated run over the same documents gives the same result.
 */
#include "customerfigures.h"

#include "platform/db/database.h"

namespace common {

bool CountsPurchases(const QString& documentType) {
  return documentType == QStringLiteral("零售单") || documentType == QStringLiteral("批发单");
}

FiguresMoved PostedFigures(const db::Row& head) {
  const QString type = head.text("djtype");
  const double sf = head.real("sfmoney"), points = head.real("jfchange"), share = head.real("jsrjfchange");
  FiguresMoved m;
  if (CountsPurchases(type)) {
    m.introducer.jf = share;
    // A sale with 100 received, 10 points and a share of 2 gives the buyer 10, 100 and one
    // purchase, the introducer 2.
    if (CountsPurchase(sf, points + share)) m.buyer = {points, sf, 1};
  } else if (type == QStringLiteral("销售退货单")) {
    // The purchase count stays as it is: a return takes back spending, not the purchase.
    m.buyer = {points, -sf, 0};
  } else if (type == QStringLiteral("赠送单")) {
    m.buyer.jf = points;
  } else if (type == QStringLiteral("收款单")) {
    m.buyer.xfmoney = head.real("decrease");
  } else if (type == QStringLiteral("付款单")) {
    m.buyer.xfmoney = -head.real("increase");
  }
  return m;
}

Figures HeldFigures(db::Connection& c, qint64 customerId) {
  Figures f;
  const auto add = [&f](const Figures& moved) {
    f.jf += moved.jf;
    f.xfmoney += moved.xfmoney;
    f.gmcs += moved.gmcs;
  };
  // A reversed original and its red copy (both marked reversed) moved nothing in the end. Her own
  // documents, then those she introduced for others, each through its index.
  const QString posted = QStringLiteral(
      "SELECT djtype, customerid, jsrid, sfmoney, jfchange, jsrjfchange, increase, decrease FROM maincheck "
      "WHERE %1 AND ifcheck = 'true' AND COALESCE(ifrollback, 'false') <> 'true'");
  for (const db::Row& r : c.query(posted.arg(QStringLiteral("customerid = ?1")), {customerId})) {
    const FiguresMoved moved = PostedFigures(r);
    add(moved.buyer);
    if (r.integer("jsrid") == customerId) add(moved.introducer);
  }
  // Sales where she is both customer and introducer were added in full above, so they are left out
  // here. IS NOT still keeps heads without a customer, which <> would drop.
  for (const db::Row& r : c.query(posted.arg(QStringLiteral("jsrid = ?1 AND customerid IS NOT ?1")), {customerId}))
    add(PostedFigures(r).introducer);
  return f;
}

void RecountCustomerFigures(db::Connection& c, qint64 customerId) {
  const auto opening = c.queryOne("SELECT qcjf, qcxfmoney, qcgmcs FROM customer WHERE id = ?", {customerId});
  if (!opening) return;
  const Figures held = HeldFigures(c, customerId);
  c.exec("UPDATE customer SET jf = ?, xfmoney = ?, gmcs = ? WHERE id = ?",
         {opening->real("qcjf") + held.jf, opening->real("qcxfmoney") + held.xfmoney, opening->real("qcgmcs") + held.gmcs, customerId});
}

}  // namespace common
