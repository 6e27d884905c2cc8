// The operation guide, the deletion of attendance records and help, from the main window of a client
// started up against the demo shop on a real server.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/dialogcommands.h"
#include "client/dialogs/tfdialog.h"
#include "client/documents/documentcommands.h"
#include "client/documents/tfcheckinfo.h"
#include "client/shell/auxcommands.h"
#include "client/shell/closingwindows.h"
#include "client/commands/commandtable.h"
#include "client/shell/tfflow.h"
#include "common/settings.h"
#include "platform/transport/errors.h"
#include "platform/ui/helpwindow.h"

#include <QCheckBox>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

namespace {

// The tests compare these texts whole with the collected messages, so a single changed character
// in the program's wording fails them.
const QString kNoRight = "对不起，您没有此项操作的权限。";
const QString kDeleteQuestion = "是否真的删除某段时间内的考勤记录？";
const QString kDeleted = "考勤记录已删除。";

// Starts the client with its command windows and flows registered, and gives the tests helpers to
// read the guide's stored row, add users, switch users and drive the guide. Most window steps are
// queued in the script first and run only when a later menu click or start-up opens the window, so
// a step has to be queued before the action that needs it.
class GuideTest : public DemoShopTest {
 protected:
  // Registration has to come before the base class starts the client: a menu item whose window is
  // not registered is disabled, as the month-end case below shows with TFyjc.
  void startClient() override {
    dialogs::registerDialogCommands();
    shell::registerAuxiliaryCommands();
    client::registerClosingWindows();
    documents::registerDocumentCommands();
    DemoShopTest::startClient();
  }
  void TearDown() override {
    // Registrations are held by name outside the fixture and would outlive the test. A window or
    // flow added to one of the four registering functions needs its name in these lists too, or it
    // stays registered for the next test in this process.
    for (const char* w : {"TFdialog", "TFflow", "TFyjc", "TFnjc", "TFsystemreset", "TFkhclear", "TFerrorcl", "TFworkinfo",
                          "TFwcheck", "TFcheckinfo"})
      client::unregisterCommandWindow(w);
    for (const char* f : {"职员签到", "删除考勤记录", "帮助", "反月结", "选择类型", "日期范围", "选择类型并日期范围", "负库存进货订单"})
      client::unregisterCommandFlow(f);
    DemoShopTest::TearDown();
  }
  // A later run of the program; its start-up steps follow those the test put in the script.
  void restart() {
    main.reset();
    module.reset();
    client::resetProgramEnd();
    makeClient();
    startUpAsSuperUser("2024-03-05");
  }
  // The guide's rows as the account set holds them: "name=value".
  QStringList guideRows() {
    QStringList out;
    // Asked over the client's connection, so the result is what was stored and not what the check
    // box shows. With the row deleted the list is empty, which is different from "操作流程=false".
    const auto r = connection().open(1, "select name, f_value from systemset where mkey = ? order by id", {"启动显示"});
    for (const QVariantList& row : r.rows) out << row.value(0).toString() + "=" + row.value(1).toString();
    return out;
  }
  // Each right is looked up by its name in rightinfo. A name that is not there selects no row, so
  // the insert adds nothing and raises no error: the user simply lacks the right.
  void addUser(int id, const QString& name, const QStringList& rights) {
    accountSetExec("INSERT INTO userinfo (id, number, name, f_password) VALUES (?, ?, ?, '')", {id, QString::number(id), name});
    for (const QString& r : rights)
      accountSetExec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT ?, id, 'true', '' FROM rightinfo WHERE name = ?",
                     {id, r});
  }
  void reloginAs(const QString& name) {
    // The login answers are prepared first, because the click is what asks for them. A failed
    // ASSERT leaves only this helper, not the calling test. Clearing the messages lets the caller
    // compare just those of its own actions.
    login(name);
    main->N153Click();
    ASSERT_EQ(main->UserName, name);
    messages->clear();
  }
  static TFflow* guide(QWidget* w) {
    auto* g = qobject_cast<TFflow*>(w);
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. With
    // another window the failure is recorded and null is returned.
    EXPECT_NE(g, nullptr) << w->windowTitle().toStdString();
    return g;
  }
  // A step that clicks a guide button once the step has returned, so that the script can drive what
  // the button opens.
  static void clickLater(TFflow* g, const char* name) {
    QToolButton* b = g->button(name);
    ASSERT_NE(b, nullptr) << name;
    // A zero timer fires when control is back in the event loop. The button is also the timer's
    // context object, so the click is dropped if the button is destroyed before then.
    QTimer::singleShot(0, b, &QToolButton::click);
  }
};

TEST_F(GuideTest, TheBoxMirrorsTheRowEscStoresItAndStartUpOpensTheGuideOnlyWhenTheRowSaysTrue) {
  // A new account set holds the row, off: the start-up opened no guide.
  EXPECT_EQ(guideRows(), QStringList{"操作流程=false"});
  // No stray window means that the fixture's own start-up met nothing it had no step for, so no
  // guide came up.
  EXPECT_EQ(script.strays(), 0);

  accountSetExec("UPDATE systemset SET f_value = 'true' WHERE mkey = '启动显示'");
  bool ticked = false;
  // The steps stand in the order in which the start-up opens its windows: address, login, date,
  // then the guide. restart() can't serve here, since it queues the start-up steps after those of
  // the test, and the guide's step has to come last.
  confirmAddress();
  login("超级用户");
  confirmDate("2024-03-05");
  script.then([&](QWidget* w) {  // the first activation opens the guide
    TFflow* g = guide(w);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->windowTitle(), "操作向导");
    // Read before the box is changed, so it holds what the guide loaded from the row.
    ticked = g->CheckBox1->isChecked();
    g->CheckBox1->setChecked(false);
    QTest::keyClick(g, Qt::Key_Escape);
  });
  main.reset();
  module.reset();
  client::resetProgramEnd();
  makeClient();
  main->start();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(ticked);
  // The row was set to true above, so false can only have been written when Esc closed the guide.
  EXPECT_EQ(guideRows(), QStringList{"操作流程=false"});

  // The next start shows no guide.
  restart();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);

  // From the menu: ticked and closed by 退出, the row says true.
  script.then([&](QWidget* w) {
    TFflow* g = guide(w);
    ASSERT_NE(g, nullptr);
    // The variable is still true from the earlier start, so the EXPECT_FALSE below also fails if
    // this step never ran.
    ticked = g->CheckBox1->isChecked();
    g->CheckBox1->setChecked(true);
    g->button("OutlookBtn9")->click();
  });
  ASSERT_TRUE(main->menuItem("N138")->isEnabled());
  main->menuItem("N138")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(ticked);
  EXPECT_EQ(guideRows(), QStringList{"操作流程=true"});
}

TEST_F(GuideTest, WithoutTheRowTheBoxIsClearAndTickingItStoresNothing) {
  accountSetExec("DELETE FROM systemset WHERE mkey = '启动显示'");
  // Starts as the opposite of the expected value, so a step that doesn't run can't pass for a
  // clear box.
  bool ticked = true;
  script.then([&](QWidget* w) {
    TFflow* g = guide(w);
    ASSERT_NE(g, nullptr);
    ticked = g->CheckBox1->isChecked();
    g->CheckBox1->setChecked(true);
    g->close();  // the close box
  });
  main->menuItem("N138")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_FALSE(ticked);
  // Closing the guide changes an existing row but adds none: with the row gone, the tick is lost
  // without a message.
  EXPECT_TRUE(guideRows().isEmpty());
  EXPECT_TRUE(messages->texts().isEmpty());
  // Any other value than "true" leaves the box clear too.
  {
    // The block ends this separate connection, with its transaction committed, before the guide is
    // opened and reads the row.
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(c);
    c.exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, '启动显示', '操作流程', 'TRUE')",
           {common::NextId(c, "systemset")});
    t.commit();
  }
  script.then([&](QWidget* w) {
    ticked = guide(w)->CheckBox1->isChecked();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  main->menuItem("N138")->trigger();
  EXPECT_FALSE(ticked);
  // The box was not touched. Closing writes its state anyway, so the unrecognised "TRUE" is
  // replaced by "false".
  EXPECT_EQ(guideRows(), QStringList{"操作流程=false"});
}

// The guide takes a step again each time a window it opened has closed, so guide steps alternate
// with steps for the opened windows. One click on N138 runs the first six steps, and the last of
// them closes the guide with Esc.
TEST_F(GuideTest, ButtonsOpenTheirWindowsWithoutRightsAndTheMaintenanceStepsClickTheMenuItems) {
  addUser(80, "店员", {});
  reloginAs("店员");
  QString drafts;
  QString chooser;
  script.then([](QWidget* w) { clickLater(guide(w), "OutlookBtn4"); });
  script.then([&](QWidget* w) {  // the drafts list, for a user without rights
    auto* list = qobject_cast<TFcheckinfo*>(w);
    ASSERT_NE(list, nullptr) << w->windowTitle().toStdString();
    drafts = list->Mode;
    list->reject();
  });
  script.then([](QWidget* w) { clickLater(guide(w), "OutlookBtn2"); });
  script.then([&](QWidget* w) {
    chooser = w->windowTitle();
    static_cast<QDialog*>(w)->reject();
  });
  // 月结存 keeps its own right: refused, nothing opens.
  script.then([](QWidget* w) { clickLater(guide(w), "OutlookBtn7"); });
  script.then([](QWidget* w) { QTest::keyClick(guide(w), Qt::Key_Escape); });
  main->menuItem("N138")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(drafts, "业务草稿");
  EXPECT_FALSE(chooser.isEmpty());
  // Exactly one refusal, that of 月结存: the drafts list and the chooser opened without a message for
  // the same user.
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});

  // The super user's 月结存 opens the month-end window; a disabled item does nothing.
  login("超级用户");
  main->N153Click();
  messages->clear();
  QString monthEnd;
  script.then([](QWidget* w) { clickLater(guide(w), "OutlookBtn7"); });
  script.then([&](QWidget* w) {
    monthEnd = w->windowTitle();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  script.then([](QWidget* w) { QTest::keyClick(guide(w), Qt::Key_Escape); });
  main->menuItem("N138")->trigger();
  EXPECT_EQ(monthEnd, "月结存");

  // Removing the window's registration and updating the commands is what disables N34, the menu
  // item behind the guide's 月结存 button. TearDown names TFyjc again.
  client::unregisterCommandWindow("TFyjc");
  main->UpdateCommands();
  ASSERT_FALSE(main->menuItem("N34")->isEnabled());
  // Only guide steps are queued. If the button still opened the month-end window, that window
  // would meet the wrong step; the empty message list shows that no refusal is given either.
  script.then([](QWidget* w) { clickLater(guide(w), "OutlookBtn7"); });
  script.then([](QWidget* w) { QTest::keyClick(guide(w), Qt::Key_Escape); });
  main->menuItem("N138")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
  EXPECT_TRUE(messages->texts().isEmpty());
}

// Puts a known attendance book in place of the demo shop's: five days with two rows each, ten rows
// in all. The days lie on, between and just outside the limits of the range 2024-03-01 to
// 2024-03-05, so a limit that is off by one day shows.
class AttendanceTest : public GuideTest {
 protected:
  void SetUp() override {
    GuideTest::SetUp();
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(c);
    c.exec("DELETE FROM timebook");
    // The rows need an employee that exists; which one doesn't matter to the tests.
    const QString staff = c.scalar("SELECT min(id) FROM employee").toString();
    for (const char* day : {"2024-02-29", "2024-03-01", "2024-03-03", "2024-03-05", "2024-03-06"})
      for (const char* slot : {"上午上班", "下午下班"})
        c.exec("INSERT INTO timebook (id, rq, employeeid, qdtime, bsmc) VALUES (?, ?, ?, '08:30:00', ?)",
               {common::NextId(c, "timebook"), QString(day), staff, QString(slot)});
    t.commit();
  }
  // The dates of the attendance rows left, once each.
  QStringList days() {
    QStringList out;
    // A day is listed as long as one of its rows is left, so this alone can't tell whether both
    // rows of a day are still there.
    for (const QVariantList& row : connection().open(1, "select distinct rq from timebook order by rq").rows)
      out << row.value(0).toString();
    return out;
  }
  const QStringList all{"2024-02-29", "2024-03-01", "2024-03-03", "2024-03-05", "2024-03-06"};
  void chooseRange(const QDate& from, const QDate& to) {
    // Captures by value, because the step runs after chooseRange has returned and its parameters
    // are gone.
    script.then([=](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_TRUE(d && d->DialogKind == "日期录入") << w->windowTitle().toStdString();
      w->findChild<client::DateButton*>("DateTimePicker2")->setDate(from);
      w->findChild<client::DateButton*>("DateTimePicker3")->setDate(to);
      clickOk(w);
    });
  }
};

// Goes through the three ways out in turn: No to the question, Cancel in the date dialog, and a
// chosen range. The first two must leave all ten rows.
TEST_F(AttendanceTest, NoShowsNoDialogACancelledDialogDeletesNothingARangeDeletesBothBoundaryDays) {
  ASSERT_TRUE(main->menuItem("N236")->isEnabled());
  messages->answer({false});
  main->menuItem("N236")->trigger();
  EXPECT_EQ(messages->texts(), QStringList{kDeleteQuestion});
  // No step was queued for the date dialog, so it would count as a stray had it opened.
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(days(), all);

  messages->clear();
  messages->answer({true});
  script.then([](QWidget* w) { cancel(w); });
  main->menuItem("N236")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList{kDeleteQuestion});
  EXPECT_EQ(days(), all);

  messages->clear();
  messages->answer({true});
  chooseRange(QDate(2024, 3, 1), QDate(2024, 3, 5));
  main->menuItem("N236")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList({kDeleteQuestion, kDeleted}));
  EXPECT_EQ(days(), QStringList({"2024-02-29", "2024-03-06"}));
  // The range takes 03-01, 03-03 and 03-05, six of the ten rows. The count of four proves that
  // both rows of each remaining day survived, which the list of days doesn't show.
  EXPECT_EQ(connection().open(1, "select count(*) from timebook").rows.value(0).value(0).toInt(), 4);
}

TEST_F(AttendanceTest, RefusedWithoutTheRightByTheCommandAndByTheServer) {
  // Covers every row of the fixture, so a delete that slipped through would empty the list of
  // days.
  const QVariantList range{"2024-01-01", "2024-12-31"};
  const QString sql = "delete from timebook where rq >= ? and rq <= ?";
  // This one right is enough for the deletion, although its name speaks of a query; user 82 has a
  // right that doesn't count here.
  addUser(81, "考勤员", {"迟到早退查询权限"});
  addUser(82, "收银员", {"零售单录入权限"});

  reloginAs("收银员");
  main->menuItem("N236")->trigger();
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  try {
    // Sends the statement straight to the server as the logged-in user, past the client's own
    // check. Without an exception the next line records a failure; an error of another kind than
    // Refused fails in the handler.
    connection().execute(2, sql, range);
    ADD_FAILURE() << "the server deleted attendance rows for a user without the right";
  } catch (const transport::ServerError& e) {
    EXPECT_EQ(e.kind(), transport::kind::Refused);
  }
  EXPECT_EQ(days(), all);

  reloginAs("考勤员");
  messages->answer({true});
  // The same day at both ends is a valid range and deletes just that day.
  chooseRange(QDate(2024, 3, 3), QDate(2024, 3, 3));
  main->menuItem("N236")->trigger();
  EXPECT_EQ(messages->texts(), QStringList({kDeleteQuestion, kDeleted}));
  EXPECT_EQ(days(), QStringList({"2024-02-29", "2024-03-01", "2024-03-05", "2024-03-06"}));
}

// The paths a page links to: help pages (with an optional anchor) or anchors of the page itself.
QStringList linksOf(const QString& html) {
  QStringList out;
  // Matches only double quotes and lower-case href. For href="a.html#b" the capture is a.html#b,
  // with the anchor kept.
  static const QRegularExpression href(R"re(href\s*=\s*"([^"]*)")re");
  for (auto it = href.globalMatch(html); it.hasNext();) out << it.next().captured(1);
  return out;
}

QString resourceText(const QString& page) {
  // QFile wants a resource path and not a URL: qrc:/x/a.html becomes :/x/a.html. path() also
  // leaves out an anchor. A page that can't be opened gives an empty text, which the test treats
  // as missing.
  QFile f(QUrl(page).path().prepend(':'));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Checks the help window first, then the help set as data: each context has a page, each link
// leads to an existing page and anchor, and the index links to every other page. A new help page
// has to meet all of this.
TEST_F(GuideTest, HelpOpensTheIndexAndEveryContextAndLinkOfTheHelpSetResolves) {
  ASSERT_TRUE(main->menuItem("N150")->isEnabled());
  EXPECT_EQ(main->menuItem("N150")->shortcut(), QKeySequence(Qt::Key_F1));
  main->menuItem("N150")->trigger();
  auto* help = main->findChild<HelpWindow*>();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->browser()->source().toString(), HelpWindow::indexPage());
  const QString index = help->browser()->toPlainText();
  for (const char* topic : {"登录", "零售单", "单据列表", "系统维护"}) EXPECT_TRUE(index.contains(topic)) << topic;
  // A second F1 reuses the one window.
  main->menuItem("N150")->trigger();
  EXPECT_EQ(main->findChildren<HelpWindow*>().size(), 1);

  for (int context : {20, 120, 130, 160, 170, 180, 190}) {
    const QString page = HelpWindow::contextPage(context);
    EXPECT_FALSE(resourceText(page).isEmpty()) << context;
  }
  // Together with the list above this pins the set of contexts: adding one means extending both.
  // An unknown number gives an empty page name.
  EXPECT_EQ(HelpWindow::contexts().size(), 7);
  EXPECT_TRUE(HelpWindow::contextPage(999).isEmpty());

  const QStringList pages = HelpWindow::pages();
  EXPECT_TRUE(pages.contains(HelpWindow::serverPage()));
  EXPECT_TRUE(pages.contains(HelpWindow::indexPage()));
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    const QString html = resourceText(page);
    QTextDocument doc;
    doc.setHtml(html);
    EXPECT_FALSE(doc.metaInformation(QTextDocument::DocumentTitle).isEmpty());
    for (const QString& link : linksOf(html)) {
      // Resolved against the page as a browser would: on qrc:/x/a.html the link b.html#c becomes
      // qrc:/x/b.html#c, and a bare #c stays on the page itself.
      const QUrl target = QUrl(page).resolved(QUrl(link));
      EXPECT_EQ(target.scheme(), "qrc") << link.toStdString();  // nothing starts another program
      const QString text = resourceText(target.toString(QUrl::RemoveFragment));
      EXPECT_FALSE(text.isEmpty()) << link.toStdString();
      if (target.hasFragment()) {
        // Anchors are looked for as name="...", so a target marked only with an id attribute
        // fails.
        EXPECT_TRUE(text.contains("name=\"" + target.fragment() + "\"")) << link.toStdString(); }
    }
    // Every page but the index is reached from it.
    if (page != HelpWindow::indexPage()) {
      // The index must link to the page by its bare file name; a link that carries an anchor does
      // not count.
      EXPECT_TRUE(linksOf(resourceText(HelpWindow::indexPage())).contains(QUrl(page).fileName())) << page.toStdString(); }
  }
}

// Makes pictures for a look by eye and compares nothing. It is skipped unless the variable names a
// folder.
TEST_F(GuideTest, Pictures) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "set LUMORA_PICTURES to a folder to keep the pictures";
  main->showNormal();
  main->resize(1366, 768);
  QCoreApplication::processEvents();
  const auto keep = [&](QWidget* w, const QString& name) {
    QPixmap screen(1366, 768);
    QPainter p(&screen);
    main->render(&p);
    // Draws the window centred over the main window: one of 800 by 600 lands at (283, 84). The
    // painter must end before the pixmap is saved.
    p.drawPixmap((1366 - w->width()) / 2, (768 - w->height()) / 2, w->grab());
    p.end();
    screen.save(QDir(dir).filePath(name + ".png"));
  };
  // Shown with show() and not run as a dialog, so the test goes on without a script step. As a
  // local it is destroyed before the fixture's main window.
  TFflow g(*main, main.get());
  g.show();
  QCoreApplication::processEvents();
  keep(&g, "guide");
  g.hide();
  HelpWindow* help = HelpWindow::open(main.get(), HelpWindow::indexPage());
  QCoreApplication::processEvents();
  keep(help, "help-index");
  help->browser()->setSource(QUrl(HelpWindow::contextPage(120)));
  // Lets pending layout and painting finish, so that the picture shows the new page.
  QCoreApplication::processEvents();
  keep(help, "help-query");
}

}  // namespace
