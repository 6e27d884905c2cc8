// The goods movement and borrowing kinds over the posted demo set and, posted on top of it, one
// document of each movement type: the smoke run of each kind, their totals against the line fields
// posting wrote, posting and reversing one more document of each type, a transfer counted once with
// both its stores, the partner and goods summary of the loans, and the cost right of the borrowed
// purchase.
#include "movementdocuments.h"

#include "common/displaycut.h"

namespace {

using querysmoke::KindCheck;

const KindCheck kGoodsMovementKinds[] = {
    {"报损查询", "goods"},     {"报溢查询", "goods"},     {"赠送查询", "goods"},     {"获赠查询", "goods"},
    {"同价调拨查询", "goods"}, {"变价调拨查询", "goods"}, {"商品调价查询", "goods"}, {"拆装/生产查询", "goods"},
    {"借进商品查询", "goods"}, {"借出商品查询", "goods"}, {"借进查询", "goods"},     {"借进还出查询", "goods"},
    {"借进转进货查询", "goods"}, {"借出查询", "goods"},   {"借出还回查询", "goods"}, {"借转销售查询", "goods"},
};

class GoodsMovements : public querysmoke::MovementDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    postMovements();
  }

  static QStringList rows(TFquery& q) { return querytest::gridRows(q); }
  // A line field of the documents of a type, summed as posting wrote it.
  QString lineSum(const QString& type, const QString& expr) {
    return serverText("select " + expr + " from detailcheck d join maincheck m on m.id=d.checkid where m.id=?", {posted.at(type)});
  }
  // The cells of one column over the filled rows.
  static QStringList column(TFquery& q, const QString& caption) {
    QStringList out;
    const int c = columnOf(q, caption);
    for (int r : filledRows(q)) out << (c < 0 ? QString() : q.StringGrid1->cell(c, r));
    return out;
  }
};

TEST_F(GoodsMovements, EveryKindPassesTheSmokeRunAndPostThenReverseChangesNoSum) {
  for (const auto& [type, id] : posted) EXPECT_FALSE(id.isEmpty()) << type.toStdString() << ": " << skipped.join("; ").toStdString();
  std::map<std::string, QMap<QString, double>> before;
  for (const KindCheck& k : kGoodsMovementKinds) {
    before[k.kind] = smoke(k);
    smokeScoped(k);
    smokeCost(k);
  }
  // One more document of each type, posted and reversed, the last first: neither it nor its red copy
  // counts anywhere.
  const auto first = posted;
  postMovements();
  for (auto it = postingOrder.crbegin(); it != postingOrder.crend(); ++it) {
    SCOPED_TRACE(it->toStdString());
    ASSERT_FALSE(posted.at(*it).isEmpty()) << skipped.join("; ").toStdString();
    reverse(*it, posted.at(*it));
  }
  posted = first;
  for (const KindCheck& k : kGoodsMovementKinds) {
    SCOPED_TRACE(k.kind);
    auto q = open(k.kind);
    run(*q);
    EXPECT_EQ(sums(*q), before[k.kind]);
  }
}

// The totals of each kind add up what posting wrote on the lines: the side a type moves, its
// quantity and its cost (or, for the two conversions, the line's amount; for a give-back, what left
// the loan row).
TEST_F(GoodsMovements, TotalsAreTheLineFieldsPostingWrote) {
  struct Case {
    const char* kind;
    const char* type;
    QStringList labels;  // the status panels, each followed by the sum of its field
    QStringList fields;
  } cases[] = {
      {"报损查询", "报损单", {"     合计数量：", "     合计金额："}, {"sum(d.cknumber)", "sum(d.ckmoney)"}},
      {"报溢查询", "报溢单", {"     合计数量：", "     合计金额："}, {"sum(d.rknumber)", "sum(d.rkmoney)"}},
      {"赠送查询", "赠送单", {"     合计数量：", "     合计金额："}, {"sum(d.cknumber)", "sum(d.ckmoney)"}},
      {"获赠查询", "获赠单", {"     合计数量：", "     合计金额："}, {"sum(d.rknumber)", "sum(d.rkmoney)"}},
      {"同价调拨查询", "同价调拨单", {"     合计数量："}, {"sum(d.cknumber)"}},
      {"变价调拨查询", "变价调拨单", {"     合计数量：", "     合计金额："}, {"sum(d.cknumber)", "sum(d.rkmoney)"}},
      {"商品调价查询", "商品调价单", {"     合计调价数量：", "     合计调价金额："},
       {"sum(d.number)", "sum(coalesce(d.rkmoney,0)-coalesce(d.ckmoney,0))"}},
      {"拆装/生产查询", "拆装/生产单", {"     合计入库量：", "     合计入库额：", "     合计出库量：", "     合计出库额："},
       {"sum(d.rknumber)", "sum(d.rkmoney)", "sum(d.cknumber)", "sum(d.ckmoney)"}},
      {"借进查询", "借进单", {"     合计借进数量：", "     合计借进金额："}, {"sum(d.rknumber)", "sum(d.rkmoney)"}},
      {"借进还出查询", "借进还出单", {"     合计还出数量：", "     合计还出金额："}, {"sum(d.cknumber)", "sum(d.jsmoney)"}},
      {"借进转进货查询", "借进转进货单", {"     合计进货数量：", "     合计进货金额："}, {"sum(d.jsnumber)", "sum(d.je)"}},
      {"借出查询", "借出单", {"     合计借出数量：", "     合计借出金额："}, {"sum(d.cknumber)", "sum(d.ckmoney)"}},
      {"借出还回查询", "借出还回单", {"     合计还回数量：", "     合计还回金额："}, {"sum(d.rknumber)", "sum(d.rkmoney)"}},
      {"借转销售查询", "借转销售单", {"     合计销售数量：", "     合计销售金额："}, {"sum(d.jsnumber)", "sum(d.je)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_FALSE(posted.at(c.type).isEmpty()) << skipped.join("; ").toStdString();
    QStringList expected;
    for (int i = 0; i < c.labels.size(); ++i) {
      const double v = db::parseNumber(lineSum(c.type, c.fields.at(i))).value_or(0);
      EXPECT_NE(v, 0) << c.fields.at(i).toStdString();  // the type writes this field
      // One line a row: the row shows the value cut to two decimals, and the total adds the rows.
      QString shown = QString::number(v, 'g', 15);
      if (const qsizetype dot = shown.indexOf('.'); dot >= 0) shown = shown.left(dot + 3);
      expected << c.labels.at(i) + shown;
    }
    auto q = open(c.kind);
    run(*q);
    EXPECT_EQ(q->statusTexts(), expected);
  }
}

// A transfer moves its goods once: out of store 1 and into store 2 on one row, counted once.
TEST_F(GoodsMovements, ASamePriceTransferCountsOnceAndShowsBothStores) {
  auto q = open("同价调拨查询");
  run(*q);
  picture(q.get(), "same-price-transfer.png");
  EXPECT_EQ(q->statusTexts(), QStringList{"     合计数量：5"});
  const QString number = serverText("select number from goods where id=?", {goods.at(0)});
  const QString name = serverText("select name from goods where id=?", {goods.at(0)});
  EXPECT_EQ(rows(*q), QStringList{"1|" + number + "|" + name + "|" + serverText("select unit from goods where id=?", {goods.at(0)}) +
                                  "|" + store1Name + "|" + store2Name + "|5"});
  EXPECT_EQ(q->StringGrid1->cell(0, 1), goods.at(0));
  // By category the goods' root class carries the same 5.
  q->SpeedButton7Click(q->SpeedButton7);
  EXPECT_EQ(q->statusTexts(), QStringList{"     合计数量：5"});
  // The store conditions select either side.
  querytest::setEdit(*q, "入库仓库", store1Name);
  run(*q);
  EXPECT_TRUE(filledRows(*q).isEmpty());
  querytest::setEdit(*q, "入库仓库", store2Name);
  querytest::setEdit(*q, "出货仓库", store1Name);
  run(*q);
  EXPECT_EQ(rows(*q).size(), 1);
}

// Assembly: the material leaves store 1, the product enters store 2, each on its goods' row.
TEST_F(GoodsMovements, AssemblyListsMaterialsOutAndProductsIn) {
  auto q = open("拆装/生产查询");
  run(*q);
  picture(q.get(), "assembly.png");
  QMap<QString, QString> byGoods;
  for (int r : filledRows(*q)) {
    QStringList cells;
    for (const char* caption : {"出货仓库", "入库仓库", "入库数量", "出库数量"}) cells << q->StringGrid1->cell(columnOf(*q, caption), r);
    byGoods.insert(q->StringGrid1->cell(0, r), cells.join("|"));
  }
  EXPECT_EQ(byGoods.size(), 2);
  EXPECT_EQ(byGoods.value(goods.at(1)), store1Name + "|" + store2Name + "|0|1");
  EXPECT_EQ(byGoods.value(goods.at(0)), store1Name + "|" + store2Name + "|2|0");
}

// 借进商品查询 and 借出商品查询: one row per partner and goods with what each loan type moved and
// what is still out; goods and partner lead, as the sort dialog can swap them.
TEST_F(GoodsMovements, LoansAreSummedPerPartnerAndGoods) {
  struct Case {
    const char* kind;
    QString partner;
    int goodsIndex;
    QStringList captions;
    QString figures;
  } cases[] = {
      {"借进商品查询", supplier, 0, {"借进数量", "还出数量", "转进货数量", "未还数量"}, "4|1|2|1"},
      {"借出商品查询", wholesale, 1, {"借出数量", "还回数量", "转销售数量", "未还数量"}, "3|1|1|1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto q = open(c.kind);
    run(*q);
    picture(q.get(), QString(c.kind) + ".png");
    EXPECT_EQ(header(*q).mid(0, 2), (QStringList{"商品全名", "客商全名"}));
    ASSERT_EQ(filledRows(*q).size(), 1);
    EXPECT_EQ(q->StringGrid1->cell(0, 1), goods.at(c.goodsIndex));
    EXPECT_EQ(q->StringGrid1->cell(1, 1), c.partner);
    EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "客商全名"), 1), serverText("select name from customer where id=?", {c.partner}));
    QStringList figures;
    for (const QString& caption : c.captions) figures << q->StringGrid1->cell(columnOf(*q, caption), 1);
    EXPECT_EQ(figures.join("|"), c.figures);
  }
}

// A give-back that takes the last pieces of its stock row gives the lender back what was borrowed:
// 借进商品查询 and 借进还出查询 both show 还出金额 as what left the loan row (jsmoney), equal to 借进金额,
// and so do 借进还出查询's totals; nothing is open, as the loan row stands at 0 / 0; the stock row's rest
// (ckmoney beyond it) is no debt. The second store takes 2 of goods 1 on loan, revalues a piece, lends
// all but 2 out and gives the 2 back.
TEST_F(GoodsMovements, AGiveBackThatEmptiesItsRowShowsOnlyWhatWasBorrowed) {
  const QString day = "2024-03-20";
  const auto number = [&](const QString& sql) { return db::parseNumber(serverText(sql, {store2, goods.at(1)})).value_or(0); };
  const double held = number("select coalesce(sum(kcnumber),0) from storegoods where storeid=? and goodsid=?");
  ASSERT_FALSE(post("借进单", day, {{"jhstoreid", store2}, {"customerid", supplier}}, {{1, 2, 10}}).isEmpty()) << skipped.join("; ").toStdString();
  ASSERT_FALSE(post("商品调价单", day, {{"jhstoreid", store2}}, {{1, 1, 41}}).isEmpty()) << skipped.join("; ").toStdString();
  ASSERT_FALSE(post("借出单", day, {{"chstoreid", store2}, {"customerid", wholesale}}, {{1, held, 20}}).isEmpty());
  const QString back = post("借进还出单", day, {{"chstoreid", store2}, {"customerid", supplier}}, {{1, 2, 10}});
  ASSERT_FALSE(back.isEmpty()) << skipped.join("; ").toStdString();
  EXPECT_EQ(serverText("select kcnumber=0 and kcmoney=0 from storegoods where storeid=? and goodsid=?", {store2, goods.at(1)}), "1");
  EXPECT_EQ(serverText("select jjnumber=0 and jjmoney=0 from goodsinout where customerid=? and goodsid=?", {supplier, goods.at(1)}), "1");
  const QString borrowed = serverText("select sum(d.zjmoney) from detailcheck d join maincheck m on m.id=d.checkid where m.djtype='借进单' "
                                      "and m.customerid=? and d.goodsid=?",
                                      {supplier, goods.at(1)});
  EXPECT_EQ(serverText("select jsmoney from detailcheck where checkid=?", {back}), borrowed);
  EXPECT_NE(serverText("select ckmoney from detailcheck where checkid=?", {back}), borrowed);

  auto q = open("借进商品查询");
  querytest::setEdit(*q, "终止日期", day);
  run(*q);
  int row = -1;
  for (int r : filledRows(*q))
    if (q->StringGrid1->cell(0, r) == goods.at(1) && q->StringGrid1->cell(1, r) == supplier) row = r;
  ASSERT_GT(row, 0);
  QStringList figures;
  for (const char* caption : {"借进数量", "借进金额", "还出数量", "还出金额", "未还数量"})
    figures << q->StringGrid1->cell(columnOf(*q, caption), row);
  const QString amount = common::CutCentsOfText(borrowed);
  EXPECT_EQ(figures.join("|"), "2|" + amount + "|2|" + amount + "|0");
  q->resize(1366, 768);
  picture(q.get(), "borrowed-goods-given-back.png");

  // The give-back's own row: what the lender got back, not what left stock.
  auto given = open("借进还出查询");
  querytest::setEdit(*given, "起始日期", day);
  querytest::setEdit(*given, "终止日期", day);
  run(*given);
  ASSERT_EQ(filledRows(*given).size(), 1);
  const int r = filledRows(*given).front();
  EXPECT_EQ(given->StringGrid1->cell(columnOf(*given, "单据编号"), r), serverText("select number from maincheck where id=?", {back}));
  EXPECT_EQ(given->StringGrid1->cell(columnOf(*given, "还出数量"), r), "2");
  EXPECT_EQ(given->StringGrid1->cell(columnOf(*given, "还出金额"), r), amount);
  EXPECT_EQ(given->statusTexts(), (QStringList{"     合计还出数量：2", "     合计还出金额：" + amount}));
  given->resize(1366, 768);
  picture(given.get(), "borrowed-goods-given-back-rows.png");
}

// 借进转进货查询 tests the cost right like the other borrowing kinds: its 进货金额 shows to the super
// user and reads "..." without 查看成本及毛利权限.
TEST_F(GoodsMovements, TheBorrowedPurchaseAmountFollowsTheCostRight) {
  auto q = open("借进转进货查询");
  run(*q);
  EXPECT_TRUE(q->CanSeeCost);
  EXPECT_EQ(column(*q, "进货金额"), QStringList{"24"});
  EXPECT_EQ(q->statusTexts(), (QStringList{"     合计进货数量：2", "     合计进货金额：24"}));

  ensureUser(62, "无成本员", "", "");
  setUser("无成本员");
  auto masked = open("借进转进货查询");
  run(*masked);
  setUser("超级用户");
  EXPECT_FALSE(masked->CanSeeCost);
  EXPECT_EQ(column(*masked, "进货金额"), QStringList{"..."});
  EXPECT_EQ(column(*masked, "进货数量"), QStringList{"2"});
}

}  // namespace
