#include "salesreturns.h"

#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "steps.h"

#include <cmath>

namespace posting {

namespace {

const QString kSalesReturn = QStringLiteral("销售退货单");

const QString kReceivable = QStringLiteral("应收款");
const QString kStock = QStringLiteral("库存商品");
const QString kReturnDiscount = QStringLiteral("销售退货打折收入");
const QString kRevenue = QStringLiteral("销售收入");
const QString kCostOfSales = QStringLiteral("销售成本");

void move(PostingContext& ctx, const QString& subject, double d, std::optional<Journal> journal = std::nullopt) {
  MoveSubject(ctx, SubjectRef::byName(subject), d, journal);
}

// The unit cost at which returned goods come back: the store's average, or the last purchase price
// when the store holds none.
double returnUnitCost(PostingContext& ctx, const StockRow& row) {
  if (row.kcnumber != 0) return row.kcmoney / row.kcnumber;
  auto goods = ctx.conn.queryOne("SELECT name, jhprice FROM goods WHERE id = ?", {row.goodsId});
  const double jhprice = goods ? goods->real("jhprice") : 0;
  if (jhprice < 0) throw Refusal(text::EnterPurchasePriceFirst(goods->text("name")));
  return jhprice;
}

// The customer row when the document pays back or credits anything; the partner's balances move
// by the part not paid back (sign > 0 on posting, < 0 on reversal).
void moveCustomer(PostingContext& ctx, double sign) {
  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  const bool settled = !MovedDifference(ctx, cj, sf, kReceivable);
  if (settled && sf == 0) return;
  const qint64 customerId = ctx.head.integer("customerid");
  auto customer = ctx.conn.queryOne("SELECT xfmoney FROM customer WHERE id = ?", {customerId});
  if (!customer) throw Refusal(text::kPartnerMissing);
  // Only the amount paid back lowers what the customer has spent.
  if (sf != 0) ctx.conn.exec("UPDATE customer SET xfmoney = ? WHERE id = ?", {customer->real("xfmoney") - sign * sf, customerId});
  if (settled) return;
  const bool posting = sign > 0;
  AdjustPartnerBalance(ctx, sign * (cj - sf), sign * (sf - cj), posting, text::kPartnerMissing);
  // A supplier's credit is booked on the receivable too.
  move(ctx, kReceivable, -sign * (cj - sf), posting ? std::optional<Journal>(Journal::decrease(cj - sf)) : std::nullopt);
}

void movePoints(PostingContext& ctx, double sign) {
  const double change = ctx.head.real("jfchange");
  if (change == 0) return;
  ctx.conn.exec("UPDATE customer SET jf = COALESCE(jf, 0) + ? WHERE id = ?", {sign * change, ctx.head.integer("customerid")});
}

struct ReturnTotals {
  double amount = 0;  // R: the lines' -je
  double cost = 0;    // C: the value taken into stock
};

// The return's own subjects after the partner's and the cash; journal entries on posting only.
void moveReturnSubjects(PostingContext& ctx, const ReturnTotals& t, bool posting) {
  const double cj = ctx.head.real("cjmoney");
  const double sign = posting ? 1 : -1;
  auto journal = [&](Journal j) { return posting ? std::optional<Journal>(j) : std::nullopt; };
  if (MovedDifference(ctx, t.amount, cj, kReturnDiscount))
    move(ctx, kReturnDiscount, sign * (t.amount - cj), journal(Journal::increase(t.amount - cj)));
  if (!Negligible(t.cost)) move(ctx, kStock, sign * t.cost, journal(Journal::increase(t.cost)));
  if (MovedAmount(ctx, t.amount, kRevenue)) move(ctx, kRevenue, -sign * t.amount, journal(Journal::decrease(t.amount)));
  if (!Negligible(t.cost)) move(ctx, kCostOfSales, -sign * t.cost, journal(Journal::decrease(t.cost)));
}

}  // namespace

void PostSalesReturn(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = ctx.head.integer("jhstoreid");
  if (store == 0) throw Refusal(text::kEnterReceivingStore);
  if (ctx.head.integer("customerid") == 0) throw Refusal(text::kEnterPartner);
  if (ctx.lines.empty()) throw Refusal(QStringLiteral("请录入销售退货的商品。"));

  ReturnTotals totals;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const double q = -line.real("number"), je = line.real("je");
    CheckLineQuantity(q);
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    const double value = PostIn(ctx, row, q, std::abs(q * returnUnitCost(ctx, row)));
    CheckStockSigns(ctx, row, true);
    ctx.setLine(line.integer("id"),
                {{QStringLiteral("rknumber"), q}, {QStringLiteral("rkmoney"), value}, {QStringLiteral("ml"), je + value}});
    totals.cost += value;
    totals.amount -= je;
  }

  moveCustomer(ctx, 1);
  const double sf = ctx.head.real("sfmoney");
  if (sf > 0) {
    const qint64 account = ctx.head.integer("subjectid");
    if (account == 0) throw Refusal(text::kEnterPaymentSubject);
    MoveSubject(ctx, SubjectRef::byId(account), -sf, Journal::decrease(sf));
  }
  moveReturnSubjects(ctx, totals, true);
  // The points the client stored are posted as they are; no level is recounted.
  movePoints(ctx, 1);
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseSalesReturn(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("jhstoreid");
  ReturnTotals totals;
  for (const db::Row& line : ctx.lines) {
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    // An emptied row's rest leaves with the goods; the sweep record books it to the cost of sales.
    TakeBack(ctx, row, line.real("rknumber"), line.real("rkmoney"));
    totals.cost += line.real("rkmoney");
    totals.amount -= line.real("je");
  }

  moveCustomer(ctx, -1);
  const double sf = ctx.head.real("sfmoney");
  if (sf > 0) MoveSubject(ctx, SubjectRef::byId(ctx.head.integer("subjectid")), sf);
  moveReturnSubjects(ctx, totals, false);
  movePoints(ctx, -1);
  static const SweepRecordRules sweep{[](PostingContext& c, double cost) {
                                        if (Negligible(cost)) return;
                                        move(c, kStock, cost, Journal::increase(cost));
                                        move(c, kCostOfSales, -cost, Journal::decrease(cost));
                                      },
                                      false, true};
  FinishReversal(ctx, kSalesReturn, &sweep);
}

void InstallSalesReturnBranches() {
  InstallBranches(kSalesReturn, PostSalesReturn, ReverseSalesReturn);
}

}  // namespace posting
