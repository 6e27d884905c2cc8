// The print settings window: loading a layout, choosing, adding and deleting items, previewing page
// by page and printing without being shown.
#include "printfixture.h"

#include "client/printing/render.h"
#include "client/printing/tfprintset.h"
#include "common/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

using namespace printing;

namespace {

// The tests write layout rows through PrintTest, load them with FormShow or PrintDirectly and
// mostly call the window's handlers themselves. Results are read from three places: the widgets,
// the stored layout, and the recorded messages or print jobs.
class WindowTest : public PrintTest {
 protected:
  // The list number is the index of the CheckListBox, 1 to 4 for table, top, bottom and tail;
  // index 0 only fills the place. Each item comes out as order and name, such as "2:甲".
  QStringList chosenNames(TFprintset& w, int list) {
    QStringList out;
    const ChosenItems chosen = w.chosen();
    for (const auto& c : chosen.at(std::array{QString(), kTable, kTop, kBottom, kTail}[size_t(list)]))
      out << QStringLiteral("%1:%2").arg(c.ord).arg(c.cfname);
    return out;
  }
  QListWidgetItem* entry(TFprintset& w, int list, const QString& text) {
    const auto found = w.CheckListBox[list]->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }
  // The text must be in the list, since entry returns null for an unknown one and the result is
  // used unchecked.
  void setChecked(TFprintset& w, int list, const QString& text, bool on) {
    entry(w, list, text)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
};

TEST_F(WindowTest, AnEmptyLayoutOpensWithTheWindowDefaults) {
  TFprintset w;
  w.LayoutName = "没有的布局";
  // Called directly, so the layout is loaded without the window appearing on a screen.
  w.FormShow();
  EXPECT_EQ(w.Edit1->text(), "");
  EXPECT_EQ(w.ComboBox1->currentIndex(), -1);
  EXPECT_EQ(w.SpinEdit[16]->value(), 12);
  EXPECT_EQ(w.SpinEdit[18]->value(), 12);
  EXPECT_EQ(w.SpinEdit[17]->value(), 0);
  EXPECT_EQ(w.SpinEdit[19]->value(), 170);
  for (int l = 1; l <= 4; ++l) EXPECT_EQ(w.CheckListBox[l]->count(), 0);
  EXPECT_EQ(w.PageControl1->currentIndex(), 0);
  EXPECT_TRUE(w.SpeedButton5->isEnabled());  // 电子表格(&E)
}

// The logo's file dialog names no folder of its own: it opens in the documents folder.
TEST_F(WindowTest, TheLogoDialogStartsInTheDocumentsFolder) {
  // Both variables are kept because the documents folder is looked up through them; they point
  // into the temporary folder until the end of the test.
  const QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", dir.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Checked before the folder is made, so that nothing is created in the real home folder.
  ASSERT_TRUE(documents.startsWith(dir.path()));
  ASSERT_TRUE(QDir().mkpath(documents));

  TFprintset w;
  w.LayoutName = "没有的布局";
  w.FormShow();
  w.show();
  QString opened;
  // The click below does not return while its dialog is open, so the timer must already be
  // running: it fires inside the dialog's own event loop.
  QTimer watch;  // reads and cancels whichever modal window the click opens
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    if (auto* d = qobject_cast<QFileDialog*>(modal)) opened = d->directory().absolutePath();
    // Any modal dialog is rejected, not just a file dialog, otherwise an unexpected one would hang
    // the test. In that case opened stays empty and the comparison fails.
    if (auto* d = qobject_cast<QDialog*>(modal)) d->reject();
  });
  watch.start(5);
  QPushButton* browse = nullptr;
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == "...") browse = b;
  ASSERT_NE(browse, nullptr);
  browse->click();
  EXPECT_EQ(opened, QDir(documents).absolutePath());
  EXPECT_EQ(w.Edit3->text(), "");  // cancelled: the logo stays as it was
  qputenv("HOME", home);
  // A null array means the variable was not set at all, which differs from set but empty, so it is
  // removed again rather than set to nothing.
  config.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", config);
}

TEST_F(WindowTest, LoadsAndChoosesItemsInPrintOrder) {
  paper("B4", 0, 0);
  item(kTable, 5, "甲", "", 20, "", "AB2");
  item(kTable, 2, "乙", "", 20, "", "AB3");
  item(kTable, 9, "丙", "", 20, "", "AB4");
  item(kTable, 10, "丁", "", 20, "", "AB5", "false");
  TFprintset w;
  w.LayoutName = layout;
  w.FormShow();
  EXPECT_EQ(w.ComboBox1->currentText(), "B4");
  // The stored paper row has 0 for both measures, so these figures come from the paper's name.
  EXPECT_EQ(w.SpinEdit[5]->value(), 354);
  EXPECT_EQ(w.SpinEdit[6]->value(), 250);
  EXPECT_FALSE(w.SpinEdit[5]->isEnabled());
  EXPECT_EQ(w.CheckListBox[1]->count(), 4);
  // The stored orders 2, 5 and 9 are renumbered 1 to 3. 丁 is listed but not chosen, because its
  // stored switch is "false".
  EXPECT_EQ(chosenNames(w, 1), QStringList({"1:乙", "2:甲", "3:丙"}));

  setChecked(w, 1, "丁", true);
  // A newly checked item goes to the end of the order, wherever it stands in the list.
  EXPECT_EQ(chosenNames(w, 1), QStringList({"1:乙", "2:甲", "3:丙", "4:丁"}));
  setChecked(w, 1, "甲", false);
  // Unchecking closes the gap: 丙 and 丁 each move up by one. Deleting, further down, does not.
  EXPECT_EQ(chosenNames(w, 1), QStringList({"1:乙", "2:丙", "3:丁"}));

  // The paper rule: 自定义 unlocks and sets 297 x 210.
  w.ComboBox1->setCurrentText("自定义");
  w.ComboBox1Change();
  EXPECT_TRUE(w.SpinEdit[5]->isEnabled());
  EXPECT_EQ(w.SpinEdit[5]->value(), 297);

  // Deleting a chosen user column leaves a gap in the order.
  w.PageControl1->setCurrentIndex(1);
  // The delete button works on the current item of the current tab, so both are set first. The
  // scripted answer says yes to its question.
  w.CheckListBox[1]->setCurrentItem(entry(w, 1, "丙"));
  messages.answer({true});
  w.SpeedButton4Click();
  EXPECT_EQ(chosenNames(w, 1), QStringList({"1:乙", "3:丁"}));
  EXPECT_FALSE(findItem(readLayout(layouts(), layout), kTable, "丙"));
  EXPECT_EQ(w.CheckListBox[1]->count(), 3);
}

TEST_F(WindowTest, AddingAndDeletingItemsFollowTheirRules) {
  item(kTop, 1, "备注", kind::NameMemo, 100);
  // The same kind of row as 丙 in the test above, except that it is fed by goodsid instead of an AB
  // column; this one may not be deleted.
  item(kTable, 1, "系统列", "", 20, "", "goodsid");
  TFprintset w;
  w.LayoutName = layout;
  w.FormShow();
  QStringList answer{"备注", "第一行\r\n"};
  // The hook is static and the lambda refers to a local variable, so it must be cleared before the
  // test ends. It gives the same name on each press, which the duplicate check below relies on.
  TFprintset::AskNewItem = [&](QWidget*) { return answer; };

  for (int tab : {0, 1, 5}) {
    w.PageControl1->setCurrentIndex(tab);
    w.SpeedButton3Click();
  }
  EXPECT_EQ(messages.texts(), QStringList({"页面设置不能添加打印项目。", "表格设置不能添加打印项目。",
                                           "其它设置不能添加打印项目。"}));
  messages.clear();

  w.PageControl1->setCurrentIndex(3);  // 下部: a name of 上部 may be used again
  w.SpeedButton3Click();
  EXPECT_TRUE(messages.texts().isEmpty());
  // The rows stay in a variable because findItem returns a pointer into them.
  const auto addedRows = readLayout(layouts(), layout);
  const LayoutRow* added = findItem(addedRows, kBottom, "备注");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->ptype, "数据值");
  EXPECT_EQ(added->content, "第一行\r\n");
  EXPECT_EQ(added->width, 50);
  EXPECT_EQ(added->height, 7);
  EXPECT_EQ(added->ifp, "true");
  ASSERT_TRUE(entry(w, 3, "备注"));
  // The new row is stored with its switch on, yet its entry in the open window starts unchecked.
  EXPECT_EQ(entry(w, 3, "备注")->checkState(), Qt::Unchecked);
  // The second press offers 备注 again, now already present in this same part, and is refused.
  w.SpeedButton3Click();
  EXPECT_EQ(messages.texts(), QStringList({"项目名称不能重复，请重新输入。"}));
  messages.clear();
  // Checking it adds its chosen row with the stored width and height.
  setChecked(w, 3, "备注", true);
  ASSERT_EQ(w.chosen()[kBottom].size(), 1u);
  EXPECT_EQ(w.chosen()[kBottom][0].width, 50);
  EXPECT_EQ(w.chosen()[kBottom][0].height, 7);

  // System items stay.
  w.PageControl1->setCurrentIndex(1);
  w.CheckListBox[1]->setCurrentRow(0);
  w.PageControl1->setCurrentIndex(2);
  w.CheckListBox[2]->setCurrentRow(0);
  // One yes for each of the two deletions: the question comes first and the refusal only after it.
  messages.answer({true, true});
  w.PageControl1->setCurrentIndex(1);
  w.SpeedButton4Click();
  w.PageControl1->setCurrentIndex(2);
  w.SpeedButton4Click();
  EXPECT_EQ(messages.texts(), QStringList({"是否真的删除此项目？", "不能删除系统项目。", "是否真的删除此项目？",
                                           "不能删除系统项目。"}));
  messages.clear();
  // The tail list is empty here, so the button asks for a selection and puts no question. The page
  // settings tab refuses outright.
  w.PageControl1->setCurrentIndex(4);
  w.SpeedButton4Click();
  w.PageControl1->setCurrentIndex(0);
  w.SpeedButton4Click();
  EXPECT_EQ(messages.texts(), QStringList({"请先选中需要删除的项目。", "页面设置不能删除打印项目。"}));
  TFprintset::AskNewItem = nullptr;
}

TEST_F(WindowTest, PreviewAsksBetweenPagesAndDirectPrintAsksNothing) {
  paper("A4", 0, 0);
  item(kTable, 1, "行号", "", 15, "", "AB1");
  item(kTable, 2, "商品", "", 60, "", "AB2");
  // Ten rows to a page split the 23 data rows into three pages.
  option("固定打印行数", 10);
  dataRows(23);
  // Declared outside the block so that it serves both the previewing window and the directly
  // printing one.
  RecordingOutput out;
  {
    TFprintset w;
    w.LayoutName = layout;
    w.DataTable = kDataTable;
    w.FormShow();
    EXPECT_TRUE(w.CheckBox[7]->isChecked());
    // No after the first page ends the preview with a single job.
    messages.answer({false});
    w.SpeedButton10Click();
    EXPECT_EQ(out.jobs.size(), 1u);
    EXPECT_EQ(messages.texts(), QStringList({"是否继续预览下一页？"}));
    EXPECT_EQ(w.Busy, "true");
    // The window names the full data table again after the preview stops, so the next press starts
    // from the first page.
    EXPECT_EQ(w.DataTable, kDataTable);
    // The next press works; Yes goes on to the end.
    messages.answer({true, true});
    w.SpeedButton10Click();
    // One job from the stopped preview plus three from the full one; the two yes answers were used
    // after pages one and two.
    EXPECT_EQ(out.jobs.size(), 4u);
    EXPECT_TRUE(messages.scriptUsedUp());
    w.FormClose();
  }
  out.jobs.clear();
  messages.clear();

  TFprintset w;
  w.LayoutName = layout;
  w.DataTable = kDataTable;
  // No FormShow is needed before it: PrintDirectly loads the layout itself.
  w.PrintDirectly();
  EXPECT_TRUE(messages.texts().isEmpty());
  ASSERT_EQ(out.jobs.size(), 3u);
  for (const auto& job : out.jobs) {
    EXPECT_FALSE(job.preview);
    EXPECT_EQ(job.report.data.rows.size(), 10u);  // every page holds exactly ten rows
  }
  const Report& third = out.jobs[2].report;
  // Row numbers start again at 1 on each page, so row 21 of the data is numbered 1 here. Only rows
  // 21 to 23 are left, and the fourth row is filler with a number but no goods name.
  EXPECT_EQ(third.data.rows[0][0], "1");
  EXPECT_EQ(third.data.rows[0][1], "商品21");
  EXPECT_EQ(third.data.rows[3][0], "4");
  EXPECT_EQ(third.data.rows[3][1], "");
  EXPECT_EQ(out.runs, 1);
  EXPECT_FALSE(tables().hasTable("listtemp"));  // closing deletes the working tables
  EXPECT_TRUE(tables().hasTable(kPageTable));   // the page table stays

  // Paging is off when the rows per page are 0.
  out.jobs.clear();
  layouts().exec("UPDATE printset SET height = 0 WHERE setname = '固定打印行数'");
  // The same window prints again and takes up the changed layout, so all 23 rows arrive in one
  // job.
  w.PrintDirectly();
  ASSERT_EQ(out.jobs.size(), 1u);
  EXPECT_EQ(out.jobs[0].report.data.rows.size(), 23u);
}

TEST_F(WindowTest, DirectPrintWritesThePdfTheWorkstationNames) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  const QString pdf = dir.file("out.pdf");
  {
    // The block closes this connection before printing, and the setting is committed first so that
    // the print can read it. No RecordingOutput exists in this test, so the pages go to the real
    // output.
    db::Connection settings(store->settingsPath());
    db::Transaction t(settings);
    common::WriteSetting(settings, "打印设置", "打印到PDF文件", pdf);
    t.commit();
  }
  paper("A4", 0, 0);
  setting("大标题", "cfname, fontname, fontsize", {"商品列表", "宋体", 20});
  item(kTable, 1, "行号", "", 15, "", "AB1");
  item(kTable, 2, "商品", "", 60, "", "AB2");
  item(kTable, 3, "数量", "", 20, "", "AB3");
  LayoutUpdater(layouts(), layout).ensureListFooter("李四");
  // No fixed row count is set in this layout, so the paper decides the page breaks; 120 rows must
  // fill at least three pages for the footer count below.
  dataRows(120);
  TFprintset w;
  w.LayoutName = layout;
  w.DataTable = kDataTable;
  w.PrintDirectly();
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess p;
  p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  for (const char* s : {"商品列表", "商品1", "商品120", "操作员", "李四", "页号"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
  EXPECT_GE(text.count("李四"), 3);  // a footer on every page

  const QString pictures = qEnvironmentVariable("LUMORA_PICTURES");
  // Pictures are made only on request and nothing is checked on them.
  if (!pictures.isEmpty()) {
    QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, QDir(pictures).filePath("list")});
    TFprintset shown;
    shown.LayoutName = layout;
    shown.show();
    for (int tab : {0, 1, 5}) {
      shown.PageControl1->setCurrentIndex(tab);
      shown.grab().save(QDir(pictures).filePath(QStringLiteral("tfprintset-%1.png").arg(tab)));
    }
    shown.close();
  }
}

}  // namespace
