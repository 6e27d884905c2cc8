// The per-person statistics and the condition rows of the computed reports: how a row of a type
// counts, the fold by employee, the terms of the rows, and the three kinds on a posted shop.
#include "querysmoke.h"

#include "client/dialogs/tfdialog.h"
#include "client/query/reportconditions.h"
#include "client/query/staffstats.h"
#include "client/query/worktables.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// An amount that was never set prints as "-", so the comparisons below can tell it from a real 0.
QString text(const QVariant& v) { return v.isValid() && !v.isNull() ? db::valueText(v) : QStringLiteral("-"); }

// A type in the table gets all four amounts, with 0 where it has no share, while 进货单 leaves all
// four unset. 销售退货单 keeps the sign it is given: a return lowers the sales only because its line
// amounts are already negative when they come in.
TEST(PersonStatistics, AmountsByDocumentType) {
  struct Case {
    const char* type;
    const char* amounts;  // xssr/xsml/qtsr/fyhj, "-" empty
  } cases[] = {{"零售单", "100/30/0/0"},      {"批发单", "100/30/0/0"},     {"销售退货单", "100/30/0/0"}, {"借转销售单", "100/30/0/0"},
               {"其它收入单", "0/0/100/0"}, {"现金费用单", "0/0/0/100"}, {"一般费用单", "0/0/0/100"}, {"进货单", "-/-/-/-"}};
  for (const Case& c : cases) {
    const query::SalesAmounts a = query::salesAmounts(QString::fromUtf8(c.type), 100.0, 30.0);
    EXPECT_EQ(QStringList({text(a.xssr), text(a.xsml), text(a.qtsr), text(a.fyhj)}).join('/'), c.amounts) << c.type;
  }
}

// The fold keeps one running row per employee and adds zjmoney less jsmoney to the side that the
// subject names. Here 500 - 200 gives 王五 300 receivable and 100 - 0 gives 100 payable. The 999
// under 现金 belongs to neither side and must not show up, and 赵七 keeps a row although 50 - 50
// leaves 0.
TEST(PersonStatistics, BalancesFoldByEmployeeInTheOrderRowsCome) {
  transport::OpenResult r;
  for (const char* name : {"id", "employeenumber", "employeename", "subjectname", "zjmoney", "jsmoney"}) r.columns.append({QString::fromUtf8(name)});
  r.rows = {{5, "E5", "王五", "应收款", 500, 200}, {5, "E5", "王五", "应付款", 100, 0}, {5, "E5", "王五", "现金", 999, 0},
            {7, "E7", "赵七", "应收款", 50, 50}};
  auto folded = [](const QList<query::BalanceRow>& rows) {
    QStringList out;
    for (const query::BalanceRow& b : rows) out << QStringLiteral("%1 %2 %3").arg(b.name.toString()).arg(b.receivable).arg(b.payable);
    return out;
  };
  EXPECT_EQ(folded(query::foldBalances(r)), QStringList({"王五 300 100", "赵七 0 0"}));
  // Rows of one employee that lie apart give that employee two rows: the grouping must order them.
  r.rows.move(3, 1);
  // The row of 赵七 now closes the first one of 王五 before his 应付款 arrives. His second row therefore
  // starts again from 0 and holds the 100 alone, and nothing merges the two afterwards.
  EXPECT_EQ(folded(query::foldBalances(r)), QStringList({"王五 300 0", "赵七 0 0", "王五 0 100"}));
}

// The local statement over the work table, with the shipped select list of sums.
TEST(PersonStatistics, TheWorkTableSumsPerPersonAndTypesOutsideTheTableAddNothing) {
  // Declared before the connection on purpose: locals are destroyed in reverse order, so the
  // database is closed before its directory is removed.
  QTemporaryDir dir;
  db::Connection work(dir.filePath("work.db"), db::OpenMode::Create);
  const QString kind = "职员销售统计";
  query::createWorkTable(work, query::kReadTemp, query::personStatisticsFields(kind));
  const QStringList names{"id", "employeenumber", "employeename", "xssr", "xsml", "qtsr", "fyhj"};
  // Three documents of one person go in as separate work rows: a sale of 100 with 30 profit, an
  // expense of 20, and a purchase of 500 whose four amounts are null. The sums have to skip the
  // purchase.
  for (const auto& [type, je, ml] : {std::tuple{"零售单", 100.0, 30.0}, {"现金费用单", 20.0, 0.0}, {"进货单", 500.0, 0.0}}) {
    const query::SalesAmounts a = query::salesAmounts(QString::fromUtf8(type), je, ml);
    query::appendWorkRow(work, query::kReadTemp, names, {1, "E1", "张三", a.xssr, a.xsml, a.qtsr, a.fyhj});
  }
  // In SQL a sum over nothing but nulls is null, and null in an addition makes the whole result
  // null. The coalesce calls keep bqcl a number for a person who has only such rows. Here it is 30
  // + 0 - 20 = 10.
  QStringList expressions;
  expressions << "id" << "employeenumber" << "employeename" << "sum(xssr) as xssr" << "sum(xsml) as xsml" << "sum(qtsr) as qtsr"
              << "sum(fyhj) as fyhj" << "coalesce(sum(xsml),0)+coalesce(sum(qtsr),0)-coalesce(sum(fyhj),0) as bqcl";
  const transport::OpenResult r =
      query::readWorkTables(work, query::personStatisticsDisplaySql(kind, expressions, "order by bqcl desc"));
  // One row for three documents shows that the display statement groups by person. The purchase
  // amount of 500 appears in none of its columns.
  ASSERT_EQ(r.rows.size(), 1);
  QStringList row;
  for (const QVariant& v : r.rows.first()) row << text(v);
  EXPECT_EQ(row, QStringList({"1", "E1", "张三", "100", "30", "0", "20", "10"}));
}

TEST(ReportConditions, TermsOfTheRows) {
  using query::ConditionDef;
  // The ord given here is the key that ties a row to its control value on the way in and to its
  // entry in contents or states on the way out, so it must be unique among the different rows of a
  // case.
  auto boxRow = [](int ord, const char* type) {
    ConditionDef d;
    d.ord = ord;
    d.efname = "maincheck.djtype";
    d.cfname = QString::fromUtf8(type);
    d.wobject = "checkbox";
    d.content = QString::fromUtf8(type);
    return d;
  };
  // With a table the row becomes a lookup, and column then holds three parts: the column the typed
  // text is matched against, the column the condition is put on, and the column whose value is
  // fetched. "name,store.id,id" thus asks store for the id of a name and yields a term on
  // store.id.
  auto editRow = [](int ord, const char* caption, const char* column, const char* table = "") {
    ConditionDef d;
    d.ord = ord;
    d.cfname = QString::fromUtf8(caption);
    d.efname = QString::fromUtf8(column);
    d.etname = QString::fromUtf8(table);
    d.wobject = "edit";
    return d;
  };
  ConditionDef radio = boxRow(4, "零售");
  radio.wobject = "radiobutton";
  radio.efname = "maincheck.sell";
  // This row has no control and no ord. Its text goes into the statement as it stands and brings
  // the "where", which is why it comes first in the cases: the later terms are joined to it with
  // "and".
  ConditionDef fixed;
  fixed.qstring = "where maincheck.ifcheck='true'";
  const ConditionDef from = editRow(1, "起始日期", "maincheck.rq"), store = editRow(5, "仓库", "name,store.id,id", "store"),
                     name = editRow(6, "职员名称", "employee.name"), retail = boxRow(2, "零售单"), wholesale = boxRow(3, "批发单");
  ConditionDef hide = boxRow(7, "不显示库存为零的商品");
  hide.efname = "storegoods.kcnumber";
  // The lookup finds "7" for the store 一店 and nothing for any other name.
  const query::ReportLookup lookup = [](const QString& table, const QString& shown, const QString& value,
                                        const QString& source) -> std::optional<QString> {
    // Checks how the column list was split: the middle part, store.id, must not reach the lookup.
    EXPECT_EQ(QStringList({table, shown, source}), QStringList({"store", "name", "id"}));
    // Both the name and the value returned contain a quote, so the case also proves the escaping:
    // 7' has to appear in the statement as '7'''.
    if (value == "O'一店") return QStringLiteral("7'");
    return std::nullopt;
  };
  // With a placeholder, each ticked type is inserted directly behind it. Ticking 零售单 and then 批发单
  // gives truth, 批发单, 零售单, the reverse of the row order. With none ticked the placeholder stays
  // alone. Without a placeholder the group is built in row order, and it is left out when nothing
  // is ticked.
  struct Case {
    const char* name;
    QList<ConditionDef> rows;
    QMap<int, query::ControlValue> controls;
    query::BoxRules boxes;
    const char* placeholder;
    const char* sql;
    // Both maps are keyed by ord. contents takes the text of rows read as edits, even an empty one
    // that adds no term; states takes "true" or "false" for boxes and buttons. Under the Stock
    // rules a ticked ordinary box lands in both, and an unselected radio button still gives its
    // text to contents and a like term to the statement.
    QMap<int, QString> contents, states;
  } cases[] = {
      {"two types ticked: the later type first in the group",
       {fixed, from, retail, wholesale},
       {{1, {"2024-02-01"}}, {2, {"零售单", true}}, {3, {"批发单", true}}},
       query::BoxRules::DocumentTypes,
       "maincheck.djtype='truth'",
       "where maincheck.ifcheck='true' and maincheck.rq>='2024-02-01' and (maincheck.djtype='truth' or maincheck.djtype='批发单' or "
       "maincheck.djtype='零售单')",
       {{1, "2024-02-01"}},
       {{2, "true"}, {3, "true"}}},
      {"no type ticked: the group matches nothing",
       {fixed, retail, wholesale},
       {{2, {"零售单", false}}, {3, {"批发单", false}}},
       query::BoxRules::DocumentTypes,
       "maincheck.djtype='truth'",
       "where maincheck.ifcheck='true' and (maincheck.djtype='truth')",
       {},
       {{2, "false"}, {3, "false"}}},
      {"without a placeholder the ticked boxes make their own group, an empty date clears",
       {fixed, from, retail, wholesale},
       {{1, {""}}, {2, {"零售单", true}}, {3, {"批发单", true}}},
       query::BoxRules::DocumentTypes,
       "",
       "where maincheck.ifcheck='true' and (maincheck.djtype='零售单' or maincheck.djtype='批发单')",
       {{1, ""}},
       {{2, "true"}, {3, "true"}}},
      {"a selected radio button adds its term once, an unselected one nothing",
       {fixed, radio, name},
       {{4, {"零售", true}}, {6, {"O'Hara"}}},
       query::BoxRules::DocumentTypes,
       "",
       "where maincheck.ifcheck='true' and maincheck.sell='零售' and employee.name like '%O''Hara%'",
       {{6, "O'Hara"}},
       {{4, "true"}}},
      {"a lookup: the found value as a literal, no row matches nothing",
       {fixed, store, store},
       {{5, {"O'一店"}}},
       query::BoxRules::DocumentTypes,
       "",
       "where maincheck.ifcheck='true' and store.id='7''' and store.id='7'''",
       {{5, "O'一店"}},
       {}},
      {"a lookup without a row",
       {fixed, store},
       {{5, {"二店"}}},
       query::BoxRules::DocumentTypes,
       "",
       "where maincheck.ifcheck='true' and 1=0",
       {{5, "二店"}},
       {}},
      {"stock: the zero option, another box and a radio button read as edits",
       {fixed, hide, retail, radio},
       {{7, {"不显示库存为零的商品", true}}, {2, {"零售单", true}}, {4, {"零售", false}}},
       query::BoxRules::Stock,
       "",
       "where maincheck.ifcheck='true' and kcnumber<>0 and maincheck.djtype like '%零售单%' and maincheck.sell like '%零售%'",
       {{2, "零售单"}, {4, "零售"}},
       {{7, "true"}, {2, "true"}}},
      {"stock: the option unticked",
       {fixed, hide},
       {{7, {"不显示库存为零的商品", false}}},
       query::BoxRules::Stock,
       "",
       "where maincheck.ifcheck='true'",
       {},
       {{7, "false"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts empty, so the whole expected text, the "where" included, has to come from the rows.
    QString sql;
    query::ReportConditionInput in;
    in.rows = c.rows;
    in.controls = c.controls;
    in.boxes = c.boxes;
    in.placeholder = QString::fromUtf8(c.placeholder);
    in.lookup = lookup;
    const query::ReportConditionOutput out = query::appendReportConditions(sql, in);
    EXPECT_EQ(sql.trimmed(), QString::fromUtf8(c.sql));
    EXPECT_EQ(out.contents, c.contents);
    EXPECT_EQ(out.states, c.states);
  }
}

// Compares the three per-person reports with sums taken straight from the posted documents, so the
// expected figures do not pass through the work tables or the fold.
class PersonStatisticsReport : public querysmoke::QueryDemoSet {
 protected:
  // Call this before the click that opens the dialog, since it only queues the handler. The kind
  // and the button names are captured by value because the handler runs after this method has
  // returned.
  void answer(const QString& kind, const QStringList& radios) {
    script.then([kind, radios](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->DialogKind, kind);
      for (const QString& r : radios) {
        auto* b = qobject_cast<QRadioButton*>(d->control(r));
        ASSERT_NE(b, nullptr) << r.toStdString();
        b->setChecked(true);
      }
      d->OkClick();
    });
  }
  // The caption must match in full, including the "&" of the shortcut, as in "排序(&V)". Without a
  // match the result is null, so callers check it before use.
  static QToolButton* barButton(TFquery& q, const QString& caption) {
    for (auto* b : q.Panel2->findChildren<QToolButton*>())
      if (b->text() == caption) return b;
    return nullptr;
  }
  // The grid's rows as "name|cells…" from the name column on.
  static QMap<QString, QStringList> byName(TFquery& q, const QString& nameCaption) {
    // The name is the key, so a second row with the same name would silently replace the first. A
    // test that must rule out double rows has to compare the size of this map with the number of
    // filled rows.
    QMap<QString, QStringList> out;
    const int name = columnOf(q, nameCaption);
    for (int r : filledRows(q)) {
      QStringList cells;
      for (int c = name + 1; c < q.StringGrid1->colCount(); ++c) cells << q.StringGrid1->cell(c, r);
      out.insert(q.StringGrid1->cell(name, r), cells);
    }
    return out;
  }
  // Sales income per person from the books: the ticked sales types, reversed documents left out.
  QMap<QString, double> incomeFromBooks(const QString& person, const QString& personColumn) {
    // person is used both as the joined table and as the source of the name; personColumn is the
    // column of maincheck that points to it. Both go into the SQL text directly, so pass fixed
    // names only. The period includes both end dates.
    QMap<QString, double> out;
    for (const QVariantList& r : connection()
                                     .open(1, QStringLiteral("select %1.name, sum(detailcheck.je) from maincheck, detailcheck, %1 where "
                                                             "detailcheck.checkid=maincheck.id and %1.id=maincheck.%2 and maincheck.ifcheck='true' "
                                                             "and coalesce(maincheck.ifrollback,'')<>'true' and maincheck.djtype in "
                                                             "('零售单','批发单','销售退货单','借转销售单') and maincheck.rq between ? and ? group by 1")
                                              .arg(person, personColumn),
                                          {kFrom, kTo})
                                     .rows)
      out.insert(r.value(0).toString(), r.value(1).toDouble());
    return out;
  }
};

TEST_F(PersonStatisticsReport, StaffSalesSumPerEmployeeWithTheirTotals) {
  auto q = open("职员销售统计");
  q->SpeedButton1Click();
  q->resize(1366, 768);
  picture(q.get(), "staff-sales-statistics.png");
  EXPECT_EQ(messages->texts(), QStringList());
  EXPECT_EQ(header(*q), captionsOf("职员销售统计"));
  const QMap<QString, QStringList> rows = byName(*q, "职员名称");
  const QMap<QString, double> books = incomeFromBooks("employee", "agentid");
  // An empty map would let the loop below pass without comparing anything.
  ASSERT_FALSE(books.isEmpty());
  // Equal sizes, together with the contains check for each name, mean that the report lists
  // exactly the people found in the books.
  EXPECT_EQ(rows.size(), books.size());
  double income = 0;
  for (auto it = books.cbegin(); it != books.cend(); ++it) {
    ASSERT_TRUE(rows.contains(it.key())) << it.key().toStdString();
    EXPECT_DOUBLE_EQ(rows.value(it.key()).value(0).toDouble(), it.value()) << it.key().toStdString();
    income += it.value();
  }
  // The agent: the retail sale of 110 less the return of 30.
  EXPECT_DOUBLE_EQ(books.value(serverText("select name from employee where id=?", {agent})), 80);
  QStringList status = q->statusTexts();
  ASSERT_EQ(status.size(), 6);
  EXPECT_EQ(status[0], " 合计");
  EXPECT_EQ(status[1], " 销售收入：" + db::formatNumber(income));
  EXPECT_TRUE(status[2].startsWith(" 销售毛利：") && status[2] != " 销售毛利：...");
  EXPECT_TRUE(status[3].startsWith(" 其它收入："));
  EXPECT_TRUE(status[4].startsWith(" 费用："));
  EXPECT_TRUE(status[5].startsWith(" 本期创利："));

  // Without the cost right the profit columns and their panels read "...".
  ensureUser(62, "无成本员", "", "");
  // The window is opened and run under the restricted user, and the full user is restored straight
  // after. The checks that follow read what the grid and the panels were filled with during that
  // run.
  setUser("无成本员");
  auto masked = open("职员销售统计");
  masked->SpeedButton1Click();
  setUser("超级用户");
  for (int r : filledRows(*masked)) {
    EXPECT_EQ(masked->StringGrid1->cell(columnOf(*masked, "销售毛利"), r), "...");
    EXPECT_EQ(masked->StringGrid1->cell(columnOf(*masked, "本期创利"), r), "...");
  }
  status = masked->statusTexts();
  ASSERT_EQ(status.size(), 6);
  EXPECT_EQ(status[2], " 销售毛利：...");
  EXPECT_EQ(status[5], " 本期创利：...");
  // Only the profit figures are masked: the sales income must still be the same total as for the
  // full user.
  EXPECT_EQ(status[1], " 销售收入：" + db::formatNumber(income));

  // No document type ticked: nothing.
  for (auto* b : q->findChildren<QCheckBox*>()) b->setChecked(false);
  q->SpeedButton1Click();
  EXPECT_TRUE(filledRows(*q).isEmpty());
}

TEST_F(PersonStatisticsReport, CustomerSalesWithNoTypeTickedCountEveryType) {
  auto q = open("客户销售统计");
  for (auto* b : q->findChildren<QCheckBox*>()) b->setChecked(false);
  q->SpeedButton1Click();
  EXPECT_EQ(messages->texts(), QStringList());
  // In this kind unticked boxes must add no type condition at all. If the placeholder term were
  // left in the statement, no document would match and the list would be empty, as it is for the
  // staff kind.
  EXPECT_FALSE(q->CurrentSql.contains("truth"));
  const QMap<QString, QStringList> rows = byName(*q, "客户全名");
  const QMap<QString, double> books = incomeFromBooks("customer", "customerid");
  // Checked in one direction only: the report may list people without sales income, such as the
  // supplier below, so the sizes are not compared.
  for (auto it = books.cbegin(); it != books.cend(); ++it)
    EXPECT_DOUBLE_EQ(rows.value(it.key()).value(0).toDouble(), it.value()) << it.key().toStdString();
  // The supplier's purchase lines are a type outside the table: work rows without amounts, which
  // the sums pass by.
  const QString supplierName = serverText("select name from customer where id=?", {supplier});
  ASSERT_TRUE(rows.contains(supplierName));
  EXPECT_EQ(rows.value(supplierName).value(0).toDouble(), 0);
  // An empty cell also converts to 0, so the grid check above cannot tell a null amount from a
  // zero. The work rows can: their columns must be null, not 0.
  const auto work = query::workTables().query("select xssr, fyhj from readtemp where customername=?", {supplierName});
  ASSERT_FALSE(work.empty());
  for (const db::Row& r : work) EXPECT_TRUE(r.isNull("xssr") && r.isNull("fyhj"));
}

TEST_F(PersonStatisticsReport, BalancesGiveOneRowPerEmployeeWhateverTheDocumentOrder) {
  // The documents of the two employees alternate by date and id; the grouping orders them by employee.
  auto q = open("职员应收应付款统计");
  q->SpeedButton1Click();
  q->resize(1366, 768);
  picture(q.get(), "staff-balances.png");
  EXPECT_EQ(messages->texts(), QStringList());
  const QMap<QString, QStringList> rows = byName(*q, "职员名称");
  // A person listed twice would collapse in the map and make it smaller than the grid, so equal
  // sizes prove one row per employee.
  EXPECT_EQ(filledRows(*q).size(), rows.size());
  // First is the 应收款 balance and second the 应付款 balance. The entry is created with both at 0, so
  // an employee who has only one of the two subjects is expected to show 0 for the other.
  QMap<QString, QPair<double, double>> books;
  for (const QVariantList& r : connection()
                                   .open(1, "select employee.name, subject.name, total(zjmoney)-total(jsmoney) from maincheck, subchange, subject, employee "
                                            "where subchange.checkid=maincheck.id and subject.id=subchange.subjectid and employee.id=maincheck.agentid "
                                            "and maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true' and maincheck.rq between ? and ? "
                                            "and subject.name in ('应收款','应付款') group by 1, 2",
                                            {kFrom, kTo})
                                   .rows)
    (r.value(1).toString() == QStringLiteral("应收款") ? books[r.value(0).toString()].first : books[r.value(0).toString()].second) =
        r.value(2).toDouble();
  // With a single employee the rows could not be interleaved, and the test would say nothing about
  // the grouping.
  ASSERT_GE(books.size(), 2);
  EXPECT_EQ(rows.size(), books.size());
  for (auto it = books.cbegin(); it != books.cend(); ++it) {
    EXPECT_DOUBLE_EQ(rows.value(it.key()).value(0).toDouble(), it.value().first) << it.key().toStdString();
    EXPECT_DOUBLE_EQ(rows.value(it.key()).value(1).toDouble(), it.value().second) << it.key().toStdString();
  }
  ASSERT_EQ(q->statusTexts().size(), 2);
  EXPECT_TRUE(q->statusTexts()[0].startsWith("     合计应收款："));
}

TEST_F(PersonStatisticsReport, EveryRankingChoiceRunsAndOrdersTheRows) {
  struct Case {
    const char* kind;
    const char* dialog;
    QStringList keys;
    const char* down;
    const char* nameCaption;
  } cases[] = {{"职员销售统计", "职员销售业绩排行", {"r1", "r2", "r3", "r4", "r5"}, "r7", "职员名称"},
               {"客户销售统计", "客户销售统计", {"r1", "r2", "r3", "r4", "r5"}, "r7", "客户全名"},
               {"职员应收应付款统计", "职员应收应付款排行", {"r1", "r2"}, "r4", "职员名称"}};
  for (const Case& c : cases) {
    // One window serves all keys of a kind, so each choice also has to work on a grid that an
    // earlier choice has already reordered.
    auto q = open(c.kind);
    q->SpeedButton1Click();
    for (const QString& key : c.keys) {
      SCOPED_TRACE(std::string(c.kind) + " " + key.toStdString());
      // Queued before the click, because the dialog is answered while the click is still running.
      answer(c.dialog, {key, c.down});
      QToolButton* sort = barButton(*q, "排序(&V)");
      ASSERT_NE(sort, nullptr);
      ASSERT_TRUE(sort->isEnabled());
      sort->click();
      ASSERT_TRUE(script.done());
      EXPECT_EQ(messages->texts(), QStringList());
      messages->clear();
      EXPECT_FALSE(filledRows(*q).isEmpty());
      // The chosen order is stored in the local readset table under the kind's name, so it is read
      // back after each choice. The down button has to leave a clause that ends in " desc".
      db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
      const QString clause = local.scalar("select qstring from readset where rname=? and setname='排序'", {QString::fromUtf8(c.kind)}).toString();
      EXPECT_TRUE(clause.endsWith(" desc")) << clause.toStdString();
    }
    // 本期创利 (the last key of the sales kinds) from the largest down.
    if (c.keys.size() == 5) {
      const int col = columnOf(*q, "本期创利");
      // Starting from the largest double lets the first row pass whatever its value. The
      // comparison below allows equal neighbours, since two people may have the same profit.
      double previous = std::numeric_limits<double>::max();
      for (int r : filledRows(*q)) {
        const double v = q->StringGrid1->cell(col, r).toDouble();
        EXPECT_LE(v, previous);
        previous = v;
      }
    }
  }
}

}  // namespace
