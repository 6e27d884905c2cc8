// The layout model: settings stored by the builder, the table, the item flow and the pages.
#include "printfixture.h"

#include <QDir>

#include <cmath>

using namespace printing;

namespace {

constexpr double kEps = 1e-6;

std::vector<const Element*> ofKind(const Band& b, ElementKind k) {
  std::vector<const Element*> out;
  for (const auto& e : b.items)
    if (e.kind == k) out.push_back(&e);
  return out;
}

TEST_F(PrintTest, FirstBuildOfANewLayoutWritesTheDefaultRowsAndPrintsWithThem) {
  settings.paperName = "A3";  // whatever the window showed: the defaults win at the first build
  settings.marginLeft = 30;
  auto rows = readLayout(layouts(), layout);
  ASSERT_TRUE(rows.empty());
  BuildInput in;
  in.layoutName = layout;
  const auto report = BuildReport(layouts(), settings, in);
  ASSERT_TRUE(report);
  rows = readLayout(layouts(), layout);
  const LayoutRow* title = findSetting(rows, "大标题");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->fontname, "隶书");
  EXPECT_EQ(title->fontsize, 46);
  EXPECT_EQ(findSetting(rows, "小标题")->fontsize, 42);
  const LayoutRow* paper = findSetting(rows, "打印纸");
  EXPECT_EQ(paper->pagesize, "A4");
  EXPECT_EQ(paper->height, 297);
  EXPECT_EQ(paper->width, 210);
  EXPECT_EQ(paper->way, "纵向");
  const LayoutRow* m = findSetting(rows, "页边距");
  EXPECT_EQ(QList<double>({m->lft, m->tp, m->width, m->height}), QList<double>({10, 3, 10, 10}));
  EXPECT_EQ(settings.paperName, "A4");
  EXPECT_EQ(report->page.width, 210);
  EXPECT_EQ(report->page.left, 10);
  EXPECT_EQ(report->page.top, 3);
  // No column and no bottom item: no table rows, a title band grown by 3 mm, no footer.
  EXPECT_EQ(report->header.height, 0);
  EXPECT_EQ(report->detail.height, 0);
  EXPECT_EQ(report->footer.height, -1);
  EXPECT_NEAR(report->title.height, 3, kEps);  // title area 3 mm high (empty titles), below 8: band 0, +3
}

TEST_F(PrintTest, SettingsRoundTripThroughTheLayout) {
  paper("B4", 0, 0);
  setting("大标题", "cfname, fontname, fontsize, fontstyle", {"销售单", "黑体", 22, "fsboldfsitalic"});
  setting("小标题", "cfname, fontstyle", {"副标题", "fsbold"});
  setting("表格字体", "fontname, fontsize", {"楷体", 11});
  option("打印下部分隔线");
  option("固定打印行数", 12);
  setting("表格行高", "height", {8});
  item(kTable, 5, "甲", "", 20, "", "AB2");
  item(kTable, 2, "乙", "", 0, "", "AB3");
  item(kTable, 9, "丙", "", 20, "", "AB1", "是");  // only "true" chooses

  ASSERT_TRUE(build(false));
  EXPECT_EQ(settings.paperLength, 354);
  EXPECT_EQ(settings.paperWidth, 250);
  EXPECT_TRUE(settings.titleFont.bold && settings.titleFont.italic);
  EXPECT_EQ(settings.titleFont.name, "黑体");
  EXPECT_TRUE(settings.subtitleFont.bold);
  EXPECT_EQ(settings.subtitleFont.name, "宋体");
  EXPECT_EQ(settings.subtitleFont.size, 16);
  EXPECT_TRUE(settings.option(BottomRule));
  EXPECT_TRUE(settings.option(FixedRows));
  EXPECT_EQ(settings.rowsPerPage, 12);
  EXPECT_EQ(settings.rowHeight, 8);

  // The chosen items keep their stored order; a width below 1 is stored as 25.
  auto rows = readLayout(layouts(), layout);
  const auto cols = chosenItems(rows, kTable);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].cfname, "乙");
  EXPECT_EQ(cols[0].ord, 1);
  EXPECT_EQ(cols[0].width, 25);
  EXPECT_EQ(cols[1].cfname, "甲");
  EXPECT_EQ(findItem(rows, kTable, "丙")->ifp, "false");

  // Switching off removes option rows; 宋体 9 removes a font row; a spacing below 1 removes its row.
  settings.options[BottomRule] = false;
  settings.tableFont = FontSpec{};
  settings.rowHeight = 0;
  settings.title = "新标题";
  ASSERT_TRUE(rebuild(false));
  rows = readLayout(layouts(), layout);
  EXPECT_FALSE(findSetting(rows, "打印下部分隔线"));
  EXPECT_FALSE(findSetting(rows, "表格字体"));
  EXPECT_FALSE(findSetting(rows, "表格行高"));
  EXPECT_EQ(findSetting(rows, "大标题")->cfname, "新标题");
  EXPECT_EQ(findSetting(rows, "大标题")->fontstyle, "fsboldfsitalic");
  EXPECT_EQ(findSetting(rows, "固定打印行数")->height, 12);
}

TEST_F(PrintTest, TableColumnsShareTheirBordersAndTheLastFrameReachesTheTableEdge) {
  paper("A4", 0, 0);
  item(kTable, 1, "行号", "", 30, "", "AB1");
  item(kTable, 2, "商品", "", 40, "", "AB2");
  item(kTable, 3, "金额", "", 50, "", "AB3");
  dataRows(2);
  const auto report = build();
  ASSERT_TRUE(report);
  const double X0 = (190 - 120) / 2.0;
  const auto frames = ofKind(report->detail, ElementKind::Rect);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NEAR(frames[0]->x, X0, kEps);
  EXPECT_NEAR(frames[1]->x, X0 + 29.7, kEps);
  EXPECT_NEAR(frames[2]->x, X0 + 69.4, kEps);
  EXPECT_NEAR(frames[2]->x + frames[2]->w, X0 + 120, kEps);
  EXPECT_NEAR(frames[0]->h, 6.9, kEps);
  const auto heads = ofKind(report->header, ElementKind::Rect);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_NEAR(heads[2]->x + heads[2]->w, X0 + 120, kEps);
  const auto fields = ofKind(report->detail, ElementKind::DataField);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_NEAR(fields[1]->x, X0 + 29.7 + 1.8, kEps);
  EXPECT_NEAR(fields[1]->w, 37, kEps);
  EXPECT_EQ(fields[2]->column, "AB3");
  EXPECT_EQ(texts(report->header), QStringList({"行号", "商品", "金额"}));
  // Frames printed: the rule under the last row lies on the summary band's top edge.
  const auto rules = ofKind(report->summary, ElementKind::HLine);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_NEAR(rules[0]->y + rules[0]->h / 2, 0, kEps);

  // Without grid lines and headings nothing but the fields is drawn.
  option("不打印表格线");
  option("不打印表头");
  const auto bare = build();
  ASSERT_TRUE(bare);
  EXPECT_TRUE(ofKind(bare->detail, ElementKind::Rect).empty());
  EXPECT_TRUE(bare->header.items.empty());
  EXPECT_TRUE(ofKind(bare->summary, ElementKind::HLine).empty());
}

// A lens name wider than its column is set smaller and kept inside its cell, past the smallest size
// cut in its middle with its powers kept; a figure that fills its column stays off the rule (clipped
// at the smallest size); what fits prints as it is.
TEST_F(PrintTest, ACellWiderThanItsColumnIsSetSmallerAndStaysInside) {
  paper("A4", 0, 0);
  item(kTable, 1, "行号", "", 10, "", "AB1");
  item(kTable, 2, "商品全名", "", 40, "", "AB2");
  item(kTable, 3, "金额", "", 12, "", "AB3");
  setting("表格字体", "fontname, fontsize", {"宋体", 10});
  printing::createDataTable(tables(), printing::kDataTable, 3);
  printing::appendDataRow(tables(), printing::kDataTable, {"1", "依视路：1.56：加膜：非球面：-2.00/-0.50", "12345678.9"});
  printing::appendDataRow(tables(), printing::kDataTable, {"2", "镜架A", "12"});
  const auto report = build();
  ASSERT_TRUE(report);
  const auto pages = printing::paginate(*report);
  ASSERT_EQ(pages.size(), 1u);
  // The cell of a value: the value itself, or its start and its end around "…".
  auto cell = [&](const QString& text, const QString& end) -> const printing::Element* {
    for (const auto& e : pages[0].items)
      if (e.kind == ElementKind::Label &&
          (e.text == text || (!end.isEmpty() && e.text.startsWith(text.left(1)) && e.text.contains(QStringLiteral("…")) &&
                                e.text.endsWith(end))))
        return &e;
    return nullptr;
  };
  struct Case {
    const char* text;
    const char* end;  // what a cut keeps at the end
    bool smaller;
  } cases[] = {{"依视路：1.56：加膜：非球面：-2.00/-0.50", "-2.00/-0.50", true}, {"12345678.9", "", true}, {"镜架A", "", false}, {"12", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const printing::Element* e = cell(QString::fromUtf8(c.text), QString::fromUtf8(c.end));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->clip, c.smaller);
    if (c.smaller) {
      EXPECT_LT(e->font.size, 10);
      EXPECT_GE(e->font.size, 10 * printing::kSmallestFit - 1e-9);
      // Inside its box; when even the smallest size is too wide a goods name is cut in its middle,
      // anything else clipped at the box's edge.
      EXPECT_EQ(e->text != QString::fromUtf8(c.text), *c.end != 0);
      if (e->text != QString::fromUtf8(c.text)) {
        EXPECT_LE(printing::textWidth(e->font, e->text), e->w + 1e-6);
        EXPECT_TRUE(e->text.contains(QStringLiteral("1.56"))) << e->text.toStdString();  // the index stays
        EXPECT_DOUBLE_EQ(e->font.size, 10 * printing::kSmallestFit);
      } else {
        EXPECT_TRUE(printing::textWidth(e->font, e->text) <= e->w + 1e-6 || e->font.size <= 10 * printing::kSmallestFit + 1e-9);
      }
    } else {
      EXPECT_EQ(e->font.size, 10);
    }
  }
}

// The shipped prints of the item analysis and of the sales query: every row label of the analysis
// prints whole, so its rows stay apart; a lens name longer than its column keeps its index and powers.
TEST_F(PrintTest, ShippedAnalysisAndSalesPrintsKeepWhatTellsTheirRowsApart) {
  QDir().mkpath(dir.file("shipped"));
  rootgen::buildLocalTable(dir.file("shipped"), "printset");
  store = std::make_unique<printing::PrintStore>(dir.file("shipped/printset.db"));
  printing::setStore(store.get());
  const QString lens = QStringLiteral("明视非球面树脂防蓝光定制片：1.74：超硬加膜防污防水：双面非球面：-12.25/-2.50（定制）");
  struct Case {
    QString layout;
    int columns;
    std::vector<QStringList> rows;  // the value of AB2, or of AB3 when two are given
    QString shown;                  // what the row's cell shows; empty: the value whole
  } cases[] = {
      {"商品销售单品分析打印", 3,
       {{"销售毛利率(%)"}, {"当月销售量占全年销售量的百分比(%)"}, {"当月销售额占全年销售额的百分比(%)"},
        {"当月销售毛利占全年销售毛利的百分比(%)"}, {"销售数量占本类商品的百分比(%)"}, {"销售毛利占全部商品的百分比(%)"}},
       {}},
      {"商品销售打印", 11, {{"LM000123", lens}}, QStringLiteral("-12.25/-2.50（定制）")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout.toStdString());
    layout = c.layout;
    dropTable(tables(), kDataTable);
    createDataTable(tables(), kDataTable, c.columns);
    for (const QStringList& values : c.rows) {
      QStringList row{"1"};
      row << values;
      while (row.size() < c.columns) row << "12.5";
      appendDataRow(tables(), kDataTable, row);
    }
    const auto report = build();
    ASSERT_TRUE(report);
    const auto pages = paginate(*report);
    ASSERT_EQ(pages.size(), 1u);
    if (const QString keep = qEnvironmentVariable("LUMORA_PICTURES"); !keep.isEmpty())
      writePdf(QDir(keep).filePath(c.layout + ".pdf"), report->page, pages, c.layout);
    for (const QStringList& values : c.rows) {
      const QString value = values.last();
      const Element* cell = nullptr;
      for (const Element& e : pages[0].items)
        if (e.kind == ElementKind::Label && (e.text == value || (!c.shown.isEmpty() && e.text.endsWith(c.shown)))) cell = &e;
      ASSERT_NE(cell, nullptr) << value.toStdString();
      EXPECT_LE(textWidth(cell->font, cell->text), cell->w + 1e-6);
      if (c.shown.isEmpty()) {
        EXPECT_EQ(cell->text, value);
      } else {
        // The series shortened first; the index and the powers whole.
        EXPECT_TRUE(cell->text.startsWith(value.left(1)) && cell->text.contains(QStringLiteral("…")) &&
                    cell->text.contains(QStringLiteral("1.74")))
            << cell->text.toStdString();
      }
    }
  }
}

TEST_F(PrintTest, ATableWiderThanThePaperIsRefusedWithItsWidths) {
  paper("A4", 0, 0);
  item(kTable, 1, "甲", "", 100, "", "AB1");
  item(kTable, 2, "乙", "", 91, "", "AB2");
  EXPECT_FALSE(build());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].title, "确认");
  EXPECT_EQ(messages.shown()[0].text,
            "表格的宽度已经超过打印纸的可打印宽度，请调整后再打印。【表格宽度：191毫米】【打印纸可打印宽度：190毫米】");
  // The settings were stored all the same.
  EXPECT_TRUE(findSetting(readLayout(layouts(), layout), "大标题"));

  // On the printer's own paper the page grows to the table.
  layouts().exec("UPDATE printset SET pagesize = '打印机当前所设定的纸张大小' WHERE setname = '打印纸'");
  messages.clear();
  const auto report = build();
  ASSERT_TRUE(report);
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_NEAR(report->page.width, 2 * 10 + 191 + 10, kEps);
  EXPECT_NEAR(ofKind(report->detail, ElementKind::Rect)[0]->x, 5, kEps);
}

TEST_F(PrintTest, TitleBandHeightFollowsTheTableTopSpacing) {
  // The logo's bottom sets where the title area ends: y = logo top + height + 3.
  struct Case {
    double logoBottom;
    int tableTop;
    double band;
  } cases[] = {{22, 20, 20}, {27, 20, 30}, {3, 0, 0}};
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset");
    paper("A4", 0, 0);
    setting("公司标志", "content, lft, tp, width, height", {"/nonexistent/logo.png", 170, 0, 12, c.logoBottom});
    if (c.tableTop) setting("表格上间距", "tp", {c.tableTop});
    item(kTable, 1, "甲", "", 50, "", "AB1");
    const auto report = build(false);
    ASSERT_TRUE(report);
    EXPECT_NEAR(report->title.height, c.band, kEps) << c.logoBottom;
  }
}

TEST_F(PrintTest, ItemsFlowLikeWordsAndWrapToTheTableLeft) {
  paper("A4", 0, 0);  // no column: X0 = 5, band 190 wide
  for (int i = 1; i <= 4; ++i) item(kBottom, i, QStringLiteral("项%1").arg(i), kind::NameValue, 60, "值");
  item(kBottom, 5, "固定", kind::NameValue, 40, "值", {}, "true", 120, 0);
  item(kBottom, 6, "跟随", kind::NameValue, 20, "值");
  const auto report = build(false);
  ASSERT_TRUE(report);
  const Band& b = report->summary;
  const double xs[] = {5, 65, 125};
  for (int i = 0; i < 3; ++i) {
    const Element* n = find(b, QStringLiteral("项%1：").arg(i + 1));
    ASSERT_TRUE(n);
    EXPECT_NEAR(n->x, xs[i], kEps);
    EXPECT_NEAR(n->y, 1.6, kEps);
  }
  const Element* fourth = find(b, "项4：");
  EXPECT_NEAR(fourth->x, 5, kEps);
  EXPECT_NEAR(fourth->y, 7.0, kEps);
  // A fixed left jumps there on the current line; the next item follows it.
  EXPECT_NEAR(find(b, "固定：")->x, 120, kEps);
  EXPECT_NEAR(find(b, "固定：")->y, 7.0, kEps);
  EXPECT_NEAR(find(b, "跟随：")->x, 160, kEps);
  // The value sits 2 mm after its name.
  const Element* name = find(b, "项1：");
  for (const auto& e : b.items)
    if (e.text == "值") {
      EXPECT_NEAR(e.x, name->x + name->w + 2, kEps);
      break;
    }
  EXPECT_NEAR(report->summary.height, 7.0 + 5, kEps);
}

TEST_F(PrintTest, NamesOffAndFormBoxes) {
  paper("A4", 0, 0);
  item(kTop, 1, "客户", kind::NameValue, 60, "张三");
  item(kTop, 2, "电话", kind::NameValue, 60, "123");
  option("不打印项目名称");
  auto report = build(false);
  ASSERT_TRUE(report);
  EXPECT_FALSE(find(report->title, "客户："));
  const Element* v = find(report->title, "张三");
  ASSERT_TRUE(v);
  EXPECT_NEAR(v->x, 5 + 2, kEps);
  EXPECT_NEAR(find(report->title, "123")->x, 65 + 2, kEps);  // still takes its width

  // Form on, names off: one value box from x to the table's right edge; the next line starts row
  // height - 0.4 lower.
  option("用表格形式打印");
  layouts().exec("UPDATE printset SET width = 150 WHERE cfname IN ('客户', '电话')");
  report = build(false);
  ASSERT_TRUE(report);
  const auto boxes = ofKind(report->title, ElementKind::Rect);
  ASSERT_EQ(boxes.size(), 2u);
  const double W = 190 - 10;
  EXPECT_NEAR(boxes[0]->x, 5, kEps);
  EXPECT_NEAR(boxes[0]->x + boxes[0]->w, 5 + W, kEps);
  const Element* first = find(report->title, "张三");
  const Element* second = find(report->title, "123");
  EXPECT_NEAR(boxes[0]->h, first->h + 3.6, kEps);
  EXPECT_NEAR(second->y - first->y, boxes[0]->h - 0.4, kEps);
  EXPECT_NEAR(boxes[1]->y, second->y - 2.2, kEps);
}

TEST_F(PrintTest, FooterItemsDateAndPageNumber) {
  paper("A4", 0, 0);
  LayoutUpdater(layouts(), layout).ensureListFooter("王五");
  const auto report = build(false);
  ASSERT_TRUE(report);
  const Band& f = report->footer;
  EXPECT_EQ(texts(f), QStringList({"操作员：", "王五", "打印日期：", "2024-03-15", "页号："}));
  const Element* op = find(f, "操作员：");
  EXPECT_NEAR(op->x, 5, kEps);
  EXPECT_NEAR(op->y, 5, kEps);
  EXPECT_NEAR(find(f, "打印日期：")->x, 55, kEps);
  EXPECT_NEAR(find(f, "页号：")->x, 125, kEps);
  EXPECT_EQ(ofKind(f, ElementKind::PageNumber).size(), 1u);
  const auto rule = ofKind(f, ElementKind::HLine);
  ASSERT_EQ(rule.size(), 1u);
  EXPECT_NEAR(rule[0]->w, 190, kEps);
  EXPECT_NEAR(f.height, 5 + 7, kEps);
  // The footer rows are created once only.
  LayoutUpdater(layouts(), layout).ensureListFooter("别人");
  EXPECT_EQ(layouts().scalar("SELECT count(*) FROM printset WHERE setname = '表尾'").toInt(), 3);
  EXPECT_EQ(layouts().scalar("SELECT content FROM printset WHERE cfname = '操作员'").toString(), "王五");
}

TEST_F(PrintTest, MemoAndLensLines) {
  paper("A4", 0, 0);
  item(kTop, 1, "备注", kind::NameMemo, 100, {}, {}, "true", 0, 0, 15);
  item(kTop, 2, "之后", kind::NameValue, 50, "x");
  item(kBottom, 1, "光度明细", kind::NameLines, 100);
  createLinesTable(tables(), true);
  for (const auto& [g, d] : {std::pair{"镜片B", "+0.50"}, std::pair{"镜片A", "-1.25"}, std::pair{"镜片A", "-1.00"}})
    tables().exec("INSERT INTO printtemp2 VALUES (?, ?)", {g, d});
  auto report = build(false, QStringList{"第一行", "第二行"});
  ASSERT_TRUE(report);
  const Element* memo = nullptr;
  for (const auto& e : report->title.items)
    if (e.kind == ElementKind::Memo) memo = &e;
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->text, "第一行\n第二行");
  EXPECT_NEAR(memo->h, 12, kEps);
  // The memo ends its line: the next item starts at X0, height - 0.4 lower.
  EXPECT_NEAR(find(report->title, "之后：")->x, 5, kEps);
  EXPECT_NEAR(find(report->title, "之后：")->y, memo->y + 15 - 0.4, kEps);
  EXPECT_EQ(texts(report->summary), QStringList({"镜片A：", "-1.00", "-1.25", "镜片B：", "+0.50"}));
  const Element* a = find(report->summary, "-1.00");
  const Element* b = find(report->summary, "-1.25");
  EXPECT_NEAR(b->x, a->x + a->w + 3, kEps);

  // Without printtemp2 rows the item prints nothing and leaves the flow where it was.
  tables().exec("DELETE FROM printtemp2");
  report = build(false);
  ASSERT_TRUE(report);
  EXPECT_TRUE(texts(report->summary).isEmpty());
  EXPECT_NEAR(report->summary.height, 1.6 + 5, kEps);
}

// ---------------------------------------------------------------------------------------------
// Pages.

struct PageCheck {
  int pages = 0;
  std::vector<std::vector<int>> rowsPerPage;
};

PageCheck check(const Report& r, const std::vector<Page>& pages) {
  PageCheck out;
  out.pages = int(pages.size());
  double footerTop = -1;
  for (const Page& p : pages) {
    std::vector<int> rows;
    double headerBottom = 0, footer = -1;
    bool title = false, summary = false;
    for (const auto& b : p.bands) {
      if (b.band == "detail") rows.push_back(b.row);
      if (b.band == "header") headerBottom = b.top + r.header.height;
      if (b.band == "footer") footer = b.top;
      if (b.band == "title") title = true;
      if (b.band == "summary") summary = true;
    }
    EXPECT_EQ(title, p.number == 1) << "title only on the first page";
    EXPECT_EQ(summary, p.number == out.pages) << "summary only on the last page";
    EXPECT_GE(footer, 0) << "a footer on every page";
    if (footerTop >= 0) { EXPECT_NEAR(footer, footerTop, kEps); }
    footerTop = footer;
    for (const auto& b : p.bands)
      if (b.band == "detail") {
        EXPECT_GE(b.top + kEps, headerBottom);
        EXPECT_LE(b.top + r.detail.height, footer + kEps) << "a row crosses the footer";
      }
    out.rowsPerPage.push_back(rows);
  }
  return out;
}

TEST_F(PrintTest, ShortAndLongTablesOnPages) {
  paper("A4", 0, 0);
  item(kTable, 1, "行号", "", 15, "", "AB1");
  item(kTable, 2, "商品", "", 60, "", "AB2");
  item(kTable, 3, "金额", "", 30, "", "AB3");
  item(kBottom, 1, "合计", kind::NameValue, 60, "999");
  LayoutUpdater(layouts(), layout).ensureListFooter("王五");

  dataRows(3);
  auto report = build();
  ASSERT_TRUE(report);
  auto pages = paginate(*report);
  auto c = check(*report, pages);
  ASSERT_EQ(c.pages, 1);
  EXPECT_EQ(c.rowsPerPage[0], std::vector<int>({0, 1, 2}));
  QStringList printed;
  for (const auto& e : pages[0].items) printed << e.text;
  EXPECT_TRUE(printed.contains("商品3"));
  EXPECT_TRUE(printed.contains("合计："));

  dataRows(100);
  report = build();
  ASSERT_TRUE(report);
  pages = paginate(*report);
  c = check(*report, pages);
  ASSERT_GE(c.pages, 3);
  std::vector<int> all;
  for (const auto& rows : c.rowsPerPage) all.insert(all.end(), rows.begin(), rows.end());
  ASSERT_EQ(all.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(all[size_t(i)], i);
  // A full page holds as many rows as fit between its header and its footer.
  const double room = 297 - 10 - 10 - report->footer.height - report->header.height;
  EXPECT_EQ(int(c.rowsPerPage[1].size()), int(std::floor(room / report->detail.height + kEps)));
  // Every footer shows its own page number.
  for (const Page& p : pages) {
    bool numbered = false;
    for (size_t i = 0; i + 1 < p.items.size(); ++i)
      if (p.items[i].text == "页号：" && p.items[i + 1].text == QString::number(p.number)) numbered = true;
    EXPECT_TRUE(numbered) << p.number;
  }
}

TEST(PrintPaging, FixedRowsPerPage) {
  EXPECT_EQ(pageCount(23, 10), 3);
  EXPECT_EQ(pageCount(20, 10), 2);
  EXPECT_EQ(pageCount(0, 10), 1);
  EXPECT_EQ(pageCount(0, 1), 0);
  EXPECT_EQ(pageCount(5, 0), 0);
}

TEST_F(PrintTest, PageTableTakesOnePageRenumberedAndPadded) {
  dataRows(23);
  tables().exec("INSERT INTO printtemp VALUES ('合计', '', '')");  // not a number: on no page
  createPageTable(tables());
  fillPageTable(tables(), 3, 10);
  const DataSet page = readTable(tables(), kPageTable);
  ASSERT_EQ(page.rows.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(page.rows[size_t(i)][0], QString::number(i + 1));
  EXPECT_EQ(page.rows[0][1], "商品21");
  EXPECT_EQ(page.rows[2][1], "商品23");
  EXPECT_EQ(page.rows[3][1], "");
  fillPageTable(tables(), 1, 10);
  EXPECT_EQ(readTable(tables(), kPageTable).rows[9][1], "商品10");

  dataRows(0);
  createPageTable(tables());
  fillPageTable(tables(), 1, 10);
  EXPECT_EQ(rowCount(tables(), kPageTable), 10);
}

}  // namespace
