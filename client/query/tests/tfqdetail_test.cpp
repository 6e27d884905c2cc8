// The query detail window on small definitions of its own, against a real server (server mode) and
// the client's work tables (local mode): the header, the cell rules, the running balance and the
// shared sums, the price basis, the footer, the write-back on close, and viewing a document from a
// row, as the query window does it too.
#include "../../tests/clientfixture.h"
#include "querywindow.h"

#include "client/dialogs/tfset.h"
#include "client/documents/tfwcheck.h"
#include "client/query/tfqdetail.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/widgets/stringgrid.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <ostream>

namespace {

// One row of a window definition, filled by position, so the field order is part of every literal
// below. The setname decides which fields count: 查询表名 puts the table in etname, 查询结果 the caption
// in cfname and the select expression in efname, 查询条件 the control in wobject and its value in
// content, 排序 the clause in qstring.
struct DefRow {
  QString setname{};
  // For 查询结果 rows, above zero is a visible column; zero or below is a hidden field that is
  // selected but gets no caption.
  int ord = 0;
  QString cfname{};
  QString efname{};
  QString etname{};
  QString wobject{};
  QString content{};
  int width = 60;
  QString qstring{};
};

// The fixture table's rows: id, name, v, then the fields the computed columns read.
struct FixtureRow {
  // The members are also filled by position. Trailing ones left out stay 0 or empty, so a test
  // names only the fields its columns read.
  qint64 id = 0;
  QString name{};
  double v = 0;
  double jhje = 0, jhsl = 0, kcmoney = 0, kcnumber = 0, pdmoney = 0, pdnumber = 0, reallynumber = 0, yknumber = 0, sl = 0, je = 0;
  QString tail{};
};

// The order must match the CREATE TABLE in SetUp and the value list in fill(): the server insert
// names no columns, so a swapped pair would land in the wrong field unnoticed.
const QStringList kFixtureFields{"id", "name", "v", "jhje", "jhsl", "kcmoney", "kcnumber", "pdmoney", "pdnumber",
                                 "reallynumber", "yknumber", "sl", "je", "tail"};

class DetailWindowTest : public ClientTest {
 protected:
  // The server has to be up and the client logged in before the fixture table can be created. Only
  // the server's table is made here; fill() makes the local one.
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_TRUE(script.done());
    accountSetExec("CREATE TABLE detailfixture (id INTEGER, name TEXT, v DOUBLE PRECISION, jhje DOUBLE PRECISION, jhsl DOUBLE PRECISION, "
                   "kcmoney DOUBLE PRECISION, kcnumber DOUBLE PRECISION, pdmoney DOUBLE PRECISION, pdnumber DOUBLE PRECISION, "
                   "reallynumber DOUBLE PRECISION, yknumber DOUBLE PRECISION, sl DOUBLE PRECISION, je DOUBLE PRECISION, tail TEXT)");
  }
  // The local work tables go first, while the base fixture is still standing.
  void TearDown() override {
    query::dropWorkTables(query::workTables());
    ClientTest::TearDown();
  }

  // Replaces the whole definition of one kind and leaves the other kinds alone. Call it before
  // open(), since the window works from what is stored at that time.
  static void define(const QString& kind, const QList<DefRow>& rows) {
    db::Connection local(client::readsetPath());
    // Without the delete, a second define() in the same test would add its rows to the old ones
    // instead of replacing them.
    local.exec("DELETE FROM readset WHERE rname=?", {kind});
    for (const DefRow& r : rows)
      local.exec("INSERT INTO readset (rname, setname, ord, cfname, efname, etname, wobject, content, width, ifr, qstring, idstring, lft, tp) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'true', ?, ?, 0, 0)",
                 {kind, r.setname, r.ord, r.cfname, r.efname, r.etname, r.wobject, r.content, r.width, r.qstring, r.cfname});
  }
  // The rows in the server's fixture table and in the local readtemp alike.
  void fill(const QList<FixtureRow>& rows) {
    accountSetExec("DELETE FROM detailfixture");
    db::Connection& work = query::workTables();
    QList<query::WorkField> fields;
    // Only id is an integer and only name and tail are text; a field added to the list becomes a
    // float unless it is named here.
    for (const QString& f : kFixtureFields)
      fields << query::WorkField{f, f == "id" ? query::WorkField::Integer : (f == "name" || f == "tail") ? query::WorkField::Text : query::WorkField::Float, 20};
    query::createWorkTable(work, query::kReadTemp, fields);
    for (const FixtureRow& r : rows) {
      const QVariantList values{r.id, r.name, r.v, r.jhje, r.jhsl, r.kcmoney, r.kcnumber, r.pdmoney, r.pdnumber, r.reallynumber, r.yknumber, r.sl, r.je, r.tail};
      // There are fourteen placeholders for fourteen fields, so a new field needs another one here
      // as well as a column in the table.
      accountSetExec("INSERT INTO detailfixture VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", values);
      query::appendWorkRow(work, query::kReadTemp, kFixtureFields, values);
    }
  }

  // The kind, condition and price basis are set before show(), because showing the window already
  // runs the query: callers read the rows straight afterwards.
  std::unique_ptr<TFqdetail> open(const QString& kind, const QString& where = {}, const QString& priceBasis = {}) {
    auto w = std::make_unique<TFqdetail>(main.get());
    w->DetailKind = kind;
    w->DetailWhere = where;
    w->PriceBasis = priceBasis;
    w->show();
    return w;
  }
  // The filled rows from 行号 on, visible cells in the order shown, joined by "|".
  static QStringList rows(TFqdetail& w) {
    return querytest::shownGridRows(w.StringGrid1);
  }
  // Captions in the order shown, so a dragged column appears at its new place. It starts at the
  // last fixed column, which is 行号, and so skips the key before it: with two fixed columns, column
  // 0 is left out and column 1 is first.
  static QStringList header(TFqdetail& w) {
    QStringList out;
    for (const int c : w.StringGrid1->visualColumns())
      if (c >= w.StringGrid1->fixedCols() - 1) out << w.StringGrid1->cell(c, 0);
    return out;
  }
  // Each button as caption@x/width, with a trailing "-" when it is disabled: an enabled button at
  // x 5, 75 wide, reads "打印(&P)@5/75".
  static QStringList bar(TFqdetail& w) {
    QStringList out;
    for (auto* b : w.Panel2->findChildren<QToolButton*>())
      out << QString("%1@%2/%3%4").arg(b->text()).arg(b->x()).arg(b->width()).arg(b->isEnabled() ? "" : "-");
    return out;
  }
  // Does nothing unless the environment variable names a directory. It resizes the window, so call
  // it after the checks on layout.
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
      w->resize(1366 - 10, 768 - 40);
      w->grab().save(QDir(dir).filePath(name));
    }
  }
  // A user holding the rights named, with a sales scope; the session then works as that user.
  void actAs(int id, const QString& name, const QStringList& rights, const QString& sell = {}) {
    // The user is stored on the server, then the client switches to that name. Nothing switches
    // back, so a test that needs the super user again must set UserName itself.
    accountSetExec("INSERT INTO userinfo (id, number, name, f_password, sell) VALUES (?, ?, ?, '', ?)", {id, QString::number(id), name, sell});
    // The right is looked up by name. A name not in rightinfo inserts no row and raises no error,
    // so a misspelt right shows up only as a refusal later.
    for (const QString& r : rights)
      accountSetExec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT ?, id, 'true', '' FROM rightinfo WHERE name = ?", {id, r});
    main->UserName = name;
  }

  // The generic definition: the fields the computed columns read are hidden key rows; the
  // computed columns select nothing.
  static QList<DefRow> cellRulesDefinition(const QString& table) {
    // The negative ords put the hidden fields ahead of the visible columns in the select. 库存金额
    // selects kcmoney again under the alias kcje, which keeps it apart from the hidden kcmoney.
    // The sort by id matters because the running sums depend on the order of the rows.
    return {
        {"查询表名", 0, "", "", table},
        {"查询结果", -12, "", "id"},          {"查询结果", -11, "", "jhje"},     {"查询结果", -10, "", "jhsl"},
        {"查询结果", -9, "", "kcmoney"},      {"查询结果", -8, "", "kcnumber"},  {"查询结果", -7, "", "pdmoney"},
        {"查询结果", -6, "", "pdnumber"},     {"查询结果", -5, "", "reallynumber"}, {"查询结果", -4, "", "yknumber"},
        {"查询结果", -3, "", "sl"},           {"查询结果", -2, "", "je"},
        {"查询结果", 1, "名称", "name"},       {"查询结果", 2, "数值", "v"},
        {"查询结果", 3, "平均进价", "truth-平均进价"}, {"查询结果", 4, "成本均价", "truth-成本均价"},
        {"查询结果", 5, "库存金额", "kcmoney as kcje"},
        {"查询结果", 6, "盘点均价", "truth-盘点均价"}, {"查询结果", 7, "实际金额", "truth-实际金额"},
        {"查询结果", 8, "盈亏金额", "truth-盈亏金额"}, {"查询结果", 9, "累计销售量", "truth-累计销售量"},
        {"查询结果", 10, "累计调拨数量", "truth-累计调拨数量"}, {"查询结果", 11, "累计销售额", "truth-累计销售额"},
        {"查询结果", 12, "尾列", "tail"},
        {"排序", 0, "", "", "", "", "", 0, "order by id"},
    };
  }
};

// Both modes must give the same cells. Figures are cut to two decimals, not rounded: 21.387 / 3 =
// 7.129 shows 7.12. Dividing by zero gives 0, as for 10 / 0 in the first row's 盘点均价. In the second
// row 30 / 4 = 7.5, times 3 counted gives 22.5, and times the difference of -1 gives -7.5.
TEST_F(DetailWindowTest, CellRulesCutDivideAndSumInServerAndLocalMode) {
  // The values are picked for the edges: 0.000004 must read 0 and not an exponent, and 2.3 must
  // stay 2.3 although 2.3 * 100 falls just below 230 in binary floating point, where a plain cut
  // would give 2.29.
  fill({
      {1, "甲", 0.000004, 10, 3, 21.387, 3, 10, 0, 0, 0, 2, 10.5, "一"},
      {2, "乙", 7.1, 5, 0, 4, 0, 30, 4, 3, -1, 3, 0.333, "二"},
      {3, "", 7.129, 2.3, 1, 2.3, 1, 0, 0, 0, 0, 1.5, 1, "三"},
  });
  struct Case {
    const char* mode;
    const char* table;
    // Whether the user may see cost. When false, the case runs as a new user without rights: 平均进价
    // and 盘点均价 stay readable while the cost average and the amounts drawn from stock are masked.
    bool cost;
    QStringList expected;
  } cases[] = {
      {"server", "detailfixture", true,
       {"1|甲|0|3.33|7.12|21.38|0|0|0|2|4|10.5|一", "2|乙|7.1|0|0|4|7.5|22.5|-7.5|7|10|10.83|二", "3||7.12|2.3|2.3|2.3|0|0|0|11.5|13|11.83|三"}},
      {"local", "readtemp", true,
       {"1|甲|0|3.33|7.12|21.38|0|0|0|2|4|10.5|一", "2|乙|7.1|0|0|4|7.5|22.5|-7.5|7|10|10.83|二", "3||7.12|2.3|2.3|2.3|0|0|0|11.5|13|11.83|三"}},
      // Without the cost right the five masked captions read "..."; the computed ones take no field
      // and the selected one takes its own, so 尾列 keeps its value.
      {"server", "detailfixture", false,
       {"1|甲|0|3.33|...|...|0|...|...|2|4|10.5|一", "2|乙|7.1|0|...|...|7.5|...|...|7|10|10.83|二", "3||7.12|2.3|...|...|0|...|...|11.5|13|11.83|三"}},
      {"local", "readtemp", false,
       {"1|甲|0|3.33|...|...|0|...|...|2|4|10.5|一", "2|乙|7.1|0|...|...|7.5|...|...|7|10|10.83|二", "3||7.12|2.3|...|...|0|...|...|11.5|13|11.83|三"}},
  };
  // 累计销售量 and 累计调拨数量 add to the one quantity sum, each in its turn.
  for (const Case& c : cases) {
    // Quantities 2, 3 and 1.5 pass through the shared sum twice per row: 2 then 4, 7 then 10, 11.5
    // then 13. The amount sum is separate: 10.5, 10.833, 11.833, each cut only for display.
    SCOPED_TRACE(std::string(c.mode) + (c.cost ? " with cost" : " without cost"));
    define("测试明细查询", cellRulesDefinition(c.table));
    // An earlier case may have left a clerk as the user, so each case starts from the super user.
    main->UserName = "超级用户";
    if (!c.cost) actAs(c.mode == std::string("server") ? 61 : 62, QString("店员%1").arg(c.mode), {});
    auto w = open("测试明细查询");
    EXPECT_EQ(w->CanSeeCost, c.cost);
    // The mode is not set by the test: it follows from the table the definition names, readtemp
    // being the local one.
    EXPECT_EQ(w->LocalMode, c.table == std::string("readtemp"));
    EXPECT_EQ(header(*w), (QStringList{"行号", "名称", "数值", "平均进价", "成本均价", "库存金额", "盘点均价", "实际金额", "盈亏金额", "累计销售量",
                                       "累计调拨数量", "累计销售额", "尾列"}));
    EXPECT_EQ(rows(*w), c.expected);
    EXPECT_EQ(w->StringGrid1->cell(0, 2), "2");  // column 0: the key
    // The truth- columns leave no trace in the statement. The two spaces before "order by" stand
    // around the empty condition.
    EXPECT_EQ(w->LastSql, QString("select id,jhje,jhsl,kcmoney,kcnumber,pdmoney,pdnumber,reallynumber,yknumber,sl,je,name,v,kcmoney as kcje,tail "
                                  "from %1  order by id").arg(c.table));
    // The sums restart with every run.
    w->RunDetailQuery();
    // If the sums were carried over from the first run, the first row would read 15 (13 + 2)
    // instead of 2.
    EXPECT_EQ(rows(*w), c.expected);
    if (c.cost && c.table == std::string("detailfixture")) picture(w.get(), "detail-window.png");
  }
  main->UserName = "超级用户";
}

// The grid has at least 17 rows, the header and 16 lines, and grows beyond that: 3 records still
// give 17, 40 give 41. The lines after the last record stay blank.
TEST_F(DetailWindowTest, RowsHeaderAndCaptionFollowTheDefinition) {
  QList<FixtureRow> forty;
  for (int i = 1; i <= 40; ++i) forty << FixtureRow{i, QString("第%1").arg(i), double(i)};
  fill(forty);
  const QList<DefRow> grid{{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}, {"查询结果", 1, "名称", "name", "", "", "", 80},
                           {"排序", 0, "", "", "", "", "", 0, "order by id"}};
  struct Case {
    const char* where;
    int rowCount;
    int filled;
  } cases[] = {{"where id<=3", 17, 3}, {"where id<=40", 41, 40}, {"where id<0", 17, 0}};
  define("测试明细查询", grid);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto w = open("测试明细查询", c.where);
    EXPECT_EQ(w->StringGrid1->rowCount(), c.rowCount);
    EXPECT_EQ(rows(*w).size(), c.filled);
    if (c.filled == 3) {
      EXPECT_EQ(rows(*w), (QStringList{"1|第1", "2|第2", "3|第3"}));
      // The first line after the three records has no key, which is what marks it as unfilled.
      EXPECT_TRUE(w->StringGrid1->cell(0, 4).isEmpty());
    }
  }
  // An aggregate over no rows: the first record is empty, no row is filled.
  define("测试汇总明细查询", {{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "max(id)"}, {"查询结果", 1, "名称", "max(name)"}});
  auto empty = open("测试汇总明细查询", "where id<0");
  EXPECT_TRUE(rows(*empty).isEmpty());
  EXPECT_EQ(empty->StringGrid1->rowCount(), 17);

  // Header: none without condition rows; 42 high with condition rows but no edit; the edits show
  // their values or 全部, 期初 and 今天, and the last value is the title prefix.
  auto plain = open("测试明细查询", "where id<=3");
  EXPECT_TRUE(plain->ScrollBox1->isHidden());
  EXPECT_EQ(plain->windowTitle(), "测试明细");
  EXPECT_TRUE(bar(*plain).isEmpty());
  // The definition is copied before the condition row is added, so the shared grid rows stay as
  // they are for the next define().
  define("测试条件明细查询", QList<DefRow>(grid) << DefRow{"查询条件", 1, "商品类别", "goods.class", "", "combobox"});
  auto noEdit = open("测试条件明细查询", "where id<=3");
  EXPECT_EQ(noEdit->ScrollBox1->height(), 42);
  // One row per way a value is shown: an empty start date, an empty end date, a given text, an
  // empty text, and a number with more than two decimals.
  define("测试条件明细查询", QList<DefRow>(grid) << DefRow{"查询条件", 1, "起始日期", "", "", "edit", "", 80}
                                                  << DefRow{"查询条件", 2, "终止日期", "", "", "edit", "", 80}
                                                  << DefRow{"查询条件", 3, "商品全名", "", "", "edit", "太阳镜", 120}
                                                  << DefRow{"查询条件", 4, "客商全名", "", "", "edit", "", 120}
                                                  << DefRow{"查询条件", 5, "库存余额", "", "", "edit", "12.3456", 80});
  auto headed = open("测试条件明细查询", "where id<=3");
  QStringList values;
  for (auto* e : headed->ScrollBox1->findChildren<QLineEdit*>()) values << e->text();
  EXPECT_EQ(values, (QStringList{"期初", "今天", "太阳镜", "全部", "12.34"}));
  // The title prefix takes the last condition's content as stored, while its edit shows the value
  // cut to 12.34.
  EXPECT_EQ(headed->TitlePrefix, "12.3456");
  EXPECT_GE(headed->ScrollBox1->height(), 42);
  picture(headed.get(), "detail-header.png");
}

// The caption is normally the kind without its ending 查询 or 设置, and a kind with neither ending
// stays whole. The last three captions could not come from that rule: 应付对帐按类查询 would keep 按类.
TEST_F(DetailWindowTest, KindsBringTheirCaptionButtonsAndFooter) {
  EXPECT_EQ(TFqdetail::captionOf("进货明细查询"), "进货明细");
  EXPECT_EQ(TFqdetail::captionOf("单仓库上下限设置"), "单仓库上下限");
  EXPECT_EQ(TFqdetail::captionOf("客户回款详情"), "客户回款详情");
  EXPECT_EQ(TFqdetail::captionOf("盘盈盘亏"), "盘盈盘亏");
  EXPECT_EQ(TFqdetail::captionOf("进销存变动表明细查询"), "商品进销存变动明细");
  EXPECT_EQ(TFqdetail::captionOf("商品销售单品分析查询"), "单品分析");
  EXPECT_EQ(TFqdetail::captionOf("应付对帐按类查询"), "应付对帐");
  // The large screen gives the window's full size; the small one gives the screen less 10 in width
  // and 40 in height.
  EXPECT_EQ(TFqdetail::windowSize(QSize(1366, 768)), QSize(780, 560));
  EXPECT_EQ(TFqdetail::windowSize(QSize(640, 480)), QSize(630, 440));

  // Only the last two figures matter, sl and je. They add up to 10.75 and 10.125.
  fill({{1, "甲", 0, 0, 0, 0, 0, 0, 0, 0, 0, 10.5, 3}, {2, "乙", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 7.125}});
  define("应收明细查询", {{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}, {"查询结果", 1, "摘要", "name"},
                          {"查询结果", 2, "应收增加", "sl"}, {"查询结果", 3, "应收减少", "je"}});
  auto w = open("应收明细查询");
  EXPECT_EQ(w->windowTitle(), "应收明细");
  EXPECT_EQ(bar(*w), (QStringList{"查看凭证(&S)@5/75", "显示设置(&X)@80/75", "打印(&P)@155/75", "退出(&C)@230/75"}));
  EXPECT_FALSE(w->StatusBar1->isHidden());
  // The footer sums the whole column and then cuts, so 3 + 7.125 reads 10.12.
  EXPECT_EQ(w->statusTexts(), (QStringList{"     应收增加合计：10.75", "     应收减少合计：10.12"}));

  define("单仓库上下限设置", {{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}, {"查询结果", 1, "仓库", "name"}});
  auto limits = open("单仓库上下限设置");
  // Each button starts where the one before ends: 5 + 110 = 115, 115 + 110 = 225, then steps of
  // 75.
  EXPECT_EQ(bar(*limits), (QStringList{"设置为合计值(&H)@5/110", "设置库存上下限(&S)@115/110", "显示设置(&X)@225/75", "打印(&P)@300/75",
                                       "退出(&C)@375/75"}));
  EXPECT_TRUE(limits->StatusBar1->isHidden());

  // 退出 and Esc close.
  QTest::keyClick(limits.get(), Qt::Key_Escape);
  EXPECT_FALSE(limits->isVisible());
  w->findChild<QToolButton*>("CloseClick")->click();
  EXPECT_FALSE(w->isVisible());
}

// The balance starts from the condition row 成交金额 and each row takes off its sfmoney, a hidden
// field here: 100 - 30 = 70, then 70 - 20 = 50.
TEST_F(DetailWindowTest, ReceivableBalanceRunsFromTheDealAmount) {
  fill({{1, "D1", 0, 0, 0, 0, 0, 0, 0, 0, 0, 30}, {2, "D2", 0, 0, 0, 0, 0, 0, 0, 0, 0, 20}});
  define("应收单据明细查询", {{"查询条件", 1, "成交金额", "", "", "edit", "100", 80},
                              {"查询表名", 0, "", "", "detailfixture"}, {"查询结果", -2, "", "id"}, {"查询结果", -1, "", "sl as sfmoney"},
                              {"查询结果", 1, "单据编号", "name"}, {"查询结果", 2, "应收余额", "truth-应收余额"},
                              {"排序", 0, "", "", "", "", "", 0, "order by id"}});
  auto w = open("应收单据明细查询");
  EXPECT_EQ(w->DealAmount, 100);
  EXPECT_EQ(rows(*w), (QStringList{"1|D1|70", "2|D2|50"}));
  // A second run must start from 100 again; going on from 50 would show 20 in the first row.
  w->RunDetailQuery();
  EXPECT_EQ(rows(*w), (QStringList{"1|D1|70", "2|D2|50"}));
}

// The basis replaces both the caption and the figures of the price column, and the amount follows
// from it. At 零售价 the price 0.333 is shown whole while 0.333 * 3 = 0.999 is cut to 0.99; at 成本均价
// 0.6 / 3 = 0.2 and the amount stays 0.6.
TEST_F(DetailWindowTest, DistributionTakesThePriceBasisTheUserMaySee) {
  accountSetExec("INSERT INTO goods (id, number, name, class, jhprice, lsprice, dbprice) VALUES (71, 'G71', '镜布', '/其它', 0.2, 0.333, 0.25)");
  // The key is the goods' id in both rows, which is how the prices of goods 71 apply to each store
  // and to the total line.
  fill({{71, "总店", 0, 0, 0, 0.6, 3}, {71, "全部仓库合计", 0, 0, 0, 0.6, 3}});
  define("商品分布查询", {{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}, {"查询结果", 1, "仓库", "name"},
                          {"查询结果", 2, "成本均价", "kcmoney/kcnumber as cbjj"}, {"查询结果", 3, "库存数量", "kcnumber"},
                          {"查询结果", 4, "库存金额", "kcmoney"}});
  struct Case {
    const char* basis;
    bool cost;
    QStringList header;
    QStringList rows;
  } cases[] = {
      {"零售价", true, {"行号", "仓库", "零售价", "库存数量", "库存金额"}, {"1|总店|0.333|3|0.99", "2|全部仓库合计|0.333|3|0.99"}},
      {"成本均价", true, {"行号", "仓库", "成本均价", "库存数量", "库存金额"}, {"1|总店|0.2|3|0.6", "2|全部仓库合计|0.2|3|0.6"}},
      {"进货价", false, {"行号", "仓库", "进货价", "库存数量", "库存金额"}, {"1|总店|...|3|...", "2|全部仓库合计|...|3|..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basis);
    // Nothing in the loop restores the super user, so the case without the cost right has to stay
    // last.
    if (!c.cost) actAs(63, "店员", {});
    auto w = open("商品分布查询", {}, c.basis);
    EXPECT_EQ(header(*w), c.header);
    EXPECT_EQ(rows(*w), c.rows);
    EXPECT_TRUE(bar(*w).contains("图形表示(&T)@5/75"));
  }
  main->UserName = "超级用户";
}

// Closing the window is what writes the layout back, so each step opens, changes, closes and then
// reads the stored rows.
TEST_F(DetailWindowTest, ClosingKeepsWidenedOrDraggedColumnsOnly) {
  fill({{1, "甲", 1}});
  const QList<DefRow> def{{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}, {"查询结果", 1, "名称", "name", "", "", "", 80},
                          {"查询结果", 2, "数值", "v", "", "", "", 60}, {"查询结果", 3, "尾列", "tail", "", "", "", 50}};
  // Reads the stored visible columns in order through a fresh read-only connection, so it sees
  // what was saved rather than what a window still holds.
  auto stored = [] {
    QStringList out;
    db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
    for (const db::Row& r : local.query("SELECT cfname, width, ord FROM readset WHERE rname='测试明细查询' AND setname='查询结果' AND ord>0 ORDER BY ord"))
      out << QString("%1:%2").arg(r.text("cfname")).arg(r.integer("width"));
    return out;
  };
  define("测试明细查询", def);
  const QStringList untouched{"名称:80", "数值:60", "尾列:50"};
  {
    auto w = open("测试明细查询");
    w->close();
  }
  EXPECT_EQ(stored(), untouched);
  {
    auto w = open("测试明细查询");
    // Column 3 is 数值: 0 is the key, 1 is 行号 and 2 is 名称.
    w->StringGrid1->setColWidth(3, 90);
    w->close();
  }
  EXPECT_EQ(stored(), (QStringList{"名称:80", "数值:90", "尾列:50"}));
  // Puts the width of 60 back, so the drag is checked without the widening before it.
  define("测试明细查询", def);
  {
    auto w = open("测试明细查询");
    // 尾列 dragged before 名称: no width changes, the order is kept.
    w->StringGrid1->horizontalHeader()->moveSection(4, 2);
    EXPECT_EQ(header(*w), (QStringList{"行号", "尾列", "名称", "数值"}));
    w->close();
  }
  EXPECT_EQ(stored(), (QStringList{"尾列:50", "名称:80", "数值:60"}));
  // A new window builds its columns from the stored order, and the cells move with their captions:
  // the empty 尾列 now comes before 甲.
  auto again = open("测试明细查询");
  EXPECT_EQ(header(*again), (QStringList{"行号", "尾列", "名称", "数值"}));
  EXPECT_EQ(rows(*again), QStringList{"1||甲|1"});
}

// The rights are looked up at the click, not when the window opens: the same window refuses the
// user without rights and then serves the super user.
TEST_F(DetailWindowTest, DisplaySettingsRebuildTheColumnsAndRunAgain) {
  fill({{1, "甲", 1.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "一"}});
  define("进货明细查询", {{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}, {"查询结果", 1, "名称", "name"},
                          {"查询结果", 2, "数值", "v"}, {"查询结果", 3, "尾列", "tail"}});
  actAs(64, "查询员", {});
  auto w = open("进货明细查询");
  w->findChild<QToolButton*>("DisplaySettingsClick")->click();
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  main->UserName = "超级用户";
  messages->clear();
  // This drag is not kept by the settings: the columns are rebuilt afterwards with 名称 ahead of 尾列
  // again.
  w->StringGrid1->horizontalHeader()->moveSection(4, 2);
  QString asked;
  // The answer is queued before the click that opens the dialog, and the click returns only when
  // the dialog has been dealt with.
  script.then([&asked](QWidget* m) {
    auto* s = qobject_cast<TFset*>(m);
    ASSERT_NE(s, nullptr);
    asked = s->LayoutName;
    const auto found = s->CheckListBox1->findItems("数值", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    found.first()->setCheckState(Qt::Unchecked);
    s->SpeedButton19Click();
  });
  w->findChild<QToolButton*>("DisplaySettingsClick")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(asked, "进货明细查询");
  EXPECT_EQ(header(*w), (QStringList{"行号", "名称", "尾列"}));
  EXPECT_EQ(rows(*w), QStringList{"1|甲|一"});
  EXPECT_TRUE(messages->texts().isEmpty());
}

// A definition with only hidden fields has nothing to show: the user gets a single message, and
// the grid is left without fixed columns or rows.
TEST_F(DetailWindowTest, NoResultColumnSaysSoOnce) {
  fill({{1, "甲", 1}});
  define("测试明细查询", {{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}});
  auto w = open("测试明细查询");
  EXPECT_EQ(messages->texts(), QStringList{"请选择查询结果。"});
  EXPECT_EQ(w->StringGrid1->fixedCols(), 0);
  EXPECT_TRUE(rows(*w).isEmpty());
}

// Viewing a document: the same steps from the detail window and from the query window.
class ViewDocumentTest : public DetailWindowTest {
 protected:
  // Three posted documents and a list whose key is the document id. The list's name for 502 is 凭证,
  // which differs from its stored type 会计凭证. The rows go only into the server's table, since the
  // definition reads no other.
  void SetUp() override {
    DetailWindowTest::SetUp();
    accountSetExec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, runner, customerid, agentid, chstoreid, jhstoreid, "
                   "cjmoney, sfmoney, zy) VALUES (501, '零售单', 'LS1', '2024-03-04', 'true', 'false', '超级用户', 0, 0, 0, 0, 10, 10, ''), "
                   "(502, '会计凭证', 'PZ1', '2024-03-04', 'true', 'false', '超级用户', 0, 0, 0, 0, 0, 0, ''), "
                   "(503, '批发单', 'PF1', '2024-03-04', 'true', 'false', '超级用户', 0, 0, 0, 0, 10, 0, '')");
    accountSetExec("DELETE FROM detailfixture");
    accountSetExec("INSERT INTO detailfixture (id, name) VALUES (501, '零售单'), (502, '凭证'), (503, '批发单')");
    define("进货明细查询", {{"查询表名", 0, "", "", "detailfixture"}, {"查询结果", 0, "", "id"}, {"查询结果", 1, "单据名称", "name"},
                            {"排序", 0, "", "", "", "", "", 0, "order by id"}});
  }
  // Queues the answer for the next entry window: it notes the window's name, mode and document id,
  // then closes it. The string is written later, so it must outlive the action that opens the
  // window.
  void expectEntry(QString* opened) {
    script.then([opened](QWidget* m) {
      auto* e = qobject_cast<TFwcheck*>(m);
      ASSERT_NE(e, nullptr) << m->windowTitle().toStdString();
      *opened = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
      e->reject();
    });
  }
};

// The user holds both entry rights, but the sales scope covers only 零售. The sale document 503 is
// therefore refused for its scope, with a message that names 批发, while 501 opens.
TEST_F(ViewDocumentTest, TheEntryKindRightAndScopeDecideWhatOpens) {
  actAs(81, "零售员", {"销售单录入权限", "会计凭证录入权限"}, "零售");
  struct Case {
    int row;
    QString opened;
    QStringList shown;
  } cases[] = {
      {1, "零售单录入|查看|501", {}},
      {2, "会计凭证录入|查看|502", {}},  // 凭证 has no 单: the head's type
      {3, "", {"对不起，您没有批发的权限。"}},
  };
  auto w = open("进货明细查询");
  ASSERT_EQ(rows(*w).size(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    messages->clear();
    w->StringGrid1->setCurrent(w->StringGrid1->fixedCols(), c.row);
    QString opened;
    // An entry window is expected only where the case names one; for a refusal the string stays
    // empty and is compared as such.
    if (!c.opened.isEmpty()) expectEntry(&opened);
    // Enter on the grid, as a clerk does.
    QTest::keyClick(w->StringGrid1, Qt::Key_Return);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(messages->texts(), c.shown);
  }
  // Without the entry right: refused.
  main->UserName = "超级用户";
  // The window opened by the first user is used again, so the refusal shows that the current
  // user's rights count at the time of viewing.
  actAs(82, "库管", {});
  messages->clear();
  w->StringGrid1->setCurrent(w->StringGrid1->fixedCols(), 1);
  w->findChild<QToolButton*>("ViewDocumentClick")->click();
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  // A row below the result: nothing.
  messages->clear();
  w->StringGrid1->setCurrent(w->StringGrid1->fixedCols(), 5);
  w->ViewDocumentClick();
  EXPECT_TRUE(messages->texts().isEmpty());
  main->UserName = "超级用户";
  EXPECT_EQ(script.strays(), 0);
}

// The global Fquery must point at this window before, during and after viewing a document, so it
// is read once while the entry window is still open.
TEST_F(ViewDocumentTest, TheQueryWindowViewsThroughTheSameStepsAndKeepsFquery) {
  auto q = std::make_unique<TFquery>(main.get());
  q->QueryKind = "经营历程查询";
  q->show();
  EXPECT_EQ(Fquery, q.get());
  // A run keeps its whole statement beside CurrentSql: grouping and ordering included.
  EXPECT_TRUE(q->ResultSql.isEmpty());
  q->SpeedButton1Click();
  EXPECT_FALSE(q->CurrentSql.isEmpty());
  EXPECT_TRUE(q->ResultSql.startsWith(q->CurrentSql)) << q->ResultSql.toStdString();
  EXPECT_TRUE(q->ResultSql.contains("order by")) << q->ResultSql.toStdString();
  EXPECT_FALSE(q->ResultLocal);
  widgets::StringGrid* g = q->StringGrid1;
  // The result is replaced by one handmade row, so the test does not depend on what the query
  // found. The fixed columns are dropped while the grid is resized and filled, then set to two,
  // the key and 行号, as the viewing steps expect.
  g->setFixedCols(0);
  g->setColCount(3);
  g->setRowCount(3);
  g->setCell(1, 0, "行号");
  g->setCell(2, 0, "单据名称");
  g->setCell(0, 1, "502");
  g->setCell(1, 1, "1");
  g->setCell(2, 1, "会计凭证");
  g->setFixedCols(2);
  g->setCurrent(2, 1);
  QString opened;
  QWidget* shownDuring = nullptr;
  script.then([&](QWidget* m) {
    shownDuring = Fquery;
    auto* e = qobject_cast<TFwcheck*>(m);
    ASSERT_NE(e, nullptr);
    opened = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
    e->reject();
  });
  // The action is started by its name, the way it is bound to a button, and must end in the same
  // entry window as the detail window opens for document 502.
  q->RunAction("ViewDocumentClick", nullptr);
  EXPECT_EQ(opened, "会计凭证录入|查看|502");
  EXPECT_EQ(shownDuring, q.get());
  EXPECT_EQ(Fquery, q.get());
}

}  // namespace
