// The shared steps on a real account set, each inside a branch's transaction.
#include "fixture.h"
#include "server/posting/messages.h"
#include "server/posting/steps.h"

#include <gtest/gtest.h>

using namespace posting;
using postingtest::Books;

namespace {

// Calls the shared posting steps directly, outside the document branches, and reads the tables
// back to see what they left. A test fills books with goods, stock rows or a document, gets a
// context with an open transaction from begin(), and runs steps on it, committing where it goes
// that far. Members are built in order, so shop can use books, and ctx is destroyed before the
// database it was built on. Refusals arrive as exceptions, which refusal() turns into text to
// compare.
class StepsTest : public ::testing::Test {
 protected:
  Books books;
  qint64 shop = books.store("总店");
  std::unique_ptr<PostingContext> ctx;

  void SetUp() override { books.openMonth("2024-01-01"); }
  // A context inside its transaction, as a branch has it after LoadDocument.
  PostingContext& begin(qint64 documentId = 0) {
    // The assignment destroys the context of an earlier begin(), so a reference kept from it is
    // dead afterwards; loops take a new one each round.
    ctx = std::make_unique<PostingContext>(books.db());
    ctx->documentId = documentId;
    ctx->operatorName = "超级用户";
    ctx->begin();
    return *ctx;
  }
  // Only a Refusal becomes text. Another exception passes through and fails the test; a step that
  // goes through answers "passed".
  QString refusal(const std::function<void()>& f) {
    try {
      f();
    } catch (const Refusal& r) {
      return r.reply();
    }
    return "passed";
  }
};

// 10 pieces worth 105 cost 10.5 each: 4 take 42 and leave 6 worth 63. Taking those 6 empties the
// row, so the cost must be all of the 63.
TEST_F(StepsTest, StockOutTakesAverageCostAndTheLastValueLeavesWithTheLastQuantity) {
  const qint64 g = books.goods("镜架甲", 8);
  const qint64 row = books.stock(shop, g, 10, 105);
  PostingContext& c = begin();
  StockRow r = FindStockRow(c, g, shop);
  EXPECT_DOUBLE_EQ(StockOut(c, r, 4), 42);
  EXPECT_DOUBLE_EQ(r.kcnumber, 6);
  EXPECT_DOUBLE_EQ(r.kcmoney, 63);
  // The second take sees what the first wrote.
  r = FindStockRow(c, g, shop);
  EXPECT_DOUBLE_EQ(r.kcmoney, 63);
  EXPECT_DOUBLE_EQ(StockOut(c, r, 6), 63);
  EXPECT_EQ(books.real("SELECT kcnumber FROM storegoods WHERE id = ?", {row}), 0.0);
  EXPECT_EQ(books.real("SELECT kcmoney FROM storegoods WHERE id = ?", {row}), 0.0);  // exactly
}

// 10 / 3 has no exact double, so three rounded costs need not add up to 10. The last unit takes
// what is left, hence the exact 0.0 for the row and the looser comparison for the sum.
TEST_F(StepsTest, StockOutOfAThirdLeavesNoValueBehindTheLastUnit) {
  const qint64 g = books.goods("镜片", 1);
  books.stock(shop, g, 3, 10);
  PostingContext& c = begin();
  StockRow r = FindStockRow(c, g, shop);
  // r is not looked up again: each call relies on the one before having lowered it. C++ leaves the
  // order of the three calls open, which changes nothing as they are identical.
  double taken = StockOut(c, r, 1) + StockOut(c, r, 1) + StockOut(c, r, 1);
  EXPECT_EQ(r.kcmoney, 0.0);
  EXPECT_DOUBLE_EQ(taken, 10);
}

TEST_F(StepsTest, StockOutRules) {
  struct Case {
    const char* name;
    double kcnumber, kcmoney, jhprice, q;
    bool allowNegativeStock, allowNegativeCost, zeroValueTest;
    QString reply;  // empty: passes with cost
    double cost;
  };
  const QString price = text::EnterPurchasePriceFirst("货");
  // Worked costs: 2 from an empty row at purchase price 5 give 10; 1 from -2 pieces worth 10 gives
  // 5, the average without its sign; 2 from 1 piece worth 10 give 20. The same -2 and 10 are
  // refused once allowNegativeCost is off.
  const Case cases[] = {
      {"empty row takes the last purchase price", 0, 0, 5, 2, true, true, true, "", 10},
      {"empty row without a purchase price", 0, 0, 0, 2, true, true, true, price, 0},
      {"quantity without value", 4, 0, 5, 1, false, true, true, text::AdjustCostFirst("货"), 0},
      {"gift note takes quantity without value at 0", 4, 0, 5, 1, false, true, false, "", 0},
      {"opposite signs give a positive cost", -2, 10, 5, 1, true, true, true, "", 5},
      {"negative stock refused", 1, 10, 5, 2, false, true, true, text::NegativeStock("货"), 0},
      {"negative stock allowed", 1, 10, 5, 2, true, true, true, "", 20},
      {"negative cost price refused", -2, 10, 5, 1, true, false, true, text::NegativeCost("货"), 0},
  };
  for (const Case& k : cases) {
    Books b;
    const qint64 store = b.store("店");
    const qint64 g = b.goods("货", k.jhprice);
    b.stock(store, g, k.kcnumber, k.kcmoney);
    PostingContext c(b.db());
    c.allowNegativeStock = k.allowNegativeStock;
    c.allowNegativeCost = k.allowNegativeCost;
    c.begin();
    StockRow r = FindStockRow(c, g, store);
    double cost = -1;
    QString reply;
    try {
      cost = StockOut(c, r, k.q, StockOutOptions{k.zeroValueTest});
    } catch (const Refusal& e) {
      reply = e.reply();
    }
    EXPECT_EQ(reply, k.reply) << k.name;
    if (k.reply.isEmpty()) { EXPECT_DOUBLE_EQ(cost, k.cost) << k.name; }
  }
}

TEST_F(StepsTest, CheckStockSigns) {
  struct Case {
    double kcnumber, kcmoney;
    bool valueTest, allowNegativeStock, allowNegativeCost;
    bool refused;
  };
  // At -1 pieces the sign of the money decides: 5 makes the unit cost -5, refused without
  // allowNegativeCost, while -5 makes it 5 and passes.
  const Case cases[] = {
      {1, -1, false, false, true, false},  // value not tested
      {1, -1, true, false, true, true},    // value tested
      {-1, 0, false, false, true, true},
      {-1, 0, false, true, true, false},
      {-1, 5, false, true, false, true},  // opposite signs
      {-1, -5, false, true, false, false},
  };
  const qint64 g = books.goods("货");
  PostingContext& c = begin();
  for (const Case& k : cases) {
    c.allowNegativeStock = k.allowNegativeStock;
    c.allowNegativeCost = k.allowNegativeCost;
    StockRow r{1, shop, g, k.kcnumber, k.kcmoney};
    EXPECT_EQ(refusal([&] { CheckStockSigns(c, r, k.valueTest); }) != "passed", k.refused)
        << k.kcnumber << "/" << k.kcmoney << " value test " << k.valueTest;
  }
}

TEST_F(StepsTest, FindStockRowRefusesGoodsWithoutARowInTheStore) {
  const qint64 g = books.goods("货");
  // The goods do have a row, but in another store; a lookup by goods alone would find it.
  books.stock(books.store("分店"), g, 1, 1);
  PostingContext& c = begin();
  EXPECT_EQ(refusal([&] { FindStockRow(c, g, shop); }), text::kGoodsNotEntered);
}

// The start of cls picks the balance: under /供货商 dY moves yfmoney, under /零售客户 or /批发客户 dS moves
// ysmoney. The sign picks the head field: -50 for a supplier goes to decrease as 50.
TEST_F(StepsTest, PartnerBalanceByCategoryWithTheSignRule) {
  struct Case {
    const char* cls;
    double dY, dS;
    double yfmoney, ysmoney, increase, decrease;
  };
  const Case cases[] = {
      {"/供货商", 600, -600, 600, 0, 600, 0},
      {"/供货商/眼镜厂", -50, 50, -50, 0, 0, 50},
      {"/零售客户", 0, 200, 0, 200, 200, 0},
      {"/批发客户/华东", 10, -30, 0, -30, 0, 30},
      {"/其它", 600, 600, 0, 0, 7, 7},  // no balance, head fields as stored
  };
  for (const Case& k : cases) {
    const qint64 p = books.partner("客商", k.cls);
    // The 7s mark the head fields: after a change of 600, increase is 600 and decrease, not
    // written, still has its 7.
    const qint64 doc = books.document("进货单", {{"customerid", p}, {"increase", 7.0}, {"decrease", 7.0}});
    PostingContext& c = begin(doc);
    c.reloadHead();
    AdjustPartnerBalance(c, k.dY, k.dS, true, "缺客商");
    c.commit();
    EXPECT_EQ(books.real("SELECT yfmoney FROM customer WHERE id = ?", {p}), k.yfmoney) << k.cls;
    EXPECT_EQ(books.real("SELECT ysmoney FROM customer WHERE id = ?", {p}), k.ysmoney) << k.cls;
    const double inc = books.real("SELECT increase FROM maincheck WHERE id = ?", {doc});
    const double dec = books.real("SELECT decrease FROM maincheck WHERE id = ?", {doc});
    EXPECT_EQ(inc, k.cls == QString("/其它") ? 7 : (k.increase ? k.increase : 7)) << k.cls;
    EXPECT_EQ(dec, k.cls == QString("/其它") ? 7 : (k.decrease ? k.decrease : 7)) << k.cls;
  }
  const qint64 orphan = books.document("进货单", {{"customerid", 999}});
  PostingContext& c = begin(orphan);
  c.reloadHead();
  EXPECT_EQ(refusal([&] { AdjustPartnerBalance(c, 1, -1, true, "缺客商"); }), "缺客商");
}

TEST_F(StepsTest, MoveSubjectJournalsUnderTheDocument) {
  const qint64 doc = books.document("会计凭证", {});
  const qint64 cash = books.subjectId("现金");
  PostingContext& c = begin(doc);
  // This -40 and the later 15 bring ljmoney and bymoney to -25, but only the -40 is journalled, as
  // 40 in jsmoney.
  MoveSubject(c, SubjectRef::byName("现金"), -40, Journal::bySign(-40));
  MoveSubject(c, SubjectRef::byName("没有这个科目"), 5, Journal::increase(5));  // nothing at all
  MoveSubject(c, SubjectRef::byId(9999), 5, Journal::increase(5));              // journalled all the same
  MoveSubject(c, SubjectRef::byName("现金"), 15);                               // reversal form: no journal
  c.commit();
  EXPECT_EQ(books.real("SELECT ljmoney FROM subject WHERE id = ?", {cash}), -25);
  EXPECT_EQ(books.real("SELECT bymoney FROM subject WHERE id = ?", {cash}), -25);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {doc}), 2);
  EXPECT_EQ(books.real("SELECT jsmoney FROM subchange WHERE subjectid = ?", {cash}), 40);
  EXPECT_EQ(books.text("SELECT zjmoney FROM subchange WHERE subjectid = ?", {cash}), "");
  EXPECT_EQ(books.real("SELECT zjmoney FROM subchange WHERE subjectid = 9999"), 5);
}

TEST_F(StepsTest, RedCopyDuplicatesHeadAndLinesUnderNewIds) {
  const qint64 g = books.goods("货");
  const qint64 doc = books.document("进货单", {{"number", "DJ000007"}, {"cjmoney", 30.0}}, {{g, 1, 10}, {g, 2, 20}});
  PostingContext& c = begin(doc);
  c.reloadHead();
  c.reloadLines();
  MarkPosted(c);
  MarkReversed(c);
  const qint64 red = AppendRedCopy(c, "进货单");
  c.commit();
  EXPECT_NE(red, doc);
  EXPECT_EQ(books.text("SELECT description FROM maincheck WHERE id = ?", {red}), "红字反冲【2024-01-15】的【进货单】");
  EXPECT_EQ(books.text("SELECT number FROM maincheck WHERE id = ?", {red}), "DJ000007");
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {red}), "true");
  EXPECT_EQ(books.text("SELECT ifcheck FROM maincheck WHERE id = ?", {red}), "true");
  // Amounts are copied with their sign: 30 stays 30, and the copied lines add up to 10 + 20 again.
  EXPECT_EQ(books.real("SELECT cjmoney FROM maincheck WHERE id = ?", {red}), 30);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM detailcheck WHERE checkid = ?", {red}), 2);
  EXPECT_EQ(books.real("SELECT SUM(je) FROM detailcheck WHERE checkid = ?", {red}), 30);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM detailcheck WHERE checkid = ?", {doc}), 2);
  // 2 lines of the document and 2 of the copy; a reused id would bring the count below 4.
  EXPECT_EQ(books.count("SELECT COUNT(DISTINCT id) FROM detailcheck"), 4);
}

// Only a lower bound shows here: the first day of the open month passes, the day before is
// refused, and a date in the following month passes.
TEST_F(StepsTest, ReverseDateAgainstTheOpenMonth) {
  struct Case {
    const char* rq;
    bool passes;
  };
  for (const Case& k : {Case{"2024-01-01", true}, Case{"2023-12-31", false}, Case{"2024-02-01", true}}) {
    const qint64 doc = books.document("进货单", {{"rq", k.rq}});
    PostingContext c(books.db());
    c.documentId = doc;
    EXPECT_EQ(refusal([&] { CheckReverseDate(c); }) == "passed", k.passes) << k.rq;
  }
  // Without a month there is nothing to compare with, so even a 1999 document passes.
  books.db().exec("DELETE FROM monthtable");
  const qint64 old = books.document("进货单", {{"rq", "1999-01-01"}});
  PostingContext c(books.db());
  c.documentId = old;
  EXPECT_EQ(refusal([&] { CheckReverseDate(c, "自己的话"); }), "passed");
}

}  // namespace
