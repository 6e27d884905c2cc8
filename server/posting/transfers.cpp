#include "transfers.h"

#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "steps.h"

namespace posting {

namespace {

const QString kSamePrice = QStringLiteral("同价调拨单");
const QString kRepriced = QStringLiteral("变价调拨单");

const QString kStock = QStringLiteral("库存商品");
const QString kTransferDifference = QStringLiteral("变价调拨差价");

struct Stores {
  qint64 from = 0;  // chstoreid, the sending store
  qint64 to = 0;    // jhstoreid, the receiving store
};

// Each type tests its two stores in its own order.
Stores requireStores(PostingContext& ctx, bool receivingFirst) {
  const Stores s{ctx.head.integer("chstoreid"), ctx.head.integer("jhstoreid")};
  if (receivingFirst && s.to == 0) throw Refusal(text::kEnterReceivingStore);
  if (s.from == 0) throw Refusal(text::kEnterShippingStore);
  if (s.to == 0) throw Refusal(text::kEnterReceivingStore);
  return s;
}

Stores storesOf(PostingContext& ctx) { return Stores{ctx.head.integer("chstoreid"), ctx.head.integer("jhstoreid")}; }

// The goods leave the sending row at its average cost; answers that cost. Each row is looked up
// when it is needed, so a transfer within one store sees its own earlier change.
double takeOut(PostingContext& ctx, const Stores& s, const db::Row& line) {
  const double number = line.real("number");
  CheckLineQuantity(number);
  StockRow out = FindStockRow(ctx, line.integer("goodsid"), s.from);
  const double cost = StockOut(ctx, out, number);
  ctx.setLine(line.integer("id"), {{QStringLiteral("cknumber"), number}, {QStringLiteral("ckmoney"), cost}});
  return cost;
}

// The reversal lowers the receiving row by what it took in; when that empties the row its rest
// leaves with it. Answers the amount taken out of the row.
double takeBack(PostingContext& ctx, const Stores& s, const db::Row& line) { return TakeBackIn(ctx, line, s.to); }

// A receiving row the goods bring to 0 pieces (from below) keeps no money: what entered differs from
// what left by its rest, a change of valuation on 成本调价收入 (posting journals it, the reversal moves
// it back).
void moveEnteredBeyond(PostingContext& ctx, double d, bool posting) {
  if (Negligible(d)) return;
  const double sign = posting ? 1 : -1;
  for (const char* subject : {"库存商品", "成本调价收入"})
    MoveSubject(ctx, SubjectRef::byName(QString::fromUtf8(subject)), sign * d,
                posting ? std::optional<Journal>(Journal::bySign(d)) : std::nullopt);
}

// The price difference D of a posting (or a sweep record) through both subjects, journalled.
void moveDifference(PostingContext& ctx, double difference) {
  if (Negligible(difference)) return;
  MoveSubject(ctx, SubjectRef::byName(kStock), difference, Journal::bySign(difference));
  MoveSubject(ctx, SubjectRef::byName(kTransferDifference), difference, Journal::bySign(difference));
}

}  // namespace

void PostSamePriceTransfer(PostingContext& ctx) {
  LoadDocument(ctx);
  const Stores s = requireStores(ctx, true);
  if (ctx.lines.empty()) throw Refusal(QStringLiteral("请录入同价调拨的商品。"));
  const std::vector<db::Row> lines = ctx.lines;
  double beyond = 0;
  for (const db::Row& line : lines) {
    const double cost = takeOut(ctx, s, line);
    // The receiving row is not tested: it takes the goods at exactly the cost that left.
    StockRow in = FindStockRow(ctx, line.integer("goodsid"), s.to);
    const double entered = PostIn(ctx, in, line.real("number"), cost);
    ctx.setLine(line.integer("id"), {{QStringLiteral("rknumber"), line.real("number")}, {QStringLiteral("rkmoney"), entered}});
    beyond += entered - cost;
  }
  moveEnteredBeyond(ctx, beyond, true);
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseSamePriceTransfer(PostingContext& ctx) {
  LoadForReversal(ctx);
  const Stores s = storesOf(ctx);
  double beyond = 0;
  for (const db::Row& line : ctx.lines) {
    // A swept rest goes back to the sending store with the goods; the sweep record shows it leave
    // the receiving store and enter the sending one. What entered beyond what left goes back out of
    // 成本调价收入.
    const double amount = takeBack(ctx, s, line);
    beyond += line.real("rkmoney") - line.real("ckmoney");
    StockRow out = FindStockRow(ctx, line.integer("goodsid"), s.from);
    PutBack(ctx, out, line.real("cknumber"), amount - (line.real("rkmoney") - line.real("ckmoney")), false);
  }
  moveEnteredBeyond(ctx, beyond, false);
  static const SweepRecordRules sweep{nullptr, true, false};
  FinishReversal(ctx, kSamePrice, &sweep);
}

void PostRepricedTransfer(PostingContext& ctx) {
  LoadDocument(ctx);
  const Stores s = requireStores(ctx, false);
  if (ctx.lines.empty()) throw Refusal(QStringLiteral("请录入变价调拨的商品。"));
  double difference = 0;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    const qint64 goodsId = line.integer("goodsid");
    const double number = line.real("number"), je = line.real("je");
    const double cost = takeOut(ctx, s, line);
    StockRow in = FindStockRow(ctx, goodsId, s.to);
    const double entered = PostIn(ctx, in, number, je);
    CheckStockSigns(ctx, in, true);
    difference += entered - cost;
    ctx.setLine(line.integer("id"),
                {{QStringLiteral("ml"), entered - cost}, {QStringLiteral("rknumber"), number}, {QStringLiteral("rkmoney"), entered}});
    ctx.conn.exec("UPDATE goods SET dbprice = ? WHERE id = ?", {line.real("price"), goodsId});
  }
  moveDifference(ctx, difference);
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseRepricedTransfer(PostingContext& ctx) {
  LoadForReversal(ctx);
  const Stores s = storesOf(ctx);
  double difference = 0;
  for (const db::Row& line : ctx.lines) {
    // A swept rest goes into the difference, not back to the sending store: the sweep record moves
    // it through the subjects, the reversal takes back what the posting moved.
    takeBack(ctx, s, line);
    difference += line.real("rkmoney") - line.real("ckmoney");
    StockRow out = FindStockRow(ctx, line.integer("goodsid"), s.from);
    PutBack(ctx, out, line.real("cknumber"), line.real("ckmoney"), true);
  }
  if (!Negligible(difference)) {
    MoveSubject(ctx, SubjectRef::byName(kStock), -difference);
    MoveSubject(ctx, SubjectRef::byName(kTransferDifference), -difference);
  }
  static const SweepRecordRules sweep{moveDifference, false, true};
  FinishReversal(ctx, kRepriced, &sweep);
}

void InstallTransferBranches() {
  InstallBranches(kSamePrice, PostSamePriceTransfer, ReverseSamePriceTransfer);
  InstallBranches(kRepriced, PostRepricedTransfer, ReverseRepricedTransfer);
}

}  // namespace posting
