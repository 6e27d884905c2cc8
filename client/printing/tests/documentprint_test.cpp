// Printing a document from the entry window on a real server with the demo shop: the print layout
// brought up to date from the window, the lines as printed, the PDF text, wholesale grouping and
// posting as part of printing.
#include "client/tests/demoshopfixture.h"

#include "client/documents/tfwcheck.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/render.h"
#include "client/widgets/stringgrid.h"
#include "common/capitals.h"
#include "platform/db/numbers.h"
#include "server/posting/methods.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Takes every print job: the lines as the report holds them, the lens lines of printtemp2 while it
// exists, and the pages written into one PDF.
class CapturingOutput : public printing::Output {
 public:
  explicit CapturingOutput(QString pdf) : pdf_(std::move(pdf)) {}
  void preview(QWidget*, const printing::Report&, const std::vector<printing::Page>&) override { ++previews; }
  void print(const printing::Report& report, const std::vector<printing::Page>& pages) override {
    ++jobs;
    data = report.data;
    db::Connection& t = printing::store().tables();
    lensLines = t.hasTable(printing::kLinesTable) ? printing::readTable(t, printing::kLinesTable, "goodsname, gd").rows
                                                  : std::vector<QStringList>{};
    setup = report.page;
    pages_.insert(pages_.end(), pages.begin(), pages.end());
  }
  void endRun() override {
    written = printing::writePdf(pdf_, setup, pages_, "document");
    pageCount = int(pages_.size());
    pages_.clear();
  }
  int jobs = 0, previews = 0, pageCount = 0;
  bool written = false;
  printing::DataSet data;
  std::vector<QStringList> lensLines;

 private:
  QString pdf_;
  printing::PageSetup setup;
  std::vector<printing::Page> pages_;
};

QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Optionally keeps the PDF for a look by eye.
void keepPdf(const QString& pdf, const QString& name) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (!dir.isEmpty()) QFile::copy(pdf, QDir(dir).filePath(name + ".pdf"));
}

class DocumentPrintTest : public DemoShopTest {
 protected:
  std::unique_ptr<printing::PrintStore> store;
  std::unique_ptr<CapturingOutput> output;
  QString pdf;

  void SetUp() override {
    DemoShopTest::SetUp();
    store = std::make_unique<printing::PrintStore>(QDir(dataDir).filePath("printset.db"));
    printing::setStore(store.get());
    pdf = QDir(root.path()).filePath("document.pdf");
    output = std::make_unique<CapturingOutput>(pdf);
    printing::setOutput(output.get());
    shopSetting("本单位信息", "单位全名", "明亮眼镜有限公司");
    shopSetting("本单位信息", "单位地址", "和平路18号");
    shopSetting("本单位信息", "单位电话", "0571-8888666");
  }
  void TearDown() override {
    printing::setOutput(nullptr);
    printing::setStore(nullptr);
    DemoShopTest::TearDown();
  }
  void shopSetting(const QString& group, const QString& name, const QString& value) {
    static int id = 90000;
    accountSetExec("delete from systemset where mkey=? and name=?", {group, name});
    accountSetExec("insert into systemset (id, mkey, name, f_value, f_param) values (?, ?, ?, ?, '')",
                   {++id, group, name, value});
  }
  std::vector<QStringList> goods(int n) {
    const auto r = connection().open(1, "select id, number, name, lsprice from goods where lsprice>0 order by id limit ?", {n});
    std::vector<QStringList> out;
    for (const auto& row : r.rows) {
      QStringList cells;
      for (const QVariant& v : row) cells << db::valueText(v);
      out.push_back(cells);
    }
    return out;
  }
  // One line of the grid by its cells from column 2 on; column 0 holds the goods id.
  static void line(widgets::StringGrid* g, int row, const QString& id, const QStringList& cells) {
    if (g->rowCount() <= row) g->setRowCount(row + 1);
    g->setCell(0, row, id);
    g->setCell(1, row, QString::number(row));
    for (int i = 0; i < cells.size(); ++i) g->setCell(i + 2, row, cells[i]);
  }
  // The deal amount typed as the goods total.
  static void deal(TFwcheck* w, const QString& caption = "成交金额") {
    const QString total = label(w, "hjmoney");
    if (QLineEdit* e = after(w, caption)) e->setText(total);
    w->Qmcheck.setText("cjmoney", total);
  }
  std::vector<printing::LayoutRow> layout(const QString& name) { return printing::readLayout(store->layouts(), name); }
  const printing::LayoutRow* item(const QString& name, const QString& cfname) {
    static std::vector<printing::LayoutRow> rows;
    rows = layout(name);
    for (const auto& r : rows)
      if (r.cfname == cfname && r.setname != printing::kTable) return &r;
    return nullptr;
  }
};

TEST_F(DocumentPrintTest, RetailSaleOfThreeLinesPrintsNumberGoodsAndCapitalAmount) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  const auto g3 = goods(3);
  ASSERT_EQ(g3.size(), 3u);
  auto w = open("零售单录入");
  w->PrintDirectly = true;
  widgets::StringGrid* g = w->grid();
  ASSERT_NE(g, nullptr);
  const QString quantities[] = {"2", "1", "3"};
  for (int i = 0; i < 3; ++i) {
    const double price = db::parseNumber(g3[i][3]).value_or(0);
    const double amount = price * db::parseNumber(quantities[i]).value_or(0);
    line(g, i + 1, g3[i][0], {g3[i][1], g3[i][2], quantities[i], g3[i][3], "1", db::formatNumber(amount), "0"});
  }
  w->TotalsOfGrid(g);
  deal(w.get());
  const QString number = after(w.get(), "单据编号")->text();
  ASSERT_FALSE(number.isEmpty());
  const QString total = label(w.get(), "hjmoney");
  const QString capitals = common::AmountToCapitals(total);

  w->PrintDocument(false);
  ASSERT_EQ(output->jobs, 1);
  EXPECT_EQ(output->previews, 0);
  ASSERT_TRUE(output->written);
  // The lines as printed: AB1 the row number, then the grid's data columns.
  ASSERT_EQ(output->data.rows.size(), 3u);
  EXPECT_EQ(output->data.columns.size(), 8);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(output->data.cell(output->data.rows[i], "AB1"), QString::number(i + 1));
    EXPECT_EQ(output->data.cell(output->data.rows[i], "AB3"), g3[i][2]);
    EXPECT_EQ(output->data.cell(output->data.rows[i], "AB4"), quantities[i]);
  }
  const QString text = pdfText(pdf);
  for (const QString& expected : {number, g3[0][2], g3[1][2], g3[2][2], capitals, QString("成交金额大写"),
                                  QString("零售销售单"), QString("明亮眼镜有限公司"), QString("和平路18号"),
                                  QString("超级用户")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
  keepPdf(pdf, "retail");
  // Not printed by the shipped layout: the second capital line and the time of entry.
  EXPECT_FALSE(text.contains("合计金额大写"));
  EXPECT_FALSE(text.contains("录单时间"));
  // The print data is gone afterwards; the layout keeps the values.
  EXPECT_FALSE(store->tables().hasTable(printing::kDataTable));
  ASSERT_NE(item("零售单打印", "合计金额大写"), nullptr);
  EXPECT_EQ(item("零售单打印", "合计金额大写")->content, capitals);
  EXPECT_EQ(item("零售单打印", "单据编号")->content, number);
  // The special layout was left alone.
  EXPECT_EQ(item("零售单特殊打印", "单据编号")->content, "");
}

TEST_F(DocumentPrintTest, LongWholesaleSaleRunsOverSeveralPages) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  const auto all = goods(60);
  ASSERT_GE(all.size(), 10u);
  auto w = open("批发单录入");
  w->PrintDirectly = true;
  widgets::StringGrid* g = w->grid();
  ASSERT_NE(g, nullptr);
  const int lines = 100;
  for (int i = 0; i < lines; ++i) {
    const QStringList& gd = all[size_t(i) % all.size()];
    const QString price = db::formatNumber(10 + i);
    line(g, i + 1, gd[0], {gd[1], QString("%1-%2").arg(gd[2]).arg(i + 1), "", "2", price, "1", db::formatNumber(2 * (10 + i))});
  }
  w->TotalsOfGrid(g);
  deal(w.get());
  const QString number = after(w.get(), "单据编号")->text();
  const QString total = label(w.get(), "hjmoney");
  EXPECT_EQ(total, db::formatNumber(2 * (10 * lines + lines * (lines - 1) / 2)));

  w->PrintDocument(false);
  ASSERT_TRUE(output->written);
  EXPECT_GE(output->pageCount, 3);
  ASSERT_EQ(output->data.rows.size(), size_t(lines));
  keepPdf(pdf, "wholesale");
  const QString text = pdfText(pdf);
  EXPECT_EQ(text.count("批发销售单"), 1);  // the title once, on the first page
  EXPECT_EQ(text.count("明亮眼镜有限公司"), output->pageCount);  // the footer on every page
  for (const QString& expected : {number, QString("%1-1").arg(all[0][2]), QString("%1-%2").arg(all[(lines - 1) % all.size()][2]).arg(lines),
                                  common::AmountToCapitals(total), QString("收货人签字")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

TEST_F(DocumentPrintTest, WholesaleLinesGroupedByNameAndPriceWithPowerRanges) {
  auto w = open("批发单录入");
  w->PrintDirectly = true;
  w->GroupWholesaleLines = true;
  widgets::StringGrid* g = w->grid();
  ASSERT_NE(g, nullptr);
  // Columns: 商品编号, 商品全名, 库存数量, 数量, 价格, 折扣, 金额.
  line(g, 1, "11", {"J1", "镜片A：-1.00/-0.50", "", "2", "100", "1", "200"});
  line(g, 2, "12", {"J2", "镜片A：-2.00/-0.50", "", "1", "100", "1", "100"});
  line(g, 3, "13", {"J3", "镜片A：+1.25/-0.75", "", "1.5", "100", "1", "150"});
  line(g, 4, "14", {"J4", "镜片A：-1.00/-0.50", "", "1", "80", "1", "80"});
  line(g, 5, "", {"", "", "", "", "", "", ""});  // no goods: not a line
  line(g, 6, "15", {"K1", "镜框B", "", "1", "50", "1", "50"});
  line(g, 7, "16", {"K2", "镜片：超薄：-3.00/+0.25", "", "1", "90", "1", "90"});
  line(g, 8, "17", {"K3", "护理液：1/2/3", "", "1", "20", "1", "20"});
  w->TotalsOfGrid(g);
  w->PrintDocument(false);
  ASSERT_EQ(output->jobs, 1);
  struct Expected {
    const char *no, *name, *qty, *amount;
  } expected[] = {
      {"1", "镜片A(-1.00至-2.00 +1.25至+1.25/-0.50至-0.75)", "4.5", "450"},
      {"2", "镜片A(-1.00至-1.00/-0.50至-0.50)", "1", "80"},
      {"3", "镜框B", "1", "50"},
      {"4", "镜片：超薄(-3.00至-3.00/+0.25至+0.25)", "1", "90"},
      {"5", "护理液", "1", "20"},  // three pieces at "/": no range
  };
  ASSERT_EQ(output->data.rows.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const QStringList& r = output->data.rows[i];
    EXPECT_EQ(output->data.cell(r, "AB1"), expected[i].no) << i;
    EXPECT_EQ(output->data.cell(r, "AB3").toStdString(), expected[i].name) << i;
    EXPECT_EQ(output->data.cell(r, "AB5"), expected[i].qty) << i;
    EXPECT_EQ(output->data.cell(r, "AB8"), expected[i].amount) << i;
  }
  const std::vector<QStringList> lens = {{"护理液", "1/2/3(1)"},        {"镜框B", "镜框B(1)"},
                                         {"镜片A", "+1.25/-0.75(1.5)"}, {"镜片A", "-1.00/-0.50(1)"},
                                         {"镜片A", "-1.00/-0.50(2)"},   {"镜片A", "-2.00/-0.50(1)"},
                                         {"镜片：超薄", "-3.00/+0.25(1)"}};
  EXPECT_EQ(output->lensLines, lens);
  // The power details item exists (off as shipped) and the line table is gone after the print.
  const auto* details = item("批发单打印", "光度明细");
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->ptype, printing::kind::NameLines);
  EXPECT_FALSE(store->tables().hasTable(printing::kLinesTable));
}

// A type printed for the first time without shipped rows gets every item the window supplies; a
// second print changes nothing but values; a head field gone from the entry layout loses its item.
TEST_F(DocumentPrintTest, FirstPrintCreatesTheLayoutAndLaterPrintsOnlyRefreshIt) {
  store->layouts().exec("DELETE FROM printset WHERE pname = '零售单特殊打印'");
  const auto g2 = goods(1);
  auto w = open("零售单录入");
  w->PrintDirectly = true;
  widgets::StringGrid* g = w->grid();
  line(g, 1, g2[0][0], {g2[0][1], g2[0][2], "1", "88.8", "1", "88.8", "0"});
  w->TotalsOfGrid(g);
  after(w.get(), "成交金额")->setText("88");
  w->Qmcheck.setText("cjmoney", "88");
  w->PrintDocument(true);
  ASSERT_EQ(output->jobs, 1);

  const auto rows = layout("零售单特殊打印");
  auto find = [&](const QString& part, const QString& cfname) -> const printing::LayoutRow* {
    for (const auto& r : rows)
      if (r.setname == part && r.cfname == cfname) return &r;
    return nullptr;
  };
  struct Want {
    const char *part, *cfname;
    qint64 ord;
    const char *ifp, *content;
    double width;
  } wants[] = {
      {"下部", "合计数量", 1, "true", "1", 70},
      {"下部", "合计金额", 2, "true", "88.8", 25},   // no width of its own: the print window's 25
      {"下部", "合计金额大写", 3, "true", "捌拾捌元捌角", 50},
      {"下部", "成交金额大写", 5, "false", "捌拾捌元整", 50},
      {"上部", "录单时间", 0, "false", "", 0},
      {"表尾", "操作员", 1, "true", "超级用户", 25},
      {"表尾", "公司全称", 2, "true", "明亮眼镜有限公司", 25},
      {"表尾", "公司电话", 3, "true", "0571-8888666", 25},
      {"表尾", "打印日期", 4, "true", "", 25},
      {"表尾", "页号", 5, "true", "", 25},
      {"表格", "行号", 0, "true", "", 10},
      {"上部", "球镜(右)", 15, "true", nullptr, 25},
      {"下部", "成交金额", 31, "true", "88", 25},
  };
  for (const Want& want : wants) {
    const printing::LayoutRow* r = find(want.part, want.cfname);
    ASSERT_NE(r, nullptr) << want.cfname;
    EXPECT_EQ(r->ifp, want.ifp) << want.cfname;
    if (want.content) { EXPECT_EQ(r->content, want.content) << want.cfname; }
    // The print window renumbers the printed items of a part in print order; the ones off keep theirs.
    if (r->ifp == "false") { EXPECT_EQ(r->ord, want.ord) << want.cfname; }
    EXPECT_DOUBLE_EQ(r->width, want.width) << want.cfname;
  }
  EXPECT_EQ(find("表尾", "税务登记号"), nullptr);  // no such setting
  // The head's 积分 and the grid's 积分 stay apart.
  ASSERT_NE(find("上部", "积分"), nullptr);
  ASSERT_NE(find("表格", "积分"), nullptr);
  EXPECT_EQ(find("表格", "积分")->efname, "AB8");
  EXPECT_EQ(find("表格", "商品全名")->efname, "AB3");
  EXPECT_DOUBLE_EQ(find("下部", "合计数量")->lft, 70);

  // Printed again: the same rows, new values.
  const size_t count = rows.size();
  after(w.get(), "成交金额")->setText("80.5");
  w->Qmcheck.setText("cjmoney", "80.5");
  w->PrintDocument(true);
  const auto again = layout("零售单特殊打印");
  EXPECT_EQ(again.size(), count);
  for (const auto& r : again)
    if (r.cfname == "成交金额大写") { EXPECT_EQ(r.content, "捌拾元伍角"); }

  // A head field taken out of the entry layout loses its item; the totals and capitals stay.
  {
    db::Connection writeset(QDir(dataDir).filePath("writeset.db"));
    writeset.exec("UPDATE writeset SET ifw = 'false' WHERE wname = '零售单录入' AND cfname = '手机'");
  }
  w->PrintDocument(true);
  const auto after = layout("零售单特殊打印");
  EXPECT_EQ(after.size(), count - 1);
  bool mobile = false, capitals = false;
  for (const auto& r : after) {
    mobile = mobile || r.cfname == "手机";
    capitals = capitals || r.cfname == "合计金额大写";
  }
  EXPECT_FALSE(mobile);
  EXPECT_TRUE(capitals);
}

class PostAfterPrintTest : public DocumentPrintTest {
 protected:
  QVariantList store, customer;
  QStringList g1;
  void SetUp() override {
    DocumentPrintTest::SetUp();
    posting::registerMethods();
    shopSetting("单据打印配置", "零售单打印后审核入帐", "true");
    g1 = goods(1).at(0);
    store = connection().open(1, "select id, name from store order by id limit 1", {}).rows.value(0);
    customer = connection().open(1, "select id, name, number from customer where name<>'' order by id limit 1", {}).rows.value(0);
    ASSERT_EQ(store.size(), 2);
    ASSERT_EQ(customer.size(), 3);
  }
  std::unique_ptr<TFwcheck> sale(bool withCustomer) {
    auto w = open("零售单录入");
    w->show();  // its first showing builds the window once more, before anything is typed
    EXPECT_TRUE(w->PostAfterPrint);
    w->PrintDirectly = true;
    w->Qmcheck.setText("chstoreid", db::valueText(store[0]));
    after(w.get(), "出货仓库")->setText(db::valueText(store[1]));
    if (withCustomer) takeCustomer(w.get());
    widgets::StringGrid* g = w->grid();
    line(g, 1, g1[0], {g1[1], g1[2], "1", g1[3], "1", g1[3], "0"});
    w->TotalsOfGrid(g);
    deal(w.get());
    return w;
  }
  // The customer in the head, its number shown as the picker leaves it.
  void takeCustomer(TFwcheck* w) {
    w->Qmcheck.setText("customerid", db::valueText(customer[0]));
    if (auto* number = qobject_cast<QLineEdit*>(w->builtControl("khnumber"))) number->setText(db::valueText(customer[2]));
  }
  QStringList stored(const QString& number) {
    const auto r = connection().open(1, "select ifcheck, djtype, id from maincheck where number=?", {number});
    if (r.rows.size() != 1) return {};
    return {db::valueText(r.rows[0][0]), db::valueText(r.rows[0][1]), db::valueText(r.rows[0][2])};
  }
  // The first posting of a new account set asks whether to start the books.
  void expectStartQuestion(size_t at) {
    ASSERT_GT(messages->shown().size(), at);
    EXPECT_EQ(messages->shown()[at].kind, ui::Shown::Kind::Question);
    EXPECT_EQ(messages->shown()[at].title, "确认");
    EXPECT_TRUE(messages->shown()[at].text.contains("本单据审核后，就意味着您已经进入了正轨"));
  }
};

// A new sale: saved, posted after Yes to the question, printed without the print window, and a
// blank new document is left.
TEST_F(PostAfterPrintTest, NewRetailSaleIsSavedPostedPrintedAndANewOneStarted) {
  auto w = sale(true);
  const QString number = after(w.get(), "单据编号")->text();
  messages->answer({true});
  w->PrintDocument(false);
  ASSERT_EQ(messages->shown().size(), 1u) << messages->shown().back().text.toStdString();
  expectStartQuestion(0);
  ASSERT_EQ(output->jobs, 1);
  EXPECT_EQ(output->data.cell(output->data.rows.at(0), "AB3"), g1[2]);
  const QStringList doc = stored(number);
  ASSERT_EQ(doc.size(), 3);
  EXPECT_EQ(doc[0], "true");
  EXPECT_EQ(doc[1], "零售单");
  EXPECT_EQ(w->DoType, "添加");
  EXPECT_EQ(w->DocId, 0);
  EXPECT_TRUE(w->grid()->cell(0, 1).isEmpty());
  EXPECT_TRUE(w->Changed);
}

// Posting refused: after No to the question nothing more is said, after Yes the server's message;
// either way the saved document is shown in 修改 and nothing is printed. Printed again once the
// customer is there: posted, printed, and the window closes.
TEST_F(PostAfterPrintTest, RefusedPostingPrintsNothingAndKeepsTheSavedDocument) {
  auto w = sale(false);
  // Sold on credit (实收金额 typed 0; a sale nobody typed a payment for is paid) to nobody yet.
  after(w.get(), "实收金额")->setText("0");
  w->Qmcheck.setText("sfmoney", "0");
  const QString number = after(w.get(), "单据编号")->text();
  messages->answer({false});
  w->PrintDocument(false);
  ASSERT_EQ(messages->shown().size(), 1u);
  expectStartQuestion(0);
  EXPECT_EQ(output->jobs, 0);
  const QStringList doc = stored(number);
  ASSERT_EQ(doc.size(), 3);
  EXPECT_EQ(doc[0], "false");
  EXPECT_EQ(w->DoType, "修改");
  EXPECT_EQ(QString::number(w->DocId), doc[2]);
  EXPECT_EQ(w->grid()->cell(3, 1), g1[2]);  // the saved line shown again

  messages->answer({true});
  w->PrintDocument(false);
  ASSERT_EQ(messages->shown().size(), 3u);
  expectStartQuestion(1);
  EXPECT_EQ(messages->shown()[2].title, "提示");
  EXPECT_EQ(messages->shown()[2].text, "请录入往来客商。");
  EXPECT_EQ(output->jobs, 0);
  EXPECT_EQ(stored(number).value(0), "false");
  EXPECT_TRUE(w->isVisible());

  takeCustomer(w.get());
  messages->answer({true});
  w->PrintDocument(false);
  ASSERT_EQ(output->jobs, 1);
  EXPECT_EQ(stored(number).value(0), "true");
  EXPECT_EQ(stored(number).value(2), doc[2]);  // the same document, not a second one
  EXPECT_FALSE(w->isVisible());
}

}  // namespace
