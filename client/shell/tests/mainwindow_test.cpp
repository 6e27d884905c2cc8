// The main window's menus, navigator, toolbars and the commands they run, against a real server.
#include "client/tests/clientfixture.h"

#include "client/commands/commandtable.h"
#include "client/shell/navigator.h"
#include "server/admin/passwords.h"

#include <QGroupBox>
#include <QImage>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

using client::Command;

// Windows that the tests stand in for: each records how a command opened it.
struct Opened {
  QString window, kind, mode;
  bool operator==(const Opened&) const = default;
};

class MainWindowTest : public ClientTest {
 protected:
  std::vector<Opened> opened;
  QStringList standIns;

  void TearDown() override {
    for (const QString& w : standIns) client::unregisterCommandWindow(w);
    ClientTest::TearDown();
  }
  void standIn(const QString& window) {
    client::registerCommandWindow(window, [this, window](client::Shell&, const Command& c) {
      opened.push_back({window, c.kind, c.mode});
    });
    standIns << window;
    if (main) main->UpdateCommands();
  }
  void startUp() {
    startServer();
    makeClient();
    startUpAsSuperUser();
    ASSERT_TRUE(script.done());
  }
  transport::ClientConnection& connection() { return ::data->SocketConnection1; }
  // A user made and given rights through the server's own requests, while the super user is logged in.
  void addUser(const QString& number, const QString& name, const QStringList& rights, const QString& sell = {}) {
    ASSERT_EQ(connection().call("writeuserinfo", {"添加", number + "|" + name}).value_or(""), "true");
    const auto r = connection().open(1, "select id from userinfo where name = ?", {name});
    ASSERT_EQ(r.rows.size(), 1);
    QStringList items;
    for (const QString& right : rights) items << right + "=true";
    ASSERT_EQ(connection().call("userright", {r.rows[0][0].toString(), items.join('|'), "", ""}).value_or(""), "true");
    if (!sell.isEmpty()) accountSetExec("update userinfo set sell = ? where name = ?", {sell, name});
  }
  void reloginAs(const QString& name, const QString& password = {}) {
    login(name, password);
    main->N153Click();
    ASSERT_TRUE(script.done());
    ASSERT_EQ(main->UserName, name);
  }
  // 修改密码 from the menu, the dialog filled and confirmed.
  void changeTo(const QString& oldPassword, const QString& newPassword) {
    script.then([=](QWidget* w) {
      ASSERT_EQ(w->windowTitle(), "修改密码");
      w->findChild<QLineEdit*>("edit1")->setText(oldPassword);
      w->findChild<QLineEdit*>("edit2")->setText(newPassword);
      clickOk(w);
    });
    messages->clear();
    main->menuItem("N216")->trigger();
    EXPECT_TRUE(script.done());
  }
  QString storedPassword(const QString& name) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    return c.queryOne("SELECT f_password FROM userinfo WHERE name = ?", {name})->text("f_password");
  }
  QToolButton* navButton(const QString& name) { return main->navigator->Panel4->findChild<QToolButton*>(name); }
  void altKey(Qt::Key key, Qt::KeyboardModifiers extra = Qt::NoModifier) {
    QTest::keyClick(main.get(), key, Qt::AltModifier | extra);
  }
};

// The menus of the command table, walked as the menu bar holds them: path and caption of each item.
QStringList menuItems(QMenu* menu, const QString& path) {
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->menu())
      out << menuItems(a->menu(), path + ">" + a->text());
    else if (a->isSeparator())
      out << path + "|-";
    else
      out << path + "|" + a->text() + "|" + a->objectName() + "|" + a->shortcut().toString();
  }
  return out;
}

TEST_F(MainWindowTest, MenusHoldEveryCommandOfTheTableInOrderWithCaptionAndShortcut) {
  startUp();
  QStringList expected;
  for (const Command& c : client::commandTable()) {
    if (c.menu.isEmpty()) continue;
    expected << (c.isSeparator() ? QString(c.menu + "|-") : QString(c.menu + "|" + c.caption + "|" + c.control + "|" + c.shortcut));
  }
  QStringList found;
  QStringList tops;
  for (QAction* top : main->menuBar()->actions()) {
    tops << top->text();
    found << menuItems(top->menu(), top->text());
  }
  EXPECT_EQ(tops, QStringList({"基本信息(&B) ", "业务录入(&W) ", "业务查询(&R) ", "辅助功能(&O) ", "系统维护(&M) ", "帮助(&H) "}));
  EXPECT_EQ(found, expected);

  // Captions and keys the other windows and the staff rely on.
  struct Item {
    const char* control;
    const char* caption;
    const char* keys;
  } items[] = {
      {"N11", "业务录入", "Ins"},           {"N36", "全部草稿查询", "Ctrl+Z"}, {"N150", "帮助      ", "F1"},
      {"N151", "关于...", "F2"},            {"N212", "更换帐套", "F3"},        {"N134", "数据备份", "F4"},
      {"N155", "职员签到", "F5"},           {"N211", "发送短信", "F6"},        {"N72", "库存查询   【Alt+W】", ""},
      {"N116", "销售流水帐    【Alt+Q】", ""}, {"N8", "零售客户信息   【Alt+D】", ""},
      {"N78", "资产负债表（平衡表）", ""},
  };
  for (const Item& i : items) {
    QAction* a = main->menuItem(i.control);
    ASSERT_NE(a, nullptr) << i.control;
    EXPECT_EQ(a->text(), QString::fromUtf8(i.caption)) << i.control;
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(i.keys))) << i.control;
  }
  EXPECT_FALSE(main->menuItem("N6")->isVisible());  // 系统设置 is there but cannot be chosen
  EXPECT_TRUE(main->menuItem("N212")->isVisible());

  QStringList popup;
  for (QAction* a : main->PopupMenu1->actions()) popup << a->text();
  EXPECT_EQ(popup, QStringList({"类别信息", "镜架信息", "镜片信息", "设备信息", "隐形眼镜信息", "服务项目信息",
                                "其它商品信息", "全部商品信息"}));
}

TEST_F(MainWindowTest, NavigatorAndToolbarsCarryTheirButtonsAndTheCommandsTheyRun) {
  startUp();
  QStringList areas;
  for (const client::AreaPanel* a : main->navigator->areas) areas << a->objectName() + ":" + a->text();
  EXPECT_EQ(areas, QStringList({"Panel5:进货管理", "Panel6:销售管理", "Panel7:库存管理", "Panel8:财务管理", "Panel9:系统维护"}));

  // Per page: button, caption, the command it runs.
  const QStringList pages[] = {
      {"OutlookBtn7 进货单 OutlookBtn7", "OutlookBtn9 仓库 N72", "OutlookBtn12 付款单 OutlookBtn12",
       "OutlookBtn13 进货退货单 OutlookBtn13", "OutlookBtn39 进货查询 N73", "OutlookBtn40 进货流水帐 N117",
       "OutlookBtn41 库存查询 N72", "OutlookBtn42 应收应付 N48"},
      {"OutlookBtn14 零售单 OutlookBtn14", "OutlookBtn62 批发单 OutlookBtn62", "OutlookBtn16 仓库 N72",
       "OutlookBtn19 收款单 OutlookBtn19", "OutlookBtn20 销售退货单 OutlookBtn20", "OutlookBtn43 商品销售查询 N20",
       "OutlookBtn44 客户销售查询 N54", "OutlookBtn45 销售流水帐 N116", "OutlookBtn46 销售成本查询 N57",
       "OutlookBtn47 商品销售分布查询 N58", "OutlookBtn48 商品平均可销天数查询 N127"},
      {"OutlookBtn21 同价调拨单 OutlookBtn21", "OutlookBtn23 商品调价单 OutlookBtn23", "OutlookBtn25 报损单 OutlookBtn25",
       "OutlookBtn22 变价调拨单 OutlookBtn22", "OutlookBtn24 拆装/生产单 OutlookBtn24", "OutlookBtn26 报溢单 OutlookBtn26",
       "OutlookBtn49 库存查询 N72", "OutlookBtn50 库存盘点 N98", "OutlookBtn51 库存上限报警 N96",
       "OutlookBtn52 库存下限报警 N97", "OutlookBtn53 商品库存分布表 N75", "OutlookBtn54 商品进销存变动表 N74"},
      {"OutlookBtn27 现金费用单 OutlookBtn27", "OutlookBtn29 收款单 OutlookBtn29", "OutlookBtn31 其它收入单 OutlookBtn31",
       "OutlookBtn28 一般费用单 OutlookBtn28", "OutlookBtn30 付款单 OutlookBtn30",
       "OutlookBtn32 提现/存现/转帐单 OutlookBtn32", "OutlookBtn55 现金银行 N47", "OutlookBtn56 费用支出 N51",
       "OutlookBtn57 其它收入情况 N52", "OutlookBtn58 应收应付 N48", "OutlookBtn59 经营情况表（损益表） N77",
       "OutlookBtn60 资产负债表（平衡表） N78"},
      {"OutlookBtn33 月结存 N34", "OutlookBtn35 数据备份 N134", "OutlookBtn37 用户管理 N130",
       "OutlookBtn34 年结存 N35", "OutlookBtn38 系统配置 N89"},
  };
  for (int p = 0; p < 5; ++p) {
    QWidget* page = main->navigator->Notebook1->widget(p);
    EXPECT_EQ(page->objectName(), client::Navigator::pageNames().at(p));
    QStringList found;
    for (QToolButton* b : page->findChildren<QToolButton*>())
      found << b->objectName() + " " + b->text() + " " + b->property("runs").toString();
    QStringList want = pages[p];
    found.sort();
    want.sort();
    EXPECT_EQ(found, want) << p;
  }
  // The arrows of the flow pictures are pictures only.
  for (const char* arrow : {"OutlookBtn8", "OutlookBtn10", "OutlookBtn11", "OutlookBtn15", "OutlookBtn61", "OutlookBtn17", "OutlookBtn18"})
    EXPECT_EQ(navButton(arrow), nullptr) << arrow;

  QStringList master;
  for (int i = 1; i <= 6; ++i) {
    QToolButton* b = navButton(QString("OutlookBtn%1").arg(i));
    ASSERT_NE(b, nullptr);
    master << b->text() + " " + b->property("runs").toString();
  }
  EXPECT_EQ(master, QStringList({"零售客户 N8", "批发客户 N9", "供货商 N14", "职员信息 N13", "商品信息 ", "会计科目 N15"}));

  QStringList bars;
  for (const char* name : {"SpeedButton1", "SpeedButton2", "SpeedButton9", "SpeedButton3", "SpeedButton4", "SpeedButton5",
                           "SpeedButton6", "SpeedButton7", "SpeedButton8", "SpeedButton10", "SpeedButton11",
                           "SpeedButton13", "SpeedButton15", "SpeedButton14", "SpeedButton16"}) {
    QToolButton* b = main->toolButton(name);
    ASSERT_NE(b, nullptr) << name;
    bars << b->text() + " " + b->property("runs").toString();
  }
  EXPECT_EQ(bars, QStringList({"业务录入 N11", "业务草稿 N36", "经营历程 N37", "镜片库存 N160", "镜片销售 N172",
                               "镜片进货 N175", "应收应付 N48", "期初建帐 SpeedButton7", "退出系统 N136",
                               "物价管理 SpeedButton10", "业务模板 N100", "配镜记录 N174", "客商查询 N120",
                               "刷卡【Alt+S】 SpeedButton14", "联系我们 N151"}));
  // Every button runs a command of the table.
  for (QToolButton* b : main->findChildren<QToolButton*>()) {
    const QString runs = b->property("runs").toString();
    if (!runs.isEmpty()) { EXPECT_NE(main->command(runs), nullptr) << b->objectName().toStdString(); }
  }
}

TEST_F(MainWindowTest, OnlyTheCommandsWhoseWindowsAreBuiltAreEnabled) {
  startUp();
  const QStringList enabled = {"N153", "N212", "N216", "N151", "N136", "N208", "N209", "N210", "N211", "N223", "N134", "N232"};
  for (const Command& c : client::commandTable()) {
    if (c.isSeparator()) continue;
    EXPECT_EQ(main->commandAvailable(c.control), enabled.contains(c.control)) << c.control.toStdString();
    if (QAction* a = main->menuItem(c.control)) { EXPECT_EQ(a->isEnabled(), enabled.contains(c.control)) << c.control.toStdString(); }
  }
  for (QToolButton* b : main->findChildren<QToolButton*>()) {
    const QString runs = b->property("runs").toString();
    if (!runs.isEmpty()) { EXPECT_EQ(b->isEnabled(), enabled.contains(runs)) << b->objectName().toStdString(); }
  }
  // A window that lands enables its commands; the document commands wait for TFwcheck only, the
  // ones with steps of their own also for those steps.
  standIn("TFwcheck");
  EXPECT_TRUE(main->commandAvailable("OutlookBtn14"));
  EXPECT_TRUE(navButton("OutlookBtn14")->isEnabled());
  EXPECT_TRUE(main->menuItem("N104")->isEnabled());    // 进货订货
  EXPECT_FALSE(main->menuItem("N197")->isEnabled());   // 用负库存商品生成进货订单: its server method is not there
  EXPECT_FALSE(main->menuItem("N11")->isEnabled());    // 业务录入 opens TFworkinfo
  standIn("TFquery");
  EXPECT_TRUE(main->menuItem("N72")->isEnabled());
  EXPECT_FALSE(main->menuItem("N48")->isEnabled());    // 应收应付 has its own preset condition
}

// A navigator button draws its caption in its colour only while its command is enabled; disabled it is
// drawn grey, as a disabled menu item is, and it turns back when its window lands.
TEST_F(MainWindowTest, DisabledNavigatorButtonsAreDrawnDisabled) {
  startUp();
  main->resize(1366, 768);
  auto pixelsOf = [](QWidget* w, const QColor& colour) {
    const QImage image = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
    return n;
  };
  struct Case {
    const char* button;
    const char* window;
    QColor caption;
  } cases[] = {
      {"OutlookBtn14", "TFwcheck", Qt::black},                  // 零售单, a picture button
      {"OutlookBtn43", "TFquery", QColor(20, 60, 140)},         // 商品销售查询, a quick-query link
      {"OutlookBtn1", "TFbaseinfo", Qt::white},                 // 零售客户, the master-data row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    QToolButton* b = navButton(c.button);
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->isEnabled());
    EXPECT_EQ(pixelsOf(b, c.caption), 0);
    standIn(c.window);
    if (!b->isEnabled()) continue;  // a command that needs more than its window
    EXPECT_GT(pixelsOf(b, c.caption), 5);
  }
  EXPECT_TRUE(navButton("OutlookBtn14")->isEnabled());
  EXPECT_TRUE(navButton("OutlookBtn43")->isEnabled());
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) main->grab().save(QDir(dir).filePath("main-window.png"));
}

TEST_F(MainWindowTest, ADisabledCommandDoesNothingOnAnyPath) {
  startUp();
  addUser("01", "张三", {});
  reloginAs("张三");
  messages->clear();
  // Enabled, every path below would end in a refusal for 张三; disabled, they end in nothing at all.
  main->menuItem("N72")->trigger();
  main->PerformClick("N72");
  navButton("OutlookBtn9")->click();
  main->navigator->showArea(2);
  navButton("OutlookBtn49")->click();
  EXPECT_TRUE(main->RunByCaption("库存查询   【Alt+W】"));
  main->PerformClick("OutlookBtn7");  // a document button's own command
  altKey(Qt::Key_V);
  main->PerformClick("SpeedButton14");
  QTest::keyClick(main.get(), Qt::Key_Insert);  // 业务录入
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(script.strays(), 0);
  EXPECT_FALSE(client::programEnding());
}

// Alt+W opens the menu its letter names, 业务录入(&W), not the stock query.
TEST_F(MainWindowTest, AltWOpensTheMenuOfItsLetter) {
  startUp();
  standIn("TFquery");
  QApplication::setActiveWindow(main.get());
  altKey(Qt::Key_W);
  QCoreApplication::processEvents();
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->title(), "业务录入(&W) ");
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
    main->screen()->grabWindow(0).save(QDir(dir).filePath("main-alt-w.png"));
  popup->close();
  EXPECT_TRUE(opened.empty());
}

TEST_F(MainWindowTest, ARefusedRightShowsTheRefusalAndOpensNothing) {
  startUp();
  standIn("TFwcheck");
  standIn("TFquery");
  addUser("01", "张三", {"库存查询权限", "销售单录入权限"}, "零售");
  addUser("02", "李四", {"进货单录入权限"});
  reloginAs("张三");
  messages->clear();

  navButton("OutlookBtn7")->click();  // 进货单 without 进货单录入权限
  EXPECT_EQ(messages->texts(), QStringList{TFmain::kNoRight});
  EXPECT_TRUE(opened.empty());

  // Retail scope: 零售单 opens, 批发单 is refused by the scope after the right passed.
  messages->clear();
  altKey(Qt::Key_A);
  navButton("OutlookBtn62")->click();
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有批发的权限。"});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (Opened{"TFwcheck", "零售单录入", "添加"}));

  // The same stock query from the navigator, the strips and the menu, with one right.
  opened.clear();
  navButton("OutlookBtn9")->click();
  navButton("OutlookBtn16")->click();
  navButton("OutlookBtn41")->click();
  navButton("OutlookBtn49")->click();
  main->menuItem("N72")->trigger();
  EXPECT_EQ(opened.size(), 5u);
  for (const Opened& o : opened) EXPECT_EQ(o, (Opened{"TFquery", "库存查询", ""}));
  // Alt+R only with Alt alone.
  opened.clear();
  altKey(Qt::Key_R, Qt::ControlModifier);
  altKey(Qt::Key_R, Qt::ShiftModifier);
  QTest::keyClick(main.get(), Qt::Key_R);
  EXPECT_TRUE(opened.empty());
  // A toolbar button opens the kind of the menu item it repeats; without the right, the refusal.
  main->toolButton("SpeedButton3")->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, "镜片库存查询");
  messages->clear();
  main->toolButton("SpeedButton4")->click();  // 镜片销售 tests 商品销售查询权限
  EXPECT_EQ(messages->texts(), QStringList{TFmain::kNoRight});
  EXPECT_EQ(opened.size(), 1u);

  // No scope row read for a user without the right: the refusal comes first and alone.
  reloginAs("李四");
  messages->clear();
  opened.clear();
  navButton("OutlookBtn14")->click();
  EXPECT_EQ(messages->texts(), QStringList{TFmain::kNoRight});
  navButton("OutlookBtn7")->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (Opened{"TFwcheck", "进货单录入", "添加"}));

  // The super user passes every right and scope.
  reloginAs("超级用户");
  messages->clear();
  opened.clear();
  navButton("OutlookBtn14")->click();
  navButton("OutlookBtn62")->click();
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(MainWindowTest, RunByCaptionTakesTheItemWhoseCaptionMatchesExactly) {
  startUp();
  standIn("TFquery");
  standIn("TFbaseinfo");
  struct Case {
    const char* caption;
    bool matches;
    const char* kind;  // opened, empty for nothing
  } cases[] = {
      {"库存查询   【Alt+W】", true, "库存查询"},
      {"库存查询", false, ""},
      {"库存查询   【Alt+W】 ", false, ""},
      {"镜片信息", true, "镜片录入"},  // the goods popup's item, which runs the menu item
      {"资产负债表（平衡表）", true, "资产负债表(平衡表)查询"},
      {"资产负债表(平衡表)", false, ""},
      {"基本信息(&B) ", false, ""},  // a menu is not an item
      {"没有这一项", false, ""},
  };
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(main->RunByCaption(QString::fromUtf8(c.caption)), c.matches) << c.caption;
    if (*c.kind) {
      ASSERT_EQ(opened.size(), 1u) << c.caption;
      EXPECT_EQ(opened[0].kind, QString::fromUtf8(c.kind));
    } else {
      EXPECT_TRUE(opened.empty()) << c.caption;
    }
  }
  EXPECT_TRUE(messages->texts().isEmpty());
}

TEST_F(MainWindowTest, ChangePasswordAsksTheServerWhichChecksTheOldOne) {
  startUp();
  addUser("01", "张三", {});
  reloginAs("张三");
  auto stored = [&] { return storedPassword("张三"); };
  changeTo("", "eins");
  EXPECT_EQ(messages->texts(), QStringList{"密码修改成功。"});
  EXPECT_TRUE(admin::CheckPassword(stored(), "eins"));

  changeTo("falsch", "zwei");
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您的旧密码输入不正确。"});
  EXPECT_TRUE(admin::CheckPassword(stored(), "eins"));

  changeTo("eins", "zwei");
  EXPECT_EQ(messages->texts(), QStringList{"密码修改成功。"});
  EXPECT_TRUE(admin::CheckPassword(stored(), "zwei"));
  EXPECT_FALSE(admin::CheckPassword(stored(), "eins"));
  reloginAs("张三", "zwei");  // the login takes the new one

  // Cancelled: nothing asked of the server, nothing shown.
  script.then(cancel);
  messages->clear();
  main->N216Click();
  EXPECT_TRUE(messages->texts().isEmpty());
  EXPECT_TRUE(admin::CheckPassword(stored(), "zwei"));
  EXPECT_FALSE(client::programEnding());
}

// Everything logged while it lives, with its category; the logging rules it set are dropped at the end.
class CapturedLog {
 public:
  CapturedLog() { previous() = qInstallMessageHandler(&CapturedLog::capture); }
  ~CapturedLog() {
    qInstallMessageHandler(previous());
    QLoggingCategory::setFilterRules(QString());
  }
  static QStringList& lines() {
    static QStringList all;
    return all;
  }
  static QStringList linesOf(const QString& category) {
    QStringList out;
    for (const QString& line : lines())
      if (line.startsWith(category + ": ")) out << line.mid(category.size() + 2);
    return out;
  }

 private:
  static QtMessageHandler& previous() {
    static QtMessageHandler handler = nullptr;
    return handler;
  }
  static void capture(QtMsgType, const QMessageLogContext& context, const QString& text) {
    lines() << QString::fromUtf8(context.category ? context.category : "") + ": " + text;
  }
};

// The call log is silent by default; switched on by the logging rules it names each call of a login
// and a password change with how it ended, and never a password or its hash.
TEST_F(MainWindowTest, CallLogNamesTheCallsOfALoginAndAPasswordChangeButNoPassword) {
  startUp();
  addUser("01", "张三", {});
  CapturedLog log;
  CapturedLog::lines().clear();
  reloginAs("张三");
  EXPECT_EQ(CapturedLog::linesOf("lumora.client.calls"), QStringList());

  QLoggingCategory::setFilterRules("lumora.client.calls=true");
  changeTo("", "Geheim-eins");
  changeTo("Falsch-alt", "Geheim-zwei");
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您的旧密码输入不正确。"});
  changeTo("Geheim-eins", "Geheim-zwei");
  reloginAs("张三", "Geheim-zwei");

  const QStringList calls = CapturedLog::linesOf("lumora.client.calls");
  QStringList shapes;  // each line without its milliseconds
  for (const QString& line : calls) {
    static const QRegularExpression ms(" ms=\\d+ ");
    EXPECT_TRUE(line.contains(ms)) << line.toStdString();
    shapes << QString(line).replace(ms, " ");
  }
  EXPECT_EQ(shapes.count("op=changepassword ok"), 2) << calls.join('\n').toStdString();
  EXPECT_EQ(shapes.count("op=changepassword error=refused"), 1) << calls.join('\n').toStdString();
  EXPECT_TRUE(shapes.contains("op=login ok")) << calls.join('\n').toStdString();
  EXPECT_TRUE(shapes.contains("op=call method=setparam ok")) << calls.join('\n').toStdString();

  const QString hash = storedPassword("张三");
  ASSERT_FALSE(hash.isEmpty());
  for (const QString& line : CapturedLog::lines())
    for (const QString& secret : {QString("Geheim-eins"), QString("Geheim-zwei"), QString("Falsch-alt"), hash})
      EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

TEST_F(MainWindowTest, AboutOpensFromMenuToolbarAndF2) {
  startUp();
  int shown = 0;
  for (int i = 0; i < 3; ++i)
    script.then([&](QWidget* w) {
      EXPECT_EQ(w->windowTitle(), "关于...");
      EXPECT_NE(w->findChild<QGroupBox*>(), nullptr);
      ++shown;
      for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == "确认") return b->click();
      ADD_FAILURE() << "no 确认 button";
    });
  main->menuItem("N151")->trigger();
  main->toolButton("SpeedButton16")->click();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));  // shortcuts need the active window
  QTest::keyClick(main.get(), Qt::Key_F2);
  EXPECT_EQ(shown, 3);
  EXPECT_TRUE(script.done());
}

TEST_F(MainWindowTest, AreasSwitchPagesAndExactlyOneLooksActive) {
  startUp();
  auto active = [&] {
    QStringList out;
    for (const client::AreaPanel* a : main->navigator->areas)
      if (a->palette().color(QPalette::Window) == QColor(121, 181, 151)) out << a->objectName();
    return out;
  };
  EXPECT_EQ(active(), QStringList{"Panel5"});
  EXPECT_EQ(main->navigator->Notebook1->currentWidget()->objectName(), "jhgl");
  for (int i : {3, 1, 4, 0, 2, 2}) {
    QTest::mouseClick(main->navigator->areas[i], Qt::LeftButton);
    EXPECT_EQ(active(), QStringList{QString("Panel%1").arg(5 + i)});
    EXPECT_EQ(main->navigator->Notebook1->currentWidget()->objectName(), client::Navigator::pageNames().at(i));
  }
}

TEST_F(MainWindowTest, ResizingMovesTheFrameAndTheFirstStripOnly) {
  startUp();
  main->showNormal();
  main->resize(1000, 700);
  QCoreApplication::processEvents();
  client::Navigator* n = main->navigator;
  const int otherStrip = n->strips[1]->width();
  main->resize(900, 650);
  QCoreApplication::processEvents();
  EXPECT_EQ(n->Panel4->width(), main->centralWidget()->width() - 110);
  EXPECT_EQ(n->Panel10->width(), n->Panel4->width() - 30);
  EXPECT_EQ(n->Panel10->height(), n->Panel4->height() - 65 - 15);
  EXPECT_EQ(n->strips[0]->width(), n->Panel10->width() - 55);
  EXPECT_EQ(n->bevels[0]->width(), n->strips[0]->width() - 14);
  EXPECT_EQ(n->strips[1]->width(), otherStrip);
}

TEST_F(MainWindowTest, ExitFromTheToolbarAsksAboutTheBackupAndEnds) {
  startUp();
  messages->clear();
  main->toolButton("SpeedButton8")->click();
  EXPECT_EQ(messages->texts(), QStringList{"是否让系统自动备份数据。"});
  EXPECT_TRUE(client::programEnding());
}

TEST_F(MainWindowTest, EscClosesTheMainWindowThroughTheSameQuestion) {
  startUp();
  messages->clear();
  QTest::keyClick(main->navigator->Panel4, Qt::Key_Escape);  // seen before the control under it
  EXPECT_EQ(messages->texts(), QStringList{"是否让系统自动备份数据。"});
  EXPECT_TRUE(client::programEnding());
}

// Laid out at its first show taller than it ends up (a maximized window that loses the taskbar's
// height), the window keeps every quick-query link of every page inside the page frame.
TEST_F(MainWindowTest, TheQuickQueryLinksStayReachableWhenTheWindowEndsUpSmaller) {
  startUp();
  main->showNormal();
  main->resize(1366, 900);
  QCoreApplication::processEvents();
  main->navigator->firstLayout();
  main->resize(1366, 705);
  QCoreApplication::processEvents();
  const QFrame* frame = main->navigator->Panel10;
  for (int page = 0; page < main->navigator->strips.size(); ++page) {
    main->navigator->showArea(page);
    for (QToolButton* link : main->navigator->strips[page]->findChildren<QToolButton*>()) {
      const QRect shown(link->mapTo(frame, QPoint(0, 0)), link->size());
      EXPECT_TRUE(frame->rect().contains(shown)) << page << " " << link->text().toStdString();
    }
  }
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
    main->grab().save(QDir(dir).filePath("main-1366x705-after-900.png"));
}

// Pictures of the main window for a look by eye, when LUMORA_PICTURES names a folder.
TEST_F(MainWindowTest, Pictures) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "set LUMORA_PICTURES to a folder to keep the pictures";
  startUp();
  for (const QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(800, 600)}) {
    main->showNormal();
    main->resize(size);
    QCoreApplication::processEvents();
    main->navigator->firstLayout();  // as if first shown at this size
    for (int page = 0; page < 5; ++page) {
      main->navigator->showArea(page);
      main->grab().save(QDir(dir).filePath(QString("main-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(page)));
    }
  }
  main->navigator->showArea(0);
}

}  // namespace
