/*
 * Drives the server's main window, about box and account set dialog through their widgets, and
 * checks what the operator sees, what gets stored and whether the program would end. Window tests
 * start a server, build the window on its state and connection, and then click. Program exit and
 * the create dialog are replaced by hooks into the fixture; message boxes are recorded, with yes
 * or no answers scripted before the click that asks for them. The dialog's own tests use a second
 * fixture that starts no server.
 */
#include "serverroot.h"
#include "common/fonts.h"
#include "platform/ui/fonts.h"
#include "platform/ui/messages.h"
#include "platform/ui/helpwindow.h"
#include "platform/ui/tfabout.h"
#include "server/host/tfdialog.h"
#include "server/host/tfmain.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>

namespace {

// The program's own fonts, so that sizes computed from label widths are the program's.
void pinFonts() {
  // The static's initializer runs on the first call only, so each test can call this and the fonts
  // are installed once per process.
  static const bool installed = [] {
    ui::installFonts(common::fontSubstitutions(), common::defaultFontFamily());
    return true;
  }();
  (void)installed;
}

class ServerWindow : public ServerRoot {
 protected:
  ui::ScriptedMessages messages;
  std::unique_ptr<TFmain> window;
  // Counts calls of the quit hook. The process goes on, so a test can still check the state left
  // behind by an exit.
  int quits = 0;
  QStringList dialogResults;  // what the 创建帐套 dialog answers

  void open(const char* rows = nullptr) {
    pinFonts();
    start(rows);
    window = std::make_unique<TFmain>(state, local(),
                                      TFmain::ConnectionValues{started.address, started.adminUser, started.adminPassword, {}});
    window->setQuitHook([this] { ++quits; });
    // The hook reads dialogResults at the moment of the click, so a test can set it after open()
    // and change it between clicks.
    window->setNewAccountSetDialog([this] { return dialogResults; });
    window->setTrayAvailable(false);
  }
  QString cell(int row, int column) const {
    // item() is null for a cell that was never filled, so a missing item and a blank one both read
    // as empty text.
    const QTableWidgetItem* item = window->StringGrid1->item(row, column);
    return item ? item->text() : QString();
  }
  QStringList gridRow(int row) const { return {cell(row, 0), cell(row, 1), cell(row, 2), cell(row, 3)}; }
  void select(int row) { window->StringGrid1->setCurrentCell(row, 1); }
};

TEST_F(ServerWindow, EmptySettingsShowTheDefaultsAndTheDefaultSet) {
  open();
  EXPECT_EQ(window->Edit1->text(), "127.0.0.1");
  EXPECT_EQ(window->Edit2->text(), "SYSDBA");
  EXPECT_EQ(window->Edit3->text(), "default-pw");
  EXPECT_EQ(window->Edit3->echoMode(), QLineEdit::Password);
  EXPECT_EQ(window->windowTitle(), "《Lumora》眼镜行业服务器V6.2-4.3");
  EXPECT_EQ(window->StringGrid1->columnCount(), 4);
  EXPECT_EQ(window->StringGrid1->rowCount(), 16);
  EXPECT_EQ(window->StringGrid1->horizontalHeaderItem(1)->text(), "帐套名称");
  EXPECT_EQ(gridRow(0), QStringList({"1", "默认帐套", "darevar", "√"}));
  EXPECT_EQ(gridRow(1), QStringList({"", "", "", ""}));
  EXPECT_TRUE(messages.shown().empty());
}

// The short fingerprint of the server's certificate, for the operator to compare with what a client
// shows when it first meets the server.
TEST_F(ServerWindow, ShowsTheCertificatesShortFingerprint) {
  pinFonts();
  start(nullptr);
  // Built by hand because open() passes an empty fingerprint as the fourth value. No quit or
  // dialog hook is set here, so this test must not click anything that would need one.
  window = std::make_unique<TFmain>(
      state, local(), TFmain::ConnectionValues{started.address, started.adminUser, started.adminPassword, "3FA2-09BC-77D1-C0DE-5E11"});
  window->setTrayAvailable(false);
  window->resize(1366, 768);
  window->show();
  EXPECT_TRUE(window->fingerprintLabel->isVisible());
  EXPECT_EQ(window->fingerprintLabel->text(), "证书指纹：3FA2-09BC-77D1-C0DE-5E11");
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
    window->grab().save(QDir(dir).filePath("server-window.png"));
}

TEST_F(ServerWindow, GridGrowsSoThatAnEmptyRowFollowsTheLastSet) {
  QByteArray rows = "INSERT INTO systemset VALUES (1, '标识', 'systemset', '40', '')";
  for (int i = 0; i < 20; ++i) rows += QByteArray(", (") + QByteArray::number(i + 2) + ", '帐套设置', 's" +
                                       QByteArray::number(i) + "', 'f" + QByteArray::number(i) + "', '')";
  open(rows.constData());
  // 20 sets plus the default one made at start-up.
  EXPECT_EQ(window->StringGrid1->rowCount(), 22);
  // The default set is appended after the inserted ones: those have ids 2 to 21 and fill indexes 0
  // to 19, the default takes index 20 and shows number 21, and index 21 stays blank, which makes
  // 22 rows.
  EXPECT_EQ(gridRow(20), QStringList({"21", "默认帐套", "darevar", "√"}));
  EXPECT_EQ(cell(21, 0), "");
}

TEST_F(ServerWindow, SavingTheSettingsAsksWritesAndEndsTheProgram) {
  open();
  window->Edit1->setText("10.0.0.5");
  window->Edit3->setText("newpw");
  // Answering no must write nothing. The empty group also shows that the defaults seen in the
  // edits had not been stored at start-up.
  messages.answer({false});
  window->saveSettingsButton->click();
  EXPECT_TRUE(group("数据库连接设置").isEmpty());
  EXPECT_EQ(quits, 0);

  messages.clear();
  // One answer is enough for two messages: the first asks, the second only informs.
  messages.answer({true});
  window->saveSettingsButton->click();
  EXPECT_EQ(group("数据库连接设置"),
            QStringList({"数据库服务器的IP地址=10.0.0.5=", "系统管理员名称=SYSDBA=", "系统管理员密码=newpw="}));
  ASSERT_EQ(messages.shown().size(), 2u);
  EXPECT_EQ(messages.shown()[0].title, "确认");
  EXPECT_EQ(messages.shown()[0].text, "是否真的启用当前的数据库连接设置？。");
  EXPECT_EQ(messages.shown()[1].title, "确认");
  EXPECT_EQ(messages.shown()[1].icon, ui::Icon::Information);
  EXPECT_EQ(messages.shown()[1].text, "数据库连接设置已启用，系统将自动关闭，请重新运行系统即可。");
  EXPECT_EQ(quits, 1);
}

TEST_F(ServerWindow, CreatingASet) {
  open();
  // The cases share one window and run in order. The third and fourth fail with the name 分店, so
  // the last succeeds only if a failed attempt leaves that name unregistered. darevar_backup
  // belongs to no listed set, so it passes the duplicate check and fails at the creation itself,
  // hence its different message.
  struct Case {
    QStringList results{};
    QString message;  // empty: created
  } cases[] = {
      {{}, {}},  // cancelled: nothing happens
      {{"默认帐套", "other"}, "已经存在相同的帐套。"},
      {{"分店", "darevar"}, "已经存在相同的帐套。"},
      {{"分店", "darevar_backup"}, "帐套创建失败，可能已存在相同名称的数据库，请换个数据库名称再试一次。"},
      {{"分店", "branch"}, {}},
  };
  for (const Case& c : cases) {
    messages.clear();
    dialogResults = c.results;
    window->createButton->click();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(messages.shown().empty()) << messages.texts().join('|').toStdString();
    } else {
      ASSERT_EQ(messages.shown().size(), 1u);
      EXPECT_EQ(messages.shown()[0].title, "提示");
      EXPECT_EQ(messages.shown()[0].text, c.message);
    }
  }
  EXPECT_EQ(gridRow(1), QStringList({"2", "分店", "branch", ""}));
  EXPECT_EQ(stateSets(), QStringList({"默认帐套=darevar", "分店=branch"}));
  EXPECT_TRUE(QFileInfo::exists(file("branch.gdb")));
  EXPECT_EQ(quits, 0);
}

TEST_F(ServerWindow, TheActiveSetIsNeitherDeletedNorActivatedAgain) {
  open();
  select(0);
  // No answers are scripted in this test: activating the active set shows nothing, and deleting it
  // gives one refusal that asks nothing.
  window->activateButton->click();
  EXPECT_TRUE(messages.shown().empty());
  window->deleteButton->click();
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].title, "确认");
  EXPECT_EQ(messages.shown()[0].text, "当前启用的帐套不能被删除。");
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√"}));
  EXPECT_TRUE(QFileInfo::exists(file("darevar.gdb")));
  // An empty row does nothing either.
  messages.clear();
  select(3);
  window->activateButton->click();
  window->deleteButton->click();
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(quits, 0);
}

TEST_F(ServerWindow, ActivatingAnotherSetEndsTheProgram) {
  open();
  dialogResults = {"分店", "branch"};
  window->createButton->click();
  select(1);
  messages.answer({false});
  window->activateButton->click();
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√", "分店=branch="}));
  EXPECT_EQ(quits, 0);

  messages.clear();
  messages.answer({true});
  window->activateButton->click();
  EXPECT_EQ(messages.texts(), QStringList({"是否真的启用当前选中的帐套？。",
                                           "当前选中的帐套已被启用，系统将自动关闭，请重新运行系统即可。"}));
  // The mark is the last field of the stored line. It must be cleared on the old set as well as
  // put on the new one, so that one set is active.
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=", "分店=branch=√"}));
  EXPECT_EQ(gridRow(1), QStringList({"2", "分店", "branch", "√"}));
  EXPECT_EQ(quits, 1);
}

TEST_F(ServerWindow, DeletingTakesTwoYesAnswers) {
  open();
  dialogResults = {"分店", "branch"};
  window->createButton->click();
  select(1);
  // The first element names its type because a bare braced list gives the loop nothing to deduce
  // from. The rounds decline at the first and at the second question, and both must leave the set
  // whole.
  for (std::initializer_list<bool> answers : {std::initializer_list<bool>{false}, {true, false}}) {
    messages.clear();
    messages.answer(answers);
    window->deleteButton->click();
    // In the second round, a leftover answer would mean that the second question was not asked.
    EXPECT_TRUE(messages.scriptUsedUp());
    EXPECT_EQ(gridRow(1), QStringList({"2", "分店", "branch", ""}));
    EXPECT_TRUE(QFileInfo::exists(file("branch.gdb")));
  }
  messages.clear();
  messages.answer({true, true});
  window->deleteButton->click();
  EXPECT_EQ(messages.texts(), QStringList({"删除帐套后，帐套里的数据也将被删除，是否真的删除当前选中的帐套？",
                                           "请再次确认，是否真的删除当前选中的帐套？"}));
  EXPECT_EQ(gridRow(1), QStringList({"", "", "", ""}));
  EXPECT_EQ(stateSets(), QStringList({"默认帐套=darevar"}));
  EXPECT_FALSE(QFileInfo::exists(file("branch.gdb")));
}

TEST_F(ServerWindow, ASetThatASessionHasOpenLosesItsRowButKeepsItsFile) {
  open();
  dialogResults = {"分店", "branch"};
  window->createButton->click();
  // Takes the place of a session that has the set open, so no client has to connect.
  state.fileOpened("branch");
  select(1);
  messages.answer({true, true});
  window->deleteButton->click();
  EXPECT_EQ(messages.shown().size(), 2u);  // not reported
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√"}));
  EXPECT_TRUE(QFileInfo::exists(file("branch.gdb")));
}

TEST_F(ServerWindow, AnUnforeseenFailureIsShownAndTheWindowStays) {
  open();
  // Renaming the table behind the window's back makes its next write to the settings fail,
  // whatever the operator typed.
  local().with([](db::Connection& c) { return c.exec("ALTER TABLE systemset RENAME TO broken"); });
  dialogResults = {"分店", "branch"};
  window->createButton->click();
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].title, "提示");
  // Only the two ends are compared, so the test does not depend on the wording of the error
  // between them.
  EXPECT_TRUE(messages.shown()[0].text.startsWith("发生")) << messages.shown()[0].text.toStdString();
  EXPECT_TRUE(messages.shown()[0].text.endsWith("错误"));
  EXPECT_FALSE(QFileInfo::exists(file("branch.gdb")));
  EXPECT_EQ(quits, 0);
}

TEST_F(ServerWindow, MenuExitEndsTheProgramOnce) {
  open();
  EXPECT_EQ(window->helpAction->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(window->aboutAction->shortcut(), QKeySequence(Qt::Key_F2));
  window->show();
  EXPECT_TRUE(window->Started);
  window->exitAction->trigger();
  // The exact count matters: the exit action also takes the window off the screen, and that must
  // not call the hook a second time.
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(ServerWindow, RestoringFromTheTrayShowsTheWindowWithoutStartingAgain) {
  open();
  window->show();
  window->minimizeToTray();
  EXPECT_FALSE(window->isVisible());
  window->restoreFromTray();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->Started);
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(quits, 0);
}

TEST_F(ServerWindow, HelpShowsTheHelpFile) {
  open();
  window->helpAction->trigger();
  ASSERT_NE(window->helpWindow(), nullptr);
  EXPECT_TRUE(window->helpWindow()->isVisible());
  EXPECT_TRUE(window->helpWindow()->browser()->toPlainText().contains("创建帐套"));
}

TEST(ServerAbout, ShowsNameAndVersionAndClosesWithItsButton) {
  TFabout about(nullptr, "Lumora眼镜行业版服务器", "6.2-4.3");
  about.show();
  QStringList texts;
  for (const QLabel* l : about.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.join('|').contains("Lumora眼镜行业版服务器"));
  EXPECT_TRUE(texts.join('|').contains("6.2-4.3"));
  EXPECT_EQ(about.okButton->text(), "确认");
  about.okButton->click();
  EXPECT_FALSE(about.isVisible());
}

class CreateDialog : public ::testing::Test {
 protected:
  ui::ScriptedMessages messages;
  TFdialog dialog;
  void SetUp() override {
    pinFonts();
    // Set before show(), and expected as the window title. show() returns at once, so a test can
    // go on to type and click.
    dialog.DialogKind = "创建帐套";
    dialog.show();
  }
};

TEST_F(CreateDialog, OkChecksBothEditsAndTheDatabaseName) {
  EXPECT_EQ(dialog.windowTitle(), "创建帐套");
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (QWidget* w : {(QWidget*)dialog.edit1, (QWidget*)dialog.edit2, (QWidget*)dialog.okButton})
    EXPECT_TRUE(w->isVisible());
  // One dialog takes all the rejected inputs and then a valid one, so a refusal must leave it open
  // and usable. As a database name, 分店 fails for its non-English characters and ../x for its dots
  // and slash, so a name cannot carry a path.
  struct Case {
    const char* name;
    const char* file;
    const char* message;
  } cases[] = {
      {"", "branch", "请输入帐套名称。"},
      {"分店", "", "请输入数据库名称。"},
      {"分店", "分店", "数据库名称只能使用英文字母、数字、“_”和“-”。"},
      {"分店", "../x", "数据库名称只能使用英文字母、数字、“_”和“-”。"},
  };
  for (const Case& c : cases) {
    messages.clear();
    dialog.edit1->setText(QString::fromUtf8(c.name));
    dialog.edit2->setText(QString::fromUtf8(c.file));
    dialog.okButton->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Results.isEmpty());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown()[0].title, "提示");
    EXPECT_EQ(messages.shown()[0].text, QString::fromUtf8(c.message));
  }
  dialog.edit1->setText("分店");
  dialog.edit2->setText("branch");
  dialog.okButton->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Results, QStringList({"分店", "branch"}));
}

TEST_F(CreateDialog, EnterMovesOnThenConfirmsAndEscCancels) {
  dialog.edit1->setText("分店");
  QTest::keyClick(dialog.edit1, Qt::Key_Return);
  // focusWidget() tells which child last received focus within the dialog, even when the window is
  // not the active one, as can happen on a test machine.
  EXPECT_EQ(dialog.focusWidget(), dialog.edit2);
  EXPECT_TRUE(dialog.isVisible());
  dialog.edit2->setText("branch");
  QTest::keyClick(dialog.edit2, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.Results, QStringList({"分店", "branch"}));

  TFdialog other;
  other.DialogKind = "创建帐套";
  other.show();
  other.edit1->setText("x");
  QTest::keyClick(other.edit1, Qt::Key_Escape);
  EXPECT_FALSE(other.isVisible());
  EXPECT_TRUE(other.Results.isEmpty());
}

// The picture a reviewer looks at; written outside the repository.
TEST_F(ServerWindow, Screenshot) {
  open();
  dialogResults = {"分店", "branch"};
  window->createButton->click();
  window->show();
  const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
  // GTEST_SKIP returns from the test, so nothing below runs without a directory; the window has
  // been built and shown by then.
  if (dir.isEmpty()) GTEST_SKIP() << "set LUMORA_SCREENSHOT_DIR to keep the pictures";
  EXPECT_TRUE(window->grab().save(QDir(dir).filePath("server-window.png")));
  TFdialog dialog;
  dialog.DialogKind = "创建帐套";
  dialog.show();
  EXPECT_TRUE(dialog.grab().save(QDir(dir).filePath("server-create-dialog.png")));
  TFabout about(nullptr, "Lumora眼镜行业版服务器", "6.2-4.3");
  about.show();
  EXPECT_TRUE(about.grab().save(QDir(dir).filePath("server-about.png")));
}

}  // namespace
