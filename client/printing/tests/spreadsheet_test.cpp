// 电子表格(&E) of the print window: the titles and item choices are stored first, then the workbook
// is written by the cursor rules; every test reads the written .xlsx back cell by cell.
#include "printfixture.h"

#include "client/printing/printwidgets.h"
#include "client/printing/spreadsheet.h"
#include "client/printing/tfprintset.h"
#include "client/session/session.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <map>

using namespace printing;

namespace {

using Cells = std::map<std::pair<int, int>, QString>;  // (row, column) from 1 -> text

// The entries of a zip file by name.
std::map<QString, QByteArray> unzip(const QString& path) {
  std::map<QString, QByteArray> out;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
    archive_read_free(a);
    return out;
  }
  archive_entry* e = nullptr;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    QByteArray data;
    char buffer[65536];
    la_ssize_t n = 0;
    while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) data.append(buffer, n);
    out[QString::fromUtf8(archive_entry_pathname(e))] = data;
  }
  archive_read_free(a);
  return out;
}

// The text cells of the first sheet, inline or shared strings alike.
Cells readSheet(const QString& path) {
  const auto files = unzip(path);
  QStringList shared;
  if (auto it = files.find("xl/sharedStrings.xml"); it != files.end()) {
    QXmlStreamReader x(it->second);
    QString current;
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == u"si") current.clear();
      if (x.isStartElement() && x.name() == u"t") current += x.readElementText();
      if (x.isEndElement() && x.name() == u"si") shared << current;
    }
  }
  Cells cells;
  auto it = files.find("xl/worksheets/sheet1.xml");
  if (it == files.end()) return cells;
  QXmlStreamReader x(it->second);
  QString ref, type, text;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == u"c") {
      ref = x.attributes().value("r").toString();
      type = x.attributes().value("t").toString();
      text.clear();
    } else if (x.isStartElement() && (x.name() == u"t" || x.name() == u"v")) {
      text += x.readElementText();
    } else if (x.isEndElement() && x.name() == u"c") {
      int col = 0, i = 0;
      for (; i < ref.size() && ref[i].isLetter(); ++i) col = col * 26 + (ref[i].unicode() - 'A' + 1);
      const int row = ref.mid(i).toInt();
      cells[{row, col}] = type == "s" ? shared.value(text.toInt()) : text;
    }
  }
  return cells;
}

class SpreadsheetTest : public PrintTest {
 protected:
  testsupport::TempDir home;
  QByteArray oldConfig;
  std::unique_ptr<client::Session> session;
  QStringList opened;
  bool opens = true;

  void SetUp() override {
    PrintTest::SetUp();
    // The documents folder of this test: the desktop's folder list under a configuration of its own.
    oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    documentsAt(home.file("文档"));
    session = std::make_unique<client::Session>(dir.path());
    session->WorkDate = "2024-03-15";
    TFprintset::OpenWorkbook = [this](const QString& path) {
      opened << path;
      return opens;
    };
    layout = "库存打印";
  }
  void TearDown() override {
    TFprintset::OpenWorkbook = nullptr;
    session.reset();
    if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
    PrintTest::TearDown();
  }
  void documentsAt(const QString& folder) {
    QFile f(home.file("user-dirs.dirs"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(folder) + "\"\n");
  }
  // The stock list: 行号, 商品全名, 库存数量 and n rows.
  void stockRows(int n) {
    createDataTable(tables(), kDataTable, 3);
    for (int i = 1; i <= n; ++i) appendDataRow(tables(), kDataTable, {QString::number(i), QString("镜架%1").arg(i), QString::number(i * 3)});
  }
  void titles(const QString& ifp = "true") {
    setting("大标题", "cfname, ifp, fontname, fontsize", {"库存表", ifp, "黑体", 16});
    setting("小标题", "cfname, ifp, fontname, fontsize", {"总店", ifp, "宋体", 10});
  }
  // 电子表格(&E) pressed in the shown window; the written workbook's cells.
  Cells exportFrom(TFprintset& w) {
    opened.clear();
    QTest::mouseClick(w.SpeedButton5, Qt::LeftButton);
    if (opened.isEmpty()) return {};
    EXPECT_TRUE(opened[0].startsWith(home.file("文档") + "/" + layout + "_")) << opened[0].toStdString();
    return readSheet(opened[0]);
  }
  std::unique_ptr<TFprintset> window(std::optional<QStringList> memo = std::nullopt) {
    auto w = std::make_unique<TFprintset>();
    w->LayoutName = layout;
    w->DataTable = kDataTable;
    w->MemoLines = memo;
    w->show();
    return w;
  }
  QString stored(const QString& setname, const QString& cfname, const QString& column) {
    return db::valueText(layouts().scalar("SELECT " + column + " FROM printset WHERE pname = ? AND setname = ? AND cfname = ?",
                                          {layout, setname, cfname}));
  }
  static void uncheck(TFprintset& w, int list, const QString& text) {
    for (int i = 0; i < w.CheckListBox[list]->count(); ++i)
      if (w.CheckListBox[list]->item(i)->text() == text) w.CheckListBox[list]->item(i)->setCheckState(Qt::Unchecked);
  }
};

TEST_F(SpreadsheetTest, TheWorkbookFollowsTheCursorRules) {
  titles();
  item(kTop, 1, "仓库", kind::NameValue, 50, "总店");
  item(kTop, 2, "备注", kind::NameMemo, 50, "不用的内容");
  item(kTop, 3, "商品类别", kind::NameValue, 50, "全部");
  item(kTop, 4, "经手人", kind::NameValue, 50, "张三");  // unchecked by the user below
  item(kTable, 1, "行号", "", 10, "", "AB1");
  item(kTable, 2, "商品全名", "", 0, "", "AB2");  // a width of 0 is kept
  item(kTable, 3, "库存数量", "", 20, "", "AB3");
  item(kBottom, 1, "合计数量", kind::NameValue, 50, "30");
  item(kBottom, 2, "合计金额", kind::NameValue, 50, "...");
  item(kTail, 1, "操作员", kind::NameValue, 50, "王五");
  item(kTail, 2, "打印日期", kind::PrintDate, 70, "2000-01-01");
  stockRows(4);
  auto w = window(QStringList{"第一行", "第二行"});
  uncheck(*w, 2, "经手人");
  uncheck(*w, 1, "行号");
  if (const QString pictures = qEnvironmentVariable("LUMORA_PICTURES"); !pictures.isEmpty()) {
    w->resize(1366, 768);
    w->PageControl1->setCurrentIndex(1);
    w->grab().save(QDir(pictures).filePath("printset-export.png"));
  }
  const Cells cells = exportFrom(*w);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
  const Cells expected{
      {{1, 1}, "库存表"},    {{2, 1}, "总店"},
      {{3, 1}, "仓库："},    {{3, 2}, "总店"},          {{3, 3}, "备注："},     {{3, 4}, "第一行\n第二行\n"},
      {{3, 5}, "商品类别："}, {{3, 6}, "全部"},
      {{5, 1}, "商品全名"},  {{5, 2}, "库存数量"},
      {{6, 1}, "镜架1"},     {{6, 2}, "3"},             {{7, 1}, "镜架2"},      {{7, 2}, "6"},
      {{8, 1}, "镜架3"},     {{8, 2}, "9"},             {{9, 1}, "镜架4"},      {{9, 2}, "12"},
      {{10, 1}, "合计数量："}, {{10, 2}, "30"},          {{10, 3}, "合计金额："}, {{10, 4}, "..."},
      {{11, 1}, "操作员："}, {{11, 2}, "王五"},          {{11, 3}, "打印日期："}, {{11, 4}, "2024-03-15"},
  };
  EXPECT_EQ(cells, expected);
  // Stored first: the unchecked items off, the width of 0 as it was.
  EXPECT_EQ(stored(kTop, "经手人", "ifp"), "false");
  EXPECT_EQ(stored(kTable, "行号", "ifp"), "false");
  EXPECT_EQ(stored(kTable, "商品全名", "width"), "0");
  EXPECT_EQ(stored(kTable, "商品全名", "ord"), "1");
}

TEST_F(SpreadsheetTest, ItemsWrapAfterFivePairsAndATableWithoutRowsGivesItsCaptions) {
  titles();
  for (int i = 1; i <= 6; ++i) item(kTop, i, QString("上%1").arg(i), kind::NameValue, 50, QString::number(i));
  for (int i = 1; i <= 5; ++i) item(kBottom, i, QString("下%1").arg(i), kind::NameValue, 50, QString::number(i));
  item(kTail, 1, "页号", kind::PageNumber, 30);
  struct Case {
    bool table;
    bool data;
    int bottomRow, tailRow;
  } cases[] = {
      {true, true, 9, 11},     // captions on row 6, rows 7 and 8
      {true, false, 7, 9},     // captions only
      {false, false, 5, 7},    // no table: the row after the top items
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottomRow);
    layouts().exec("DELETE FROM printset WHERE setname = '表格'");
    if (c.table) item(kTable, 1, "商品全名", "", 40, "", "AB2");
    if (c.data) stockRows(2);
    else tables().exec("DROP TABLE IF EXISTS printtemp");
    auto w = window();
    const Cells cells = exportFrom(*w);
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.at({3, 9}), "上5：");
    EXPECT_EQ(cells.at({3, 10}), "5");
    EXPECT_EQ(cells.at({4, 1}), "上6：");
    EXPECT_EQ(cells.at({4, 2}), "6");
    if (c.table) { EXPECT_EQ(cells.at({6, 1}), "商品全名"); }
    if (c.data) { EXPECT_EQ(cells.at({8, 1}), "镜架2"); }
    EXPECT_EQ(cells.at({c.bottomRow, 1}), "下1：");
    EXPECT_EQ(cells.at({c.bottomRow, 9}), "下5：");
    // Five bottom pairs fill their row: the tail starts one row further down.
    EXPECT_EQ(cells.at({c.tailRow, 1}), "页号：");
    EXPECT_EQ(cells.rbegin()->first.first, c.tailRow);
  }
}

TEST_F(SpreadsheetTest, TitlesAreChosenWhenTheBuilderOrTheExportMakesThem) {
  item(kTable, 1, "商品全名", "", 40, "", "AB2");
  stockRows(1);
  {
    // A new layout previewed first: the builder's title rows print in the workbook.
    RecordingOutput output;
    auto w = window();
    w->Edit1->setText("库存表");
    w->SpeedButton10Click();
    ASSERT_EQ(output.jobs.size(), 1u);
    EXPECT_EQ(stored("大标题", "库存表", "ifp"), "true");
    const Cells cells = exportFrom(*w);
    EXPECT_EQ(cells.at({1, 1}), "库存表");
    EXPECT_EQ(cells.at({5, 1}), "商品全名");  // the empty subtitle takes row 2, the captions two below
  }
  // A title row found without a switch (as shipped before) is chosen; a stored "false" stays.
  layouts().exec("DELETE FROM printset WHERE setname IN ('大标题', '小标题')");
  setting("大标题", "cfname", {"旧标题"});
  setting("小标题", "cfname, ifp", {"不要", "false"});
  auto w = window();
  const Cells cells = exportFrom(*w);
  EXPECT_EQ(cells.at({1, 1}), "旧标题");
  EXPECT_EQ(cells.at({4, 1}), "商品全名");
  EXPECT_EQ(stored("小标题", "不要", "ifp"), "false");
  // The export stores the text, font name and size, not the style.
  EXPECT_EQ(stored("大标题", "旧标题", "fontname"), w->Fonts[1].name);
}

TEST_F(SpreadsheetTest, NothingOpensTheFileOrItCannotBeWritten) {
  item(kTable, 1, "商品全名", "", 40, "", "AB2");
  stockRows(2);
  opens = false;
  auto w = window();
  QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(messages.texts(), QStringList{"请先安装EXCEL。\n" + opened[0]});
  EXPECT_TRUE(QFile::exists(opened[0]));
  // The titles the export made take rows 1 and 2, empty.
  EXPECT_EQ(readSheet(opened[0]).at({6, 1}), "镜架1");

  // The documents folder is a file: the message names the path and the reason, nothing opens.
  messages.clear();
  opened.clear();
  QFile blocker(home.file("挡住"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  documentsAt(home.file("挡住"));
  QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_EQ(messages.texts().size(), 1);
  const QStringList lines = messages.texts()[0].split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("无法写入文件：" + home.file("挡住") + "/库存打印_")) << lines[0].toStdString();
  EXPECT_FALSE(lines[1].isEmpty());
}

}  // namespace
