// Posting and reversal of 同价调拨单 and 变价调拨单: goods between two stores at cost or at the line
// amount, the difference subjects, the transfer price.
#include "common/sweeprecords.h"
#include "goodsfixture.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

// Posts and reverses whole transfer documents and compares stock, journal, subjects and head
// fields afterwards. The usual path is a ledger snapshot, a draft from transfer(), post(), then
// reverse() and a comparison with the snapshot; a refused document must leave the books as the
// snapshot has them. A kSame transfer enters at the cost that left, a kRepriced one at the line
// amount, with the difference on two subjects. The last two tests deal with documents that could
// be mistaken for sweep records.
const QString kSame = "同价调拨单";
const QString kRepriced = "变价调拨单";

class TransferTest : public GoodsTest {
 protected:
  qint64 frame = goods("镜架甲", 40);
  void SetUp() override {
    GoodsTest::SetUp();
    // 10 pieces at 500.01 average 50.001, a cost with a fraction below the cent, so rounding along
    // the way would show up in the tests.
    books.stock(shop, frame, 10, 500.01);
    books.stock(branchStore, frame, 2, 90);
  }
  // 0 stands for the default store, so this helper can't make a draft with a store missing; the
  // refusal test calls transferDocument itself. A Line starts with goods, number, je and price in
  // that order.
  qint64 transfer(const QString& type, const std::vector<Line>& lines, qint64 from = 0, qint64 to = 0) {
    return books.transferDocument(type, from ? from : shop, to ? to : branchStore, lines);
  }
};

// The first line takes 4 x 50.001 = 200.004. The second empties the row, so it takes the remaining
// 300.006, and the branch ends at 90 + 500.01 = 590.01.
TEST_F(TransferTest, SamePriceCarriesTheCostAndTheLastUnitsTakeTheRest) {
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = transfer(kSame, {{frame, 4, 0}, {frame, 6, 0}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_EQ(stockNumber(shop, frame), 0);
  EXPECT_EQ(stockValue(shop, frame), 0);
  EXPECT_DOUBLE_EQ(stockNumber(branchStore, frame), 12);
  EXPECT_DOUBLE_EQ(stockValue(branchStore, frame), 590.01);
  const auto lines = books.db().query("SELECT cknumber, ckmoney, rknumber, rkmoney FROM detailcheck WHERE checkid = ? "
                                      "ORDER BY id",
                                      {doc});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_DOUBLE_EQ(lines[0].real("ckmoney"), 200.004);
  EXPECT_DOUBLE_EQ(lines[1].real("rkmoney"), lines[1].real("ckmoney"));
  EXPECT_NEAR(lines[1].real("ckmoney"), 300.006, 1e-9);
  EXPECT_EQ(journalRows(doc), 0);
  EXPECT_EQ(subject("库存商品"), 0);
  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description = '红字反冲【2024-01-15】的【同价调拨单】'"), 1);
}

TEST_F(TransferTest, RepricedTakesTheLineAmountAndBooksTheDifference) {
  struct Case {
    double je;
    double difference;
    const char* side;
  };
  // 2 of 50 each leave the shop.
  const qint64 g = goods("镜架丙", 40);
  books.stock(shop, g, 10, 500);
  books.stock(branchStore, g, 2, 90);
  // The 2 pieces cost 100, so 130 books 30 in zjmoney, 80 books -20 as 20 in jsmoney, and 100
  // journals nothing at all.
  const Case cases[] = {{130, 30, "zjmoney"}, {100, 0, nullptr}, {80, -20, "jsmoney"}};
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const double was = subject("库存商品");
    const qint64 doc = transfer(kRepriced, {{g, 2, k.je, k.je / 2}});
    ASSERT_EQ(post(doc), "true") << k.je;
    EXPECT_NEAR(subject("库存商品") - was, k.difference, 1e-9) << k.je;
    EXPECT_NEAR(subject("变价调拨差价"), k.difference, 1e-9) << k.je;
    EXPECT_NEAR(books.real("SELECT ml FROM detailcheck WHERE checkid = ?", {doc}), k.difference, 1e-9) << k.je;
    EXPECT_DOUBLE_EQ(books.real("SELECT rkmoney FROM detailcheck WHERE checkid = ?", {doc}), k.je);
    EXPECT_DOUBLE_EQ(books.real("SELECT dbprice FROM goods WHERE id = ?", {g}), k.je / 2);
    EXPECT_DOUBLE_EQ(stockValue(branchStore, g), 90 + k.je);
    if (k.side) {
      EXPECT_EQ(books.count(QString("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND %1 > 0").arg(k.side), {doc}), 2);
    } else {
      EXPECT_EQ(journalRows(doc), 0);
    }
    ASSERT_EQ(reverse(doc), "true");
    expectRestored(before, doc);
    // The transfer price stays.
    EXPECT_DOUBLE_EQ(books.real("SELECT dbprice FROM goods WHERE id = ?", {g}), k.je / 2);
  }
}

TEST_F(TransferTest, EachTypeTestsItsStoresInItsOwnOrder) {
  struct Case {
    QString type;
    qint64 from, to;
    std::vector<Line> lines;
    QString reply;
  };
  // With both stores missing the first test answers: 同价 asks for the receiving store, 变价 for the
  // sending one. Stores are tested before lines, which is why those cases can have none. In
  // {kSame, 1, 3} the goods have already left the sending row when the receiving row isn't found,
  // so the case also shows that the first change is undone.
  const Case cases[] = {
      {kSame, 0, 0, {}, "请录入收货仓库。"},
      {kSame, 0, 9, {}, "请录入发货仓库。"},
      {kSame, 1, 2, {}, "请录入同价调拨的商品。"},
      {kRepriced, 0, 0, {}, "请录入发货仓库。"},
      {kRepriced, 9, 0, {}, "请录入收货仓库。"},
      {kRepriced, 1, 2, {}, "请录入变价调拨的商品。"},
      {kSame, 1, 3, {{frame, 1, 0}}, text::kGoodsNotEntered},
      {kRepriced, 3, 2, {{frame, 1, 50}}, text::kGoodsNotEntered},
      {kSame, 1, 2, {{frame, 11, 0}}, text::NegativeStock("镜架甲")},
  };
  const qint64 empty = books.store("空仓");
  for (const Case& k : cases) {
    // 1, 2 and 3 pick real stores, 3 being the one without rows; 0 stays a missing store, and 9
    // just has to be nonzero.
    auto storeOf = [&](qint64 n) { return n == 1 ? shop : n == 2 ? branchStore : n == 3 ? empty : n; };
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = books.transferDocument(k.type, storeOf(k.from), storeOf(k.to), k.lines);
    EXPECT_EQ(post(doc), k.reply) << k.type.toStdString() << k.from << k.to;
    expectUntouched(doc, before);
  }
}

// Taking in 2 brings the branch from -5 to -3. 变价 runs CheckStockSigns on that row after PostIn
// and refuses; 同价 leaves the receiving row untested and posts.
TEST_F(TransferTest, OnlyTheRepricedTransferTestsTheReceivingRow) {
  books.db().exec("UPDATE storegoods SET kcnumber = -5, kcmoney = -200, qckcnumber = -5, qckcmoney = -200 "
                  "WHERE storeid = ?",
                  {branchStore});
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 refused = transfer(kRepriced, {{frame, 2, 100}});
  EXPECT_EQ(post(refused), text::NegativeStock("镜架甲"));
  expectUntouched(refused, before);
  const qint64 same = transfer(kSame, {{frame, 2, 0}});
  EXPECT_EQ(post(same), "true");
  EXPECT_DOUBLE_EQ(stockNumber(branchStore, frame), -3);
}

// An empty row has no average, so 3 lenses leave at the purchase price: 3 x 12 = 36, giving -3
// worth -36 in the shop.
TEST_F(TransferTest, EmptySendingRowMovesAtThePurchasePriceOnlyWhenNegativeStockIsAllowed) {
  const qint64 lens = goods("镜片", 12);
  books.stock(shop, lens, 0, 0);
  books.stock(branchStore, lens, 0, 0);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = transfer(kSame, {{lens, 3, 0}});
  EXPECT_EQ(post(doc), text::NegativeStock("镜片"));
  expectUntouched(doc, before);
  books.setting("其它配置", "允许负库存", "true");
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, lens), -3);
  EXPECT_DOUBLE_EQ(stockValue(shop, lens), -36);
  EXPECT_DOUBLE_EQ(stockValue(branchStore, lens), 36);
}

TEST_F(TransferTest, ReversalAfterTheReceivingStoreSoldIsRefused) {
  const qint64 doc = transfer(kSame, {{frame, 4, 0}});
  ASSERT_EQ(post(doc), "true");
  // The branch has 2 + 4 = 6 and sells 5. Taking back 4 from the 1 left would give -3.
  ASSERT_EQ(post(sale("零售单", {{"chstoreid", branchStore}, {"cjmoney", 500.0}, {"sfmoney", 500.0}}, {{frame, 5, 500}})),
            "true");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  EXPECT_EQ(reverse(doc), text::NegativeStock("镜架甲"));
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {doc}), "false");
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
}

TEST_F(TransferTest, ReversalThatEmptiesTheReceivingRowTakesItsRest) {
  const qint64 g = goods("镜架乙", 10);
  books.stock(shop, g, 4, 40);
  books.stock(branchStore, g, 0, 0);
  const qint64 same = transfer(kSame, {{g, 2, 0}});
  // The shop's 4 cost 10 each: the first document brings 2 for 20, this one 2 for 30 against a
  // cost of 20, so the branch holds 4 worth 50.
  const qint64 repriced = transfer(kRepriced, {{g, 2, 30, 15}});
  ASSERT_EQ(post(same), "true");
  ASSERT_EQ(post(repriced), "true");
  EXPECT_DOUBLE_EQ(stockValue(branchStore, g), 50);
  // Value without quantity left in the receiving row (a cost adjustment meanwhile).
  books.db().exec("UPDATE storegoods SET kcmoney = kcmoney + 5, qckcmoney = 5 WHERE storeid = ? AND goodsid = ?",
                  {branchStore, g});
  // The row is at 4 worth 55. This takes 2 worth 30 and leaves 2 worth 25, so nothing is swept
  // yet.
  ASSERT_EQ(call(repriced, "反冲"), "true");
  // The last 2 came in for 20 but empty the row, so all 25 leave and go back to the shop: 20 + 25
  // = 45.
  ASSERT_EQ(call(same, "反冲"), "true");
  EXPECT_EQ(stockNumber(branchStore, g), 0);
  EXPECT_EQ(stockValue(branchStore, g), 0);
  EXPECT_DOUBLE_EQ(stockNumber(shop, g), 4);
  // The 同价调拨单 gave the rest back to the sending row; the 变价调拨单 would have put it in the subjects.
  EXPECT_DOUBLE_EQ(stockValue(shop, g), 45);
  EXPECT_NEAR(subject("变价调拨差价"), 0, 1e-9);
  EXPECT_TRUE((ledger::CheckStock(books.db()) + ledger::CheckIds(books.db())).isEmpty());

  // Reversed in the other order, the 变价调拨单 empties the row and books the rest as difference.
  const qint64 same2 = transfer(kSame, {{g, 2, 0}});
  // The shop's cost is now 45 / 4 = 11.25, so 2 leave for 22.5 and enter for 30, a difference of
  // 7.5.
  const qint64 repriced2 = transfer(kRepriced, {{g, 2, 30, 15}});
  ASSERT_EQ(call(same2, "审核"), "true");
  ASSERT_EQ(call(repriced2, "审核"), "true");
  books.db().exec("UPDATE storegoods SET kcmoney = kcmoney + 5 WHERE storeid = ? AND goodsid = ?", {branchStore, g});
  // Of the 57.5 in the branch this takes 22.5 with 2 pieces, leaving 2 worth 35 for the reversal
  // below.
  ASSERT_EQ(call(same2, "反冲"), "true");
  const double before = subject("变价调拨差价");
  ASSERT_EQ(call(repriced2, "反冲"), "true");
  EXPECT_EQ(stockValue(branchStore, g), 0);
  // The row gives up 35 while the shop gets back 22.5. The 12.5 is the 7.5 the posting booked plus
  // the 5 added by hand.
  EXPECT_NEAR(subject("变价调拨差价") - before, -12.5, 1e-9);
}

TEST_F(TransferTest, TransferWithinOneStoreWorksOnOneRow) {
  for (const QString& type : {kSame, kRepriced}) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    // Taking out 10 empties the row and entering them fills it again; the second line finds its 3
    // because each row is looked up anew. Line amounts equal the cost, 3 x 50.001 = 150.003, so
    // the repriced type has no difference either.
    const qint64 doc = books.transferDocument(type, shop, shop, {{frame, 10, 500.01, 50.001}, {frame, 3, 150.003, 50.001}});
    ASSERT_EQ(post(doc), "true") << type.toStdString();
    // The second line sees the first line's change: the row is whole again after each line.
    EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 10) << type.toStdString();
    EXPECT_NEAR(stockValue(shop, frame), 500.01, 1e-9) << type.toStdString();
    ASSERT_EQ(reverse(doc), "true");
    expectRestored(before, doc);
  }
}

TEST_F(TransferTest, LongDocumentsGiveTheSameResults) {
  for (int count : {37, 38}) {
    std::vector<Line> lines;
    // 38 x 0.25 = 9.5 stays within the shop's 10, and 0.25 is exact in binary, so the quantities
    // add up without rounding.
    for (int i = 0; i < count; ++i) lines.push_back({frame, 0.25, 0});
    const double was = stockValue(branchStore, frame);
    const qint64 doc = transfer(kSame, lines);
    ASSERT_EQ(post(doc), "true") << count;
    EXPECT_NEAR(stockValue(branchStore, frame) - was, count * 0.25 * 50.001, 1e-6) << count;
    ASSERT_EQ(reverse(doc), "true");
  }
}

// A draft given a reversal's sweep text and number, its lines moving nothing, would be taken for the
// reversal's sweep record once posted; posting refuses it. With a quantity, or on a number nobody
// reversed, the same text is a remark and the transfer posts.
TEST_F(TransferTest, PostingMakesNoDraftASweepRecord) {
  const qint64 reversed = transfer(kSame, {{frame, 4, 0}});
  ASSERT_EQ(post(reversed), "true");
  ASSERT_EQ(reverse(reversed), "true");
  const QString number = books.text("SELECT number FROM maincheck WHERE id = ?", {reversed});
  const QString sweep = common::SweepRecordDescription("2024-01-15", kSame);
  struct Case {
    const char* what;
    QString number;
    double quantity;
    QString reply;
  };
  // The other two cases each change one thing in the first, the quantity or the number, so a
  // refusal based on the text alone would fail here.
  const Case cases[] = {
      {"reversed number, no quantity", number, 0, common::kNotMadeSweepRecord},
      {"reversed number, a quantity", number, 1, "true"},
      {"a number nobody reversed, no quantity", "DB0009", 0, "true"},
  };
  const QString sweepRecords = "SELECT COUNT(*) FROM maincheck WHERE " + common::SweepRecordTerm("maincheck");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = transfer(kSame, {{frame, k.quantity, 0}});
    books.db().exec("UPDATE maincheck SET number = ?, description = ? WHERE id = ?", {k.number, sweep, doc});
    EXPECT_EQ(post(doc), k.reply);
    if (k.reply != "true") {
      expectUntouched(doc, before);
    }
    EXPECT_EQ(books.count(sweepRecords), 0);
  }
}

// A reversal never makes another document a sweep record. A loss or a transfer that carries the
// text (stored before the writers refused it) would be read as one once a document of its type and
// number is reversed: that reversal waits, naming the number, until the text is changed.
TEST_F(TransferTest, AReversalMakesNoOtherDocumentASweepRecord) {
  const QString sweepRecords = "SELECT COUNT(*) FROM maincheck WHERE " + common::SweepRecordTerm("maincheck");
  struct Case {
    const char* what;
    QString type;
    QString reversalReply;  // of the other document of the number
  };
  const Case cases[] = {
      {"a loss", "报损单", posting::text::SweepTextOnOtherDocument("DB0042")},
      {"a transfer", kSame, posting::text::SweepTextOnOtherDocument("DB0042")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto document = [&](double quantity) {
      return k.type == kSame ? transfer(kSame, {{frame, quantity, 0}}) : books.goodsDocument(k.type, shop, {}, {{frame, quantity, 0}});
    };
    const qint64 remarked = document(0);
    books.db().exec("UPDATE maincheck SET number = 'DB0042', description = ? WHERE id = ?",
                    {common::SweepRecordDescription("2024-01-15", k.type), remarked});
    // The remarked document posts while nobody has reversed DB0042, so posting has no ground to
    // refuse it.
    ASSERT_EQ(post(remarked), "true");
    const qint64 other = document(1);
    books.db().exec("UPDATE maincheck SET number = 'DB0042' WHERE id = ?", {other});
    ASSERT_EQ(post(other), "true");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    // Reversing other would make DB0042 a reversed number, and remarked, with the text and nothing
    // moved, would start to read as a sweep record.
    EXPECT_EQ(reverse(other), k.reversalReply);
    EXPECT_FALSE(common::IsSweepRecord(books.db(), remarked));
    EXPECT_EQ(books.count(sweepRecords), 0);
    if (k.reversalReply != "true") {
      EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {other}), "false");
      // Refused: nothing moved (the posted document keeps its journal).
      EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
      books.db().exec("UPDATE maincheck SET description = '调给分店' WHERE id = ?", {remarked});
      ASSERT_EQ(reverse(other), "true");
    }
    EXPECT_EQ(reverse(remarked), "true");
    // Frees the number for the next round, in which DB0042 must again be one nobody has reversed.
    books.db().exec("UPDATE maincheck SET number = 'DONE' WHERE number = 'DB0042'");
  }
}

}  // namespace
