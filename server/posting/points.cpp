#include "points.h"

#include "common/catalogue.h"
#include "common/customerfigures.h"
#include "common/settings.h"
#include "platform/db/numbers.h"

#include <QStringList>
#include <cmath>
#include <stdexcept>

namespace posting {

namespace {

const QString kDiscountGroup = QString::fromUtf8(common::kDiscountGroup);

// A setting that must be a number when present: anything else fails the call, as a broken
// configuration should not post with a guessed value.
double requiredNumber(const QString& value, const char* what) {
  const std::optional<double> n = db::parseNumber(value);
  if (!n) throw std::runtime_error(std::string("not a number: ") + what);
  return *n;
}

const QStringList& levelNames() {
  static const QStringList names{QStringLiteral("一级会员"), QStringLiteral("二级会员"), QStringLiteral("三级会员"),
                                 QStringLiteral("四级会员"), QStringLiteral("五级会员"), QStringLiteral("六级会员"),
                                 QStringLiteral("七级会员")};
  return names;
}

// Points and spending are kept to the cent: sums of binary fractions would store 502.0499999999999
// for 502.05. The nudge takes such a sum to the cent it stands for before rounding.
double pointsToCents(double v) { return std::round(v * 100 + (v < 0 ? -1e-6 : 1e-6)) / 100 + 0.0; }

// Points, spending and purchase count of one customer move together; a missing row is skipped.
struct Credit {
  double jf = 0, xfmoney = 0, gmcs = 0;
  bool recount = false;
};
void creditCustomer(db::Connection& c, qint64 id, const Credit& credit) {
  auto row = c.queryOne("SELECT jf, xfmoney, gmcs FROM customer WHERE id = ?", {id});
  if (!row) return;
  c.exec("UPDATE customer SET jf = ?, xfmoney = ?, gmcs = ? WHERE id = ?",
         {pointsToCents(row->real("jf") + credit.jf), pointsToCents(row->real("xfmoney") + credit.xfmoney), row->real("gmcs") + credit.gmcs, id});
  if (credit.recount) RecountMemberLevel(c, id);
}

}  // namespace

SalePointsSettings ReadSalePointsSettings(db::Connection& c, const QString& documentType) {
  SalePointsSettings s;
  if (documentType == QStringLiteral("零售单")) {
    if (auto share = common::Setting(c, kDiscountGroup, QStringLiteral("介绍人的积分比率")))
      s.introducerShare = db::parseNumber(*share).value_or(0);
  }
  const QString byAmount = QStringLiteral("销售时按成交金额积分");
  s.byAmount = common::SettingFlag(c, kDiscountGroup, byAmount);
  if (auto factor = common::SettingParam(c, kDiscountGroup, byAmount)) s.amountFactor = db::parseNumber(*factor).value_or(0);
  return s;
}

void PostSalePoints(PostingContext& ctx, double linePoints, const SalePointsSettings& settings) {
  const db::Row& head = ctx.head;
  double p = linePoints;
  if (auto bonus = common::Setting(ctx.conn, kDiscountGroup, QStringLiteral("购买次数积分率")))
    p += requiredNumber(*bonus, "购买次数积分率");
  if (settings.byAmount) p = head.real("cjmoney") * settings.amountFactor;
  p = pointsToCents(p);

  const qint64 buyer = head.integer("customerid");
  const qint64 introducer = head.integer("jsrid");
  const double sf = head.real("sfmoney");
  const double r = settings.introducerShare;
  const double share = pointsToCents(p * r);

  // One after the other, so an introducer who is the buyer himself gains p in all.
  if (p != 0 && introducer != 0 && r != 0) creditCustomer(ctx.conn, introducer, {share, 0, 0, share > 0});
  const double own = introducer != 0 ? pointsToCents(p - share) : p;
  if (common::CountsPurchase(sf, p) && buyer != 0) creditCustomer(ctx.conn, buyer, {own, sf, 1, p > 0});

  QVariantMap fields{{QStringLiteral("jsrjfchange"), introducer != 0 ? share : 0.0}};
  if (buyer != 0) fields.insert(QStringLiteral("jfchange"), own);
  ctx.setHead(fields);
}

void ReverseSalePoints(PostingContext& ctx) {
  const db::Row& head = ctx.head;
  const double introducerPoints = head.real("jsrjfchange");
  const double buyerPoints = head.real("jfchange");
  const double sf = head.real("sfmoney");
  const qint64 introducer = head.integer("jsrid");
  const qint64 buyer = head.integer("customerid");
  if (introducerPoints != 0 && introducer != 0)
    creditCustomer(ctx.conn, introducer, {-introducerPoints, 0, 0, introducerPoints > 0});
  if ((sf != 0 || buyerPoints != 0) && buyer != 0) creditCustomer(ctx.conn, buyer, {-buyerPoints, -sf, -1, buyerPoints > 0});
}

void RecountMemberLevel(db::Connection& c, qint64 customerId) {
  // A set without level rows (a branch: 打折配置 travels in no package) keeps the level the head
  // office gave rather than erasing it.
  const QList<common::DiscountTier> tiers = common::ReadDiscountTiers(c);
  if (tiers.isEmpty()) return;
  const double points = db::valueReal(c.scalar("SELECT jf FROM customer WHERE id = ?", {customerId}));
  int reached = 0;
  for (const common::DiscountTier& tier : tiers)
    if (requiredNumber(tier.threshold, "打折配置") <= points) ++reached;
  if (reached > levelNames().size()) return;  // beyond the seventh level the level stays as it was
  c.exec("UPDATE customer SET hyjb = ? WHERE id = ?", {reached == 0 ? QString() : levelNames().at(reached - 1), customerId});
}

}  // namespace posting
