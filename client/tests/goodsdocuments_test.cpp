// The purchase return and the two transfers in the entry window on the demo shop: opened from the
// navigator, typed, saved, posted and reversed, printed through both layouts; and a purchase paid
// in part through its account.
#include "demoshopfixture.h"

#include "client/documents/documentcommands.h"
#include "client/documents/tfwcheck.h"
#include "client/printing/printtables.h"
#include "client/shell/commandtable.h"
#include "client/shell/navigator.h"
#include "client/widgets/stringgrid.h"
#include "common/capitals.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "platform/poledisplay/poledisplay.h"
#include "platform/poledisplay/tests/pty.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

// Enters goods documents in the TFwcheck window on a demo shop and checks what posting, reversal
// and printing leave behind. The posting tests fill the head and the grid through the fixture's
// helpers, post with the window's own button, and read stock, balances and the stored head back
// with SQL over the fixture's connection. The stores, goods and supplier that the helpers work on
// are picked by SetUp, so nothing here is usable before it has run. Printing and reversal need the
// id that posting returned, and each opens a new window on the stored document. Most balances are
// compared with figures read before the entry, so the demo's own amounts do not matter.
struct Goods {
  qint64 id = 0;
  QString number, name;
};

// The ASSERT macros inside the void helpers leave only the helper, not the test that called it. A
// failed choose or typeLine is therefore reported, but the test goes on with a half-filled window
// and may report later failures that merely follow from the first.
class GoodsDocumentsTest : public DemoShopTest {
 protected:
  std::unique_ptr<db::Connection> books;
  qint64 from = 0, to = 0;  // two stores that both keep the goods
  QString fromName, toName;
  QList<Goods> goods;       // two goods in stock in the first store
  QStringList supplier;     // id, name
  QString pdf;

  void SetUp() override {
    DemoShopTest::SetUp();
    posting::registerMethods();
    books = std::make_unique<db::Connection>(QDir(dataDir).filePath("darevar.gdb"));
    // The join on b.storeid > a.storeid yields a pair of stores once and never a store with
    // itself. Only the first store must hold five pieces with a cost above zero, since goods go
    // out of it; the second merely needs a row for the same goods. Five is just enough for the
    // retail test, which sells 2, 2 and 1 of the first goods.
    const auto stores = books->query(
        "SELECT a.storeid AS a, b.storeid AS b FROM storegoods a JOIN storegoods b ON b.goodsid = a.goodsid AND b.storeid > "
        "a.storeid WHERE a.kcnumber >= 5 AND a.kcmoney > 0 GROUP BY a.storeid, b.storeid HAVING COUNT(*) >= 2 LIMIT 1");
    ASSERT_EQ(stores.size(), 1u);
    from = stores[0].integer("a");
    to = stores[0].integer("b");
    fromName = db::valueText(books->scalar("SELECT name FROM store WHERE id = ?", {from}));
    toName = db::valueText(books->scalar("SELECT name FROM store WHERE id = ?", {to}));
    // Repeats the conditions of the store query and adds a non-empty number, because typeLine
    // enters goods by that number. Ordering by id makes goods[0] the one with the lower id.
    for (const db::Row& r : books->query("SELECT g.id, g.number, g.name FROM goods g JOIN storegoods a ON a.goodsid = g.id "
                                         "JOIN storegoods b ON b.goodsid = g.id WHERE a.storeid = ? AND b.storeid = ? AND "
                                         "a.kcnumber >= 5 AND a.kcmoney > 0 AND g.number <> '' ORDER BY g.id LIMIT 2",
                                         {from, to}))
      goods << Goods{r.integer("id"), r.text("number"), r.text("name")};
    ASSERT_EQ(goods.size(), 2);
    const db::Row s = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/供货商%' ORDER BY id LIMIT 1");
    // The id is kept as text: tests convert it for choose and bind it as it is in SQL.
    supplier = {s.text("id"), s.text("name")};
    // Posting is past its opening phase; the operator is an employee; this workstation prints to PDF.
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "false");
    // The month begins before 2024-03-05, the date a new document is expected to show.
    books->exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (?, '本月', '2024-03-01')", {common::NextId(*books, "monthtable")});
    // The first employee gets the operator's name, which the window title and 经手人 are checked
    // against.
    books->exec("UPDATE employee SET name = '超级用户' WHERE id = (SELECT MIN(id) FROM employee)");
    t.commit();
    pdf = QDir(root.path()).filePath("document.pdf");
    // The PDF path belongs to the workstation's own database, not to the books, so it takes a
    // second connection and its own transaction.
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    db::Transaction l(local);
    common::WriteSetting(local, "打印设置", "打印到PDF文件", pdf);
    l.commit();
  }
  void TearDown() override {
    // The retail test points the display at a pseudo terminal that is local to its body and
    // already gone by now.
    poledisplay::reset();
    books.reset();
    // The entry window opened the print store on this root; the next test has a root of its own.
    printing::setStore(nullptr);
    DemoShopTest::TearDown();
  }

  double real(const QString& sql, const QVariantList& params = {}) { return db::valueReal(books->scalar(sql, params)); }
  QString text(const QString& sql, const QVariantList& params = {}) { return db::valueText(books->scalar(sql, params)); }
  // The index is a position in goods, so only 0 and 1 are valid.
  double stock(qint64 store, int i) {
    return real("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?", {store, goods[i].id});
  }
  // This is the cost of the whole stock, not of one piece; divide by stock() for the unit cost.
  double stockValue(qint64 store, int i) {
    return real("SELECT kcmoney FROM storegoods WHERE storeid = ? AND goodsid = ?", {store, goods[i].id});
  }
  double subject(const QString& name) { return real("SELECT ljmoney FROM subject WHERE name = ?", {name}); }

  // The kind, mode and id are set before show(). The defaults open a new document; 查看 with a
  // stored id opens the view page. The caller owns the window, which is destroyed when the pointer
  // goes out of scope.
  std::unique_ptr<TFwcheck> openShown(const QString& kind, const QString& mode = "添加", qint64 id = 0) {
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = kind;
    w->DoType = mode;
    w->DocId = id;
    w->show();
    return w;
  }
  static void picture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
    // Without the variable the window is not even resized, so ordinary runs keep its natural size.
    if (dir.isEmpty()) return;
    w->resize(1366, 768);
    w->grab().save(QDir(dir).filePath(name));
  }
  // A head lookup as the picker leaves it: the id in the buffer, the name in the editor.
  static void choose(TFwcheck* w, const QString& caption, const char* column, qint64 id, const QString& name) {
    // No picker is opened, so both halves are set by hand and must agree: the column has to be the
    // one behind the caption, such as chstoreid for 出货仓库 and jhstoreid for 入库仓库.
    w->Qmcheck.setValue(QString::fromLatin1(column), id);
    QLineEdit* e = after(w, caption);
    ASSERT_NE(e, nullptr) << caption.toStdString();
    e->setText(name);
  }
  // A line typed from the keyboard: the goods code and Enter, then the quantity (and price) each
  // followed by Enter, as the cursor walks.
  void typeLine(TFwcheck* w, int row, const Goods& g, const QString& qty, const QString& price = {}) {
    widgets::StringGrid* grid = w->grid();
    grid->setFocus();
    // Column 0 holds the goods id, column 1 the line number and column 2 the goods code; row 0 is
    // the heading, so lines count from 1.
    grid->setCurrent(2, row);
    grid->setCell(1, row, QString::number(row));
    grid->setCell(2, row, g.number);
    QTest::keyClick(grid, Qt::Key_Return);
    // The test never writes column 0 itself, so the right id there shows that Enter looked the
    // code up and found this goods.
    ASSERT_EQ(grid->cell(0, row), QString::number(g.id));
    // The stock column, where the kind has one, is passed over with Enter.
    if (w->StockCol && grid->col() == w->StockCol) QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(grid->col(), w->QtyCol);
    grid->setCell(w->QtyCol, row, qty);
    QTest::keyClick(grid, Qt::Key_Return);
    // A zero PriceCol means the kind has no price, as with 同价调拨单; its line ends at the quantity.
    if (w->PriceCol) {
      ASSERT_EQ(grid->col(), w->PriceCol);
      // An empty price keeps what the window put in the cell, and the Enter below still walks past
      // it.
      if (!price.isEmpty()) grid->setCell(w->PriceCol, row, price);
      QTest::keyClick(grid, Qt::Key_Return);
    }
  }
  // The deal amount takes the goods total as the window offers it.
  void takeDeal(TFwcheck* w, const QString& paid) {
    QLineEdit* deal = after(w, "成交金额");
    ASSERT_NE(deal, nullptr);
    // The handler is called directly instead of moving the focus. It has to run before posting, as
    // it is what puts the goods total into the field.
    w->MoneyEditEnter(deal);
    // The paid amount goes straight into the buffer. With "0" the whole deal stays on the
    // supplier's account; with "40" of a deal of 100, 60 does.
    w->Qmcheck.setText("sfmoney", paid);
  }
  // 审核入帐(&A) with its confirmation: answers the stored id.
  qint64 post(TFwcheck* w) {
    messages->clear();
    // click() returns only after its handler has run, question included, so the answer must be
    // queued beforehand.
    messages->answer({true});
    w->SpeedButton4->click();
    // The whole list is compared, so an extra message, such as a refusal, fails the test even if
    // the document was stored.
    EXPECT_EQ(messages->texts(), QStringList{"请再次确认是否让此单据过帐？"});
    EXPECT_FALSE(w->isVisible());
    // A new window starts with id 0, which is why callers require a value above 0 before they
    // query the document.
    return w->DocId;
  }
  // 红字反冲(&F) from the view page with its two confirmations.
  void reverse(const QString& kind, qint64 id) {
    auto view = openShown(kind, "查看", id);
    messages->clear();
    // Two answers are needed because the reversal asks twice, and both are queued before the
    // click.
    messages->answer({true, true});
    view->SpeedButton9->click();
    EXPECT_EQ(messages->texts(), QStringList({"红字反冲将反算此张单据，是否真的反冲？", "请再次确认是否真的反冲？"}));
    EXPECT_EQ(text("SELECT ifrollback FROM maincheck WHERE id = ?", {id}), "true");
  }
  // Both print layouts of a stored document, each to PDF; the pages hold the number, the goods and the totals.
  void expectPrinted(const QString& kind, qint64 id, const QStringList& expected) {
    for (bool special : {false, true}) {
      SCOPED_TRACE(special ? "特殊打印" : "打印");
      // The file of the previous pass is removed, so that finding one below proves this pass
      // printed.
      QFile::remove(pdf);
      // The layout name is the kind with its ending exchanged: 进货退货单录入 gives 进货退货单打印 and
      // 进货退货单特殊打印.
      const QString layout = QString(kind).remove("录入") + (special ? "特殊打印" : "打印");
      const qint64 rows = layoutRows(layout);
      auto view = openShown(kind, "查看", id);
      view->PrintDirectly = true;
      view->PrintDocument(special);
      ASSERT_TRUE(QFile::exists(pdf));
      // The shipped layout has a row for every item the print fills: none is added.
      EXPECT_EQ(layoutRows(layout), rows);
      // Skipping here still leaves the file and the row count checked for both layouts.
      if (QStandardPaths::findExecutable("pdftotext").isEmpty()) continue;  // the text needs poppler-utils
      QProcess p;
      p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
      ASSERT_TRUE(p.waitForFinished(60000));
      const QString printed = QString::fromUtf8(p.readAllStandardOutput());
      for (const QString& e : expected) EXPECT_TRUE(printed.contains(e)) << e.toStdString() << "\n" << printed.toStdString();
      if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
        QFile::copy(pdf, QDir(dir).filePath(layout + ".pdf"));
    }
  }
  qint64 layoutRows(const QString& layout) {
    // Opened anew for each count and read-only, so counting cannot alter the table it measures.
    db::Connection printset(QDir(dataDir).filePath("printset.db"), db::OpenMode::ReadOnly);
    return db::valueInteger(printset.scalar("SELECT COUNT(*) FROM printset WHERE pname = ?", {layout}));
  }
  QString numberOf(qint64 id) { return text("SELECT number FROM maincheck WHERE id = ?", {id}); }
  static QStringList captions(widgets::StringGrid* g) {
    QStringList out;
    // Starts at column 2 to leave out the goods id and the line number, which are not part of the
    // expected headings.
    for (int c = 2; c < g->colCount(); ++c) out << g->cell(c, 0);
    return out;
  }
};

TEST_F(GoodsDocumentsTest, NewKindsOpenFromTheNavigatorWithTheirDefaults) {
  documents::registerDocumentCommands();
  // Runs after the registration, so that the availability checked below takes the document
  // commands into account.
  main->UpdateCommands();
  struct Case {
    const char* button;
    const char* title;
    QStringList stores;
    QStringList grid;
  } cases[] = {
      {"OutlookBtn13", "进货退货单", {"出货仓库"}, {"商品编号", "商品全名", "库存数量", "数量", "价格", "金额"}},
      {"OutlookBtn21", "同价调拨单", {"出货仓库", "入库仓库"}, {"商品编号", "商品全名", "数量"}},
      {"OutlookBtn22", "变价调拨单", {"出货仓库", "入库仓库"}, {"商品编号", "商品全名", "数量", "价格", "金额"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(main->commandAvailable(c.button));
    QString title, date, agent, number;
    QStringList grid;
    bool storesShown = true;
    // Queued before the click that opens the window. Everything is copied into locals because
    // Escape ends the window before the checks below run. A failed ASSERT in here leaves only the
    // lambda; the title then stays empty and fails its own check.
    script.then([&](QWidget* w) {
      auto* e = qobject_cast<TFwcheck*>(w);
      ASSERT_NE(e, nullptr);
      title = e->windowTitle();
      date = after(e, "日期")->text();
      agent = after(e, "经手人")->text();
      number = after(e, "单据编号")->text();
      grid = captions(e->grid());
      // Starts true and is combined with each caption, so one missing store field is enough to
      // make it false.
      for (const QString& s : c.stores) storesShown = storesShown && after(e, s) != nullptr;
      picture(e, QString(c.title) + "录入.png");
      QTest::keyClick(w, Qt::Key_Escape);
    });
    auto* button = main->navigator->Panel4->findChild<QToolButton*>(c.button);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(script.done());
    // Only the beginning is compared, since more text follows the operator's name.
    EXPECT_TRUE(title.startsWith(QString(c.title) + " 【操作员：超级用户")) << title.toStdString();
    EXPECT_EQ(date, "2024-03-05");
    EXPECT_EQ(agent, "超级用户");
    EXPECT_FALSE(number.isEmpty());
    EXPECT_TRUE(storesShown);
    EXPECT_EQ(grid, c.grid);
  }
  EXPECT_FALSE(main->commandAvailable("OutlookBtn12"));  // 付款单: no layout yet
  client::unregisterCommandWindow("TFwcheck");
}

TEST_F(GoodsDocumentsTest, PurchaseReturnTypedPostedPrintedAndReversed) {
  // Taken before the window opens, as the reversal at the end must bring the books back to this
  // state.
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double stock0 = stock(from, 0), value0 = stockValue(from, 0);
  const double payable = real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]});

  auto w = openShown("进货退货单录入");
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  typeLine(w.get(), 1, goods[0], "2", "30");
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->AmountCol, 1)), 60);
  // Nothing is paid, so the full 2 × 30 = 60 comes off what the shop owes the supplier.
  takeDeal(w.get(), "0");
  picture(w.get(), "进货退货单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);

  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  EXPECT_DOUBLE_EQ(real("SELECT number FROM detailcheck WHERE checkid = ?", {id}), -2);  // stored negated
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 - 2);
  // Stock leaves at its average cost, not at the price typed. With 10 pieces worth 200, returning
  // 2 takes off 40, although the document says 60.
  EXPECT_NEAR(stockValue(from, 0), value0 - 2 * value0 / stock0, 1e-6);
  EXPECT_DOUBLE_EQ(real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]}), payable - 60);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  expectPrinted("进货退货单录入", id, {numberOf(id), goods[0].name, "60"});
  reverse("进货退货单录入", id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

TEST_F(GoodsDocumentsTest, SamePriceTransferTypedPostedPrintedAndReversed) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double from0 = stock(from, 0), from1 = stock(from, 1), to0 = stock(to, 0), to1 = stock(to, 1);
  // The value is summed over both stores, because a transfer at the same price may move cost
  // between them but not change the total.
  const double value = stockValue(from, 0) + stockValue(to, 0);

  auto w = openShown("同价调拨单录入");
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  choose(w.get(), "入库仓库", "jhstoreid", to, toName);
  typeLine(w.get(), 1, goods[0], "3");
  typeLine(w.get(), 2, goods[1], "1");
  // The window's total adds the quantities of both lines, 3 + 1. This kind has no amounts, so no
  // deal is taken before posting.
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjnumber")), 4);
  picture(w.get(), "同价调拨单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);

  // The description names only the goods of the first line; 等商品 stands for the rest.
  EXPECT_EQ(text("SELECT description FROM maincheck WHERE id = ?", {id}),
            "同价调拨【" + goods[0].name + "】等商品从【" + fromName + "】到【" + toName + "】：超级用户");
  EXPECT_DOUBLE_EQ(stock(from, 0), from0 - 3);
  EXPECT_DOUBLE_EQ(stock(from, 1), from1 - 1);
  EXPECT_DOUBLE_EQ(stock(to, 0), to0 + 3);
  EXPECT_DOUBLE_EQ(stock(to, 1), to1 + 1);
  EXPECT_NEAR(stockValue(from, 0) + stockValue(to, 0), value, 1e-6);  // the cost moves over
  // Goods moving between the shop's own stores at cost leave no entry on any account.
  EXPECT_EQ(real("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {id}), 0);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  expectPrinted("同价调拨单录入", id, {numberOf(id), goods[0].name, goods[1].name, fromName, toName});
  reverse("同价调拨单录入", id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
}

TEST_F(GoodsDocumentsTest, RepricedTransferPrintsThroughBothLayouts) {
  auto w = openShown("变价调拨单录入");
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  choose(w.get(), "入库仓库", "jhstoreid", to, toName);
  typeLine(w.get(), 1, goods[0], "2", "45.5");
  // 2 × 45.5 = 91, the amount that is looked for again in the printed pages.
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->AmountCol, 1)), 91);
  picture(w.get(), "变价调拨单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  // Posting also writes the transfer price back to the goods record.
  EXPECT_DOUBLE_EQ(real("SELECT dbprice FROM goods WHERE id = ?", {goods[0].id}), 45.5);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  expectPrinted("变价调拨单录入", id, {numberOf(id), goods[0].name, "91"});
}

TEST_F(GoodsDocumentsTest, PurchasePaidInPartThroughItsAccount) {
  const qint64 cash = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));
  const double cash0 = subject("现金"), payable = real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]});
  auto w = openShown("进货单录入");
  // Here the store called from is the receiving one, hence jhstoreid.
  choose(w.get(), "入库仓库", "jhstoreid", from, fromName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  choose(w.get(), "付款帐户", "subjectid", cash, "现金");
  typeLine(w.get(), 1, goods[0], "4", "25");
  // The deal is 4 × 25 = 100. 40 of it leaves 现金 and the remaining 60 is added to what the shop
  // owes the supplier.
  takeDeal(w.get(), "40");
  picture(w.get(), "进货单录入-paid.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  EXPECT_DOUBLE_EQ(real("SELECT subjectid FROM maincheck WHERE id = ?", {id}), cash);
  EXPECT_DOUBLE_EQ(subject("现金"), cash0 - 40);
  EXPECT_DOUBLE_EQ(real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]}), payable + 60);
  // The goods record takes over the price of this purchase.
  EXPECT_DOUBLE_EQ(real("SELECT jhprice FROM goods WHERE id = ?", {goods[0].id}), 25);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// With two decimals on, lines of 10.10 and 20.20 total 30.30 in the window, the stored deal amount
// is 30.3 and the purchase books no discount of a binary residue.
TEST_F(GoodsDocumentsTest, TwoDecimalPurchaseOfCentAmountsBooksNoDiscount) {
  const double discount = subject("进货打折收入");
  auto w = openShown("进货单录入");
  // Set before the first line is typed, so that both lines and their total are worked out with two
  // decimals.
  w->TwoDecimals = "true";
  choose(w.get(), "入库仓库", "jhstoreid", from, fromName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  typeLine(w.get(), 1, goods[0], "1", "10.10");
  typeLine(w.get(), 2, goods[1], "1", "20.20");
  EXPECT_EQ(label(w.get(), "hjmoney"), "30.30");
  takeDeal(w.get(), "0");
  EXPECT_EQ(after(w.get(), "成交金额")->text(), "30.30");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  // Compared exactly on purpose. As doubles, 10.1 + 20.2 comes out just below 30.3, and
  // EXPECT_DOUBLE_EQ would accept that difference.
  EXPECT_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {id}), 30.3);
  EXPECT_EQ(subject("进货打折收入"), discount);
  // Looks for the entry itself, since one with a tiny or zero amount might not show in the
  // balance.
  EXPECT_EQ(real("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = (SELECT id FROM subject WHERE name = "
                 "'进货打折收入')",
                 {id}),
            0);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

}  // namespace

namespace {

// A retail sale as the clerk types it: the goods, maybe a deal amount, the cash received, then Tab on
// to 找零. An empty 成交金额 stands for the goods total wherever the change, the amount owing and the
// printed capitals read it; a typed one (a discount) wins.
TEST_F(GoodsDocumentsTest, RetailSaleChangeAndDebtFollowTheDealAmount) {
  // The pseudo terminal takes the place of the customer display, so the test can read the bytes
  // sent to it.
  testsupport::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(poledisplay::init(pty.slavePath()));
  const db::Row c = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/零售客户%' ORDER BY id LIMIT 1");
  // In numbers: 2 × 1000 + 1320 = 3320 paid with 3400 gives 80 change; the same total dealt at
  // 3200 and paid with 3400 gives 200; 1000 + 1320 = 2320 paid with 2000 gives no change and
  // leaves 320 owing.
  struct Case {
    const char* name;
    double dealBelowTotal;  // typed 成交金额 = total - this; < 0: left empty
    // Added to the deal to get the cash typed into 收款; negative when the customer pays too little.
    double receivedOverDeal;
    double change, owed;
    const char* firstQty;  // the first store keeps five of each goods
  } cases[] = {
      {"paid more, no deal typed", -1, 80, 80, 0, "2"},
      {"discount typed, paid more", 120, 200, 200, 0, "2"},
      {"paid less, no deal typed", -1, -320, 0, 320, "1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Read again for each case, because all of them use the same customer and the books carry
    // over.
    const double owedBefore = real("SELECT ysmoney FROM customer WHERE id = ?", {c.integer("id")});
    auto w = openShown("零售单录入");
    choose(w.get(), "出货仓库", "chstoreid", from, fromName);
    choose(w.get(), "客户全名", "customerid", c.integer("id"), c.text("name"));
    typeLine(w.get(), 1, goods[0], k.firstQty, "1000");
    typeLine(w.get(), 2, goods[1], "1", "1320");
    // Qt reports a focus widget only within the active window, and the Tab loop below depends on
    // it.
    QApplication::setActiveWindow(w.get());
    const double total = num(label(w.get(), "hjmoney"));
    ASSERT_GT(total, 0);
    QLineEdit* deal = after(w.get(), "成交金额");
    QLineEdit* received = after(w.get(), "收款");
    QLineEdit* change = after(w.get(), "找零");
    ASSERT_TRUE(deal && received && change);
    // With no deal typed, the goods total is what the change, the debt and the capitals are
    // expected to follow.
    const double dealt = k.dealBelowTotal < 0 ? total : total - k.dealBelowTotal;
    if (k.dealBelowTotal >= 0) {
      deal->setFocus();  // entering it offers the goods total, selected, so typing replaces it
      QTest::keyClicks(deal, QString::number(dealt, 'f', 2));
    }
    received->setFocus();  // a mouse click on 收款
    QTest::keyClicks(received, QString::number(dealt + k.receivedOverDeal, 'f', 2));
    // Discards what the display received during typing, so the later check sees only what tabbing
    // on sends.
    pty.drain();
    // Tabs until 找零 has the focus, with a limit of ten so that a broken tab order fails the test
    // instead of hanging it.
    for (int i = 0; i < 10 && QApplication::focusWidget() && QApplication::focusWidget() != change; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), change);
    EXPECT_DOUBLE_EQ(num(change->text()), k.change);
    const QByteArray pole = pty.drain();
    const QByteArray changeShown = QByteArray("\x1bs4\x1bQA") + db::formatReadable(k.change).toUtf8() + QByteArray("\r");
    EXPECT_TRUE(pole.contains(changeShown)) << pole.toStdString();

    // The print, before the save, fills 成交金额大写 from the deal.
    w->PrintDirectly = true;
    w->PrintDocument(false);
    {
      // The inner block closes this connection before the document is posted.
      db::Connection printset(QDir(dataDir).filePath("printset.db"), db::OpenMode::ReadOnly);
      EXPECT_EQ(db::valueText(printset.scalar("SELECT content FROM printset WHERE pname = '零售单打印' AND cfname = '成交金额大写'")),
                common::AmountToCapitals(db::formatReadable(dealt)));
    }

    const qint64 id = post(w.get());
    ASSERT_GT(id, 0);
    const db::Row head = *books->queryOne("SELECT * FROM maincheck WHERE id = ?", {id});
    EXPECT_DOUBLE_EQ(head.real("cjmoney"), dealt);
    EXPECT_DOUBLE_EQ(head.real("skmoney"), dealt + k.receivedOverDeal);
    EXPECT_DOUBLE_EQ(head.real("zbmoney"), k.change);
    // The amount kept, not the cash handed over: 3320 of 3400 in the first case, and 2320 - 320 =
    // 2000 in the last.
    EXPECT_DOUBLE_EQ(head.real("sfmoney"), dealt - k.owed);
    EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {c.integer("id")}), owedBefore + k.owed);
    EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  }
}

}  // namespace
