// The input dialog's frame and the kinds that need no server: layout rules, keys and results.
#include "client/tests/wholetext.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfmyhint.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"
#include "platform/ui/translations.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// The search goes through all descendants and includes hidden buttons. The result follows child
// order, so the lists compared in the tests fix the order of the buttons as well as their
// captions.
QStringList buttonTexts(const QWidget& w) {
  QStringList out;
  for (const QPushButton* b : w.findChildren<QPushButton*>()) out << b->text();
  return out;
}

// Every control of a built kind lies inside the window, the inputs inside the group box.
void expectTidy(TFdialog& d) {
  // The dialog's own rectangle starts at (0, 0), so each descendant's corner is mapped into the
  // dialog's coordinates before the comparison, however deeply it is nested.
  const QRect client = d.rect();
  for (const QWidget* w : d.findChildren<QWidget*>()) {
    // Hidden controls may lie anywhere, and a child that is a window of its own, such as a popup,
    // is not placed within the dialog's area.
    if (!w->isVisibleTo(&d) || w->isWindow()) continue;
    const QRect r(w->mapTo(&d, QPoint(0, 0)), w->size());
    EXPECT_TRUE(client.contains(r)) << w->metaObject()->className() << " " << w->objectName().toStdString();
  }
}

// Optionally keeps a picture of the dialog for a look by eye.
void keepPicture(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(name + ".png"));
}

TEST(TFdialog, AKindThatNoLayoutNamesGivesAnEmptyWindow) {
  // The empty kind, an unknown one, and a known one with a trailing space: the kind is matched
  // exactly, without trimming.
  for (const QString& kind : {QString(), QString("没有的对话框"), QString("当前日期 ")}) {
    TFdialog d;
    d.DialogKind = kind;
    d.show();
    EXPECT_EQ(d.windowTitle(), "对话框");
    EXPECT_TRUE(buttonTexts(d).isEmpty());
    EXPECT_EQ(d.findChild<QGroupBox*>(), nullptr);
    d.OkClick();  // confirms nothing
    EXPECT_TRUE(d.isVisible());
    // With no buttons built, Esc is still a way out, and it leaves Results empty and Confirmed
    // false.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.Results.isEmpty());
    EXPECT_FALSE(d.Confirmed);
  }
}

TEST(TFdialog, CurrentDateStartsFromTodayTakesThePickedDateAndHasNoCancel) {
  TFdialog d;
  d.DialogKind = "当前日期";
  d.show();
  EXPECT_EQ(d.windowTitle(), "当前日期");
  EXPECT_EQ(buttonTexts(d), QStringList({"确定(&O)"}));
  auto* edit = qobject_cast<QLineEdit*>(d.control("EDIT1"));
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->text(), QDate::currentDate().toString("yyyy-MM-dd"));
  EXPECT_EQ(dateEdits(&d), QList<QLineEdit*>{edit});
  EXPECT_TRUE(showsWholeText(edit)) << edit->width();
  // The only button stands right-aligned under the group box.
  auto* group = d.findChild<QGroupBox*>();
  auto* ok = d.findChild<QPushButton*>();
  // Both edges are computed as x plus width, and the two positions compare directly only while
  // button and group box share a parent.
  EXPECT_EQ(ok->x() + ok->width(), group->x() + group->width());
  EXPECT_EQ(ok->y(), group->y() + group->height() + 5);
  expectTidy(d);
  keepPicture(d, "current-date");

  // Setting the date on the button stands in for picking it in the calendar. The read-only input
  // must follow at once, before OK: 3 February 2001 becomes 2001-02-03, with month and day padded.
  d.findChild<client::DateButton*>("DateTimePicker2")->setDate(QDate(2001, 2, 3));
  EXPECT_EQ(edit->text(), "2001-02-03");
  QTest::keyClick(edit, Qt::Key_Return);  // Enter in the date runs OK
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.Results, QStringList({"2001-02-03"}));
}

TEST(TFdialog, ChangePasswordHandsBackBothPasswordsAndConfirms) {
  TFdialog d;
  d.DialogKind = "修改密码";
  d.show();
  EXPECT_EQ(d.windowTitle(), "修改密码");
  EXPECT_EQ(buttonTexts(d), QStringList({"确定(&O)", "取消(&C)"}));
  auto* oldPassword = qobject_cast<QLineEdit*>(d.control("edit1"));
  auto* newPassword = qobject_cast<QLineEdit*>(d.control("edit2"));
  ASSERT_TRUE(oldPassword && newPassword);
  // Password mode masks only what is displayed; text() still gives the characters typed, which is
  // how Results can hand back both passwords in clear.
  EXPECT_EQ(oldPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(newPassword->echoMode(), QLineEdit::Password);
  // Rows: the input stands 3 pixels right of its label and 4 higher; the second row 10 below.
  EXPECT_EQ(newPassword->y(), oldPassword->y() + oldPassword->height() + 10 - 4);
  expectTidy(d);
  keepPicture(d, "change-password");

  oldPassword->setFocus();
  // The quote in the password must come back as typed, so the dialog may not escape or double it
  // for SQL.
  QTest::keyClicks(oldPassword, "old'1");
  QTest::keyClick(oldPassword, Qt::Key_Return);  // moves on
  EXPECT_TRUE(d.isVisible());
  newPassword->setText("新的");
  QTest::keyClick(newPassword, Qt::Key_Return);  // the last input runs OK
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.Results, QStringList({"old'1", "新的"}));
  EXPECT_TRUE(d.Confirmed);
}

TEST(TFdialog, PrintItemNeedsANameAndAContent) {
  // Collects the texts of the refusals, which are compared in order after both incomplete
  // attempts.
  ui::ScriptedMessages messages;
  TFdialog d;
  d.DialogKind = "打印项目名称";
  d.show();
  EXPECT_EQ(d.windowTitle(), "新项目名称");
  auto* name = qobject_cast<QLineEdit*>(d.control("edit1"));
  auto* memo = qobject_cast<QPlainTextEdit*>(d.control("memo2"));
  // A cast gives null when the control is missing or of another class, so the test stops here
  // before either pointer is used.
  ASSERT_TRUE(name && memo);
  EXPECT_EQ(memo->width(), 570);
  expectTidy(d);
  keepPicture(d, "print-item");

  // Finds the button by its caption and clicks it. The click runs its handler before returning, so
  // the state can be checked on the next line.
  auto ok = [&] {
    for (QPushButton* b : d.findChildren<QPushButton*>())
      if (b->text() == "确定(&O)") b->click();
  };
  // Name and content are both empty here, yet only the name is asked for: the checks stop at the
  // first gap. The second attempt has a name and is refused for the content, which makes two
  // messages in all.
  ok();
  name->setText("备注");
  ok();
  EXPECT_EQ(messages.texts(), QStringList({"请输入打印项目名称。", "请输入打印项目的内容。"}));
  EXPECT_TRUE(d.isVisible());
  memo->setPlainText("第一行\n第二行");
  ok();
  EXPECT_FALSE(d.isVisible());
  // The line break set as \n comes back as \r\n, so callers receive the content with Windows line
  // ends.
  EXPECT_EQ(d.Results, QStringList({"备注", "第一行\r\n第二行"}));
}

TEST(TFdialog, CancelAndEscLeaveNoResults) {
  for (bool esc : {false, true}) {
    TFdialog d;
    d.DialogKind = "修改密码";
    d.show();
    // Text is entered first, so that an empty Results proves the input was dropped and not merely
    // that nothing was there.
    qobject_cast<QLineEdit*>(d.control("edit1"))->setText("x");
    if (esc) {
      // The key goes to the input, not the dialog: a line edit leaves Esc unhandled, and it
      // travels up to the parent.
      QTest::keyClick(d.control("edit1"), Qt::Key_Escape);
    } else {
      for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == "取消(&C)") b->click();
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.Results.isEmpty());
    EXPECT_FALSE(d.Confirmed);
  }
}

TEST(TFdialog, TheSharedReferenceComesBackWhenANestedDialogIsFreed) {
  // Held by pointer so that the outer dialog can be freed in mid-test. Construction alone sets
  // Fdialog; neither dialog is shown.
  auto outer = std::make_unique<TFdialog>();
  EXPECT_EQ(Fdialog, outer.get());
  {
    TFdialog inner;
    EXPECT_EQ(Fdialog, &inner);
  }
  EXPECT_EQ(Fdialog, outer.get());
  // With no earlier dialog to return to, the shared reference must become null instead of pointing
  // at the freed one.
  outer.reset();
  EXPECT_EQ(Fdialog, nullptr);
}

TEST(Tfmyhint, EachKindShowsItsPage) {
  struct Case {
    QString kind;
    QString page;
    QString sentence;
  };
  // The first kind has no sentence because its page is checked for cleared labels instead.
  const std::vector<Case> cases = {
      {"数据备份恢复", "backuphint", ""},
      {"准备导出数据", "ybhint", "系统正在准备将要导出的数据，请稍候..."},
      {"验证数据", "ybhint", "系统正在验证数据，请稍候..."},
      {"准备备份数据", "ybhint", "系统正在准备将要备份的数据，请稍候..."},
      {"备份数据", "ybhint", "系统正在备份数据，请稍候..."},
      {"恢复数据", "ybhint", "系统正在恢复数据，请稍候..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.toStdString());
    Tfmyhint hint;
    hint.HintKind = c.kind;
    // Leftovers from an earlier run: showing the backup page has to clear both labels, so they are
    // filled before show().
    hint.Label2->setText("40%");
    hint.Label3->setText("old");
    hint.show();
    EXPECT_EQ(hint.Notebook1->currentWidget()->objectName(), c.page);
    if (c.page == "backuphint") {
      EXPECT_TRUE(hint.Label2->text().isEmpty());
      EXPECT_TRUE(hint.Label3->text().isEmpty());
    } else {
      EXPECT_EQ(hint.Label4->text(), c.sentence);
      // A progress bar whose minimum and maximum are both 0 shows Qt's busy animation instead of a
      // percentage.
      EXPECT_EQ(hint.Animate1->maximum(), 0);  // running
    }
  }
  // Any other kind leaves the window as designed.
  Tfmyhint hint;
  hint.HintKind = "别的";
  hint.Label4->setText("as designed");
  hint.show();
  EXPECT_EQ(hint.Notebook1->currentIndex(), 0);
  EXPECT_EQ(hint.Label4->text(), "as designed");
}

}  // namespace

namespace {

// The standard dialogs speak Chinese: Qt's own buttons once its translation is loaded, the calendar's
// month names always; the program's numbers keep the C locale.
TEST(ChineseDesktopTest, StandardButtonsAndTheCalendarAreChinese) {
  // Created before the translation is loaded, so the month name cannot come from Qt's translator.
  client::DateButton date;
  date.setDate(QDate(2024, 3, 5));
  // This is the object name Qt gives the month button inside its calendar widget.
  auto* month = date.findChild<QToolButton*>("qt_calendar_monthbutton");
  ASSERT_NE(month, nullptr);
  const QStringList months = {"一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"};
  EXPECT_TRUE(months.contains(month->text())) << month->text().toStdString();
  const QLocale before;
  QTranslator* chinese = ui::installChineseTranslations();
  if (!chinese) GTEST_SKIP() << "Qt's Chinese translations (qt6-translations-l10n) are not installed";
  // Built after the translator is installed, because the standard buttons take their texts when
  // they are created.
  QMessageBox box(QMessageBox::Question, "确认", "?", QMessageBox::Yes | QMessageBox::No);
  // Only the beginning is compared, since a shortcut mark such as (&Y) may follow the word.
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith("是")) << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith("否"));
  EXPECT_EQ(QLocale(), before);  // the process's locale is not made Chinese
  QCoreApplication::removeTranslator(chinese);  // the other tests of this program read Qt's English texts
  delete chinese;
}

}  // namespace

namespace {

// The client's file dialogs are Qt's own: a folder's type and the dates read in Chinese, whatever the
// machine's locale.
TEST(ChineseDesktopTest, FileDialogsShowChineseTypesAndDates) {
  QTranslator* chinese = ui::installChineseTranslations();
  if (!chinese) GTEST_SKIP() << "Qt's Chinese translations (qt6-translations-l10n) are not installed";
  QTemporaryDir folder;
  ASSERT_TRUE(QDir(folder.path()).mkdir("备份"));
  {
    QFile file(folder.filePath("账套.bck"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(100, 'x')), 100);
    ASSERT_TRUE(file.flush());  // a later write would stamp the time anew
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(9, 30)), QFileDevice::FileModificationTime));
  }
  // The filter applies to files and folders stay listed, so both the folder and the .bck file
  // appear.
  QFileDialog dialog(nullptr, QString(), folder.path(), "(*.bck)");
  ui::prepareFileDialog(dialog);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.resize(800, 450);
  dialog.show();
  auto* view = dialog.findChild<QTreeView*>("treeView");
  ASSERT_NE(view, nullptr);
  const QAbstractItemModel* shown = view->model();
  // Qt's file system model reads the folder in the background, so the rows arrive some time after
  // show().
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown->rowCount(view->rootIndex()) == 2; }));
  QMap<QString, QStringList> rows;  // name: type, modified
  for (int r = 0; r < 2; ++r) {
    // The columns are name 0, size 1, type 2 and modification date 3. Rows are keyed by name
    // below, so their sort order does not matter.
    auto cell = [&](int c) { return shown->index(r, c, view->rootIndex()).data().toString(); };
    rows[cell(0)] = {cell(2), cell(3)};
  }
  EXPECT_EQ(rows.value("备份").value(0), "文件夹");
  QMap<QString, QString> sizes;
  for (int r = 0; r < 2; ++r) sizes[shown->index(r, 0, view->rootIndex()).data().toString()] = shown->index(r, 1, view->rootIndex()).data().toString();
  // Month and day are not padded but the hour is: 5 March 2024, 9:30 reads 2024/3/5 09:30.
  EXPECT_EQ(rows.value("账套.bck").value(1).toStdString(), "2024/3/5 09:30");
  EXPECT_EQ(sizes.value("账套.bck").toStdString(), "100 字节");
  EXPECT_EQ(shown->headerData(3, Qt::Horizontal).toString(), "修改日期");
  const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
  if (!keep.isEmpty()) dialog.grab().save(QDir(keep).filePath("filedialog.png"));
  // The caller owns the translator: it is taken out of the application first and then deleted.
  QCoreApplication::removeTranslator(chinese);
  delete chinese;
}

}  // namespace
