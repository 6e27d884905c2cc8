// Where typed keys go, walked on the demo shop as a clerk types: a new purchase opened by Alt+V starts
// in the goods code, a typed code moves on to the quantity (past the read-only stock), and after the
// month-end the main window takes the keys again.
#include "client/tests/demoshopfixture.h"

#include "client/commands/commandtable.h"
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

}  // namespace
