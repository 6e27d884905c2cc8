// The stock movement report: how movements count, the grouped reading against a per-line one, and
// the report's figures against the stock the books hold.
#include "querysmoke.h"

#include "client/query/stockmovement.h"
#include "client/query/worktables.h"
#include "common/displaycut.h"
#include "common/sweeprecords.h"
#include "server/posting/ledgercheck.h"

#include <QCheckBox>
#include <QDir>
#include <QToolButton>
#include <QTreeWidget>

namespace {

struct ClassifyCase {
  const char* name;
  query::Movement m;
  QMap<QString, double> columns;
  double in, out;
};

query::Movement line(const char* type, qint64 ch, qint64 jh, qint64 store, double rkn, double rkm, double ckn, double ckm) {
  query::Movement m{1, QString::fromUtf8(type), ch, jh, store, rkn, rkm, ckn, ckm};
  m.inLines = (rkn != 0 || rkm != 0) ? 1 : 0;
  m.outLines = (ckn != 0 || ckm != 0) ? 1 : 0;
  return m;
}

TEST(StockMovementClassification, EachRowOfTheTable) {
  const ClassifyCase cases[] = {
      {"same-price out", line("同价调拨单", 1, 2, 1, 0, 0, 3, 30), {{"同价调拨单出库数量", 3}, {"同价调拨单出库金额", 30}}, 0, 3},
      {"same-price in", line("同价调拨单", 1, 2, 2, 3, 30, 0, 0), {{"同价调拨单入库数量", 3}, {"同价调拨单入库金额", 30}}, 3, 0},
      {"price-change out keeps its quantity", line("变价调拨单", 1, 2, 1, 0, 0, 2, 25),
       {{"变价调拨单出库数量", 2}, {"变价调拨单出库金额", 25}}, 0, 2},
      {"price-change in", line("变价调拨单", 1, 2, 2, 2, 28, 0, 0), {{"变价调拨单入库数量", 2}, {"变价调拨单入库金额", 28}}, 2, 0},
      {"assembly out", line("拆装/生产单", 1, 2, 1, 0, 0, 4, 8), {{"拆装单出库数量", 4}, {"拆装单出库金额", 8}}, 0, 4},
      {"assembly in", line("拆装/生产单", 1, 2, 2, 1, 8, 0, 0), {{"拆装单入库数量", 1}, {"拆装单入库金额", 8}}, 1, 0},
      {"transfer within one store counts both ways", line("同价调拨单", 1, 1, 1, 2, 20, 2, 20),
       {{"同价调拨单出库数量", 2}, {"同价调拨单出库金额", 20}, {"同价调拨单入库数量", 2}, {"同价调拨单入库金额", 20}}, 2, 2},
      {"transfer of two other stores counts nowhere", line("同价调拨单", 1, 2, 3, 2, 20, 2, 20), {}, 0, 0},
      {"purchase whatever the stores", line("进货单", 0, 9, 4, 5, 50, 0, 0), {{"进货单入库数量", 5}, {"进货单入库金额", 50}}, 5, 0},
      {"sale", line("零售单", 1, 0, 7, 0, 0, 2, 60), {{"零售单出库数量", 2}, {"零售单出库金额", 60}}, 0, 2},
      {"amount without quantity", line("商品调价单", 0, 1, 1, 0, 0, 0, 12), {{"商品调价单出库数量", 0}, {"商品调价单出库金额", 12}}, 0, 0},
      {"a line that moves nothing", line("报损单", 1, 0, 1, 0, 0, 0, 0), {}, 0, 0},
  };
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    query::PeriodFigures f;
    query::classifyMovement(c.m, f);
    EXPECT_EQ(f.columns, c.columns);
    EXPECT_EQ(f.inNumber, c.in);
    EXPECT_EQ(f.outNumber, c.out);
    EXPECT_EQ(f.inMoney + f.outMoney, c.m.djtype.contains("调拨") || c.m.djtype.contains("拆装") ? (c.in ? c.m.rkmoney : 0) + (c.out ? c.m.ckmoney : 0)
                                                                                                   : c.m.rkmoney + c.m.ckmoney);
  }
  // Lines that cancel in a group still touch the column, as the lines one by one would.
  query::Movement cancelled = line("进货单", 0, 1, 1, 0, 0, 0, 0);
  cancelled.inLines = 2;
  query::PeriodFigures f;
  query::classifyMovement(cancelled, f);
  EXPECT_EQ(f.columns, (QMap<QString, double>{{"进货单入库数量", 0}, {"进货单入库金额", 0}}));
}

TEST(StockMovementClassification, OpeningCountsStoreSidesOfTransfersAndNetOfOthers) {
  double n = 10, a = 100;
  query::applyOpening(line("同价调拨单", 1, 2, 1, 0, 0, 3, 30), n, a);  // leaves
  query::applyOpening(line("变价调拨单", 2, 1, 1, 2, 25, 0, 0), n, a);  // arrives
  query::applyOpening(line("同价调拨单", 2, 3, 1, 5, 50, 5, 50), n, a);  // not this store's
  query::applyOpening(line("零售单", 9, 0, 1, 0, 0, 1, 12), n, a);
  query::applyOpening(line("销售退货单", 0, 9, 1, -1, -12, 0, 0), n, a);  // a stored sign counts as it is
  EXPECT_EQ(n, 10 - 3 + 2 - 1 - 1);
  EXPECT_EQ(a, 100 - 30 + 25 - 12 - 12);
}

class StockMovement : public querysmoke::QueryDemoSet {
 protected:
  // Runs the report with the dates given and answers readtemp by goods id: (sqnumber, in, out, bqnumber).
  struct Figures {
    double sq = 0, in = 0, out = 0, bq = 0;
  };
  std::map<qint64, Figures> report(TFquery& q) {
    std::map<qint64, Figures> out;
    for (const db::Row& r : query::workTables().query("select goodsid,sqnumber,本期入库数量,本期出库数量,bqnumber from readtemp"))
      out[r.integer("goodsid")] = {r.real("sqnumber"), r.real("本期入库数量"), r.real("本期出库数量"), r.real("bqnumber")};
    return out;
  }
  std::map<qint64, double> stock(const QString& storeTerm = {}) {
    std::map<qint64, double> out;
    const auto r = connection().open(1, "select storegoods.goodsid, sum(kcnumber) from storegoods, store where store.id=storegoods.storeid" +
                                            storeTerm + " group by storegoods.goodsid");
    for (const QVariantList& row : r.rows) out[row.value(0).toLongLong()] = row.value(1).toDouble();
    return out;
  }
  std::unique_ptr<TFquery> openReport(const QString& from, const QString& to, const QString& store = {}) {
    auto q = open("进销存变动表", from, to);
    querytest::setEdit(*q, "仓库", store);
    return q;
  }
};

TEST_F(StockMovement, ClosingStockIsTheStockOfTheStoresItMatches) {
  // A second posted transfer-free month holds a reversed sale: the closing stock must still be the stock.
  auto q = openReport("", "");
  q->SpeedButton1Click();
  picture(q.get(), "stock-movement.png");
  EXPECT_EQ(header(*q), captionsOf("进销存变动表"));
  const auto all = report(*q);
  const auto books = stock();
  ASSERT_FALSE(all.empty());
  for (const auto& [goods, kc] : books) {
    SCOPED_TRACE(goods);
    ASSERT_TRUE(all.count(goods));
    EXPECT_NEAR(all.at(goods).bq, kc, 1e-6);
  }
  // The totals line reads the captions of the definition.
  EXPECT_TRUE(q->statusTexts().join("").contains("本期库存余量合计"));

  // A full store name, and a part that both store names contain (when they share one).
  for (const QString& name : {store1Name, store2Name}) {
    SCOPED_TRACE(name.toStdString());
    querytest::setEdit(*q, "仓库", name);
    q->SpeedButton1Click();
    const auto scoped = report(*q);
    for (const auto& [goods, kc] : stock(" and store.name like " + query::literal("%" + name + "%")))
      if (scoped.count(goods)) { EXPECT_NEAR(scoped.at(goods).bq, kc, 1e-6) << goods; }
  }
  QString common;
  for (int n = 1; n <= std::min(store1Name.size(), store2Name.size()); ++n)
    if (store1Name.right(n) == store2Name.right(n)) common = store1Name.right(n);
  if (!common.isEmpty()) {
    querytest::setEdit(*q, "仓库", common);
    q->SpeedButton1Click();
    const auto part = report(*q);
    for (const auto& [goods, kc] : stock(" and store.name like " + query::literal("%" + common + "%")))
      EXPECT_NEAR(part.count(goods) ? part.at(goods).bq : 0, kc, 1e-6) << goods;
  }
}

TEST_F(StockMovement, PeriodInLessOutIsTheChangeOfStockAndGroupingReadsAsLines) {
  auto before = openReport("", "2024-01-31");
  before->SpeedButton1Click();
  const auto atStart = report(*before);
  auto q = openReport(kFrom, kTo);
  q->SpeedButton1Click();
  const auto period = report(*q);
  ASSERT_FALSE(period.empty());
  bool moved = false;
  for (const auto& [goods, f] : period) {
    SCOPED_TRACE(goods);
    EXPECT_NEAR(f.sq, atStart.at(goods).bq, 1e-6);
    EXPECT_NEAR(f.bq - f.sq, f.in - f.out, 1e-6);
    moved = moved || f.in != 0 || f.out != 0;
  }
  EXPECT_TRUE(moved);
  // Goods 0: 5 bought and 2 sold at store 1, 1 returned at store 2, 1 sold there; the reversed sale
  // counts nowhere.
  const qint64 g0 = goods.at(0).toLongLong();
  EXPECT_NEAR(period.at(g0).in, 5 + 1, 1e-6);
  EXPECT_NEAR(period.at(g0).out, 2 + 1, 1e-6);

  // The period statement read line by line and classified here gives the same figures per goods,
  // and the grouped form sends at most one row per goods, type and store.
  std::map<qint64, query::PeriodFigures> perLine, grouped;
  for (const query::Movement& m : query::movementsOf(connection().open(1, q->CurrentSql))) query::classifyMovement(m, perLine[m.goodsid]);
  const transport::OpenResult g = connection().open(1, query::groupedMovementSql(q->CurrentSql, true));
  QSet<QString> keys;
  for (const query::Movement& m : query::movementsOf(g)) {
    query::classifyMovement(m, grouped[m.goodsid]);
    const QString key = QStringLiteral("%1/%2/%3/%4/%5").arg(m.goodsid).arg(m.djtype).arg(m.chstoreid).arg(m.jhstoreid).arg(m.storeid);
    EXPECT_FALSE(keys.contains(key)) << key.toStdString();
    keys.insert(key);
  }
  ASSERT_EQ(perLine.size(), grouped.size());
  for (const auto& [goods, f] : perLine) {
    EXPECT_EQ(f.columns, grouped.at(goods).columns) << goods;
    EXPECT_NEAR(f.inNumber - f.outNumber, grouped.at(goods).inNumber - grouped.at(goods).outNumber, 1e-6);
    EXPECT_NEAR(period.at(goods).in, f.inNumber, 1e-6);
  }
}

TEST_F(StockMovement, ByCategoryAddsUpToByGoodsAndClosingDropsTheWorkTables) {
  auto q = openReport(kFrom, kTo);
  q->SpeedButton1Click();
  double goodsIn = 0, goodsBq = 0;
  for (const auto& [goods, f] : report(*q)) {
    goodsIn += f.in;
    goodsBq += f.bq;
  }
  ASSERT_TRUE(q->SpeedButton7->isEnabled());
  q->SpeedButton7Click(q->SpeedButton7);
  picture(q.get(), "stock-movement-by-category.png");
  EXPECT_EQ(header(*q), captionsOf("进销存变动表按类查询"));
  const auto rows = query::workTables().query("select goodsclass, 本期入库数量, bqnumber from readtemp");
  ASSERT_EQ(int(rows.size()), q->CategoryTree->topLevelItemCount());
  double catIn = 0, catBq = 0;
  for (const db::Row& r : rows) {
    catIn += r.real("本期入库数量");
    catBq += r.real("bqnumber");
  }
  EXPECT_NEAR(catIn, goodsIn, 1e-6);
  EXPECT_NEAR(catBq, goodsBq, 1e-6);

  // The report's CurrentSql holds no category term; closing drops both work tables.
  EXPECT_FALSE(q->CurrentSql.contains("goods.class"));
  EXPECT_TRUE(query::workTables().hasTable("readtemp"));
  q->reject();
  EXPECT_FALSE(query::workTables().hasTable("readtemp"));
  EXPECT_FALSE(query::workTables().hasTable("temptable"));
}

TEST_F(StockMovement, HideOptionLeavesGoodsWithoutStockOrMovement) {
  auto q = openReport(kFrom, kTo);
  QCheckBox* hide = nullptr;
  for (auto* b : q->findChildren<QCheckBox*>())
    if (b->text() == "不显示库存为零且库存无变化的商品") hide = b;
  ASSERT_NE(hide, nullptr);
  q->SpeedButton1Click();
  const auto all = report(*q);
  hide->setChecked(true);
  q->SpeedButton1Click();
  const auto shown = report(*q);
  size_t kept = 0;
  for (const auto& [goods, f] : all) {
    const bool keep = f.bq != 0 || f.in != 0 || f.out != 0;
    EXPECT_EQ(shown.count(goods) == 1, keep) << goods;
    kept += keep;
  }
  EXPECT_EQ(shown.size(), kept);
  // The ticked box is the next default.
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  EXPECT_EQ(local.scalar("select etname from readset where rname='进销存变动表' and cfname='不显示库存为零且库存无变化的商品'").toString(), "true");
  // Goods-number order.
  QStringList numbers;
  for (const db::Row& r : query::workTables().query("select goodsnumber from readtemp")) numbers << r.text("goodsnumber");
  QStringList sorted = numbers;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(numbers, sorted);
}

TEST_F(StockMovement, OpenDatesLeaveTheirSideOfThePeriodOpen) {
  // Goods 0: 5 bought (02-03) and 2 sold (02-10) at store 1, 1 returned (03-08) and 1 sold (03-15)
  // at store 2, and 1 more sold at store 1 after the two months.
  ASSERT_FALSE(post("零售单", "2024-04-10", {{"chstoreid", store1}, {"customerid", retail}, {"agentid", agent}, {"subjectid", cash}},
                    {{0, 1, 30}}, 30)
                   .isEmpty())
      << skipped.join("; ").toStdString();
  const qint64 g0 = goods.at(0).toLongLong();
  const double opening = serverText("select sum(qckcnumber) from storegoods where goodsid=?", {goods.at(0)}).toDouble();
  const double stock = serverText("select sum(kcnumber) from storegoods where goodsid=?", {goods.at(0)}).toDouble();
  ASSERT_NEAR(stock, opening + 5 - 2 + 1 - 1 - 1, 1e-6);
  struct Case {
    const char* from;
    const char* to;
    Figures expected;  // sqnumber, in, out, bqnumber of goods 0
  } cases[] = {
      // No start: the account set's opening stock, and the period from the first movement on.
      {"", "2024-03-10", {opening, 5 + 1, 2, opening + 5 + 1 - 2}},
      // No end: the period runs on past the last movement.
      {"2024-03-01", "", {opening + 5 - 2, 1, 1 + 1, stock}},
      {"", "", {opening, 5 + 1, 2 + 1 + 1, stock}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("from '") + c.from + "' to '" + c.to + "'");
    auto q = openReport(c.from, c.to);
    q->SpeedButton1Click();
    const auto figures = report(*q);
    ASSERT_TRUE(figures.count(g0));
    const Figures& f = figures.at(g0);
    EXPECT_NEAR(f.sq, c.expected.sq, 1e-6);
    EXPECT_NEAR(f.in, c.expected.in, 1e-6);
    EXPECT_NEAR(f.out, c.expected.out, 1e-6);
    EXPECT_NEAR(f.bq, c.expected.bq, 1e-6);
  }
}

TEST_F(StockMovement, OneLevelDownListsTheSubcategoriesThenTheCategorysOwnGoods) {
  accountSetExec("update t_blob set f_value=? where f_name='商品类别'",
                 {"镜架\r\n镜片\r\n\t树脂片\r\n\t玻璃片\r\n隐形眼镜\r\n设备\r\n服务项目\r\n其它\r\n"});
  // Two lenses filed under 树脂片 (one a level further down), one left in 镜片 itself; one of each
  // kind is sold in the period.
  const auto lenses = connection().open(1, "select id from goods where class='/镜片' order by id limit 3").rows;
  ASSERT_EQ(lenses.size(), 3);
  for (const QVariantList& r : lenses) goods << db::valueText(r.value(0));
  accountSetExec("update goods set class='/镜片/树脂片' where id=?", {goods.at(3)});
  accountSetExec("update goods set class='/镜片/树脂片/超薄' where id=?", {goods.at(4)});
  ASSERT_FALSE(post("零售单", "2024-03-18", {{"chstoreid", store1}, {"customerid", retail}, {"agentid", agent}, {"subjectid", cash}},
                    {{3, 2, 100}, {5, 1, 100}}, 300)
                   .isEmpty());

  auto q = openReport(kFrom, kTo);
  q->SpeedButton1Click();
  // The by-goods figures summed by where each goods is filed: the oracle of the category rows.
  std::map<QString, Figures> byClass;
  for (const auto& [goodsId, f] : report(*q)) {
    const QString cls = serverText("select class from goods where id=?", {goodsId});
    const QString row = cls == "/镜片" ? "/镜片" : cls.startsWith("/镜片/树脂片") ? "树脂片" : cls.startsWith("/镜片/玻璃片") ? "玻璃片" : QString();
    if (row.isEmpty()) continue;
    byClass[row].sq += f.sq;
    byClass[row].in += f.in;
    byClass[row].out += f.out;
    byClass[row].bq += f.bq;
  }
  byClass["玻璃片"];  // no goods and no movement: a row of zeros

  q->SpeedButton7Click(q->SpeedButton7);
  widgets::StringGrid* g = q->StringGrid1;
  const int classColumn = columnOf(*q, "商品类别");
  ASSERT_GT(classColumn, 0);
  for (int r = 1; r < g->rowCount(); ++r)
    if (g->cell(classColumn, r) == "镜片") g->setCurrent(classColumn, r);
  ASSERT_EQ(g->cell(classColumn, g->row()), "镜片");
  QToolButton* down = nullptr;
  for (auto* b : q->Panel2->findChildren<QToolButton*>())
    if (b->text() == "下一层(&N)") down = b;
  ASSERT_NE(down, nullptr);
  down->click();
  picture(q.get(), "stock-movement-level-down.png");

  QStringList labels;
  for (const db::Row& r : query::workTables().query("select goodsclass,sqnumber,本期入库数量,本期出库数量,bqnumber from readtemp")) {
    const QString label = r.text("goodsclass");
    labels << label;
    SCOPED_TRACE(label.toStdString());
    ASSERT_TRUE(byClass.count(label));
    const Figures& f = byClass.at(label);
    EXPECT_NEAR(r.real("sqnumber"), f.sq, 1e-6);
    EXPECT_NEAR(r.real("本期入库数量"), f.in, 1e-6);
    EXPECT_NEAR(r.real("本期出库数量"), f.out, 1e-6);
    EXPECT_NEAR(r.real("bqnumber"), f.bq, 1e-6);
  }
  EXPECT_EQ(labels, (QStringList{"树脂片", "玻璃片", "/镜片"}));
  EXPECT_NEAR(byClass.at("树脂片").out, 2, 1e-6);
  EXPECT_NEAR(byClass.at("/镜片").out, 1, 1e-6);
  QStringList shown;
  for (int r = 1; r < g->rowCount(); ++r)
    if (!g->cell(g->fixedCols() - 1, r).isEmpty()) shown << g->cell(classColumn, r);
  EXPECT_EQ(shown, labels);
}

TEST_F(StockMovement, ByCategoryWidthsAreKeptUnderTheByCategoryName) {
  auto width = [](const QString& definition) {
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    return local.scalar("select width from readset where rname=? and setname='查询结果' and efname='sqnumber'", {definition}).toInt();
  };
  const int byGoods = width("进销存变动表");
  auto q = openReport(kFrom, kTo);
  q->SpeedButton1Click();
  q->SpeedButton7Click(q->SpeedButton7);
  const int column = columnOf(*q, "上期库存余量");
  ASSERT_GT(column, 0);
  const int widened = q->StringGrid1->colWidth(column) + 37;
  q->StringGrid1->setColWidth(column, widened);
  q->reject();
  EXPECT_EQ(width("进销存变动表按类查询"), widened);
  EXPECT_EQ(width("进销存变动表"), byGoods);
}

TEST_F(StockMovement, ALookupConditionFindsItsStoreOrCountsNothing) {
  // A store condition that looks the store's id up by its name; store 1's name holds a quote.
  db::Connection(TFquery::readsetPath())
      .exec("insert into readset (rname, setname, ord, etname, efname, cfname, wobject, width, ifr, idstring) values "
            "('进销存变动表', '查询条件', 9, 'store', 'name,store.id,id', '仓库名', 'edit', 80, 'true', 'storeid')");
  const QString quoted = store1Name + "'s";
  accountSetExec("update store set name=? where id=?", {quoted, store1});
  auto q = openReport(kFrom, kTo);
  querytest::setEdit(*q, "仓库名", "没有这个仓库");
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  const auto none = report(*q);
  ASSERT_FALSE(none.empty());
  for (const auto& [goodsId, f] : none) {
    EXPECT_EQ(f.in, 0) << goodsId;
    EXPECT_EQ(f.out, 0) << goodsId;
  }
  querytest::setEdit(*q, "仓库名", quoted);
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  // Goods 0 at store 1: 5 bought, 2 sold; store 2's return and sale stay out.
  const auto one = report(*q);
  const qint64 g0 = goods.at(0).toLongLong();
  EXPECT_NEAR(one.at(g0).in, 5, 1e-6);
  EXPECT_NEAR(one.at(g0).out, 2, 1e-6);
}

}  // namespace

// A reversal that empties a stock row sweeps the row's rest along (to the sending store, into the
// price difference, out with a surplus): the report closes at the stock rows, in quantity and value,
// per store and for the whole shop, whether it reads the month's sums or the lines.
class StockMovementSweep : public StockMovement {
 protected:
  struct Row {
    double number = 0, money = 0;
  };
  Row stockRow(const QString& store, int g) {
    const auto r = connection().open(1, "select kcnumber, kcmoney from storegoods where storeid=? and goodsid=?", {store, goods.at(g)});
    return r.rows.isEmpty() ? Row{} : Row{r.rows.at(0).value(0).toDouble(), r.rows.at(0).value(1).toDouble()};
  }
  // Stock of the store (all stores when empty) by goods id: quantity and value.
  std::map<qint64, Row> stockRows(const QString& storeName) {
    std::map<qint64, Row> out;
    const QString term = storeName.isEmpty() ? QString() : " and store.name=" + query::literal(storeName);
    for (const QVariantList& r : connection().open(1, "select storegoods.goodsid, sum(kcnumber), sum(kcmoney) from storegoods, store "
                                                      "where store.id=storegoods.storeid" + term + " group by storegoods.goodsid").rows)
      out[r.value(0).toLongLong()] = {r.value(1).toDouble(), r.value(2).toDouble()};
    return out;
  }
  // The report's opening and closing by goods id.
  struct Closing {
    Row opening, closing;
  };
  std::map<qint64, Closing> closing(const QString& from, const QString& to, const QString& storeName) {
    auto q = openReport(from, to, storeName);
    q->SpeedButton1Click();
    std::map<qint64, Closing> out;
    for (const db::Row& r : query::workTables().query("select goodsid, sqnumber, sqmoney, bqnumber, bqmoney from readtemp"))
      out[r.integer("goodsid")] = {{r.real("sqnumber"), r.real("sqmoney")}, {r.real("bqnumber"), r.real("bqmoney")}};
    return out;
  }
  // Store 2 holds `keep` of the goods at a value other than the line will take back: it buys at a
  // price of its own and sells the rest.
  void leaveInStore2(int g, double keep, const QString& rq) {
    const double before = stockRow(store2, g).number;
    ASSERT_FALSE(post("进货单", rq, {{"jhstoreid", store2}, {"customerid", supplier}, {"agentid", agent}},
                      {{g, (before < 0 ? -before : 0) + 4, 60}}).isEmpty()) << skipped.join("; ").toStdString();
    const double sell = stockRow(store2, g).number - keep;
    ASSERT_GT(sell, 0);
    ASSERT_FALSE(post("零售单", rq, {{"chstoreid", store2}, {"customerid", retail}, {"agentid", agent}, {"subjectid", cash}},
                      {{g, sell, 100}}, sell * 100).isEmpty()) << skipped.join("; ").toStdString();
    ASSERT_EQ(stockRow(store2, g).number, keep);
  }
};

TEST_F(StockMovementSweep, TheReportClosesAtTheStockRowsAfterReversalsThatSweep) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  // 同价调拨单: ten from store 1 at its cost; store 2 sells down to them; the reversal empties store 2.
  const QString same = post("同价调拨单", "2024-03-22", {{"chstoreid", store1}, {"jhstoreid", store2}, {"agentid", agent}}, {{0, 10, 27}});
  ASSERT_FALSE(same.isEmpty()) << skipped.join("; ").toStdString();
  leaveInStore2(0, 10, "2024-03-23");
  // 变价调拨单 at a price of its own, the same way: the rest goes into the price difference.
  const QString repriced = post("变价调拨单", "2024-03-22", {{"chstoreid", store1}, {"jhstoreid", store2}, {"agentid", agent}}, {{1, 5, 35}});
  ASSERT_FALSE(repriced.isEmpty()) << skipped.join("; ").toStdString();
  leaveInStore2(1, 5, "2024-03-23");
  // 报溢单 of two, then bought dearer and sold down to two.
  const QString surplus = post("报溢单", "2024-03-22", {{"jhstoreid", store2}, {"agentid", agent}}, {{2, 2, 0}});
  ASSERT_FALSE(surplus.isEmpty()) << skipped.join("; ").toStdString();
  leaveInStore2(2, 2, "2024-03-24");

  const Row rowBefore = stockRow(store2, 0);
  reverse("同价调拨单", same);
  reverse("变价调拨单", repriced);
  reverse("报溢单", surplus);
  for (int g = 0; g < 3; ++g) {
    EXPECT_EQ(stockRow(store2, g).number, 0) << g;
    EXPECT_EQ(stockRow(store2, g).money, 0) << g;
  }
  // Each reversal stored its rest as a sweep record under its number; the 同价调拨单's went to store 1.
  const auto records = connection().open(1, "select m.djtype, m.number, m.ifcheck, m.ifrollback, m.customerid, d.number, d.rkmoney, d.ckmoney "
                                            "from maincheck m join detailcheck d on d.checkid=m.id where m.description like '%时库存清零带走的余值' "
                                            "order by m.id");
  ASSERT_EQ(records.rows.size(), 3);
  const QVariantList first = records.rows.at(0);
  EXPECT_EQ(first.value(0).toString(), "同价调拨单");
  EXPECT_EQ(first.value(1).toString(), serverText("select number from maincheck where id=?", {same}));
  EXPECT_EQ(first.value(2).toString() + first.value(3).toString(), "truefalse");
  EXPECT_EQ(first.value(5).toDouble(), 0);
  const auto transferIn = connection().open(1, "select rkmoney from detailcheck where checkid=?", {same});
  EXPECT_NEAR(first.value(6).toDouble(), transferIn.rows.at(0).value(0).toDouble() - rowBefore.money, 1e-9);
  EXPECT_NEAR(first.value(7).toDouble(), first.value(6).toDouble(), 1e-12);
  EXPECT_NE(first.value(6).toDouble(), 0);
  // Such a record cannot be reversed: its value went with the document it records.
  const QString recordId = serverText("select min(id) from maincheck where description like '%时库存清零带走的余值'");
  EXPECT_EQ(connection().call("shcheck", {"同价调拨单", recordId, "反冲", "yes"}).value_or(""), "此单据记的是红字反冲时库存清零带走的余值，不能反冲。");
  {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    EXPECT_EQ(posting::ledger::CheckLedger(books), QStringList());
  }

  // The month from its sums, the month's second half from the lines, for each store and the shop;
  // April opens where March closed.
  for (const QString& storeName : {QString(), store1Name, store2Name}) {
    SCOPED_TRACE(storeName.toStdString());
    const auto rows = stockRows(storeName);
    for (const auto& [from, to] : {std::pair<QString, QString>{"2024-03-01", "2024-03-31"}, {"2024-03-16", "2024-03-31"}, {"", ""}}) {
      SCOPED_TRACE(QString(from + ".." + to).toStdString());
      const auto report = closing(from, to, storeName);
      for (int g = 0; g < 3; ++g) {
        const qint64 id = goods.at(g).toLongLong();
        ASSERT_TRUE(report.count(id)) << g;
        EXPECT_NEAR(report.at(id).closing.number, rows.at(id).number, 1e-9) << g;
        // The closing as 库存查询 shows the stock's value: cut to cents.
        EXPECT_NEAR(report.at(id).closing.money, common::CutToCents(rows.at(id).money), 1e-9) << g;
      }
    }
    const auto april = closing("2024-04-01", "2024-04-30", storeName);
    for (int g = 0; g < 3; ++g)
      EXPECT_NEAR(april.at(goods.at(g).toLongLong()).opening.money, common::CutToCents(rows.at(goods.at(g).toLongLong()).money), 1e-9);
  }
  auto shown = openReport("2024-03-01", "2024-03-31", store2Name);
  shown->resize(1366, 768);
  shown->SpeedButton1Click();
  picture(shown.get(), "stock-movement-sweep.png");
}

// A 借进单 of two goods into store 2, which then buys them dearer and sells down to the pieces
// borrowed: the reversal empties both rows. Their rests are the store's own valuation, so the lender
// is owed nothing afterwards: the loan rows hold 0 / 0, 借进商品 stands as before, 借进商品查询
// lists no amount borrowed, and the rests went to 成本调价收入 with the stock.
TEST_F(StockMovementSweep, ABorrowingReversedFromEmptiedRowsOwesTheLenderNothing) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  auto subject = [&](const char* name) {
    return serverText("select ljmoney from subject where name=?", {QString::fromUtf8(name)}).toDouble();
  };
  auto loans = [&] {
    QStringList out;
    for (const QVariantList& r : connection().open(1, "select goodsid, jjnumber, jjmoney from goodsinout where customerid=? order by id",
                                                   {supplier}).rows)
      out << db::valueText(r.value(0)) + "|" + db::valueText(r.value(1)) + "|" + db::valueText(r.value(2));
    return out;
  };
  ASSERT_EQ(loans(), QStringList());  // nothing borrowed from the supplier yet
  const double owed = subject("借进商品");
  const QString borrowed =
      post("借进单", "2024-03-22", {{"jhstoreid", store2}, {"customerid", supplier}, {"agentid", agent}}, {{0, 2, 0}, {1, 2, 0}});
  ASSERT_FALSE(borrowed.isEmpty()) << skipped.join("; ").toStdString();
  leaveInStore2(0, 2, "2024-03-23");
  leaveInStore2(1, 2, "2024-03-23");
  const auto lines = connection().open(1, "select rkmoney from detailcheck where checkid=? order by id", {borrowed});
  ASSERT_EQ(lines.rows.size(), 2);
  double rests = 0;
  for (int g = 0; g < 2; ++g) {
    const double rest = stockRow(store2, g).money - lines.rows.at(g).value(0).toDouble();
    EXPECT_GT(std::fabs(rest), 0.01) << g;
    rests += rest;
  }
  const double revalued = subject("成本调价收入"), stock = subject("库存商品");

  reverse("借进单", borrowed);
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(stockRow(store2, g).number, 0) << g;
    EXPECT_EQ(stockRow(store2, g).money, 0) << g;
  }
  // The rows the borrowing made hold nothing.
  EXPECT_EQ(loans(), (QStringList{goods.at(0) + "|0|0", goods.at(1) + "|0|0"}));
  EXPECT_NEAR(subject("借进商品"), owed, 1e-9);
  EXPECT_NEAR(subject("成本调价收入") - revalued, -rests, 1e-9);
  EXPECT_NEAR(subject("库存商品") - stock, -rests - lines.rows.at(0).value(0).toDouble() - lines.rows.at(1).value(0).toDouble(), 1e-9);
  {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    EXPECT_EQ(posting::ledger::CheckLedger(books), QStringList());
  }

  auto q = open("借进商品查询", "2024-03-01", "2024-03-31");
  q->resize(1366, 768);
  run(*q);
  // The month's only borrowing is reversed, and its sweep record is no borrowing from anyone.
  EXPECT_TRUE(filledRows(*q).isEmpty()) << q->StringGrid1->cell(columnOf(*q, "借进金额"), 1).toStdString();
  picture(q.get(), "borrowed-after-sweep.png");
}

// A partner's loan pair emptied by a reversal after a give-back at the pair's average: 2 borrowed into
// store 1 and 2 into store 2 at other costs, 2 given back from store 2, store 1's borrowing reversed.
// The pair's rest goes to 成本调价收入 through a sweep record; 借进商品查询 shows what was borrowed as
// posted (store 2's borrowing) and what went back, not the rest.
TEST_F(StockMovementSweep, TheBorrowedGoodsQueryLeavesTheSweepApart) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  leaveInStore2(0, 2, "2024-03-21");
  const QString first = post("借进单", "2024-03-22", {{"jhstoreid", store1}, {"customerid", supplier}, {"agentid", agent}}, {{0, 2, 0}});
  const QString second = post("借进单", "2024-03-22", {{"jhstoreid", store2}, {"customerid", supplier}, {"agentid", agent}}, {{0, 2, 0}});
  const QString back = post("借进还出单", "2024-03-23", {{"chstoreid", store2}, {"customerid", supplier}, {"agentid", agent}}, {{0, 2, 0}});
  ASSERT_FALSE(first.isEmpty() || second.isEmpty() || back.isEmpty()) << skipped.join("; ").toStdString();
  auto lineMoney = [&](const QString& id, const char* column) {
    return serverText(QString("select %1 from detailcheck where checkid=?").arg(column), {id}).toDouble();
  };
  const double z1 = lineMoney(first, "zjmoney"), z2 = lineMoney(second, "zjmoney"), given = lineMoney(back, "jsmoney");
  ASSERT_GT(std::fabs(z1 - z2), 0.01);
  EXPECT_NEAR(given, (z1 + z2) / 2, 1e-9);
  reverse("借进单", first);
  EXPECT_EQ(serverText("select sum(jjnumber)=0 and sum(jjmoney)=0 from goodsinout where customerid=? and goodsid=?", {supplier, goods.at(0)}), "1");
  EXPECT_EQ(serverText("select count(*) from maincheck m where m.djtype='借进单' and m.customerid=? and " + common::SweepRecordTerm("m"), {supplier}), "1");

  auto q = open("借进商品查询", "2024-03-01", "2024-03-31");
  q->resize(1366, 768);
  run(*q);
  ASSERT_EQ(filledRows(*q).size(), 1);
  QStringList figures;
  for (const char* caption : {"借进数量", "借进金额", "还出数量", "还出金额", "未还数量"})
    figures << q->StringGrid1->cell(columnOf(*q, caption), 1);
  EXPECT_EQ(figures.join("|"), "2|" + common::CutCentsText(z2) + "|2|" + common::CutCentsText(given) + "|0");
  picture(q.get(), "borrowed-goods-sweep-apart.png");
}
