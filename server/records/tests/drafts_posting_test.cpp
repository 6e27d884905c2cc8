// Generated drafts post like typed ones: a 进货单 made from a purchase order (stock comes in, the
// order's received progress moves through ddbh), the cost alarm's 商品调价单, the stocktake's 报溢单
// and 报损单, a 收款单 that settles a sale, and a 同价调拨单 the line-sign guard refuses. The books agree
// afterwards.
#include "platform/transport/providersql.h"
#include "server/posting/messages.h"
#include "server/posting/moneydocs.h"
#include "server/posting/tests/goodsfixture.h"
#include "server/records/drafts.h"

using namespace postingtest;

namespace {

class DraftPostingTest : public GoodsTest {
 protected:
  // gtest runs only the most derived static set-up, so the base one is called by hand before the
  // money branches are installed.
  static void SetUpTestSuite() {
    GoodsTest::SetUpTestSuite();
    posting::InstallMoneyBranches();
  }
  // These initialisers run while the test object is built, before SetUp, and in this order. The
  // second argument of goods is the purchase price the tests count with: 40 for a frame, 5 for a
  // lens.
  qint64 supplier = customer("眼镜厂", "/供货商/华东");
  qint64 frame = goods("镜架甲", 40);
  qint64 lens = goods("镜片乙", 5, "/镜片");
  void SetUp() override {
    GoodsTest::SetUp();
    // Ten frames worth 500 stand at a book price of 50, not the purchase price of 40, so the
    // values checked later tell which price was used. The lenses get a row of zeros that the
    // stocktake's UPDATE can fill.
    books.stock(shop, frame, 10, 500);
    books.stock(shop, lens, 0, 0);
  }
  records::DraftContext context() {
    db::Connection& c = books.db();
    // The rights check says yes to everything. The reader holds a reference to the connection
    // behind books, so the context may be returned from here but must not outlive books.
    return {c, "超级用户", kDate, [](const QString&) { return true; },
            [&c](const QString& sql) { return transport::GuardedReader(c).rows(sql); }};
  }
  QString make(qint64 order) {
    records::DraftContext ctx = context();
    return records::makejhd_checkinfo(ctx, QString::number(order));
  }
  // The drafts of the type in id order.
  std::vector<qint64> drafts(const QString& djtype) {
    std::vector<qint64> ids;
    for (const db::Row& r : books.db().query("SELECT id FROM maincheck WHERE djtype = ? ORDER BY id", {djtype}))
      ids.push_back(r.integer("id"));
    return ids;
  }
  std::vector<double> column(qint64 checkId, const char* name) {
    std::vector<double> v;
    // A column name cannot be bound as a parameter, so it is put into the text; the order by id
    // makes each position in the vector one line of the document.
    for (const db::Row& r : books.db().query(QString("SELECT %1 FROM detailcheck WHERE checkid = ? ORDER BY id").arg(name), {checkId}))
      v.push_back(r.real(name));
    return v;
  }
};

TEST_F(DraftPostingTest, PurchaseFromAnOrderPostsAndMovesTheOrder) {
  const qint64 order = books.document("进货订单", {{"number", "JD0001"}, {"customerid", supplier}, {"jhstoreid", shop}},
                                      {{frame, 10, 400, 40}, {lens, 8, 40, 5}});
  // Received so far: 3 frames, 4 lenses.
  books.db().exec("UPDATE detailcheck SET sfnumber = CASE goodsid WHEN ? THEN 3 ELSE 4 END WHERE checkid = ?", {frame, order});
  const qint64 doc = make(order).toLongLong();
  ASSERT_GT(doc, order);
  EXPECT_EQ(type(doc), "进货单");
  EXPECT_EQ(ifcheck(doc), "false");
  // The draft takes what was received at the order's price, 3 × 40 = 120 and 4 × 5 = 20, and
  // clears sfnumber on the order so that the same goods are not taken twice.
  EXPECT_EQ(column(doc, "je"), (std::vector<double>{120, 20}));
  EXPECT_EQ(column(order, "sfnumber"), (std::vector<double>{0, 0}));
  // The window states the agreed amount before posting.
  books.db().exec("UPDATE maincheck SET cjmoney = 140 WHERE id = ?", {doc});
  ASSERT_EQ(post(doc), "true");
  // 10 + 3 frames and 0 + 4 lenses; the frames' value rises by the line amount, 500 + 120 = 620.
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 13);
  EXPECT_DOUBLE_EQ(stockNumber(shop, lens), 4);
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 620);
  EXPECT_EQ(column(order, "sfnumberhj"), (std::vector<double>{3, 4}));

  // Nothing newly received: a second purchase without lines.
  const qint64 empty = make(order).toLongLong();
  ASSERT_GT(empty, doc);
  EXPECT_TRUE(column(empty, "number").empty());
  expectBooksAgree("after the purchase from the order");
}

TEST_F(DraftPostingTest, CostAlarmAdjustmentPostsAtQuantityTimesPurchasePrice) {
  records::DraftContext ctx = context();
  // The reply is a message, not an id, so the draft is found by its type afterwards. The query
  // prices the 10 frames at 40, which brings their value from 500 to 400 and leaves the quantity
  // alone.
  ASSERT_EQ(records::maketjd_query(ctx, QString("SELECT storeid, goodsid, kcnumber, 40 AS jhprice FROM storegoods "
                                                "WHERE goodsid = %1").arg(frame)),
            "系统自动生成的商品调价单已放入业务草稿中。");
  const std::vector<qint64> made = drafts("商品调价单");
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(post(made[0]), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 10);
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 400);
  expectBooksAgree("after the cost adjustment");
}

TEST_F(DraftPostingTest, StocktakeDraftsPostToTheCountedQuantities) {
  // Counted: 7 of the 10 frames, 5 lenses where the books hold none.
  books.db().exec("UPDATE storegoods SET pdnumber = kcnumber, pdmoney = kcmoney, "
                  "reallynumber = CASE goodsid WHEN ? THEN 7 ELSE 5 END WHERE storeid = ?", {frame, shop});
  records::DraftContext ctx = context();
  ASSERT_EQ(records::pypk_qdetail(ctx, QString("SELECT storeid, goodsid, pdnumber, reallynumber, pdmoney FROM storegoods "
                                               "WHERE storeid = %1 ORDER BY goodsid").arg(shop)),
            "自动盘盈盘亏已完成，所生成的盘盈，盘亏单已放入业务草稿。");
  // Each direction has its own document: the lenses, 5 against 0, go to the surplus, and the
  // frames, 7 against 10, go to the loss with 3.
  const std::vector<qint64> surplus = drafts("报溢单"), loss = drafts("报损单");
  ASSERT_EQ(surplus.size(), 1u);
  ASSERT_EQ(loss.size(), 1u);
  ASSERT_EQ(post(surplus[0]), "true");
  ASSERT_EQ(post(loss[0]), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 7);
  EXPECT_DOUBLE_EQ(stockNumber(shop, lens), 5);
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 350);  // 3 out at the book price of 50
  EXPECT_DOUBLE_EQ(stockValue(shop, lens), 25);    // in at the purchase price
  expectBooksAgree("after the stocktake");
}

TEST_F(DraftPostingTest, ReceiptStartedFromASaleSettlesItOncePosted) {
  const qint64 buyer = customer("李记眼镜", "/批发客户");
  const qint64 sale = books.document("批发单", {{"customerid", buyer}, {"cjmoney", 500.0}, {"chstoreid", shop}});
  records::DraftContext ctx = context();
  const qint64 receipt = records::makeskd_query(ctx, QString::number(sale)).toLongLong();
  ASSERT_GT(receipt, sale);
  // The user completes it in the entry window: the customer and what came in.
  books.db().exec("UPDATE maincheck SET customerid = ? WHERE id = ?", {buyer, receipt});
  addLine(receipt, {{"subjectid", cash}, {"je", 120.0}});
  ASSERT_EQ(post(receipt), "true");
  // A part payment: of the 500 agreed, the 120 on the receipt's line shows up in the sale's skje.
  EXPECT_DOUBLE_EQ(books.real("SELECT skje FROM maincheck WHERE id = ?", {sale}), 120);
  expectBooksAgree("after the receipt");
}

TEST_F(DraftPostingTest, TransferOfANegativeAlarmQuantityIsRefusedByTheLineSignGuard) {
  records::DraftContext ctx = context();
  // The maker writes the negative quantity without complaint; the refusal comes only on posting.
  ASSERT_EQ(records::makedbd_query(ctx, QString("SELECT %1 AS id, -2 AS tznumber").arg(frame)),
            "系统自动生成的同价调拨单已放入业务草稿中。");
  const std::vector<qint64> made = drafts("同价调拨单");
  ASSERT_EQ(made.size(), 1u);
  // The query names no stores, so both are filled in before posting.
  books.db().exec("UPDATE maincheck SET chstoreid = ?, jhstoreid = ? WHERE id = ?", {shop, lensStore, made[0]});
  EXPECT_EQ(post(made[0]), posting::text::kNegativeQuantity);
  EXPECT_EQ(ifcheck(made[0]), "false");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 10);
  expectBooksAgree("after the refused transfer");
}

}  // namespace
