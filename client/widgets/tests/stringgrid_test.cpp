// The string grid and the category tree text, without a server.
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "client/widgets/gridtext.h"
#include "common/displaycut.h"
#include "platform/db/numbers.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <cmath>
#include <random>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {

using widgets::StringGrid;

TEST(StringGrid, HiddenColumnsCountMinusOneAndWidthsReadBack) {
  StringGrid grid;
  grid.setColCount(4);
  grid.setFixedCols(2);
  grid.setColWidth(0, -1);
  grid.setColWidth(1, 37);
  grid.setColWidth(2, 120);
  grid.setColWidth(3, 57);
  EXPECT_EQ(grid.colWidth(0), -1);
  EXPECT_TRUE(grid.isColumnHidden(0));
  EXPECT_EQ(grid.colWidthSum(), -1 + 37 + 120 + 57);
  // A user's resize shows in the sum and in the column's width.
  grid.horizontalHeader()->resizeSection(2, 150);
  EXPECT_EQ(grid.colWidth(2), 150);
  EXPECT_EQ(grid.colWidthSum(), -1 + 37 + 150 + 57);
  // A hidden column comes back with a width of its own.
  grid.setColWidth(0, 30);
  EXPECT_FALSE(grid.isColumnHidden(0));
  EXPECT_EQ(grid.colWidth(0), 30);
}

// At 1366 x 768: a goods code column opens wide enough for a 13-digit code, in the small and the
// large font; a goods name too wide for its cell shows its start, its index and its powers, and any
// other text is elided at its end.
TEST(StringGrid, CodesShowWholeAndGoodsNamesKeepTheirPowers) {
  for (int pixels : {12, 16}) {
    StringGrid grid;
    QFont f = grid.font();
    f.setPixelSize(pixels);
    grid.setFont(f);
    grid.resize(1366, 768);
    grid.setColCount(4);
    grid.setRowCount(3);
    const std::pair<const char*, int> columns[] = {{"商品编号", 80}, {"商品全名", 150}, {"备注", 60}, {"数量", 60}};
    for (int c = 0; c < 4; ++c) {
      grid.setColWidth(c, grid.openingWidth(columns[c].first, columns[c].second));
      grid.setCell(c, 0, columns[c].first);
    }
    EXPECT_GT(grid.colWidth(0), 80);
    EXPECT_EQ(grid.colWidth(1), 150);
    EXPECT_EQ(grid.openingWidth("条码", 200), 200);  // a wide column stays as it is
    EXPECT_EQ(grid.openingWidth("商品编号", -1), -1);  // and a hidden one hidden
    grid.setCell(0, 1, "4006381333931");
    grid.setCell(1, 1, "明视非球面树脂：1.60：加硬加膜防蓝光：-2.00/-0.50");
    grid.setCell(2, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    grid.show();
    EXPECT_EQ(grid.shownText(0, 1), "4006381333931") << pixels;
    const QString name = grid.shownText(1, 1);
    EXPECT_TRUE(name.contains("…") && name.endsWith("-2.00/-0.50")) << name.toStdString();
    // The small font keeps the index too.
    EXPECT_EQ(name.contains("1.60"), pixels == 12) << name.toStdString();
    EXPECT_TRUE(grid.shownText(2, 1).startsWith("ABC")) << grid.shownText(2, 1).toStdString();
    EXPECT_TRUE(grid.shownText(2, 1).endsWith("…"));
  }
}

TEST(StringGrid, CellsAreAddressedWithTheHeaderAsRowZero) {
  StringGrid grid;
  grid.setColCount(3);
  grid.setRowCount(3);
  grid.setCell(1, 0, "行号");
  grid.setCell(2, 2, "镜架");
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "行号");
  EXPECT_EQ(grid.model()->data(grid.model()->index(1, 2)).toString(), "镜架");
  EXPECT_EQ(grid.cell(2, 2), "镜架");
  EXPECT_EQ(grid.cell(2, 1), "");
  // Out of range reads are empty and writes are dropped.
  grid.setCell(2, 9, "x");
  EXPECT_EQ(grid.cell(2, 9), "");
  // Shrinking drops the last rows; a grid keeps the header and one row.
  grid.setRowCount(0);
  EXPECT_EQ(grid.rowCount(), 2);
  EXPECT_EQ(grid.cell(2, 2), "");
  grid.setRowCount(3);
  EXPECT_EQ(grid.cell(2, 2), "");  // a row added again starts empty
}

TEST(StringGrid, MovedColumnsKeepTheirCellsAndAreFoundByHeading) {
  StringGrid grid;
  grid.setColCount(4);
  grid.setRowCount(3);
  grid.setColumnsMovable(true);
  for (int c = 0; c < 4; ++c) grid.setCell(c, 0, QString("H%1").arg(c));
  grid.setCell(1, 1, "a");
  grid.setCell(1, 3, "b");  // a second column of the same heading, right of the first
  grid.setCell(3, 0, "H1");
  grid.horizontalHeader()->moveSection(1, 3);
  EXPECT_EQ(grid.visualColumns(), (QList<int>{0, 2, 3, 1}));
  // Cells stay where they were written; the first column of the heading as shown wins.
  EXPECT_EQ(grid.cell(1, 1), "a");
  EXPECT_EQ(grid.columnHeaded("H1"), 3);
  EXPECT_EQ(grid.columnHeaded("H2"), 2);
  EXPECT_EQ(grid.columnHeaded("nowhere"), -1);
}

TEST(StringGrid, RowColoursGoWithTheirRows) {
  StringGrid grid;
  grid.setColCount(3);
  grid.setRowCount(5);
  auto colour = [&](int row) { return grid.model()->data(grid.model()->index(row - 1, 2), Qt::ForegroundRole).value<QColor>(); };
  grid.setRowTextColor(2, Qt::red);
  grid.setRowTextColor(4, Qt::red);
  grid.setRowTextColor(9, Qt::red);  // outside: dropped
  EXPECT_EQ(colour(2), QColor(Qt::red));
  EXPECT_FALSE(colour(3).isValid());
  grid.setRowTextColor(2, QColor());
  EXPECT_FALSE(grid.rowTextColor(2).isValid());
  // Cut rows lose their colour and come back plain; emptying the rows drops every colour.
  grid.setRowCount(3);
  grid.setRowCount(5);
  EXPECT_FALSE(grid.rowTextColor(4).isValid());
  grid.setRowTextColor(1, Qt::red);
  grid.clearRows();
  EXPECT_FALSE(grid.rowTextColor(1).isValid());
}

TEST(StringGrid, FixedColumnsAreNeitherSelectedNorEditedAndEditingIsPerColumn) {
  StringGrid grid;
  grid.setColCount(4);
  grid.setRowCount(3);
  grid.setFixedCols(2);
  grid.setRowSelect(true);
  auto flags = [&](int col) { return grid.model()->flags(grid.model()->index(0, col)); };
  EXPECT_FALSE(flags(1) & Qt::ItemIsSelectable);
  EXPECT_TRUE(flags(2) & Qt::ItemIsSelectable);
  EXPECT_FALSE(flags(2) & Qt::ItemIsEditable);  // the grid does not edit yet
  grid.setColumnEditable(2, true);
  grid.setEditing(true);
  EXPECT_TRUE(flags(2) & Qt::ItemIsEditable);
  EXPECT_FALSE(flags(3) & Qt::ItemIsEditable);
  grid.setColumnEditable(1, true);
  EXPECT_FALSE(flags(1) & Qt::ItemIsEditable);  // fixed columns never
  // The current cell of a row-select grid lands on the first column that is not fixed.
  grid.setCurrent(0, 2);
  EXPECT_EQ(grid.row(), 2);
  EXPECT_EQ(grid.col(), 2);
}

// Numbers keep their values and show the query windows' amount text: general form, cut after the
// second decimal, "0" near zero.
TEST(StringGrid, NumbersShowTheirCutTextAndTotalsAddWhatTheCellsShow) {
  StringGrid grid;
  grid.setColCount(3);
  widgets::StringGridModel* m = grid.gridModel();
  struct Case {
    double value;
    const char* shown;
  } cases[] = {{12.3456, "12.34"}, {-0.129, "-0.12"}, {12.3, "12.3"}, {12, "12"}, {0.000001, "0"}, {-0.000009, "0"},
               {1234567.899, "1234567.89"}, {0.1 + 0.2, "0.3"}, {1e20, "1e+20"}};
  std::vector<widgets::GridRow> rows;
  for (const Case& c : cases) rows.push_back({widgets::GridCell::ofInteger(qint64(rows.size()) + 1), widgets::GridCell::ofCut(c.value), m->textCell("...")});
  rows.push_back({widgets::GridCell(), widgets::GridCell(), m->textCell("2.5")});
  grid.setCell(1, 0, "金额");
  m->putRows(1, rows);
  EXPECT_EQ(grid.rowCount(), int(rows.size()) + 1);
  EXPECT_EQ(grid.cell(1, 0), "金额");  // the header stays
  for (int i = 0; i < int(std::size(cases)); ++i) {
    EXPECT_EQ(grid.cell(1, i + 1), cases[i].shown) << cases[i].value;
    EXPECT_EQ(grid.model()->data(grid.model()->index(i, 1)).toString(), cases[i].shown);
  }
  // Adding up the texts the column shows, in row order.
  auto textSum = [&](int col) {
    double s = 0;
    for (int r = 1; r < grid.rowCount(); ++r)
      if (const QString t = grid.cell(col, r); !t.isEmpty() && t != "...") s += t.toDouble();
    return s;
  };
  EXPECT_EQ(grid.cell(0, 3), "3");
  EXPECT_EQ(grid.cell(1, 10), "");
  // The sum is what adding the shown texts in row order gives; the mask adds nothing.
  EXPECT_EQ(m->columnSum(1, "..."), textSum(1));
  EXPECT_EQ(m->columnSum(0, "..."), 45);
  EXPECT_EQ(m->columnSum(2, "..."), 2.5);
  // A cell written afterwards counts at the next sum; a text that is no number stops it.
  grid.setCell(1, 2, "100");
  EXPECT_EQ(grid.cell(1, 2), "100");
  EXPECT_EQ(m->columnSum(1, "..."), textSum(1));
  EXPECT_THROW(m->columnSum(2, ""), std::runtime_error);  // "..." is a text like any other without the mask
  // Rows put below the last ones keep the earlier rows; clearing empties every row.
  m->putRows(int(rows.size()) + 2, {{m->textCell("末行")}});
  EXPECT_EQ(grid.cell(0, int(rows.size()) + 2), "末行");
  EXPECT_EQ(grid.cell(1, 1), "12.34");
  grid.clearRows();
  EXPECT_EQ(grid.cell(1, 1), "");
  EXPECT_EQ(grid.cell(1, 0), "金额");
  EXPECT_EQ(m->columnSum(1, "..."), 0);
}

// Texts are kept once and found again by their characters or by the very string handed in before:
// every cell shows its own text, whether the texts came shared, as equal copies, or differing by a
// character, and after the rows were emptied a new text never shows an old one.
TEST(StringGrid, EveryCellShowsItsOwnTextWhateverTheTextsShare) {
  StringGrid grid;
  grid.setColCount(3);
  widgets::StringGridModel* m = grid.gridModel();
  const QStringList stores{"总店", "分店一", "分店二"};
  std::vector<widgets::GridRow> rows;
  QStringList expected;
  for (int r = 0; r < 5000; ++r) {
    const QString shared = stores.at(r % 3);                          // the same characters each time
    const QString copy = QString::fromUtf8(shared.toUtf8());          // equal characters of its own
    const QString own = QStringLiteral("商品%1").arg(r % 1700);        // many texts, each met a few times
    rows.push_back({m->textCell(r % 2 ? shared : copy), m->textCell(own), m->textCell(r % 5 ? QStringLiteral("ab") : QStringLiteral("ac"))});
    expected << stores.at(r % 3) + '|' + own + '|' + (r % 5 ? "ab" : "ac");
  }
  m->putRows(1, rows);
  for (int r = 0; r < int(rows.size()); ++r)
    ASSERT_EQ(grid.cell(0, r + 1) + '|' + grid.cell(1, r + 1) + '|' + grid.cell(2, r + 1), expected.at(r)) << r;
  // Emptied, then filled with texts made anew (the allocator may give them the old texts' places).
  grid.clearRows();
  for (int round = 0; round < 50; ++round) {
    const QString t = QStringLiteral("新%1").arg(round);
    m->putRows(round + 1, {{m->textCell(t)}});
    ASSERT_EQ(grid.cell(0, round + 1), t);
    grid.clearRows();
  }
  grid.setCell(0, 1, "末");
  EXPECT_EQ(grid.cell(0, 1), "末");
}

TEST(StringGrid, ValuesShownInFullReadAndAddAsTheirTexts) {
  StringGrid grid;
  grid.setColCount(2);
  widgets::StringGridModel* m = grid.gridModel();
  // Column 0 in full (the texts of a result's values), column 1 cut: whole numbers, large ones too.
  const double values[] = {0.1, -2.5, 1e20, 123456789012345.0, 1e-7, -0.0, 999999999999999.0, 7.0};
  std::vector<widgets::GridRow> rows;
  for (double v : values) rows.push_back({widgets::GridCell::ofPlain(v), widgets::GridCell::ofCut(v)});
  m->putRows(1, rows);
  double full = 0, cut = 0;
  for (int r = 1; r < grid.rowCount(); ++r) {
    EXPECT_EQ(grid.cell(0, r), db::formatNumber(values[r - 1]));
    full += db::parseNumber(grid.cell(0, r)).value();
    cut += db::parseNumber(grid.cell(1, r)).value();
  }
  EXPECT_EQ(grid.cell(0, 1), "0.1");
  EXPECT_EQ(grid.cell(0, 3), "100000000000000000000");
  EXPECT_EQ(m->columnSum(0, "..."), full);
  EXPECT_EQ(m->columnSum(1, "..."), cut);
}

// The amount text is made without QString; it must read as the general form that QString::number
// writes of the value the shared cut gives, over every magnitude.
TEST(StringGrid, CutNumbersReadAsTheGeneralFormCut) {
  auto reference = [](double v) {
    const double c = common::CutToCents(v);
    if (std::fabs(c) < 0.00001) return QString("0");
    const QString t = QString::number(c, 'g', 15);
    return t.count('.') != 1 ? t : t.left(t.indexOf('.') + 3);
  };
  for (double noisy : {2.9999999999998863, 1.3999999999998636, 12.499999999999773, -0.0000000001, 2.999})
    EXPECT_EQ(widgets::cutNumberText(noisy), reference(noisy)) << noisy;
  EXPECT_EQ(widgets::cutNumberText(2.9999999999998863), "3");
  EXPECT_EQ(widgets::cutNumberText(1.3999999999998636), "1.4");
  EXPECT_EQ(widgets::cutNumberText(2.999), "2.99");
  EXPECT_EQ(widgets::cutNumberText(-0.0000000001), "0");
  EXPECT_EQ(widgets::cutToTwoDecimals("2.9999999999998863"), "3");
  EXPECT_EQ(widgets::cutToTwoDecimals("2.999"), "2.99");
  EXPECT_EQ(widgets::cutToTwoDecimals("-0.0000000001"), "0");
  EXPECT_EQ(widgets::cutToTwoDecimals("1.5e-06"), "0");  // an exponent form is cut by its value
  EXPECT_EQ(widgets::cutToTwoDecimals("-3.5527136788005009e-15"), "0");
  EXPECT_EQ(widgets::cutToTwoDecimals("12"), "12");
  EXPECT_EQ(widgets::cutToTwoDecimals("A.B"), "A.B");
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-8, 22);
  for (int i = 0; i < 20000; ++i) {
    const double v = i % 4 == 0 ? double(qint64(random() % 2000001) - 1000000) / 100 : mantissa(random) * std::pow(10.0, exponent(random));
    ASSERT_EQ(widgets::cutNumberText(v), reference(v)) << v;
  }
}

QString shape(const QList<widgets::CategoryNode>& nodes) {
  QStringList out;
  for (const auto& n : nodes)
    out << (n.children.isEmpty() ? n.name : n.name + "(" + shape(n.children) + ")");
  return out.join(",");
}

TEST(CategoryTreeText, ReadsLevelsAndStopsAtALineTooDeep) {
  struct Case {
    QString text;
    QString shape;
    bool error;
  } cases[] = {
      {"A\r\n\tA1\r\n\tA2\r\nB\r\n", "A(A1,A2),B", false},
      {"A\n\tA1\r\t\tA11\nB", "A(A1(A11)),B", false},            // lone LF and CR end lines too
      {"\tA\r\n\tB\r\n", "A,B(?)", false},                         // placeholder, replaced below
      {"A\r\n  A1\r\nB\r\n", "A", true},                           // two blanks: two levels deeper
      {"A\r\n\tA1\r\n\t\t\tX\r\nB\r\n", "A(A1)", true},            // the nodes before the error stay
      {"", "", false},
      {"A \r\n", "A ", false},                                     // trailing blanks belong to the name
  };
  // The first line is a root whatever its indent; the next line at one tab is then its child.
  cases[2].shape = "A(B)";
  for (const Case& c : cases) {
    const auto read = widgets::ReadCategoryTree(c.text);
    EXPECT_EQ(shape(read.roots), c.shape) << c.text.toStdString();
    EXPECT_EQ(!read.error.isEmpty(), c.error) << c.text.toStdString();
  }
}

TEST(CategoryTreeText, WritesWhatItReadAndTheWidgetKeepsPathsAndIndexes) {
  const QString text = "零售客户\r\n\t会员\r\n\t\t金卡\r\n\t散客\r\n批发客户\r\n供货商\r\n";
  const auto read = widgets::ReadCategoryTree(text);
  ASSERT_TRUE(read.error.isEmpty());
  EXPECT_EQ(widgets::WriteCategoryTree(read.roots), text);

  QTreeWidget tree;
  widgets::FillCategoryTree(&tree, read.roots);
  EXPECT_EQ(widgets::WriteCategoryTree(widgets::CategoryTreeNodes(&tree)), text);
  EXPECT_EQ(widgets::CategoryNodeCount(&tree), 6);
  QTreeWidgetItem* gold = widgets::CategoryNodeAt(&tree, 2);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(widgets::CategoryPath(gold), "/零售客户/会员/金卡");
  EXPECT_EQ(widgets::CategoryNodeIndex(&tree, gold), 2);
  EXPECT_EQ(widgets::CategoryPath(widgets::CategoryNodeAt(&tree, 4)), "/批发客户");
  EXPECT_EQ(widgets::CategoryNodeAt(&tree, 6), nullptr);
  EXPECT_EQ(widgets::CategoryNodeAt(&tree, -1), nullptr);
  EXPECT_EQ(widgets::CategoryPath(nullptr), "");
}

}  // namespace
