// A grid printed as a list: the layout's table rows follow the columns the grid shows, the way each
// caller asks (vanished columns switched off or deleted, the width of new columns, the top and
// footer items), and the print table holds the shown rows only.
#include "printfixture.h"

#include "client/printing/gridprint.h"
#include "client/widgets/stringgrid.h"

#include <QHeaderView>

using namespace printing;

namespace {

class GridPrintTest : public PrintTest {
 protected:
  QStringList table() {
    QStringList out;
    for (const db::Row& r : layouts().query("SELECT cfname, efname, ord, ifp, width FROM printset WHERE setname = '表格' ORDER BY rowid"))
      out << QStringList{r.text("cfname"), r.text("efname"), r.text("ord"), r.text("ifp"), r.text("width")}.join('/');
    return out;
  }
  // id (hidden), 行号, 名称, 数量 and two rows.
  static void fill(widgets::StringGrid& g) {
    g.setColCount(4);
    g.setRowCount(4);
    const QStringList heads{"", "行号", "名称", "数量"};
    for (int c = 0; c < 4; ++c) g.setCell(c, 0, heads[c]);
    g.setColWidth(0, -1);
    for (int r = 1; r <= 2; ++r) {
      g.setCell(0, r, QString::number(100 + r));
      g.setCell(1, r, QString::number(r));
      g.setCell(2, r, QString("商品%1").arg(r));
      g.setCell(3, r, QString::number(r * 5));
    }
  }
};

TEST_F(GridPrintTest, CallersChooseHowVanishedAndNewColumnsAreKept) {
  item(kTable, 7, "旧列", "", 30, "", "AB9");
  item(kTable, 2, "名称", "", 60, "", "AB5", "false");  // switched off by the user
  item(kTop, 1, "门店", kind::NameValue, 60, "总店");
  widgets::StringGrid g;
  fill(g);
  const GridColumns columns = printedColumns(g, 1);
  EXPECT_EQ(columns.headings, QStringList({"行号", "名称", "数量"}));
  ASSERT_EQ(columns.rows.size(), 2u);
  EXPECT_EQ(columns.rows[1], QStringList({"2", "商品2", "10"}));

  struct Case {
    bool deleteVanished;
    std::optional<double> width;
    bool emptyTop;
    QStringList expected;
    QString top;
  } cases[] = {
      {false, std::nullopt, false, {"旧列/AB9/7/false/30", "名称/AB2/2/false/60", "行号/AB1/1/true/10", "数量/AB3/3/true/"}, "总店"},
      {true, 18.0, true, {"名称/AB2/2/false/60", "行号/AB1/1/true/10", "数量/AB3/3/true/18"}, ""},
  };
  for (const Case& c : cases) {
    layouts().exec("DELETE FROM printset WHERE cfname IN ('行号', '数量')");
    GridPrint how;
    how.layoutName = layout;
    how.deleteVanished = c.deleteVanished;
    how.newColumnWidth = c.width;
    how.emptyTop = c.emptyTop;
    ASSERT_TRUE(prepareGridPrint(layouts(), tables(), columns, how));
    EXPECT_EQ(table(), c.expected);
    EXPECT_EQ(db::valueText(layouts().scalar("SELECT content FROM printset WHERE cfname = '门店'")), c.top);
    // No footer asked for: none made.
    EXPECT_EQ(layouts().scalar("SELECT count(*) FROM printset WHERE setname = '表尾'").toInt(), 0);
    EXPECT_EQ(readTable(tables(), kDataTable).rows, columns.rows);
  }
}

TEST_F(GridPrintTest, MovedAndHiddenColumnsAndEmptyRows) {
  widgets::StringGrid g;
  fill(g);
  g.setColumnsMovable(true);
  g.horizontalHeader()->moveSection(2, 3);  // 名称 after 数量
  g.setCell(2, 3, "不打印");                // a row without its number is not a list row
  GridColumns columns = printedColumns(g, 1);
  EXPECT_EQ(columns.headings, QStringList({"行号", "数量", "名称"}));
  EXPECT_EQ(columns.rows, (std::vector<QStringList>{{"1", "5", "商品1"}, {"2", "10", "商品2"}}));
  g.setColWidth(3, -1);
  EXPECT_EQ(printedColumns(g, 1).headings, QStringList({"行号", "名称"}));
  // No rows: the layout is left alone.
  columns.rows.clear();
  EXPECT_FALSE(prepareGridPrint(layouts(), tables(), columns, {layout}));
  EXPECT_TRUE(table().isEmpty());
}

TEST_F(GridPrintTest, TheFooterNamesWhoeverPrints) {
  item(kTail, 1, "操作员", kind::Name, 40, "别人");
  item(kTail, 3, "页号", kind::PageNumber, 44);
  LayoutUpdater(layouts(), layout).provideListFooter("王五");
  QStringList tail;
  for (const db::Row& r : layouts().query("SELECT cfname, ptype, content, ord, width FROM printset WHERE setname = '表尾' ORDER BY rowid"))
    tail << QStringList{r.text("cfname"), r.text("ptype"), r.text("content"), r.text("ord"), r.text("width")}.join('/');
  EXPECT_EQ(tail, QStringList({"操作员/名+值/王五/1/40", "页号/页号//3/44", "打印日期/打印日期//2/70"}));
}

}  // namespace
