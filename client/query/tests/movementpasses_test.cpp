// The stock movement report read in its fast form (the shipped definition) and in the definition's
// own statement (a definition the shop has changed): the same grid and the same work table, by goods
// and by category, over transfers both ways, assembly, loans, a lens sold from its own store and
// fractional costs. The fast form reads whole months from the movement sums: its passes, and the
// sales distribution's, give the rows the lines give over a table of periods as the books change.
#include "querysmoke.h"

#include "client/query/movementpasses.h"
#include "client/query/periodsums.h"
#include "client/query/salesdistribution.h"
#include "client/query/worktables.h"
#include "common/movementsums.h"
#include "data/rootgen.h"
#include "server/admin/closing.h"
#include "server/posting/ledgercheck.h"

#include <algorithm>

#include <functional>

#include <QTreeWidget>

namespace {

TEST(MovementPassesDefinition, OnlyTheShippedRowsTakeTheFastForm) {
  struct Case {
    const char* name;
    std::function<void(QStringList&, QList<query::MovementConditionRow>&)> change;
    bool shipped;
  };
  const Case cases[] = {
      {"as shipped", [](QStringList&, QList<query::MovementConditionRow>&) {}, true},
      {"another table", [](QStringList& t, QList<query::MovementConditionRow>&) { t << "goods"; }, false},
      {"a fixed clause changed", [](QStringList&, QList<query::MovementConditionRow>& r) { r[1].qstring += " and 1=1"; }, false},
      {"a lookup row", [](QStringList&, QList<query::MovementConditionRow>& r) { r.append({"name,store.id,id", "仓库名", "edit", {}}); }, false},
      {"a date on another column", [](QStringList&, QList<query::MovementConditionRow>& r) { r[2].efname = "goods.class"; }, false},
      {"the date column under another caption", [](QStringList&, QList<query::MovementConditionRow>& r) { r[2].cfname = "日期"; }, false},
      {"a box that adds a term", [](QStringList&, QList<query::MovementConditionRow>& r) { r.append({"goods.unit", "副", "checkbox", {}}); }, false},
      {"a contained filter more", [](QStringList&, QList<query::MovementConditionRow>& r) { r.append({"goods.number", "编号", "edit", {}}); }, true},
  };
  // The rows as the definition file ships them, read from the readset the tests' root is built with.
  QStringList tables;
  QList<query::MovementConditionRow> rows;
  {
    QTemporaryDir dir;
    rootgen::buildLocalTable(dir.path(), "readset");
    db::Connection local(QDir(dir.path()).filePath("readset.db"), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query("select etname from readset where rname='进销存变动表' and setname='查询表名' order by rowid")) tables << r.text("etname");
    for (const db::Row& r : local.query("select * from readset where rname='进销存变动表' and setname='查询条件' and ifr='true' order by rowid"))
      rows.append({r.text("efname"), r.text("cfname"), r.text("wobject"), r.text("qstring")});
  }
  ASSERT_GE(rows.size(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList t = tables;
    QList<query::MovementConditionRow> r = rows;
    c.change(t, r);
    EXPECT_EQ(query::shippedMovementDefinition(t, r), c.shipped);
  }
}

class MovementPasses : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    fileLensesUnderSubcategories();
    if (HasFatalFailure()) return;

    // Costs with fractions of a cent, transfers both ways, assembly, loans out and in and back, a
    // lens sold from the lens store, a price change, and a sale after the period.
    postByAgent("进货单", "2024-02-04", {{"jhstoreid", store1}, {"customerid", supplier}}, {{0, 3, 10.333}, {3, 7, 12.345}, {4, 2, 8.125}});
    postByAgent("同价调拨单", "2024-02-20", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{0, 2, 10.333}, {3, 3, 12.345}});
    postByAgent("同价调拨单", "2024-03-02", {{"chstoreid", store2}, {"jhstoreid", store1}}, {{3, 1, 12.345}});
    postByAgent("变价调拨单", "2024-03-03", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{1, 1, 25.5}});
    postByAgent("拆装/生产单", "2024-03-04", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{1, 1, 20, "原材料"}, {0, 2, 15.005, "成品"}});
    postByAgent("借出单", "2024-03-06", {{"chstoreid", store1}, {"customerid", wholesale}}, {{1, 1, 20}});
    postByAgent("借出还回单", "2024-03-07", {{"jhstoreid", store1}, {"customerid", wholesale}}, {{1, 1, 20}});
    postByAgent("借进单", "2024-03-10", {{"jhstoreid", store1}, {"customerid", supplier}}, {{0, 4, 10.1}});
    postByAgent("借进还出单", "2024-03-11", {{"chstoreid", store1}, {"customerid", supplier}}, {{0, 1, 10.1}});
    postByAgent("零售单", "2024-03-13", {{"chstoreid", store1}, {"jpstoreid", store2}, {"customerid", retail}, {"subjectid", cash}},
                {{3, 1, 99.99}, {4, 1, 50}}, 149.99);
    postByAgent("商品调价单", "2024-03-14", {{"jhstoreid", store1}}, {{1, 1, 26}});
    postByAgent("零售单", "2024-04-10", {{"chstoreid", store1}, {"customerid", retail}, {"subjectid", cash}}, {{0, 1, 30}}, 30);
  }

  // The shop's own definition: one more condition row, left empty, changes no figure, but the
  // definition is no longer the shipped one, so the report reads the definition's statement.
  void ownDefinition(bool own) {
    db::Connection local(TFquery::readsetPath());
    local.exec("delete from readset where rname='进销存变动表' and setname='查询条件' and cfname='单位'");
    if (own)
      local.exec("insert into readset (rname, setname, ord, efname, cfname, wobject, width, ifr) values "
                 "('进销存变动表', '查询条件', 99, 'goods.unit', '单位', 'edit', 80, 'true')");
  }

  // What one step shows: the grid's rows, the work table's rows and the statement kept.
  struct Shown {
    QString step;
    QStringList grid;
    QStringList fields;
    QList<QVariantList> table;
    QString currentSql;
  };
  static Shown shown(TFquery& q, const QString& step) {
    const transport::OpenResult r = query::readWorkTables(query::workTables(), "select * from readtemp");
    QStringList fields;
    for (const auto& c : r.columns) fields << c.name;
    return {step, querytest::gridRows(q), fields, r.rows, q.CurrentSql};
  }
  // A field of the work table's row whose first field is label.
  static QVariant field(const Shown& s, const QString& label, const QString& name) {
    for (const QVariantList& r : s.table)
      if (r.value(0).toString() == label) return r.value(s.fields.indexOf(name));
    return {};
  }

  // A clerk's walk: 查询, 按类查询, down into 镜片, down into 树脂片 (a plain run into the
  // category), and 镜片's level again with the plain run's category filter left set.
  std::vector<Shown> walk(const QString& from, const QString& to, const QString& store) {
    std::vector<Shown> out;
    auto q = open("进销存变动表", from, to);
    querytest::setEdit(*q, "仓库", store);
    q->SpeedButton1Click();
    out.push_back(shown(*q, "by goods"));
    q->SpeedButton7Click(q->SpeedButton7);
    out.push_back(shown(*q, "top level"));
    q->resize(1366, 768);
    picture(q.get(), "stock-movement-top-level.png");
    chooseCategory(*q, "镜片");
    oneLevelDown(*q);
    out.push_back(shown(*q, "镜片"));
    chooseCategory(*q, "树脂片");
    oneLevelDown(*q);
    out.push_back(shown(*q, "树脂片 by goods"));
    const auto lenses = q->CategoryTree->findItems("镜片", Qt::MatchExactly);
    EXPECT_EQ(lenses.size(), 1);
    if (!lenses.isEmpty()) q->CategoryNode = lenses.first();
    q->CategoryFilter = query::categoryFilter("进销存变动表", "/镜片/树脂片");
    q->RunSpecialQuery("按类查询");
    q->CategoryFilter.clear();
    out.push_back(shown(*q, "镜片 with the filter"));
    EXPECT_EQ(messages->texts(), QStringList());
    return out;
  }
};

TEST_F(MovementPasses, TheFastFormShowsWhatTheDefinitionsStatementShows) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  const struct {
    const char* from;
    const char* to;
    QString store;
  } cases[] = {{kFrom, kTo, {}}, {"", kTo, {}}, {kFrom, "", {}}, {"", "", {}}, {"2024-03-01", kTo, store2Name}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("from '") + c.from + "' to '" + c.to + "' at '" + c.store.toStdString() + "'");
    ownDefinition(false);
    const std::vector<Shown> fast = walk(c.from, c.to, c.store);
    ownDefinition(true);
    const std::vector<Shown> own = walk(c.from, c.to, c.store);
    ownDefinition(false);
    ASSERT_EQ(fast.size(), own.size());
    for (size_t i = 0; i < fast.size(); ++i) {
      SCOPED_TRACE(fast[i].step.toStdString());
      EXPECT_FALSE(fast[i].grid.isEmpty());
      EXPECT_EQ(fast[i].grid, own[i].grid);
      EXPECT_EQ(fast[i].currentSql, own[i].currentSql);
      querysmoke::expectSameTableRows(fast[i].table, own[i].table);
    }
  }
}

TEST_F(MovementPasses, TheCategoryFilterCountsInTheMovementsNotInTheOpeningStock) {
  // The lens filed in 镜片 itself was bought and sold in the period; with 树脂片's filter its row
  // keeps the opening stock of 镜片 and counts no movement, while 树脂片's row stays as it was.
  const std::vector<Shown> steps = walk(kFrom, kTo, {});
  const Shown &plain = steps[2], &filtered = steps[4];
  EXPECT_EQ(field(filtered, "/镜片", "sqnumber"), field(plain, "/镜片", "sqnumber"));
  EXPECT_EQ(field(filtered, "/镜片", "sqmoney"), field(plain, "/镜片", "sqmoney"));
  EXPECT_NEAR(field(plain, "/镜片", "本期入库数量").toDouble(), 2, 1e-9);
  EXPECT_NEAR(field(plain, "/镜片", "本期出库数量").toDouble(), 1, 1e-9);
  EXPECT_EQ(field(filtered, "/镜片", "本期入库数量").toDouble(), 0);
  EXPECT_EQ(field(filtered, "/镜片", "本期出库数量").toDouble(), 0);
  for (const QString& name : plain.fields) EXPECT_EQ(field(filtered, "树脂片", name), field(plain, "树脂片", name)) << name.toStdString();
  // The lens sold from the lens store leaves that store: at store 2 alone, 树脂片 sold one.
  const std::vector<Shown> atStore2 = walk(kFrom, kTo, store2Name);
  EXPECT_NEAR(field(atStore2[2], "树脂片", "零售单出库数量").toDouble(), 1, 1e-9);
}

// The rows of a result in an order of their own (the passes order by goods only), the doubles last.
QList<QVariantList> sortedRows(const transport::OpenResult& r) {
  QList<QVariantList> rows = r.rows;
  const auto key = [](const QVariantList& row) {
    QStringList parts;
    for (const QVariant& v : row)
      if (v.typeId() != QMetaType::Double) parts << v.toString();
    return parts.join(QLatin1Char('|'));
  };
  std::sort(rows.begin(), rows.end(), [&](const QVariantList& a, const QVariantList& b) { return key(a) < key(b); });
  return rows;
}

TEST_F(MovementPasses, TheSumsGiveTheRowsTheLinesGiveOverPeriodsAsTheBooksChange) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  const QString gdb = QDir(dataDir).filePath("darevar.gdb");
  // A sale of the next year, a purchase within March and its reversal, a sale in the month's second half.
  postByAgent("批发单", "2025-01-20", {{"chstoreid", store2}, {"customerid", wholesale}}, {{2, 2, 41.125}});
  const QString reversed = post("进货单", "2024-03-18", {{"jhstoreid", store2}, {"customerid", supplier}, {"agentid", agent}}, {{2, 4, 9.995}});
  ASSERT_FALSE(reversed.isEmpty());
  reverse("进货单", reversed);
  postByAgent("零售单", "2024-03-27", {{"chstoreid", store2}, {"customerid", retail}, {"subjectid", cash}}, {{1, 1, 60.01}}, 60.01);

  QList<query::CategoryBlock> blocks;
  for (const QVariantList& r : connection().open(1, "select distinct substr(class,2,instr(substr(class,2)||'/','/')-1) from goods where class like '/%'").rows)
    blocks.append({r.value(0).toString(), "/" + r.value(0).toString(), false});
  ASSERT_GE(blocks.size(), 2);
  // The distribution's rows as the shipped definition composes them for a period.
  const auto salesTerms = [&](const QString& from, const QString& to) {
    query::ReportConditionInput in;
    in.placeholder = QStringLiteral("maincheck.djtype='truth'");
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query("select * from readset where rname='商品销售分布查询' and setname='查询条件' and ifr='true' order by rowid")) {
      const query::ConditionDef d{int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"),
                                  r.text("wobject"),      r.text("content"), r.text("qstring"), r.text("xzname")};
      in.rows << d;
      if (!d.qstring.isEmpty()) continue;
      const QString value = d.cfname == "起始日期" ? from : d.cfname == "终止日期" ? to : d.wobject == "checkbox" ? d.cfname : QString();
      in.controls.insert(d.ord, {value, true});
    }
    return query::salesTerms(in);
  };

  struct Period {
    const char* from;
    const char* to;
  };
  const Period periods[] = {{"2024-02-01", "2024-03-31"}, {"2024-02-10", "2024-03-20"}, {"2024-02-20", "2024-03-05"},
                            {"2024-03-03", "2024-03-13"}, {"2024-03-17", "2024-03-31"}, {"2024-01-01", "2024-12-31"},
                            {"2024-03-17", "2025-01-10"}, {"2023-06-15", "2025-12-31"}, {"2024-02-29", "2025-01-31"},
                            {"", "2024-03-07"},           {"", "2024-03-20"},           {"2024-03-06", ""},
                            {"2024-02-12", ""},           {"", ""},                     {"2025-01-01", "2025-05-31"},
                            {"2025-02-10", "2025-11-20"}, {"", "2025-04-15"},           {"2025-03-01", "2025-12-31"}};
  const auto compare = [&](const char* state) {
    SCOPED_TRACE(state);
    ASSERT_TRUE(query::hasMovementSums(connection()));
    {
      db::Connection books(gdb, db::OpenMode::ReadOnly);
      EXPECT_EQ(posting::ledger::CheckMovementSums(books), QStringList());
    }
    for (const Period& p : periods) {
      SCOPED_TRACE(std::string("from '") + p.from + "' to '" + p.to + "'");
      QList<QList<query::PassTerm>> passes;
      if (*p.from) passes.append({{QStringLiteral("mv.rq<") + query::literal(p.from), true}});
      QList<query::PassTerm> within;
      if (*p.from) within.append({QStringLiteral("mv.rq>=") + query::literal(p.from), true});
      if (*p.to) within.append({QStringLiteral("mv.rq<=") + query::literal(p.to), true});
      passes.append(within);
      for (const QList<query::PassTerm>& terms : passes) {
        const auto lines = connection().open(1, query::shippedMovementSql(terms, false));
        querysmoke::expectSameTableRows(sortedRows(connection().open(1, query::shippedMovementSql(terms, true))), sortedRows(lines));
        querysmoke::expectSameTableRows(sortedRows(connection().open(1, query::shippedMovementSql(terms, "进销存变动表", blocks, true))),
                                        sortedRows(connection().open(1, query::shippedMovementSql(terms, "进销存变动表", blocks, false))));
      }
      const query::SalesTerms sales = salesTerms(p.from, p.to);
      ASSERT_TRUE(sales.dates.has_value());
      querysmoke::expectSameTableRows(sortedRows(connection().open(1, query::shippedSalesSql(sales, {}, true))),
                                      sortedRows(connection().open(1, query::shippedSalesSql(sales, {}, false))));
      querysmoke::expectSameTableRows(
          sortedRows(connection().open(1, query::shippedSalesBlockSql(sales, {}, "商品销售分布查询", blocks, true))),
          sortedRows(connection().open(1, query::shippedSalesBlockSql(sales, {}, "商品销售分布查询", blocks, false))));
    }
  };
  compare("posted and reversed");
  EXPECT_FALSE(connection().open(1, query::shippedMovementSql({{"mv.rq>='2024-02-01'", true}, {"mv.rq<='2024-03-31'", true}}, true)).rows.isEmpty());

  {
    db::Connection books(gdb);
    ASSERT_EQ(admin::yjc(books, "2024年3月", "2024-03-31"), admin::kMonthClosed);
  }
  compare("after the month-end");
  postByAgent("零售单", "2024-04-16", {{"chstoreid", store1}, {"customerid", retail}, {"subjectid", cash}}, {{0, 1, 30.3}}, 30.3);
  {
    db::Connection books(gdb);
    ASSERT_EQ(admin::fyj(books), admin::kMonthReopened);
  }
  compare("after the month-end's undo");
  {
    db::Connection books(gdb);
    ASSERT_EQ(admin::errorcl(books), true);
  }
  compare("after the residue clean-up");
  {
    db::Connection books(gdb);
    ASSERT_EQ(admin::njc(books), admin::kYearClosed);
  }
  postByAgent("进货单", "2025-02-14", {{"jhstoreid", store1}, {"customerid", supplier}}, {{0, 3, 10.333}});
  compare("after the year-end and a purchase");
  {
    db::Connection books(gdb);
    ASSERT_EQ(admin::xtcj(books, "false"), admin::kRebuilt);
  }
  postByAgent("同价调拨单", "2025-03-02", {{"chstoreid", store1}, {"jhstoreid", store2}}, {{0, 1, 10.333}});
  compare("after the rebuild and a transfer");

  // Dates of odd text, as a hand-edited or imported head may carry: each lands in exactly one month,
  // quarter and year of the sums, the one the periods' text ranges give it.
  QStringList odd;
  for (const char* day : {"2025-04-03", "2025-06-20", "2025-09-09", "2025-10-30", "2025-12-01", "2025-05-05"})
    odd << post("进货单", day, {{"jhstoreid", store1}, {"customerid", supplier}, {"agentid", agent}}, {{0, 1, 3.5}});
  {
    db::Connection books(gdb);
    const char* texts[] = {"2025", "2025-0", "2025-04", "2025-13-02", "2025-1", "2025-06-1"};
    for (int i = 0; i < odd.size(); ++i) books.exec("UPDATE maincheck SET rq = ? WHERE id = ?", {QString::fromLatin1(texts[i]), odd.at(i)});
    db::Transaction t(books);
    common::RebuildMovementSums(books);
    t.commit();
  }
  compare("with dates of odd text");
}

TEST_F(MovementPasses, AMonthSplitsIntoSumsAndTheDaysAtItsEnds) {
  // A year reads the year's row (less the months outside it, none); a month its own row less the days
  // past its ends (none); a few days their lines alone; a run of months the quarters that cover it
  // with the months beyond them added or taken off, where that reads fewer rows than the months; a
  // ragged start or end its days. A piece over odd keys between a cut and a quarter reads none.
  struct Case {
    query::DateBounds bounds;
    int sums, quarters, lines;
  };
  const Case cases[] = {{{"2024-01-01", "2024-12-31", true}, 3, 0, 2},
                        {{"2024-06-01", "2024-06-30", true}, 1, 0, 2},
                        {{"2024-06-10", "2024-06-14", true}, 0, 0, 1},
                        {{"2024-06-01", "2024-07-31", true}, 1, 0, 2},
                        {{"2024-06-20", "2024-09-30", true}, 3, 1, 2},   // the third quarter
                        {{"2024-06-12", "2024-09-17", true}, 3, 1, 2},   // June's row and the third quarter
                        {{"", "2024-06-01", false}, 3, 1, 1},            // the years before, the first quarter, April and May
                        {{"2023-11-05", "2024-05-20", true}, 3, 1, 2},   // November and December, the first quarter, April and May
                        {{"", "2024-01-01", false}, 2, 0, 1},
                        {{"", "", true}, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString(c.bounds.lower + ".." + c.bounds.upper).toStdString());
    const QList<query::PeriodPiece> pieces = query::periodPieces(c.bounds);
    QStringList texts;
    for (const query::PeriodPiece& p : pieces) texts << QString::number(p.sign) + ":" + p.where;
    SCOPED_TRACE(texts.join(" | ").toStdString());
    EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(), [](const query::PeriodPiece& p) { return p.sums; }), c.sums);
    EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(), [](const query::PeriodPiece& p) { return p.where.startsWith("span=3 "); }), c.quarters);
    EXPECT_EQ(std::count_if(pieces.begin(), pieces.end(), [](const query::PeriodPiece& p) { return !p.sums; }), c.lines);
  }
}

}  // namespace
