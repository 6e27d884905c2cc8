// The stock kinds over the posted demo set: the smoke run of each kind, the stocktake's store, the
// two alarms over all stores and one store, the lens sales matrix, the price list's spread and the
// start-up reminder that opens the lower-limit alarm.
#include "querysmoke.h"

#include "client/query/querypresets.h"

#include <QLineEdit>

namespace {

using querysmoke::KindCheck;

// The first test runs its three smoke passes over this whole table, so a kind added here is
// covered with no other change.
const KindCheck kStockKinds[] = {
    {"库存盘点", "storegoods"},
    {"隐形眼镜库存查询", "", false},
    {"库存上限报警", "goods", false},
    {"库存下限报警", "goods", false},
    {"全部仓库上下限设置", "goods"},
    {"成本异常报警", "goods", false},
    {"商品价格查询", "goods"},
    {"镜片进货查询", "", false},
    {"隐形眼镜进货查询", "", false},
    {"镜片销售查询", "", false},
    {"隐形眼镜销售查询", "", false},
    {"镜片销售订单统计", "", false},
    {"镜片进货订单统计", "", false},
};

class StockKinds : public querysmoke::QueryDemoSet {
 protected:
  // The stored value of a condition, as the next showing of the panel offers it.
  static void presetCondition(const QString& kind, const QString& efname, const QString& value) {
    // Writes straight to the local readset table, so call it before open(). The row must already
    // exist: an update that matches nothing leaves the old condition in place without a word.
    db::Connection local(TFquery::readsetPath());
    local.exec("update readset set content=? where rname=? and setname='查询条件' and efname=?", {value, kind, efname});
  }
  static QStringList rows(TFquery& q) { return querytest::gridRows(q); }
};

TEST_F(StockKinds, EveryKindPassesTheSmokeRun) {
  // The stocktake answers a missing store with a prompt and no rows, so its store is filled in
  // before the loop reaches it.
  presetCondition("库存盘点", "store.name", store1Name);
  for (const KindCheck& k : kStockKinds) {
    smoke(k);
    smokeScoped(k);
    smokeCost(k);
  }
}

TEST_F(StockKinds, TheStocktakeListsTheNamedStoreOnly) {
  // With the stored store blank, the first run must stop at the prompt. The messages are cleared
  // afterwards so that the second check sees only what the second run raises.
  presetCondition("库存盘点", "store.name", "");
  auto q = open("库存盘点");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList{"请选择分店仓库。"});
  EXPECT_TRUE(filledRows(*q).isEmpty());

  messages->clear();
  querytest::setEdit(*q, "分店仓库", store2Name);
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(q->StocktakeStore, store2Name);
  picture(q.get(), "stocktake.png");
  const QList<int> listed = filledRows(*q);
  // Without a filled row the loop below would check nothing and still pass.
  ASSERT_FALSE(listed.isEmpty());
  // 不显示库存为零的商品 is ticked as shipped: it hides a row only when both its pieces and its money are 0.
  EXPECT_EQ(int(listed.size()), serverText("select count(*) from storegoods where storeid=? and (kcnumber<>0 or kcmoney<>0)", {store2}).toInt());
  // Column 0 carries the storegoods id, which leads back to the row's store. The count alone would
  // miss a row of another store standing in for one of store 2.
  for (int r : listed)
    EXPECT_EQ(serverText("select storeid from storegoods where id=?", {q->StringGrid1->cell(0, r)}), store2) << r;
}

TEST_F(StockKinds, TheAlarmsCompareTheTotalOrOneStoresLimit) {
  // goods 0: 10 at each store, total limits 15 up and 30 down; at store 1 limits 5 up, 12 down.
  accountSetExec("update storegoods set kcnumber=10 where goodsid=? and storeid in (?, ?)", {goods.at(0), store1, store2});
  // Zeroing the other stores makes the total over all stores exactly 10 + 10 = 20.
  accountSetExec("update storegoods set kcnumber=0 where goodsid=? and storeid not in (?, ?)", {goods.at(0), store1, store2});
  // Each run must list one row, so the limits of all goods are cleared first. The order matters:
  // the two clears have to come before goods 0 gets its own limits.
  accountSetExec("update goods set uplimit=null, downlimit=null");
  accountSetExec("update storegoods set uplimit=null, downlimit=null");
  accountSetExec("update goods set uplimit=15, downlimit=30 where id=?", {goods.at(0)});
  accountSetExec("update storegoods set uplimit=5, downlimit=12 where goodsid=? and storeid=?", {goods.at(0), store1});
  const QString number = serverText("select number from goods where id=?", {goods.at(0)});
  const QString name = serverText("select name from goods where id=?", {goods.at(0)});
  // The updates above pass silently when a storegoods row is missing, and the total would then
  // fall short of 20.
  ASSERT_EQ(serverText("select count(*) from storegoods where goodsid=? and storeid in (?, ?)", {goods.at(0), store1, store2}), "2");
  // The upper alarm shows its limit and the stock less that limit: 20 - 15 = 5. The lower alarm
  // shows the lower limit, then the upper, then the upper limit less the stock: 15 - 20 = -5. The
  // upper limits lie below the lower ones on purpose, so that one stock figure sets off both
  // alarms.
  struct Case {
    const char* kind;
    bool oneStore;
    QString row;  // 商品编号|商品全名|库存数量|limits|调整数量
  } cases[] = {
      {"库存上限报警", false, number + "|" + name + "|20|15|5"},
      {"库存上限报警", true, number + "|" + name + "|10|5|5"},
      {"库存下限报警", false, number + "|" + name + "|20|30|15|-5"},
      {"库存下限报警", true, number + "|" + name + "|10|12|5|-5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.oneStore ? " at store 1" : " over all stores"));
    presetCondition(c.kind, "store.name", c.oneStore ? store1Name : QString());
    auto q = open(c.kind);
    run(*q);
    EXPECT_EQ(messages->texts(), QStringList());
    // The case number comes from the address of c within the array, so c has to stay a reference;
    // a copy would break the subtraction.
    picture(q.get(), QString("alarm-%1.png").arg(int(&c - cases)));
    const QStringList got = rows(*q);
    ASSERT_EQ(got.size(), 1) << got.join(" / ").toStdString();
    // The first field of the joined row is dropped because the expected text starts at the goods
    // number; the goods id is checked separately below.
    EXPECT_EQ(got.first().section('|', 1), c.row);
    EXPECT_EQ(q->StringGrid1->cell(0, 1), goods.at(0));
  }
}

TEST_F(StockKinds, ALensSoldTwiceLandsInItsPowerCell) {
  const QString lens = serverText("select min(id) from goods where class like '/镜片%'");
  ASSERT_FALSE(lens.isEmpty());
  accountSetExec("update goods set qgd='1.75', sgd='0.50', jplx='-/-' where id=?", {lens});
  // Posted lines name their goods by position in this list, so the lens is appended and its index
  // taken.
  goods << lens;
  const int i = int(goods.size()) - 1;
  // Two sales of 2 pieces on different days must add up in one cell: 2 + 2 = 4.
  for (const char* day : {"2024-03-11", "2024-03-12"})
    ASSERT_FALSE(post("零售单", day, {{"chstoreid", store1}, {"customerid", retail}, {"agentid", agent}}, {{i, 2, 100}}, 200).isEmpty());
  auto q = open("镜片销售查询");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  picture(q.get(), "lens-sales.png");
  // Cells are addressed column first, then row. The two heading checks below tie this cell to the
  // powers set above.
  EXPECT_EQ(q->StringGrid1->cell(3, 8), "4");
  EXPECT_EQ(q->StringGrid1->cell(0, 8), "-1.75");
  EXPECT_EQ(q->StringGrid1->cell(3, 0), "-0.50");
}

TEST_F(StockKinds, ThePriceListSpreadIsRetailLessTheLastPurchasePrice) {
  accountSetExec("update goods set lsprice=12.5, jhprice=7.255 where id=?", {goods.at(0)});
  accountSetExec("update goods set lsprice=9, jhprice=0 where id=?", {goods.at(1)});
  auto q = open("商品价格查询");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  picture(q.get(), "price-list.png");
  const int spread = columnOf(*q, "进销差价");
  ASSERT_GE(spread, 0);
  // Keyed by goods id, so the list's order does not matter. A goods that is not listed yields an
  // empty text and fails the comparison.
  QMap<QString, QString> byGoods;
  for (int r : filledRows(*q)) byGoods.insert(q->StringGrid1->cell(0, r), q->StringGrid1->cell(spread, r));
  EXPECT_EQ(byGoods.value(goods.at(0)), "5.24");  // 5.245 cut, not rounded
  EXPECT_EQ(byGoods.value(goods.at(1)), "0");     // no purchase price: no spread
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "零售价"), filledRows(*q).first()).isEmpty(), false);
}

// The price actions find their columns by caption: each caption shows its own goods column, and the
// custom conditions offer the prices as numbers.
TEST_F(StockKinds, ThePriceListShowsEachPriceUnderItsCaptionAndFiltersByPrice) {
  // All these values differ, so a caption that shows a neighbouring column is caught. The spread
  // follows from them: 120.5 - 70.25 = 50.25.
  accountSetExec("update goods set lsprice=120.5, price2=110, price3=100, price4=90, dbprice=80, jhprice=70.25, lszk=0.95, lszk1=0.9, "
                 "lszk2=0.85, lszk3=0.8, lszk4=0.75, lszk5=0.7, lszk6=0.65, lszk7=0.6 where id=?",
                 {goods.at(0)});
  auto q = open("商品价格查询");
  run(*q);
  int row = -1;
  for (int r : filledRows(*q))
    if (q->StringGrid1->cell(0, r) == goods.at(0)) row = r;
  ASSERT_GE(row, 0);
  const std::pair<const char*, const char*> shown[] = {
      {"零售价", "120.5"},      {"批发价", "110"},        {"售价3", "100"},          {"售价4", "90"},           {"调拨价", "80"},
      {"最近进价", "70.25"},    {"进销差价", "50.25"},    {"零售折扣", "0.95"},      {"一级会员折扣", "0.9"},   {"二级会员折扣", "0.85"},
      {"三级会员折扣", "0.8"},  {"四级会员折扣", "0.75"}, {"五级会员折扣", "0.7"},   {"六级会员折扣", "0.65"},  {"七级会员折扣", "0.6"}};
  for (const auto& [caption, value] : shown) {
    const int c = columnOf(*q, caption);
    // Column 0 holds the goods id, so a caption can only be found to its right.
    ASSERT_GT(c, 0) << caption;
    EXPECT_EQ(q->StringGrid1->cell(c, row), value) << caption;
  }

  // Goods 0 costs exactly 70.25, so it stays listed only if the second operator includes its
  // bound.
  q->Memo1->setPlainText("零售价 [大于] 100 [并且] 最近进价 [小于等于] 70.25");
  run(*q);
  EXPECT_EQ(messages->texts(), QStringList());
  QStringList listed, expected;
  for (int r : filledRows(*q)) listed << q->StringGrid1->cell(0, r);
  // The same filter in plain SQL is the yardstick. The lists are compared in order, so the report
  // must also sort by goods number.
  for (const QVariantList& r : connection().open(1, "select id from goods where lsprice>100 and jhprice<=70.25 order by number").rows)
    expected << db::valueText(r.value(0));
  // Keeps two empty lists from passing as equal.
  EXPECT_TRUE(listed.contains(goods.at(0)));
  EXPECT_EQ(listed, expected);
}

}  // namespace
