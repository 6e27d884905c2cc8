#include "purchases.h"

#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "steps.h"

namespace posting {

namespace {

const QString kPurchase = QStringLiteral("进货单");
const QString kPurchaseReturn = QStringLiteral("进货退货单");

const QString kPayable = QStringLiteral("应付款");
const QString kStock = QStringLiteral("库存商品");
const QString kPurchaseDiscount = QStringLiteral("进货打折收入");
const QString kReturnDiscount = QStringLiteral("进货退货打折亏损");
const QString kReturnDifference = QStringLiteral("进货退货差价");
const QString kCostAdjustmentIncome = QStringLiteral("成本调价收入");

// Only a purchase is linked to an order.
const QStringList kPurchaseOrder{QStringLiteral("进货订单")};

void move(PostingContext& ctx, const QString& subject, double d, std::optional<Journal> journal = std::nullopt) {
  MoveSubject(ctx, SubjectRef::byName(subject), d, journal);
}

// The head tests both types make before touching anything: its store, then its partner.
qint64 requireStoreAndPartner(PostingContext& ctx, const char* storeField, const QString& noStore) {
  const qint64 store = ctx.head.integer(QString::fromLatin1(storeField));
  if (store == 0) throw Refusal(noStore);
  if (ctx.head.integer("customerid") == 0) throw Refusal(text::kEnterPartner);
  return store;
}

}  // namespace

void PostPurchase(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = requireStoreAndPartner(ctx, "jhstoreid", text::kEnterReceivingStore);
  const std::vector<db::Row> order = LinkedOrderLines(ctx, kPurchaseOrder);
  if (ctx.lines.empty()) throw Refusal(QStringLiteral("请录入进货的商品。"));

  double total = 0, stock = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double number = line.real("number"), je = line.real("je");
    StockRow row = FindStockRow(ctx, goodsId, store);
    row.kcnumber += number;
    row.kcmoney += je;
    // A row a give-back of earlier versions left below 0 is not blamed on the purchase that raises it;
    // where negative stock is not allowed, one it would leave worth less than nothing is refused even at
    // 0 pieces (the way out is a 商品调价单 first).
    CheckStockInSigns(ctx, row, number);
    // A row the purchase brings to 0 pieces (from below) keeps no money: its rest stays on the line.
    const double in = je - SweepEmptyRow(row);
    WriteStockRow(ctx, row);
    ctx.setLine(line.integer("id"), {{QStringLiteral("rknumber"), number}, {QStringLiteral("rkmoney"), in}});
    total += je;
    stock += in;
    // The line's price becomes the last purchase price even when it is 0; a retail price only when given.
    ctx.conn.exec("UPDATE goods SET jhprice = ? WHERE id = ?", {line.real("price"), goodsId});
    if (line.real("lsj") > 0) ctx.conn.exec("UPDATE goods SET lsprice = ? WHERE id = ?", {line.real("lsj"), goodsId});
    AdvanceOrder(ctx, order, goodsId, number);
  }

  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  if (Differ(sf, cj)) {
    AdjustPartnerBalance(ctx, cj - sf, sf - cj, true, text::kPartnerMissing);
    move(ctx, kPayable, cj - sf, Journal::bySign(cj - sf));
  }
  if (sf > 0) {
    const qint64 account = ctx.head.integer("subjectid");
    if (account == 0) throw Refusal(text::kEnterPaymentSubject);
    MoveSubject(ctx, SubjectRef::byId(account), -sf, Journal::decrease(sf));
  }
  if (Differ(cj, total)) move(ctx, kPurchaseDiscount, total - cj, Journal::increase(total - cj));
  if (!Negligible(stock)) move(ctx, kStock, stock, Journal::increase(stock));
  // What entered beyond the lines' amounts corrects the value of pieces sold before they were bought.
  if (!Negligible(stock - total)) move(ctx, kCostAdjustmentIncome, stock - total, Journal::bySign(stock - total));
  MarkPosted(ctx, {{QStringLiteral("skje"), sf}});
  ctx.commit();
}

void ReversePurchase(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("jhstoreid");
  const std::vector<db::Row> order = LinkedOrderLines(ctx, kPurchaseOrder);
  double total = 0, stock = 0;
  for (const db::Row& line : ctx.lines) {
    const qint64 goodsId = line.integer("goodsid");
    StockRow row = FindStockRow(ctx, goodsId, store);
    // What the posting put into the row (a line stored without it entered at its amount).
    const double in = line.isNull("rkmoney") ? line.real("je") : line.real("rkmoney");
    TakeBack(ctx, row, line.real("number"), in);
    total += line.real("je");
    stock += in;
    AdvanceOrder(ctx, order, goodsId, -line.real("number"));
  }

  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  if (MovedDifference(ctx, cj, sf, kPayable)) {
    AdjustPartnerBalance(ctx, -(cj - sf), cj - sf, false, QStringLiteral("此往来客商尚未录入，请先在供货商信息里录入再审核。"));
    move(ctx, kPayable, -(cj - sf));
  }
  if (sf > 0) MoveSubject(ctx, SubjectRef::byId(ctx.head.integer("subjectid")), sf);
  if (MovedDifference(ctx, total, cj, kPurchaseDiscount)) move(ctx, kPurchaseDiscount, -(total - cj));
  if (!Negligible(stock)) move(ctx, kStock, -stock);
  if (!Negligible(stock - total)) move(ctx, kCostAdjustmentIncome, -(stock - total));
  FinishReversal(ctx, kPurchase);
}

void PostPurchaseReturn(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = requireStoreAndPartner(ctx, "chstoreid", text::kEnterShippingStore);
  if (ctx.lines.empty()) throw Refusal(QStringLiteral("请录入退货的商品。"));

  double total = 0, cost = 0, difference = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const double q = -line.real("number"), amount = -line.real("je");
    CheckLineQuantity(q);
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    const double c = StockOut(ctx, row, q);
    ctx.setLine(line.integer("id"), {{QStringLiteral("cknumber"), q}, {QStringLiteral("ckmoney"), c}});
    difference += amount - c;
    cost += c;
    total += amount;
  }

  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  const bool settled = !Differ(sf, cj);
  if (!settled) AdjustPartnerBalance(ctx, sf - cj, cj - sf, true, text::kPartnerMissing);
  const qint64 account = ctx.head.integer("subjectid");
  if (sf > 0 && account == 0) throw Refusal(text::kEnterReceiptSubject);
  if (!settled) move(ctx, kPayable, -(cj - sf), sf >= cj ? Journal::increase(sf - cj) : Journal::decrease(cj - sf));
  if (sf > 0) MoveSubject(ctx, SubjectRef::byId(account), sf, Journal::increase(sf));
  if (Differ(cj, total)) move(ctx, kReturnDiscount, total - cj, Journal::increase(total - cj));
  if (!Negligible(cost)) move(ctx, kStock, -cost, Journal::decrease(cost));
  if (!Negligible(difference)) move(ctx, kReturnDifference, difference, Journal::bySign(difference));
  MarkPosted(ctx);
  ctx.commit();
}

void ReversePurchaseReturn(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("chstoreid");
  double total = 0, cost = 0;
  for (const db::Row& line : ctx.lines) {
    // Back in at exactly what the posting took out, whatever the average cost is now.
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    PutBack(ctx, row, line.real("cknumber"), line.real("ckmoney"), true);
    cost += line.real("ckmoney");
    total -= line.real("je");
  }

  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  if (MovedDifference(ctx, cj, sf, kPayable)) {
    AdjustPartnerBalance(ctx, cj - sf, -(cj - sf), false, text::kPartnerMissing);
    move(ctx, kPayable, cj - sf);
  }
  if (sf > 0) MoveSubject(ctx, SubjectRef::byId(ctx.head.integer("subjectid")), -sf);
  if (MovedDifference(ctx, total, cj, kReturnDiscount)) move(ctx, kReturnDiscount, -(total - cj));
  if (!Negligible(cost)) move(ctx, kStock, cost);
  if (!Negligible(total - cost)) move(ctx, kReturnDifference, -(total - cost));
  FinishReversal(ctx, kPurchaseReturn);
}

void InstallPurchaseBranches() {
  InstallBranches(kPurchase, PostPurchase, ReversePurchase);
  InstallBranches(kPurchaseReturn, PostPurchaseReturn, ReversePurchaseReturn);
}

}  // namespace posting
