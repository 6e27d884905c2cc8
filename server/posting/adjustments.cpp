#include "adjustments.h"

#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "steps.h"

namespace posting {

namespace {

const QString kLoss = QStringLiteral("报损单");
const QString kGiftGiven = QStringLiteral("赠送单");
const QString kGiftReceived = QStringLiteral("获赠单");
const QString kSurplus = QStringLiteral("报溢单");
const QString kCostAdjustment = QStringLiteral("商品调价单");
const QString kProcessingNote = QStringLiteral("加工检测单");

const QString kStock = QStringLiteral("库存商品");
const QString kEnterBranchStore = QStringLiteral("请录入分店仓库。");

// What the two outflow types, and the two inflow types, do differently.
struct Member {
  QString type;
  QString noStore;
  QString noLines;        // empty: a document without lines posts
  QString noPartner;      // empty: no partner needed
  QString counter;        // the subject booked against 库存商品
  bool strictValue;       // a row with quantity but no value is refused (else taken out at cost 0)
  bool positivePrice;     // at zero stock the goods' jhprice must be above 0 (else 0 will do)
};

const Member& memberOf(const QString& type) {
  static const Member loss{kLoss, text::kEnterShippingStore, QStringLiteral("请录入报损的商品。"), QString(),
                           QStringLiteral("商品报损"), true, true};
  static const Member gift{kGiftGiven, text::kEnterShippingStore, QString(), QStringLiteral("请输入往来客商。"),
                           QStringLiteral("商品赠出"), false, true};
  static const Member received{kGiftReceived, text::kEnterReceivingStore, QStringLiteral("请录入获赠的商品。"),
                               text::kEnterPartner, QStringLiteral("商品获赠收入"), false, false};
  static const Member surplus{kSurplus, kEnterBranchStore, QStringLiteral("请录入报溢的商品。"), QString(),
                              QStringLiteral("商品报溢收入"), true, true};
  if (type == kGiftGiven) return gift;
  if (type == kGiftReceived) return received;
  if (type == kSurplus) return surplus;
  return loss;
}

// The store, then the lines, then the partner: the types test only what their member names.
qint64 requireHead(PostingContext& ctx, const Member& m, const char* storeField) {
  const qint64 store = ctx.head.integer(QString::fromLatin1(storeField));
  if (store == 0) throw Refusal(m.noStore);
  if (!m.noLines.isEmpty() && ctx.lines.empty()) throw Refusal(m.noLines);
  if (!m.noPartner.isEmpty() && ctx.head.integer("customerid") == 0) throw Refusal(m.noPartner);
  return store;
}

// The gift's points: the partner's jf moves by the head's jfchange (sign +1 posting, -1 reversing);
// a partner row that is gone is passed over.
void moveGiftPoints(PostingContext& ctx, double sign) {
  const double change = ctx.head.real("jfchange");
  if (change == 0) return;
  ctx.conn.exec("UPDATE customer SET jf = COALESCE(jf, 0) + ? WHERE id = ?", {sign * change, ctx.head.integer("customerid")});
}

// 库存商品 and the type's counter subject move by total with the signs given, journalled on the sides
// given when posting; the sides are fixed, whatever the sign of the total. A total of a fraction of
// a cent moves them too, as it moved the stock.
void moveAgainstStock(PostingContext& ctx, const QString& counter, double total, double stockSign, double counterSign,
                      std::optional<Journal> stockSide = std::nullopt, std::optional<Journal> counterSide = std::nullopt) {
  if (Negligible(total)) return;
  MoveSubject(ctx, SubjectRef::byName(kStock), stockSign * total, stockSide);
  MoveSubject(ctx, SubjectRef::byName(counter), counterSign * total, counterSide);
}

}  // namespace

void PostStockOutflow(PostingContext& ctx) {
  LoadDocument(ctx);
  const Member& m = memberOf(ctx.documentType);
  const qint64 store = requireHead(ctx, m, "chstoreid");
  double total = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double number = line.real("number");
    CheckLineQuantity(number);
    std::optional<StockRow> row = FindStockRowIfAny(ctx, goodsId, store);
    if (!row) {
      // A gift may hold goods that are kept in no store (a service): such a line moves nothing.
      const bool goodsExist = ctx.conn.queryOne("SELECT id FROM goods WHERE id = ?", {goodsId}).has_value();
      if (m.type == kGiftGiven && goodsExist) continue;
      throw Refusal(text::kGoodsNotEntered);
    }
    const double cost = StockOut(ctx, *row, number, StockOutOptions{m.strictValue});
    ctx.setLine(line.integer("id"), {{QStringLiteral("cknumber"), number}, {QStringLiteral("ckmoney"), cost}});
    total += cost;
  }
  if (m.type == kGiftGiven) moveGiftPoints(ctx, 1);
  moveAgainstStock(ctx, m.counter, total, -1, 1, Journal::decrease(total), Journal::increase(total));
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseStockOutflow(PostingContext& ctx) {
  LoadForReversal(ctx);
  const Member& m = memberOf(ctx.documentType);
  const qint64 store = ctx.head.integer("chstoreid");
  double total = 0;
  for (const db::Row& line : ctx.lines) {
    // Back in at exactly what the posting took out, without the stock tests.
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    PutBack(ctx, row, line.real("cknumber"), line.real("ckmoney"), false);
    total += line.real("ckmoney");
  }
  if (m.type == kGiftGiven) moveGiftPoints(ctx, -1);
  moveAgainstStock(ctx, m.counter, total, 1, -1);
  FinishReversal(ctx, m.type);
}

void PostStockInflow(PostingContext& ctx) {
  LoadDocument(ctx);
  const Member& m = memberOf(ctx.documentType);
  const qint64 store = requireHead(ctx, m, "jhstoreid");
  double total = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const double number = line.real("number");
    CheckLineQuantity(number);
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    if (m.strictValue && row.kcmoney == 0 && row.kcnumber != 0)
      throw Refusal(text::AdjustCostFirst(ctx.goodsName(row.goodsId)));
    // Goods come in at the receiving row's own average, whatever the line's price; an empty row
    // takes the last purchase price.
    double value = 0;
    if (row.kcnumber != 0) {
      value = number * row.kcmoney / row.kcnumber;
    } else {
      auto goods = ctx.conn.queryOne("SELECT name, jhprice FROM goods WHERE id = ?", {row.goodsId});
      const double jhprice = goods ? goods->real("jhprice") : 0;
      if (m.positivePrice ? !(jhprice > 0) : jhprice < 0)
        throw Refusal(text::EnterPurchasePriceFirst(goods ? goods->text("name") : QString()));
      value = number * jhprice;
    }
    if (value < 0) value = -value;
    value = PostIn(ctx, row, number, value);
    ctx.setLine(line.integer("id"), {{QStringLiteral("rknumber"), number}, {QStringLiteral("rkmoney"), value}});
    total += value;
  }
  moveAgainstStock(ctx, m.counter, total, 1, 1, Journal::increase(total), Journal::increase(total));
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseStockInflow(PostingContext& ctx) {
  LoadForReversal(ctx);
  const Member& m = memberOf(ctx.documentType);
  const qint64 store = ctx.head.integer("jhstoreid");
  double total = 0;
  // An emptied row's rest leaves with the goods; the sweep record moves it through the subjects.
  for (const db::Row& line : ctx.lines) {
    TakeBackIn(ctx, line, store);
    total += line.real("rkmoney");
  }
  moveAgainstStock(ctx, m.counter, total, -1, -1);
  static const SweepRecordRules surplus{[](PostingContext& c, double t) {
    moveAgainstStock(c, memberOf(kSurplus).counter, t, 1, 1, Journal::increase(t), Journal::increase(t));
  }};
  static const SweepRecordRules received{[](PostingContext& c, double t) {
    moveAgainstStock(c, memberOf(kGiftReceived).counter, t, 1, 1, Journal::increase(t), Journal::increase(t));
  }};
  FinishReversal(ctx, m.type, m.type == kSurplus ? &surplus : &received);
}

namespace {

const QString kCostAdjustmentIncome = QStringLiteral("成本调价收入");

QString AdjustPriceInstead(const QString& goods) {
  return QStringLiteral("此操作后【") + goods + QStringLiteral("】的成本单价将会变成负数，请调整价格后再进行此项操作。");
}

// A revaluation moves no pieces: a row an earlier version left below 0 where negative stock is not
// allowed is not refused for them, so its missing pieces can be given the price a purchase that fills
// them is asked for (the way the purchase's value refusal names); the cost price sign as ever.
void checkRevaluedRow(PostingContext& ctx, const StockRow& row) {
  if (row.kcnumber < 0) return CheckStockInSigns(ctx, row, 0, AdjustPriceInstead);
  CheckStockSigns(ctx, row, true, AdjustPriceInstead);
}

}  // namespace

void PostCostAdjustment(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 store = ctx.head.integer("jhstoreid");
  if (store == 0) throw Refusal(kEnterBranchStore);
  if (ctx.lines.empty()) throw Refusal(QStringLiteral("请录入调价的商品。"));
  double total = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    const double number = line.real("number"), je = line.real("je");
    if (number > row.kcnumber)
      throw Refusal(QStringLiteral("【") + ctx.goodsName(row.goodsId) + QStringLiteral("】的调价数量已经超过了其库存数量。"));
    // A row of no pieces is worth nothing whatever is typed (below): an amount would be stored and
    // move nothing. 0 clears the row's rest.
    if (row.kcnumber == 0 && !Negligible(je))
      throw Refusal(QStringLiteral("【") + ctx.goodsName(row.goodsId) + QStringLiteral("】的库存数量为0，调价金额只能为0。"));
    // The old value of the quantity revalued; an empty row's whole remainder.
    const double old = row.kcnumber != 0 ? number * row.kcmoney / row.kcnumber : row.kcmoney;
    row.kcmoney += je - old;
    // A row of no pieces keeps no money: the adjustment (of amount 0) clears its rest.
    const double d = je - old - SweepEmptyRow(row);
    checkRevaluedRow(ctx, row);
    WriteStockRow(ctx, row);
    // The quantity never moves; the other pair keeps what the writer stored (0).
    if (d > 0)
      ctx.setLine(line.integer("id"), {{QStringLiteral("rknumber"), 0.0}, {QStringLiteral("rkmoney"), d}});
    else
      ctx.setLine(line.integer("id"), {{QStringLiteral("cknumber"), 0.0}, {QStringLiteral("ckmoney"), 0.0 - d}});
    total += d;
  }
  moveAgainstStock(ctx, kCostAdjustmentIncome, total, 1, 1, Journal::bySign(total), Journal::bySign(total));
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseCostAdjustment(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 store = ctx.head.integer("jhstoreid");
  double total = 0;
  for (const db::Row& line : ctx.lines) {
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), store);
    const double change = line.real("rkmoney") - line.real("ckmoney");
    row.kcmoney -= change;
    // A row sold empty since keeps nothing of the change taken back: its rest goes to the sweep record.
    SweepIntoRecord(ctx, row);
    checkRevaluedRow(ctx, row);
    WriteStockRow(ctx, row);
    total += change;
  }
  moveAgainstStock(ctx, kCostAdjustmentIncome, total, -1, -1);
  FinishReversal(ctx, kCostAdjustment);
}

void PostProcessingNote(PostingContext& ctx) {
  LoadDocument(ctx);
  // The glasses order is named, not looked up.
  if (ctx.head.text("pjdid").isEmpty()) throw Refusal(QStringLiteral("请录入配镜单号。"));
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseProcessingNote(PostingContext& ctx) {
  // No date test: a note of a closed month can still be taken back, and it has no journal.
  LoadDocument(ctx);
  MarkReversed(ctx);
  AppendRedCopy(ctx, kProcessingNote, false);
  ctx.commit();
}

void InstallAdjustmentBranches() {
  for (const QString& type : {kLoss, kGiftGiven}) InstallBranches(type, PostStockOutflow, ReverseStockOutflow);
  for (const QString& type : {kGiftReceived, kSurplus}) InstallBranches(type, PostStockInflow, ReverseStockInflow);
  InstallBranches(kCostAdjustment, PostCostAdjustment, ReverseCostAdjustment);
  InstallBranches(kProcessingNote, PostProcessingNote, ReverseProcessingNote);
}

}  // namespace posting
