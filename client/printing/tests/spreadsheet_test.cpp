// 电子表格(&E) of the print window: the titles and item choices are stored first, then the workbook
// is written by the cursor rules; every test reads the written .xlsx back cell by cell.
#include "printfixture.h"
#include "workbookcells.h"

#include "client/printing/printwidgets.h"
#include "client/printing/spreadsheet.h"
#include "client/printing/tfprintset.h"
#include "client/session/session.h"
#include "platform/ui/desktopopen.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QXmlStreamReader>

#include <map>

using namespace printing;

namespace {

using workbookcells::Cells;
using workbookcells::readSheet;
using workbookcells::unzip;

// An environment variable set for one test and put back afterwards.
struct EnvSetting {
  const char* name;
  QByteArray old;
  EnvSetting(const char* n, const QString& value) : name(n), old(qgetenv(n)) { qputenv(n, QFile::encodeName(value)); }
  ~EnvSetting() {
    if (old.isNull()) qunsetenv(name);
    else qputenv(name, old);
  }
};

// A cell as a spreadsheet program takes it: its type ("n" a number, "s" or "inlineStr" a text), its
// value as written and its number format.
struct TypedCell {
  QString type, value, format;
};
using TypedCells = std::map<std::pair<int, int>, TypedCell>;

TypedCells readTypedSheet(const QString& path) {
  const auto files = unzip(path);
  // Style index -> number format: the workbook's own formats and the built-in ones it refers to.
  std::map<int, QString> formatOf{{0, "General"}, {1, "0"}, {2, "0.00"}, {9, "0%"}, {10, "0.00%"}};
  std::vector<QString> styles;
  if (auto it = files.find("xl/styles.xml"); it != files.end()) {
    QXmlStreamReader x(it->second);
    bool inXfs = false;
    while (!x.atEnd()) {
      x.readNext();
      if (x.isStartElement() && x.name() == u"numFmt")
        formatOf[x.attributes().value("numFmtId").toInt()] = x.attributes().value("formatCode").toString();
      if (x.isStartElement() && x.name() == u"cellXfs") inXfs = true;
      if (x.isEndElement() && x.name() == u"cellXfs") inXfs = false;
      if (inXfs && x.isStartElement() && x.name() == u"xf") styles.push_back(formatOf[x.attributes().value("numFmtId").toInt()]);
    }
  }
  const Cells texts = readSheet(path);
  TypedCells cells;
  auto it = files.find("xl/worksheets/sheet1.xml");
  if (it == files.end()) return cells;
  QXmlStreamReader x(it->second);
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement() || x.name() != u"c") continue;
    const QString ref = x.attributes().value("r").toString();
    QString type = x.attributes().value("t").toString();
    const int style = x.attributes().value("s").toInt();
    int col = 0, i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) col = col * 26 + (ref[i].unicode() - 'A' + 1);
    const int row = ref.mid(i).toInt();
    const QString format = style < int(styles.size()) ? styles[size_t(style)] : QString("General");
    cells[{row, col}] = {type.isEmpty() ? QString("n") : type, texts.count({row, col}) ? texts.at({row, col}) : QString(), format};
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

TEST_F(SpreadsheetTest, FiguresAreNumbersASpreadsheetAddsUpAndCodesStayText) {
  item(kTable, 1, "行号", "", 10, "", "AB1");
  item(kTable, 2, "商品编号", "", 20, "", "AB2");
  item(kTable, 3, "条码", "", 20, "", "AB3");
  item(kTable, 4, "商品全名", "", 40, "", "AB4");
  item(kTable, 5, "库存数量", "", 20, "", "AB5");
  item(kTable, 6, "成本均价", "", 20, "", "AB6");
  item(kTable, 7, "毛利率", "", 20, "", "AB7");
  item(kTable, 8, "日期", "", 20, "", "AB8");
  item(kTable, 9, "备注", "", 20, "", "AB9");
  item(kBottom, 1, "库存数量合计", kind::NameValue, 50, "1762   ");
  item(kBottom, 2, "库存金额合计", kind::NameValue, 50, "...");
  item(kBottom, 3, "毛利率", kind::NameValue, 50, "16.24%");
  createDataTable(tables(), kDataTable, 9);
  appendDataRow(tables(), kDataTable, {"1", "1001", "6901234567892", "镜架A", "19", "66.66", "16.24%", "2026-12-16", "12"});
  appendDataRow(tables(), kDataTable, {"2", "0012", "6901234567885", "镜架B", "1740", "5", "5%", "2026-01-02", "好"});
  appendDataRow(tables(), kDataTable, {"3", "0013", "", "镜片-2.00", "3", "", "", "", ""});
  auto w = window();
  const TypedCells cells = readTypedSheet([&] {
    opened.clear();
    QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
    return opened.value(0);
  }());
  ASSERT_FALSE(cells.empty());
  // Row 5 the captions (the export's empty titles take rows 1 and 2), rows 6 to 8 the data.
  struct Case {
    int row, col;
    QString type, value, format;
  } cases[] = {
      {6, 1, "n", "1", "0"},
      {6, 2, "inlineStr", "1001", "General"},          // a code column by its caption
      {7, 2, "inlineStr", "0012", "General"},          // the leading zeros stay
      {6, 3, "inlineStr", "6901234567892", "General"}, // every digit of a barcode
      {6, 4, "inlineStr", "镜架A", "General"},
      {8, 4, "inlineStr", "镜片-2.00", "General"},
      {6, 5, "n", "19", "0"},
      {7, 5, "n", "1740", "0"},
      {6, 6, "n", "66.66", "0.00"},
      {7, 6, "n", "5", "0.00"},                       // the column's decimals, not the cell's
      {6, 7, "n", "0.1624", "0.00%"},
      {7, 7, "n", "0.05", "0.00%"},
      {6, 8, "n", QString::number(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 16))), "yyyy-mm-dd"},
      {6, 9, "inlineStr", "12", "General"},           // a column with any text is text
      {9, 2, "n", "1762", "0"},                       // the totals below the table
      {9, 4, "inlineStr", "...", "General"},
      {9, 6, "n", "0.1624", "0.00%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("row %1 column %2").arg(c.row).arg(c.col).toStdString());
    ASSERT_TRUE(cells.count({c.row, c.col}));
    const TypedCell& cell = cells.at({c.row, c.col});
    EXPECT_EQ(cell.type, c.type);
    EXPECT_DOUBLE_EQ(cell.value.toDouble(), c.value.toDouble());
    if (c.type != "n") { EXPECT_EQ(cell.value, c.value); }
    EXPECT_EQ(cell.format, c.format);
  }
  EXPECT_FALSE(cells.count({8, 6}));  // an empty cell stays empty
  // =SUM(E6:E8) over 库存数量 as a spreadsheet program computes it: number cells only.
  double sum = 0;
  for (int row = 6; row <= 8; ++row)
    if (cells.at({row, 5}).type == "n") sum += cells.at({row, 5}).value.toDouble();
  EXPECT_EQ(sum, 1762);
}

TEST_F(SpreadsheetTest, WithoutAProgramForWorkbooksTheMessageNamesTheFile) {
  // The desktop's lists of programs in folders of this test: none opens a workbook at first.
  const QString data = home.file("share"), config = home.path();
  QDir().mkpath(data + "/applications");
  const EnvSetting dataHome("XDG_DATA_HOME", data), dataDirs("XDG_DATA_DIRS", home.file("none")),
      configDirs("XDG_CONFIG_DIRS", home.file("none"));
  const auto write = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  };
  EXPECT_EQ(ui::desktopProgramFor(kWorkbookMimeType), "");
  item(kTable, 1, "商品全名", "", 40, "", "AB2");
  stockRows(1);
  TFprintset::OpenWorkbook = nullptr;  // the window's own opener
  {
    auto w = window();
    QTest::mouseClick(w->SpeedButton5, Qt::LeftButton);
    ASSERT_EQ(messages.texts().size(), 1);
    const QStringList lines = messages.texts()[0].split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "请先安装EXCEL。");
    EXPECT_TRUE(lines[1].startsWith(home.file("文档") + "/" + layout + "_")) << lines[1].toStdString();
    EXPECT_TRUE(QFile::exists(lines[1]));
  }
  // A program is found through the user's defaults, the added associations or the desktop's cache;
  // an entry whose file is gone or whose association the user removed counts for nothing.
  const QByteArray mime = kWorkbookMimeType.toLatin1();
  struct Case {
    const char* what;
    QByteArray mimeapps, cache;
    bool entryExists;
    QString found;
  } cases[] = {
      {"default", "[Default Applications]\n" + mime + "=calc.desktop\n", "", true, data + "/applications/calc.desktop"},
      {"added", "[Added Associations]\n" + mime + "=calc.desktop;\n", "", true, data + "/applications/calc.desktop"},
      {"cache", "", "[MIME Cache]\n" + mime + "=calc.desktop;\n", true, data + "/applications/calc.desktop"},
      {"entry gone", "[Default Applications]\n" + mime + "=calc.desktop\n", "", false, ""},
      {"removed", "[Removed Associations]\n" + mime + "=calc.desktop\n", "[MIME Cache]\n" + mime + "=calc.desktop;\n", true, ""},
      {"zip only", "[Default Applications]\napplication/zip=calc.desktop\n", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(config + "/mimeapps.list", c.mimeapps);
    write(data + "/applications/mimeinfo.cache", c.cache);
    QFile::remove(data + "/applications/calc.desktop");
    if (c.entryExists) write(data + "/applications/calc.desktop", "[Desktop Entry]\nType=Application\nName=Calc\nExec=calc %f\n");
    EXPECT_EQ(ui::desktopProgramFor(kWorkbookMimeType), c.found);
  }
}

}  // namespace
