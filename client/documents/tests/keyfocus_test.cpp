// Where typed keys go, walked on the demo shop as a clerk types: a new purchase opened by Alt+V starts
// in the goods code, a typed code moves on to the quantity (past the read-only stock), and after the
// month-end the main window takes the keys again.
#include "client/tests/demoshopfixture.h"

#include "client/commands/commandtable.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/documents/tfwcheck.h"
#include "client/shell/closingwindows.h"
#include "client/widgets/stringgrid.h"
#include "common/settings.h"
#include "server/admin/closing.h"
#include "server/posting/methods.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class KeyFocusTest : public DemoShopTest {
 protected:
  void SetUp() override {
    DemoShopTest::SetUp();
    posting::registerMethods();
    client::registerClosingWindows();
    main->UpdateCommands();
  }
  void TearDown() override {
    client::unregisterCommandWindow("TFyjc");
    DemoShopTest::TearDown();
  }
  // Keys to whatever has the focus now, one by one, as they come from the keyboard.
  static void typeKeys(const QString& text) {
    for (QChar ch : text) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << "no widget takes the key " << QString(ch).toStdString();
      QTest::keyClick(target, ch.toLatin1());
      QCoreApplication::processEvents();
    }
  }
  static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr) << "no window takes the keys";
    QTest::keyClick(target, k, mods);
    QCoreApplication::processEvents();
  }
  // A new document shown and active, the focus in its lines as a clerk gets there.
  std::unique_ptr<TFwcheck> inLines(const QString& kind) {
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = kind;
    w->DoType = "添加";
    w->show();
    QApplication::setActiveWindow(w.get());
    QCoreApplication::processEvents();
    widgets::StringGrid* g = w->grid();
    if (QApplication::focusWidget() != g) {  // the retail sale starts in its head
      g->setFocus();
      g->setCurrent(2, 1);
    }
    return w;
  }
  // The month is open and past its opening stage, so that the month-end closes it.
  void openMonth() {
    db::Connection books(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(books);
    common::WriteSetting(books, "期初建帐", "是否为期初建帐阶段", "false");
    books.exec("DELETE FROM monthtable");
    books.exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (?, '本月', '2024-03-01')", {common::NextId(books, "monthtable")});
    t.commit();
  }
};

TEST_F(KeyFocusTest, TypedKeysReachAnEditableField) {
  const QStringList goods = serverRow("select id, number from goods where number<>'' and number not like '%''%' order by id limit 1");
  ASSERT_EQ(goods.size(), 2);
  struct Case {
    const char* name;
    std::function<void()> before;
  };
  const Case cases[] = {
      {"a new 进货单", [] {}},
      {"after the month-end",
       [&] {
         openMonth();
         messages->answer({true});
         script.then([](QWidget* w) {
           auto* y = qobject_cast<client::TFyjc*>(w);
           ASSERT_NE(y, nullptr) << w->metaObject()->className();
           QTest::keyClick(y->Edit1, Qt::Key_Return);
         });
         main->menuItem("N34")->trigger();
         ASSERT_TRUE(script.done());
         ASSERT_EQ(messages->texts().value(1), admin::kMonthClosed);
         QCoreApplication::processEvents();
         EXPECT_EQ(QApplication::activeWindow(), main.get());
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    messages->clear();
    k.before();
    // 进货单 as the navigator opens it.
    auto purchase = std::make_unique<TFwcheck>();
    purchase->WriteName = "进货单录入";
    purchase->DoType = "添加";
    purchase->show();
    QApplication::setActiveWindow(purchase.get());
    QCoreApplication::processEvents();
    widgets::StringGrid* g = purchase->grid();
    // The layout starts a purchase in the lines: on the goods code, not the line number.
    ASSERT_EQ(QApplication::focusWidget(), g);
    EXPECT_EQ(g->cell(g->col(), 0), "商品编号");
    EXPECT_EQ(g->row(), 1);
    typeKeys(goods[1]);
    key(Qt::Key_Return);
    EXPECT_EQ(g->cell(0, 1), goods[0]);
    // On past the read-only 库存数量 to 数量, where the quantity typed lands.
    EXPECT_GT(purchase->StockCol, 0);
    EXPECT_EQ(g->col(), purchase->QtyCol);
    typeKeys("3");
    key(Qt::Key_Return);
    EXPECT_EQ(g->cell(purchase->QtyCol, 1), "3");
    purchase->close();
    EXPECT_EQ(script.strays(), 0);
  }
}

// A scanned code of no goods, keys only: the clerk is told, the picker's 查询 starts from the code, a
// picker closed without a choice leaves the line as it was, and Delete then clears the code. Delete
// leaves a code that names goods alone.
TEST_F(KeyFocusTest, AnUnknownScannedCodeIsSaidAndDeleteClearsIt) {
  const QStringList goods = serverRow("select id, number from goods where number<>'' and number not like '%''%' order by id limit 1");
  ASSERT_EQ(goods.size(), 2);
  for (const auto& [kind, code] : {std::pair{"进货单录入", "ZZ9999"}, std::pair{"零售单录入", "ZZ8888"}}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(serverRow("select count(*) from goods where number like ?", QVariantList{QString(QString("%") + code + "%")}).value(0), "0");
    auto w = inLines(kind);
    widgets::StringGrid* g = w->grid();
    ASSERT_EQ(QApplication::focusWidget(), g);
    ASSERT_EQ(g->col(), 2);
    messages->clear();
    QString kindShown, searched;
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      kindShown = p->ChooseKind;
      QTimer::singleShot(0, p, [p] { p->SpeedButton8->click(); });  // 查询(&Q)
    });
    script.then([&](QWidget* m) {
      auto* d = qobject_cast<TFdialog*>(m);
      ASSERT_NE(d, nullptr) << m->metaObject()->className();
      auto* number = qobject_cast<QLineEdit*>(d->control("edit1"));
      ASSERT_NE(number, nullptr);
      searched = number->text();
      if (std::string(kind) == "进货单录入") screenPicture(d, "goods-search-unknown-code.png");
      QTest::keyClick(d, Qt::Key_Escape);
    });
    script.then([&](QWidget* m) {
      if (std::string(kind) == "进货单录入") screenPicture(m, "goods-picker-unknown-code.png");
      QTest::keyClick(m, Qt::Key_Escape);
    });
    typeKeys(code);
    key(Qt::Key_Return);
    ASSERT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), QStringList{QString("没有编号为【") + code + "】的商品：请在列表中选择，或按“查询”按其它编号、名称查找。"});
    EXPECT_EQ(kindShown, "商品选择");
    EXPECT_EQ(searched, code);
    // The window manager gives the window back its activation when the picker closes; offscreen, the test does.
    QApplication::setActiveWindow(w.get());
    QCoreApplication::processEvents();
    // The picker closed without a choice changed nothing; Delete clears the code no goods has.
    EXPECT_EQ(g->cell(2, 1), code);
    EXPECT_EQ(g->cell(0, 1), "");
    EXPECT_EQ(QApplication::focusWidget(), g);
    key(Qt::Key_Delete);
    EXPECT_EQ(g->cell(2, 1), "");
    screenPicture(w.get(), std::string(kind) == "进货单录入" ? "purchase-unknown-code-cleared.png" : "sale-unknown-code-cleared.png");

    // A code that names goods fills the line; back on it, Delete leaves it.
    typeKeys(goods[1]);
    key(Qt::Key_Return);
    ASSERT_EQ(g->cell(0, 1), goods[0]);
    for (int i = 0; i < 10 && g->col() > 2; ++i) key(Qt::Key_Left);
    ASSERT_EQ(g->col(), 2);
    key(Qt::Key_Delete);
    EXPECT_EQ(g->cell(2, 1), goods[1]);
    EXPECT_EQ(g->cell(0, 1), goods[0]);
    EXPECT_EQ(messages->texts().size(), 1);
    w->close();
  }
  EXPECT_EQ(script.strays(), 0);
}

// The grid keeps Tab and Shift+Tab for its cells; Ctrl+Tab and Ctrl+Shift+Tab leave it for the head
// field after and before it (read-only figures passed over), from an open cell too, whose text the line
// keeps. Keys only: a purchase's 供货商 and 入库仓库 are reached without the mouse.
TEST_F(KeyFocusTest, CtrlTabLeavesTheLinesForTheHeadFieldsAroundThem) {
  const QStringList goods = serverRow("select id, number from goods where number<>'' and number not like '%''%' order by id limit 1");
  ASSERT_EQ(goods.size(), 2);
  struct Case {
    const char* kind;
    const char* before;
    const char* after;
  } cases[] = {{"进货单录入", "供货商", "成交金额"}, {"零售单录入", "取镜日期", "成交金额"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    auto w = inLines(k.kind);
    widgets::StringGrid* g = w->grid();
    ASSERT_EQ(QApplication::focusWidget(), g);
    // Tab moves between cells, inside the grid.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), g);
    EXPECT_EQ(g->col(), 3);
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), after(w.get(), k.after));
    // Back into the lines by the tab order, then out before them.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), g);
    key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), after(w.get(), k.before));
    key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);  // as a keyboard sends it: nothing more happens outside the lines
    EXPECT_NE(QApplication::focusWidget(), g);
  }

  // From a quantity being typed: the line keeps it, is reckoned, and the head field is reached.
  auto w = inLines("进货单录入");
  widgets::StringGrid* g = w->grid();
  typeKeys(goods[1]);
  key(Qt::Key_Return);
  ASSERT_EQ(g->col(), w->QtyCol);
  typeKeys("3");
  ASSERT_NE(QApplication::focusWidget(), g);  // the cell's editor is open
  key(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), after(w.get(), "供货商"));
  EXPECT_EQ(g->cell(w->QtyCol, 1), "3");
  EXPECT_EQ(label(w.get(), "hjnumber"), "3");
  // On to 入库仓库 as the head is walked, by keys.
  key(Qt::Key_Tab, Qt::ShiftModifier);
  key(Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), after(w.get(), "入库仓库"));
  screenPicture(w.get(), "purchase-ctrl-shift-tab-head.png");
  EXPECT_EQ(script.strays(), 0);
}

}  // namespace
