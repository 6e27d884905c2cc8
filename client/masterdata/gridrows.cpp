/*
 * Builds and maintains list grids that share one shape: captions in row 0, the record key in
 * column 0, the row number in column 1. buildListColumns sets it up; removeKeyedRow relies on it
 * and takes an empty key as the end of the list. The font and window helpers don't depend on that
 * shape.
 */
#include "gridrows.h"

#include "client/widgets/stringgrid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QWidget>

namespace masterdata {

QSize screenSizeOf(const QWidget& window, const std::optional<QSize>& given) {
  if (given) return *given;
  const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  return s ? s->geometry().size() : QSize(1024, 768);
}

void removeKeyedRow(widgets::StringGrid& grid, int row) {
  const int cols = grid.colCount();
  const int last = grid.rowCount() - 1;
  int r = row;
  // With keys in rows 1 to 5 of a 17-row grid, removing row 2 copies 3, 4 and 5 up and stops at r
  // = 5, because row 6 has no key; row 5 is then emptied.
  for (; r < last && !grid.cell(0, r + 1).isEmpty(); ++r) {
    for (int c = 0; c < cols; ++c) grid.setCell(c, r, grid.cell(c, r + 1));
    // The copy brought along the number of the row below, so it is rewritten here.
    grid.setCell(1, r, QString::number(r));
  }
  grid.clearRow(r);
  grid.clearRow(last);
}

void setGridFont(widgets::StringGrid& grid, bool largePrint) {
  QFont f = grid.font();
  if (largePrint) f.setPointSize(12);
  grid.setFont(f);
  grid.horizontalHeader()->setFont(f);
  grid.setDefaultRowHeight(largePrint ? 22 : 17);
}

void placeListWindow(QWidget& window, const QSize& screen) {
  const int w = screen.width() >= 800 ? 780 : screen.width() - 10;
  const int h = screen.height() >= 600 ? 560 : screen.height() - 40;
  window.resize(w, h);
  window.move((screen.width() - w) / 2, (screen.height() - h) / 2);
}

void buildListColumns(widgets::StringGrid& grid, const QList<std::pair<QString, int>>& columns) {
  grid.setColCount(2 + int(columns.size()));
  grid.setFixedCols(2);
  grid.setRowCount(17);
  grid.clearRows();
  grid.setCell(0, 0, QString());
  grid.setColWidth(0, -1);
  grid.setCell(1, 0, QStringLiteral("行号"));
  grid.setColWidth(1, 37);
  for (int i = 0; i < columns.size(); ++i) {
    grid.setCell(2 + i, 0, columns[i].first);
    grid.setColWidth(2 + i, columns[i].second);
  }
}

}  // namespace masterdata
