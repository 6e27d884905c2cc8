// 明细帐 of a result row: the detail kind and the condition tail of each query kind, the computed
// ledgers' rules on rows the test hands them, and against the books of a posted shop (every goods
// item and store, partner and subject ends at its stored balance); the window walked by keys, the
// openings of histories that sum to 0 with binary noise shown as 0, and 盘盈盘亏 with 自动盘盈盘亏
// writing the drafts of the differences.
#include "querysmoke.h"

#include "client/query/celltext.h"
#include "client/query/computedledgers.h"
#include "client/query/ledgerdetail.h"
#include "client/query/tfqdetail.h"
#include "client/query/worktables.h"

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// A server that answers each statement from a table of its own: the first row set whose key text
// the statement contains.
struct FakeServer {
  // Order matters here, since the search stops at the first key found in the statement: a short,
  // general key placed early would hide a more specific one after it.
  QList<QPair<QString, transport::OpenResult>> answers;
  // Statements are logged before the lookup, so unanswered ones are kept as well. Tests use the
  // list both to check a statement's text and to show that nothing was read.
  QStringList asked;
  // The reader holds a pointer to this struct, so the FakeServer has to outlive each use of the
  // returned function. The provider number and the bound parameters are ignored; a statement is
  // matched by its text alone.
  query::ServerRead read() {
    return [this](int, const QString& sql, const QVariantList&) {
      asked << sql;
      for (const auto& [key, result] : answers)
        if (sql.contains(key)) return result;
      // A statement without a matching key is no error: it gets a result with no columns and no
      // rows, as if the server had found nothing.
      return transport::OpenResult{};
    };
  }
};

// Columns get a name and a default second field. Nothing checks the width of the rows, so each row
// must list its values in the order of `names`.
transport::OpenResult result(const QStringList& names, const QList<QVariantList>& rows) {
  transport::OpenResult r;
  for (const QString& n : names) r.columns.append(transport::ResultColumn{n, {}});
  r.rows = rows;
  return r;
}

// Dumps readtemp in the order the rows were inserted, one string a row with the cells joined by
// "|". `fields` goes into the statement as written, so a caller may pass an expression such as
// round(kcmoney,9). An empty cell shows as nothing between two bars, which lets an expected row
// tell a blank from a 0.
QStringList table(db::Connection& work, const QString& fields) {
  QStringList out;
  const transport::OpenResult r = query::readWorkTables(work, "select " + fields + " from readtemp order by rowid");
  for (int i = 0; i < r.rows.size(); ++i) {
    QStringList cells;
    for (int c = 0; c < r.columns.size(); ++c) cells << query::ResultRowView{r, i}.text(c);
    out << cells.join("|");
  }
  return out;
}

}  // namespace

// Table-driven: each case feeds one query kind, mode, source statement and row key to
// ledgerDetailKind and ledgerDetailWhere and compares both results. The dates are the same for all
// cases and show up in the tail of the loan case, which builds its own period condition.
TEST(LedgerDetail, EachKindAndModeGivesItsDetailKindAndConditionTail) {
  // The doubled quote inside the literal must reach the tail unchanged, so the source's condition
  // has to be carried over as text and not unescaped on the way.
  const QString goodsSql = "select goods.name from maincheck,detailcheck,goods where maincheck.id=detailcheck.checkid and goods.name='O''Hara'";
  // A source with explicit joins: its tail has to begin at the first join and not at the where, or
  // the condition would name tables that were never joined. The expected tail also turns the right
  // join into a left join.
  const QString joined = "select a from maincheck left join customer on customer.id=maincheck.customerid right join goods on goods.id=1 "
                         "where maincheck.djtype='进货单'";
  struct Case {
    QString kind, mode, sql, key, key2, path, partner, goods;
    QString detail;
    // No value and an empty string are different answers. No value means that no tail can be
    // built, as with the key "7 or 1=1"; an empty string is a valid tail that adds no condition,
    // as for 进销存变动表.
    std::optional<QString> where;
  };
  // By item, the key is added as an id condition (goods.id=7); by category, the path replaces it
  // and matches the category itself or any path containing it followed by a slash. A source
  // without a where gets a fresh one, and one with a where is extended by "and". Quotes in paths
  // and names are doubled, so O'B becomes O''B. 应收单据查询 uses key2 (57) and not the row key 9.
  const QList<Case> cases{
      {"进货查询", "常用一般查询", goodsSql, "7", "", "", "", "", "进货明细查询",
       "where maincheck.id=detailcheck.checkid and goods.name='O''Hara' and goods.id=7"},
      {"进货查询", "常用按类查询", goodsSql, "7", "", "/镜架/金属", "", "", "进货明细查询",
       "where maincheck.id=detailcheck.checkid and goods.name='O''Hara' and (goods.class='/镜架/金属' or goods.class like "
       "'%/镜架/金属/%')"},
      {"进货查询", "自定义一般查询", "select a from goods", "7", "", "", "", "", "进货明细查询", " where goods.id=7"},
      {"进货查询", "常用一般查询", goodsSql, "7 or 1=1", "", "", "", "", "进货明细查询", std::nullopt},
      {"进货查询", "常用一般查询", joined, "3", "", "", "", "", "进货明细查询",
       "left join customer on customer.id=maincheck.customerid left join goods on goods.id=1 where maincheck.djtype='进货单' and "
       "goods.id=3"},
      {"客户销售查询", "常用按类查询", "select a from customer", "2", "", "/零售客户/O'B", "", "", "客户销售明细查询",
       " where (customer.class='/零售客户/O''B' or customer.class like '%/零售客户/O''B/%')"},
      {"职员销售查询", "常用按类查询", "select a from employee where x=1", "2", "", "/店员", "", "", "职员销售明细查询", "where x=1"},
      {"仓库销售查询", "常用一般查询", "select a from store where x=1", "4", "", "", "", "", "仓库销售明细查询", "where x=1 and store.id=4"},
      {"职员回款统计", "常用一般查询", "select a from maincheck,employee where x=1", "5", "", "", "", "", "职员回款明细查询",
       "where x=1 and maincheck.sfmoney>0 and maincheck.customerid=customer.id and employee.id=5"},
      {"应收单据查询", "常用一般查询", "select a from maincheck where x=1", "9", "57", "", "", "", "应收单据明细查询",
       " where maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true' and (maincheck.djtype='批发单' or "
       "maincheck.djtype='收款单' or maincheck.djtype='零售单' or maincheck.djtype='借转销售单') and (maincheck.ysdjid=57 or "
       "maincheck.id=57)"},
      {"应付单据查询", "常用一般查询", "select a from maincheck", "9", "x", "", "", "", "应付单据明细查询", std::nullopt},
      {"借出商品查询", "常用一般查询", "select a from goodsinout", "1", "", "", "Smith's", "O'Hara 1.56", "借出商品明细查询",
       "where maincheck.id=detailcheck.checkid and detailcheck.goodsid=goods.id and maincheck.customerid=customer.id and "
       "customer.name='Smith''s' and goods.name='O''Hara 1.56' and (maincheck.djtype='借出单' or maincheck.djtype='借出还回单' or "
       "maincheck.djtype='借转销售单') and maincheck.rq>='2024-01-01' and maincheck.rq<='2024-03-31' and maincheck.ifcheck='true' and "
       "coalesce(maincheck.ifrollback,'')<>'true'"},
      {"库存盘点", "常用一般查询", "select a from goods,storegoods,store where store.name='一店'", "1", "", "", "", "", "盘盈盘亏",
       "where store.name='一店' and storegoods.ifcheck='√' and storegoods.reallynumber<>storegoods.pdnumber order by goods.name"},
      {"往来客商查询", "常用一般查询", "select a from customer where class like '/零售%'", "1", "", "", "", "", "往来客商明细查询",
       "where class like '/零售%'"},
      {"进销存变动表", "常用一般查询", "", "1", "", "", "", "", "进销存变动表明细查询", ""},
  };
  for (const Case& c : cases) {
    // The key is part of the trace because several cases share kind and mode and differ in the key
    // or the statement.
    SCOPED_TRACE(QString(c.kind + " " + c.mode + " " + c.key).toStdString());
    EXPECT_EQ(query::ledgerDetailKind(c.kind), c.detail);
    query::LedgerTailInput in{c.kind, c.mode, c.sql, c.key, c.key2, c.path, c.partner, c.goods, "2024-01-01", "2024-03-31"};
    EXPECT_EQ(query::ledgerDetailWhere(in), c.where);
  }
  // 应收应付查询 covers both sides, so the category path of the row decides: customers, retail or
  // wholesale, lead to the receivable detail and suppliers to the payable one.
  EXPECT_EQ(query::ledgerDetailKind("应收应付查询", "/零售客户/会员"), "应收明细查询");
  EXPECT_EQ(query::ledgerDetailKind("应收应付查询", "/批发客户"), "应收明细查询");
  EXPECT_EQ(query::ledgerDetailKind("应收应付查询", "/供货商/镜片"), "应付明细查询");
  EXPECT_EQ(query::ledgerDetailKind("迟到早退查询"), "职员签到明细查询");
  // The custom mode reads a definition of its own, named by putting 自定义 before 查询; a name that
  // does not end in 查询, such as 进销存变动表, gets 自定义查询 appended. The by-category mode stays with the
  // plain definition.
  EXPECT_EQ(query::ledgerSourceDefinition("库存查询", "自定义一般查询"), "库存自定义查询");
  EXPECT_EQ(query::ledgerSourceDefinition("进销存变动表", "自定义一般查询"), "进销存变动表自定义查询");
  EXPECT_EQ(query::ledgerSourceDefinition("库存查询", "常用按类查询"), "库存查询");
}

// Each block hands a fill function prepared rows through a FakeServer and reads back what it wrote
// to readtemp. The blocks share one in-memory database, so each has to end up with a table of its
// own shape in place of the last one.
TEST(LedgerDetail, ComputedLedgersFollowTheirRowRules) {
  db::Connection work(":memory:");
  // Stock: a zero line skipped, an amount without quantity listed, a transfer's sides at their own
  // stores, the opening carried at full precision.
  {
    FakeServer server;
    const QStringList names{"jhstoreid", "chstoreid", "storeid", "id", "rq", "djtype", "storename", "number", "description",
                            "rknumber",  "rkmoney",   "cknumber", "ckmoney"};
    server.answers << qMakePair(QString("order by maincheck.rq"),
                                result(names, {{0, 1, 1, 10, "2024-03-01", "零售单", "一店", "L1", "", 0.0, 0.0, 0.0, 0.0},
                                               {1, 0, 1, 11, "2024-03-02", "商品调价单", "一店", "T1", "", 0.0, 6.5, 0.0, 0.0},
                                               {2, 1, 2, 12, "2024-03-03", "同价调拨单", "二店", "D1", "", 5.0, 50.0, 5.0, 50.0},
                                               {2, 1, 1, 12, "2024-03-03", "同价调拨单", "一店", "D1", "", 5.0, 50.0, 5.0, 50.0},
                                               {0, 1, 1, 13, "2024-03-04", "零售单", "一店", "L2", "x", 0.0, 0.0, 2.0, 20.002}}));
    query::createLedgerTable(work, "库存明细查询");
    // The fields are goods id, category, store name, first date and last date. An empty category
    // and store leave the goods id and the period as the limits.
    const query::StockScope s{"7", "", "", "2024-03-01", "2024-03-31"};
    query::fillStockLedger(server.read(), work, s, {10, 12.349});
    // Quantity runs 10, 15, 10, 8. The amount runs 12.349+6.5=18.849, +50=68.849, -50=18.849,
    // -20.002=-1.153. An opening cut to 12.34 would end at -1.162, which is what the third
    // decimals are there to catch. Rounding to 9 places removes binary noise from the comparison.
    // The transfer's two rows with the same id differ in storename, and each shows just its own
    // side.
    EXPECT_EQ(table(work, "djtype,storename,rknumber,rkmoney,cknumber,ckmoney,kcnumber,round(kcmoney,9)"),
              (QStringList{"商品调价单|一店|0|6.5|||10|18.849", "同价调拨单|二店|5|50|||15|68.849", "同价调拨单|一店|||5|50|10|18.849",
                           "零售单|一店|||2|20.002|8|-1.153"}));
    EXPECT_TRUE(server.asked.value(0).contains(" and goods.id=7 and maincheck.rq>='2024-03-01'"));
  }
  // A key that is no whole number reads nothing.
  {
    FakeServer server;
    query::createLedgerTable(work, "库存明细查询");
    query::fillStockLedger(server.read(), work, {"7 or 1=1", "", "", "2024-03-01", "2024-03-31"}, {});
    // The check is on the statements asked and not on the rows, because an empty ledger could also
    // come from a statement that ran and found nothing.
    EXPECT_TRUE(server.asked.isEmpty());
  }
  // Partner: documents paid at once shown both ways, or left out.
  for (const bool showZero : {true, false}) {
    // The first two documents have increase and decrease 0 but cjmoney equal to sfmoney: they were
    // settled on the spot. Their amounts come from those two columns, as the balance columns hold
    // nothing to show.
    FakeServer server;
    server.answers << qMakePair(QString("order by rq,id"),
                                result({"id", "rq", "djtype", "number", "ddbh", "description", "zy", "increase", "decrease", "cjmoney", "sfmoney"},
                                       {{1, "2024-03-01", "零售单", "R1", "", "", "", 0.0, 0.0, 100.0, 100.0},
                                        {2, "2024-03-02", "销售退货单", "R2", "", "", "", 0.0, 0.0, 80.0, 80.0},
                                        {3, "2024-03-03", "批发单", "P1", "D9", "", "欠", 40.0, 0.0, 40.0, 0.0}}));
    query::createLedgerTable(work, "应收明细查询");
    query::fillPartnerLedger(server.read(), work, {"3", true, showZero, "2024-03-01", "2024-03-31"}, 5);
    const QStringList rows = table(work, "djtype,zjmoney,jsmoney,ljmoney");
    if (showZero) {
      // The settled documents show 100|100 and 80|80 while the balance stays at the opening 5; the
      // wholesale sale of 40 then brings it to 45.
      EXPECT_EQ(rows, (QStringList{"零售单|100|100|5", "销售退货单|80|80|5", "批发单|40|0|45"}));
    } else {
      // Leaving the settled documents out must not change the balance, so the remaining row still
      // ends at 5+40=45.
      EXPECT_EQ(rows, (QStringList{"批发单|40|0|45"}));
    }
  }
  // Sign-in: one row per date with the times under their labels; an unknown label ignored.
  {
    FakeServer server;
    server.answers << qMakePair(QString("from timebook"),
                                result({"id", "rq", "employeeid", "qdtime", "bsmc"},
                                       {{1, "2024-03-04", 2, "08:01", "上午上班"},
                                        {2, "2024-03-04", 2, "17:35", "下午下班"},
                                        {3, "2024-03-04", 2, "12:00", "午休"},
                                        {4, "2024-03-06", 2, "18:02", "晚上上班"}}));
    // Unlike the ledgers above, this one is filled without a createLedgerTable call before it, and
    // the table left over from the partner block has other columns.
    query::fillSignInDetail(server.read(), work, "2", "2024-03-01", "2024-03-31");
    // The three entries of 2024-03-04 become one row with 08:01 and 17:35 in their own columns;
    // 12:00 under 午休 has no column and is dropped. Two days later the evening start stands alone.
    // 2024-03-05 has no entry and gets no row, so the ledger does not fill in missing days.
    EXPECT_EQ(table(work, "rq,xq,swsb,swxb,xwsb,xwxb,wssb,wsxb"),
              (QStringList{"2024-03-04|星期一|08:01|||17:35||", "2024-03-06|星期三|||||18:02|"}));
    EXPECT_TRUE(server.asked.value(0).contains("rq>='2024-03-01' and rq<='2024-03-31' and employeeid=2"));
  }
  // The leading 类别 is cut and the path kept from its first slash. With false the term continues an
  // existing condition with "and"; with true it opens one with "where".
  EXPECT_EQ(query::accountTerm("类别/费用成本类/营业费用", false),
            " and (subject.class='/费用成本类/营业费用' or subject.class like '%/费用成本类/营业费用/%')");
  EXPECT_EQ(query::accountTerm("12", true), " where subject.id=12");
  // A key that is neither a category path nor a whole number gives an empty term, so nothing of
  // its text reaches the statement.
  EXPECT_EQ(query::accountTerm("12;drop", true), "");
}

namespace {

// The demo set with the movements a ledger has to route: transfers both ways, assembly, loans, a
// lens sold from the lens store, a price change, a sale after the period.
class LedgerBooks : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    // A fatal assertion in the base SetUp ends just that function. Without this return the
    // postings below would run on stores, goods and partners that may not have been set.
    if (HasFatalFailure()) return;
    const auto lenses = connection().open(1, "select id from goods where class like '/镜片%' order by id limit 2").rows;
    ASSERT_EQ(lenses.size(), 2);
    // The two lens items are appended to the goods of the demo set. Posting lines name goods by
    // their index in this list, so 3 and 4 below are the lenses, and ordering by id keeps them the
    // same from run to run.
    for (const QVariantList& r : lenses) goods << db::valueText(r.value(0));
    // `head` is taken by value so that the agent can be added. emplace leaves an agentid that the
    // caller has set. A refused document is reported with the reasons in `skipped`, but the rest
    // are still posted.
    auto stored = [&](const QString& type, const QString& rq, std::map<QString, QString> head, const QList<Line>& lines, double paid = 0) {
      head.emplace("agentid", agent);
      EXPECT_FALSE(post(type, rq, head, lines, paid).isEmpty()) << type.toStdString() << ": " << skipped.join("; ").toStdString();
    };
    // Stock first arrives at store 1, and later documents draw on it, so the postings stay in date
    // order. Prices with three decimals such as 10.333 make amounts that would drift from the
    // books if a ledger rounded each row.
    stored("进货单", "2024-02-04", {{"jhstoreid", store1}, {"customerid", supplier}}, {{0, 3, 10.333}, {3, 7, 12.345}, {4, 2, 8.125}});
    // Posted directly and not through `stored`, because the test of the two transfer sides needs
    // the document's id; hence the agent is given by hand.
    transfer = post("同价调拨单", "2024-02-20", {{"chstoreid", store1}, {"jhstoreid", store2}, {"agentid", agent}}, {{0, 2, 10.333}, {3, 3, 12.345}});
    stored("同价调拨单", "2024-03-02", {{"chstoreid", store2}, {"jhstoreid", store1}}, {{3, 1, 12.345}});
    stored("变价调拨单", "2024-03-03", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{1, 1, 25.5}});
    // One document with two directions: the 原材料 line leaves the chstoreid store and the 成品 line
    // enters the jhstoreid store, so the line's role and not just the document type decides the
    // side.
    stored("拆装/生产单", "2024-03-04", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{1, 1, 20, "原材料"}, {0, 2, 15.005, "成品"}});
    stored("借出单", "2024-03-06", {{"chstoreid", store1}, {"customerid", wholesale}}, {{1, 1, 20}});
    stored("借出还回单", "2024-03-07", {{"jhstoreid", store1}, {"customerid", wholesale}}, {{1, 1, 20}});
    stored("借进单", "2024-03-10", {{"jhstoreid", store1}, {"customerid", supplier}}, {{0, 4, 10.1}});
    // Sold at store 1, but jpstoreid names store 2 as the lens store, so the lens lines have to
    // leave store 2. The paid 149.99 is 99.99+50, the whole sale.
    lensSale = post("零售单", "2024-03-13", {{"chstoreid", store1}, {"jpstoreid", store2}, {"customerid", retail}, {"subjectid", cash},
                                             {"agentid", agent}},
                    {{3, 1, 99.99}, {4, 1, 50}}, 149.99);
    stored("商品调价单", "2024-03-14", {{"jhstoreid", store1}}, {{1, 1, 26}});
    stored("零售单", "2024-04-10", {{"chstoreid", store1}, {"customerid", retail}, {"subjectid", cash}}, {{0, 1, 30}}, 30);
    ASSERT_FALSE(transfer.isEmpty());
    ASSERT_FALSE(lensSale.isEmpty());
  }

  // Passes each statement, with its provider and parameters, to the fixture's own connection, so
  // the ledger code reads the posted books. The function refers to the fixture and must not
  // outlive the test.
  query::ServerRead read() {
    return [this](int provider, const QString& sql, const QVariantList& params) { return connection().open(provider, sql, params); };
  }
  // The stock ledger's rows and its end: quantity and amount after the last row (the opening
  // without rows).
  struct Ledger {
    QStringList rows;
    double quantity = 0, amount = 0;
    double opening = 0;
  };
  // The opening and the rows are computed for the same scope, so that movements before the start
  // date are in the one and later movements in the other. The table is created afresh on each
  // call, so ledgers can be built one after another in the shared work database.
  Ledger stockLedger(const query::StockScope& s) {
    db::Connection& work = query::workTables();
    query::createLedgerTable(work, "库存明细查询");
    const query::StockOpening o = query::stockOpening(read(), s);
    query::fillStockLedger(read(), work, s, o);
    Ledger l{table(work, "id,storename,rknumber,cknumber"), o.quantity, o.amount, o.quantity};
    // Rows are inserted in ledger order with a running balance, so the highest rowid holds the
    // closing one. Without rows the opening set above stands as the end.
    const transport::OpenResult r = query::readWorkTables(work, "select kcnumber, kcmoney from readtemp order by rowid desc limit 1");
    if (!r.rows.isEmpty()) {
      l.quantity = r.rows.at(0).value(0).toDouble();
      l.amount = r.rows.at(0).value(1).toDouble();
    }
    return l;
  }
  QString transfer, lensSale;
};

}  // namespace

TEST_F(LedgerBooks, StockLedgerOfEveryGoodsAndStoreEndsAtItsStock) {
  // The stored stock reflects every posted document, so the ledger has to run up to today; an
  // earlier end would miss the April sale and differ from the books.
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  const auto stock = connection().open(1, "select storegoods.goodsid, store.name, storegoods.kcnumber, storegoods.kcmoney from storegoods, store "
                                          "where store.id=storegoods.storeid and storegoods.goodsid in (select goodsid from detailcheck)");
  ASSERT_FALSE(stock.rows.isEmpty());
  // Sums of quantity and amount over the stores, by goods id, which the ledger without a store
  // condition is compared with further down.
  std::map<QString, std::pair<double, double>> whole;
  for (const QVariantList& r : stock.rows) {
    const QString goodsId = db::valueText(r.value(0)), store = db::valueText(r.value(1));
    whole[goodsId].first += r.value(2).toDouble();
    whole[goodsId].second += r.value(3).toDouble();
    // From the first date, and from a start after the lens sale, so that the opening routes it.
    for (const QString start : {"2024-01-01", "2024-03-14"}) {
      SCOPED_TRACE(QString(goodsId + " " + store + " " + start).toStdString());
      const Ledger l = stockLedger({goodsId, "", store, start, today});
      // The same stored quantity must come out for both start dates. If a document were put on a
      // different store in the opening than in the rows, one of the two starts would miss it.
      EXPECT_NEAR(l.quantity, r.value(2).toDouble(), 1e-6);
      EXPECT_NEAR(l.amount, r.value(3).toDouble(), 1e-4);
    }
  }
  // With no store given, a transfer counts once in and once out. Listing only one side would leave
  // the end off by the transferred quantity.
  for (const auto& [goodsId, books] : whole)
    for (const QString start : {"2024-01-01", "2024-03-14"}) {
      SCOPED_TRACE(QString(goodsId + " all stores " + start).toStdString());
      const Ledger l = stockLedger({goodsId, "", "", start, today});
      EXPECT_NEAR(l.quantity, books.first, 1e-6);
      EXPECT_NEAR(l.amount, books.second, 1e-4);
    }
}

TEST_F(LedgerBooks, StockLedgerListsATransferAtBothStoresAndALensLineAtItsLensStore) {
  // Over all stores the transfer shows 2 in at store 2 and 2 out at store 1, the quantity unchanged.
  Ledger all = stockLedger({goods.at(0), "", "", "2024-02-20", "2024-02-20"});
  // The order of the transfer's two sides within a day is not part of the rule tested, so both
  // lists are sorted before they are compared.
  all.rows.sort();
  QStringList expected{transfer + "|" + store2Name + "|2|", transfer + "|" + store1Name + "||2"};
  expected.sort();
  EXPECT_EQ(all.rows, expected);
  EXPECT_NEAR(all.quantity, all.opening, 1e-9);
  // The lens sold at store 1 from lens store 2 leaves store 2 only.
  const Ledger atSale1 = stockLedger({goods.at(3), "", store1Name, "2024-03-13", "2024-03-13"});
  EXPECT_TRUE(atSale1.rows.isEmpty());
  const Ledger atSale2 = stockLedger({goods.at(3), "", store2Name, "2024-03-13", "2024-03-13"});
  ASSERT_EQ(atSale2.rows.size(), 1);
  // The blank third cell and the 1 in the fourth show the lens as going out, with nothing coming
  // in.
  EXPECT_EQ(atSale2.rows.at(0), lensSale + "|" + store2Name + "||1");
  // The category of the lenses covers both lens items.
  const Ledger lenses = stockLedger({"", "/镜片", "", "2024-03-13", "2024-03-13"});
  EXPECT_EQ(lenses.rows.size(), 2);
}

TEST_F(LedgerBooks, PartnerAndAccountLedgersEndAtTheirBalances) {
  db::Connection& work = query::workTables();
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  // The flag chooses the detail kind for the table, the side of the balance that is summed and the
  // customer column compared: ysmoney for receivable, yfmoney for payable.
  for (const auto& [id, receivable] : {std::pair{retail, true}, std::pair{wholesale, true}, std::pair{supplier, false}}) {
    // The later start moves the documents before 2024-03-09 into the opening. Both starts must
    // reach the same stored balance, which checks that opening and rows divide the history without
    // a gap or an overlap.
    for (const QString start : {"2024-01-01", "2024-03-09"}) {
      SCOPED_TRACE(QString(id + " " + start).toStdString());
      const query::PartnerScope s{id, receivable, true, start, today};
      query::createLedgerTable(work, receivable ? "应收明细查询" : "应付明细查询");
      const double opening = query::partnerOpening(read(), s);
      query::fillPartnerLedger(read(), work, s, opening);
      const auto last = query::readWorkTables(work, "select ljmoney from readtemp order by rowid desc limit 1");
      const double end = last.rows.isEmpty() ? opening : last.rows.at(0).value(0).toDouble();
      const double books = serverText(QString("select %1 from customer where id=?").arg(receivable ? "ysmoney" : "yfmoney"), {id}).toDouble();
      EXPECT_NEAR(end, books, 1e-6);
    }
  }
  // Accounts without an entry in subchange are left out, as they have no movement to list.
  const auto subjects = connection().open(1, "select id, ljmoney from subject where id in (select subjectid from subchange)");
  ASSERT_FALSE(subjects.rows.isEmpty());
  for (const QVariantList& r : subjects.rows) {
    const QString id = db::valueText(r.value(0));
    for (const QString start : {"2024-01-01", "2024-03-09"}) {
      SCOPED_TRACE(QString(id + " " + start).toStdString());
      const query::AccountScope s{id, "", start, today};
      query::createLedgerTable(work, "现金银行明细查询");
      const double opening = query::accountOpening(read(), s);
      query::fillAccountLedger(read(), work, s, opening);
      const auto last = query::readWorkTables(work, "select ljmoney from readtemp order by rowid desc limit 1");
      EXPECT_NEAR(last.rows.isEmpty() ? opening : last.rows.at(0).value(0).toDouble(), r.value(1).toDouble(), 1e-6);
    }
  }
}

namespace {

// What the clerk saw of the stock ledger of goods 0 at store 1 from 2024-03-01 to today.
struct StockWalk {
  QString caption;
  QStringList header, rows, footer, amounts;  // amounts: 入库金额 and 出库金额 as readtemp holds them
};

}  // namespace

class LedgerWindow : public LedgerBooks {
 protected:
  // Runs the stock query for store 1, opens the ledger of goods 0 by Enter and copies what it
  // shows. Both follow-up windows are handled during the key press, so their steps are queued
  // before it, in the order the windows appear: first the period, then the ledger.
  StockWalk walk(const QString& pictureName) {
    StockWalk w;
    auto q = open("库存查询");
    querytest::setEdit(*q, "仓库", store1Name);
    run(*q);
    widgets::StringGrid* g = q->StringGrid1;
    int row = 0;
    for (int r = 1; r < g->rowCount(); ++r)
      if (g->cell(0, r) == goods.at(0) && g->cell(g->columnHeaded("仓库名称"), r) == store1Name) row = r;
    EXPECT_GT(row, 0);
    // Return before queueing the steps: no window would open to use them up.
    if (row == 0) return w;
    g->setCurrent(g->fixedCols(), row);
    script.then([](QWidget* m) { answerPeriod(m, QDate(2024, 3, 1), QDate::currentDate()); });
    script.then([&](QWidget* m) {
      auto* d = qobject_cast<TFqdetail*>(m);
      ASSERT_NE(d, nullptr) << m->metaObject()->className();
      w.caption = d->windowTitle();
      for (auto* e : d->ScrollBox1->findChildren<QLineEdit*>()) w.header << e->text();
      widgets::StringGrid* dg = d->StringGrid1;
      // The data ends at the first row whose last fixed column is empty, so blank rows of the grid
      // are not copied.
      for (int r = 1; r < dg->rowCount() && !dg->cell(dg->fixedCols() - 1, r).isEmpty(); ++r) {
        QStringList cells;
        for (int c = dg->fixedCols(); c < dg->colCount(); ++c) cells << dg->cell(c, r);
        w.rows << cells.join("|");
      }
      w.footer = d->statusTexts();
      // Read while the window is still open, because readtemp is gone once it has closed. It gives
      // the amounts as stored, to compare with the cells shown.
      w.amounts = table(query::workTables(), "rkmoney,ckmoney");
      d->resize(1366 - 10, 768 - 40);
      picture(d, pictureName);
      // Closing the window lets the key press that opened it return.
      QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_TRUE(script.done());
    return w;
  }
};

TEST_F(LedgerWindow, EnterOnAStockRowOpensTheStoresLedger) {
  const StockWalk w = walk("ledger-stock.png");
  EXPECT_EQ(w.caption, "库存明细");
  ASSERT_FALSE(w.rows.isEmpty());
  // The header: the goods, the store of the source's 仓库 condition, the opening and the period.
  const query::StockOpening o = query::stockOpening(read(), {goods.at(0), "", store1Name, "2024-03-01", "2024-03-01"});
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  // The order of the boxes is the order expected: goods, store, opening quantity, opening amount
  // cut to two decimals, first and last date.
  EXPECT_EQ(w.header, (QStringList{serverText("select name from goods where id=?", {goods.at(0)}), store1Name, query::general(o.quantity),
                                   query::cutTwo(query::general(o.amount)), "2024-03-01", today}));
  const double kc = serverText("select kcnumber from storegoods where goodsid=? and storeid=?", {goods.at(0), store1}).toDouble();
  // Cells count from the first column that is not fixed; cell 8 of the last row is the running
  // quantity and must equal the stored stock of this store.
  EXPECT_NEAR(w.rows.last().split('|').value(8).toDouble(), kc, 1e-6) << w.rows.join("\n").toStdString();
  EXPECT_EQ(w.footer.size(), 4);
  // The work table goes when the window has closed.
  EXPECT_FALSE(query::workTables().queryOne("select 1 from sqlite_master where name='readtemp'").has_value());
}

TEST_F(LedgerWindow, WithoutTheCostRightTheOpeningAmountReadsMaskAndTheRowsKeepTheirs) {
  ensureUser(62, "无成本员", "", "");
  setUser("无成本员");
  const StockWalk w = walk("ledger-stock-nocost.png");
  // The full user is restored before the checks, so a failed assertion cannot leave the restricted
  // one set for what follows.
  setUser("超级用户");
  EXPECT_EQ(w.header.value(3), "...");
  ASSERT_FALSE(w.rows.isEmpty());
  EXPECT_EQ(w.rows.first().split('|').value(5), "...");
  // With the separators removed, any remaining text means that readtemp still holds amounts: the
  // mask is put on the display and not on the stored rows.
  EXPECT_FALSE(w.amounts.join("|").remove('|').isEmpty()) << w.amounts.join("\n").toStdString();
}

TEST_F(LedgerBooks, StocktakeDifferencesBecomeDraftsOfTheirQuantities) {
  const QString g0 = goods.at(0), g1 = goods.at(1), g2 = goods.at(2);
  // Clears the marks of every stock row first, so that just the three rows marked next can count
  // as differences.
  accountSetExec("update storegoods set ifcheck='', reallynumber=0, pdnumber=0, pdmoney=0");
  // Surplus: 6 counted against 4 on the books gives 2, at a price of 40/4=10. The next row is a
  // shortage, 5-2=3 at 100/5=20. The third is marked but equal, 3 and 3, and must give no row and
  // no draft.
  accountSetExec("update storegoods set ifcheck='√', pdnumber=4, pdmoney=40, reallynumber=6 where storeid=? and goodsid=?", {store1, g0});
  accountSetExec("update storegoods set ifcheck='√', pdnumber=5, pdmoney=100, reallynumber=2 where storeid=? and goodsid=?", {store1, g1});
  accountSetExec("update storegoods set ifcheck='√', pdnumber=3, pdmoney=30, reallynumber=3 where storeid=? and goodsid=?", {store1, g2});
  // The highest document id before the run; the drafts are later looked up above it, so documents
  // of the fixture are not mistaken for new ones.
  const QString before = serverText("select coalesce(max(id),0) from maincheck");
  auto q = open("库存盘点");
  querytest::setEdit(*q, "分店仓库", store1Name);
  run(*q);
  q->StringGrid1->setCurrent(q->StringGrid1->fixedCols(), 1);
  QToolButton* button = nullptr;
  for (auto* b : q->Panel2->findChildren<QToolButton*>())
    if (b->text() == "盘盈盘亏(&K)") button = b;
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled());
  QStringList rows;
  // The answer is queued in advance, since the question comes up while the button's click is still
  // running.
  messages->answer({true});
  script.then([&](QWidget* m) {
    auto* d = qobject_cast<TFqdetail*>(m);
    ASSERT_NE(d, nullptr) << m->metaObject()->className();
    widgets::StringGrid* dg = d->StringGrid1;
    for (int r = 1; r < dg->rowCount() && !dg->cell(dg->fixedCols() - 1, r).isEmpty(); ++r)
      rows << dg->cell(0, r) + "|" + dg->cell(dg->columnHeaded("盈亏数量"), r) + "|" + dg->cell(dg->columnHeaded("盈亏金额"), r);
    d->resize(1366 - 10, 768 - 40);
    picture(d, "ledger-stocktake.png");
    QToolButton* automatic = nullptr;
    for (auto* b : d->Panel2->findChildren<QToolButton*>())
      if (b->text() == "自动盘盈盘亏(&V)") automatic = b;
    ASSERT_NE(automatic, nullptr);
    ASSERT_TRUE(automatic->isEnabled());
    automatic->click();
    QTest::keyClick(d, Qt::Key_Escape);
  });
  button->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(rows.size(), 2);
  EXPECT_TRUE(messages->texts().contains("自动盘盈盘亏已完成，所生成的盘盈，盘亏单已放入业务草稿。")) << messages->texts().join("\n").toStdString();
  auto lines = [&](const QString& type, const QString& storeColumn) {
    QStringList out;
    // The store column is put into the text because a column name cannot be a bound parameter.
    // ifcheck='false' limits the search to documents not yet posted, which is what a draft is.
    const auto r = connection().open(1, QString("select detailcheck.goodsid, detailcheck.number, detailcheck.price from maincheck, detailcheck "
                                                "where detailcheck.checkid=maincheck.id and maincheck.djtype=? and maincheck.ifcheck='false' "
                                                "and maincheck.%1=? and maincheck.id>? order by detailcheck.goodsid").arg(storeColumn),
                                     {type, store1, before});
    for (const QVariantList& l : r.rows) out << db::valueText(l.value(0)) + "|" + db::valueText(l.value(1)) + "|" + db::valueText(l.value(2));
    return out;
  };
  // The surplus enters store 1 through jhstoreid and the shortage leaves it through chstoreid,
  // both with positive quantities: the document type carries the direction.
  EXPECT_EQ(lines("报溢单", "jhstoreid"), QStringList{g0 + "|2|10"});
  EXPECT_EQ(lines("报损单", "chstoreid"), QStringList{g1 + "|3|20"});
}

// The profit row has no ledger, and a supplier's needs 应付查询权限: a message each, nothing else.
TEST_F(LedgerBooks, ProfitRowAndMissingPayableRightOnlyTellTheUser) {
  // Builds by hand the smallest grid the action needs, with the row key in column 0 and the data
  // cell current, so no query has to run.
  auto rowOf = [](TFquery& q, const QString& key) {
    widgets::StringGrid* g = q.StringGrid1;
    g->setColCount(3);
    g->setFixedCols(2);
    g->setRowCount(2);
    g->setCell(2, 0, "客商全名");
    g->setCell(0, 1, key);
    g->setCell(1, 1, "1");
    g->setCell(2, 1, "名称");
    g->setCurrent(2, 1);
  };
  // Reads the saved header conditions of a detail kind from the local readset, to tell whether
  // opening a ledger has changed them.
  auto headerOf = [](const QString& kind) {
    QStringList out;
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query("select cfname, content from readset where rname=? and setname='查询条件' order by ord", {kind}))
      out << r.text("cfname") + "=" + r.text("content");
    return out;
  };
  {
    TFquery q(main.get());
    q.QueryKind = "经营情况查询";
    rowOf(q, "利润");
    q.RunAction("ShowLedgerDetail", nullptr);
  }
  // Taken before the refused attempt, for the comparison afterwards: the right must be checked
  // before the payable detail's header is written.
  const QStringList payable = headerOf("应付明细查询");
  {
    TFquery q(main.get());
    q.QueryKind = "应收应付查询";
    q.CanQueryReceivable = true;
    q.CanQueryPayable = false;
    rowOf(q, supplier);
    q.RunAction("ShowLedgerDetail", nullptr);
  }
  EXPECT_EQ(messages->texts(), (QStringList{"利润为自动计算科目，无明细可查，【利润=收入成果类-费用成本类】。", "对不起，您没有此项操作的权限。"}));
  EXPECT_EQ(headerOf("应付明细查询"), payable);
  // No window came up that the script did not expect, so the messages were all the user saw.
  EXPECT_EQ(script.strays(), 0);
}

namespace {

// Histories that sum to zero with binary noise: 10.10 + 20.20 - 30.30 is -3.5527136788005009e-15,
// whose general form has an exponent. A customer's (two wholesale sales and a receipt), a supplier's
// (two purchases and a payment), a bank account's (two deposits and a withdrawal) and a goods item's
// at store 1 (a sale of 2 at its purchase price 15.15 from an empty row, then the two purchases).
// Each moves again in March, so that every one is listed with something in its March ledger.
class NoisyOpenings : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    const QString sundries = serverText("select class from goods where id=?", {goods.at(0)});
    {
      // The new records are written straight to the database file. The block closes that
      // connection before the postings begin, and the commit makes partners, account, goods and
      // stock rows appear together.
      db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
      db::Transaction t(books);
      auto partner = [&](const char* name, const char* cls) {
        const qint64 id = common::NextId(books, "customer");
        books.exec("INSERT INTO customer (id, number, name, class, ysmoney, yfmoney, qcysmoney, qcyfmoney, xfmoney, qcxfmoney, jf, qcjf) "
                   "VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0)",
                   {id, QString("N" + QString::number(id)), QString::fromUtf8(name), QString::fromUtf8(cls)});
        return QString::number(id);
      };
      customer = partner("零头批发", "/批发客户");
      vendor = partner("零头供货", "/供货商");
      bank = QString::number(common::NextId(books, "subject"));
      books.exec("INSERT INTO subject (id, number, name, class, qcmoney, ljmoney, bymoney) VALUES (?, 'B9', '零头银行户', "
                 "'/资产类/银行存款合计', 0, 0, 0)",
                 {bank});
      const qint64 g = common::NextId(books, "goods");
      books.exec("INSERT INTO goods (id, number, name, class, unit, jhprice, lsprice) VALUES (?, 'G9', '零头镜布', ?, '块', 15.15, 40)",
                 {g, sundries});
      // Its stock rows, one a store, as the goods writer makes them.
      for (const db::Row& store : books.query("SELECT id FROM store"))
        books.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) VALUES (?, ?, ?, 0, 0, 0, 0)",
                   {common::NextId(books, "storegoods"), store.integer("id"), g});
      goods << QString::number(g);
      t.commit();
    }
    const int cloth = int(goods.size()) - 1;
    const std::map<QString, QString> cashSale{{"chstoreid", store1}, {"customerid", retail}, {"subjectid", cash}};
    // Sold before any purchase: two at the purchase price of 15.15 take 30.30 from an empty row,
    // giving quantity -2. The two purchases below bring back 10.10 and 20.20, so the quantity
    // returns to exactly 0 and the amount to noise. The retail customer is used so that the
    // wholesale one's history stays at its three documents.
    postByAgent("零售单", "2024-02-04", cashSale, {{cloth, 2, 40}}, 80);
    for (const auto& [rq, price] : {std::pair{"2024-02-05", 10.10}, std::pair{"2024-02-06", 20.20}}) {
      postByAgent("批发单", rq, {{"chstoreid", store1}, {"customerid", customer}}, {{0, 1, price}});
      // One purchase serves two histories, the supplier's balance and the cloth's stock amount.
      postByAgent("进货单", rq, {{"jhstoreid", store1}, {"customerid", vendor}}, {{cloth, 1, price}});
      // Index -1 marks a line without goods. The head names the account the money leaves, and the
      // line's last field the bank account that receives it.
      postByAgent("提现/存现/转帐单", rq, {{"subjectid", cash}}, {{-1, 1, price, {}, bank}}, price);
    }
    postByAgent("收款单", "2024-02-07", {{"customerid", customer}}, {{-1, 1, 30.30}}, 30.30);
    postByAgent("付款单", "2024-02-07", {{"customerid", vendor}}, {{-1, 1, 30.30}}, 30.30);
    postByAgent("提现/存现/转帐单", "2024-02-07", {{"subjectid", bank}}, {{-1, 1, 30.30}}, 30.30);
    postByAgent("批发单", "2024-03-05", {{"chstoreid", store1}, {"customerid", customer}}, {{0, 1, 5}});
    postByAgent("进货单", "2024-03-05", {{"jhstoreid", store1}, {"customerid", vendor}}, {{cloth, 1, 5}});
    postByAgent("提现/存现/转帐单", "2024-03-05", {{"subjectid", cash}}, {{-1, 1, 5, {}, bank}}, 5);
  }

  query::ServerRead read() {
    return [this](int provider, const QString& sql, const QVariantList& params) { return connection().open(provider, sql, params); };
  }

  // The 明细帐 of the row keyed `key` in the kind's result from 2024-03-01 on, opened by Enter as the
  // clerk does: its header, caption by caption, pictured at 1366x768.
  QMap<QString, QString> ledgerHeader(const QString& kind, const QString& key, const QString& pictureName,
                                      const QString& storeCondition = {}) {
    QMap<QString, QString> header;
    auto q = open(kind);
    if (!storeCondition.isEmpty()) querytest::setEdit(*q, "仓库", storeCondition);
    run(*q);
    const int row = rowOf(*q, key);
    EXPECT_GT(row, 0) << kind.toStdString() << " does not list " << key.toStdString();
    // Without a row no window would open, so the steps are not queued and the caller gets an empty
    // header.
    if (row <= 0) return header;
    widgets::StringGrid* g = q->StringGrid1;
    g->setCurrent(g->fixedCols(), row);
    script.then([](QWidget* m) { answerPeriod(m, QDate(2024, 3, 1), QDate::currentDate()); });
    script.then([&](QWidget* m) {
      auto* d = qobject_cast<TFqdetail*>(m);
      ASSERT_NE(d, nullptr) << m->metaObject()->className();
      // Each header row is a label and its box, made in that order.
      const QList<QLabel*> labels = d->ScrollBox1->findChildren<QLabel*>();
      const QList<QLineEdit*> boxes = d->ScrollBox1->findChildren<QLineEdit*>();
      EXPECT_EQ(labels.size(), boxes.size());
      for (int i = 0; i < std::min(labels.size(), boxes.size()); ++i) header[labels[i]->text()] = boxes[i]->text();
      d->resize(1366, 768);
      picture(d, pictureName);
      QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_TRUE(script.done());
    return header;
  }

  QString customer, vendor, bank;
};

}  // namespace

TEST_F(NoisyOpenings, EveryOpeningOfAHistoryThatSumsToZeroShowsZero) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  // The openings are noise, not 0: what the header used to show cut from "-3.5527136788005e-15".
  const double partnerNoise = query::partnerOpening(read(), {customer, true, true, "2024-03-01", today});
  const double vendorNoise = query::partnerOpening(read(), {vendor, false, true, "2024-03-01", today});
  const double accountNoise = query::accountOpening(read(), {bank, "", "2024-03-01", today});
  const query::StockOpening stock = query::stockOpening(read(), {goods.last(), "", store1Name, "2024-03-01", today});
  for (const double noise : {partnerNoise, vendorNoise, accountNoise, stock.amount}) {
    // Guards the test data: with openings of exactly 0, the headers below would show 0 without any
    // noise being suppressed.
    EXPECT_NE(noise, 0);
    EXPECT_LT(std::fabs(noise), 1e-12);
  }
  // Whole quantities add up without rounding error, -2+1+1=0, so an exact comparison is right
  // here.
  EXPECT_EQ(stock.quantity, 0);

  struct Case {
    QString kind, key, caption, picture, store;
  };
  const Case cases[] = {
      {"应收应付查询", customer, "此前应收余额", "ledger-noise-receivable.png", {}},
      {"应收应付查询", vendor, "此前应付余额", "ledger-noise-payable.png", {}},
      {"现金银行查询", bank, "此前余额", "ledger-noise-account.png", {}},
      {"库存查询", goods.last(), "此前库存余额", "ledger-noise-stock.png", store1Name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption.toStdString());
    const QMap<QString, QString> header = ledgerHeader(c.kind, c.key, c.picture, c.store);
    ASSERT_TRUE(header.contains(c.caption)) << QStringList(header.keys()).join(",").toStdString();
    // The text must be exactly "0", neither a number with an exponent nor one cut out of it such
    // as "-3.55".
    EXPECT_EQ(header.value(c.caption), "0");
    EXPECT_EQ(header.value("起始日期"), "2024-03-01");
  }
}
