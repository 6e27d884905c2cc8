// A listed row removed from a grid without reading the list again: the rows below move up one and
// keep their numbers in order. The document lists and the query window's deletes share it.
#pragma once

namespace widgets {

class StringGrid;

// Removes grid row `row` (>= 1): each following row moves up one, its text colour with it, and the
// row-number column (the last fixed column) is written anew; the first row with an empty column 0
// ends the list, the row above it is emptied. The grid's last row is always emptied. Cells of the
// other columns, hidden keys included, move unchanged.
void shiftRowsUp(StringGrid& grid, int row);

}  // namespace widgets
