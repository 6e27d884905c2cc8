// The goods distributions over the stores: the store columns kept in step with the stores, the
// pivot of detail rows, and the two reports on a posted shop against what the books hold.
#include "querysmoke.h"

#include "client/query/distribution.h"
#include "client/query/worktables.h"

#include <QCheckBox>
#include <QTreeWidget>

namespace {

transport::OpenResult detail(const QList<QVariantList>& rows) {
  transport::OpenResult r;
  for (const char* name : {"goodsid", "goodsnumber", "goodsname", "storename", "xsnumber"}) r.columns.append({QString::fromUtf8(name)});
  r.rows = rows;
  return r;
}

TEST(GoodsDistribution, StoreColumnsFollowTheStores) {
  using query::StoreColumnRow;
  struct Case {
    const char* name;
    QStringList stores;
    QList<StoreColumnRow> rows;
    int firstOrd;
    QList<QPair<int, QString>> appends;
    QList<qint64> deletes;
  } cases[] = {
      {"first run", {"A", "B", "C"}, {}, 4, {{4, "A"}, {5, "B"}, {6, "C"}}, {}},
      {"by category numbers from 3", {"A", "B"}, {}, 3, {{3, "A"}, {4, "B"}}, {}},
      {"B renamed to D", {"A", "D", "C"}, {{1, "tA", "A", "A"}, {2, "tB", "B", "B"}, {3, "tC", "C", "C"}}, 4, {{4, "D"}}, {2}},
      {"names compare without case", {"Shop", "b"}, {{1, "tSHOP", "SHOP", "SHOP"}, {2, "TB", "B", "B"}}, 4, {}, {}},
      {"a store gone and none new", {"A"}, {{7, "tA", "A", ""}, {8, "tZ", "Z", ""}}, 4, {}, {8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const query::StoreColumnPlan plan = query::planStoreColumns(c.stores, c.rows, c.firstOrd, false);
    QList<QPair<int, QString>> appends;
    for (const query::StoreColumnAppend& a : plan.appends) appends.append({a.ord, a.store});
    EXPECT_EQ(appends, c.appends);
    EXPECT_EQ(plan.deletes, c.deletes);
    EXPECT_TRUE(plan.idstringFromCaption.isEmpty());
  }
  // The sales by category fill an empty idstring from the caption.
  EXPECT_EQ(query::planStoreColumns({"A", "B"}, {{1, "tA", "A", ""}, {2, "tB", "B", "B"}}, 3, true).idstringFromCaption, QList<qint64>{1});
  EXPECT_EQ(query::quotedIdentifier(query::storeColumn("O'Neil \"east\" 店")), "\"tO'Neil \"\"east\"\" 店\"");
}

TEST(GoodsDistribution, PivotJoinsTheRowsOfAGoodsAndSkipsRowsWithoutAStore) {
  const QStringList stores{"A", "B", "C"};
  const QList<query::DistributionRow> rows = query::pivotByGoods(detail({{1, "G1", "镜布", "A", 2},
                                                                         {1, "G1", "镜布", "C", 1},
                                                                         {1, "G1", "镜布", "a", 3},
                                                                         {1, "G1", "镜布", QVariant(), 9},
                                                                         {2, "G2", "镜盒", QVariant(), 4},
                                                                         {2, "G2", "镜盒", "", 4},
                                                                         {3, "G3", "镜链", "B", 1}}),
                                                                 stores, "xsnumber");
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].number, "G1");
  EXPECT_EQ(rows[0].total, 6);
  EXPECT_EQ(rows[0].cells, (std::vector<std::optional<double>>{5.0, std::nullopt, 1.0}));
  // Rows without a store still make the goods' row, with nothing in it.
  EXPECT_EQ(rows[1].total, 0);
  EXPECT_EQ(rows[1].cells, (std::vector<std::optional<double>>(3)));
  EXPECT_EQ(rows[2].cells, (std::vector<std::optional<double>>{std::nullopt, 1.0, std::nullopt}));
  // A category sums every row; a store the work table has no column for stops the run.
  EXPECT_EQ(query::sumByStore(detail({{1, "", "", "B", 2}, {2, "", "", "B", 1}}), stores, "xsnumber").cells[1], 3.0);
  EXPECT_THROW(query::pivotByGoods(detail({{1, "G1", "镜布", "X", 1}}), stores, "xsnumber"), std::runtime_error);
}

class GoodsDistributionReport : public querysmoke::QueryDemoSet {
 protected:
  static void readsetExec(const QString& sql, const QVariantList& params = {}) { db::Connection(TFquery::readsetPath()).exec(sql, params); }
  static QStringList storeRows(const QString& definition) {
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : local.query("select ord, efname, cfname, coalesce(ifr,'') as ifr, coalesce(idstring,'') as ids from readset "
                                        "where rname=? and setname='查询结果' and efname like 't%' order by ord, efname",
                                        {definition}))
      out << QStringLiteral("%1 %2 %3 %4 %5").arg(r.integer("ord")).arg(r.text("efname"), r.text("cfname"), r.text("ifr"), r.text("ids"));
    return out;
  }
  QStringList storeNames() {
    QStringList out;
    for (const QVariantList& r : connection().open(1, "select name from store").rows) out << r.value(0).toString();
    return out;
  }
  // readtemp's cells by goods id and store column.
  std::map<qint64, std::map<QString, double>> cells(const QStringList& stores, const QString& total) {
    std::map<qint64, std::map<QString, double>> out;
    for (const db::Row& r : query::workTables().query("select * from readtemp")) {
      auto& row = out[r.integer("id")];
      row[total] = r.real(total);
      for (const QString& s : stores)
        if (!r.isNull(query::storeColumn(s))) row[s] = r.real(query::storeColumn(s));
    }
    return out;
  }
};

TEST_F(GoodsDistributionReport, SalesByGoodsAddStoreColumnsAndSumWhatEachStoreSold) {
  const QStringList stores = storeNames();
  ASSERT_GE(stores.size(), 2);
  auto q = open("商品销售分布查询");
  q->SpeedButton1Click();
  q->resize(1366, 768);
  picture(q.get(), "sales-distribution.png");
  EXPECT_EQ(messages->texts(), QStringList());
  // One shown column per store after the fixed ones, numbered from 4 in the store table's order.
  QStringList expected;
  for (int i = 0; i < stores.size(); ++i) expected << QStringLiteral("%1 t%2 %2 true %2").arg(4 + i).arg(stores[i]);
  EXPECT_EQ(storeRows("商品销售分布查询"), expected);
  EXPECT_EQ(header(*q), QStringList({"商品编号", "商品全名", "合计数量"}) + stores);

  // Goods 0: 2 sold at store 1; at store 2 a return of 1 and a sale of 1 (the reversed sale counts nowhere).
  const auto report = cells(stores, "hjnumber");
  const qint64 g0 = goods.at(0).toLongLong(), g2 = goods.at(2).toLongLong();
  EXPECT_EQ(report.at(g0), (std::map<QString, double>{{"hjnumber", 2}, {store1Name, 2}, {store2Name, 0}}));
  EXPECT_EQ(report.at(g2), (std::map<QString, double>{{"hjnumber", 1}, {store1Name, 1}}));
  // Every cell against the books, and the grouped reading gives the same pivot as the line-by-line one.
  for (const QVariantList& r : connection()
                                   .open(1, "select detailcheck.goodsid, store.name, sum(detailcheck.number) from maincheck, detailcheck, store "
                                            "where detailcheck.checkid=maincheck.id and store.id=(case when maincheck.djtype='销售退货单' then "
                                            "maincheck.jhstoreid else maincheck.chstoreid end) and maincheck.ifcheck='true' and "
                                            "coalesce(maincheck.ifrollback,'')<>'true' and maincheck.djtype in ('零售单','批发单','销售退货单') "
                                            "and maincheck.rq between ? and ? group by 1, 2",
                                            {kFrom, kTo})
                                   .rows)
    EXPECT_EQ(report.at(r.value(0).toLongLong()).at(r.value(1).toString()), r.value(2).toDouble()) << r.value(0).toLongLong();
  const QString lines = q->CurrentSql.left(q->CurrentSql.indexOf(" order by"));
  const auto byLine = query::pivotByGoods(connection().open(1, q->CurrentSql), stores, "xsnumber");
  const auto grouped = query::pivotByGoods(connection().open(1, query::groupedSalesDetailSql(lines)), stores, "xsnumber");
  ASSERT_EQ(byLine.size(), grouped.size());
  for (int i = 0; i < byLine.size(); ++i) {
    EXPECT_EQ(byLine[i].id, grouped[i].id);
    EXPECT_EQ(byLine[i].cells, grouped[i].cells);
  }
  // The grid shows the work table.
  const int row = [&] {
    for (int r : filledRows(*q))
      if (q->StringGrid1->cell(0, r) == goods.at(0)) return r;
    return -1;
  }();
  ASSERT_GT(row, 0);
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, "合计数量"), row), "2");
  EXPECT_EQ(q->StringGrid1->cell(columnOf(*q, store1Name), row), "2");
}

TEST_F(GoodsDistributionReport, RenamedStoresAndAnyStoreNameWork) {
  auto q = open("商品销售分布查询");
  q->SpeedButton1Click();
  // Store 2 renamed with quotes and a blank: its old column goes, the new one is the run's first new.
  const QString odd = "O'Neil \"东\" 店";
  accountSetExec("update store set name=? where id=?", {odd, store2});
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  const QStringList rows = storeRows("商品销售分布查询");
  EXPECT_TRUE(rows.contains(QStringLiteral("4 t%1 %1 true %1").arg(odd))) << rows.join(" / ").toStdString();
  for (const QString& r : rows) EXPECT_FALSE(r.contains("t" + store2Name + " ")) << r.toStdString();
  const auto report = cells(storeNames(), "hjnumber");
  EXPECT_EQ(report.at(goods.at(0).toLongLong()).at(odd), 0);
  EXPECT_EQ(report.at(goods.at(0).toLongLong()).at(store1Name), 2);
  EXPECT_GE(columnOf(*q, odd), 0);
}

TEST_F(GoodsDistributionReport, NoDocumentTypeTickedFindsNothing) {
  auto q = open("商品销售分布查询");
  for (auto* b : q->findChildren<QCheckBox*>()) b->setChecked(false);
  q->SpeedButton1Click();
  EXPECT_TRUE(q->CurrentSql.contains("(maincheck.djtype='truth')"));
  EXPECT_TRUE(filledRows(*q).isEmpty());
  EXPECT_EQ(query::workTables().scalar("select count(*) from readtemp").toInt(), 0);
  // The unticked boxes are the next defaults.
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  EXPECT_EQ(local.scalar("select count(*) from readset where rname='商品销售分布查询' and wobject='checkbox' and etname='true'").toInt(), 0);
}

TEST_F(GoodsDistributionReport, ByCategoryRowsAddUpAndASingleCategoryListsItsGoods) {
  auto q = open("商品销售分布查询");
  q->SpeedButton1Click();
  double total = 0;
  for (const db::Row& r : query::workTables().query("select hjnumber from readtemp")) total += r.real("hjnumber");
  ASSERT_TRUE(q->SpeedButton7->isEnabled());
  q->SpeedButton7Click(q->SpeedButton7);
  q->resize(1366, 768);
  picture(q.get(), "sales-distribution-by-category.png");
  EXPECT_EQ(header(*q).mid(0, 2), QStringList({"商品类别", "合计数量"}));
  const int roots = q->CategoryTree->topLevelItemCount();
  ASSERT_GT(roots, 1);
  double byCategory = 0;
  QStringList labels;
  for (const db::Row& r : query::workTables().query("select class, hjnumber from readtemp")) {
    labels << r.text("class");
    byCategory += r.real("hjnumber");
  }
  ASSERT_EQ(labels.size(), roots);
  EXPECT_EQ(labels.first(), q->CategoryTree->topLevelItem(0)->text(0));
  EXPECT_DOUBLE_EQ(byCategory, total);  // the sundries lie under a root like every goods
  EXPECT_FALSE(q->CurrentSql.contains("goods.class"));

  // A node with children: a row per child, then the node's own goods under its path. Goods 0 moves
  // into a new sub-category of its root; the other sundries stay filed directly under the root.
  const QString rootPath = serverText("select class from goods where id=?", {goods.at(0)}).section('/', 0, 1);
  QTreeWidgetItem* parent = nullptr;
  for (int i = 0; i < roots; ++i)
    if ("/" + q->CategoryTree->topLevelItem(i)->text(0) == rootPath) parent = q->CategoryTree->topLevelItem(i);
  ASSERT_NE(parent, nullptr) << rootPath.toStdString();
  new QTreeWidgetItem(parent, QStringList{"近视"});
  accountSetExec("update goods set class=? where id=?", {QVariant(rootPath + "/近视"), QVariant(goods.at(0))});
  q->CategoryNode = parent;
  q->RunSpecialQuery("按类查询");
  std::map<QString, double> byLabel;
  for (const db::Row& r : query::workTables().query("select class, hjnumber from readtemp")) byLabel[r.text("class")] = r.real("hjnumber");
  EXPECT_EQ(int(byLabel.size()), parent->childCount() + 1);
  EXPECT_EQ(byLabel.at("近视"), 2);  // goods 0: 2 sold at store 1, one returned and one sold at store 2
  ASSERT_TRUE(byLabel.count(rootPath));
  double own = 0;
  for (const QVariantList& r : connection()
                                   .open(1, "select sum(detailcheck.number) from maincheck, detailcheck, goods where detailcheck.checkid=maincheck.id "
                                            "and goods.id=detailcheck.goodsid and goods.class=? and maincheck.ifcheck='true' and "
                                            "coalesce(maincheck.ifrollback,'')<>'true' and maincheck.djtype in ('零售单','批发单','销售退货单') "
                                            "and maincheck.rq between ? and ?",
                                            {rootPath, kFrom, kTo})
                                   .rows)
    own = r.value(0).toDouble();
  EXPECT_EQ(byLabel.at(rootPath), own);

  // A category of the sold sundries opened from the listing: its goods alone, by goods.
  const QString path = serverText("select class from goods where id=?", {goods.at(0)});
  q->CategoryFilter = query::categoryFilter(q->QueryKind, path);
  q->QueryMode = "常用一般查询";
  q->RunSpecialQuery("一般查询");
  q->CategoryFilter.clear();
  const auto listed = query::workTables().query("select id from readtemp");
  ASSERT_FALSE(listed.empty());
  for (const db::Row& r : listed) EXPECT_EQ(serverText("select class from goods where id=?", {r.integer("id")}), path);
}

TEST_F(GoodsDistributionReport, StockColumnsStayHiddenAndTheZeroStockOptionLeavesEmptyRowsOut) {
  const QStringList stores = storeNames();
  auto q = open("商品库存分布查询");
  q->SpeedButton1Click();
  q->resize(1366, 768);
  picture(q.get(), "stock-distribution.png");
  // Appended without ifr: not shown until switched on in the display settings.
  EXPECT_EQ(header(*q), QStringList({"商品编号", "商品全名", "库存总量"}));
  QStringList expected;
  for (int i = 0; i < stores.size(); ++i) expected << QStringLiteral("%1 t%2 %2  %2").arg(4 + i).arg(stores[i]);
  EXPECT_EQ(storeRows("商品库存分布查询"), expected);
  // The work table holds each store's stock; the total panel adds the shown totals.
  std::map<qint64, double> books;
  for (const QVariantList& r : connection().open(1, "select goodsid, sum(kcnumber) from storegoods group by goodsid").rows)
    books[r.value(0).toLongLong()] = r.value(1).toDouble();
  const auto report = cells(stores, "kcnumber");
  EXPECT_EQ(report.size(), books.size());
  double all = 0;
  for (const auto& [goodsId, kc] : books) {
    EXPECT_NEAR(report.at(goodsId).at("kcnumber"), kc, 1e-6) << goodsId;
    all += kc;
  }
  const QStringList status = q->statusTexts();
  ASSERT_EQ(status.size(), 1);
  EXPECT_TRUE(status[0].startsWith("     总库存量："));
  EXPECT_NEAR(status[0].mid(10).toDouble(), all, 1e-6);

  // Switched on: the store columns show; with the option only goods with stock somewhere remain.
  readsetExec("update readset set ifr='true' where rname='商品库存分布查询' and efname like 't%'");
  QCheckBox* hide = nullptr;
  for (auto* b : q->findChildren<QCheckBox*>())
    if (b->text() == "不显示库存为零的商品") hide = b;
  ASSERT_NE(hide, nullptr);
  hide->setChecked(true);
  q->SpeedButton1Click();
  EXPECT_EQ(header(*q), QStringList({"商品编号", "商品全名", "库存总量"}) + stores);
  const auto kept = cells(stores, "kcnumber");
  const int withStock =
      connection().open(1, "select count(distinct goodsid) from storegoods where kcnumber<>0").rows.value(0).value(0).toInt();
  EXPECT_EQ(int(kept.size()), withStock);
  for (const auto& [goodsId, row] : kept)
    for (const auto& [column, value] : row)
      if (column != "kcnumber") { EXPECT_NE(value, 0) << goodsId << " " << column.toStdString(); }
}

TEST_F(GoodsDistributionReport, ALookupThatFindsNoStoreGivesAnEmptyReport) {
  // A store condition that looks up the store's id by its name.
  readsetExec("insert into readset (rname, setname, ord, etname, efname, cfname, wobject, width, ifr, idstring) "
              "values ('商品销售分布查询', '查询条件', 9, 'store', 'name,store.id,id', '仓库', 'edit', 80, 'true', 'storeid')");
  const QString quoted = store1Name + "'s";
  accountSetExec("update store set name=? where id=?", {quoted, store1});
  auto q = open("商品销售分布查询");
  querytest::setEdit(*q, "仓库", "没有这个仓库");
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_TRUE(filledRows(*q).isEmpty());
  // A name with a quote finds its store: only its column has sales.
  querytest::setEdit(*q, "仓库", quoted);
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  const auto report = cells(storeNames(), "hjnumber");
  EXPECT_EQ(report.at(goods.at(0).toLongLong()), (std::map<QString, double>{{"hjnumber", 2}, {quoted, 2}}));
}

}  // namespace
