/*
 * Turns a grid row into the key an action may write with; the id readers build on the text reader,
 * so a row refused there yields no id either.
 */
#include "rowkey.h"

#include "client/widgets/stringgrid.h"

namespace query {

std::optional<QString> rowKey(const widgets::StringGrid& grid, int row) {
  if (row < 1 || row >= grid.rowCount() || grid.colCount() == 0) return std::nullopt;
  // Without fixed columns this is -1, so such a grid gives no key on any row.
  const int numberCol = grid.fixedCols() - 1;
  if (numberCol < 0 || grid.cell(numberCol, row).trimmed().isEmpty()) return std::nullopt;
  const QString key = grid.cell(0, row).trimmed();
  if (key.isEmpty()) return std::nullopt;
  return key;
}

std::optional<qint64> rowId(const widgets::StringGrid& grid, int row) {
  const std::optional<QString> key = rowKey(grid, row);
  if (!key) return std::nullopt;
  bool whole = false;
  const qint64 id = key->toLongLong(&whole);
  // Text such as "12a", or a number beyond 64 bits, gives no id.
  if (!whole) return std::nullopt;
  return id;
}

std::optional<QString> currentKey(const widgets::StringGrid& grid) { return rowKey(grid, grid.row()); }
std::optional<qint64> currentId(const widgets::StringGrid& grid) { return rowId(grid, grid.row()); }

}  // namespace query
