// Posting and reversal of 销售退货单: goods back at the store's average cost, the customer's
// balance, spending and points, the sales subjects the other way.
#include "goodsfixture.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

// The fixture gives the shop 10 frames worth 500, so the average cost is 50 while the purchase
// price of the frame is 40. The gap matters: a return booked at 40 instead of the average would
// show up in the figures. GoogleTest builds a fresh fixture object for each test, so tests do not
// see each other's member, goods or stock.
class SalesReturnTest : public GoodsTest {
 protected:
  // Runs while the fixture is constructed, before SetUp, and so relies on the GoodsTest base being
  // ready by then. The starting 1000 and 50 are what the later spending and points figures are
  // counted from.
  qint64 member = customer("会员甲", "/零售客户", {{"xfmoney", 1000.0}, {"jf", 50.0}});
  qint64 frame = goods("镜架甲", 40);
  void SetUp() override {
    GoodsTest::SetUp();
    books.stock(shop, frame, 10, 500);
  }
};

TEST_F(SalesReturnTest, ReturnComesBackAtAverageCostAndMovesTheSalesSubjects) {
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // 2 returned, the lines worth 250 credited at 200, nothing paid back; 20 points taken back.
  const qint64 doc = salesReturn(member, 200, 0, {{frame, -2, -250}}, {{"jfchange", -20.0}});
  // Returned quantities and amounts are entered negative. Here 2 pieces come back at 500 / 10 = 50
  // each, so the stock goes from 10 pieces worth 500 to 12 worth 600, and the average stays at 50.
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 12);
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 600);
  const auto line = *books.db().queryOne("SELECT rknumber, rkmoney, ml FROM detailcheck WHERE checkid = ?", {doc});
  EXPECT_DOUBLE_EQ(line.real("rknumber"), 2);
  EXPECT_DOUBLE_EQ(line.real("rkmoney"), 100);
  // The margin is the line amount less its cost, both negative: -250 - (-100) = -150.
  EXPECT_DOUBLE_EQ(line.real("ml"), -150);
  // The balance moves by paid less credited: 0 - 200 = -200. Spending follows only money paid
  // back, so it stays at 1000, and the points go 50 - 20 = 30.
  EXPECT_DOUBLE_EQ(customerField(member, "ysmoney"), -200);
  EXPECT_DOUBLE_EQ(customerField(member, "xfmoney"), 1000);
  EXPECT_DOUBLE_EQ(customerField(member, "jf"), 30);
  EXPECT_DOUBLE_EQ(books.real("SELECT decrease FROM maincheck WHERE id = ?", {doc}), 200);
  EXPECT_DOUBLE_EQ(subject("应收款"), -200);
  // The goods were worth 250 but only 200 is credited; the 50 kept back is booked here. With it
  // the entry balances: receivable -200 and stock +100 make -100, as do income 50 - 250 = -200
  // less the cost of -100.
  EXPECT_DOUBLE_EQ(subject("销售退货打折收入"), 50);
  EXPECT_DOUBLE_EQ(subject("库存商品"), 100);
  EXPECT_DOUBLE_EQ(subject("销售收入"), -250);
  EXPECT_DOUBLE_EQ(subject("销售成本"), -100);
  EXPECT_EQ(subject("现金"), 0);
  // One row for each of the five subjects that moved; cash did not move and gets none.
  EXPECT_EQ(journalRows(doc), 5);
  // The journal keeps the size of a fall as a positive 200, although the subject itself stands at
  // -200.
  EXPECT_DOUBLE_EQ(books.real("SELECT jsmoney FROM subchange WHERE checkid = ? AND subjectid = ?",
                              {doc, books.subjectId("应收款")}),
                   200);

  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description = '红字反冲【2024-01-15】的【销售退货单】'"), 1);
}

TEST_F(SalesReturnTest, PaidBackInCashLowersTheSpendingOnly) {
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // Credited and paid back are equal, so 300 - 300 leaves nothing on the balance. Spending drops
  // to 1000 - 300 = 700.
  const qint64 doc = salesReturn(member, 300, 300, {{frame, -6, -300}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(customerField(member, "xfmoney"), 700);
  EXPECT_EQ(customerField(member, "ysmoney"), 0);
  EXPECT_EQ(books.real("SELECT increase FROM maincheck WHERE id = ?", {doc}), 0);
  EXPECT_EQ(books.real("SELECT decrease FROM maincheck WHERE id = ?", {doc}), 0);
  EXPECT_EQ(subject("应收款"), 0);
  EXPECT_DOUBLE_EQ(subject("现金"), -300);
  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);

  // Money is paid back, so an account to pay it from is required; subject id 0 stands for none
  // chosen.
  const qint64 noAccount = salesReturn(member, 300, 300, {{frame, -6, -300}}, {{"subjectid", 0}});
  // Taken with the second draft already inserted, so the comparison covers just what the refused
  // posting might have written.
  const ledger::Snapshot again = ledger::TakeSnapshot(books.db());
  EXPECT_EQ(post(noAccount), "请录入付款帐户。");
  expectUntouched(noAccount, again);
}

TEST_F(SalesReturnTest, PartnerKindsAndHeadFields) {
  struct Case {
    const char* cls;
    double cj, sf;
    double ysmoney, yfmoney, increase, decrease, receivable;
  };
  // A supplier's credit moves its payable and still books the receivable.
  const Case cases[] = {
      {"/零售客户", 100, 0, -100, 0, 0, 100, -100},
      {"/批发客户/华北", 100, 130, 30, 0, 30, 0, 30},
      {"/供货商", 100, 0, 0, 100, 100, 0, -100},
      {"/供货商", 100, 130, 0, -30, 0, 30, 30},
  };
  for (const Case& k : cases) {
    const qint64 who = customer(QString("客商") + k.cls, k.cls);
    // The books are shared by all rounds, so the subject is measured as a difference from its
    // value at the start of the round.
    const double was = subject("应收款");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = salesReturn(who, k.cj, k.sf, {{frame, -1, -100}});
    ASSERT_EQ(post(doc), "true") << k.cls;
    EXPECT_DOUBLE_EQ(customerField(who, "ysmoney"), k.ysmoney) << k.cls << k.sf;
    EXPECT_DOUBLE_EQ(customerField(who, "yfmoney"), k.yfmoney) << k.cls << k.sf;
    // Spending falls by the amount paid back and ignores the credited amount, for suppliers as
    // well.
    EXPECT_DOUBLE_EQ(customerField(who, "xfmoney"), -k.sf) << k.cls << k.sf;
    EXPECT_DOUBLE_EQ(books.real("SELECT increase FROM maincheck WHERE id = ?", {doc}), k.increase) << k.cls << k.sf;
    EXPECT_DOUBLE_EQ(books.real("SELECT decrease FROM maincheck WHERE id = ?", {doc}), k.decrease) << k.cls << k.sf;
    EXPECT_DOUBLE_EQ(subject("应收款") - was, k.receivable) << k.cls << k.sf;
    ASSERT_EQ(reverse(doc), "true");
    expectRestored(before, doc);
  }
}

TEST_F(SalesReturnTest, EmptyStockTakesTheLastPurchasePrice) {
  struct Case {
    double jhprice;
    QString reply;
    double value;
  };
  // With no pieces in stock there is no average, so the cost is the purchase price times the
  // quantity: 7.5 * 2 = 15. A price of 0 is accepted and gives goods without value; -1 is refused
  // with a message naming the goods.
  const Case cases[] = {{0, "true", 0}, {7.5, "true", 15}, {-1, text::EnterPurchasePriceFirst("空镜架"), 0}};
  for (const Case& k : cases) {
    const qint64 g = goods("空镜架", k.jhprice);
    // The row has to exist even at zero, since goods without a stock row are refused with another
    // message.
    books.stock(shop, g, 0, 0);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = salesReturn(member, 20, 0, {{g, -2, -20}});
    ASSERT_EQ(post(doc), k.reply) << k.jhprice;
    EXPECT_DOUBLE_EQ(stockValue(shop, g), k.value) << k.jhprice;
    if (k.reply != "true") expectUntouched(doc, before);
    // Frees the name for the next round, which creates goods under the same one.
    books.db().exec("UPDATE goods SET name = '旧' || name WHERE id = ?", {g});
  }
}

TEST_F(SalesReturnTest, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    QVariantMap head;
    std::vector<Line> lines;
    QString reply;
  };
  // The first two cases each lack two things and so fix the order of the checks: the store is
  // asked for before the partner, and the partner before the lines.
  const Case cases[] = {
      {"no store", {{"jhstoreid", 0}, {"customerid", 0}}, {{frame, -1, -50}}, "请录入收货仓库。"},
      {"no partner", {{"customerid", 0}}, {}, "请录入往来客商。"},
      {"no lines", {}, {}, "请录入销售退货的商品。"},
      {"no stock row", {}, {{goods("新品", 5), -1, -5}}, text::kGoodsNotEntered},
      {"partner gone", {{"customerid", 999}}, {{frame, -1, -50}}, text::kPartnerMissing},
  };
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    // The head values of the case replace the defaults, so a customerid of 0 or 999 takes the
    // place of the member passed here.
    const qint64 doc = salesReturn(member, 50, 0, k.lines, k.head);
    EXPECT_EQ(post(doc), k.reply) << k.what;
    expectUntouched(doc, before);
  }
}

TEST_F(SalesReturnTest, ReversalThatEmptiesTheRowTakesItsRest) {
  const qint64 g = goods("镜架乙", 10);
  books.stock(shop, g, 0, 0);
  const qint64 doc = salesReturn(member, 30, 0, {{g, -3, -30}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(stockValue(shop, g), 30);
  // A cost adjustment of the row meanwhile leaves value the returned quantity does not carry.
  books.db().exec("UPDATE storegoods SET kcmoney = 31, qckcmoney = 1 WHERE goodsid = ?", {g});
  // The reversal takes out 3 pieces and the 30 they came in with. That leaves 0 pieces but 31 - 30
  // = 1 of value, which must not stay on an empty row.
  ASSERT_EQ(call(doc, "反冲"), "true");
  EXPECT_TRUE((ledger::CheckStock(books.db()) + ledger::CheckIds(books.db())).isEmpty());
  EXPECT_EQ(stockNumber(shop, g), 0);
  EXPECT_EQ(stockValue(shop, g), 0);
  // The swept cent leaves through the stock and cost subjects.
  EXPECT_NEAR(subject("库存商品"), -1, 1e-9);
  // Posting booked -30 on cost and +30 on stock, the reversal +31 and -31, so 1 and -1 remain.
  EXPECT_NEAR(subject("销售成本"), 1, 1e-9);
  // Selling meanwhile below the returned quantity: the reversal tests the quantity only.
  const qint64 again = salesReturn(member, 30, 0, {{g, -3, -30}});
  ASSERT_EQ(call(again, "审核"), "true");
  // Selling 2 of the 3 returned pieces leaves 1, too few to take 3 out again.
  ASSERT_EQ(call(cashSale({{g, 2, 40}}), "审核"), "true");
  EXPECT_EQ(call(again, "反冲"), text::NegativeStock("镜架乙"));
}

}  // namespace
