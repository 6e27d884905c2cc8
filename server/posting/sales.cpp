#include "sales.h"

#include "common/rights.h"
#include "common/settings.h"
#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "platform/db/numbers.h"
#include "points.h"
#include "steps.h"

#include <QStringList>
#include <stdexcept>

namespace posting {

namespace {

const QString kRetail = QStringLiteral("零售单");
const QString kWholesale = QStringLiteral("批发单");

const QString kEnterGoods = QStringLiteral("请录入销售的商品。");
const QString kNoDiscountRight = QStringLiteral("对不起，您没有销售打折的权限。");
const QString kNoRoundingRight = QStringLiteral("对不起，您没有收款去零头的权限。");
const QString kPartnerMissingOnReversal = QStringLiteral("此往来客商尚未录入，请先录入再反冲。");
const QString kNoOverLimitRight = QStringLiteral("对不起，您不能审核有超额应收款的批发单。");

const QString kDiscountRight = QStringLiteral("销售打折权限");
const QString kRoundingRight = QStringLiteral("收款去零头权限");
const QString kOverLimitRight = QStringLiteral("允许审核有超额应收款的批发单");

// A line's discount factor; a value that is no number (an empty one too) means no discount.
double discountOf(const db::Row& line) { return db::parseNumber(line.text("zk")).value_or(1); }

// Lens goods of a retail sale may ship from their own store.
qint64 storeOfLine(PostingContext& ctx, qint64 goodsId) {
  const qint64 lensStore = ctx.head.integer("jpstoreid");
  if (lensStore > 0) {
    const QString cls = db::valueText(ctx.conn.scalar("SELECT class FROM goods WHERE id = ?", {goodsId}));
    if (cls.startsWith(QStringLiteral("/镜片")) || cls.startsWith(QStringLiteral("/隐形眼镜"))) return lensStore;
  }
  return ctx.head.integer("chstoreid");
}

bool goodsExists(PostingContext& ctx, qint64 goodsId) {
  return ctx.conn.queryOne("SELECT id FROM goods WHERE id = ?", {goodsId}).has_value();
}

// The last price and discount at which a wholesale customer bought a goods.
void trackPrice(PostingContext& ctx, qint64 customerId, const db::Row& line) {
  const qint64 goodsId = line.integer("goodsid");
  auto row = ctx.conn.queryOne("SELECT id FROM customergoods WHERE customerid = ? AND goodsid = ? ORDER BY id LIMIT 1",
                               {customerId, goodsId});
  if (row) {
    ctx.conn.exec("UPDATE customergoods SET price = ?, zk = ? WHERE id = ?", {line.value("price"), line.value("zk"), row->integer("id")});
    return;
  }
  const qint64 id = common::NextId(ctx.conn, QStringLiteral("customergoods"));
  ctx.conn.exec("INSERT INTO customergoods (id, customerid, goodsid, price, zk) VALUES (?, ?, ?, ?, ?)",
                {id, customerId, goodsId, line.value("price"), line.value("zk")});
}

// Refuses a discount deeper than the operator's floor.
void checkDiscount(PostingContext& ctx, const db::Row& line) {
  const double zk = discountOf(line);
  if (zk == 1) return;
  const common::RightGrant grant = common::RightOf(ctx.conn, ctx.operatorName, kDiscountRight);
  if (!grant.held) throw Refusal(kNoDiscountRight);
  const double floor = db::parseNumber(grant.param).value_or(0);
  if (floor > zk)
    throw Refusal(QStringLiteral("对不起，您所能打的最低折扣是：") + db::formatReadable(floor) + QStringLiteral("。"));
}

// Dropping the odd part of the amount received needs the right, within its limit (0: none).
void checkRounding(PostingContext& ctx, double lineTotal, double deal) {
  if (!Differ(deal, lineTotal)) return;
  const common::RightGrant grant = common::RightOf(ctx.conn, ctx.operatorName, kRoundingRight);
  if (!grant.held) throw Refusal(kNoRoundingRight);
  const std::optional<double> limit = db::parseNumber(grant.param);
  if (!limit) throw std::runtime_error("rounding limit is not a number");
  if (*limit != 0 && lineTotal - deal > *limit + kAmountNoise)
    throw Refusal(QStringLiteral("对不起，您的收款去零头上限是：") + grant.param + QStringLiteral("元。"));
}

// The unpaid part goes to the buyer's balance: a buyer is needed, and one past his receivable
// limit only with the user's confirmation and the right to post it.
void postBalance(PostingContext& ctx) {
  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  if (!Differ(sf, cj)) return;
  const qint64 customerId = ctx.head.integer("customerid");
  if (customerId == 0) throw Refusal(text::kEnterPartner);
  auto customer = ctx.conn.queryOne("SELECT name, ysmoney, ysuplimit FROM customer WHERE id = ?", {customerId});
  if (!customer) throw Refusal(text::kPartnerMissing);
  const double limit = customer->real("ysuplimit");
  if (limit > 0 && customer->real("ysmoney") + cj - sf > limit + kAmountNoise) {
    if (!ctx.confirmed())
      throw Refusal(customer->text("name") + QStringLiteral("的应收款已经超过其应收上限，是否继续发货。"));
    if (!common::HasRight(ctx.conn, ctx.operatorName, kOverLimitRight)) throw Refusal(kNoOverLimitRight);
  }
  AdjustPartnerBalance(ctx, sf - cj, cj - sf, true, text::kPartnerMissing);
  MoveSubject(ctx, SubjectRef::byName(QStringLiteral("应收款")), cj - sf, Journal::increase(cj - sf));
}

struct SaleTotals {
  double amount = 0;  // the lines' je
  double cost = 0;    // the cost taken out of stock
};

// The sale's own subjects after the buyer's and the cash; journal entries on posting only.
void moveSaleSubjects(PostingContext& ctx, const SaleTotals& t, double deal, bool journal) {
  auto move = [&](const char* name, double d, Journal j) {
    MoveSubject(ctx, SubjectRef::byName(QString::fromUtf8(name)), d, journal ? std::optional<Journal>(j) : std::nullopt);
  };
  const double sign = journal ? 1 : -1;
  if (MovedDifference(ctx, t.amount, deal, QStringLiteral("销售打折亏损")))
    move("销售打折亏损", sign * (t.amount - deal), Journal::increase(t.amount - deal));
  if (!Negligible(t.cost)) move("库存商品", -sign * t.cost, Journal::decrease(t.cost));
  if (MovedAmount(ctx, t.amount, QStringLiteral("销售收入"))) move("销售收入", sign * t.amount, Journal::increase(t.amount));
  if (!Negligible(t.cost)) move("销售成本", sign * t.cost, Journal::increase(t.cost));
}

}  // namespace

void PostSale(PostingContext& ctx) {
  LoadDocument(ctx);
  const QString type = ctx.head.text("djtype");
  const qint64 customerId = ctx.head.integer("customerid");
  const bool tracking = type == kWholesale && customerId != 0 &&
                        common::SettingFlag(ctx.conn, QStringLiteral("其它配置"), QStringLiteral("启用客户价格跟踪"));
  const SalePointsSettings points = ReadSalePointsSettings(ctx.conn, type);
  if (ctx.head.integer("chstoreid") == 0) throw Refusal(text::kEnterShippingStore);
  const std::vector<db::Row> order = LinkedOrderLines(ctx, {QStringLiteral("销售订单"), QStringLiteral("零售订单")});
  if (ctx.lines.empty()) throw Refusal(kEnterGoods);

  SaleTotals totals;
  double linePoints = 0;
  // Stock failures are gathered over all lines and answered together, each item led by "|".
  QString stockErrors;
  const std::vector<db::Row> lines = ctx.lines;
  for (const db::Row& line : lines) {
    checkDiscount(ctx, line);
    const qint64 lineId = line.integer("id");
    const qint64 goodsId = line.integer("goodsid");
    const double number = line.real("number");
    const double je = line.real("je");
    if (auto row = FindStockRowIfAny(ctx, goodsId, storeOfLine(ctx, goodsId))) {
      StockRow stock = *row;
      double cost = 0;
      try {
        // A row with quantity but no value sells at cost 0; the row is written only when it passes.
        cost = StockOut(ctx, stock, number, StockOutOptions{false});
      } catch (const Refusal& r) {
        stockErrors += QLatin1Char('|') + r.reply();
        continue;
      }
      ctx.setLine(lineId, {{QStringLiteral("cknumber"), number}, {QStringLiteral("ckmoney"), cost},
                           {QStringLiteral("ml"), je - cost}});
      totals.cost += cost;
    } else {
      // Goods kept without stock, such as services, sell without a stock move.
      if (!goodsExists(ctx, goodsId)) throw Refusal(text::kGoodsNotEntered);
      ctx.setLine(lineId, {{QStringLiteral("ml"), je}});
    }
    totals.amount += je;
    linePoints += line.real("jf");
    if (tracking) trackPrice(ctx, customerId, line);
    AdvanceOrder(ctx, order, goodsId, number);
  }
  if (!stockErrors.isEmpty()) throw Refusal(stockErrors);

  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  checkRounding(ctx, totals.amount, cj);
  PostSalePoints(ctx, linePoints, points);
  postBalance(ctx);
  if (sf > 0) {
    const qint64 cash = ctx.head.integer("subjectid");
    if (cash == 0) throw Refusal(text::kEnterReceiptSubject);
    MoveSubject(ctx, SubjectRef::byId(cash), sf, Journal::increase(sf));
  }
  moveSaleSubjects(ctx, totals, cj, true);
  if (customerId != 0)
    ctx.conn.exec("UPDATE customer SET pjrq = ? WHERE id = ? AND instr(class, '/零售客户') > 0",
                  {ctx.head.text("rq"), customerId});
  MarkPosted(ctx, {{QStringLiteral("skje"), sf}});
  ctx.commit();
}

void ReverseSale(PostingContext& ctx) {
  LoadForReversal(ctx);
  const std::vector<db::Row> order = LinkedOrderLines(ctx, {QStringLiteral("销售订单"), QStringLiteral("零售订单")});
  SaleTotals totals;
  for (const db::Row& line : ctx.lines) {
    const qint64 goodsId = line.integer("goodsid");
    if (auto row = FindStockRowIfAny(ctx, goodsId, storeOfLine(ctx, goodsId))) {
      // Back in at exactly the cost the posting took out.
      StockRow stock = *row;
      PutBack(ctx, stock, line.real("cknumber"), line.real("ckmoney"), true);
      totals.cost += line.real("ckmoney");
    } else if (!goodsExists(ctx, goodsId)) {
      throw Refusal(text::kGoodsNotEntered);
    }
    totals.amount += line.real("je");
    AdvanceOrder(ctx, order, goodsId, -line.real("number"));
  }

  ReverseSalePoints(ctx);
  const double cj = ctx.head.real("cjmoney"), sf = ctx.head.real("sfmoney");
  if (MovedDifference(ctx, cj, sf, QStringLiteral("应收款"))) {
    AdjustPartnerBalance(ctx, cj - sf, sf - cj, false, kPartnerMissingOnReversal);
    MoveSubject(ctx, SubjectRef::byName(QStringLiteral("应收款")), -(cj - sf));
  }
  if (sf > 0) MoveSubject(ctx, SubjectRef::byId(ctx.head.integer("subjectid")), -sf);
  moveSaleSubjects(ctx, totals, cj, false);
  // A row the goods come back to at 0 pieces keeps no money: its rest is the sale's cost, as a
  // posting that empties a row takes it.
  static const SweepRecordRules sweep{nullptr, false, false, nullptr, "销售成本", 1};
  FinishReversal(ctx, QStringLiteral("销售单"), &sweep);
}

void InstallSaleBranches() {
  for (const QString& type : {kRetail, kWholesale}) {
    InstallBranch(type, text::kPost, PostSale);
    InstallBranch(type, text::kReverse, ReverseSale);
  }
}

}  // namespace posting
