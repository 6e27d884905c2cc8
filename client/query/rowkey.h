// The key of a result row that a row action works on: column 0 of the grid (a record id by the
// definitions' convention), taken only on a data row, one whose row number is filled.
#pragma once

#include <QString>

#include <optional>

namespace widgets {
class StringGrid;
}

namespace query {

// The key of grid row row, or nothing when its key or its row number (the last fixed column) is
// empty: then the action does nothing.
std::optional<QString> rowKey(const widgets::StringGrid& grid, int row);
// The same for a key that must be a whole number (a record id); nothing when it is not one.
std::optional<qint64> rowId(const widgets::StringGrid& grid, int row);
// Both on the grid's current row.
std::optional<QString> currentKey(const widgets::StringGrid& grid);
std::optional<qint64> currentId(const widgets::StringGrid& grid);

}  // namespace query
