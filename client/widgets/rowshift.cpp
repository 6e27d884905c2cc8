/*
 * Closes the gap of a deleted grid row by copying texts and colours upwards until the list ends.
 */
#include "rowshift.h"

#include "stringgrid.h"

#include <QColor>
#include <QString>

namespace widgets {

void shiftRowsUp(StringGrid& g, int row) {
  const int last = g.rowCount() - 1;
  // Without fixed columns this is -1, and setCell drops the write.
  const int numberCol = g.fixedCols() - 1;
  for (int r = row; r < last; ++r) {
    if (g.cell(0, r + 1).isEmpty()) {
      g.clearRow(r);
      g.setRowTextColor(r, QColor());
      break;
    }
    for (int c = 0; c < g.colCount(); ++c) g.setCell(c, r, g.cell(c, r + 1));
    g.setRowTextColor(r, g.rowTextColor(r + 1));
    // The copy brought the old number along: row 4 moved to 3 must read 3.
    g.setCell(numberCol, r, QString::number(r));
  }
  g.clearRow(last);
  g.setRowTextColor(last, QColor());
}

}  // namespace widgets
