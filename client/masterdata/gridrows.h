// Grid helpers the master-data windows share.
#pragma once

namespace widgets {
class StringGrid;
}

namespace masterdata {

// A deleted record leaves the list: the rows below row move up by one (their row numbers
// rewritten) as far as the rows carry a key in column 0; the row that ends the list and the
// grid's last row are emptied.
void removeKeyedRow(widgets::StringGrid& grid, int row);

}  // namespace masterdata
