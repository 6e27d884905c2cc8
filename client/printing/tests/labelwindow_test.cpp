// The label settings window: loading a layout, the item lists, adding and deleting items, the
// keys, previews and prints; and sheets printed to PDF whose barcodes a scanner reads back.
#include "labelfixture.h"

#include "client/printing/barcode.h"
#include "client/printing/tmprintset.h"
#include "common/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace printing;

namespace {

class LabelWindowTest : public LabelTest {
 protected:
  QStringList chosenNames(TFtmprintset& w) {
    QStringList out;
    for (const ChosenItem& c : w.chosen()) out << QStringLiteral("%1:%2").arg(c.ord).arg(c.cfname);
    return out;
  }
  QListWidgetItem* entry(TFtmprintset& w, const QString& text) {
    const auto found = w.ItemList->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }
  QStringList listed(TFtmprintset& w) {
    QStringList out;
    for (int i = 0; i < w.ItemList->count(); ++i) out << w.ItemList->item(i)->text();
    return out;
  }
  // The window on goods rows (number, name, gg, lsprice) with EAN-13 numbers, on its 标签总体设置 with
  // EAN13 chosen; false when it is not shown.
  bool showOnEan13Goods(TFtmprintset& w, const std::vector<QStringList>& rows) {
    w.LayoutName = layout;
    w.CodeLength = 13;
    w.GoodsData = goods({"number", "name", "gg", "lsprice"}, rows);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return false;
    w.PageControl1->setCurrentIndex(1);
    w.BarcodeType->setCurrentIndex(2);
    return true;
  }
  // The prints of the store go to pdf.
  static void printTo(printing::PrintStore& shipped, const QString& pdf) {
    db::Connection settings(shipped.settingsPath());
    db::Transaction t(settings);
    common::WriteSetting(settings, "打印设置", "打印到PDF文件", pdf);
    t.commit();
  }
  // The note once the typing has paused, as the clerk reads it.
  static QString pausedNote(TFtmprintset& w) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.FitNoteTimer->isActive(); }, 5000));
    return w.FitNote->text();
  }
  static void type(QWidget* box, const QString& text) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
  }
};

TEST_F(LabelWindowTest, ALayoutWithoutRowsShowsTheWindowsOwnValues) {
  RecordingOutput out;
  TFtmprintset w;
  w.LayoutName = layout;
  w.GoodsData = goods({"number"}, {{"A1"}});
  w.FormShow();
  for (QSpinBox* s : {w.LabelLeft, w.LabelTop, w.LabelWidth, w.LabelHeight, w.BarcodeLeft, w.BarcodeTop, w.BarcodeHeight})
    EXPECT_EQ(s->value(), 1);
  for (QSpinBox* s : {w.PaperLength, w.PaperWidth, w.MarginTop, w.MarginBottom, w.MarginLeft, w.MarginRight})
    EXPECT_EQ(s->value(), 0);
  EXPECT_EQ(w.GapAcross->text(), "1");
  EXPECT_EQ(w.GapDown->text(), "1");
  EXPECT_EQ(w.PaperBox->currentIndex(), -1);
  EXPECT_EQ(w.BarcodeType->currentIndex(), -1);
  EXPECT_TRUE(w.FramesYes->isChecked());
  EXPECT_TRUE(w.UnderlineYes->isChecked());
  EXPECT_TRUE(w.ManyGoods->isChecked());
  EXPECT_TRUE(w.Portrait->isChecked());
  EXPECT_FALSE(w.PrintBarcode->isChecked());
  EXPECT_FALSE(w.NoItemNames->isChecked());
  EXPECT_EQ(w.TitleFont.name, "MS Sans Serif");
  EXPECT_EQ(w.LabelFont.name, "宋体");
  EXPECT_EQ(w.PageControl1->currentIndex(), 0);
  EXPECT_EQ(w.PageControl1->count(), 3);
  EXPECT_FALSE(w.HelpButton->isVisible());

  w.PreviewClick();
  ASSERT_EQ(out.jobs.size(), 1u);
  EXPECT_TRUE(out.jobs[0].preview);
  const auto rows = readLayout(layouts(), layout);
  EXPECT_EQ(findSetting(rows, "标签位置大小")->width, 37);
  EXPECT_EQ(findSetting(rows, "标签打印方式")->ord, 1);
  // The stored paper and margins come back into the window; the label box shows 1 until reopened.
  EXPECT_EQ(w.PaperBox->currentText(), "A4");
  EXPECT_EQ(w.MarginTop->value(), 3);
  EXPECT_EQ(w.LabelWidth->value(), 1);
  EXPECT_FALSE(w.fmybarcode);  // released after the preview
  w.FormShow();
  EXPECT_EQ(w.LabelWidth->value(), 37);
}

TEST_F(LabelWindowTest, StoredPaperNamesChooseTheirEntry) {
  struct Case {
    const char* pagesize;
    double height, width;
    int index;
    int length, across;
    bool locked;
  } cases[] = {
      {"b4", 0, 0, 4, 354, 250, true},        {"A4", 1, 1, 1, 297, 210, true},
      {"Letter", 279, 216, -1, 0, 0, false},  {"自定义", 150, 100, 6, 150, 100, false},
      {"打印机当前所设定的纸张大小", 200, 90, 7, 200, 90, false},
  };
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset");
    setting("打印纸", "pagesize, height, width, way", {c.pagesize, c.height, c.width, "横向"});
    TFtmprintset w;
    w.LayoutName = layout;
    w.FormShow();
    EXPECT_EQ(w.PaperBox->currentIndex(), c.index) << c.pagesize;
    EXPECT_EQ(w.PaperLength->value(), c.length) << c.pagesize;
    EXPECT_EQ(w.PaperWidth->value(), c.across) << c.pagesize;
    EXPECT_EQ(w.PaperLength->isEnabled(), !c.locked) << c.pagesize;
    EXPECT_TRUE(w.Landscape->isChecked());
  }
  // Choosing B4 sets 354 x 250 and locks; 自定义 sets 297 x 210 and unlocks.
  TFtmprintset w;
  w.LayoutName = layout;
  w.FormShow();
  w.PaperBox->setCurrentText("B4");
  w.PaperChanged();
  EXPECT_EQ(std::pair(w.PaperLength->value(), w.PaperWidth->value()), std::pair(354, 250));
  EXPECT_FALSE(w.PaperWidth->isEnabled());
  w.PaperBox->setCurrentText("自定义");
  w.PaperChanged();
  EXPECT_EQ(std::pair(w.PaperLength->value(), w.PaperWidth->value()), std::pair(297, 210));
  EXPECT_TRUE(w.PaperWidth->isEnabled());
}

TEST_F(LabelWindowTest, TickingAndUntickingKeepThePrintOrder) {
  labelItem(1, "全名", kind::NameValue, {}, "name");
  labelItem(2, "价格", kind::NameValue, {}, "lsprice");
  labelItem(3, "产地", kind::NameValue, {}, "cd", "false");
  labelItem(4, "单位", kind::NameValue, {}, "unit");
  TFtmprintset w;
  w.LayoutName = layout;
  w.FormShow();
  EXPECT_EQ(listed(w), QStringList({"全名", "价格", "产地", "单位"}));
  EXPECT_EQ(entry(w, "产地")->checkState(), Qt::Unchecked);
  EXPECT_EQ(chosenNames(w), QStringList({"1:全名", "2:价格", "3:单位"}));
  entry(w, "价格")->setCheckState(Qt::Unchecked);
  EXPECT_EQ(chosenNames(w), QStringList({"1:全名", "2:单位"}));
  entry(w, "价格")->setCheckState(Qt::Checked);
  EXPECT_EQ(chosenNames(w), QStringList({"1:全名", "2:单位", "3:价格"}));
  EXPECT_EQ(w.ChosenGrid->model()->rowCount(), 3);
  EXPECT_EQ(w.ChosenGrid->model()->headerData(1, Qt::Horizontal).toString(), "打印项目");
}

TEST_F(LabelWindowTest, AddingAndDeletingItems) {
  labelItem(1, "价格", kind::NameValue, {}, "lsprice");
  TFtmprintset w;
  w.LayoutName = layout;
  w.FormShow();
  QStringList answer{"备注", "不存"};
  TFtmprintset::AskNewItem = [&](QWidget*) { return answer; };
  for (int tab : {0, 1}) {
    w.PageControl1->setCurrentIndex(tab);
    w.AddItemClick();
    w.DeleteItemClick();
  }
  EXPECT_EQ(messages.texts(), QStringList({"页面设置不能添加打印项目。", "页面设置不能删除打印项目。",
                                           "标签总体设置不能添加打印项目。"}));
  messages.clear();

  w.PageControl1->setCurrentIndex(2);
  w.AddItemClick();
  answer = {"价格", "x"};
  w.AddItemClick();
  answer = {"价格 ", "x"};  // differs: accepted
  w.AddItemClick();
  EXPECT_EQ(messages.texts(), QStringList({"项目名称不能重复，请重新输入。"}));
  messages.clear();
  const auto addedRows = readLayout(layouts(), layout);
  const LayoutRow* added = findItem(addedRows, kLabelItems, "备注");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->ptype, "名");
  EXPECT_EQ(added->idstring, "备注");
  EXPECT_EQ(added->ifp, "");
  EXPECT_EQ(added->content, "");
  EXPECT_EQ(listed(w), QStringList({"价格", "备注", "价格 "}));
  EXPECT_EQ(entry(w, "备注")->checkState(), Qt::Unchecked);

  // A system item stays; a 名 item goes, the chosen ones keep their numbers.
  entry(w, "备注")->setCheckState(Qt::Checked);
  entry(w, "价格 ")->setCheckState(Qt::Checked);
  EXPECT_EQ(chosenNames(w), QStringList({"1:价格", "2:备注", "3:价格 "}));
  w.ItemList->setCurrentItem(entry(w, "价格"));
  messages.answer({true});
  w.DeleteItemClick();
  EXPECT_EQ(messages.texts(), QStringList({"是否真的删除此项目？", "不能删除系统项目。"}));
  EXPECT_TRUE(findItem(readLayout(layouts(), layout), kLabelItems, "价格"));
  messages.clear();
  w.ItemList->setCurrentItem(entry(w, "备注"));
  messages.answer({false, true});
  w.DeleteItemClick();
  EXPECT_TRUE(entry(w, "备注"));
  w.DeleteItemClick();
  EXPECT_FALSE(entry(w, "备注"));
  EXPECT_FALSE(findItem(readLayout(layouts(), layout), kLabelItems, "备注"));
  EXPECT_EQ(chosenNames(w), QStringList({"1:价格", "3:价格 "}));
  w.ItemList->setCurrentItem(nullptr);
  messages.clear();
  w.DeleteItemClick();
  EXPECT_EQ(messages.texts(), QStringList({"请先选中需要删除的项目。"}));
  TFtmprintset::AskNewItem = nullptr;
}

TEST_F(LabelWindowTest, ARenamedItemIsSavedUnderItsNewName) {
  RecordingOutput out;
  labelItem(1, "全名", kind::NameValue, "树脂镜片", "name");
  labelItem(2, "价格", kind::NameValue, "98", "lsprice");
  setting("标签打印方式", "ord", {0});
  TFtmprintset w;
  w.LayoutName = layout;
  w.FormShow();
  QAbstractItemModel* grid = w.ChosenGrid->model();
  EXPECT_FALSE(grid->flags(grid->index(0, 0)) & Qt::ItemIsEditable);
  ASSERT_TRUE(grid->setData(grid->index(0, 1), "品名", Qt::EditRole));
  ASSERT_TRUE(grid->setData(grid->index(0, 3), 6, Qt::EditRole));
  w.PreviewClick();
  ASSERT_EQ(out.jobs.size(), 1u);
  EXPECT_EQ(listed(w), QStringList({"品名", "价格"}));
  const auto renamedRows = readLayout(layouts(), layout);
  const LayoutRow* renamed = findItem(renamedRows, kLabelItems, "品名");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->idstring, "name");
  EXPECT_EQ(renamed->lft, 6);
  EXPECT_TRUE(find(out.jobs[0].report.title, "品名："));
  // Unticking the renamed item still finds it.
  entry(w, "品名")->setCheckState(Qt::Unchecked);
  EXPECT_EQ(chosenNames(w), QStringList({"1:价格"}));
}

TEST_F(LabelWindowTest, TypedValuesAreBuiltAndAGapThatIsNoNumberStops) {
  RecordingOutput out;
  sheet(10, 10, 10, 10, 5, 5, 37, 27, 10, 10, LabelSheetKind::ManyGoods);
  TFtmprintset w;
  w.LayoutName = layout;
  w.GoodsData = goods({"number"}, {{"A1"}, {"A2"}});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.PageControl1->setCurrentIndex(1);
  type(w.GapAcross, "5.5");
  type(w.LabelWidth, "40");
  QTest::keyClick(w.LabelLeft, Qt::Key_Up);  // 6
  w.PreviewClick();
  ASSERT_EQ(out.jobs.size(), 1u);
  EXPECT_EQ(xs(ofKind(out.jobs[0].report.detail, ElementKind::Rect)), std::vector<double>({6, 51.5, 97, 142.5}));
  EXPECT_EQ(out.jobs[0].pages.size(), 1u);

  type(w.GapDown, "1,5");
  w.PrintClick();
  EXPECT_EQ(out.jobs.size(), 1u);
  EXPECT_EQ(messages.texts(), QStringList({"标签间隔设置不正确，请重新设置。"}));
  EXPECT_EQ(findSetting(readLayout(layouts(), layout), "标签间隔")->tp, 10);  // nothing saved
  EXPECT_EQ(w.GapDown->text(), "1,5");  // the window keeps what was typed

  // Esc closes the window and drops the chosen-item list.
  EXPECT_TRUE(tables().hasTable(kLabelChosenTable));
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(tables().hasTable(kLabelChosenTable));
}

TEST_F(LabelWindowTest, PurchaseLabelsLiveOnlyForTheirPrint) {
  RecordingOutput out;
  sheet(10, 10, 10, 10, 5, 5, 37, 27, 10, 10, LabelSheetKind::ManyGoods);
  barcodeRow(1, "00001236");
  tables().exec("CREATE TABLE printtemp (number TEXT, name TEXT, sl TEXT)");
  tables().exec("INSERT INTO printtemp VALUES ('6901234567892', '镜架', '10'), ('00001236', '镜布', '1')");
  TFtmprintset w;
  w.LayoutName = layout;
  w.LabelTable = "printtemp";
  w.PrintMode = kPurchaseLabels;
  w.CodeLength = 13;
  w.FormShow();
  EXPECT_EQ(w.BarcodeType->currentText(), "EAN8");
  messages.answer({true});  // 00001236 is no EAN-13
  w.PrintClick();
  ASSERT_EQ(out.jobs.size(), 1u);
  EXPECT_EQ(out.runs, 1);
  EXPECT_EQ(out.jobs[0].report.data.rows.size(), 3u + 1u);  // 10 in rows of 4, and 1
  EXPECT_FALSE(tables().hasTable(kPurchaseLabelTable));
  EXPECT_TRUE(tables().hasTable("printtemp"));  // the caller's own table
  // The window follows the EAN switch and saves it with the next build.
  EXPECT_EQ(w.BarcodeType->currentText(), "EAN13");
  EXPECT_EQ(findSetting(readLayout(layouts(), layout), kBarcodeBox)->ord, 1);
  messages.answer({true});
  w.PreviewClick();
  EXPECT_EQ(findSetting(readLayout(layouts(), layout), kBarcodeBox)->ord, 2);

  // A quantity that is no number: the error is shown, nothing printed.
  tables().exec("UPDATE printtemp SET sl = '十' WHERE name = '镜布'");
  messages.clear();
  w.PrintClick();
  EXPECT_EQ(out.jobs.size(), 2u);
  ASSERT_EQ(messages.texts().size(), 1);
  EXPECT_TRUE(messages.texts()[0].contains("十"));
}

TEST_F(LabelWindowTest, ThePrintersPaperIsA4WhenPrintsGoToAPdf) {
  RecordingOutput out;
  {
    db::Connection settings(store->settingsPath());
    db::Transaction t(settings);
    common::WriteSetting(settings, "打印设置", "打印到PDF文件", dir.file("x.pdf"));
    t.commit();
  }
  sheet(10, 10, 10, 10, 5, 5, 37, 27, 10, 10, LabelSheetKind::ManyGoods, "横向");
  layouts().exec("UPDATE printset SET pagesize = '打印机当前所设定的纸张大小', height = 100, width = 60 WHERE setname = '打印纸'");
  TFtmprintset w;
  w.LayoutName = layout;
  w.GoodsData = goods({"number"}, {{"A1"}});
  w.FormShow();
  EXPECT_EQ(w.PaperLength->value(), 100);
  w.PreviewClick();
  ASSERT_EQ(out.jobs.size(), 1u);
  const PageSetup& page = out.jobs[0].report.page;
  EXPECT_EQ(std::pair(page.width, page.length), std::pair(297.0, 210.0));  // A4, landscape
  EXPECT_EQ(out.jobs[0].report.detail.items.size(), 6u);  // six frames across 277 mm
}

// ---------------------------------------------------------------------------------------------
// Printed sheets scanned back.

QStringList scan(const QString& pdf, const QString& pictures) {
  QProcess::execute("pdftoppm", {"-png", "-r", "300", "-f", "1", "-l", "1", pdf, pictures});
  QProcess p;
  p.start("zbarimg", {"--quiet", "--raw", pictures + "-1.png"});
  if (!p.waitForFinished(60000)) return {};
  QStringList codes = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  codes.sort();
  codes.removeDuplicates();
  return codes;
}

QString pdfText(const QString& pdf) {
  QProcess p;
  p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
  if (!p.waitForFinished(60000)) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The sheets' text copies whole too: the names with their goods numbers.
TEST_F(LabelWindowTest, PrintedBarcodesScanBackToTheGoodsNumbers) {
  for (const char* tool : {"pdftoppm", "zbarimg", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const QString pdf = dir.file("labels.pdf");
  {
    db::Connection settings(store->settingsPath());
    db::Transaction t(settings);
    common::WriteSetting(settings, "打印设置", "打印到PDF文件", pdf);
    t.commit();
  }
  struct Case {
    int type;
    int codeLength;
    QStringList numbers;
    QStringList scanned;
    bool asks = false;  // some numbers print without bars: the user goes on after the question
  } cases[] = {
      {1, 8, {"00001236", "96385074"}, {"00001236", "96385074"}},
      {2, 13, {"6901234567892", "4006381333931"}, {"4006381333931", "6901234567892"}},
      {0, 7, {"LM00123", "JP-0042"}, {"JP-0042", "LM00123"}},
      {2, 13, {"6901234567891"}, {}, true},  // a wrong check digit prints no bars
      {1, 7, {"0000123"}, {}, true},          // a number to be converted first
  };
  int n = 0;
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset");
    sheet(10, 10, 10, 10, 5, 5, 60, 30, 5, 5, LabelSheetKind::ManyGoods);
    barcodeRow(c.type, {}, 0, 3, 12);
    labelItem(1, "全名", kind::NameValue, {}, "name");
    std::vector<QStringList> rows;
    for (const QString& number : c.numbers) rows.push_back({number, QStringLiteral("树脂镜片") + number});
    TFtmprintset w;
    w.LayoutName = layout;
    w.CodeLength = c.codeLength;
    w.GoodsData = goods({"number", "name"}, rows);
    w.FormShow();
    QFile::remove(pdf);
    messages.clear();
    if (c.asks) messages.answer({true});
    w.PrintClick();
    ASSERT_TRUE(QFile::exists(pdf)) << n;
    EXPECT_EQ(messages.texts().size(), c.asks ? 2 : 1) << n;  // the question, and where the file went
    const QString picture = dir.file(QStringLiteral("sheet%1").arg(n));
    EXPECT_EQ(scan(pdf, picture), c.scanned) << c.numbers.join(',').toStdString();
    const QString text = pdfText(pdf);
    for (const QString& number : c.numbers)
      EXPECT_TRUE(text.contains(QStringLiteral("树脂镜片") + number)) << number.toStdString() << "\n" << text.toStdString();
    const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
    if (!keep.isEmpty()) QFile::copy(picture + "-1.png", QDir(keep).filePath(QStringLiteral("labels-%1.png").arg(n)));
    ++n;
  }
}

// The shipped 70 x 36 mm sheet of lenses: every label scans to its goods number, a long Code 39
// included, and says which lens it is; the preview names the item that does not fit.
TEST_F(LabelWindowTest, TheShippedSheetOfLensesScansAndSaysWhichLens) {
  for (const char* tool : {"pdftoppm", "zbarimg", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout
  printing::PrintStore shipped(dir.file("printset.db"));
  printing::setStore(&shipped);
  shipped.layouts().exec("UPDATE printset SET ifp = 'true' WHERE pname = ? AND setname = ? AND efname = 'number'",
                         {layout, kLabelItems});  // 编号 as a 4th item
  const QString pdf = dir.file("lenses.pdf");
  printTo(shipped, pdf);
  const QStringList numbers{"LM00123", "6901234567892", "JP-0042"};
  const QStringList names{QStringLiteral("明视非球面树脂：1.56：加硬加膜：-0.25/-0.50"),
                          QStringLiteral("优瞳渐进多焦：1.60：防蓝光膜：+1.75/+0.75"), QStringLiteral("视康月抛：38%：8.6：-3.00/-0.00")};
  std::vector<QStringList> rows;
  for (int i = 0; i < numbers.size(); ++i) rows.push_back({numbers[i], names[i], QStringLiteral("φ70"), "128"});
  RecordingOutput out;
  TFtmprintset w;
  w.LayoutName = layout;
  w.CodeLength = 7;
  w.GoodsData = goods({"number", "name", "gg", "lsprice"}, rows);
  w.FormShow();
  EXPECT_EQ(w.BarcodeType->currentText(), "Code39");
  messages.answer({true});
  w.PreviewClick();
  ASSERT_EQ(out.jobs.size(), 1u);
  // The clerk was told what the labels leave out before the preview; the preview is the sheet.
  ASSERT_EQ(messages.texts().size(), 1);
  EXPECT_TRUE(messages.texts()[0].startsWith("标签 70×36 毫米放不下：编号（所有标签）。标签至少需要 70×")) << messages.texts()[0].toStdString();
  EXPECT_TRUE(messages.texts()[0].endsWith("是否仍然预览？"));
  const auto& pages = out.jobs[0].pages;
  ASSERT_EQ(pages.size(), 1u);
  for (const Element& e : pages[0].items) EXPECT_LE(e.y + e.h, 297 - 4 + 1e-6) << e.text.toStdString();

  // Printed: every number scanned, every lens name whole in the text.
  printing::setOutput(nullptr);
  messages.answer({true});
  w.PrintClick();
  ASSERT_TRUE(QFile::exists(pdf));
  const QString picture = dir.file("lenses");
  EXPECT_EQ(scan(pdf, picture), QStringList({"6901234567892", "JP-0042", "LM00123"}));
  const QString text = pdfText(pdf);
  EXPECT_FALSE(text.contains("超出标签"));
  for (const QString& name : names) EXPECT_TRUE(text.contains(name)) << name.toStdString() << "\n" << text.toStdString();
  const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
  if (!keep.isEmpty()) QFile::copy(picture + "-1.png", QDir(keep).filePath("labels-lenses.png"));
  printing::setStore(store.get());
}

// The everyday sizes on the shipped layout: the window says under its size fields what the labels
// leave out or cut, the clerk is asked once before any sheet (否: nothing), and every printed lens
// label still reads its powers, its barcode its goods number.
TEST_F(LabelWindowTest, AtSmallSizesTheClerkIsAskedAndEveryLensKeepsItsPowers) {
  for (const char* tool : {"pdftoppm", "zbarimg", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout
  printing::PrintStore shipped(dir.file("printset.db"));
  printing::setStore(&shipped);
  const QString pdf = dir.file("small.pdf");
  printTo(shipped, pdf);
  const QStringList numbers{"6901234567892", "4006381333931", "9780201379624", "4006381333948"};
  const QStringList powers{QStringLiteral("-2.00/-0.00"), QStringLiteral("-2.25/-0.50"), QStringLiteral("+1.75/-0.75"),
                           QStringLiteral("-8.00/-2.00")};
  std::vector<QStringList> rows;
  for (int i = 0; i < numbers.size(); ++i)
    rows.push_back({numbers[i], QStringLiteral("明视非球面树脂：1.56：加硬加膜：") + powers[i], QStringLiteral("φ70"), "128"});
  struct Case {
    int w, h;
    bool asks;
  } cases[] = {{70, 36, false}, {50, 30, true}, {40, 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    TFtmprintset w;
    ASSERT_TRUE(showOnEan13Goods(w, rows));
    w.LabelWidth->setValue(c.w);
    w.LabelHeight->setValue(c.h);
    const QString note = pausedNote(w);
    EXPECT_EQ(w.FitNote->isVisible(), c.asks);
    if (c.asks) {
      EXPECT_TRUE(note.startsWith(QStringLiteral("标签 %1×%2 毫米放不下：价格（所有标签）；全名将被截短（").arg(c.w).arg(c.h)))
          << note.toStdString();
      EXPECT_TRUE(note.contains(QStringLiteral("。标签至少需要 %1×").arg(c.w))) << note.toStdString();
      const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
      if (!keep.isEmpty()) {
        w.grab().save(QDir(keep).filePath(QStringLiteral("tmprintset-%1x%2-own.png").arg(c.w).arg(c.h)));
        w.resize(1366, 768);
        w.grab().save(QDir(keep).filePath(QStringLiteral("tmprintset-%1x%2.png").arg(c.w).arg(c.h)));
        w.resize(620, 409);
      }
      // 否: no preview, no print, no file.
      QFile::remove(pdf);
      RecordingOutput out;
      messages.clear();
      messages.answer({false, false});
      w.PreviewClick();
      printing::setOutput(nullptr);
      w.PrintClick();
      EXPECT_TRUE(out.jobs.empty());
      EXPECT_FALSE(QFile::exists(pdf));
      EXPECT_EQ(messages.texts(), QStringList({note + QStringLiteral("是否仍然预览？"), note + QStringLiteral("是否仍然打印？")}));
      ASSERT_EQ(messages.shown().size(), 2u);
      EXPECT_EQ(messages.shown()[0].title, "确认");
    }
    // Printed: every lens label with its powers, every barcode its number.
    QFile::remove(pdf);
    messages.clear();
    if (c.asks) messages.answer({true});
    w.PrintClick();
    ASSERT_TRUE(QFile::exists(pdf));
    const QString picture = dir.file(QStringLiteral("small%1").arg(c.w));
    EXPECT_EQ(scan(pdf, picture), QStringList({"4006381333931", "4006381333948", "6901234567892", "9780201379624"}));
    const QString text = pdfText(pdf);
    for (const QString& p : powers) {
      const QString& tail = p;  // after "：", or after "…" where the "：" made room
      EXPECT_EQ(text.count(tail), text.count(powers[0])) << p.toStdString();
      EXPECT_GE(text.count(tail), 1) << p.toStdString() << "\n" << text.toStdString();
    }
    EXPECT_EQ(text.contains(QStringLiteral("…")), c.asks);
    EXPECT_EQ(text.contains(QStringLiteral("价格：")), !c.asks);
    const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
    if (!keep.isEmpty()) QFile::copy(picture + "-1.png", QDir(keep).filePath(QStringLiteral("labels-%1x%2.png").arg(c.w).arg(c.h)));
    w.close();
  }
  printing::setStore(store.get());
}

// Lenses of one series at four indices and one of a second series with the same powers, EAN-13, on
// the shipped layout with frames: printed at 40 x 30 every lens label carries its powers; printed at
// the size the window names for EAN-13, the first digit of every barcode stands at least the quiet
// zone from its label's edge.
TEST_F(LabelWindowTest, LensSheetsKeepThePowersAndTheEan13SizeKeepsTheQuietZone) {
  for (const char* tool : {"pdftoppm", "pdftotext"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout
  printing::PrintStore shipped(dir.file("printset.db"));
  printing::setStore(&shipped);
  const QString pdf = dir.file("lenses.pdf");
  printTo(shipped, pdf);
  const QString series = QStringLiteral("明视非球面树脂：%1：加硬加膜：%2"), other = QStringLiteral("明视非球面防蓝光380：%1：加硬加膜：%2");
  const QString a = QStringLiteral("-2.00/-0.50"), b = QStringLiteral("-2.25/-0.50");
  const QStringList names{series.arg("1.56", a), series.arg("1.60", a), series.arg("1.67", a),
                          series.arg("1.74", a), other.arg("1.60", a),  series.arg("1.56", b)};
  std::vector<QStringList> rows;
  for (int i = 0; i < names.size(); ++i) {
    const QString base = QStringLiteral("69012345670%1").arg(i);
    rows.push_back({base + QString::number(eanCheckDigit(base)), names[i], QStringLiteral("φ70"), "128"});
  }
  TFtmprintset w;
  ASSERT_TRUE(showOnEan13Goods(w, rows));
  w.FramesYes->setChecked(true);
  const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
  auto print = [&](const QString& name) {
    QFile::remove(pdf);
    messages.clear();
    messages.answer({true});
    w.PrintClick();
    EXPECT_TRUE(QFile::exists(pdf)) << messages.texts().join("|").toStdString();
    QProcess::execute("pdftoppm", {"-png", "-r", "150", "-f", "1", "-l", "1", pdf, dir.file(name)});
    if (!keep.isEmpty()) QFile::copy(dir.file(name) + "-1.png", QDir(keep).filePath(name + ".png"));
  };

  // 40 x 30: every lens label carries its powers; the two lenses of index 1.60 read alike, and the
  // note names the label that tells them apart.
  w.LabelWidth->setValue(40);
  w.LabelHeight->setValue(30);
  EXPECT_TRUE(pausedNote(w).contains(QStringLiteral("2 个商品的标签文字相同（%1、%2），标签 ").arg(rows[1][0], rows[4][0])))
      << w.FitNote->text().toStdString();
  if (!keep.isEmpty()) {
    w.resize(1366, 768);
    w.grab().save(QDir(keep).filePath("lenses-window-40x30.png"));
  }
  print("lenses-40x30");
  const QString text = pdfText(pdf);
  ASSERT_TRUE(w.BuildLabels());
  const int across = w.fmybarcode->labelsPerRow;
  w.fmybarcode.reset();
  EXPECT_EQ(text.count(a), 5 * across) << text.toStdString();
  EXPECT_EQ(text.count(b), across) << text.toStdString();

  // Too small for the barcode: the window names a size; printed at it, the digits keep the quiet zone.
  w.LabelWidth->setValue(30);
  w.LabelHeight->setValue(20);
  messages.clear();
  EXPECT_FALSE(w.BuildLabels());
  ASSERT_EQ(messages.texts().size(), 1);
  const QRegularExpressionMatch named =
      QRegularExpression(QStringLiteral("标签宽度至少需要(\\d+)毫米，高度至少需要(\\d+)毫米")).match(messages.texts()[0]);
  ASSERT_TRUE(named.hasMatch()) << messages.texts()[0].toStdString();
  const int width = named.captured(1).toInt(), height = named.captured(2).toInt();
  EXPECT_GT(width, 33);
  w.LabelWidth->setValue(width);
  w.LabelHeight->setValue(std::max(height, 30));
  messages.answer({true});
  ASSERT_TRUE(w.BuildLabels());
  std::vector<QRectF> frames;
  const std::vector<Page> pages = paginate(w.fmybarcode->report);
  for (const Element& e : pages[0].items)
    if (e.kind == ElementKind::Rect) frames.emplace_back(e.x, e.y, e.w, e.h);
  w.fmybarcode.reset();
  ASSERT_FALSE(frames.empty());
  print(QStringLiteral("lenses-ean13-%1x%2").arg(width).arg(std::max(height, 30)));
  const BarcodeShape symbol = barcodeShape(Symbology::Ean13, rows[0][0], QRectF(0, 0, 33, 10));
  double quiet = 33;
  for (const QRectF& bar : symbol.bars) quiet = std::min(quiet, bar.left());
  ASSERT_GT(quiet, 2.5);
  // The words of the PDF's text layer with their boxes, in points.
  QProcess p;
  p.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString boxes = QString::fromUtf8(p.readAllStandardOutput());
  const QRegularExpression word(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">(\d+)</word>)re"));
  const double mm = 25.4 / 72;
  int labels = 0;
  for (const QRectF& frame : frames) {
    double first = 1e9;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
      const auto m = it.next();
      const double x = m.captured(1).toDouble() * mm, y = m.captured(2).toDouble() * mm;
      if (frame.contains(x, y)) first = std::min(first, x);
    }
    if (first > 1e8) continue;
    ++labels;
    EXPECT_GE(first - frame.left(), quiet - 0.05) << "label at " << frame.left() << ", " << frame.top();
  }
  EXPECT_GE(labels, int(rows.size()));
  w.close();
  printing::setStore(store.get());
}

// The note under the size fields shows whole however many lines it takes, at the window's own size
// and at 1366 x 768: here Code39 at 40 x 30 with an empty 规格 names the barcode's width and the
// item to untick.
TEST_F(LabelWindowTest, TheNoteShowsWholeHoweverManyLinesItTakes) {
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout
  printing::PrintStore shipped(dir.file("printset.db"));
  printing::setStore(&shipped);
  TFtmprintset w;
  w.LayoutName = layout;
  w.CodeLength = 7;
  w.GoodsData = goods({"number", "name", "gg", "lsprice"}, {{"LM00123", QStringLiteral("明视非球面树脂：1.56：加硬加膜：-2.00/-0.50"), "", "128"},
                                                            {"LM00124", QStringLiteral("明视非球面树脂：1.60：加硬加膜：-2.00/-0.50"), "", "320"}});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.PageControl1->setCurrentIndex(1);
  w.BarcodeType->setCurrentIndex(0);
  w.LabelWidth->setValue(40);
  w.LabelHeight->setValue(30);
  const QString note = pausedNote(w);
  EXPECT_TRUE(note.startsWith(QStringLiteral("标签 40×30 毫米放不下Code39条码；"))) << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral("标签至少需要 45×"))) << note.toStdString();
  EXPECT_TRUE(note.contains(QStringLiteral("规格在所有标签上都是空的，不选规格可以放下价格。"))) << note.toStdString();
  for (const QSize size : {QSize(620, 409), QSize(1366, 768)}) {
    w.resize(size);
    QCoreApplication::processEvents();
    EXPECT_GE(w.FitNote->height(), w.FitNote->heightForWidth(w.FitNote->width())) << size.width();
    EXPECT_GT(w.FitNote->height(), 2 * w.FitNote->fontMetrics().height() - 1) << "two lines at least";
    EXPECT_LE(w.FitNote->geometry().bottom(), w.FitNote->parentWidget()->height()) << size.width();
    if (const QString keep = qEnvironmentVariable("LUMORA_PICTURES"); !keep.isEmpty())
      w.grab().save(QDir(keep).filePath(QStringLiteral("tmprintset-note-%1.png").arg(size.width())));
  }
  w.close();
  printing::setStore(store.get());
}

// A clerk types a new size digit by digit and tabs on: each digit is taken at once (the box holds it,
// the note still says what it said), and the note follows the size once the typing pauses.
TEST_F(LabelWindowTest, ASizeIsTakenAtOnceAndTheNoteFollowsWhenTheTypingPauses) {
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout: 70 x 36, Code39
  printing::PrintStore shipped(dir.file("printset.db"));
  printing::setStore(&shipped);
  std::vector<QStringList> rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back({QStringLiteral("LM%1").arg(i, 5, 10, QChar('0')),
                    QStringLiteral("明视非球面%1：1.56：加硬加膜：-%2.%3/-0.50").arg(i % 2 ? "树脂" : "防蓝光").arg(i / 8).arg(i / 2 % 4 * 25, 2, 10, QChar('0')),
                    "", "128"});
  TFtmprintset w;
  w.LayoutName = layout;
  w.CodeLength = 7;
  w.GoodsData = goods({"number", "name", "gg", "lsprice"}, rows);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.PageControl1->setCurrentIndex(1);
  const QString before = pausedNote(w);  // 70 x 36 holds everything
  EXPECT_EQ(before, "");
  struct Step {
    QSpinBox* box;
    Qt::Key key;
    int value;
  } steps[] = {{w.LabelWidth, Qt::Key_4, 4}, {w.LabelWidth, Qt::Key_0, 40}, {w.LabelHeight, Qt::Key_3, 3}, {w.LabelHeight, Qt::Key_0, 30}};
  for (const Step& step : steps) {
    if (!step.box->hasFocus()) {
      if (step.box == w.LabelHeight) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // on from the width
      else step.box->setFocus();
      ASSERT_TRUE(step.box->hasFocus());
      QTest::keyClick(step.box, Qt::Key_A, Qt::ControlModifier);
    }
    QTest::keyClick(step.box, step.key);
    EXPECT_EQ(step.box->value(), step.value);
    EXPECT_TRUE(w.FitNoteTimer->isActive());
    EXPECT_EQ(w.FitNote->text(), before) << step.value;
  }
  const QString after = pausedNote(w);
  EXPECT_TRUE(after.startsWith(QStringLiteral("标签 40×30 毫米放不下Code39条码；"))) << after.toStdString();
  EXPECT_TRUE(w.FitNote->isVisible());
  if (const QString keep = qEnvironmentVariable("LUMORA_PICTURES"); !keep.isEmpty()) {
    w.resize(1366, 768);
    QCoreApplication::processEvents();
    w.grab().save(QDir(keep).filePath("tmprintset-typed-40x30.png"));
  }
  w.close();
  printing::setStore(store.get());
}

// Three lens series with the same powers and one price at 45 x 30 with Code 39: the note names the size
// that prints the look-alikes apart; the clerk types the first size named, and the note then names no
// goods whose labels read alike.
TEST_F(LabelWindowTest, TheFirstSizeTheNoteNamesLeavesNoLookAlikes) {
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout
  printing::PrintStore shipped(dir.file("printset.db"));
  printing::setStore(&shipped);
  TFtmprintset w;
  w.LayoutName = layout;
  w.CodeLength = 6;
  w.GoodsData = threeLensSeries();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.PageControl1->setCurrentIndex(1);
  w.BarcodeType->setCurrentIndex(0);
  w.PrintBarcode->setChecked(true);
  type(w.LabelWidth, "45");
  QTest::keyClick(w.LabelWidth, Qt::Key_Tab);
  ASSERT_TRUE(w.LabelHeight->hasFocus());
  QTest::keyClick(w.LabelHeight, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w.LabelHeight, "30");
  const QString asked = pausedNote(w);
  const QRegularExpressionMatch first =
      QRegularExpression(QStringLiteral("标签文字相同（[^）]*），标签 (\\d+)×(\\d+) 毫米可以区分它们")).match(asked);
  ASSERT_TRUE(first.hasMatch()) << asked.toStdString();
  const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
  if (!keep.isEmpty()) {
    w.resize(1366, 768);
    QCoreApplication::processEvents();
    w.grab().save(QDir(keep).filePath("tmprintset-three-series-45x30.png"));
  }
  type(w.LabelWidth, first.captured(1));
  QTest::keyClick(w.LabelWidth, Qt::Key_Tab);
  QTest::keyClick(w.LabelHeight, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w.LabelHeight, first.captured(2));
  const QString followed = pausedNote(w);
  EXPECT_EQ(w.LabelWidth->value(), first.captured(1).toInt());
  EXPECT_FALSE(followed.contains(QStringLiteral("标签文字相同"))) << followed.toStdString();
  EXPECT_TRUE(followed.startsWith(QStringLiteral("标签 %1×%2 毫米放不下：价格").arg(first.captured(1), first.captured(2)))) << followed.toStdString();
  if (!keep.isEmpty()) {
    QCoreApplication::processEvents();
    w.grab().save(QDir(keep).filePath(QStringLiteral("tmprintset-three-series-%1x%2.png").arg(first.captured(1), first.captured(2))));
  }
  w.close();
  printing::setStore(store.get());
}

// For a look by eye: LUMORA_PICTURES=<folder> keeps the window's tabs and a one-goods sheet.
TEST_F(LabelWindowTest, Pictures) {
  const QString keep = qEnvironmentVariable("LUMORA_PICTURES");
  if (keep.isEmpty()) GTEST_SKIP() << "LUMORA_PICTURES is not set";
  rootgen::buildLocalTable(dir.path(), "printset");  // the shipped layout
  printing::PrintStore shipped(dir.file("printset.db"));
  printing::setStore(&shipped);
  {
    LayoutUpdater up(shipped.layouts(), layout);
    up.provide(kLabelItems, {"全名", "1.56非球面树脂镜片", kind::NameValue, "name", "name", 1, 0});
    up.provide(kLabelItems, {"规格", "φ70", kind::NameValue, "gg", "gg", 2, 0});
    up.provide(kLabelItems, {"价格", "128", kind::NameValue, "lsprice", "lsprice", 3, 0});
    shipped.layouts().exec("UPDATE printset SET content = 'LM00123' WHERE pname = ? AND setname = ?", {layout, kBarcodeBox});
  }
  const QString pdf = dir.file("one.pdf");
  printTo(shipped, pdf);
  TFtmprintset w;
  w.LayoutName = layout;
  w.CodeLength = 7;
  w.show();
  for (int tab : {0, 1, 2}) {
    w.PageControl1->setCurrentIndex(tab);
    w.grab().save(QDir(keep).filePath(QStringLiteral("tmprintset-%1.png").arg(tab)));
  }
  w.OneGoods->setChecked(true);
  w.PrintClick();
  QProcess::execute("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", pdf, QDir(keep).filePath("labels-one")});
  w.close();
  // A union of look-alikes at 30 x 20 without bars, 规格 unticked: each set with its own answer.
  TFtmprintset u;
  u.LayoutName = layout;
  u.CodeLength = 7;
  const QString frame = QStringLiteral("明月纯钛全框：%1：银色");
  u.GoodsData = goods({"number", "name", "gg", "lsprice"},
                      {{"F01", frame.arg("MY1001"), QStringLiteral("50□18"), "398"}, {"F02", frame.arg("MY1001"), QStringLiteral("52□18"), "398"},
                       {"F03", frame.arg("MY1001"), QStringLiteral("54□18"), "398"}, {"F11", frame.arg("MY1002"), QStringLiteral("52□18"), "398"},
                       {"F12", frame.arg("MY1003"), QStringLiteral("52□18"), "398"}, {"F13", frame.arg("MY1004"), QStringLiteral("52□18"), "398"}});
  u.show();
  u.PageControl1->setCurrentIndex(2);
  entry(u, "规格")->setCheckState(Qt::Unchecked);
  u.PageControl1->setCurrentIndex(1);
  u.PrintBarcode->setChecked(false);
  u.ManyGoods->setChecked(true);  // the sheet above was of one goods
  u.LabelWidth->setValue(30);
  u.LabelHeight->setValue(20);
  EXPECT_TRUE(pausedNote(u).contains(QStringLiteral("加大标签也不能区分它们，请选择规格、编号。"))) << u.FitNote->text().toStdString();
  u.resize(1366, 768);
  QCoreApplication::processEvents();
  u.grab().save(QDir(keep).filePath("tmprintset-union-30x20.png"));
  u.close();
  printing::setStore(store.get());
}

}  // namespace
