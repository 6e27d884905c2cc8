// Posting and reversal of 进货单 and 进货退货单: stock, the supplier's payable, the paying account,
// the discount and difference subjects, the goods' prices and the purchase order's progress.
#include "goodsfixture.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

// Each test starts with frame holding 10 pieces worth 500 in the shop, an average of 50, and lens
// holding an empty stock row. The field initializers insert the partner and the goods while the
// fixture is being constructed, after the base's fields and before SetUp adds the stock.
class PurchaseTest : public GoodsTest {
 protected:
  qint64 supplier = customer("眼镜厂", "/供货商/华东");
  qint64 frame = goods("镜架甲", 40);
  qint64 lens = goods("镜片乙", 5, "/镜片");
  void SetUp() override {
    GoodsTest::SetUp();
    books.stock(shop, frame, 10, 500);
    // The row exists with nothing in it, because goods without a stock row are refused by a
    // purchase (see the "no stock row" case).
    books.stock(shop, lens, 0, 0);
    // 99 is a marker: a purchase line with retail price 0 has to leave it standing.
    books.db().exec("UPDATE goods SET lsprice = 99 WHERE id = ?", {lens});
  }
  // The column name is pasted into the statement since a placeholder can only stand for a value;
  // the id is bound.
  double goodsField(qint64 id, const char* field) {
    return books.real(QString("SELECT %1 FROM goods WHERE id = ?").arg(field), {id});
  }
  // Adds up one side of the rows a document wrote for one subject. Increases stand in zjmoney and
  // decreases in jsmoney, both as positive amounts: a payable growing by 600 is read as 600 from
  // zjmoney, a bank paying 400 as 400 from jsmoney.
  double journal(qint64 doc, const QString& subjectName, const char* side) {
    return books.real(QString("SELECT SUM(%1) FROM subchange WHERE checkid = ? AND subjectid = (SELECT id FROM subject "
                              "WHERE name = ?)")
                          .arg(side),
                      {doc, subjectName});
  }
};

TEST_F(PurchaseTest, PartlyPaidPurchaseOwesTheRestAndSetsThePrices) {
  // Taken before the draft exists, so the reversal at the end is measured against books that know
  // nothing of this purchase.
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // Lines of 600 and 400 agreed at 1000, 400 paid from the bank.
  const qint64 doc = purchase(supplier, 1000, 400, {{frame, 10, 600, 60, 120}, {lens, 20, 400, 20, 0}});
  ASSERT_EQ(post(doc), "true");

  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 20);
  // 500 from the start plus the line's 600.
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 1100);
  EXPECT_DOUBLE_EQ(stockNumber(shop, lens), 20);
  EXPECT_DOUBLE_EQ(stockValue(shop, lens), 400);
  // 1000 agreed less 400 paid. A supplier's debt goes into yfmoney, so ysmoney stays at 0.
  EXPECT_DOUBLE_EQ(customerField(supplier, "yfmoney"), 600);
  EXPECT_DOUBLE_EQ(customerField(supplier, "ysmoney"), 0);
  EXPECT_DOUBLE_EQ(subject("应付款"), 600);
  EXPECT_DOUBLE_EQ(journal(doc, "应付款", "zjmoney"), 600);
  EXPECT_DOUBLE_EQ(subject("工商银行"), -400);
  EXPECT_DOUBLE_EQ(journal(doc, "工商银行", "jsmoney"), 400);
  EXPECT_DOUBLE_EQ(subject("库存商品"), 1000);
  EXPECT_EQ(subject("进货打折收入"), 0);
  // One row each for the payable, the bank and the stock. The lines add up to the agreed 1000, so
  // the discount subject gets no row.
  EXPECT_EQ(journalRows(doc), 3);
  const auto head = *books.db().queryOne("SELECT * FROM maincheck WHERE id = ?", {doc});
  EXPECT_DOUBLE_EQ(head.real("increase"), 600);
  EXPECT_DOUBLE_EQ(head.real("skje"), 400);
  EXPECT_EQ(head.text("runner"), "超级用户");
  // Posting writes the received quantity and value onto the lines themselves: 10 + 20 pieces, 600
  // + 400 in money.
  EXPECT_DOUBLE_EQ(books.real("SELECT SUM(rknumber) FROM detailcheck WHERE checkid = ?", {doc}), 30);
  EXPECT_DOUBLE_EQ(books.real("SELECT SUM(rkmoney) FROM detailcheck WHERE checkid = ?", {doc}), 1000);
  // The line price becomes the last purchase price; a retail price only where one was given.
  EXPECT_DOUBLE_EQ(goodsField(frame, "jhprice"), 60);
  EXPECT_DOUBLE_EQ(goodsField(frame, "lsprice"), 120);
  EXPECT_DOUBLE_EQ(goodsField(lens, "jhprice"), 20);
  // The lens line gave a retail price of 0, so the old 99 stays, while its purchase price did
  // change from 5 to 20.
  EXPECT_DOUBLE_EQ(goodsField(lens, "lsprice"), 99);

  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  // The reversal adds a red document of its own, found here by its description, which quotes the
  // original's date and type. Exactly one may exist.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description = '红字反冲【2024-01-15】的【进货单】' "
                        "AND ifrollback = 'true'"),
            1);
  // The reversal leaves the prices as posting set them.
  EXPECT_DOUBLE_EQ(goodsField(frame, "jhprice"), 60);
  EXPECT_DOUBLE_EQ(goodsField(frame, "lsprice"), 120);
}

TEST_F(PurchaseTest, FullyPaidPurchaseLeavesThePartnerAlone) {
  // Agreed and paid are both 300, so nothing is left for the payable and the partner's balance has
  // no reason to move.
  const qint64 doc = purchase(supplier, 300, 300, {{frame, 5, 300, 0, 0}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_EQ(customerField(supplier, "yfmoney"), 0);
  EXPECT_EQ(subject("应付款"), 0);
  EXPECT_EQ(books.real("SELECT increase FROM maincheck WHERE id = ?", {doc}), 0);
  EXPECT_DOUBLE_EQ(subject("工商银行"), -300);
  // A price of 0 is a last purchase price too.
  EXPECT_EQ(goodsField(frame, "jhprice"), 0);
  // A fully paid purchase reads no partner row: one that is gone does not stop it.
  const qint64 orphan = purchase(999, 50, 50, {{frame, 1, 50}});
  EXPECT_EQ(post(orphan), "true");
}

// Amounts are typed in cents; their binary sums are compared in cents.
TEST_F(PurchaseTest, DiscountIsDecidedInWholeCents) {
  // One agreed amount against the same two lines, with the discount and the number of journal rows
  // it should lead to.
  struct Case {
    double cj;
    double discount;  // 进货打折收入 booked
    qint64 rows;      // journal rows of the document
  };
  // The lines total 30.30, and the discount is that total less the agreed amount: 30.30 - 30.00 =
  // 0.30, and 30.30 - 31.00 = -0.70 when more was agreed. Nothing is paid, so two rows are the
  // payable and the stock; the third is the discount.
  const Case cases[] = {{30.30, 0, 2}, {30.00, 0.30, 3}, {31.00, -0.70, 3}};
  for (const Case& k : cases) {
    // The subject is compared by its movement, so a case does not depend on the balance it starts
    // from.
    const double was = subject("进货打折收入");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = purchase(supplier, k.cj, 0, {{frame, 1, 10.10}, {frame, 1, 20.20}});
    ASSERT_EQ(post(doc), "true") << k.cj;
    EXPECT_NEAR(subject("进货打折收入") - was, k.discount, 1e-9) << k.cj;
    EXPECT_EQ(journalRows(doc), k.rows) << k.cj;
    // Counts the rows as well, since a row of 0 would leave the balance unchanged and pass the
    // check above.
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = ?",
                          {doc, books.subjectId("进货打折收入")}),
              k.discount == 0 ? 0 : 1)
        << k.cj;
    ASSERT_EQ(reverse(doc), "true");
    expectRestored(before, doc);
  }
  // A payment of the full line total in cents settles it: no payable of 4e-15.
  const qint64 paid = purchase(supplier, 30.30, 10.10 + 20.20, {{frame, 1, 10.10}, {frame, 1, 20.20}});
  // The payment is the double sum 10.10 + 20.20, which comes out just below the literal 30.30.
  // Compared as raw doubles the two would differ and leave a tiny debt.
  ASSERT_EQ(post(paid), "true");
  EXPECT_EQ(customerField(supplier, "yfmoney"), 0);
  // A settled purchase writes no payable row at all, not one with a zero amount.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = ?", {paid, books.subjectId("应付款")}),
            0);
}

TEST_F(PurchaseTest, RefusalsComeInOrderAndWriteNothing) {
  // A draft of one of the two types, the head fields that spoil it and the reply it should get.
  struct Case {
    const char* what;
    const char* type;
    QVariantMap head;
    std::vector<Line> lines;
    QString reply;
  };
  const std::vector<Line> in{{frame, 1, 50}};
  // Return lines carry quantity and amount as negatives, while the agreed total in the head is
  // positive.
  const std::vector<Line> out{{frame, -1, -60}};
  // Some drafts break two rules at once to pin the order of the checks: "no store" also lacks a
  // partner, and the purchase's "no partner" also lacks lines. The goods 新品 are created while this
  // table is built, so they are already there when the first snapshot is taken.
  const Case cases[] = {
      {"no store", "进货单", {{"jhstoreid", 0}, {"customerid", 0}}, in, "请录入收货仓库。"},
      {"no partner", "进货单", {{"customerid", 0}}, {}, "请录入往来客商。"},
      {"no lines", "进货单", {}, {}, "请录入进货的商品。"},
      {"no stock row", "进货单", {}, {{goods("新品"), 1, 5}}, text::kGoodsNotEntered},
      {"partner gone", "进货单", {{"customerid", 999}, {"subjectid", 0}}, in, text::kPartnerMissing},
      {"paid without account", "进货单", {{"subjectid", 0}, {"sfmoney", 10.0}}, in, "请录入付款帐户。"},
      {"return: no store", "进货退货单", {{"chstoreid", 0}, {"customerid", 0}}, out, "请录入发货仓库。"},
      {"return: no partner", "进货退货单", {{"customerid", 0}}, out, "请录入往来客商。"},
      {"return: no lines", "进货退货单", {}, {}, "请录入退货的商品。"},
      {"return: more than in stock", "进货退货单", {}, {{frame, -11, -600}}, text::NegativeStock("镜架甲")},
      {"return: no cost price", "进货退货单", {}, {{lens, -1, -5}}, text::EnterPurchasePriceFirst("镜片乙")},
      {"return: partner gone", "进货退货单", {{"customerid", 999}}, out, text::kPartnerMissing},
      {"return: refunded without account", "进货退货单", {{"subjectid", 0}, {"sfmoney", 60.0}}, out, "请录入收款帐户。"},
  };
  // With an empty stock row the cost can come only from the last purchase price. Setting that to 0
  // leaves no cost, and the return then has to be refused for the missing price, although the
  // stock is short too.
  books.db().exec("UPDATE goods SET jhprice = 0 WHERE id = ?", {lens});
  for (const Case& k : cases) {
    // Taken anew for each case, because the refused drafts of earlier cases stay in the database.
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const QString type = k.type;
    const qint64 doc = type == "进货单" ? purchase(supplier, 50, 0, k.lines, k.head)
                                        : purchaseReturn(supplier, 60, 0, k.lines, k.head);
    EXPECT_EQ(post(doc), k.reply) << k.what;
    expectUntouched(doc, before);
  }
}

TEST_F(PurchaseTest, PurchaseFillsTheFirstOrderLineOfEachGoods) {
  // The order lists frame on two lines, to show which of them takes the delivery.
  const qint64 order = books.document("进货订单", {{"number", "JD0001"}, {"customerid", supplier}},
                                      {{frame, 10, 0}, {frame, 5, 0}, {lens, 8, 0}});
  // A second order under the same number, created afterwards. It must stay at 0, as the number
  // links only to the earlier one.
  const qint64 later = books.document("进货订单", {{"number", "JD0001"}}, {{frame, 1, 0}});
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = purchase(supplier, 70, 0, {{frame, 3, 30}, {frame, 2, 20}, {lens, 4, 20}}, {{"ddbh", "JD0001"}});
  ASSERT_EQ(post(doc), "true");
  // Reads the delivered quantities in line order, so a position in the result is a position in the
  // order.
  const auto progress = [&](qint64 checkId) {
    std::vector<double> v;
    for (const db::Row& r : books.db().query("SELECT sfnumberhj FROM detailcheck WHERE checkid = ? ORDER BY id", {checkId}))
      v.push_back(r.real("sfnumberhj"));
    return v;
  };
  // Both frame lines of the purchase, 3 + 2, land on the first frame line of the order; the second
  // stays at 0, and lens gets its 4.
  EXPECT_EQ(progress(order), (std::vector<double>{5, 0, 4}));
  EXPECT_EQ(progress(later), (std::vector<double>{0}));
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_EQ(progress(order), (std::vector<double>{0, 0, 0}));
  expectRestored(before, doc);
  // A number no order carries links nothing.
  const qint64 unlinked = purchase(supplier, 10, 0, {{frame, 1, 10}}, {{"ddbh", "JD9999"}});
  EXPECT_EQ(post(unlinked), "true");
}

TEST_F(PurchaseTest, ReturnOfTheWholeStockTakesItsRestAndBooksTheDifference) {
  // 10 worth 500 plus an odd cent: the last unit carries it out.
  books.db().exec("UPDATE storegoods SET kcmoney = 500.01, qckcmoney = 500.01 WHERE goodsid = ?", {frame});
  // Has to follow the update above, or the restored value would be compared with 500 instead of
  // 500.01.
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // 10 returned for 560, 200 refunded into the bank, 360 off the payable.
  const qint64 doc = purchaseReturn(supplier, 560, 200, {{frame, -10, -560}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_EQ(stockNumber(shop, frame), 0);
  EXPECT_EQ(stockValue(shop, frame), 0);
  const auto line = *books.db().queryOne("SELECT cknumber, ckmoney FROM detailcheck WHERE checkid = ?", {doc});
  EXPECT_DOUBLE_EQ(line.real("cknumber"), 10);
  // The average is 50.001, and ten times a rounded 50.00 would leave a cent behind in an empty
  // row. Taking the remaining value whole brings the stock to exactly 0.
  EXPECT_DOUBLE_EQ(line.real("ckmoney"), 500.01);
  EXPECT_DOUBLE_EQ(customerField(supplier, "yfmoney"), -360);
  // 560 agreed less 200 refunded. The head keeps the fall of the payable as a positive amount in
  // decrease, where a purchase fills increase.
  EXPECT_DOUBLE_EQ(books.real("SELECT decrease FROM maincheck WHERE id = ?", {doc}), 360);
  EXPECT_DOUBLE_EQ(subject("应付款"), -360);
  EXPECT_DOUBLE_EQ(journal(doc, "应付款", "jsmoney"), 360);
  EXPECT_DOUBLE_EQ(subject("工商银行"), 200);
  EXPECT_DOUBLE_EQ(subject("库存商品"), -500.01);
  // The supplier credits 560 for goods that cost 500.01, which leaves 59.99.
  EXPECT_NEAR(subject("进货退货差价"), 59.99, 1e-9);
  // The agreed 560 equals the line total, so there is no loss from a lower agreement.
  EXPECT_EQ(subject("进货退货打折亏损"), 0);
  // A refund is not entered in skje, unlike the payment of a purchase.
  EXPECT_EQ(books.real("SELECT skje FROM maincheck WHERE id = ?", {doc}), 0);

  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description = '红字反冲【2024-01-15】的【进货退货单】'"), 1);
}

TEST_F(PurchaseTest, ReturnReversalPutsBackTheRecordedCostWhateverTheAverageIsNow) {
  // Two pieces at the average of 50 cost 100, and that cost is recorded on the line. The stock
  // keeps 8 worth 400.
  const qint64 doc = purchaseReturn(supplier, 90, 0, {{frame, -2, -90}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 400);
  EXPECT_DOUBLE_EQ(subject("进货退货打折亏损"), 0);
  // The average changes: 8 worth 400 plus 2 bought at 80 each.
  ASSERT_EQ(post(purchase(supplier, 160, 0, {{frame, 2, 160}})), "true");
  ASSERT_EQ(reverse(doc), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 12);
  // The average has risen to 560 / 10 = 56 by now. The reversal adds back the recorded 100 and
  // gives 660; two pieces at today's average would have given 672.
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 660);
  // Agreed below the lines: the loss subject carries the difference both ways.
  const qint64 cheap = purchaseReturn(supplier, 80, 80, {{frame, -1, -100}});
  ASSERT_EQ(post(cheap), "true");
  // Lines of 100 agreed at 80 leave a loss of 20.
  EXPECT_DOUBLE_EQ(subject("进货退货打折亏损"), 20);
  ASSERT_EQ(reverse(cheap), "true");
  EXPECT_NEAR(subject("进货退货打折亏损"), 0, 1e-9);
  // Both returns are reversed at this point, so the cost differences they booked must cancel out.
  // The tolerance covers the rounding of doubles.
  EXPECT_NEAR(subject("进货退货差价"), 0, 1e-9);
}

TEST_F(PurchaseTest, ReversalAfterTheGoodsWereSoldIsRefused) {
  const qint64 doc = purchase(supplier, 100, 0, {{lens, 10, 100}});
  ASSERT_EQ(post(doc), "true");
  ASSERT_EQ(post(cashSale({{lens, 8, 160}})), "true");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // Of the 10 bought only 2 are left, so taking all 10 back would bring the stock to -8.
  EXPECT_EQ(reverse(doc), text::NegativeStock("镜片乙"));
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {doc}), "false");
  // The snapshot already contains the posted purchase and sale, so an empty comparison means the
  // refused reversal changed nothing.
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
  // Still just the payable and the stock row that posting wrote.
  EXPECT_EQ(journalRows(doc), 2);
  // With negative stock allowed, it goes through.
  books.setting("其它配置", "允许负库存", "true");
  EXPECT_EQ(reverse(doc), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, lens), -8);
}

TEST_F(PurchaseTest, ReversalDatedBeforeTheOpenMonthIsRefused) {
  const qint64 doc = purchase(supplier, 50, 0, {{frame, 1, 50}});
  ASSERT_EQ(post(doc), "true");
  // The purchase is dated 2024-01-15. Moving the month's start past it puts the document into a
  // period that is closed to reversals.
  books.db().exec("UPDATE monthtable SET qsdate = '2024-02-01'");
  EXPECT_EQ(reverse(doc), text::kReverseBeforeMonthStart);
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {doc}), "false");
}

}  // namespace
