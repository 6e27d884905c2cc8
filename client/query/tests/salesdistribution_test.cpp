// The sales distribution read grouped where the lines are stored (the shipped definition) and in
// the definition's own statement (a definition the shop has changed): the same grid and work table,
// by goods and by category, and the rows equal to the lines read one by one and summed by goods and
// store.
#include "querysmoke.h"

#include "client/query/distribution.h"
#include "client/query/movementpasses.h"
#include "client/query/salesdistribution.h"
#include "client/query/worktables.h"
#include "data/rootgen.h"

#include <functional>

#include <QCheckBox>
#include <QTreeWidget>

namespace {

const QString kKind = QStringLiteral("商品销售分布查询");

query::ConditionDef conditionRow(int ord, const QString& efname, const QString& etname, const QString& cfname, const QString& wobject,
                                 const QString& content = {}) {
  return {ord, efname, etname, cfname, wobject, content, {}, {}};
}

TEST(SalesDistributionDefinition, OnlyTheShippedRowsTakeTheGroupedForm) {
  // The rows as the definition file ships them, with every edit and box given a value.
  QStringList tables;
  query::ReportConditionInput shipped;
  shipped.placeholder = QStringLiteral("maincheck.djtype='truth'");
  {
    QTemporaryDir dir;
    rootgen::buildLocalTable(dir.path(), "readset");
    db::Connection local(QDir(dir.path()).filePath("readset.db"), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query("select etname from readset where rname=? and setname='查询表名' order by rowid", {kKind})) tables << r.text("etname");
    for (const db::Row& r : local.query("select * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid", {kKind})) {
      const query::ConditionDef d{int(r.integer("ord")), r.text("efname"), r.text("etname"), r.text("cfname"),
                                  r.text("wobject"),      r.text("content"), r.text("qstring"), r.text("xzname")};
      shipped.rows << d;
      if (d.qstring.isEmpty()) shipped.controls.insert(d.ord, {d.wobject == "checkbox" ? d.cfname : QStringLiteral("x"), true});
    }
  }
  ASSERT_GE(shipped.rows.size(), 5);
  struct Case {
    const char* name;
    std::function<void(QStringList&, query::ReportConditionInput&)> change;
    bool fast;
  };
  using In = query::ReportConditionInput;
  const Case cases[] = {
      {"as shipped", [](QStringList&, In&) {}, true},
      {"another table", [](QStringList& t, In&) { t << "customer"; }, false},
      {"the fixed join changed", [](QStringList&, In& in) { in.rows[0].qstring += " and 1=1"; }, false},
      {"a store row", [](QStringList&, In& in) { in.rows.append(conditionRow(50, "store.name", {}, "仓库", "edit")); }, false},
      {"a lookup row", [](QStringList&, In& in) { in.rows.append(conditionRow(51, "name,goods.id,id", "goods", "商品", "edit")); }, false},
      {"a box on the goods", [](QStringList&, In& in) { in.rows.append(conditionRow(52, "goods.unit", {}, "副", "checkbox", "副")); }, false},
      {"a goods filter more", [](QStringList&, In& in) { in.rows.append(conditionRow(53, "goods.spelling", {}, "拼音", "edit")); }, true},
      {"a value holding the group's marker",
       [](QStringList&, In& in) {
         for (query::ConditionDef& d : in.rows)
           if (d.efname == "goods.name") in.controls[d.ord].text = "truth'";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList t = tables;
    In in = shipped;
    c.change(t, in);
    EXPECT_EQ(query::shippedSalesDistribution(t, in), c.fast);
  }
  // The split terms: the head's dates and ticked types apart from the goods' filters.
  const query::SalesTerms terms = query::salesTerms(shipped);
  EXPECT_TRUE(terms.head.contains("maincheck.rq>='x'")) << terms.head.toStdString();
  EXPECT_TRUE(terms.head.contains("maincheck.djtype='truth' or")) << terms.head.toStdString();
  EXPECT_FALSE(terms.head.contains("goods.")) << terms.head.toStdString();
  EXPECT_TRUE(terms.goods.startsWith(" and goods.")) << terms.goods.toStdString();
  EXPECT_FALSE(terms.goods.contains("maincheck.")) << terms.goods.toStdString();
}

TEST(SalesDistributionDefinition, TheYearsLinesAreReadFromTheirCoveringIndex) {
  QTemporaryDir root;
  rootgen::ensureRoot(root.path());
  db::Connection set(QDir(root.path()).filePath("data/darevar.gdb"), db::OpenMode::ReadOnly);
  const QString year = QStringLiteral(" and maincheck.rq>='2024-01-01' and maincheck.rq<='2024-12-31'");
  const QString statements[] = {
      query::shippedSalesSql({year + " and (maincheck.djtype='truth' or maincheck.djtype='零售单')", {}}),
      query::shippedSalesBlockSql({year, {}}, {}, kKind, {{"镜片", "/镜片", false}}),
      query::shippedMovementSql({{"mv.rq>='2024-01-01'", true}, {"mv.rq<='2024-12-31'", true}}),
  };
  for (const QString& sql : statements) {
    QStringList plan;
    for (const db::Row& r : set.query("explain query plan " + sql)) plan << r.text("detail");
    EXPECT_TRUE(plan.join('\n').contains("USING COVERING INDEX detailcheck_lines")) << plan.join('\n').toStdString();
  }
}

class SalesDistributionPasses : public querysmoke::QueryDemoSet {
 protected:
  void SetUp() override {
    QueryDemoSet::SetUp();
    if (HasFatalFailure()) return;
    fileLensesUnderSubcategories();
    if (HasFatalFailure()) return;
    // Fractional quantities sold at both stores, lenses of both categories, a return, a lens sold
    // from the lens store (it counts at the sale's own store here), and a sale after the period.
    postByAgent("零售单", "2024-02-12", {{"chstoreid", store1}, {"jpstoreid", store2}, {"customerid", retail}, {"subjectid", cash}},
                {{3, 1.5, 99.99}, {4, 0.25, 50}, {0, 0.1, 30}}, 165.485);
    postByAgent("批发单", "2024-03-02", {{"chstoreid", store2}, {"customerid", wholesale}}, {{3, 0.7, 40}, {0, 0.2, 30}, {4, 2, 50}});
    postByAgent("销售退货单", "2024-03-09", {{"jhstoreid", store1}, {"customerid", retail}}, {{3, -0.5, 99.99}});
    postByAgent("零售单", "2024-04-10", {{"chstoreid", store1}, {"customerid", retail}, {"subjectid", cash}}, {{3, 3, 99.99}}, 299.97);
  }

  // The shop's own definition: one more condition row, left empty, changes no figure, but the
  // definition is no longer the shipped one, so the report reads the definition's statement.
  static void ownDefinition(bool own) {
    db::Connection local(TFquery::readsetPath());
    local.exec("delete from readset where rname=? and setname='查询条件' and cfname='仓库名'", {kKind});
    if (own)
      local.exec("insert into readset (rname, setname, ord, efname, cfname, wobject, width, ifr) values "
                 "(?, '查询条件', 99, 'store.name', '仓库名', 'edit', 80, 'true')",
                 {kKind});
  }

  struct Shown {
    QString step;
    QStringList grid;
    QList<QVariantList> table;
    QString currentSql;
  };
  static Shown shown(TFquery& q, const QString& step) {
    return {step, querytest::gridRows(q), query::readWorkTables(query::workTables(), "select * from readtemp").rows, q.CurrentSql};
  }

  struct Conditions {
    const char* from;
    const char* to;
    QString goodsClass;   // typed into 商品类别
    QString untickedType;  // a document type box left unticked
  };
  // A clerk's walk: 查询, 按类查询, down into 镜片, down into 树脂片 (a plain run into the category),
  // and 镜片's level again with the plain run's category filter left set. The rows of every plain
  // run are checked against the lines read one by one.
  std::vector<Shown> walk(const Conditions& c) {
    std::vector<Shown> out;
    auto q = open(kKind, c.from, c.to);
    querytest::setEdit(*q, "商品类别", c.goodsClass);
    for (auto* b : q->findChildren<QCheckBox*>()) b->setChecked(b->text() != c.untickedType);
    q->SpeedButton1Click();
    out.push_back(shown(*q, "by goods"));
    expectLineSums(*q);
    q->SpeedButton7Click(q->SpeedButton7);
    out.push_back(shown(*q, "top level"));
    chooseCategory(*q, "镜片");
    oneLevelDown(*q);
    out.push_back(shown(*q, "镜片"));
    chooseCategory(*q, "树脂片");
    oneLevelDown(*q);
    out.push_back(shown(*q, "树脂片 by goods"));
    expectLineSums(*q);
    const auto lenses = q->CategoryTree->findItems("镜片", Qt::MatchExactly);
    EXPECT_EQ(lenses.size(), 1);
    if (!lenses.isEmpty()) q->CategoryNode = lenses.first();
    q->CategoryFilter = query::categoryFilter(kKind, "/镜片/树脂片");
    q->RunSpecialQuery("按类查询");
    q->CategoryFilter.clear();
    out.push_back(shown(*q, "镜片 with the filter"));
    EXPECT_EQ(messages->texts(), QStringList());
    return out;
  }

  // The work table of a plain run against the statement kept (one row per line, ordered by goods)
  // pivoted by goods and store.
  void expectLineSums(TFquery& q) {
    QStringList stores;
    for (const QVariantList& r : connection().open(1, "select name from store").rows) stores << r.value(0).toString();
    const QList<query::DistributionRow> lines = query::pivotByGoods(connection().open(1, q.CurrentSql), stores, "xsnumber");
    const auto table = query::workTables().query("select * from readtemp");
    ASSERT_EQ(qsizetype(table.size()), lines.size()) << q.CurrentSql.toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const db::Row& row = table.at(size_t(i));
      EXPECT_EQ(row.integer("id"), lines[i].id.toLongLong());
      EXPECT_NEAR(row.real("hjnumber"), lines[i].total, 1e-9);
      for (qsizetype s = 0; s < stores.size(); ++s) {
        const std::optional<double>& cell = lines[i].cells[size_t(s)];
        EXPECT_EQ(row.isNull(query::storeColumn(stores[s])), !cell.has_value()) << stores[s].toStdString();
        if (cell) {
          EXPECT_NEAR(row.real(query::storeColumn(stores[s])), *cell, 1e-9) << stores[s].toStdString();
        }
      }
    }
  }
};

TEST_F(SalesDistributionPasses, TheGroupedFormShowsWhatTheDefinitionsStatementShows) {
  ASSERT_TRUE(skipped.isEmpty()) << skipped.join("; ").toStdString();
  const Conditions cases[] = {{kFrom, kTo, {}, {}},          {"", kTo, {}, {}},          {kFrom, "", {}, {}}, {"", "", {}, {}},
                              {kFrom, kTo, "镜片", {}}, {"", "", {}, "销售退货单"}};
  for (const Conditions& c : cases) {
    SCOPED_TRACE(std::string("from '") + c.from + "' to '" + c.to + "', class '" + c.goodsClass.toStdString() + "', unticked '" +
                 c.untickedType.toStdString() + "'");
    ownDefinition(false);
    const std::vector<Shown> fast = walk(c);
    ownDefinition(true);
    const std::vector<Shown> own = walk(c);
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

}  // namespace
