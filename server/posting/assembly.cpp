#include "assembly.h"

#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "steps.h"

namespace posting {

namespace {

const QString kAssembly = QStringLiteral("拆装/生产单");
const QString kStock = QStringLiteral("库存商品");
const QString kAssemblyDifference = QStringLiteral("商品拆装/生产差价");

// A line marked neither way is both: it leaves as a material and comes back as a product.
bool isMaterial(const db::Row& line) { return line.text("sptype") != QStringLiteral("成品"); }
bool isProduct(const db::Row& line) { return line.text("sptype") != QStringLiteral("原材料"); }

// The value a product enters at: the receiving row's own average, or the last purchase price when
// the row holds nothing. Neither the line's price nor the materials' cost counts, and a negative
// value (a row of negative value) enters as it is.
double productValue(PostingContext& ctx, const StockRow& row, double number) {
  if (row.kcnumber != 0) return number * row.kcmoney / row.kcnumber;
  const auto goods = ctx.conn.queryOne("SELECT name, jhprice FROM goods WHERE id = ?", {row.goodsId});
  const double jhprice = goods ? goods->real("jhprice") : 0;
  if (!(jhprice > 0)) throw Refusal(text::EnterPurchasePriceFirst(goods ? goods->text("name") : QString()));
  return number * jhprice;
}

void moveDifference(PostingContext& ctx, double d, bool journal) {
  if (Negligible(d)) return;
  const std::optional<Journal> entry = journal ? std::optional<Journal>(Journal::bySign(d)) : std::nullopt;
  MoveSubject(ctx, SubjectRef::byName(kStock), d, entry);
  MoveSubject(ctx, SubjectRef::byName(kAssemblyDifference), d, entry);
}

}  // namespace

void PostAssembly(PostingContext& ctx) {
  LoadDocument(ctx);
  const qint64 from = ctx.head.integer("chstoreid");
  const qint64 to = ctx.head.integer("jhstoreid");
  if (from == 0) throw Refusal(text::kEnterShippingStore);
  if (to == 0) throw Refusal(text::kEnterReceivingStore);
  if (ctx.lines.empty()) throw Refusal(QStringLiteral("请录入拆装/生产的商品。"));
  const std::vector<db::Row> lines = ctx.lines;
  double out = 0;
  for (const db::Row& line : lines) {
    if (!isMaterial(line)) continue;
    const double number = line.real("number");
    // StockOut makes its cost positive: a negative material would add quantity and take value.
    CheckLineQuantity(number);
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), from);
    const double cost = StockOut(ctx, row, number);
    ctx.setLine(line.integer("id"), {{QStringLiteral("cknumber"), number}, {QStringLiteral("ckmoney"), cost}});
    out += cost;
  }
  // Each row is read again here, so one store as both stores sees the materials gone.
  double in = 0;
  for (const db::Row& line : lines) {
    if (!isProduct(line)) continue;
    const double number = line.real("number");
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), to);
    const double value = PostIn(ctx, row, number, productValue(ctx, row, number));
    CheckStockSigns(ctx, row, true);
    ctx.setLine(line.integer("id"), {{QStringLiteral("rknumber"), number}, {QStringLiteral("rkmoney"), value}});
    in += value;
  }
  moveDifference(ctx, in - out, true);
  MarkPosted(ctx);
  ctx.commit();
}

void ReverseAssembly(PostingContext& ctx) {
  LoadForReversal(ctx);
  const qint64 from = ctx.head.integer("chstoreid");
  const qint64 to = ctx.head.integer("jhstoreid");
  double out = 0;
  for (const db::Row& line : ctx.lines) {
    if (!isMaterial(line)) continue;
    StockRow row = FindStockRow(ctx, line.integer("goodsid"), from);
    PutBack(ctx, row, line.real("cknumber"), line.real("ckmoney"), true);
    out += line.real("ckmoney");
  }
  double in = 0;
  for (const db::Row& line : ctx.lines) {
    // An emptied row's rest leaves with the products; the sweep record moves it through the subjects.
    if (!isProduct(line)) continue;
    TakeBackIn(ctx, line, to);
    in += line.real("rkmoney");
  }
  moveDifference(ctx, out - in, false);
  static const SweepRecordRules sweep{[](PostingContext& c, double total) { moveDifference(c, total, true); }};
  FinishReversal(ctx, kAssembly, &sweep);
}

void InstallAssemblyBranches() { InstallBranches(kAssembly, PostAssembly, ReverseAssembly); }

}  // namespace posting
