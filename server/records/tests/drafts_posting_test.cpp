// A 进货单 made from a purchase order posts like a typed one: stock comes in, the order's received
// progress moves through ddbh, and the books agree afterwards.
#include "server/posting/tests/goodsfixture.h"
#include "server/records/drafts.h"

using namespace postingtest;

namespace {

class DraftPostingTest : public GoodsTest {
 protected:
  qint64 supplier = customer("眼镜厂", "/供货商/华东");
  qint64 frame = goods("镜架甲", 40);
  qint64 lens = goods("镜片乙", 5, "/镜片");
  void SetUp() override {
    GoodsTest::SetUp();
    books.stock(shop, frame, 10, 500);
    books.stock(shop, lens, 0, 0);
  }
  QString make(qint64 order) {
    records::DraftContext ctx{books.db(), "超级用户", kDate, [](const QString&) { return true; }};
    return records::makejhd_checkinfo(ctx, QString::number(order));
  }
  std::vector<double> column(qint64 checkId, const char* name) {
    std::vector<double> v;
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
  EXPECT_EQ(column(doc, "je"), (std::vector<double>{120, 20}));
  EXPECT_EQ(column(order, "sfnumber"), (std::vector<double>{0, 0}));
  // The window states the agreed amount before posting.
  books.db().exec("UPDATE maincheck SET cjmoney = 140 WHERE id = ?", {doc});
  ASSERT_EQ(post(doc), "true");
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

}  // namespace
