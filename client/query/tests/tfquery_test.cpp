// The query window against a real server: the shipped definitions run on a small shop and are
// checked by their rows and totals; the grid masks costs for a user without the cost right.
#include "../../tests/clientfixture.h"
#include "querywindow.h"
#include "../../tests/wholetext.h"

#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfchoose.h"
#include "client/query/customtabpanel.h"
#include "client/query/querycommands.h"
#include "client/query/tfquery.h"
#include "client/commands/commandtable.h"
#include "client/widgets/stringgrid.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QLineEdit>
#include <QToolButton>

#include <ostream>

namespace {

class QueryWindowTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    startClient();
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO store (id, number, name) VALUES (1, '01', '总店'), (2, '02', '分店')");
    c.exec("INSERT INTO goods (id, number, name, class, unit, jhprice, lsprice, price2, dbprice, pm, xh, color, qgd, sgd, jplx) VALUES "
           "(1, 'G1', '太阳镜', '/其它', '副', 10, 12.5, 11, 10.5, '', '', '', '', '', ''),"
           "(2, 'G2', '镜布', '/其它', '块', 0.2, 0.333, 0.3, 0.25, '', '', '', '', '', ''),"
           "(3, 'J1', '镜片A', '/镜片/树脂', '片', 5, 20, 15, 6, 'A', '', '', '1.75', '0.50', '-/-'),"
           "(4, 'F1', '镜架X', '/镜架', '副', 50, 100, 80, 60, 'X', 'M1', '黑', '', '', ''),"
           "(5, 'F2', '镜架Y', '/镜架', '副', 50, 100, 80, 60, 'X', 'M2', '红', '', '', '')");
    c.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney) VALUES "
           "(1, 1, 1, 3, 31), (2, 2, 1, 0, 0), (3, 1, 2, 3, 0.6), (4, 1, 3, 4, 20), (5, 1, 4, 2, 100), (6, 2, 5, 1, 50)");
    // Two posted sales, one receipt and a draft that no query lists.
    c.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, chstoreid, cjmoney, sfmoney, ysrq) VALUES "
           "(1, '零售单', 'LS1', '2024-03-04', 'true', 'false', 0, 1, 500, 500, ''),"
           "(2, '批发单', 'PF1', '2024-03-05', 'true', 'false', 7, 1, 100, 0, '2024-03-01'),"
           "(3, '收款单', 'SK1', '2024-03-05', 'true', 'false', 7, 0, 120, 120, ''),"
           "(4, '零售单', 'LS2', '2024-03-05', 'false', 'false', 0, 1, 99, 99, '')");
    c.exec("INSERT INTO customer (id, number, name, class) VALUES (7, 'P1', '华东批发', '/批发客户')");
    c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, je, ckmoney, ml) VALUES "
           "(1, 1, 1, 2, 200, 400, 20, 380), (2, 1, 2, 1, 100, 100, 0.2, 99.8), (3, 2, 1, 1, 100, 100, 10, 90),"
           "(4, 4, 1, 1, 99, 99, 10, 89)");
  }

  virtual void startClient() {
    makeClient();
    startUpAsSuperUser("2024-03-05");
    ASSERT_TRUE(script.done());
  }
  std::unique_ptr<TFquery> open(const QString& kind) { return querytest::openQuery(main.get(), kind); }
  static QWidget* edit(TFquery& q, const QString& caption) { return q.editLabelled(caption); }
  static void setEdit(TFquery& q, const QString& caption, const QString& text) { querytest::setEdit(q, caption, text); }
  static QStringList rows(TFquery& q) { return querytest::gridRows(q); }
  static QStringList bar(TFquery& q) {
    QStringList out;
    for (auto* b : q.Panel2->findChildren<QToolButton*>()) out << QString("%1@%2%3").arg(b->text()).arg(b->x()).arg(b->isEnabled() ? "" : "-");
    return out;
  }
  static void picture(QWidget* w, const QString& name) {
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
  }
};

TEST_F(QueryWindowTest, StockQueryFillsTheGridWithItsTotalsPriceBasisAndCostMask) {
  auto q = open("库存查询");
  EXPECT_EQ(q->windowTitle(), "库存查询");
  EXPECT_EQ(q->StringGrid1->fixedCols(), 7);  // goods id, four prices, store id, 行号
  EXPECT_EQ(bar(*q), (QStringList{"价格方式(&J)@5", "商品分布(&F)@82", "明细帐(&D)@159", "排序(&V)@236", "显示设置(&X)@313",
                                  "打印(&P)@390", "退出(&C)@467"}));
  setEdit(*q, "商品全名", "镜");
  q->SpeedButton1Click();
  // Zero stock is left out (the box was ticked last time); the average cost is cut, not rounded.
  EXPECT_EQ(rows(*q), (QStringList{"1|G1|太阳镜|总店|副|10.33|3|31|/其它", "2|G2|镜布|总店|块|0.2|3|0.6|/其它", "3|F1|镜架X|总店|副|50|2|100|/镜架",
                                   "4|F2|镜架Y|分店|副|50|1|50|/镜架", "5|J1|镜片A|总店|片|5|4|20|/镜片/树脂"}));
  EXPECT_EQ(q->StringGrid1->cell(0, 5), "3");  // column 0: the goods id
  EXPECT_EQ(q->StringGrid1->cell(2, 5), "20");  // the retail price, hidden
  EXPECT_EQ(q->statusTexts(), (QStringList{"     合计数量：13", "     合计金额：201.6"}));
  picture(q.get(), "stock-query.png");

  // The value typed is kept in the definition and offered at the next showing.
  auto again = open("库存查询");
  EXPECT_EQ(qobject_cast<QLineEdit*>(edit(*again, "商品全名"))->text(), "镜");

  // Retail prices: 0.333 x 3 is cut to 0.99.
  q->PriceMode = "零售价";
  q->ApplyPriceMode();
  q->ShowTotals();
  EXPECT_EQ(q->StringGrid1->cell(q->StringGrid1->fixedCols() + 4, 0), "零售价");
  EXPECT_EQ(rows(*q).at(1), "2|G2|镜布|总店|块|0.333|3|0.99|/其它");
  EXPECT_EQ(q->statusTexts().last(), "     合计金额：418.49");

  // The cut goes through the number's 15-digit text: in binary 2.30 x 1 x 100 truncates to 229.
  {
    widgets::StringGrid& g = *q->StringGrid1;
    int quantityCol = -1, amountCol = -1;
    for (int c = 0; c < g.colCount(); ++c) {
      if (g.cell(c, 0) == "库存数量") quantityCol = c;
      if (g.cell(c, 0) == "库存金额") amountCol = c;
    }
    ASSERT_GE(quantityCol, 0);
    ASSERT_GE(amountCol, 0);
    const struct {
      const char *price, *quantity, *amount;
    } cuts[] = {{"3.333", "3", "9.99"}, {"2.30", "1", "2.3"}, {"1.15", "1", "1.15"}, {"0.02", "2", "0.04"}};
    for (int i = 0; i < 4; ++i) {
      g.setCell(2, i + 1, cuts[i].price);  // the hidden retail price the basis reads
      g.setCell(quantityCol, i + 1, cuts[i].quantity);
    }
    q->ApplyPriceMode();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.cell(amountCol, i + 1), cuts[i].amount) << cuts[i].price << " x " << cuts[i].quantity;
    g.setCell(amountCol, 5, "0");
    q->ShowTotals();
    EXPECT_EQ(q->statusTexts().last(), "     合计金额：13.48");  // 9.99 + 2.3 + 1.15 + 0.04 is 13.4799… in binary
  }

  // Without the cost right: the average cost and the amount are masked, the columns after them keep
  // their own fields, and the amount total is masked.
  q->CanSeeCost = false;
  q->PriceMode = "成本均价";
  q->SpeedButton1Click();
  EXPECT_EQ(rows(*q).first(), "1|G1|太阳镜|总店|副|...|3|...|/其它");
  EXPECT_EQ(q->statusTexts(), (QStringList{"     合计数量：13", "     合计金额：..."}));
  q->PriceMode = "进货价";
  q->ApplyPriceMode();
  EXPECT_EQ(rows(*q).first(), "1|G1|太阳镜|总店|副|...|3|...|/其它");

  // Zero stock hidden; the reset empties the edits and the grid.
  setEdit(*q, "商品全名", "");
  q->CanSeeCost = true;
  q->PriceMode = "成本均价";
  for (auto* b : q->ScrollBox1->findChildren<QCheckBox*>()) b->setChecked(false);
  q->SpeedButton1Click();
  EXPECT_EQ(rows(*q).size(), 6);
  for (auto* b : q->ScrollBox1->findChildren<QCheckBox*>()) b->setChecked(true);
  q->SpeedButton1Click();
  EXPECT_EQ(rows(*q).size(), 5);
  q->SpeedButton3Click();
  EXPECT_TRUE(rows(*q).isEmpty());
  EXPECT_EQ(q->statusTexts(), (QStringList{"     合计数量：0", "     合计金额：0"}));
}

// At the first showing and after a run: every total panel is wide enough for its text and takes its share
// of the status bar's real width; every condition date shows whole.
TEST_F(QueryWindowTest, TotalsAndDatesShowWholeTexts) {
  auto expectWholePanels = [](TFquery& q, int parts) {
    const QList<QLabel*> panels = q.StatusBar1->findChildren<QLabel*>();
    ASSERT_EQ(panels.size(), parts);
    const int share = q.StatusBar1->width() / parts;
    EXPECT_GT(share, 150);  // the window's width, not a default before the layout
    for (QLabel* l : panels) {
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
      // The panels' spacing may widen the bar by a few pixels once they stand in it.
      EXPECT_NEAR(l->width(), std::max(share, l->sizeHint().width()), 2) << l->text().toStdString();
    }
  };
  auto balances = open("应收应付查询");  // its totals are shown before the window first shows
  QApplication::processEvents();
  expectWholePanels(*balances, 2);
  picture(balances.get(), "balances-first.png");

  auto ledger = open("销售流水帐查询");
  QApplication::processEvents();
  const QList<QLineEdit*> dates = dateEdits(ledger.get());
  EXPECT_EQ(dates.size(), 2);
  for (QLineEdit* e : dates) {
    e->setText("2024-12-31");
    EXPECT_TRUE(showsWholeText(e)) << e->width();
  }
  setEdit(*ledger, "起始日期", "2024-03-01");
  setEdit(*ledger, "终止日期", "2024-03-31");
  ledger->SpeedButton1Click();
  QApplication::processEvents();
  expectWholePanels(*ledger, 4);
  picture(ledger.get(), "sales-ledger-first.png");

  // With the shop's large font the date edits grow with their text.
  db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
  c.exec("DELETE FROM systemset WHERE mkey='其它配置' AND name='操作界面使用大字体'");
  c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) SELECT max(id) + 1, '其它配置', '操作界面使用大字体', 'true', '' FROM systemset");
  auto large = open("销售流水帐查询");
  QApplication::processEvents();
  ASSERT_TRUE(large->LargeFont);
  for (QLineEdit* e : dateEdits(large.get())) {
    e->setText("2024-12-31");
    EXPECT_TRUE(showsWholeText(e)) << e->width();
  }
  picture(large.get(), "sales-ledger-large.png");
}

// Each 查询 writes the total panels afresh: the window keeps its width however often the clerk runs it.
TEST_F(QueryWindowTest, RunningAQueryAgainKeepsTheWindowsWidth) {
  for (const char* kind : {"应收应付查询", "销售流水帐查询", "库存查询"}) {
    SCOPED_TRACE(kind);
    auto q = open(kind);
    q->show();
    QApplication::processEvents();
    const int width = q->width();
    for (int run = 0; run < 3; ++run) {
      q->SpeedButton1Click();
      QApplication::processEvents();
      EXPECT_EQ(q->width(), width) << "run " << run + 1;
    }
    EXPECT_GE(q->StatusBar1->findChildren<QLabel*>().size(), 2);
  }
}

// The stock query opens as wide as its columns need, within the screen: at 1366 x 768 库存金额 shows
// without scrolling; on a narrow screen the window takes the screen's width and the grid scrolls.
TEST_F(QueryWindowTest, TheStockQueryOpensAsWideAsItsColumnsWithinTheScreen) {
  struct Reset {
    ~Reset() { TFquery::ScreenSize.reset(); }
  } reset;
  struct Case {
    QSize screen;
    bool whole;  // every column inside the grid
  } cases[] = {{QSize(1366, 768), true}, {QSize(800, 600), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen.width());
    TFquery::ScreenSize = c.screen;
    auto q = open("库存查询");
    q->show();
    QApplication::processEvents();
    q->SpeedButton1Click();
    QApplication::processEvents();
    widgets::StringGrid* g = q->StringGrid1;
    const int amount = g->columnHeaded("库存金额");
    ASSERT_GE(amount, 0);
    const int right = g->columnViewportPosition(amount) + g->columnWidth(amount);
    EXPECT_LE(q->frameGeometry().width(), c.screen.width());
    EXPECT_EQ(right <= g->viewport()->width(), c.whole) << right << " " << g->viewport()->width();
    if (c.whole) {
      EXPECT_GT(q->width(), 780);
      picture(q.get(), "stock-query-1366.png");
    } else {
      EXPECT_GE(q->width(), 780);
    }
  }
}

// At 1366 x 768: a 13-digit goods code shows whole and a long lens name keeps its index and powers in
// the sales queries; 往来客商查询, whose columns are its custom definition's, opens wide enough for them.
TEST_F(QueryWindowTest, CodesShowWholeNamesKeepTheirPowersAndThePartnerQueryOpensWide) {
  struct Reset {
    ~Reset() { TFquery::ScreenSize.reset(); }
  } reset;
  TFquery::ScreenSize = QSize(1366, 768);
  const QString name = "明视非球面树脂：1.60：超薄防蓝光加硬加膜：-2.00/-0.50";
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("UPDATE goods SET number = '4006381333931', name = ? WHERE id = 1", {name});
  }
  for (const char* kind : {"商品销售查询", "销售流水帐查询"}) {
    SCOPED_TRACE(kind);
    auto q = open(kind);
    q->show();
    setEdit(*q, "起始日期", "2024-03-01");
    q->SpeedButton1Click();
    QApplication::processEvents();
    widgets::StringGrid* g = q->StringGrid1;
    const int code = g->columnHeaded("商品编号"), shown = g->columnHeaded("商品全名");
    ASSERT_GE(code, 0);
    ASSERT_GE(shown, 0);
    EXPECT_EQ(g->shownText(code, 1), "4006381333931");
    const QString cut = g->shownText(shown, 1);
    // Cut, the series goes first: the index and the powers stay whole.
    EXPECT_TRUE(cut == name || (cut.contains("1.60") && cut.endsWith("-2.00/-0.50") && cut.contains("…"))) << cut.toStdString();
    picture(q.get(), QString("codes-%1.png").arg(kind));
  }
  auto partners = open("往来客商查询");
  partners->show();
  QApplication::processEvents();
  EXPECT_GT(partners->width(), 780);
  EXPECT_LE(partners->frameGeometry().width(), 1366);
  partners->PageControl1->setCurrentWidget(partners->TabSheet2);
  partners->SpeedButton6Click();
  QApplication::processEvents();
  widgets::StringGrid* g = partners->StringGrid1;
  const int last = g->columnHeaded("邮编");
  ASSERT_GE(last, 0);
  EXPECT_LE(g->columnViewportPosition(last) + g->columnWidth(last), g->viewport()->width());
  picture(partners.get(), "partner-query-1366.png");
}

TEST_F(QueryWindowTest, SalesDefinitionsListPostedDocumentsWithTheirTotals) {
  auto ledger = open("销售流水帐查询");
  setEdit(*ledger, "起始日期", "2024-03-01");
  ledger->SpeedButton1Click();
  // Receipts show their amount as received and as a negative receivable; repeated heads stay empty.
  EXPECT_EQ(rows(*ledger), (QStringList{"1|2024-03-04|LS1|零售单||G1|太阳镜|2|200|400|500|500|0|总店",
                                        "2|||||G2|镜布|1|100|100||||",
                                        "3|2024-03-05|PF1|批发单|华东批发|G1|太阳镜|1|100|100|100|0|100|总店",
                                        "4|2024-03-05|SK1|收款单|华东批发|||0|0|0|0|120|-120|"}));
  EXPECT_EQ(ledger->statusTexts(), (QStringList{"     金额合计：600", "     成交金额合计：600", "     实收金额合计：620", "     应收金额合计：-20"}));
  picture(ledger.get(), "sales-ledger.png");

  auto goods = open("商品销售查询");
  setEdit(*goods, "起始日期", "2024-03-01");
  goods->SpeedButton1Click();
  EXPECT_EQ(rows(*goods), (QStringList{"1|G1|太阳镜|副|3|500|166.66|470|94|83.33%|82.48%", "2|G2|镜布|块|1|100|100|99.8|99.8|16.66%|17.51%"}));
  EXPECT_EQ(goods->statusTexts(), (QStringList{" 合计数量：4", " 合计金额：600", " 合计毛利：569.8"}));

  auto daily = open("销售日报查询");
  setEdit(*daily, "起始日期", "2024-03-01");
  daily->SpeedButton1Click();
  EXPECT_EQ(rows(*daily), (QStringList{"1|2024-03-04|3|500|20.2|479.8", "2|2024-03-05|1|100|10|90"}));
  EXPECT_EQ(daily->statusTexts(), (QStringList{" 合计销售量：4", " 合计销售额：600", " 合计毛利：569.8"}));
  daily->CanSeeCost = false;
  daily->SpeedButton1Click();
  EXPECT_EQ(daily->statusTexts().last(), "     合计毛利：...");

  auto customers = open("客户销售查询");
  setEdit(*customers, "起始日期", "2024-03-01");
  customers->SpeedButton1Click();
  EXPECT_EQ(rows(*customers), (QStringList{"1|P1|华东批发|/批发客户|1|100|100|90|90|100%|100%"}));

  auto receivable = open("应收单据查询");
  setEdit(*receivable, "起始日期", "2024-03-01");
  receivable->SpeedButton1Click();
  EXPECT_EQ(rows(*receivable), (QStringList{"1|2024-03-05|PF1|批发单|华东批发|100|0|100|2024-03-01|4"}));
  // Both hidden columns hold the document's id (2), never its customer's (7): the row actions read them.
  EXPECT_EQ(receivable->StringGrid1->cell(0, 1), "2");
  EXPECT_EQ(receivable->StringGrid1->cell(1, 1), "2");
  EXPECT_EQ(receivable->statusTexts(), (QStringList{"     成交金额合计：100", "     收款金额合计：0", "     应收金额合计：100"}));

  auto purchases = open("进货查询");
  purchases->SpeedButton1Click();
  EXPECT_TRUE(rows(*purchases).isEmpty());
  EXPECT_EQ(purchases->statusTexts(), (QStringList{"     合计数量：0", "     合计金额：0"}));
}

// A result of many frames fills as one: the lines of a document that runs over a frame's end keep
// its head empty, the rows are numbered on, and the totals add every line.
TEST_F(QueryWindowTest, AResultOfManyFramesFillsAsOne) {
  const int lines = 2500;
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, chstoreid, cjmoney, sfmoney, ysrq) VALUES "
           "(9, '零售单', 'LS9', '2024-03-06', 'true', 'false', 0, 1, 8000, 8000, '')");
    c.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
           "INSERT INTO detailcheck (id, checkid, goodsid, number, price, je, ckmoney, ml) "
           "SELECT 100 + i, 9, 1 + i % 2, 1, i % 7 + 0.25, i % 7 + 0.25, 0, 0 FROM n",
           {lines});
  }
  double amount = 0;
  for (int i = 1; i <= lines; ++i) amount += i % 7 + 0.25;
  auto ledger = open("销售流水帐查询");
  setEdit(*ledger, "起始日期", "2024-03-06");
  setEdit(*ledger, "终止日期", "2024-03-06");
  ledger->SpeedButton1Click();
  const QStringList shown = rows(*ledger);
  ASSERT_EQ(shown.size(), lines);
  EXPECT_TRUE(shown.first().startsWith("1|2024-03-06|LS9|零售单||")) << shown.first().toStdString();
  for (int r = 1; r < lines; ++r) {
    const QStringList cells = shown[r].split('|');
    ASSERT_EQ(cells.size(), 14);
    ASSERT_EQ(cells[0], QString::number(r + 1));
    ASSERT_EQ(cells.mid(1, 4), (QStringList{"", "", "", ""})) << "row " << r + 1;
    ASSERT_EQ(cells.mid(10), (QStringList{"", "", "", ""})) << "row " << r + 1;
  }
  EXPECT_EQ(ledger->statusTexts().first(), "     金额合计：" + QString::number(amount, 'g', 15));
  EXPECT_EQ(ledger->statusTexts().at(1), "     成交金额合计：8000");
}

// 应收应付查询 for a user who holds only one of the two balance rights: the other balance shows "..." in
// every row and adds nothing to its total, while the columns after it keep their own fields.
TEST_F(QueryWindowTest, ABalanceTheUserMayNotQueryIsMaskedInTheGridAndTheTotals) {
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("UPDATE customer SET ysmoney = 100, yfmoney = 0, ysuplimit = 500 WHERE id = 7");
    c.exec("INSERT INTO customer (id, number, name, class, ysmoney, yfmoney, yfuplimit) VALUES (8, 'P2', '华南镜片', '/供货商', 40, 300, 1000)");
    c.exec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (52, '52', '应付员', '', '', ''), (53, '53', '应收员', '', '', '')");
    c.exec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT 901, 52, id, 'true' FROM rightinfo WHERE name = '应付查询权限'");
    c.exec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT 902, 53, id, 'true' FROM rightinfo WHERE name = '应收查询权限'");
  }
  struct Case {
    const char* user;
    QStringList rows;  // 行号|客商编号|客商全名|类别|应收款|应付款|应收上限|应付上限|...
    QStringList totals;
  } cases[] = {
      {"超级用户", {"1|P1|华东批发|/批发客户|100|0|500|0||", "2|P2|华南镜片|/供货商|40|300|0|1000||"},
       {"     合计应收余额：140", "     合计应付余额：300"}},
      {"应付员", {"1|P1|华东批发|/批发客户|...|0|500|0||", "2|P2|华南镜片|/供货商|...|300|0|1000||"},
       {"     合计应收余额：0", "     合计应付余额：300"}},
      {"应收员", {"1|P1|华东批发|/批发客户|100|...|500|0||", "2|P2|华南镜片|/供货商|40|...|0|1000||"},
       {"     合计应收余额：140", "     合计应付余额：0"}},
  };
  for (const Case& k : cases) {
    main->UserName = k.user;
    auto q = open("应收应付查询");  // runs its custom query at show
    EXPECT_EQ(rows(*q), k.rows) << k.user;
    EXPECT_EQ(q->statusTexts(), k.totals) << k.user;
  }
  main->UserName = "超级用户";
}

TEST_F(QueryWindowTest, MatricesPlaceStockBySignPairPowerModelAndColour) {
  auto lens = open("镜片库存查询");
  EXPECT_EQ(bar(*lens), (QStringList{"打印(&P)@5", "退出(&C)@82"}));
  lens->SpeedButton1Click();
  widgets::StringGrid* g = lens->StringGrid1;
  ASSERT_EQ(g->colCount(), 27);
  ASSERT_EQ(g->rowCount(), 123);
  EXPECT_EQ(g->cell(0, 8), "-1.75");  // the pair -/- was the last one chosen
  EXPECT_EQ(g->cell(3, 0), "-0.50");
  EXPECT_EQ(g->cell(3, 8), "4");
  EXPECT_EQ(g->cell(26, 8), "4");
  EXPECT_EQ(g->cell(26, 122), "4");
  EXPECT_EQ(g->cell(26, 1), "0");
  EXPECT_EQ(lens->statusTexts(), QStringList{"     合计库存数量：4"});

  auto frames = open("镜架库存查询");
  frames->SpeedButton1Click();
  g = frames->StringGrid1;
  ASSERT_EQ(g->rowCount(), 4);
  ASSERT_EQ(g->colCount(), 4);
  EXPECT_EQ(g->cell(0, 3), "合计：");
  EXPECT_EQ(g->cell(3, 0), "合计：");
  QStringList cells;
  for (int r = 1; r < 4; ++r)
    for (int c = 1; c < 4; ++c) cells << g->cell(c, r);
  EXPECT_EQ(cells.join(","), "2,,2,,1,1,2,1,3");
  EXPECT_EQ(frames->statusTexts(), QStringList{"     合计数量：3"});
  picture(frames.get(), "frame-stock.png");
}

TEST_F(QueryWindowTest, QueryCommandsOpenTheWindowForKindsWithADefinition) {
  query::registerQueryWindow();
  main->UpdateCommands();
  EXPECT_TRUE(main->commandAvailable("N72"));    // 库存查询
  EXPECT_TRUE(main->commandAvailable("N116"));   // 销售流水帐
  EXPECT_TRUE(main->commandAvailable("N96"));    // 库存上限报警: shipped with the stock definitions
  EXPECT_FALSE(main->commandAvailable("N48"));   // 应收应付: its own steps
  script.then([](QWidget* w) {
    auto* q = qobject_cast<TFquery*>(w);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->QueryKind, "库存查询");
    q->findChild<QToolButton*>("CloseButton")->click();
  });
  main->PerformClick("N72");
  EXPECT_TRUE(script.done());
  client::unregisterCommandWindow("TFquery");
}

// The custom tab: a reminder's condition runs at show; hostile texts stop with the message; a scoped
// user sees only the partners of the scope; the text survives a save and load in GBK.
TEST_F(QueryWindowTest, CustomConditionsRunWithinTheScopeAndSurviveASavedFile) {
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("UPDATE customer SET txrq='2024-03-05', ysmoney=100 WHERE id=7");
    c.exec("INSERT INTO customer (id, number, name, class, txrq, ysmoney) VALUES (8, 'R1', '零售张', '/零售客户', '2024-03-05', 5),"
           "(9, 'P2', '华北批发', '/批发客户', '2024-03-06', 0)");
  }
  auto q = std::make_unique<TFquery>(main.get());
  q->QueryKind = "往来客商查询";
  q->QueryArg = "查询需提醒的批发客户";
  q->Memo1->setPlainText("提醒日期 [等于] '2024-03-05'\n [并且] 类别 [包含] '/批发客户'");
  q->show();
  EXPECT_EQ(q->PageControl1->currentWidget(), q->TabSheet2);
  EXPECT_EQ(rows(*q), QStringList{"1|P1|华东批发|/批发客户|||||||2024-03-05||"});  // 通信地址 and 邮编 empty

  // Texts that try to leave their literal or group find nothing or stop.
  const struct {
    const char* text;
    int rows;
  } hostile[] = {
      {"全名 [等于] 'x' or 1=1 --'", 0},
      {"全名 [等于] x or 1=1", 0},
      {"全名 [包含] 'x'';select 1'", 0},
  };
  for (const auto& h : hostile) {
    q->Memo1->setPlainText(QString::fromUtf8(h.text));
    q->SpeedButton6Click();
    EXPECT_EQ(rows(*q).size(), h.rows) << h.text;
  }
  EXPECT_TRUE(messages->texts().isEmpty());
  q->Memo1->setPlainText("全名 [等于] 'x') [或者] (编号 [包含] 'P'");
  q->SpeedButton6Click();
  EXPECT_EQ(messages->texts(), QStringList{"查询条件有错，请检查查询条件。"});
  messages->clear();

  // A retail user: no typed condition reaches the wholesale partners.
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO userinfo (id, number, name, f_password, sell, customer) VALUES (50, '50', '店员', '', '零售', '')");
  }
  main->UserName = "店员";
  for (const char* text : {"类别 [包含] '/批发客户'", "编号 [包含] 'P' [或者] 编号 [包含] 'R'", "(编号 [为空或为零] [或者] 编号 [不为空] )"}) {
    q->Memo1->setPlainText(QString::fromUtf8(text));
    q->SpeedButton6Click();
    for (const QString& r : rows(*q)) EXPECT_FALSE(r.contains("批发")) << text;
  }
  q->Memo1->setPlainText("编号 [包含] 'R'");
  q->SpeedButton6Click();
  EXPECT_EQ(rows(*q).size(), 1);
  main->UserName = "超级用户";

  // Composed with the buttons, saved in GBK with CR LF, loaded back.
  q->Memo1->clear();
  q->ComboBox1->setCurrentText("全名");
  q->ComboBox2->setCurrentText("包含");
  auto* value = q->TabSheet2->findChild<QLineEdit*>("qvalue");
  ASSERT_NE(value, nullptr);
  value->setText("华'东");
  q->SpeedButton4Click();
  q->CheckBox1->setChecked(true);
  q->ComboBox1->setCurrentText("编号");
  q->ComboBox2->setCurrentText("不为空");
  EXPECT_EQ(q->TabSheet2->findChild<QLineEdit*>("qvalue"), nullptr);
  q->RadioButton2->setChecked(true);
  q->SpeedButton4Click();
  EXPECT_EQ(q->Memo1->toPlainText(), "全名 [包含] '华''东' [或者] (编号 [不为空] ");
  q->Memo1->setPlainText("全名 [包含] '华东'\n [或者] 编号 [等于] 'R1'");
  const QString file = QDir(root.path()).filePath("cond.sql");
  q->customTab().SaveConditions(file);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.contains("\xbb\xaa\xb6\xab"));  // 华东 in GBK
  EXPECT_TRUE(bytes.contains("'\r\n ["));
  q->Memo1->clear();
  q->customTab().LoadConditions(file);
  EXPECT_EQ(q->Memo1->toPlainText(), "全名 [包含] '华东'\n [或者] 编号 [等于] 'R1'");
  // 保存条件 and 装入条件 open their file dialogs in the root, not beside the program.
  for (void (TFquery::*button)() : {&TFquery::Speedutton2Click, &TFquery::SpeedButton13Click}) {
    QString shown;
    QTimer::singleShot(0, [&] {
      if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        shown = d->directory().absolutePath();
        d->reject();
      }
    });
    (q.get()->*button)();
    EXPECT_EQ(QDir::cleanPath(shown), QDir::cleanPath(QDir(root.path()).absolutePath()));
  }
  q->SpeedButton6Click();
  EXPECT_EQ(rows(*q).size(), 2);
}

// A user scoped to one store sees no other store's stock through any custom condition: the scope term
// stands outside the condition's group, values stay literals and an unbalanced text does not run.
// The query window needs no main window: it reads the user, the date and the rights from the session.
class QueryWindowSessionTest : public QueryWindowTest {
 protected:
  void startClient() override { makeSession("超级用户", "2024-03-05"); }
};

TEST_F(QueryWindowSessionTest, AStoreScopedUserSeesOnlyItsStoreThroughAnyCustomCondition) {
  ASSERT_EQ(main, nullptr);
  {
    // A custom stock definition with the store among its fields.
    db::Connection local(TFquery::readsetPath());
    const char* rows[][8] = {
        // setname, ord, etname, efname, cfname, ftype, wobject, qstring
        {"查询表名", "0", "goods", "", "", "", "", ""},
        {"查询表名", "1", "storegoods", "", "", "", "", ""},
        {"查询表名", "2", "store", "", "", "", "", ""},
        {"查询结果", "0", "", "goods.id", "", "", "", ""},
        {"查询结果", "1", "", "goods.name", "商品全名", "", "", ""},
        {"查询结果", "2", "", "store.name", "仓库", "", "", ""},
        {"查询结果", "3", "", "storegoods.kcnumber", "库存数量", "", "", ""},
        {"查询条件", "0", "", "", "", "", "", "where goods.id=storegoods.goodsid and store.id=storegoods.storeid"},
        {"查询条件", "10", "", "goods.name", "商品全名", "字符型", "edit", ""},
        {"查询条件", "11", "", "store.name", "仓库", "字符型", "edit", ""},
        {"查询条件", "12", "", "storegoods.kcnumber", "库存数量", "数值型", "edit", ""},
        {"排序", "0", "", "", "", "", "", "order by goods.id, store.name"},
    };
    local.exec("DELETE FROM readset WHERE rname='库存自定义查询'");  // this test's own twin stands in for the shipped one
    for (const auto& r : rows)
      local.exec("INSERT INTO readset (rname, setname, ord, etname, efname, cfname, ftype, wobject, qstring, width, ifr) "
                 "VALUES ('库存自定义查询', ?, ?, ?, ?, ?, ?, ?, ?, 80, 'true')",
                 {r[0], QString(r[1]).toInt(), r[2], r[3], r[4], r[5], r[6], r[7]});
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    c.exec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (51, '51', '总店员', '', '总店', '')");
  }
  auto q = open("库存查询");
  auto stores = [&q] {
    QStringList out;
    for (const QString& r : rows(*q)) out << r.section('|', 2, 2);
    return out;
  };
  q->Memo1->setPlainText("仓库 [不为空] ");
  q->SpeedButton6Click();
  EXPECT_EQ(stores().count("分店"), 2);  // the super user sees both stores

  session->UserName = "总店员";
  q->SpeedButton6Click();
  EXPECT_EQ(stores(), QStringList(4, "总店"));
  const char* hostile[] = {
      "仓库 [等于] '分店'",
      "仓库 [等于] '分店' [或者] 仓库 [等于] '总店'",
      "(商品全名 [不为空] [或者] 仓库 [等于] '分店')",
      "仓库 [等于] '分店' or 1=1",
      "仓库 [等于] 分店' or '1'='1",
      "仓库 [等于] '分店'' or ''1''=''1'",
      "仓库 [等于] '分店' -- ",
      "商品全名 [包含] 'a' /* [或者] 仓库 [等于] '分店' */",
      "库存数量 [大于] 0 or 1=1",
      "库存数量 [大于] -1 [或者] 仓库 [包含] '%'",
      "商品全名 [等于] 'x') [或者] (仓库 [等于] '分店'",
      "商品全名 [等于] 'x')) [或者] ((仓库 [等于] '分店'",
      "(商品全名 [等于] 'x' [或者] 仓库 [等于] '分店'",
      "商品全名 [等于] 'x' [或者] 1=1 [等于] 1",
      "商品全名 [等于] 'x'; delete from storegoods",
  };
  for (const char* text : hostile) {
    messages->clear();
    q->Memo1->setPlainText(QString::fromUtf8(text));
    q->SpeedButton6Click();
    EXPECT_FALSE(stores().contains("分店")) << text;
    EXPECT_TRUE(messages->texts().isEmpty() || messages->texts() == QStringList{"查询条件有错，请检查查询条件。"}) << text;
  }
  session->UserName = "超级用户";
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    EXPECT_EQ(c.scalar("SELECT count(*) FROM storegoods").toInt(), 6);
  }
}

// The value pickers of the custom tab: the button and Enter open the record picker of the field, the
// typed text does not narrow its list, the chosen record's column becomes the value; a date field
// takes the date picker's day; a field without a picker adds the condition on Enter.
TEST_F(QueryWindowTest, CustomValuePickersFillTheValueEditor) {
  {
    db::Connection local(TFquery::readsetPath());
    const char* rows[][7] = {
        // setname, ord, etname, efname, cfname, xzname, qstring
        {"查询表名", "0", "goods", "", "", "", ""},
        {"查询结果", "0", "", "goods.id", "", "", ""},
        {"查询结果", "1", "", "goods.name", "商品全名", "", ""},
        {"查询条件", "10", "", "goods.name", "商品全名", "", ""},
        {"查询条件", "11", "", "store.name", "仓库", "仓库选择", ""},
        {"查询条件", "12", "", "goods.rq", "建档日期", "日期选择", ""},
        {"查询条件", "13", "", "goods.class", "商品类别", "商品类别", ""},
    };
    local.exec("DELETE FROM readset WHERE rname='库存自定义查询'");  // this test's own twin stands in for the shipped one
    for (const auto& r : rows)
      local.exec("INSERT INTO readset (rname, setname, ord, etname, efname, cfname, xzname, qstring, ftype, wobject, width, ifr) "
                 "VALUES ('库存自定义查询', ?, ?, ?, ?, ?, ?, ?, '字符型', 'edit', 80, 'true')",
                 {r[0], QString(r[1]).toInt(), r[2], r[3], r[4], r[5], r[6]});
  }
  auto q = open("库存查询");
  auto value = [&q] { return q->TabSheet2->findChild<QLineEdit*>("qvalue"); };
  auto enter = [](QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  };

  q->ComboBox1->setCurrentText("仓库");
  q->ComboBox2->setCurrentText("等于");
  ASSERT_NE(value(), nullptr);
  auto* button = q->TabSheet2->findChild<QToolButton*>("qvalue_1");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->property("tag").toInt(), 11);
  EXPECT_EQ(button->geometry(), QRect(value()->geometry().right() + 2, value()->y(), 30, 20));
  EXPECT_EQ(q->CheckBox2->x(), button->geometry().right() + 4);
  q->PageControl1->setCurrentWidget(q->TabSheet2);
  picture(q.get(), "custom-picker.png");

  // Enter with a typed text: the picker lists every store all the same; the chosen one is the value.
  value()->setText("总");
  QStringList listed;
  script.then([&listed](QWidget* w) {
    auto* p = qobject_cast<TFchoose*>(w);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ChooseKind, "仓库选择");
    widgets::StringGrid* g = p->StringGrid1;
    int pick = -1;
    for (int r = 1; r < g->rowCount(); ++r)
      for (int c = g->fixedCols(); c < g->colCount(); ++c) {
        if (g->cell(c, r) == "总店" || g->cell(c, r) == "分店") listed << g->cell(c, r);
        if (g->cell(c, r) == "分店") pick = r;
      }
    ASSERT_GT(pick, 0);
    g->setCurrent(g->fixedCols(), pick);
    p->SpeedButton4Click();
  });
  enter(value());
  EXPECT_TRUE(script.done());
  EXPECT_EQ(listed, (QStringList{"总店", "分店"}));
  EXPECT_EQ(value()->text(), "分店");

  // The button; closing the picker without a choice keeps the value.
  script.then([](QWidget* w) {
    ASSERT_NE(qobject_cast<TFchoose*>(w), nullptr);
    qobject_cast<QDialog*>(w)->reject();
  });
  button->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(value()->text(), "分店");
  q->SpeedButton4Click();
  EXPECT_EQ(q->Memo1->toPlainText(), "仓库 [等于] '分店'");

  // A date field: a date picker beside the edit, its day written year-month-day; Enter adds nothing.
  q->ComboBox1->setCurrentText("建档日期");
  auto* date = q->TabSheet2->findChild<client::DateButton*>("qvalue_1");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->x(), value()->geometry().right() + 1);
  date->setDate(QDate(2024, 3, 7));
  EXPECT_EQ(value()->text(), "2024-03-07");
  enter(value());
  EXPECT_EQ(q->Memo1->toPlainText(), "仓库 [等于] '分店'");

  // No picker: no second control, and Enter adds the condition.
  q->ComboBox1->setCurrentText("商品全名");
  EXPECT_EQ(q->TabSheet2->findChild<QWidget*>("qvalue_1"), nullptr);
  q->RadioButton2->setChecked(true);
  value()->setText("镜");
  enter(value());
  EXPECT_EQ(q->Memo1->toPlainText(), "仓库 [等于] '分店' [或者] 商品全名 [等于] '镜'");
  EXPECT_TRUE(messages->texts().isEmpty());
}

}  // namespace
