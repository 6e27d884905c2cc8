// Label sheets: which texts each symbology takes, the symbol fitted into its box, and the layout of
// one-goods, many-goods and purchase sheets in millimetres.
#include "labelfixture.h"

#include "client/printing/barcode.h"
#include "client/widgets/textcut.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <map>

using namespace printing;

namespace {

TEST(Barcode, EncodesOnlyTextsTheSymbologyTakesAsTheyStand) {
  struct Case {
    Symbology symbology;
    const char* text;
    bool encodable;
  } cases[] = {
      {Symbology::Ean8, "00001236", true},
      {Symbology::Ean8, "00001237", false},       // wrong check digit
      {Symbology::Ean8, "0000123", false},        // 7 digits: to be converted first
      {Symbology::Ean8, "6901234567892", false},  // an EAN-13 number
      {Symbology::Ean8, "0000123A", false},
      {Symbology::Ean13, "6901234567892", true},
      {Symbology::Ean13, "4006381333931", true},
      {Symbology::Ean13, "6901234567891", false},
      {Symbology::Ean13, "690123456789", false},
      {Symbology::Ean13, " 6901234567892", false},
      {Symbology::Ean13, "00001236", false},
      {Symbology::Code39, "LM00123", true},
      {Symbology::Code39, "ABC-1.2 $/+%", true},
      {Symbology::Code39, "lm00123", false},  // the encoder would print capitals
      {Symbology::Code39, "A*B", false},      // the start and stop character
      {Symbology::Code39, "镜片01", false},
      {Symbology::Code39, "", false},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(encodable(c.symbology, text), c.encodable) << c.text;
    const BarcodeShape shape = barcodeShape(c.symbology, text, QRectF(10, 20, 33, 11));
    EXPECT_EQ(shape.empty(), !c.encodable) << c.text;
  }
  EXPECT_FALSE(encodable(Symbology::Code39, QString(86, 'A')));
  EXPECT_EQ(eanCheckDigit("0000123"), 6);
  EXPECT_EQ(eanCheckDigit("690123456789"), 2);
  EXPECT_EQ(eanCheckDigit("12a"), -1);
}

TEST(Barcode, SymbolFillsItsBoxWithTheDigitsBelowTheBars) {
  struct Case {
    Symbology symbology;
    const char* text;
    double width;
    int modules;  // with quiet zones
    QStringList texts;
  } cases[] = {
      {Symbology::Ean8, "00001236", 23, 81, {"0000", "1236"}},
      {Symbology::Ean13, "6901234567892", 33, 113, {"6", "901234", "567892"}},
      {Symbology::Code39, "LM00123", 45, 136, {"*LM00123*"}},
  };
  for (const Case& c : cases) {
    const QRectF box(7, 4, c.width, 11);
    const BarcodeShape shape = barcodeShape(c.symbology, QString::fromLatin1(c.text), box);
    ASSERT_FALSE(shape.empty()) << c.text;
    double left = 1e9, right = 0, narrowest = 1e9, bottom = 0;
    for (const QRectF& bar : shape.bars) {
      left = std::min(left, bar.left());
      right = std::max(right, bar.right());
      narrowest = std::min(narrowest, bar.width());
      bottom = std::max(bottom, bar.bottom());
      EXPECT_GE(bar.top(), box.top() - 1e-6);
    }
    // One module is the box's width over the symbol's modules; EAN stays above 80 % of 0.33 mm.
    EXPECT_NEAR(narrowest, c.width / c.modules, 1e-3) << c.text;
    if (c.symbology != Symbology::Code39) { EXPECT_GT(narrowest, 0.8 * 0.33) << c.text; }
    EXPECT_GE(left, box.left());
    EXPECT_LE(right, box.right() + 1e-6);
    QStringList texts;
    for (const auto& t : shape.texts) {
      texts << t.text;
      EXPECT_GT(t.baseline.y(), bottom - 6 * narrowest);  // below the bars (guards reach into the digits)
      EXPECT_LE(t.baseline.y(), box.bottom() + 1e-6);
    }
    EXPECT_EQ(texts, c.texts) << c.text;
  }
}

// A text too wide for its room loses its middle, never its start; a lens keeps its powers whole, and
// its index while the room holds it.
TEST(CutToWidth, KeepsTheStartThePowersAndTheIndex) {
  const FontSpec font{QStringLiteral("宋体"), 6};
  const QString lens = QStringLiteral("明视非球面树脂：1.56：加硬加膜：-2.00/-0.50");
  const QString plain = QStringLiteral("当月销售毛利占全年销售毛利的百分比(%)");
  const double lensWidth = textWidth(font, lens), plainWidth = textWidth(font, plain);
  struct Case {
    QString text;
    double width;
    QString start, middle, end;  // what the cut text begins with, holds and ends with; empty start: unchanged
  } cases[] = {
      {lens, lensWidth, {}, {}, {}},  // fits: as it is
      {lens, lensWidth * 0.6, QStringLiteral("明"), QStringLiteral("1.56"), QStringLiteral("-2.00/-0.50")},
      {lens, textWidth(font, QStringLiteral("明…：-2.00/-0.50")) + 0.01, QStringLiteral("明…"), {}, QStringLiteral("…：-2.00/-0.50")},
      {plain, plainWidth * 0.6, QStringLiteral("当月销售"), {}, QStringLiteral("分比(%)")},  // no "：": both ends
      // Powers too wide: no number is cut, the mark alone says something is left out.
      {lens, textWidth(font, QStringLiteral("明视…0.50")), QStringLiteral("…"), {}, QStringLiteral("…")},
  };
  for (const Case& c : cases) {
    const QString cut = cutToWidth(font, c.text, c.width);
    SCOPED_TRACE(cut.toStdString());
    EXPECT_LE(textWidth(font, cut), c.width + 1e-9);
    if (c.start.isEmpty()) {
      EXPECT_EQ(cut, c.text);
      continue;
    }
    EXPECT_TRUE(cut.startsWith(c.start));
    EXPECT_TRUE(cut.contains(c.middle));
    EXPECT_TRUE(cut.endsWith(c.end));
  }
}

// A table cell or a label value past its floor size is drawn at the floor and cut in its middle.
TEST(CutToWidth, AFittedTextPastItsFloorIsCutInItsMiddle) {
  Element e;
  e.text = QStringLiteral("明视非球面树脂：1.56：加硬加膜：-2.00/-0.50");
  e.font = FontSpec{QStringLiteral("宋体"), 9};
  e.fitFloor = 6;
  struct Case {
    double widthAtFloor;  // the box as a part of the text's width at the floor
    bool cut;
  } cases[] = {{1.2, false}, {0.99, true}, {0.5, true}};
  for (const Case& c : cases) {
    Element f = e;
    FontSpec floor = e.font;
    floor.size = 6;
    f.w = textWidth(floor, e.text) * c.widthAtFloor;
    EXPECT_EQ(cutAtFloor(f, e.text), c.cut) << c.widthAtFloor;
    fitToWidth(f);
    EXPECT_LE(textWidth(f.font, f.text), f.w + 1e-9);
    EXPECT_EQ(f.text != e.text, c.cut);
    if (c.cut) {
      EXPECT_DOUBLE_EQ(f.font.size, 6);
      EXPECT_TRUE(f.text.contains(QStringLiteral("…")) && f.text.endsWith(QStringLiteral("-2.00/-0.50"))) << f.text.toStdString();
    }
  }
}

// Purchase labels: each line's quantity in whole rows of the labels a row prints.
TEST_F(LabelTest, PurchaseLinesFillWholeRowsOfTheLabelsPrinted) {
  struct Case {
    double labelWidth;
    std::vector<double> xs;  // label lefts of a row
    int perRow;
    std::vector<std::pair<const char*, int>> lines;  // sl, rows of labels
  } cases[] = {
      {37, {5, 52, 99, 146}, 4, {{"10", 3}, {"3", 1}, {"0", 0}, {"8", 2}, {"-2", 0}, {"0.5", 1}}},
      {300, {}, 1, {{"3", 3}, {"0", 0}}},  // a label wider than the page counts one a row
  };
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset");
    sheet(10, 10, 10, 10, 5, 5, c.labelWidth, 27, 10, 10, LabelSheetKind::ManyGoods);
    std::vector<QStringList> rows;
    for (const auto& [sl, expected] : c.lines) rows.push_back({QString::fromLatin1(sl), "G" + QString::fromLatin1(sl)});
    input = {};
    input.purchase = true;
    input.goods = goods({"sl", "number"}, rows);
    const auto built = build();
    ASSERT_TRUE(built);
    EXPECT_EQ(xs(ofKind(built->report.detail, ElementKind::Rect)), c.xs);
    EXPECT_EQ(built->labelsPerRow, int(c.xs.size()));
    QStringList expected;
    for (const auto& [sl, n] : c.lines)
      for (int i = 0; i < n; ++i) expected << "G" + QString::fromLatin1(sl);
    QStringList printed;
    for (const QStringList& r : readTable(tables(), kPurchaseLabelTable).rows) printed << r.value(1);
    EXPECT_EQ(printed, expected) << c.labelWidth;
    EXPECT_EQ(built->report.data.rows.size(), size_t(expected.size()));
  }
  EXPECT_EQ(purchaseCopies("10", 4), 3);
  EXPECT_THROW(purchaseCopies("十", 4), std::runtime_error);
}

TEST_F(LabelTest, AQuantityThatIsNoNumberStopsBeforeAnythingIsSaved) {
  input.purchase = true;
  input.goods = goods({"number", "sl"}, {{"A1", "2"}, {"A2", "两"}});
  EXPECT_THROW(build(), std::runtime_error);
  EXPECT_TRUE(readLayout(layouts(), layout).empty());
}

TEST_F(LabelTest, OneGoodsSheetFillsThePageDownToThePapersLength) {
  sheet(10, 3, 10, 10, 5, 5, 37, 27, 10, 10, LabelSheetKind::OneGoods);
  barcodeRow(1, "00001236");
  labelItem(1, "价格", kind::NameValue, "128", "lsprice");
  const auto built = build();
  ASSERT_TRUE(built);
  const Band& title = built->report.title;
  EXPECT_DOUBLE_EQ(title.height, 297 - 3 - 10);
  EXPECT_EQ(built->report.detail.height, 0);
  const auto frames = ofKind(title, ElementKind::Rect);
  ASSERT_EQ(frames.size(), 32u);
  const double columns[] = {5, 52, 99, 146};
  for (int i = 0; i < 32; ++i) {
    EXPECT_DOUBLE_EQ(frames[size_t(i)]->x, columns[i % 4]);
    EXPECT_DOUBLE_EQ(frames[size_t(i)]->y, 5 + 37 * (i / 4));  // 5, 42, ... 264
  }
  // The last row ends past the band, inside the page: nothing is clipped.
  EXPECT_DOUBLE_EQ(frames.back()->y + frames.back()->h, 291);
  const auto pages = paginate(built->report);
  ASSERT_EQ(pages.size(), 1u);
  int labels = 0;
  for (const Element& e : pages[0].items) labels += e.kind == ElementKind::Rect;
  EXPECT_EQ(labels, 32);
  const auto codes = ofKind(title, ElementKind::Barcode);
  ASSERT_EQ(codes.size(), 32u);
  EXPECT_EQ(codes[0]->text, "00001236");
  EXPECT_DOUBLE_EQ(codes[0]->x, 5 + (37 - 23) / 2.0);  // centred, EAN-8 is 23 mm
  EXPECT_DOUBLE_EQ(codes[0]->y, 5 + 2);
  ASSERT_TRUE(find(title, "128"));
  EXPECT_DOUBLE_EQ(find(title, "价格：")->y, 5 + 2 + 11 + 4);
}

TEST_F(LabelTest, TitlesMoveTheLabelsDown) {
  for (bool titled : {false, true}) {
    layouts().exec("DELETE FROM printset");
    sheet(10, 10, 10, 10, 5, 8, 37, 27, 10, 10, LabelSheetKind::ManyGoods);
    if (titled) {
      setting("大标题", "cfname, fontname, fontsize", {"光明眼镜", "隶书", 20});
      setting("小标题", "cfname, fontname, fontsize", {"镜片标签", "宋体", 12});
    }
    input.goods = goods({"number"}, {{"A1"}});
    const auto built = build();
    ASSERT_TRUE(built);
    const Band& title = built->report.title;
    if (!titled) {
      EXPECT_TRUE(title.items.empty());
      EXPECT_DOUBLE_EQ(title.height, 8);
      continue;
    }
    const Element* big = find(title, "光明眼镜");
    const Element* small = find(title, "镜片标签");
    ASSERT_TRUE(big && small);
    EXPECT_DOUBLE_EQ(big->y, 8 - 3);
    EXPECT_DOUBLE_EQ(big->x, (190 - big->w) / 2);  // centred across the band
    EXPECT_DOUBLE_EQ(small->y, big->y + big->h);
    EXPECT_DOUBLE_EQ(title.height, 8 - 3 + big->h + small->h + 3);
    EXPECT_EQ(big->font.name, "隶书");
  }
}

TEST_F(LabelTest, EanGoodsNumbersSwitchTheTypeAndTheWidthFollows) {
  struct Case {
    int chosen;
    int codeLength;
    int used;
    Symbology symbology;
    double width;
    bool asks;  // the number is no EAN-8: the user is asked before the sheet
  } cases[] = {
      {1, 13, 2, Symbology::Ean13, 33, false}, {2, 8, 1, Symbology::Ean8, 23, true}, {0, 13, 0, Symbology::Code39, 45, false},
      {0, 8, 0, Symbology::Code39, 45, false}, {1, 7, 1, Symbology::Ean8, 23, true},
  };
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset");
    // Labels 46 mm wide, four across 200 mm: room for the 45 mm Code 39.
    sheet(5, 10, 5, 10, 5, 5, 46, 27, 1, 10, LabelSheetKind::ManyGoods);
    barcodeRow(c.chosen, {});
    messages.clear();
    if (c.asks) messages.answer({true});
    input = {};
    input.codeLength = c.codeLength;
    input.goods = goods({"number"}, {{"6901234567892"}});
    const auto built = build();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->barcodeType, c.used);
    const auto codes = ofKind(built->report.detail, ElementKind::Barcode);
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[0]->symbology, c.symbology);
    EXPECT_DOUBLE_EQ(codes[0]->w, c.width);
    EXPECT_EQ(codes[0]->column, "number");
    EXPECT_EQ(messages.texts().size(), c.asks ? 1 : 0);
    // The stored type is the one chosen; the window saves the switch with its next build.
    EXPECT_EQ(findSetting(readLayout(layouts(), layout), kBarcodeBox)->ord, c.chosen);
  }
}

TEST_F(LabelTest, ANewLayoutIsBuiltWithTheDefaultsItsFirstBuildWrites) {
  const auto built = build();  // the window shows 1 everywhere and no choices
  ASSERT_TRUE(built);
  const auto rows = readLayout(layouts(), layout);
  const LayoutRow* box = findSetting(rows, "标签位置大小");
  ASSERT_TRUE(box);
  EXPECT_EQ(std::vector<double>({box->lft, box->tp, box->width, box->height}), std::vector<double>({5, 5, 37, 27}));
  const LayoutRow* gaps = findSetting(rows, "标签间隔");
  EXPECT_EQ(std::vector<double>({gaps->lft, gaps->tp}), std::vector<double>({10, 10}));
  const LayoutRow* code = findSetting(rows, kBarcodeBox);
  EXPECT_EQ(std::vector<double>({code->lft, code->tp, code->height}), std::vector<double>({2, 2, 11}));
  EXPECT_EQ(code->ifp, "false");
  EXPECT_EQ(findSetting(rows, "打印纸")->pagesize, "A4");
  EXPECT_EQ(findSetting(rows, "页边距")->tp, 3);
  EXPECT_EQ(findSetting(rows, "大标题")->fontname, "隶书");
  // The window takes the stored paper, margins and title fonts.
  EXPECT_EQ(values.paperName, "A4");
  EXPECT_EQ(values.marginLeft, 10);
  EXPECT_EQ(values.titleFont.size, 46);
  EXPECT_EQ(values.labelWidth, 1);
  // A4 portrait, 10 mm sides: labels at 5, 52, 99, 146 from the stored box, not the window's 1 mm.
  EXPECT_EQ(xs(ofKind(built->report.detail, ElementKind::Rect)), std::vector<double>({5, 52, 99, 146}));
  EXPECT_DOUBLE_EQ(built->report.detail.height, 27 + 10);
}

TEST_F(LabelTest, ItemsFlowBelowTheBarcodeAndEachOther) {
  struct Case {
    bool barcode, namesOff;
    double firstTop;
  } cases[] = {{false, false, 2}, {true, false, 2 + 11 + 4}, {false, true, 2}};
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset");
    sheet(10, 3, 10, 10, 5, 5, 37, 40, 10, 10, LabelSheetKind::OneGoods);
    if (c.barcode) barcodeRow(1, "00001236");
    labelItem(1, "全名", kind::NameValue, "树脂镜片", "name");
    labelItem(2, "经手人：王五", kind::Name, {}, "jsr");
    labelItem(3, "价格", kind::NameValue, "98", "lsprice", "true", 0, 0, 20);
    labelItem(4, "产地", kind::NameValue, "上海", "cd", "false");
    labelItem(5, "规格", kind::NameValue, "1.56", "gg", "true", 9, 22);
    if (c.namesOff) setting("不打印项目名称", "efname", {"true"});
    const auto built = build();
    ASSERT_TRUE(built);
    const Band& t = built->report.title;
    const double ly = 5, x = 5;
    const Element* name = find(t, "树脂镜片");
    ASSERT_TRUE(name);
    EXPECT_DOUBLE_EQ(name->y, ly + c.firstTop);
    EXPECT_DOUBLE_EQ(find(t, "经手人：王五")->y, name->y + 6.4);
    EXPECT_DOUBLE_EQ(find(t, "经手人：王五")->x, x + 2);
    EXPECT_DOUBLE_EQ(find(t, "98")->y, name->y + 6.4 + 3);
    EXPECT_FALSE(find(t, "上海"));
    EXPECT_DOUBLE_EQ(find(t, "1.56")->y, ly + 22);  // a fixed place
    EXPECT_EQ(bool(find(t, "全名：")), !c.namesOff);
    if (c.namesOff) EXPECT_DOUBLE_EQ(name->x, x + 2);
    else EXPECT_DOUBLE_EQ(name->x, x + 2 + find(t, "全名：")->w);
    if (!c.namesOff) { EXPECT_DOUBLE_EQ(find(t, "1.56")->x, x + 9 + find(t, "规格：")->w); }
    // Underlines: under each value, to 3 mm before the edge or of the item's width.
    std::vector<const Element*> lines;
    for (const Element* e : ofKind(t, ElementKind::HLine))
      if (e->x < x + 37 && e->y < ly + 40) lines.push_back(e);  // the first label's
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_DOUBLE_EQ(lines[0]->x, name->x);
    EXPECT_DOUBLE_EQ(lines[0]->y, name->y + 3.4);
    EXPECT_DOUBLE_EQ(lines[0]->w, x + 37 - name->x - 3);
    EXPECT_DOUBLE_EQ(lines[1]->w, 20);
  }
}

TEST_F(LabelTest, ManyGoodsLabelsAreBoundToTheirRow) {
  sheet(10, 10, 10, 10, 5, 5, 37, 27, 10, 10, LabelSheetKind::ManyGoods);
  barcodeRow(1, "00001236");
  labelItem(1, "全名", kind::NameValue, "当前商品", "name");
  input.goods = goods({"number", "name"}, {{"00001236", "甲"}, {"00001243", "乙"}});
  const auto built = build();
  ASSERT_TRUE(built);
  const auto pages = paginate(built->report);
  ASSERT_EQ(pages.size(), 1u);
  QStringList codes, names;
  for (const Element& e : pages[0].items) {
    if (e.kind == ElementKind::Barcode) codes << e.text;
    if (e.kind == ElementKind::Label && (e.text == "甲" || e.text == "乙")) {
      names << e.text;
      // A long value is cut at its label's edge, never drawn over the next label.
      EXPECT_TRUE(e.clip);
      EXPECT_GT(e.w, 0);
      EXPECT_LT(e.w, 37);
    }
  }
  EXPECT_EQ(codes, QStringList({"00001236", "00001236", "00001236", "00001236", "00001243", "00001243", "00001243",
                                "00001243"}));
  EXPECT_EQ(names.count("甲"), 4);
  EXPECT_EQ(names.count("乙"), 4);
}

TEST_F(LabelTest, FailuresSayWhatToSetAndKeepWhatTheTableSays) {
  // A gap that is no number: nothing saved.
  input.goods = goods({"number"}, {});
  const auto rows = readLayout(layouts(), layout);
  values = LabelSettings::fromLayout(rows);
  values.gapAcross = "1O";
  input.layoutName = layout;
  EXPECT_FALSE(rebuild());
  EXPECT_EQ(messages.texts(), QStringList({"标签间隔设置不正确，请重新设置。"}));
  EXPECT_TRUE(readLayout(layouts(), layout).empty());

  // Margins the paper cannot take: the settings stay saved.
  values.gapAcross = "2.5";
  ASSERT_TRUE(rebuild());  // the layout's rows exist from here on
  struct Case {
    int left, top, right, bottom;
    bool fits;
  } cases[] = {{-1, 3, 10, 10, false}, {100, 3, 110, 10, false}, {10, 150, 10, 147, false}, {100, 3, 109, 10, true}};
  for (const Case& c : cases) {
    messages.clear();
    values.gapAcross = "2.5";
    values.marginLeft = c.left;
    values.marginTop = c.top;
    values.marginRight = c.right;
    values.marginBottom = c.bottom;
    values.paperName = "A4";
    EXPECT_EQ(rebuild().has_value(), c.fits);
    EXPECT_EQ(messages.texts().contains("页边距设置不正确，请重新设置。"), !c.fits);
    const auto stored = readLayout(layouts(), layout);
    EXPECT_EQ(findSetting(stored, "页边距")->lft, c.left);
    EXPECT_EQ(findSetting(stored, "标签间隔")->lft, 2.5);
  }
}


// ---------------------------------------------------------------------------------------------
// Labels a scanner and a customer can read.

// The goods label as it ships: 70 x 36 mm, items 5 mm in, a Code 39 centred 2 mm from the top.
class ReadableLabelTest : public LabelTest {
 protected:
  void shippedLike(double w, double h, int type, bool fourthItem = true) {
    sheet(0, 4, 0, 4, 0, 0, w, h, 0, 0, LabelSheetKind::ManyGoods);
    barcodeRow(type, {}, 0, 2, 10);
    labelItem(1, "全名", kind::NameValue, {}, "name", "true", 5);
    labelItem(2, "规格", kind::NameValue, {}, "gg", "true", 5);
    labelItem(3, "价格", kind::NameValue, {}, "lsprice", "true", 5);
    labelItem(4, "编号", kind::NameValue, {}, "number", fourthItem ? "true" : "false", 5);
  }
  // The stored layout as the window reads it: its settings and the items chosen to print.
  void readStoredLayout() {
    const auto rows = readLayout(layouts(), layout);
    values = LabelSettings::fromLayout(rows);
    input.layoutName = layout;
    input.chosen = chosenLabelItems(rows);
  }
  // Every element of the page lies inside the label frame it starts in.
  static void expectInsideTheirLabels(const Page& page, double w, double h) {
    std::vector<const Element*> frames;
    for (const Element& e : page.items)
      if (e.kind == ElementKind::Rect) frames.push_back(&e);
    ASSERT_FALSE(frames.empty());
    const double eps = 1e-6;
    for (const Element& e : page.items) {
      if (e.kind == ElementKind::Rect) continue;
      const Element* in = nullptr;
      for (const Element* f : frames)
        if (e.x >= f->x - eps && e.x < f->x + w && e.y >= f->y - eps && e.y < f->y + h) in = f;
      ASSERT_TRUE(in) << e.text.toStdString() << " at " << e.x << ", " << e.y;
      EXPECT_LE(e.x + e.w, in->x + w + eps) << e.text.toStdString();
      EXPECT_LE(e.y + e.h, in->y + h + eps) << e.text.toStdString() << " " << e.y << "+" << e.h;
    }
  }
};

const QString kLensName = QStringLiteral("明视非球面树脂：1.56：加硬加膜：-0.25/-0.50");

TEST_F(ReadableLabelTest, ALensNameShowsWholeAndNothingLeavesItsLabel) {
  struct Case {
    double w, h;
    int type;
    QString number, name;
    QStringList unfitted;
  } cases[] = {
      {70, 36, 0, "LM00123", kLensName, {"编号"}},
      {70, 36, 0, "LM00123", kLensName + kLensName, {"编号"}},  // past the floor: cut in its middle
      {30, 18, 1, "00001236", kLensName, {"全名", "规格", "价格", "编号"}},
      {50, 44, 2, "6901234567892", QStringLiteral("镜布"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    layouts().exec("DELETE FROM printset");
    shippedLike(c.w, c.h, c.type);
    input = {};
    input.goods = goods({"number", "name", "gg", "lsprice"}, {{c.number, c.name, "φ70", "128"}, {c.number, c.name, "", "98"}});
    const auto built = build();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->unfitted, c.unfitted);
    const auto pages = paginate(built->report);
    ASSERT_EQ(pages.size(), 1u);
    expectInsideTheirLabels(pages[0], c.w, c.h);
    int names = 0;
    for (const Element& e : pages[0].items) {
      const bool cut = e.text.startsWith(QStringLiteral("明视非球面")) && e.text.endsWith(QStringLiteral("…：-0.25/-0.50"));
      if ((e.text != c.name && !cut) || c.unfitted.contains("全名")) continue;
      ++names;
      // The box is as tall as the line, the value whole within the room left, or at the floor and
      // cut in its middle, its powers kept.
      EXPECT_GE(e.h, textHeight(e.font) - 1e-6);
      const bool whole = e.text == c.name;
      EXPECT_LE(textWidth(e.font, e.text), e.w + 1e-6);
      EXPECT_TRUE(whole || e.font.size == 6) << e.font.size;
      EXPECT_GE(e.font.size, 6);
      if (c.name == kLensName) {
        EXPECT_TRUE(whole);
        EXPECT_LT(e.font.size, 9);  // smaller than the label font, to show the cylinder
      }
      if (c.name == QStringLiteral("镜布")) { EXPECT_EQ(e.font.size, 9); }
    }
    EXPECT_EQ(names, c.unfitted.contains("全名") ? 0 : 2 * built->labelsPerRow);
  }
}

// The everyday sizes: a lens label keeps its powers whatever is cut, and what is left out or cut
// is counted for the question before the sheet, with the height that holds every item.
TEST_F(ReadableLabelTest, EveryLensLabelKeepsItsPowersAndTheShortfallIsCounted) {
  const QStringList numbers{"6901234567892", "4006381333931", "9780201379624"};
  const QStringList names{QStringLiteral("明视非球面树脂：1.56：加硬加膜：-2.00/-0.00"),
                          QStringLiteral("明视非球面树脂：1.56：加硬加膜：-2.25/-0.50"), QStringLiteral("镜布")};
  // The lines: the barcode ends 12 mm down, the items' lines start 16, 22.4 and 28.8 mm down.
  const double line = std::max(textHeight(FontSpec{}), 3.4 + 1);
  const int needed = int(std::ceil(28.8 + line - 1e-9));
  struct Case {
    double w, h;
    bool priceLeftOut, namesCut;
  } cases[] = {{70, 36, false, false}, {50, 30, true, true}, {40, 30, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    layouts().exec("DELETE FROM printset");
    shippedLike(c.w, c.h, 2, false);
    input = {};
    input.codeLength = 13;
    std::vector<QStringList> rows;
    for (int i = 0; i < numbers.size(); ++i) rows.push_back({numbers[i], names[i], QStringLiteral("φ70"), "128"});
    input.goods = goods({"number", "name", "gg", "lsprice"}, rows);
    const auto built = build();
    ASSERT_TRUE(built);
    const int across = built->labelsPerRow;
    ASSERT_GT(across, 0);
    const auto pages = paginate(built->report);
    ASSERT_EQ(pages.size(), 1u);
    expectInsideTheirLabels(pages[0], c.w, c.h);
    // Every lens label says which lens it is.
    for (const QString& powers : {QStringLiteral("-2.00/-0.00"), QStringLiteral("-2.25/-0.50")}) {
      int labels = 0;
      for (const Element& e : pages[0].items)
        if (e.text.startsWith(QStringLiteral("明")) && e.text.endsWith(powers)) {
          ++labels;
          EXPECT_LE(textWidth(e.font, e.text), e.w + 1e-6);
          EXPECT_EQ(e.text.contains(QStringLiteral("…")), c.namesCut) << e.text.toStdString();
        }
      EXPECT_EQ(labels, across);
    }
    const LabelShortfall shortfall = shortfallOf(*built);
    EXPECT_EQ(shortfall.leftOut, c.priceLeftOut ? QStringList{"价格"} : QStringList());
    const std::vector<std::pair<QString, int>> cut = c.namesCut ? std::vector<std::pair<QString, int>>{{"全名", 2 * across}}
                                                                : std::vector<std::pair<QString, int>>{};
    EXPECT_EQ(shortfall.cut, cut);
    if (!c.priceLeftOut) {
      EXPECT_EQ(shortfall.sentence(), "");
      continue;
    }
    EXPECT_EQ(shortfall.sentence(), QStringLiteral("标签 %1×30 毫米放不下：价格（所有标签）；全名将被截短（%2 个标签）。标签至少需要 %1×%3 毫米。")
                                        .arg(c.w)
                                        .arg(2 * across)
                                        .arg(needed));
  }
}

// The window's sentence names a label the barcode takes too (at that size the build is not
// refused), and an item empty on every label whose unticking lets the left-out item fit.
TEST_F(ReadableLabelTest, TheSentenceNamesASizeTheBarcodeTakesAndAnEmptyItemThatMakesRoom) {
  shippedLike(40, 30, 0, false);
  input.goods = goods({"number", "name", "gg", "lsprice"}, {{"LM001", QStringLiteral("镜布"), "", "12"}, {"LM002", QStringLiteral("镜盒"), "", "15"}});
  readStoredLayout();
  const auto planned = plannedSheet(layouts(), values, input);
  ASSERT_TRUE(planned);
  const QString sentence = shortfallOf(*planned).sentence();
  const double line = std::max(textHeight(FontSpec{}), 3.4 + 1);
  const int needed = int(std::ceil(28.8 + line - 1e-9));
  EXPECT_EQ(sentence, QStringLiteral("标签 40×30 毫米放不下Code39条码；放不下：价格（所有标签）。标签至少需要 45×%1 毫米。"
                                     "规格在所有标签上都是空的，不选规格可以放下价格。")
                          .arg(needed));
  // At the size named: built without a refusal, every item on the label.
  values.labelWidth = 45;
  values.labelHeight = needed;
  const auto built = rebuild();
  ASSERT_TRUE(built);
  EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join("|").toStdString();
  EXPECT_TRUE(built->unfitted.isEmpty());
  EXPECT_EQ(shortfallOf(*built).sentence(), "");
  // A 规格 that some label prints is no advice.
  values.labelWidth = 40;
  values.labelHeight = 30;
  input.goods->rows[1][2] = QStringLiteral("大号");
  EXPECT_FALSE(shortfallOf(*plannedSheet(layouts(), values, input)).sentence().contains("不选规格"));
}

// Goods whose names a label cannot keep apart are counted with the smallest label that prints them
// apart; goods of one name are counted with none.
TEST_F(ReadableLabelTest, GoodsThatWouldLookAlikeAreCountedWithTheSizeThatTellsThemApart) {
  shippedLike(40, 30, 2, false);
  const QString stem = QStringLiteral("明视非球面树脂：超薄防蓝光加硬加膜耐磨%1型：-2.00/-0.50");
  input.goods = goods({"number", "name", "gg", "lsprice"},
                      {{"A001", stem.arg(QStringLiteral("甲")), "", "12"}, {"A002", stem.arg(QStringLiteral("乙")), "", "12"},
                       {"A003", QStringLiteral("镜布"), "", "5"}});
  readStoredLayout();
  values.printBarcode = false;
  const auto planned = plannedSheet(layouts(), values, input);
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->alike, QStringList({"A001", "A002"}));
  ASSERT_EQ(planned->alikeGroups.size(), 1u);
  const int apart = planned->alikeGroups[0].apartWidth;
  ASSERT_GT(apart, 40);
  EXPECT_EQ(planned->alikeGroups[0].apartHeight, 30);
  EXPECT_TRUE(shortfallOf(*planned).sentence().contains(
      QStringLiteral("2 个商品的标签文字相同（A001、A002），标签 %1×30 毫米可以区分它们。").arg(apart)))
      << shortfallOf(*planned).sentence().toStdString();
  // The size named is the smallest: one millimetre less and they look alike again.
  values.labelWidth = apart;
  EXPECT_TRUE(plannedSheet(layouts(), values, input)->alike.isEmpty());
  values.labelWidth = apart - 1;
  EXPECT_EQ(plannedSheet(layouts(), values, input)->alike.size(), 2);
  // What the print draws is what was counted: at the size named the two labels read apart.
  values.labelWidth = apart;
  const auto built = rebuild();
  ASSERT_TRUE(built);
  QStringList names;
  for (const Page& page : paginate(built->report))
    for (const Element& e : page.items)
      if (e.text.contains(QStringLiteral("型")) && !names.contains(e.text)) names << e.text;
  EXPECT_EQ(names.size(), 2) << names.join(" | ").toStdString();
  // Two goods of one name: no label tells them apart.
  values.labelWidth = 40;
  input.goods->rows[1][1] = input.goods->rows[0][1];
  const auto same = plannedSheet(layouts(), values, input);
  EXPECT_EQ(same->alike, QStringList({"A001", "A002"}));
  EXPECT_EQ(same->alikeGroups[0].apartWidth, 0);
  // The unticked 编号 tells them apart.
  EXPECT_TRUE(shortfallOf(*same).sentence().contains(QStringLiteral("加大标签也不能区分它们，请选择编号。")))
      << shortfallOf(*same).sentence().toStdString();
}

// The label sheet measures its values character by character (TextWidths): every width is the one
// textWidth gives for the whole text, to the last bit, so that every cut falls where it always fell.
TEST(TextWidths, AreTheWidthsOfTheWholeTexts) {
  const QStringList texts{QStringLiteral("明视非球面树脂：1.56：加硬加膜：-2.00/-0.50"),
                          QStringLiteral("明…：1.56：加硬加膜：-2.00/-0.50"),
                          QStringLiteral("明视非球面防蓝…1.60…-2.25/-0.50"),
                          QStringLiteral("明月纯钛全框：MY1001：银色"),
                          QStringLiteral("52□18-140"),
                          QStringLiteral("护理液（多功能）500ml ¥25.00"),
                          QStringLiteral("…"),
                          QString(),
                          QString::fromUcs4(U"镜布😀𠀋：大号"),
                          QStringLiteral("Cafe\u0301：-1.25"),
                          QStringLiteral("两行\n文字")};
  for (const FontSpec& font : {FontSpec{QStringLiteral("宋体"), 6}, FontSpec{QStringLiteral("宋体"), 9}, FontSpec{QStringLiteral("黑体"), 7.5}}) {
    TextWidths widths(font);
    for (int pass = 0; pass < 2; ++pass)  // measured, then known
      for (const QString& t : texts) EXPECT_EQ(widths.width(t), textWidth(font, t)) << t.toStdString() << " " << font.size;
  }
}

// A label value with characters outside the basic plane is cut between characters, never inside one.
TEST(CutToWidth, CharactersOutsideTheBasicPlaneAreCutWhole) {
  const FontSpec font{QStringLiteral("宋体"), 6};
  const QString text = QString::fromUcs4(U"𠀋𠀌𠀍𠀎𠀏𠀐镜片：𝟏.𝟔𝟎：𠀑𠀒-2.00");
  const double full = textWidth(font, text);
  for (int step = 1; step < 40; ++step) {
    const QString cut = cutToWidth(font, text, full * step / 40);
    for (qsizetype i = 0; i < cut.size(); ++i) {
      if (cut[i].isHighSurrogate()) {
        EXPECT_TRUE(i + 1 < cut.size() && cut[i + 1].isLowSurrogate()) << step;
      }
      if (cut[i].isLowSurrogate()) {
        EXPECT_TRUE(i > 0 && cut[i - 1].isHighSurrogate()) << step;
      }
    }
  }
}

// What each goods' first label prints (item by item, in the order drawn) and what each item would
// print uncut, by goods number.
struct PrintedLabel {
  QStringList texts, values;
};
QHash<QString, PrintedLabel> printedLabels(const LabelSheet& sheet) {
  QHash<QString, PrintedLabel> out;
  const Report& report = sheet.report;
  for (const Page& page : paginate(report))
    for (const Page::Placed& placed : page.bands) {
      if (placed.band != "detail" || placed.row < 0) continue;
      const QStringList& row = report.data.rows[size_t(placed.row)];
      const QString number = report.data.cell(row, "number");
      if (out.contains(number)) continue;
      PrintedLabel label;
      double left = 1e9;
      for (const Element& e : page.items)
        if (e.kind == ElementKind::Label && e.y >= placed.top - 1e-6 && e.y < placed.top + report.detail.height - 1e-6)
          left = std::min(left, e.x);
      for (const Element& e : page.items)
        if (e.kind == ElementKind::Label && e.y >= placed.top - 1e-6 && e.y < placed.top + report.detail.height - 1e-6 &&
            e.x < left + sheet.width - 1e-6) {
          label.texts << e.text;
          label.values << (e.column.isEmpty() ? e.text : report.data.cell(row, e.column));
        }
      out.insert(number, label);
    }
  return out;
}

// Four indices of one series, a lens of a second series with the same powers, a second powers, and two
// goods that only their 编号 tells apart, at the everyday sizes: every lens label keeps its powers
// whole; goods whose labels read as one another are all counted, each group with the smallest label
// that prints it apart; only the pair no size helps is sent to 编号.
TEST_F(ReadableLabelTest, EveryLensKeepsItsPowersAndEachGroupOfLookAlikesGetsItsSize) {
  const QString series = QStringLiteral("明视非球面树脂：%1：加硬加膜：%2"), other = QStringLiteral("明视非球面防蓝光380：%1：加硬加膜：%2");
  const QString a = QStringLiteral("-2.00/-0.50"), b = QStringLiteral("-2.25/-0.50");
  const std::vector<QStringList> rows{
      {"L156", series.arg("1.56", a), "", "128"}, {"L160", series.arg("1.60", a), "", "128"},
      {"L167", series.arg("1.67", a), "", "128"}, {"L174", series.arg("1.74", a), "", "128"},
      {"B160", other.arg("1.60", a), "", "128"},  {"L156B", series.arg("1.56", b), "", "128"},
      {"P001", QStringLiteral("镜布"), "", "5"},   {"P002", QStringLiteral("镜布"), "", "5"}};
  struct Case {
    int w, h, type;  // type -1: no barcode
  } cases[] = {{30, 20, -1}, {40, 20, -1}, {40, 30, -1}, {45, 34, 0}, {50, 30, -1}, {40, 30, 2}, {70, 36, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.w).arg(c.h).arg(c.type).toStdString());
    layouts().exec("DELETE FROM printset");
    shippedLike(c.w, c.h, std::max(0, c.type), false);
    input = {};
    input.goods = goods({"number", "name", "gg", "lsprice"}, rows);
    readStoredLayout();
    values.printBarcode = c.type >= 0;
    values.labelWidth = c.w;
    values.labelHeight = c.h;
    const auto planned = plannedSheet(layouts(), values, input);
    ASSERT_TRUE(planned);
    messages.clear();
    messages.answer({true, true});
    const auto built = rebuild();
    ASSERT_TRUE(built) << messages.texts().join("|").toStdString();
    EXPECT_EQ(built->alike, planned->alike);
    const auto printed = printedLabels(*built);
    ASSERT_EQ(printed.size(), qsizetype(rows.size()));
    for (const QStringList& row : rows) {
      const PrintedLabel& label = printed[row[0]];
      // A lens name, wherever any of it is printed, ends with its powers whole.
      if (!row[1].contains("/")) continue;
      const QString powers = row[1].mid(row[1].lastIndexOf(QStringLiteral("：")) + 1);
      for (qsizetype i = 0; i < label.texts.size(); ++i)
        if (label.values[i] == row[1] && label.texts[i] != QStringLiteral("…")) {
          EXPECT_TRUE(label.texts[i].endsWith(powers)) << label.texts[i].toStdString();
        }
    }
    // Two goods whose labels read as one another are both counted.
    auto readsAs = [](const PrintedLabel& x, const PrintedLabel& y) {
      for (qsizetype i = 0; i < x.texts.size(); ++i)
        if (!widgets::readsAs(x.texts[i], y.values.value(i))) return false;
      return true;
    };
    for (const QStringList& x : rows)
      for (const QStringList& y : rows)
        if (x[0] != y[0] && readsAs(printed[x[0]], printed[y[0]])) {
          EXPECT_TRUE(built->alike.contains(x[0]) && built->alike.contains(y[0]))
              << x[0].toStdString() << " reads as " << y[0].toStdString() << ": " << printed[x[0]].texts.join("|").toStdString();
        }
    // Each group, at the size named for it, prints apart; the pair that shares its name and price is
    // the one group no size helps, and the question sends it to 编号.
    ASSERT_FALSE(built->alikeGroups.empty());
    const QString sentence = shortfallOf(*built).sentence();
    EXPECT_FALSE(sentence.startsWith(QStringLiteral("。"))) << sentence.toStdString();
    EXPECT_EQ(sentence.count(QStringLiteral("加大标签也不能区分它们")), 1) << sentence.toStdString();
    EXPECT_TRUE(sentence.contains(QStringLiteral("（P001、P002），加大标签也不能区分它们，请选择编号。"))) << sentence.toStdString();
    for (const AlikeGoods& group : built->alikeGroups) {
      if (group.goods == QStringList({"P001", "P002"})) {
        EXPECT_EQ(group.apartWidth, 0);
        continue;
      }
      ASSERT_GT(group.apartWidth, 0) << group.goods.join(",").toStdString();
      EXPECT_TRUE(sentence.contains(QStringLiteral("标签 %1×%2 毫米可以区分它们").arg(group.apartWidth).arg(group.apartHeight)));
      LabelSettings larger = values;
      larger.labelWidth = group.apartWidth;
      larger.labelHeight = group.apartHeight;
      const auto there = plannedSheet(layouts(), larger, input);
      ASSERT_TRUE(there);
      for (const QString& g : group.goods) EXPECT_FALSE(there->alike.contains(g)) << g.toStdString();
      for (const QString& g : there->alike) EXPECT_TRUE(built->alike.contains(g)) << g.toStdString() << " is alike only there";
    }
  }
}

// A union of look-alikes is judged set by set: three frames alike but for 规格 (unticked) read as one
// group with three models of the same series and colour on a small label; a larger label tells the
// models apart and is named for them alone, while the three no size helps are sent to the items that
// tell them apart. Each set's answer holds when followed.
TEST_F(ReadableLabelTest, EachSetOfALookAlikeUnionGetsItsOwnAnswer) {
  const QString frame = QStringLiteral("明月纯钛全框：%1：银色");
  const std::vector<QStringList> rows{
      {"F01", frame.arg("MY1001"), QStringLiteral("50□18"), "398"}, {"F02", frame.arg("MY1001"), QStringLiteral("52□18"), "398"},
      {"F03", frame.arg("MY1001"), QStringLiteral("54□18"), "398"}, {"F11", frame.arg("MY1002"), QStringLiteral("52□18"), "398"},
      {"F12", frame.arg("MY1003"), QStringLiteral("52□18"), "398"}, {"F13", frame.arg("MY1004"), QStringLiteral("52□18"), "398"},
      {"L01", QStringLiteral("明视非球面树脂：1.56：加硬加膜：-2.00/-0.50"), "", "128"},
      {"L02", QStringLiteral("明视非球面防蓝光380：1.56：加硬加膜：-2.00/-0.50"), "", "128"}};
  const QStringList trio{"F01", "F02", "F03"}, models{"F11", "F12", "F13"};
  struct Case {
    int w, h;
    bool union_;  // the six frames read as one group
  } cases[] = {{30, 20, true}, {40, 20, false}, {40, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.w).arg(c.h).toStdString());
    layouts().exec("DELETE FROM printset");
    shippedLike(c.w, c.h, 0, false);
    layouts().exec("UPDATE printset SET ifp = 'false' WHERE cfname = '规格'");
    input = {};
    input.goods = goods({"number", "name", "gg", "lsprice"}, rows);
    readStoredLayout();
    values.printBarcode = false;
    const auto planned = plannedSheet(layouts(), values, input);
    ASSERT_TRUE(planned);
    for (const QString& g : trio + models) {
      EXPECT_EQ(planned->alike.contains(g), c.union_ || trio.contains(g)) << g.toStdString();
    }
    // On the small label a model's name reads as the trio's: one union.
    const Element* name = nullptr;
    for (const Element& e : planned->report.detail.items)
      if (e.column == "name") name = &e;
    ASSERT_TRUE(name && name->cuts);
    const QString model = frame.arg("MY1002");
    EXPECT_EQ(widgets::readsAs(name->cuts->value(model, model), frame.arg("MY1001")), c.union_);
    const AlikeGoods* stuck = nullptr;
    const AlikeGoods* helped = nullptr;
    for (const AlikeGoods& group : planned->alikeGroups) {
      if (group.goods == trio) stuck = &group;
      if (group.goods == models) helped = &group;
    }
    // The three no size helps, sent to the items that tell them apart.
    ASSERT_TRUE(stuck) << shortfallOf(*planned).sentence().toStdString();
    EXPECT_EQ(stuck->apartWidth, 0);
    EXPECT_EQ(stuck->tellingItems, QStringList({"规格", "编号"}));
    const QString sentence = shortfallOf(*planned).sentence();
    EXPECT_TRUE(sentence.contains(QStringLiteral("3 个商品的标签文字相同（F01、F02、F03），加大标签也不能区分它们，请选择规格、编号。")))
        << sentence.toStdString();
    EXPECT_EQ(sentence.count(QStringLiteral("加大标签也不能区分它们")), 1) << sentence.toStdString();
    if (!c.union_) {
      EXPECT_FALSE(helped);
      continue;
    }
    // The models, with the smallest label that prints them apart: one millimetre less does not.
    ASSERT_TRUE(helped) << sentence.toStdString();
    ASSERT_GT(helped->apartWidth, c.w);
    EXPECT_EQ(helped->apartHeight, c.h);
    EXPECT_TRUE(sentence.contains(
        QStringLiteral("3 个商品的标签文字相同（F11、F12、F13），标签 %1×%2 毫米可以区分它们。").arg(helped->apartWidth).arg(c.h)))
        << sentence.toStdString();
    for (const auto& [w, apart] : {std::pair{helped->apartWidth - 1, false}, std::pair{helped->apartWidth, true}}) {
      LabelSettings there = values;
      there.labelWidth = w;
      const auto other = plannedSheet(layouts(), there, input);
      ASSERT_TRUE(other);
      for (const QString& g : models) EXPECT_EQ(other->alike.contains(g), !apart) << w << " " << g.toStdString();
      for (const QString& g : trio) EXPECT_TRUE(other->alike.contains(g)) << w << " " << g.toStdString();
    }
  }
}

// The three lens series on the shipped label (Code 39, 全名, 规格, 价格) at a size, planned as the window
// plans it.
class LensRunTest : public ReadableLabelTest {
 protected:
  void SetUp() override {
    ReadableLabelTest::SetUp();
    QDir().mkpath(dir.file("shipped"));
    rootgen::buildLocalTable(dir.file("shipped"), "printset");
    shipped = std::make_unique<PrintStore>(dir.file("shipped/printset.db"));
  }
  std::unique_ptr<PrintStore> shipped;
  std::optional<LabelSheet> runAt(int w, int h) {
    const auto rows = readLayout(shipped->layouts(), layout);
    values = LabelSettings::fromLayout(rows);
    input.layoutName = layout;
    input.chosen = chosenLabelItems(rows);
    values.printBarcode = true;
    values.barcodeType = 0;
    values.labelWidth = w;
    values.labelHeight = h;
    input.codeLength = 6;
    input.goods = threeLensSeries();
    return plannedSheet(shipped->layouts(), values, input);
  }
  static QSet<QString> alikeOf(const LabelSheet& sheet) { return QSet<QString>(sheet.alike.begin(), sheet.alike.end()); }
};

// At 45 x 30 the second series reads as the third. Every size the question names prints its set apart
// and makes no goods alike that read apart at 45 mm, and the first size named, followed once, leaves
// no look-alikes.
TEST_F(LensRunTest, EverySizeNamedPartsItsSetAndTheFirstLeavesNoLookAlikes) {
  const auto here = runAt(45, 30);
  ASSERT_TRUE(here);
  ASSERT_FALSE(here->alike.isEmpty());
  const QSet<QString> alikeHere = alikeOf(*here);
  std::map<std::pair<int, int>, std::vector<const AlikeGoods*>> named;
  for (const AlikeGoods& set : here->alikeGroups) {
    ASSERT_GT(set.apartWidth, 45) << set.goods.join(",").toStdString();
    named[{set.apartWidth, set.apartHeight}].push_back(&set);
  }
  const QString sentence = shortfallOf(*here).sentence();
  const auto [firstWidth, firstHeight] = named.begin()->first;
  const qsizetype said = sentence.indexOf(QStringLiteral("可以区分它们"));
  ASSERT_GE(said, 0) << sentence.toStdString();
  EXPECT_TRUE(sentence.left(said).endsWith(QStringLiteral("标签 %1×%2 毫米").arg(firstWidth).arg(firstHeight))) << sentence.toStdString();
  for (const auto& [size, sets] : named) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.first).arg(size.second).toStdString());
    const auto there = runAt(size.first, size.second);
    ASSERT_TRUE(there);
    for (const AlikeGoods* set : sets)
      for (const QString& g : set->goods) EXPECT_FALSE(there->alike.contains(g)) << g.toStdString();
    for (const QString& g : there->alike) EXPECT_TRUE(alikeHere.contains(g)) << g.toStdString() << " is alike only there";
  }
  const auto followed = runAt(firstWidth, firstHeight);
  EXPECT_TRUE(followed->alike.isEmpty()) << followed->alike.size();
  EXPECT_FALSE(shortfallOf(*followed).sentence().contains(QStringLiteral("标签文字相同"))) << shortfallOf(*followed).sentence().toStdString();
}

// What holds as the label widens, on a table of widths: a name whose cut reads as that name alone keeps
// doing so on every wider label; a goods that reads apart does not always stay apart. The second
// series' names, which no cut tells from the third's until the whole series fits, keep their plain cut,
// and on a wider label that cut keeps the index and coating and gives up the series
// ("明…1.60：加硬加膜：-0.00/-1.00"): it then reads as the first series' names as well. So a goods turns
// alike on a wider label only by a goods alike on the narrower one being read as it.
TEST_F(LensRunTest, ANameReadAloneStaysAloneOnWiderLabelsAGoodsReadApartMayNot) {
  const std::vector<int> widths{45, 46, 47, 48, 49, 50, 53};
  QHash<QString, QString> nameOf;
  for (const QStringList& row : threeLensSeries().rows) nameOf.insert(row[0], row[1]);
  const QStringList names = nameOf.values();
  struct At {
    QSet<QString> alike, alone;
    QHash<QString, QString> cut;  // by name
  };
  std::map<int, At> at;
  for (int w : widths) {
    const auto sheet = runAt(w, 30);
    ASSERT_TRUE(sheet);
    At& a = at[w];
    a.alike = alikeOf(*sheet);
    const Element* name = nullptr;
    for (const Element& e : sheet->report.detail.items)
      if (e.column == "name") name = &e;
    ASSERT_TRUE(name && name->cuts);
    for (const QString& n : names) {
      a.cut.insert(n, name->cuts->value(n, n));
      if (std::none_of(names.begin(), names.end(), [&](const QString& o) { return o != n && widgets::readsAs(a.cut[n], o); }))
        a.alone.insert(n);
    }
  }
  int turned = 0;
  for (const auto& [from, narrow] : at)
    for (const auto& [to, wide] : at) {
      if (to <= from) continue;
      SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(from).arg(to).toStdString());
      for (const QString& n : narrow.alone) EXPECT_TRUE(wide.alone.contains(n)) << n.toStdString() << ": " << wide.cut[n].toStdString();
      for (const QString& g : wide.alike) {
        if (narrow.alike.contains(g)) continue;
        ++turned;
        EXPECT_TRUE(wide.alone.contains(nameOf[g])) << g.toStdString();
        const bool readAsIt = std::any_of(wide.alike.begin(), wide.alike.end(), [&](const QString& o) {
          return narrow.alike.contains(o) && widgets::readsAs(wide.cut[nameOf[o]], nameOf[g]);
        });
        EXPECT_TRUE(readAsIt) << g.toStdString();
      }
    }
  EXPECT_GT(turned, 0) << "no goods read apart on a label turned alike on a wider one";
}

TEST(LabelShortfall, NamesWhatIsLeftOutAndWhatIsCut) {
  struct Case {
    LabelShortfall shortfall;
    QString sentence;
  } cases[] = {
      {{50, 30, {"价格", "编号"}, {}, 0}, "标签 50×30 毫米放不下：价格、编号（所有标签）。"},
      {{50, 30, {"价格"}, {}, 36}, "标签 50×30 毫米放不下：价格（所有标签）。标签至少需要 50×36 毫米。"},
      {{40, 30, {}, {{"全名", 12}}, 0}, "标签 40×30 毫米上全名将被截短（12 个标签）。"},
      {{40, 30, {}, {{"全名", 12}, {"规格", 4}}, 0}, "标签 40×30 毫米上全名（12 个标签）、规格（4 个标签）将被截短。"},
      {{70, 36, {}, {}, 0}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shortfall.sentence(), c.sentence);
}

TEST_F(ReadableLabelTest, GoodsTheSymbologyCannotCarryAreNamedBeforeTheSheet) {
  shippedLike(70, 36, 1, false);
  input.codeLength = 8;
  input.goods = goods({"number", "name"}, {{"00001236", "甲"}, {"6901234567892", "乙"}, {"LM0001", "丙"}, {"00001236", "甲"}});
  // Cancelled: nothing built, nothing stored.
  readStoredLayout();
  values.labelHeight = 40;
  EXPECT_FALSE(rebuild());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].title, "确认");
  const QString question = messages.texts()[0];
  EXPECT_TRUE(question.startsWith("2 个商品的编号不能打印为EAN8条码（6901234567892、LM0001）")) << question.toStdString();
  EXPECT_TRUE(question.contains("可以打印为Code39条码或EAN13条码（其中 1 个）")) << question.toStdString();
  EXPECT_EQ(findSetting(readLayout(layouts(), layout), "标签位置大小")->height, 36);
  // Going on prints them: the valid number with bars, the others without.
  messages.clear();
  messages.answer({true});
  const auto built = rebuild();
  ASSERT_TRUE(built);
  EXPECT_EQ(findSetting(readLayout(layouts(), layout), "标签位置大小")->height, 40);
  // Every number the type carries: no question.
  messages.clear();
  input.goods = goods({"number", "name"}, {{"00001236", "甲"}, {"00001243", "乙"}});
  EXPECT_TRUE(rebuild());
  EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ReadableLabelTest, ABarcodeTheLabelCannotHoldIsRefusedWithTheLabelItNeeds) {
  struct Case {
    double w, h;
    int type;
    double lft;
    QString refusal;  // empty: built
  } cases[] = {
      {30, 20, 0, 0, "标签放不下Code39条码：标签宽度至少需要45毫米，高度至少需要12毫米，请重新设置。"},
      {30, 20, 2, 0, "标签放不下EAN13条码：标签宽度至少需要40毫米，高度至少需要12毫米，请重新设置。"},
      {30, 20, 1, 0, ""},
      {30, 11, 1, 0, "标签放不下EAN8条码：标签宽度至少需要23毫米，高度至少需要12毫米，请重新设置。"},
      {50, 36, 0, 8, "标签放不下Code39条码：标签宽度至少需要53毫米，高度至少需要12毫米，请重新设置。"},
      {70, 36, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal.toStdString());
    layouts().exec("DELETE FROM printset");
    sheet(0, 4, 0, 4, 0, 0, 70, 36, 0, 0, LabelSheetKind::ManyGoods);
    barcodeRow(c.type, {}, c.lft, 2, 10);
    messages.clear();
    input = {};
    input.codeLength = c.type == 2 ? 13 : 8;
    input.goods = goods({"number"}, {{c.type == 0 ? "LM001" : c.type == 1 ? "00001236" : "6901234567892"}});
    const auto rows = readLayout(layouts(), layout);
    values = LabelSettings::fromLayout(rows);
    values.labelWidth = int(c.w);
    values.labelHeight = int(c.h);
    values.gapAcross = "2";
    input.layoutName = layout;
    const auto built = rebuild();
    EXPECT_EQ(built.has_value(), c.refusal.isEmpty());
    EXPECT_EQ(messages.texts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
    // Refused: nothing stored, and the window keeps what the user typed.
    const auto stored = readLayout(layouts(), layout);
    EXPECT_EQ(findSetting(stored, "标签位置大小")->width, c.refusal.isEmpty() ? c.w : 70);
    EXPECT_EQ(findSetting(stored, "标签间隔")->lft, c.refusal.isEmpty() ? 2 : 0);
    EXPECT_EQ(values.labelWidth, int(c.w));
  }
}

TEST_F(ReadableLabelTest, ALongCode39TakesTheLabelsRoomForBarsAPrinterCanDraw) {
  struct Case {
    QString number;
    double labelWidth, width;  // 0: wider than 45 mm, at least 0.25 mm a bar
  } cases[] = {
      {"LM001", 70, 45},
      {"6901234567892", 70, 0},
      {"6901234567892", 46, 45},  // no room: the fixed width
  };
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset");
    shippedLike(c.labelWidth, 36, 0, false);
    input = {};
    input.codeLength = int(c.number.size());
    input.goods = goods({"number"}, {{c.number}, {"LM2"}});
    const auto built = build();
    ASSERT_TRUE(built);
    const auto codes = ofKind(built->report.detail, ElementKind::Barcode);
    ASSERT_FALSE(codes.empty());
    const Element& e = *codes[0];
    EXPECT_GE(e.x, 0);
    EXPECT_LE(e.x + e.w, c.labelWidth);
    if (c.width > 0) {
      EXPECT_DOUBLE_EQ(e.w, c.width);
      continue;
    }
    EXPECT_GT(e.w, 45);
    EXPECT_LE(e.w, c.labelWidth - 4);
    double narrowest = 1e9;
    for (const QRectF& bar : barcodeShape(e.symbology, c.number, QRectF(e.x, e.y, e.w, e.h)).bars)
      narrowest = std::min(narrowest, bar.width());
    EXPECT_GE(narrowest, 0.25 - 1e-6);
  }
}

}  // namespace
