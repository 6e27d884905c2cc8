// The business chooser: its lists, the new document it opens under the type's right and the sales
// scope, the type it hands back, the main-window commands it runs; the entry window's refusal of a
// kind without head items; the query window's document-type pickers.
#include "client/tests/demoshopfixture.h"

#include "client/documents/documentcommands.h"
#include "client/forms/entrylayout.h"
#include "client/documents/tfworkinfo.h"
#include "client/query/tfquery.h"
#include "client/commands/commandtable.h"
#include "client/widgets/stringgrid.h"
#include "testsupport/qtprint.h"

#include <QApplication>
#include <QHeaderView>
#include <QStackedWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <ostream>

namespace {

// Saves a shot of the window as an image file in the folder named by LUMORA_PICTURES. With the
// variable unset or empty nothing is written, so a plain run leaves no pictures.
void picture(QWidget* w, const QString& name) {
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) w->grab().save(QDir(dir).filePath(name));
}

// Rows whose text is not itself a menu caption: 现金银行查询, for one, runs the item 现金银行. The caption
// check skips these four and looks for their menu items by name instead.
const QString kMapped[] = {"现金银行查询", "其它收入查询", "费用支出查询", "固定资产查询"};

// Flattens each page to one string, so a moved tab, a renamed grid or a changed row count shows up
// in a single comparison.
TEST(ChooserRows, EveryTabHoldsItsRowsAndEveryCommandRowIsAMenuCaption) {
  const auto& pages = documents::chooserPages();
  ASSERT_EQ(pages.size(), 4);
  QStringList shape;
  for (const auto& p : pages) {
    QStringList tabs;
    // One tab becomes caption:grid:count, such as 物流单据:StringGrid1:14. The two-string arg fills %1
    // and %2 together, and the row count then takes %3.
    for (const auto& t : p.tabs) tabs << QStringLiteral("%1:%2:%3").arg(t.caption, t.grid).arg(t.rows.size());
    shape << p.name + "(" + p.heading + ")=" + tabs.join(',');
  }
  EXPECT_EQ(shape, (QStringList{
                       "wcheck(单据名称)=物流单据:StringGrid1:14,钱流单据:StringGrid2:11,借出借进单据:StringGrid3:6,调帐单据:StringGrid4:8,"
                       "会计凭证:StringGrid5:1",
                       "read(查询名称)=进货分析:StringGrid7:4,销售分析:StringGrid8:13,库存分析:StringGrid9:9,借出借进查询:StringGrid10:8,"
                       "往来分析:StringGrid11:15,职员业绩分析:StringGrid12:6,财务分析:StringGrid19:5,其它查询:StringGrid20:9,"
                       "综合分析:StringGrid21:5",
                       "wbaseinfo()=基本信息:StringGrid18:19", "qcinfo()=期初建帐:StringGrid13:8"}));
  // Blanks and key names are part of the texts.
  EXPECT_EQ(pages[0].tabs[0].rows[0], "零售单" + QString(33, ' ') + "【Alt+A】");
  // Rows count from 0 here but from 1 in the grids: rows[3] is the 进货单 that the window tests pick
  // as row 4 of StringGrid1.
  EXPECT_EQ(pages[0].tabs[0].rows[3], "进货单" + QString(33, ' ') + "【Alt+V】");
  EXPECT_EQ(pages[1].tabs[1].rows[9], "销售流水帐    【Alt+Q】");
  EXPECT_EQ(pages[1].tabs[4].rows[8], "客商查询   【Alt+F】");
  EXPECT_EQ(pages[2].tabs[0].rows[0], "零售客户信息   【Alt+D】");
  EXPECT_EQ(pages[3].tabs[0].rows.last(), "期初客户消费金额消费积分");

  // Rows of the command pages run the main window's menu items by their exact captions.
  QSet<QString> captions;
  for (const client::Command& c : client::commandTable())
    if (c.isMenuItem()) captions.insert(c.caption);
  // Starts at 1 because page 0 lists document types, which open the entry window instead of
  // running a menu item.
  for (int p = 1; p < pages.size(); ++p)
    for (const auto& t : pages[p].tabs)
      for (const QString& row : t.rows)
        if (std::find(std::begin(kMapped), std::end(kMapped), row) == std::end(kMapped)) {
          EXPECT_TRUE(captions.contains(row)) << row.toStdString(); }
  // The captions that stand behind the four rows skipped above.
  for (const char* item : {"现金银行", "其它收入情况", "费用支出", "固定资产情况"}) EXPECT_TRUE(captions.contains(item)) << item;
}

// The type is the row text without its padding and key name: 零售单, 33 blanks and 【Alt+A】 give 零售单.
// A row with no such tail comes back whole, and the slash in 拆装/生产单 is kept.
TEST(ChooserRows, ChosenRowsNameTheirDocumentType) {
  EXPECT_EQ(documents::chosenDocumentType("零售单" + QString(33, ' ') + "【Alt+A】"), "零售单");
  EXPECT_EQ(documents::chosenDocumentType("进货单" + QString(33, ' ') + "【Alt+V】"), "进货单");
  EXPECT_EQ(documents::chosenDocumentType("借进转进货单"), "借进转进货单");
  EXPECT_EQ(documents::chosenDocumentType("进货退货单"), "进货退货单");
  EXPECT_EQ(documents::chosenDocumentType("拆装/生产单"), "拆装/生产单");
}

class WorkinfoTest : public DemoShopTest {
 protected:
  // The windows are registered before UpdateCommands, which brings the main window's commands in
  // line with what is registered.
  void SetUp() override {
    DemoShopTest::SetUp();
    documents::registerDocumentCommands();
    main->UpdateCommands();
  }
  // Registrations are made through free functions and not held by the fixture, so they are taken
  // out here to keep them from reaching the next test.
  void TearDown() override {
    client::unregisterCommandWindow("TFworkinfo");
    client::unregisterCommandWindow("TFwcheck");
    DemoShopTest::TearDown();
  }
  // A user holding the rights named, with a sales scope.
  void addUser(int id, const QString& name, const QString& sell, const QStringList& rights) {
    // The id doubles as the user's number; the password and store stay blank, and sell carries the
    // sales scope.
    accountSetExec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (?, ?, ?, '', '', ?)",
                   {id, QString::number(id), name, sell});
    // The right's id is looked up by name. A name that rightinfo lacks selects no row, so the user
    // silently goes without that right; spell the names exactly.
    for (const QString& r : rights)
      accountSetExec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT ?, id, 'true', '' FROM rightinfo WHERE name = ?",
                     {id, r});
  }
  // Mode is set before show(), and the tests read the title and page straight after. The window is
  // shown without a modal loop, so the test itself can drive it; the caller owns it.
  std::unique_ptr<TFworkinfo> chooser(const QString& mode) {
    auto w = std::make_unique<TFworkinfo>(main.get());
    w->Mode = mode;
    w->show();
    return w;
  }
  // Brings up the tab that holds the grid, then selects the row, counted from 1. A failed
  // assertion here leaves only this helper, not the calling test.
  static void pick(TFworkinfo& w, const QString& grid, int row) {
    widgets::StringGrid* g = w.grid(grid);
    ASSERT_NE(g, nullptr) << grid.toStdString();
    // indexOf gives -1 in the tab controls that do not hold the grid, so only the one that does is
    // switched.
    for (int p = 0; p < w.tabControls.size(); ++p) {
      const int i = w.tabControls[p]->indexOf(g);
      if (i >= 0) w.tabControls[p]->setCurrentIndex(i);
    }
    g->setCurrent(0, row);
    // The choose buttons act on the grid that has the focus; with the focus elsewhere a selected
    // row is not run.
    g->setFocus();
  }
  // Delivers the key press straight to the target, wherever the focus is, and returns once it has
  // been handled. sendEvent does not take ownership, so the event can live on the stack.
  static void key(QWidget* target, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
  }
};

// Two checks are told apart by their messages. 零售员 holds 销售单录入权限, so 零售单 opens, while 批发单 passes
// the right but fails on the scope 零售. 进货员 lacks the right for row 6 and gets the other message.
TEST_F(WorkinfoTest, EntryModeOpensTheTypeUnderItsRightAndTheSalesScope) {
  addUser(60, "零售员", "零售", {"销售单录入权限"});
  addUser(61, "进货员", "", {"进货单录入权限"});
  addUser(62, "借进员", "", {"借进转进货单录入权限"});
  addUser(63, "生产员", "", {"拆装/生产单录入权限", "会计凭证录入权限"});
  // Gives the super user the same narrow scope that stops 零售员, so 批发单 opening for him shows that
  // the scope is not applied.
  accountSetExec("UPDATE userinfo SET sell = '零售' WHERE name = '超级用户'");
  const QString noLayout = "此类单据的录入格式尚未提供。";
  struct Case {
    const char* user;
    const char* grid;
    int row;
    const char* opened;   // the entry kind opened, or empty
    const char* message;  // what was shown, or empty
  } cases[] = {
      {"零售员", "StringGrid1", 1, "零售单录入", ""},
      {"零售员", "StringGrid1", 2, "", "对不起，您没有批发的权限。"},
      {"超级用户", "StringGrid1", 2, "批发单录入", ""},  // the super user's scope is never read
      {"进货员", "StringGrid1", 4, "进货单录入", ""},
      {"进货员", "StringGrid3", 6, "", "对不起，您没有此项操作的权限。"},
      {"借进员", "StringGrid3", 6, "借进转进货单录入", ""},
      {"进货员", "StringGrid1", 6, "", "对不起，您没有此项操作的权限。"},
      {"零售员", "StringGrid5", 1, "", "对不起，您没有此项操作的权限。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.grid + " " + std::to_string(c.row));
    // The user is switched before the chooser is built, and old messages are dropped so that each
    // case sees only its own.
    main->UserName = c.user;
    messages->clear();
    auto w = chooser("业务录入");
    EXPECT_EQ(w->windowTitle(), "业务录入");
    picture(w.get(), "workinfo-wcheck.png");
    QString opened;
    // Queued before the click, because the entry window opens during it; reject() closes the
    // window and lets the click return.
    if (*c.opened)
      script.then([&opened](QWidget* m) {
        auto* e = qobject_cast<TFwcheck*>(m);
        ASSERT_NE(e, nullptr);
        opened = e->WriteName + "|" + e->DoType;
        e->reject();
      });
    pick(*w, c.grid, c.row);
    w->SpeedButton1Click();
    EXPECT_TRUE(script.done());
    // A new document is expected, so the recorded text ends in the mode, as in 零售单录入|添加. A refused
    // case leaves it empty.
    EXPECT_EQ(opened, *c.opened ? QString::fromUtf8(c.opened) + "|添加" : QString());
    EXPECT_EQ(messages->texts(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    // The chooser stays open on the same row.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->grid(c.grid)->row(), c.row);
  }
  // 拆装/生产单 and 会计凭证 pass their own rights: what follows is the entry window, which refuses a kind
  // whose layout has not shipped yet.
  main->UserName = "生产员";
  for (const auto& [grid, row] : {std::pair{"StringGrid1", 6}, std::pair{"StringGrid5", 1}}) {
    messages->clear();
    auto w = chooser("业务录入");
    const QString kind = documents::chosenDocumentType(w->grid(grid)->cell(0, row)) + "录入";
    // The expectation follows the layout table in the test's own folder: a kind with a layout
    // opens and is cancelled, one without gives a single message and no window.
    const bool ships = forms::isOpenableKind(forms::writesetPath(root.path()), kind);
    if (ships) script.then([](QWidget* m) { cancel(m); });
    pick(*w, grid, row);
    w->SpeedButton1Click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), ships ? QStringList{} : QStringList{noLayout}) << kind.toStdString();
  }
  main->UserName = "超级用户";
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(WorkinfoTest, ChoiceModeHandsBackTheTypeWithoutARight) {
  main->UserName = "查看员";  // holds no right at all
  for (const auto& [row, type] : {std::pair{1, "零售单"}, std::pair{4, "进货单"}}) {
    auto w = chooser("业务选择");
    pick(*w, "StringGrid1", row);
    // Enter in the grid makes the choice as the button does: the type lands in ChosenKind and the
    // window closes itself.
    key(w->grid("StringGrid1"), Qt::Key_Return);
    EXPECT_EQ(w->ChosenKind, type);
    EXPECT_FALSE(w->isVisible());
  }
  // Esc leaves the result empty; the picker helper opens the same window.
  script.then([](QWidget* m) {
    auto* w = qobject_cast<TFworkinfo*>(m);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "业务选择");
    // A row is made current before Esc, so the empty result shows that selecting alone does not
    // choose.
    w->grid("StringGrid3")->setCurrent(0, 2);
    key(w->grid("StringGrid1"), Qt::Key_Escape);
  });
  // The script above has to be queued first, since this call returns only when the picker has
  // closed.
  EXPECT_EQ(documents::pickDocumentType(main.get()), "");
  EXPECT_TRUE(messages->texts().isEmpty());
  main->UserName = "超级用户";
}

TEST_F(WorkinfoTest, CommandPagesRunTheMenuItemOfTheRowCaption) {
  // A spy in place of the query window.
  QStringList ran;
  // The spy holds ran by reference, so it must be unregistered before the test ends; TearDown does
  // not remove this window. It records the command's kind, not its caption, which is why 现金银行 is
  // noted as 现金银行查询.
  client::registerCommandWindow("TFquery", [&ran](client::Shell&, const client::Command& c) { ran << c.kind; });
  main->UpdateCommands();
  auto w = chooser("业务查询");
  EXPECT_EQ(w->windowTitle(), "业务查询");
  EXPECT_EQ(w->Notebook1->currentWidget()->objectName(), "read");
  picture(w.get(), "workinfo-read.png");
  {
    auto b = chooser("基本信息录入");
    EXPECT_EQ(b->windowTitle(), "基本信息录入");
    EXPECT_EQ(b->Notebook1->currentWidget()->objectName(), "wbaseinfo");
    picture(b.get(), "workinfo-wbaseinfo.png");
  }
  // The focus on the tab strip: nothing.
  pick(*w, "StringGrid19", 1);
  // pick had put the focus on the grid; moving it to the tab strip leaves the row selected but
  // gives the button no grid to act on.
  w->tabControls[1]->tabBar()->setFocus();
  w->chooseButtons[1]->click();
  EXPECT_TRUE(ran.isEmpty());
  // 现金银行查询 runs the item 现金银行; a plain row runs its own caption; the chooser stays open.
  pick(*w, "StringGrid19", 1);
  w->chooseButtons[1]->click();
  pick(*w, "StringGrid9", 1);
  // Emits the grid's double-click signal directly, so no mouse position has to be worked out.
  w->grid("StringGrid9")->doubleClicked(w->grid("StringGrid9")->currentIndex());
  EXPECT_EQ(ran, (QStringList{"现金银行查询", "库存查询"}));
  EXPECT_TRUE(w->isVisible());
  // A disabled command does nothing.
  client::unregisterCommandWindow("TFquery");
  // With its window unregistered the command is disabled on this update, and ran stays at its two
  // entries.
  main->UpdateCommands();
  pick(*w, "StringGrid19", 1);
  key(w->grid("StringGrid19"), Qt::Key_Return);
  EXPECT_EQ(ran.size(), 2);
  EXPECT_TRUE(messages->texts().isEmpty());

  // 期初建帐 runs its rows the same way.
  QStringList began;
  client::registerCommandWindow("TFbegininfo", [&began](client::Shell&, const client::Command& c) { began << c.kind; });
  main->UpdateCommands();
  auto q = chooser("期初建帐");
  EXPECT_EQ(q->Notebook1->currentWidget()->objectName(), "qcinfo");
  picture(q.get(), "workinfo-qcinfo.png");
  EXPECT_TRUE(q->grid("StringGrid13")->horizontalHeader()->isHidden());
  pick(*q, "StringGrid13", 3);
  q->SpeedButton7Click();
  EXPECT_EQ(began, QStringList{"现金银行期初录入"});
  // Removes the second spy while began still exists.
  client::unregisterCommandWindow("TFbegininfo");
}

TEST_F(WorkinfoTest, AKindWithoutHeadItemsOpensNothing) {
  // Names the head and detail tables but adds no head items. The temporary connection is closed at
  // the end of the statement, before the layout is read back.
  db::Connection(forms::writesetPath(root.path()))
      .exec("INSERT INTO writeset (wname, setname, etname) VALUES ('试单录入', '主表名', 'maincheck'), ('试单录入', '细表名', 'detailcheck')");
  EXPECT_FALSE(forms::isOpenableKind(forms::writesetPath(root.path()), "试单录入"));
  EXPECT_TRUE(forms::isOpenableKind(forms::writesetPath(root.path()), "零售单录入"));
  TFwcheck w(main.get());
  w.WriteName = "试单录入";
  w.DoType = "修改";
  // No script is queued: exec() must return by itself, having shown the message and not the
  // window.
  EXPECT_EQ(w.exec(), QDialog::Rejected);
  EXPECT_FALSE(w.isVisible());
  ASSERT_EQ(messages->shown().size(), 1u);
  EXPECT_EQ(messages->shown()[0].title, "提示");
  EXPECT_EQ(messages->shown()[0].text, "此类单据的录入格式尚未提供。");
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(WorkinfoTest, DocumentTypePickersOfTheQueryWindowFillTheirEdit) {
  {
    // The first kind feeds the panel and the 自定义 one the custom tab, each with 单据类型 as a condition
    // that has a picker. The block closes the connection before the query window is built.
    db::Connection local(client::readsetPath());
    local.exec("INSERT INTO readset (rname, setname, ord, etname, efname, cfname, xzname, wobject, ftype, width, ifr, qstring) VALUES "
               "('单据类型查询', '查询表名', 0, 'maincheck', '', '', '', '', '', 0, 'true', ''),"
               "('单据类型查询', '查询结果', 0, '', 'maincheck.id', '', '', '', '', 0, 'true', ''),"
               "('单据类型查询', '查询结果', 1, '', 'maincheck.number', '单据编号', '', '', '', 80, 'true', ''),"
               "('单据类型查询', '查询条件', 1, '', 'maincheck.djtype', '单据类型', '单据类型选择', 'edit', '', 90, 'true', ''),"
               "('单据类型自定义查询', '查询表名', 0, 'maincheck', '', '', '', '', '', 0, 'true', ''),"
               "('单据类型自定义查询', '查询结果', 0, '', 'maincheck.id', '', '', '', '', 0, 'true', ''),"
               "('单据类型自定义查询', '查询结果', 1, '', 'maincheck.number', '单据编号', '', '', '', 80, 'true', ''),"
               "('单据类型自定义查询', '查询条件', 1, '', 'maincheck.djtype', '单据类型', '单据类型选择', 'edit', '字符型', 90, 'true', '')");
  }
  TFquery q(main.get());
  q.QueryKind = "单据类型查询";
  q.show();
  auto* edit = qobject_cast<QLineEdit*>(q.editLabelled("单据类型"));
  ASSERT_NE(edit, nullptr);
  QToolButton* button = nullptr;
  for (QToolButton* b : q.ScrollBox1->findChildren<QToolButton*>())
    if (b->property("tag").toInt() == 1) button = b;
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  // Only queues the choice, so it must come before the click or key that opens the picker. It also
  // checks that the picker came up in 业务选择 mode.
  auto choose = [this](const char* grid, int row) {
    script.then([grid, row](QWidget* m) {
      auto* w = qobject_cast<TFworkinfo*>(m);
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(w->Mode, "业务选择");
      pick(*w, grid, row);
      w->SpeedButton1Click();
    });
  };
  // The panel: the button, then Enter in the edit; closing without a choice empties it.
  choose("StringGrid1", 4);
  button->click();
  EXPECT_EQ(edit->text(), "进货单");
  choose("StringGrid2", 5);
  key(edit, Qt::Key_Return);
  EXPECT_EQ(edit->text(), "收款单");
  // The edit still holds 收款单 here; cancelling hands back an empty type, which replaces it.
  script.then([](QWidget* m) { cancel(m); });
  button->click();
  EXPECT_EQ(edit->text(), "");
  // The custom tab.
  q.PageControl1->setCurrentWidget(q.TabSheet2);
  q.ComboBox1->setCurrentText("单据类型");
  auto* value = q.TabSheet2->findChild<QLineEdit*>("qvalue");
  auto* customButton = q.TabSheet2->findChild<QToolButton*>("qvalue_1");
  ASSERT_NE(value, nullptr);
  ASSERT_NE(customButton, nullptr);
  EXPECT_TRUE(customButton->isEnabled());
  choose("StringGrid1", 1);
  customButton->click();
  EXPECT_EQ(value->text(), "零售单");
  // Enter in the custom tab's edit opens the picker too, and the new type replaces 零售单.
  choose("StringGrid3", 3);
  key(value, Qt::Key_Return);
  EXPECT_EQ(value->text(), "借转销售单");
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
}

}  // namespace
