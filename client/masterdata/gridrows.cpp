#include "gridrows.h"

#include "client/widgets/stringgrid.h"

namespace masterdata {

void removeKeyedRow(widgets::StringGrid& grid, int row) {
  const int cols = grid.colCount();
  const int last = grid.rowCount() - 1;
  int r = row;
  for (; r < last && !grid.cell(0, r + 1).isEmpty(); ++r) {
    for (int c = 0; c < cols; ++c) grid.setCell(c, r, grid.cell(c, r + 1));
    grid.setCell(1, r, QString::number(r));
  }
  grid.clearRow(r);
  grid.clearRow(last);
}

}  // namespace masterdata
