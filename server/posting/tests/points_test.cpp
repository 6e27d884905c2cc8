// Member points and levels credited by a posted sale and taken back by its reversal.
#include "salefixture.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

// Each test sells the same stocked article, so points, spending and purchase count come only from
// the line figures and head fields it passes. Posting rules are set as rows under 打折配置, and
// results are read back from the customer row and the document head.
class SalePointsTest : public SaleTest {
 protected:
  // Filled in SetUp, after the base fixture is ready; 0 until then.
  qint64 frame = 0;
  void SetUp() override {
    SaleTest::SetUp();
    frame = goods("镜架", 10);
    // Stocked well above the few pieces a test sells, since these sales are expected to post and
    // the tests look only at points and levels.
    books.stock(shop, frame, 1000, 10000);
  }
  // A level row carries its points threshold as its name. The rank follows from how many
  // thresholds are reached, so {"100", "500"} makes 600 points 二级会员. The value is the same 0.9 for
  // each row, and no test here checks it.
  void levels(std::initializer_list<const char*> thresholds) {
    for (const char* t : thresholds) books.setting("打折配置", t, "0.9");
  }
  // The row has to exist before f_param can be updated by key. A null param leaves f_param alone,
  // while an empty but non-null string is written.
  void points(const QString& key, const QString& value, const QString& param = QString()) {
    books.setting("打折配置", key, value);
    if (!param.isNull()) books.db().exec("UPDATE systemset SET f_param = ? WHERE mkey = '打折配置' AND name = ?", {param, key});
  }
  QString level(qint64 id) { return books.text("SELECT hyjb FROM customer WHERE id = ?", {id}); }
  // A column name cannot be bound as a query parameter, so the field is joined into the SQL; pass
  // column names only.
  double head(qint64 doc, const QString& field) { return books.real("SELECT " + field + " FROM maincheck WHERE id = ?", {doc}); }
};

// 80 + 520 = 600 points pass 100 and 500 but not 1000, giving the second level. The reversal
// recomputes from the remaining 80, below the first threshold, so the level ends empty and not at
// the 一级会员 stored at the start.
TEST_F(SalePointsTest, LevelsFollowThePointsBothWays) {
  levels({"100", "500", "1000"});
  const qint64 buyer = customer("会员", "/零售客户", {{"jf", 80.0}, {"hyjb", "一级会员"}});
  const qint64 doc = cashSale({{frame, 1, 300, 1.0, 520}}, {{"customerid", buyer}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(customerField(buyer, "jf"), 600);
  EXPECT_EQ(level(buyer), "二级会员");
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_DOUBLE_EQ(customerField(buyer, "jf"), 80);
  EXPECT_EQ(level(buyer), "");
}

// A set without level rows (a branch, whose 打折配置 no package brings) keeps the level the head office
// gave, on posting and on reversal; the points and the spending move all the same.
TEST_F(SalePointsTest, WithoutLevelRowsTheStoredLevelStays) {
  const qint64 buyer = customer("会员", "/零售客户", {{"jf", 80.0}, {"hyjb", "一级会员"}});
  const qint64 doc = cashSale({{frame, 1, 300, 1.0, 520}}, {{"customerid", buyer}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(customerField(buyer, "jf"), 600);
  EXPECT_DOUBLE_EQ(customerField(buyer, "xfmoney"), 300);
  EXPECT_EQ(level(buyer), "一级会员");
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_DOUBLE_EQ(customerField(buyer, "jf"), 80);
  EXPECT_EQ(level(buyer), "一级会员");
  // Once the set has level rows, the level follows the points again.
  levels({"100", "500"});
  // The reversal left 80 points, so this sale again reaches 600 and passes both new thresholds.
  ASSERT_EQ(post(cashSale({{frame, 1, 300, 1.0, 520}}, {{"customerid", buyer}})), "true");
  EXPECT_EQ(level(buyer), "二级会员");
}

// A sale that takes points away does not demote: 600 - 550 = 50 lies below the first threshold,
// yet the second level stays. Only the points move.
TEST_F(SalePointsTest, NegativePointsLeaveTheLevel) {
  levels({"100", "500"});
  const qint64 buyer = customer("会员", "/零售客户", {{"jf", 600.0}, {"hyjb", "二级会员"}});
  const qint64 doc = cashSale({{frame, 1, 300, 1.0, -550}}, {{"customerid", buyer}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(customerField(buyer, "jf"), 50);
  EXPECT_EQ(level(buyer), "二级会员");
}

// Levels are named up to the seventh. Reaching an eighth threshold writes no level, so the stored
// one survives both posting and reversal.
TEST_F(SalePointsTest, BeyondTheSeventhLevelTheLevelStays) {
  levels({"1", "2", "3", "4", "5", "6", "7", "8"});
  const qint64 buyer = customer("会员", "/零售客户", {{"hyjb", "五级会员"}});
  ASSERT_EQ(post(cashSale({{frame, 1, 10, 1.0, 8}}, {{"customerid", buyer}})), "true");
  EXPECT_EQ(level(buyer), "五级会员");
  // From 8 points this goes to 9 and its reversal returns to 8, still beyond the seventh
  // threshold, so the reversal leaves the level alone too.
  const qint64 doc = cashSale({{frame, 1, 10, 1.0, 1}}, {{"customerid", buyer}});
  ASSERT_EQ(post(doc), "true");
  ASSERT_EQ(reverse(doc), "true");  // back to 8 points
  EXPECT_EQ(level(buyer), "五级会员");
  // The negative sale brings 8 down to 6.5 without touching the level. The next one adds 0.5 to
  // reach exactly 7, which shows that a threshold counts as reached when equalled.
  ASSERT_EQ(post(cashSale({{frame, 1, 10, 1.0, -1.5}}, {{"customerid", buyer}})), "true");
  ASSERT_EQ(post(cashSale({{frame, 1, 10, 1.0, 0.5}}, {{"customerid", buyer}})), "true");  // 7 points
  EXPECT_EQ(level(buyer), "七级会员");
}

// With a ratio of 0.1, a 零售单 of 50 points gives the introducer 5 and the buyer the remaining 45:
// the share is taken out of the buyer's points, not added on top. A 批发单 gives no share.
TEST_F(SalePointsTest, IntroducerShare) {
  points("介绍人的积分比率", "0.1");
  struct Case {
    const char* type;
    bool introducerIsBuyer;
    // The gains are what the customer rows receive, the changes what the head records. They differ
    // when buyer and introducer are one customer: the row gains 45 + 5 = 50 while the head keeps
    // the two parts apart.
    double buyerGain, introducerGain, jfchange, jsrjfchange;
  };
  const Case cases[] = {
      {"零售单", false, 45, 5, 45, 5},
      {"批发单", false, 50, 0, 50, 0},
      {"零售单", true, 50, 50, 45, 5},  // one row gains both shares
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.type) + (k.introducerIsBuyer ? " introduced by himself" : ""));
    const qint64 buyer = customer("会员", "/零售客户");
    const qint64 introducer = k.introducerIsBuyer ? buyer : customer("介绍人", "/零售客户");
    // Taken after the customers are created and before the sale, so the comparison after the
    // reversal covers only what the document did.
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = sale(k.type, {{"customerid", buyer}, {"jsrid", introducer}, {"cjmoney", 100.0}, {"sfmoney", 100.0}},
                            {{frame, 1, 100, 1.0, 50}});
    ASSERT_EQ(post(doc), "true");
    EXPECT_DOUBLE_EQ(customerField(buyer, "jf"), k.buyerGain);
    EXPECT_DOUBLE_EQ(customerField(introducer, "jf"), k.introducerGain);
    EXPECT_DOUBLE_EQ(head(doc, "jfchange"), k.jfchange);
    EXPECT_DOUBLE_EQ(head(doc, "jsrjfchange"), k.jsrjfchange);
    // Introducing a sale is not a purchase: the introducer's count rises only when he is also the
    // buyer.
    EXPECT_DOUBLE_EQ(customerField(introducer, "gmcs"), k.introducerIsBuyer ? 1 : 0);
    ASSERT_EQ(reverse(doc), "true");
    EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
  }
}

// Points and spending are stored to the cent: lines whose points sum to 502.04999999999995, an
// introducer's tenth of them (50.205), spending of 1000.1 + 0.2; the reversal takes exactly that back.
TEST_F(SalePointsTest, PointsAndSpendingAreKeptToTheCent) {
  points("介绍人的积分比率", "0.1");
  const qint64 buyer = customer("会员", "/零售客户", {{"xfmoney", 1000.1}});
  const qint64 introducer = customer("介绍人", "/零售客户");
  const qint64 doc = sale("零售单", {{"customerid", buyer}, {"jsrid", introducer}, {"cjmoney", 0.2}, {"sfmoney", 0.2}},
                          {{frame, 1, 0.1, 1.0, 251.01}, {frame, 1, 0.1, 1.0, 251.04}});
  ASSERT_EQ(post(doc), "true");
  // Compared with EXPECT_EQ, not EXPECT_DOUBLE_EQ, so a leftover binary tail would fail. The half
  // cent of 50.205 rounds up to 50.21 and the buyer gets 502.05 - 50.21 = 451.84, so the two parts
  // still add up to the whole.
  EXPECT_EQ(head(doc, "jsrjfchange"), 50.21);
  EXPECT_EQ(head(doc, "jfchange"), 451.84);
  EXPECT_EQ(customerField(introducer, "jf"), 50.21);
  EXPECT_EQ(customerField(buyer, "jf"), 451.84);
  EXPECT_EQ(customerField(buyer, "xfmoney"), 1000.3);
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_EQ(customerField(introducer, "jf"), 0);
  EXPECT_EQ(customerField(buyer, "jf"), 0);
  EXPECT_EQ(customerField(buyer, "xfmoney"), 1000.1);
}

// Line points are 10 + 20 = 30, and a bonus of 2 makes 32. With the flag "true" the deal amount
// replaces both: 800 * 0.01 = 8, without the bonus. A factor that cannot be read as a number
// yields 0 points and the sale still posts.
TEST_F(SalePointsTest, PointsFromTheLinesThePurchaseBonusOrTheDealAmount) {
  struct Case {
    const char* name;
    const char* bonus;     // 购买次数积分率; nullptr: no row
    const char* byAmount;  // 销售时按成交金额积分; nullptr: no row
    const char* factor;
    double expected;
  };
  const Case cases[] = {
      {"the lines' points", nullptr, nullptr, "", 30},
      {"plus the purchase bonus", "2", nullptr, "", 32},
      {"the deal amount instead", "2", "true", "0.01", 8},
      {"the flag off", "2", "false", "0.01", 32},
      {"a factor that is no number", nullptr, "true", "百分之一", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Settings outlast a loop pass, so the rows of the previous case have to go; a nullptr case
    // relies on the row being absent.
    books.db().exec("DELETE FROM systemset WHERE mkey = '打折配置'");
    if (k.bonus) points("购买次数积分率", k.bonus);
    if (k.byAmount) points("销售时按成交金额积分", k.byAmount, k.factor);
    const qint64 buyer = customer("会员", "/零售客户");
    const qint64 doc = sale("零售单", {{"customerid", buyer}, {"cjmoney", 800.0}, {"sfmoney", 800.0}},
                            {{frame, 1, 500, 1.0, 10}, {frame, 1, 300, 1.0, 20}});
    ASSERT_EQ(post(doc), "true");
    EXPECT_DOUBLE_EQ(customerField(buyer, "jf"), k.expected);
    EXPECT_DOUBLE_EQ(head(doc, "jfchange"), k.expected);
  }
}

// Spending grows by the money received, not by the deal amount of 100. The purchase count rises by
// one if the sale brought money or points, and stays at 3 if it brought neither; the reversal must
// then not subtract one either.
TEST_F(SalePointsTest, PurchaseCountAndSpending) {
  struct Case {
    const char* name;
    double paid, linePoints;
    double gmcs;
  };
  const Case cases[] = {
      {"money received", 100, 0, 1},
      {"points only", 0, 5, 1},
      {"neither money nor points", 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const qint64 buyer = customer("会员", "/零售客户", {{"gmcs", 3.0}, {"xfmoney", 1000.0}});
    const qint64 doc = sale("零售单", {{"customerid", buyer}, {"cjmoney", 100.0}, {"sfmoney", k.paid}},
                            {{frame, 1, 100, 1.0, k.linePoints}});
    ASSERT_EQ(post(doc), "true");
    EXPECT_DOUBLE_EQ(customerField(buyer, "gmcs"), 3 + k.gmcs);
    EXPECT_DOUBLE_EQ(customerField(buyer, "xfmoney"), 1000 + k.paid);
    ASSERT_EQ(reverse(doc), "true");
    EXPECT_DOUBLE_EQ(customerField(buyer, "gmcs"), 3);
    EXPECT_DOUBLE_EQ(customerField(buyer, "xfmoney"), 1000);
  }
}

// The head keeps the jfchange of 7 it was entered with, although the line carries 10 points, and
// an unrelated customer gains nothing.
TEST_F(SalePointsTest, SaleWithoutCustomerCreditsNothing) {
  const qint64 someone = customer("会员", "/零售客户");
  const qint64 doc = cashSale({{frame, 1, 100, 1.0, 10}}, {{"jfchange", 7.0}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(head(doc, "jfchange"), 7);
  EXPECT_DOUBLE_EQ(head(doc, "jsrjfchange"), 0);
  EXPECT_DOUBLE_EQ(customerField(someone, "jf"), 0);
}

// Unlike an unreadable deal-amount factor, these settings make the whole posting fail: the
// document stays unposted and the books equal the snapshot.
TEST_F(SalePointsTest, BrokenSettingsFailThePostingAndChangeNothing) {
  struct Case {
    const char* name;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"a purchase bonus that is no number", "购买次数积分率", "两分"},
      {"a level row whose name is no number", "金卡", "0.8"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Without this the unreadable bonus of the first case would still be there and could cause the
    // second failure in place of the level row.
    books.db().exec("DELETE FROM systemset WHERE mkey = '打折配置'");
    points(k.key, k.value);
    const qint64 buyer = customer("会员", "/零售客户");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = cashSale({{frame, 1, 100, 1.0, 10}}, {{"customerid", buyer}});
    EXPECT_EQ(post(doc), text::kFailed);
    EXPECT_EQ(ifcheck(doc), "false");
    EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
  }
}

}  // namespace
