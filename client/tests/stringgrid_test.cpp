// The string grid and the category tree text, without a server.
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"

#include <QHeaderView>
#include <QTreeWidget>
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
