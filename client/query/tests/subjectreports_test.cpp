// The subject reports: the operating statement and the balance sheets on small books whose figures
// are known, the grid rules they bring (null amounts, the final row count), the number of server
// statements a walk costs, and the reports on the posted demo shop against the subject books.
#include "client/query/subjectreports.h"

#include <QTreeWidget>

#include "client/query/querycommands.h"
#include "client/query/worktables.h"
#include "client/commands/commandtable.h"
#include "client/widgets/categorytree.h"
#include "querysmoke.h"

namespace {

// Grid rows as "hidden id|cells from the first shown column on", filled rows only.
QStringList reportRows(TFquery& q) {
  QStringList out;
  widgets::StringGrid* g = q.StringGrid1;
  for (int r = 1; r < g->rowCount(); ++r) {
    // The last fixed column tells whether a row is filled. The hidden id in column 0 cannot,
    // because rows of the balance sheet such as its totals carry an empty id and still belong to
    // the result.
    if (g->cell(g->fixedCols() - 1, r).isEmpty()) continue;
    QStringList cells{g->cell(0, r)};
    for (int c = g->fixedCols(); c < g->colCount(); ++c) cells << g->cell(c, r);
    out << cells.join("|");
  }
  return out;
}

class SubjectReports : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_TRUE(script.done());
  }
  // Books of two stores: income under 收入成果类 (one subject in the child class 销售收入, one
  // without movement), expense under 费用成本类, the documents of March and one of January.
  void incomeBooks() {
    // The indent in the tree text sets the path that the subjects' class column must repeat: 销售收入,
    // one tab below 收入成果类, is '/收入成果类/销售收入'. A subject whose class matches no node would drop out
    // of the reports.
    setTree("资产类\r\n\t银行\r\n负债类\r\n所有者权益类\r\n收入成果类\r\n\t销售收入\r\n费用成本类\r\n");
    accountSetExec("DELETE FROM subject");
    // The balances in ljmoney deliberately do not follow from opening plus journal. 现金 opens at
    // 100 and moves by 350 but stores 600, so a report that worked out 累计余额 instead of reading it
    // would show 450 and fail.
    accountSetExec(
        "INSERT INTO subject (id, number, name, class, qcmoney, ljmoney) VALUES "
        "(11, 'S1', '商品销售收入', '/收入成果类/销售收入', 0, 700), (12, 'S2', '其他收入', '/收入成果类', 0, 300),"
        "(13, 'S3', '租金收入', '/收入成果类', 0, 0), (21, 'E1', '销售成本', '/费用成本类', 0, 600),"
        "(31, 'A1', '现金', '/资产类', 100, 600), (32, 'A2', '工商银行', '/资产类/银行', 50, 400),"
        "(41, 'L1', '应付款', '/负债类', 0, 300)");
    accountSetExec("INSERT INTO store (id, number, name) VALUES (1, '01', '一店'), (2, '02', '二店')");
    // Documents 4 and 5 are transfers in opposite directions, 1 to 2 and 2 to 1. With both stores
    // named on a document, a filter that matched either side would count its journal rows for both
    // stores.
    accountSetExec(
        "INSERT INTO maincheck (id, djtype, number, rq, ifcheck, chstoreid, jhstoreid) VALUES "
        "(1, '零售单', 'D1', '2024-03-05', 'true', 1, 0), (2, '批发单', 'D2', '2024-03-06', 'true', 2, 0),"
        "(3, '零售单', 'D3', '2024-01-10', 'true', 1, 0), (4, '变价调拨单', 'D4', '2024-03-07', 'true', 1, 2),"
        "(5, '变价调拨单', 'D5', '2024-03-08', 'true', 2, 1), (6, '报溢单', 'D6', '2024-03-09', 'true', 0, 1)");
    // A subject's movement is zjmoney less jsmoney. For 其他收入 in March that is 80 + 30 - 10 = 100,
    // and for 销售成本 150 + 70 - 20 = 200. Rows 5, 6 and 11 hang on the January document, so they
    // show whether the period is applied.
    accountSetExec(
        "INSERT INTO subchange (id, subjectid, checkid, zjmoney, jsmoney) VALUES "
        "(1, 11, 1, 200, 0), (2, 21, 1, 150, 0), (3, 12, 2, 80, 0), (4, 21, 2, 70, 0), (5, 11, 3, 400, 0),"
        "(6, 21, 3, 400, 0), (7, 12, 4, 30, 0), (8, 12, 5, 0, 10), (9, 21, 6, 0, 20),"
        "(10, 31, 1, 350, 0), (11, 32, 3, 100, 0), (12, 41, 2, 0, 40)");
  }
  // This is an UPDATE, so the 科目类别 row has to exist in the account set already. Windows opened
  // before the call may hold the old tree, so call it before opening one.
  void setTree(const QString& text) { accountSetExec("UPDATE t_blob SET f_value = ? WHERE f_name = '科目类别'", {text}); }

  std::unique_ptr<TFquery> open(const QString& kind) { return querytest::openQuery(main.get(), kind); }
  void run(TFquery& q, const QString& from, const QString& to, const QString& store = {}) {
    querytest::setEdit(q, "起始日期", from);
    querytest::setEdit(q, "终止日期", to);
    // The store is written even when it is empty, so a window reused for several cases drops the
    // store of the case before. The other reports are run without touching this field.
    if (q.QueryKind == QStringLiteral("经营情况查询")) querytest::setEdit(q, "分店仓库", store);
    q.SpeedButton1Click();
  }
  static QStringList header(TFquery& q) {
    QStringList out;
    for (int c = q.StringGrid1->fixedCols(); c < q.StringGrid1->colCount(); ++c) out << q.StringGrid1->cell(c, 0);
    return out;
  }
  static void picture(QWidget* w, const QString& name) {
    // Pictures are saved when LUMORA_PICTURES names a folder; otherwise the call does nothing, and
    // no expectation depends on it.
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

TEST_F(SubjectReports, OperatingStatementWalksTheTreeWithPeriodAndStore) {
  incomeBooks();
  auto q = open("经营情况查询");
  struct Case {
    const char* name;
    const char *from, *to, *store;
    QStringList rows;
  };
  // Rows come in walk order: a class, its own subjects, then its child classes. A class row
  // includes its descendants, so 收入成果类 shows 300 = 100 + 0 + 200. The two store cases add up to
  // the first case, 190 + 110 = 300 for income and 130 + 70 = 200 for expense, which shows that a
  // transfer is counted for one store and not for both.
  const Case cases[] = {
      {"the period: the January document is left out; the profit is 1000 (300) less 600 (200)",
       "2024-03-01",
       "2024-03-31",
       "",
       {"类别/收入成果类||【收入成果类】|300|1000", "12|S2|    其他收入|100|300", "13|S3|    租金收入|0|0",
        "类别/收入成果类/销售收入||   『销售收入』|200|700", "11|S1|       商品销售收入|200|700", "类别/费用成本类||【费用成本类】|200|600",
        "21|E1|    销售成本|200|600", "利润||【利润】|100|400"}},
      {"no dates: every journal row",
       "",
       "",
       "",
       {"类别/收入成果类||【收入成果类】|700|1000", "12|S2|    其他收入|100|300", "13|S3|    租金收入|0|0",
        "类别/收入成果类/销售收入||   『销售收入』|600|700", "11|S1|       商品销售收入|600|700", "类别/费用成本类||【费用成本类】|600|600",
        "21|E1|    销售成本|600|600", "利润||【利润】|100|400"}},
      // 一店: its retail sale and the 报溢单 it received; of the price-change transfers only the one it
      // received. No running balance: it is the balance of every store.
      {"the store 一店",
       "2024-03-01",
       "2024-03-31",
       "一店",
       {"类别/收入成果类||【收入成果类】|190", "12|S2|    其他收入|-10", "13|S3|    租金收入|0", "类别/收入成果类/销售收入||   『销售收入』|200",
        "11|S1|       商品销售收入|200", "类别/费用成本类||【费用成本类】|130", "21|E1|    销售成本|130", "利润||【利润】|60"}},
      {"the store 二店",
       "2024-03-01",
       "2024-03-31",
       "二店",
       {"类别/收入成果类||【收入成果类】|110", "12|S2|    其他收入|110", "13|S3|    租金收入|0", "类别/收入成果类/销售收入||   『销售收入』|0",
        "11|S1|       商品销售收入|0", "类别/费用成本类||【费用成本类】|70", "21|E1|    销售成本|70", "利润||【利润】|40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same window serves all the cases, so this also checks that columns and rows left by one
    // run are gone after the next, as when the first store case drops 累计余额.
    run(*q, c.from, c.to, c.store);
    EXPECT_EQ(reportRows(*q), c.rows);
    // One header row plus the result rows, with no blank rows left at the end.
    EXPECT_EQ(q->StringGrid1->rowCount(), c.rows.size() + 1);
    EXPECT_EQ(header(*q), QString(c.store).isEmpty() ? (QStringList{"科目编号", "科目名称", "本期发生额", "累计余额"})
                                                     : (QStringList{"科目编号", "科目名称", "本期发生额"}));
    EXPECT_EQ(q->StoreFilter, QString(c.store));
  }
  // The values read become the next defaults of the panel.
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  // These defaults come from the last case of the loop. Reordering the cases or adding one at the
  // end changes the values expected here.
  EXPECT_EQ(local.scalar("select content from readset where rname='经营情况查询' and cfname='分店仓库'").toString(), "二店");
  EXPECT_EQ(local.scalar("select content from readset where rname='经营情况查询' and cfname='起始日期'").toString(), "2024-03-01");
  picture(q.get(), "operating-statement.png");
}

TEST_F(SubjectReports, TheThreeCommandsOpenTheWindow) {
  query::registerQueryWindow();
  // The commands are refreshed after the registration, so that their availability reflects the
  // newly registered window.
  main->UpdateCommands();
  for (const char* control : {"N77", "N78", "N79"}) EXPECT_TRUE(main->commandAvailable(control)) << control;
  // The registration is not tied to this fixture's main window, so it is taken back here to keep
  // it from reaching later tests in the same process.
  client::unregisterCommandWindow("TFquery");
}

TEST_F(SubjectReports, BalanceTreeShowsOpeningMovementAndRunningBalance) {
  incomeBooks();
  auto q = open("资产负债表(树形表)查询");
  EXPECT_TRUE(reportRows(*q).isEmpty());  // the tree style waits for 查询
  run(*q, "2024-03-01", "2024-03-31");
  EXPECT_EQ(header(*q), (QStringList{"科目编号", "科目名称", "期初余额", "本期发生额", "累计余额"}));
  // 资产类 opens at 100 + 50 = 150 and moves by 350, since the bank's 100 belongs to January. 应付款 has
  // 0 in zjmoney and 40 in jsmoney, hence -40.
  EXPECT_EQ(reportRows(*q),
            (QStringList{"类别/资产类||【资产类】|150|350|1000", "31|A1|    现金|100|350|600", "类别/资产类/银行||   『银行』|50|0|400",
                         "32|A2|       工商银行|50|0|400", "类别/负债类||【负债类】|0|-40|300", "41|L1|    应付款|0|-40|300"}));
  run(*q, "", "");
  // Without dates the January 100 joins the bank's movement, giving 450 for 资产类. Opening and
  // running balance stay as they were, because they come from the subject and not from the period.
  EXPECT_EQ(reportRows(*q),
            (QStringList{"类别/资产类||【资产类】|150|450|1000", "31|A1|    现金|100|350|600", "类别/资产类/银行||   『银行』|50|100|400",
                         "32|A2|       工商银行|50|100|400", "类别/负债类||【负债类】|0|-40|300", "41|L1|    应付款|0|-40|300"}));
}

class BalanceSheet : public SubjectReports {
 protected:
  // Assets are 1000, so equity is expected as 1000 - payable. The stored capital of 500 and the
  // profit of 1000 - 600 = 400 add up to 900 instead, so with a payable of 300 the class row's 700
  // can only be the remainder, not a sum of its subjects. 利润 is stored as 0, which shows that its
  // 400 is worked out from income and expense.
  void books(double payable) {
    setTree("资产类\r\n负债类\r\n所有者权益类\r\n收入成果类\r\n费用成本类\r\n");
    accountSetExec("DELETE FROM subject");
    accountSetExec(
        "INSERT INTO subject (id, number, name, class, ljmoney) VALUES (1, 'A1', '现金', '/资产类', 600),"
        "(2, 'A2', '银行存款', '/资产类', 400), (3, 'L1', '应付款', '/负债类', ?), (4, 'Q1', '实收资本', '/所有者权益类', 500),"
        "(5, 'Q2', '利润', '/所有者权益类', 0), (6, 'I1', '销售收入', '/收入成果类', 1000), (7, 'E1', '销售成本', '/费用成本类', 600)",
        {payable});
  }
};

TEST_F(BalanceSheet, AssetsBesideLiabilitiesAndEquityWithTheTotals) {
  books(300);
  // The balance style runs as the window opens.
  auto q = open("资产负债表(平衡表)查询");
  EXPECT_EQ(header(*q), (QStringList{"资产", "资产金额", "负债及所有者权益", "负债及权益金额"}));
  // A right-hand subject written beside a left one gives the row its id; a side without an item is
  // empty, not "0".
  EXPECT_EQ(reportRows(*q),
            (QStringList{"|【资产类】|1000|【负债类】|300", "3|    现金|600|    应付款|300", "2|    银行存款|400|【所有者权益类】|700",
                         "4|||    实收资本|500", "5|||    利润|400", "|资产合计：|1000|负债及权益合计：|1000"}));
  EXPECT_EQ(q->StringGrid1->rowCount(), 7);
  EXPECT_TRUE(q->StoreFilter.isEmpty());
  picture(q.get(), "balance-sheet.png");
}

TEST_F(BalanceSheet, EquityWithinAHundredThousandthOfZeroShowsZero) {
  // With assets of 1000 the remainders are 0.000005, -0.000005 and exactly 0, so both signs of a
  // tiny difference are covered.
  for (const double payable : {999.999995, 1000.000005, 1000.0}) {
    SCOPED_TRACE(payable);
    books(payable);
    auto q = open("资产负债表(平衡表)查询");
    const QStringList rows = reportRows(*q);
    ASSERT_EQ(rows.size(), 6);
    // The equity class comes third on the right, after 负债类 and 应付款, and so shares its row with the
    // second asset, whose id the row keeps.
    EXPECT_EQ(rows.at(2), "2|    银行存款|400|【所有者权益类】|0");
  }
}

TEST_F(BalanceSheet, TheShippedTreeFindsTheProfitSubject) {
  // The template's classes and subjects as shipped: 期初资本 and 利润 directly under 所有者权益类.
  accountSetExec("UPDATE subject SET ljmoney = 250 WHERE name = '现金'");
  accountSetExec("UPDATE subject SET ljmoney = 900 WHERE name = '销售收入'");
  accountSetExec("UPDATE subject SET ljmoney = 40 WHERE name = '商品报溢收入'");
  accountSetExec("UPDATE subject SET ljmoney = 700 WHERE name = '销售成本'");
  auto q = open("资产负债表(平衡表)查询");
  QString profit;
  for (const QString& row : reportRows(*q))
    if (row.section('|', 3, 3) == "    利润") profit = row.section('|', 4, 4);
  // Income less expense: 900 + 40 - 700 = 240.
  EXPECT_EQ(profit, "240");
  // Both totals show the assets of 250, although the profit is 240: the right side closes by
  // equity taken as the remainder.
  EXPECT_TRUE(reportRows(*q).last().startsWith("|资产合计：|250|负债及权益合计：|250"));
}

TEST_F(SubjectReports, WithoutTheClassesOnlyTheClosingRowsRemain) {
  incomeBooks();
  setTree("其它\r\n");
  auto sheet = open("资产负债表(平衡表)查询");
  EXPECT_EQ(reportRows(*sheet), (QStringList{"|资产合计：|0|负债及权益合计：|0"}));
  auto income = open("经营情况查询");
  run(*income, "", "");
  EXPECT_EQ(reportRows(*income), (QStringList{"利润||【利润】|0|0"}));
  auto tree = open("资产负债表(树形表)查询");
  run(*tree, "", "");
  EXPECT_TRUE(reportRows(*tree).isEmpty());
  // An empty result leaves the grid at 100 rows rather than shrinking it to the header, so the row
  // count alone does not tell whether anything was found.
  EXPECT_EQ(tree->StringGrid1->rowCount(), 100);
}

TEST_F(SubjectReports, GridRulesOfTheBalanceStyle) {
  // A null float is empty only in the balance style; both end on their last row.
  transport::OpenResult r;
  r.columns = {{"id", "INTEGER"}, {"name1", "VARCHAR(200)"}, {"ljmoney1", "REAL"}};
  r.rows = {{QVariant(), "a", QVariant()}, {7, "b", 0.0}, {8, "c", 0.000004}, {9, "d", 12.3456}};
  for (const auto& [kind, empty] : {std::pair{"资产负债表(平衡表)查询", ""}, std::pair{"经营情况查询", "0"}}) {
    SCOPED_TRACE(kind);
    TFquery q(main.get());
    q.QueryKind = kind;
    q.SetupResultColumns({{0, "id", "", 0}, {1, "name1", "名称", 80}, {2, "ljmoney1", "金额", 80}});
    // Filling starts at ResultRow, and row 0 holds the captions. It is set to 1 again before the
    // second fill, so that fill does not depend on where the first one ended.
    q.ResultRow = 1;
    q.FillResultGrid(QString(), r);
    // Amounts are cut and not rounded: 12.3456 shows as 12.34, and 0.000004 as 0. The null id
    // leaves the first field empty in both styles.
    EXPECT_EQ(reportRows(q), (QStringList{QString("|a|") + empty, "7|b|0", "8|c|0", "9|d|12.34"}));
    EXPECT_EQ(q.StringGrid1->rowCount(), 5);
    q.ResultRow = 1;
    q.FillResultGrid(QString(), transport::OpenResult{r.columns, {}});
    EXPECT_EQ(q.StringGrid1->rowCount(), 100);
  }
}

TEST_F(SubjectReports, AWalkCostsAFewStatementsPerClassWhateverTheSubjects) {
  // The shipped tree; its income and expense classes hold 14 subjects, then 200 more.
  auto count = [&] {
    // The tree is read straight from the connection, outside the counting function, so this
    // statement is not part of the figures.
    const QString text = db::valueText(module->SocketConnection1.open(1, "select f_value from t_blob where f_name='科目类别'").rows.at(0).value(0));
    QTreeWidget tree;
    widgets::FillCategoryTree(&tree, widgets::ReadCategoryTree(text).roots);
    int statements = 0;
    // Each statement of a walk passes through this function, which counts it and forwards it
    // unchanged. The counter is shared by the three reports and is therefore reset between them.
    const query::SubjectWalk walk{[&](int provider, const QString& sql, const QVariantList& params) {
                                    ++statements;
                                    return module->SocketConnection1.open(provider, sql, params);
                                  },
                                  query::workTables()};
    query::writeOperatingStatement(walk, &tree, "2024-01-01", "2024-12-31", "");
    const int operating = statements;
    statements = 0;
    query::writeBalanceTree(walk, &tree, "2024-01-01", "2024-12-31");
    const int balanceTree = statements;
    statements = 0;
    query::writeBalanceSheet(walk, &tree);
    return std::tuple{operating, balanceTree, statements};
  };
  const auto few = count();
  {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    // The 200 subjects are dealt out in turn, so each of the six classes gets 33 or 34. Two of the
    // income and expense classes had no subject before.
    const QStringList classes{"/收入成果类", "/收入成果类/其它收入合计", "/费用成本类", "/费用成本类/费用合计", "/资产类", "/负债类"};
    for (int i = 0; i < 200; ++i)
      books.exec("INSERT INTO subject (id, number, name, class, ljmoney) VALUES (?, ?, ?, ?, 1)",
                 {100 + i, QString("X%1").arg(i), QString("科目%1").arg(i), classes.at(i % classes.size())});
    // The commit has to come before the second count, which reads through the server's connection
    // and would not see uncommitted rows.
    t.commit();
  }
  const auto many = count();
  std::cout << "statements with 224 subjects: operating " << std::get<0>(many) << ", balance tree " << std::get<1>(many) << ", balance sheet "
            << std::get<2>(many) << std::endl;
  // 3 a class and 1 more for a class with subjects (the four income and expense classes, and 资产类
  // with its three children and 负债类); the balance style 2 a class and the profit's 2.
  EXPECT_EQ(few, (std::tuple{4 * 3 + 2, 5 * 3 + 2, 6 * 2 + 2}));
  // The operating statement goes from 14 to 16 because two more classes now have subjects, not
  // because there are 200 more of them. The other two stay at 17 and 14. A statement per subject
  // would push these figures far higher.
  EXPECT_EQ(many, (std::tuple{4 * 3 + 4, 5 * 3 + 2, 6 * 2 + 2}));
}

class SubjectReportsOnTheDemoShop : public querysmoke::QueryDemoSet {};

TEST_F(SubjectReportsOnTheDemoShop, ClassRowsAddUpTheirSubjectsAndTheProfitIsIncomeLessExpense) {
  std::map<QString, QString> classOf;  // subject id -> class path
  // Class paths are read from the server, so the sums below are grouped independently of the order
  // and indent of the report's rows.
  for (const QVariantList& row : connection().open(1, "select id, class from subject").rows)
    classOf[db::valueText(row.value(0))] = db::valueText(row.value(1));
  for (const char* kind : {"经营情况查询", "资产负债表(树形表)查询"}) {
    for (const auto& [from, to, store] : {std::tuple{"", "", ""}, std::tuple{kFrom, "2024-02-29", ""}, std::tuple{kFrom, kTo, "store1"}}) {
      // The tree report has no store case, so that combination is skipped.
      if (QString(store) == "store1" && QString(kind) != "经营情况查询") continue;
      const QString storeName = QString(store).isEmpty() ? QString() : store1Name;
      SCOPED_TRACE(std::string(kind) + " " + from + "-" + to + " " + storeName.toStdString());
      auto q = open(kind, from, to);
      if (QString(kind) == "经营情况查询") querytest::setEdit(*q, "分店仓库", storeName);
      q->SpeedButton1Click();
      EXPECT_EQ(q->StoreFilter, storeName);
      if (QString(from).isEmpty()) picture(q.get(), QString(kind) + "-demo.png");
      const QStringList rows = reportRows(*q);
      ASSERT_GT(rows.size(), 2);
      // Figures by key: the period's movement and, without a store, the running balance.
      std::map<QString, std::pair<double, double>> figures;
      // Field of the movement in a joined row, after id, number and name. The tree report has the
      // opening balance there first, which moves it from 3 to 4. With a store there is no field
      // after it, and the balance reads as 0.
      const int bq = QString(kind) == "经营情况查询" ? 3 : 4;
      for (const QString& row : rows)
        figures[row.section('|', 0, 0)] = {row.section('|', bq, bq).toDouble(), row.section('|', bq + 1, bq + 1).toDouble()};
      bool moved = false;
      for (const auto& [key, value] : figures) {
        if (!key.startsWith("类别")) continue;
        // Dropping the two characters of 类别 leaves the class path, such as /收入成果类.
        const QString path = key.mid(2);
        double movement = 0, balance = 0;
        for (const auto& [id, sub] : figures)
          if (classOf.count(id) && (classOf[id] == path || classOf[id].contains(path + "/"))) {
            movement += sub.first;
            balance += sub.second;
          }
        EXPECT_NEAR(value.first, movement, 0.011) << key.toStdString();
        if (storeName.isEmpty()) {
          // Shown amounts are cut to cents, so each subject can lose almost a cent and the
          // differences add up. The tolerance therefore grows with the number of rows.
          EXPECT_NEAR(value.second, balance, 0.011 * figures.size()) << key.toStdString();
        }
        moved = moved || value.first != 0;
      }
      // Without this check a report full of zeros would pass, since every sum above would agree.
      EXPECT_TRUE(moved);
      if (QString(kind) == "经营情况查询") {
        const auto profit = figures.at("利润");
        EXPECT_NEAR(profit.first, figures.at("类别/收入成果类").first - figures.at("类别/费用成本类").first, 0.011);
        if (storeName.isEmpty()) {
          EXPECT_NEAR(profit.second, figures.at("类别/收入成果类").second - figures.at("类别/费用成本类").second, 0.011);
        }
        EXPECT_EQ(rows.last().section('|', 2, 2), "【利润】");
      }
    }
  }
  // The posted books: without a period each subject's movement is its running balance less its
  // opening balance.
  auto q = open("资产负债表(树形表)查询", "", "");
  q->SpeedButton1Click();
  int moving = 0;
  for (const QString& row : reportRows(*q)) {
    if (row.startsWith("类别")) continue;
    const double movement = row.section('|', 4, 4).toDouble();
    // Fields 3, 4 and 5 are opening, movement and running balance. This holds for books posted
    // through documents; the hand-written ones of incomeBooks do not satisfy it.
    EXPECT_NEAR(movement, row.section('|', 5, 5).toDouble() - row.section('|', 3, 3).toDouble(), 0.011) << row.toStdString();
    moving += movement != 0 ? 1 : 0;
  }
  EXPECT_GT(moving, 1);
  picture(q.get(), "balance-tree-demo.png");
}

TEST_F(SubjectReportsOnTheDemoShop, TheBalanceSheetBalances) {
  auto q = open("资产负债表(平衡表)查询");
  const QStringList rows = reportRows(*q);
  ASSERT_GE(rows.size(), 2);
  // The pattern also takes in subjects of child classes, as the class row of the report does.
  const double assets = serverText("select sum(ljmoney) from subject where class like '%/资产类%'").toDouble();
  const double liabilities = serverText("select sum(ljmoney) from subject where class like '%/负债类%'").toDouble();
  EXPECT_NE(assets, 0);
  EXPECT_EQ(rows.first().section('|', 1, 1), "【资产类】");
  EXPECT_NEAR(rows.first().section('|', 2, 2).toDouble(), assets, 0.011);
  QStringList equity;
  // The row of the equity class depends on how many liability rows come before it, so it is found
  // by its caption on the right side. Exactly one is expected.
  for (const QString& row : rows)
    if (row.section('|', 3, 3) == "【所有者权益类】") equity << row.section('|', 4, 4);
  ASSERT_EQ(equity.size(), 1);
  EXPECT_NEAR(equity.first().toDouble(), assets - liabilities, 0.011);
  // arg fills both places of %1, so the two totals must be the same text as the assets amount, not
  // merely close to it.
  EXPECT_EQ(rows.last().section('|', 1, 4), QString("资产合计：|%1|负债及权益合计：|%1").arg(rows.first().section('|', 2, 2)));
}

}  // namespace
