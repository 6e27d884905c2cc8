// 打印标签(&X) of a purchase document on the demo shop: the goods codes turned into EAN numbers and
// stored through the server, the label table and layout items handed to the label window, and the
// printed sheet scanned back.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/documents/labelprint.h"
#include "client/documents/printdocument.h"
#include "client/printing/goodslabels.h"
#include "client/printing/labels.h"
#include "client/printing/printtables.h"
#include "client/printing/tmprintset.h"
#include "common/ean.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

using goodsdocs::Goods;
using goodsdocs::GoodsDocumentsTest;

const QString kFirstQuestion = "标签是否包含条码,如果包含条码，系统将会把不符合条码编码规范的商品编码转换为规范的编码？";
const QString kSecondQuestion = "请再次确认是否让系统自动转换商品编号？";

class PurchaseLabelsTest : public GoodsDocumentsTest {
 protected:
  Goods third;
  std::unique_ptr<TFwcheck> w;

  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    const db::Row r = *books->queryOne("SELECT id, number, name FROM goods WHERE id NOT IN (?, ?) AND number <> '' ORDER BY id LIMIT 1",
                                       {goods[0].id, goods[1].id});
    third = Goods{r.integer("id"), r.text("number"), r.text("name")};
  }
  void setNumber(Goods& g, const QString& number) {
    books->exec("UPDATE goods SET number = ? WHERE id = ?", {number, g.id});
    g.number = number;
  }
  QString storedNumber(const Goods& g) { return text("SELECT number FROM goods WHERE id = ?", {g.id}); }

  // A purchase of the three goods on four lines: the first goods twice, the second with its
  // quantity cleared.
  void typePurchase() {
    w = openShown("进货单录入");
    choose(w.get(), "入库仓库", "jhstoreid", from, fromName);
    choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
    typeLine(w.get(), 1, goods[0], "3", "10");
    typeLine(w.get(), 2, goods[1], "4", "10");
    typeLine(w.get(), 3, third, "2", "10");
    typeLine(w.get(), 4, goods[0], "5", "10");
    w->grid()->setCell(w->QtyCol, 2, QString());
  }
  int codeCol() { return 2; }

  // The label window as the button opens it: its table and settings read while it is open.
  struct Opened {
    bool shown = false;
    int codeLength = 0;
    QString mode, table;
    std::vector<QStringList> rows;  // number, sl
  };
  Opened pressLabels(std::initializer_list<bool> answers, bool print = false) {
    Opened o;
    messages->clear();
    messages->answer(answers);
    script.then([&](QWidget* m) {
      auto* labels = qobject_cast<TFtmprintset*>(m);
      ASSERT_NE(labels, nullptr);
      o.shown = true;
      o.codeLength = labels->CodeLength;
      o.mode = labels->PrintMode;
      o.table = labels->LabelTable;
      for (const db::Row& r : printing::store().tables().query(
               QStringLiteral("SELECT number, sl FROM %1 ORDER BY rowid").arg(labels->LabelTable)))
        o.rows.push_back({r.text("number"), r.text("sl")});
      if (print) labels->PrintClick();
      labels->close();
    });
    w->SpeedButton12->click();
    return o;
  }
  // The button when a refusal ends it before the label window.
  void pressRefused(std::initializer_list<bool> answers) {
    messages->clear();
    messages->answer(answers);
    const int strays = script.strays();
    w->SpeedButton12->click();
    EXPECT_EQ(script.strays(), strays) << "the label window opened";
  }
  std::optional<db::Row> labelRow(const QString& column, const QString& value) {
    return printing::store().layouts().queryOne(
        QStringLiteral("SELECT * FROM printset WHERE pname = '商品标签打印' AND %1 = ? ORDER BY rowid LIMIT 1").arg(column), {value});
  }
};

TEST_F(PurchaseLabelsTest, ConvertedNumbersAreStoredAndLabelsCountTheFirstLine) {
  setNumber(goods[0], "12345");         // padded to 0012345, check digit 7
  setNumber(goods[1], "690123456789");  // twelve digits get the thirteenth
  setNumber(third, "96385074");         // a valid EAN-8 stays
  typePurchase();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(w->SpeedButton12->isVisible());
  ASSERT_TRUE(w->SpeedButton12->isEnabled());
  w->grid()->setCurrent(codeCol(), 1);
  const Opened o = pressLabels({true, true});
  EXPECT_EQ(messages->texts(), QStringList({kFirstQuestion, kSecondQuestion}));
  ASSERT_TRUE(o.shown);

  // Stored on the server and shown in the grid; the line of the same goods keeps its old text.
  EXPECT_EQ(storedNumber(goods[0]), "00123457");
  EXPECT_EQ(storedNumber(goods[1]), "6901234567892");
  EXPECT_EQ(storedNumber(third), "96385074");
  EXPECT_EQ(w->grid()->cell(codeCol(), 1), "00123457");
  EXPECT_EQ(w->grid()->cell(codeCol(), 2), "6901234567892");
  EXPECT_EQ(w->grid()->cell(codeCol(), 3), "96385074");

  // One row per goods: the quantity of its first line, one label for an empty quantity.
  EXPECT_EQ(o.mode, printing::kPurchaseLabels);
  EXPECT_EQ(o.codeLength, 8);
  std::vector<QStringList> rows = o.rows;
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<QStringList>{{"00123457", "3"}, {"6901234567892", "1"}, {"96385074", "2"}}));
  EXPECT_FALSE(printing::store().tables().hasTable(o.table));  // dropped with the window

  // The shipped layout's items now carry the selected goods and the agent.
  const auto barcode = labelRow("setname", printing::kBarcodeBox);
  ASSERT_TRUE(barcode);
  EXPECT_EQ(barcode->text("content"), "00123457");
  EXPECT_EQ(labelRow("efname", "name")->text("content"), goods[0].name);
  const auto agent = labelRow("efname", "jsr");
  ASSERT_TRUE(agent);
  EXPECT_EQ(agent->text("cfname"), "经手人：超级用户");
  EXPECT_EQ(agent->text("content"), "超级用户");

  // The stored numbers are now valid: a second print with conversion changes nothing.
  w->grid()->setCurrent(codeCol(), 2);
  const Opened again = pressLabels({true, true});
  EXPECT_EQ(again.codeLength, 13);
  EXPECT_EQ(storedNumber(goods[0]), "00123457");
}

TEST_F(PurchaseLabelsTest, RefusalsEndTheConversionAtTheirRow) {
  struct Case {
    const char* second;     // the second goods' number
    const char* taken;      // a number another goods holds already, or nothing
    const char* message;
  } cases[] = {
      {"AB12345", "", "请使用数字进行编码。"},
      {"00123450", "", "商品编码只能输入7位或12位，最后一位由系统自动生成，请保证自己输入的前7位或前12位不重码。"},
      {"123456789012345", "", "商品编码只能输入7位或12位，最后一位由系统自动生成，请保证自己输入的前7位或前12位不重码。"},
      // 0123 pads to the number another goods holds: the server refuses it.
      {"0123", "00001236", "商品编码只能输入7位或12位，最后一位由系统自动生成，请保证自己输入的前7位或前12位不重码。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    books->exec("UPDATE goods SET number = 'x' || id WHERE number = '00001236'");
    if (*c.taken) books->exec("UPDATE goods SET number = ? WHERE id = ?", {QString::fromUtf8(c.taken), third.id});
    setNumber(goods[0], "12345");
    setNumber(goods[1], QString::fromUtf8(c.second));
    w = openShown("进货单录入");
    choose(w.get(), "入库仓库", "jhstoreid", from, fromName);
    typeLine(w.get(), 1, goods[0], "1", "10");
    typeLine(w.get(), 2, goods[1], "1", "10");
    w->grid()->setCurrent(codeCol(), 1);
    pressRefused({true, true});
    EXPECT_EQ(messages->texts(), QStringList({kFirstQuestion, kSecondQuestion, QString::fromUtf8(c.message)}));
    // The first row's number stays stored; the refused row is selected and unchanged.
    EXPECT_EQ(storedNumber(goods[0]), "00123457");
    EXPECT_EQ(storedNumber(goods[1]), QString::fromUtf8(c.second));
    EXPECT_EQ(w->grid()->row(), 2);
    EXPECT_EQ(w->grid()->cell(codeCol(), 2), QString::fromUtf8(c.second));
    w.reset();
  }
}

TEST_F(PurchaseLabelsTest, WithoutConversionOrWithoutALineNothingIsChanged) {
  setNumber(goods[0], "12345");
  setNumber(goods[1], "LM-0042");
  w = openShown("进货单录入");
  typeLine(w.get(), 1, goods[0], "2", "10");
  typeLine(w.get(), 2, goods[1], "1", "10");

  // No line selected: the goods rows start at row 1.
  w->grid()->setCurrent(codeCol(), 3);
  pressRefused({});
  EXPECT_EQ(messages->texts(), QStringList{"请先选中一行商品。"});

  // No to the first question, then No to the second: codes are printed as they are.
  for (auto answers : {std::initializer_list<bool>{false}, std::initializer_list<bool>{true, false}}) {
    w->grid()->setCurrent(codeCol(), 1);
    const Opened o = pressLabels(answers);
    ASSERT_TRUE(o.shown);
    EXPECT_EQ(o.codeLength, 5);
    std::vector<QStringList> rows = o.rows;
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<QStringList>{{"12345", "2"}, {"LM-0042", "1"}}));
    EXPECT_EQ(storedNumber(goods[0]), "12345");
    EXPECT_EQ(storedNumber(goods[1]), "LM-0042");
  }
}

// A layout without the items gets them: the barcode at 2/2/11, the goods items and the agent.
TEST_F(PurchaseLabelsTest, MissingLayoutItemsAreAdded) {
  setNumber(goods[0], "96385074");
  w = openShown("进货单录入");
  typeLine(w.get(), 1, goods[0], "1", "10");
  documents::ensurePrintStore();
  printing::store().layouts().exec("DELETE FROM printset WHERE pname = '商品标签打印' AND setname IN ('条码位置大小', '标签内容设置')");
  w->grid()->setCurrent(codeCol(), 1);
  ASSERT_TRUE(pressLabels({false}).shown);
  const auto barcode = labelRow("setname", printing::kBarcodeBox);
  ASSERT_TRUE(barcode);
  EXPECT_EQ(barcode->text("content"), "96385074");
  EXPECT_EQ(QStringList({barcode->text("ord"), barcode->text("lft"), barcode->text("tp"), barcode->text("height"),
                         barcode->text("ptype"), barcode->text("ifp")}),
            QStringList({"2", "2", "2", "11", "名+值", "true"}));
  QStringList items;
  for (const db::Row& r : printing::store().layouts().query(
           "SELECT cfname, efname, ptype FROM printset WHERE pname = '商品标签打印' AND setname = '标签内容设置' ORDER BY rowid"))
    items << r.text("cfname") + "/" + r.text("efname") + "/" + r.text("ptype");
  EXPECT_EQ(items, QStringList({"编号/number/名+值", "全名/name/名+值", "单位/unit/名+值", "价格/lsprice/名+值",
                                "调拨价/dbprice/名+值", "产地/cd/名+值", "供货商/ghs/名+值", "经手人：超级用户/jsr/名"}));
}

// The printed sheet scanned back: each number as often as its rows of labels hold (three labels a
// row on the shipped sheet).
TEST_F(PurchaseLabelsTest, PrintedSheetScansBackToTheConvertedNumbers) {
  for (const char* tool : {"pdftoppm", "zbarimg"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  setNumber(goods[0], "12345");
  setNumber(goods[1], "123");
  setNumber(third, "96385074");
  w = openShown("进货单录入");
  typeLine(w.get(), 1, goods[0], "5", "10");  // two rows of labels
  typeLine(w.get(), 2, goods[1], "1", "10");  // one row
  typeLine(w.get(), 3, third, "3", "10");     // one row
  w->grid()->setCurrent(codeCol(), 1);
  QFile::remove(pdf);
  ASSERT_TRUE(pressLabels({true, true}, true).shown);
  ASSERT_TRUE(QFile::exists(pdf)) << messages->texts().join("|").toStdString();
  // The scanner reads each number once a page however often it is printed; the text under the
  // bars counts the labels.
  const QString pictures = QDir(root.path()).filePath("sheet");
  QProcess::execute("pdftoppm", {"-png", "-r", "300", "-f", "1", "-l", "1", pdf, pictures});
  QProcess p;
  p.start("zbarimg", {"--quiet", "--raw", pictures + "-1.png"});
  ASSERT_TRUE(p.waitForFinished(60000));
  QStringList codes = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  codes.sort();
  EXPECT_EQ(codes, QStringList({"00001236", "00123457", "96385074"}));
  if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
    p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString printed = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(printed.count("00123457"), 6);
    EXPECT_EQ(printed.count("00001236"), 3);
    EXPECT_EQ(printed.count("96385074"), 3);
  }
  if (const QString keep = qEnvironmentVariable("LUMORA_PICTURES"); !keep.isEmpty()) {
    QFile::copy(pictures + "-1.png", QDir(keep).filePath("purchase-labels.png"));
    picture(w.get(), "进货单录入-labels.png");
  }
}

// What each goods' first label prints, by goods number: its texts in the order drawn.
QHash<QString, QString> printedTexts(const printing::LabelSheet& sheet) {
  QHash<QString, QString> out;
  const printing::Report& report = sheet.report;
  for (const printing::Page& page : printing::paginate(report))
    for (const printing::Page::Placed& placed : page.bands) {
      if (placed.band != "detail" || placed.row < 0) continue;
      const QString number = report.data.cell(report.data.rows[size_t(placed.row)], "number");
      if (out.contains(number)) continue;
      std::vector<const printing::Element*> band;
      double left = 1e9;
      for (const printing::Element& e : page.items)
        if (e.kind == printing::ElementKind::Label && e.y >= placed.top - 1e-6 && e.y < placed.top + report.detail.height - 1e-6) {
          band.push_back(&e);
          left = std::min(left, e.x);
        }
      QStringList texts;
      for (const printing::Element* e : band)
        if (e->x < left + sheet.width - 1e-6) texts << e->text;
      out.insert(number, texts.join("|"));
    }
  return out;
}

// The demo shop's frames and lenses, and a second lens of another index with the powers of the
// first, on the shipped layout at the everyday small sizes with EAN-13: two different goods never
// print the same text unless the question before the print counts them; the frames keep their
// models and the two lenses their index and powers.
TEST_F(PurchaseLabelsTest, SmallLabelsTellTheDemoGoodsApartOrSaySoBeforePrinting) {
  documents::ensurePrintStore();
  printing::DataSet goods;
  goods.columns = {"number", "name", "gg", "lsprice"};
  for (const db::Row& r : books->query("SELECT number, name, gg, lsprice FROM goods WHERE class LIKE '/镜架%' OR class LIKE '/镜片%' "
                                       "ORDER BY id"))
    goods.rows.push_back({r.text("number"), r.text("name"), r.text("gg"), r.text("lsprice")});
  const auto lens = books->queryOne("SELECT name, lsprice FROM goods WHERE class LIKE '/镜片%' AND name LIKE '%：1.56：%' ORDER BY id LIMIT 1");
  ASSERT_TRUE(lens);
  const QString otherIndex = lens->text("name").replace("：1.56：", "：1.60：");
  goods.rows.push_back({"9990000000013", otherIndex, "", "320"});
  ASSERT_GT(goods.rows.size(), 40u);
  for (const auto& [width, height] : {std::pair{40, 30}, std::pair{50, 30}}) {
    SCOPED_TRACE(width);
    TFtmprintset labels;
    labels.LayoutName = printing::kGoodsLabelLayout;
    labels.CodeLength = 13;
    labels.GoodsData = goods;
    labels.show();
    labels.PageControl1->setCurrentIndex(1);
    labels.BarcodeType->setCurrentIndex(2);
    labels.LabelWidth->setValue(width);
    labels.LabelHeight->setValue(height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !labels.FitNoteTimer->isActive(); }, 5000));  // the typing paused
    const QString note = labels.FitNote->text();
    messages->clear();
    messages->answer({true});  // the demo's codes are no EAN-13: their labels go without bars
    ASSERT_TRUE(labels.BuildLabels()) << messages->texts().join("|").toStdString();
    const printing::LabelSheet& sheet = *labels.fmybarcode;
    const QHash<QString, QString> printed = printedTexts(sheet);
    ASSERT_EQ(printed.size(), qsizetype(goods.rows.size()));
    QHash<QString, QStringList> byText;
    for (auto it = printed.cbegin(); it != printed.cend(); ++it) byText[it.value()] << it.key();
    QStringList alike;
    for (const QStringList& numbers : std::as_const(byText))
      if (numbers.size() > 1) alike << numbers;
    alike.sort();
    QStringList counted = sheet.alike;
    counted.sort();
    EXPECT_EQ(alike, counted);
    if (!alike.isEmpty()) {
      EXPECT_TRUE(note.contains(QStringLiteral("%1 个商品的标签文字相同").arg(alike.size()))) << note.toStdString();
    }
    // Nothing left to a barcode: every goods reads apart at these sizes.
    EXPECT_TRUE(alike.isEmpty()) << alike.size() << " alike, e.g. " << byText.key(QStringList{alike.value(0)}).toStdString();
    EXPECT_FALSE(note.contains("标签文字相同")) << note.toStdString();
    const QString second = printed.value("9990000000013");
    EXPECT_TRUE(second.contains("1.60")) << second.toStdString();
    EXPECT_TRUE(second.contains(otherIndex.mid(otherIndex.lastIndexOf("：") + 1))) << second.toStdString();
    labels.fmybarcode.reset();
    if (const QString keep = qEnvironmentVariable("LUMORA_PICTURES"); !keep.isEmpty()) {
      labels.resize(1366, 768);
      labels.grab().save(QDir(keep).filePath(QStringLiteral("demo-labels-%1x%2.png").arg(width).arg(height)));
      QFile::remove(pdf);
      messages->answer({true, true});
      labels.PrintClick();
      QProcess::execute("pdftoppm", {"-png", "-r", "150", "-f", "1", "-l", "1", pdf,
                                     QDir(keep).filePath(QStringLiteral("demo-labels-sheet-%1x%2").arg(width).arg(height))});
    }
    labels.close();
  }
}

// The demo shop's frames and lenses, with the first lens at the four indices, a second series of the
// same powers, one frame model in more colours and a name outside the basic plane, through the goods
// list and the purchase route, without bars, with Code 39 and with EAN-13, from 30 x 20 to 70 x 36:
// every lens label that prints any of its name ends with its powers; goods that print the same text
// are counted; each group of look-alikes prints apart at the size the question names for it, and only
// a group no size helps is sent to an item.
TEST_F(PurchaseLabelsTest, DemoLensesKeepTheirPowersAndEachGroupOfLookAlikesGetsItsSize) {
  documents::ensurePrintStore();
  printing::DataSet goods;
  goods.columns = {"number", "name", "gg", "lsprice", "sl"};
  for (const db::Row& r : books->query("SELECT number, name, gg, lsprice FROM goods WHERE class LIKE '/镜架%' OR class LIKE '/镜片%' "
                                       "ORDER BY id"))
    goods.rows.push_back({r.text("number"), r.text("name"), r.text("gg"), r.text("lsprice"), "1"});
  const auto lens = books->queryOne("SELECT name FROM goods WHERE class LIKE '/镜片%' AND name LIKE '%：1.56：%' ORDER BY id LIMIT 1");
  const auto frame = books->queryOne("SELECT name FROM goods WHERE class LIKE '/镜架%' AND name LIKE '%：%：%' ORDER BY id LIMIT 1");
  ASSERT_TRUE(lens && frame);
  int n = 0;
  auto add = [&](const QString& name) { goods.rows.push_back({QStringLiteral("99900000%1").arg(++n, 5, 10, QChar('0')), name, "", "320", "1"}); };
  const QString first = lens->text("name");
  for (const char* index : {"1.60", "1.67", "1.74"}) add(QString(first).replace("：1.56：", QStringLiteral("：%1：").arg(index)));
  const QString series = first.section("：", 0, 0);
  add(QString(first).replace(0, series.size(), series + "防蓝光380"));
  QStringList parts = frame->text("name").split("：");
  for (const char* colour : {"玫瑰金", "哑光黑"}) {
    parts[2] = colour;
    add(parts.join("："));
  }
  add(QString::fromUcs4(U"镜布😀𠀋：大号"));
  struct Case {
    int w, h, type;  // type -1: no barcode
  } cases[] = {{30, 20, -1}, {40, 30, -1}, {40, 30, 2}, {45, 34, 0}, {70, 36, 2}};
  printing::store().tables().exec("DROP TABLE IF EXISTS demolabels");
  printing::store().tables().exec("CREATE TABLE demolabels (number TEXT, name TEXT, gg TEXT, lsprice TEXT, sl TEXT)");
  for (const QStringList& row : goods.rows)
    printing::store().tables().exec("INSERT INTO demolabels VALUES (?, ?, ?, ?, ?)", {row[0], row[1], row[2], row[3], row[4]});
  for (bool purchase : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4").arg(purchase ? "进货单" : "商品").arg(c.w).arg(c.h).arg(c.type).toStdString());
      TFtmprintset labels;
      labels.LayoutName = printing::kGoodsLabelLayout;
      labels.CodeLength = 13;
      if (purchase) {
        labels.LabelTable = "demolabels";
        labels.PrintMode = printing::kPurchaseLabels;
      } else {
        labels.GoodsData = goods;
      }
      labels.show();
      labels.PageControl1->setCurrentIndex(1);
      labels.PrintBarcode->setChecked(c.type >= 0);
      labels.BarcodeType->setCurrentIndex(std::max(0, c.type));
      auto build = [&](int w, int h) {
        labels.LabelWidth->setValue(w);
        labels.LabelHeight->setValue(h);
        messages->clear();
        messages->answer({true, true});  // demo codes the symbology cannot carry go without bars
        return labels.BuildLabels();
      };
      ASSERT_TRUE(build(c.w, c.h)) << messages->texts().join("|").toStdString();
      const printing::LabelSheet sheet = *labels.fmybarcode;
      const QHash<QString, QString> printed = printedTexts(sheet);
      for (const QStringList& row : goods.rows) {
        if (!row[1].contains("/")) continue;
        const QString powers = row[1].section("：", -1);
        for (const QString& t : printed.value(row[0]).split("|"))
          if (t.startsWith(row[1].left(1)) && t != row[1]) {
            EXPECT_TRUE(t.endsWith(powers)) << t.toStdString() << " of " << row[1].toStdString();
          }
      }
      QHash<QString, QStringList> byText;
      for (auto it = printed.cbegin(); it != printed.cend(); ++it) byText[it.value()] << it.key();
      for (const QStringList& numbers : std::as_const(byText)) {
        if (numbers.size() < 2) continue;
        for (const QString& g : numbers) {
          EXPECT_TRUE(sheet.alike.contains(g)) << g.toStdString();
        }
      }
      const QString sentence = printing::shortfallOf(sheet).sentence();
      int unhelped = 0;
      for (const printing::AlikeGoods& group : sheet.alikeGroups) {
        if (group.apartWidth == 0) {
          ++unhelped;
          continue;
        }
        EXPECT_TRUE(sentence.contains(QStringLiteral("标签 %1×%2 毫米可以区分它们").arg(group.apartWidth).arg(group.apartHeight)));
        ASSERT_TRUE(build(group.apartWidth, group.apartHeight)) << messages->texts().join("|").toStdString();
        for (const QString& g : group.goods) {
          EXPECT_FALSE(labels.fmybarcode->alike.contains(g)) << g.toStdString();
        }
      }
      EXPECT_EQ(sentence.contains("加大标签也不能区分它们"), unhelped > 0) << sentence.toStdString();
      labels.fmybarcode.reset();
      labels.close();
    }
}

}  // namespace
