// The goods documents in the entry window on the demo shop: two stores that both keep two goods, a
// supplier, posting past its opening phase, printing to PDF; typing, posting, reversing and
// printing as the user does.
#pragma once

#include "platform/poledisplay/poledisplay.h"

#include "demoshopfixture.h"

#include "client/documents/documentcommands.h"
#include "client/documents/tfwcheck.h"
#include "client/printing/printtables.h"
#include "client/commands/commandtable.h"
#include "client/dialogs/tfdialog.h"
#include "client/shell/navigator.h"
#include "client/widgets/stringgrid.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace goodsdocs {

struct Goods {
  qint64 id = 0;
  QString number, name;
};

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
    const auto stores = books->query(
        "SELECT a.storeid AS a, b.storeid AS b FROM storegoods a JOIN storegoods b ON b.goodsid = a.goodsid AND b.storeid > "
        "a.storeid WHERE a.kcnumber >= 5 AND a.kcmoney > 0 GROUP BY a.storeid, b.storeid HAVING COUNT(*) >= 2 LIMIT 1");
    ASSERT_EQ(stores.size(), 1u);
    from = stores[0].integer("a");
    to = stores[0].integer("b");
    fromName = db::valueText(books->scalar("SELECT name FROM store WHERE id = ?", {from}));
    toName = db::valueText(books->scalar("SELECT name FROM store WHERE id = ?", {to}));
    for (const db::Row& r : books->query("SELECT g.id, g.number, g.name FROM goods g JOIN storegoods a ON a.goodsid = g.id "
                                         "JOIN storegoods b ON b.goodsid = g.id WHERE a.storeid = ? AND b.storeid = ? AND "
                                         "a.kcnumber >= 5 AND a.kcmoney > 0 AND g.number <> '' ORDER BY g.id LIMIT 2",
                                         {from, to}))
      goods << Goods{r.integer("id"), r.text("number"), r.text("name")};
    ASSERT_EQ(goods.size(), 2);
    const db::Row s = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/供货商%' ORDER BY id LIMIT 1");
    supplier = {s.text("id"), s.text("name")};
    // Posting is past its opening phase; the operator is an employee; this workstation prints to PDF.
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "false");
    books->exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (?, '本月', '2024-03-01')", {common::NextId(*books, "monthtable")});
    books->exec("UPDATE employee SET name = '超级用户' WHERE id = (SELECT MIN(id) FROM employee)");
    t.commit();
    pdf = QDir(root.path()).filePath("document.pdf");
    db::Connection local(QDir(dataDir).filePath("systemset.db"));
    db::Transaction l(local);
    common::WriteSetting(local, "打印设置", "打印到PDF文件", pdf);
    l.commit();
  }
  void TearDown() override {
    poledisplay::reset();
    books.reset();
    // The entry window opened the print store on this root; the next test has a root of its own.
    printing::setStore(nullptr);
    DemoShopTest::TearDown();
  }

  // The drafts, orders and templates the demo left are removed, so that a test lists only its own;
  // the posted books stay. buyers: two wholesale customers without a credit limit; cash: 现金.
  QList<qint64> buyers;
  qint64 cash = 0;
  void keepPostedBooksOnly() {
    db::Transaction t(*books);
    const char* mine = "SELECT id FROM maincheck WHERE ifcheck = 'false' OR djtype LIKE '%模板'";
    books->exec(QString("DELETE FROM detailcheck WHERE checkid IN (%1)").arg(mine));
    books->exec(QString("DELETE FROM maincheck WHERE id IN (%1)").arg(mine));
    for (const db::Row& r : books->query("SELECT id FROM customer WHERE class LIKE '/批发客户%' ORDER BY id LIMIT 2"))
      buyers << r.integer("id");
    books->exec("UPDATE customer SET ysuplimit = 0");
    cash = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));
    t.commit();
    ASSERT_EQ(buyers.size(), 2);
  }
  void expectBooksHold() { EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList()); }
  // The next input dialog: its kind; the controls set, then OK.
  void answerDialog(const QString& kind, std::function<void(TFdialog*)> fill, QStringList* inputs = nullptr) {
    script.then([kind, fill, inputs](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr) << w->metaObject()->className();
      EXPECT_EQ(d->DialogKind, kind);
      if (inputs) *inputs = d->Inputs;
      fill(d);
      clickOk(d);
    });
  }

  double real(const QString& sql, const QVariantList& params = {}) { return db::valueReal(books->scalar(sql, params)); }
  QString text(const QString& sql, const QVariantList& params = {}) { return db::valueText(books->scalar(sql, params)); }
  double stock(qint64 store, int i) {
    return real("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?", {store, goods[i].id});
  }
  double stockValue(qint64 store, int i) {
    return real("SELECT kcmoney FROM storegoods WHERE storeid = ? AND goodsid = ?", {store, goods[i].id});
  }
  double subject(const QString& name) { return real("SELECT ljmoney FROM subject WHERE name = ?", {name}); }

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
    if (dir.isEmpty()) return;
    w->resize(1366, 768);
    w->grab().save(QDir(dir).filePath(name));
  }
  // A head lookup as the picker leaves it: the id in the buffer, the name in the editor.
  static void choose(TFwcheck* w, const QString& caption, const char* column, qint64 id, const QString& name) {
    w->Qmcheck.setValue(QString::fromLatin1(column), id);
    QLineEdit* e = after(w, caption);
    ASSERT_NE(e, nullptr) << caption.toStdString();
    e->setText(name);
    // A retail sale's number field shows the chosen customer's number, as the picker leaves it.
    if (auto* number = qobject_cast<QLineEdit*>(w->builtControl("khnumber")); number && qstrcmp(column, "customerid") == 0) {
      const auto r = ::data->SocketConnection1.open(1, "select number from customer where id=?", {id});
      number->setText(r.rows.isEmpty() ? QString() : db::valueText(r.rows.at(0).value(0)));
    }
  }
  // The goods code and Enter: the window fills the line's defaults. on: a grid other than grid().
  void typeGoods(TFwcheck* w, int row, const Goods& g, widgets::StringGrid* on = nullptr) {
    widgets::StringGrid* grid = on ? on : w->grid();
    grid->setFocus();
    grid->setCurrent(2, row);
    grid->setCell(1, row, QString::number(row));
    grid->setCell(2, row, g.number);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(grid->cell(0, row), QString::number(g.id));
  }
  // A line typed from the keyboard: the goods code and Enter, then the quantity (and price) each
  // followed by Enter, as the cursor walks.
  void typeLine(TFwcheck* w, int row, const Goods& g, const QString& qty, const QString& price = {},
                widgets::StringGrid* on = nullptr) {
    typeGoods(w, row, g, on);
    if (::testing::Test::HasFatalFailure()) return;
    widgets::StringGrid* grid = on ? on : w->grid();
    // The stock column, where the kind has one, is passed over with Enter.
    if (w->StockCol && grid->col() == w->StockCol) QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(grid->col(), w->QtyCol);
    grid->setCell(w->QtyCol, row, qty);
    QTest::keyClick(grid, Qt::Key_Return);
    // A grid without the price column (an assembly's materials) ends its line at the quantity.
    if (w->PriceCol && w->PriceCol < grid->colCount()) {
      ASSERT_EQ(grid->col(), w->PriceCol);
      if (!price.isEmpty()) grid->setCell(w->PriceCol, row, price);
      QTest::keyClick(grid, Qt::Key_Return);
    }
  }
  // The deal amount takes the goods total as the window offers it.
  void takeDeal(TFwcheck* w, const QString& paid) {
    QLineEdit* deal = after(w, "成交金额");
    ASSERT_NE(deal, nullptr);
    w->MoneyEditEnter(deal);
    w->Qmcheck.setText("sfmoney", paid);
  }
  // 审核入帐(&A) with its confirmation: answers the stored id.
  qint64 post(TFwcheck* w) {
    messages->clear();
    messages->answer({true});
    w->SpeedButton4->click();
    EXPECT_EQ(messages->texts(), QStringList{"请再次确认是否让此单据过帐？"});
    EXPECT_FALSE(w->isVisible());
    return w->DocId;
  }
  // 红字反冲(&F) from the view page with its two confirmations.
  void reverse(const QString& kind, qint64 id) {
    auto view = openShown(kind, "查看", id);
    messages->clear();
    messages->answer({true, true});
    view->SpeedButton9->click();
    EXPECT_EQ(messages->texts(), QStringList({"红字反冲将反算此张单据，是否真的反冲？", "请再次确认是否真的反冲？"}));
    EXPECT_EQ(text("SELECT ifrollback FROM maincheck WHERE id = ?", {id}), "true");
  }
  // Both print layouts of a stored document, each to PDF; the pages hold the number, the goods and the totals.
  void expectPrinted(const QString& kind, qint64 id, const QStringList& expected) {
    for (bool special : {false, true}) {
      SCOPED_TRACE(special ? "特殊打印" : "打印");
      QFile::remove(pdf);
      const QString layout = QString(kind).remove("录入") + (special ? "特殊打印" : "打印");
      const qint64 rows = layoutRows(layout);
      auto view = openShown(kind, "查看", id);
      view->PrintDirectly = true;
      view->PrintDocument(special);
      ASSERT_TRUE(QFile::exists(pdf)) << messages->texts().join("|").toStdString();
      // The shipped layout has a row for every item the print fills: none is added.
      EXPECT_EQ(layoutRows(layout), rows);
      if (QStandardPaths::findExecutable("pdftotext").isEmpty()) continue;  // the text needs poppler-utils
      QProcess p;
      p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
      ASSERT_TRUE(p.waitForFinished(60000));
      const QString printed = QString::fromUtf8(p.readAllStandardOutput());
      for (const QString& e : expected) EXPECT_TRUE(printed.contains(e)) << e.toStdString() << "\n" << printed.toStdString();
      if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
        QFile::copy(pdf, QDir(dir).filePath(QString(layout).replace('/', '-') + ".pdf"));
    }
  }
  qint64 layoutRows(const QString& layout) {
    db::Connection printset(QDir(dataDir).filePath("printset.db"), db::OpenMode::ReadOnly);
    return db::valueInteger(printset.scalar("SELECT COUNT(*) FROM printset WHERE pname = ?", {layout}));
  }
  QString numberOf(qint64 id) { return text("SELECT number FROM maincheck WHERE id = ?", {id}); }
  static QStringList captions(widgets::StringGrid* g) {
    QStringList out;
    for (int c = 2; c < g->colCount(); ++c) out << g->cell(c, 0);
    return out;
  }
};

}  // namespace goodsdocs
