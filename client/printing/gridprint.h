// Printing a grid as a list: the layout's table rows brought in line with the columns the grid
// shows, the print data table filled with its rows. Shared by every list that prints its grid.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace widgets {
class StringGrid;
}

namespace printing {

// The columns a grid prints, in the order the user sees them from its row-number column on (hidden
// columns never print), and the rows whose row-number cell is filled, in grid order.
struct GridColumns {
  QStringList headings;
  std::vector<QStringList> rows;
};
GridColumns printedColumns(const widgets::StringGrid& grid, int numberColumn);

// What differs between the lists that print their grid.
struct GridPrint {
  QString layoutName;
  // Rows of columns the grid no longer shows: deleted instead of switched off.
  bool deleteVanished = false;
  // The width of a data column's row added by the first print; none leaves it empty.
  std::optional<double> newColumnWidth{};
  // The width of the row-number column's row when it is added.
  double numberWidth = 10;
  // The top items' contents emptied (lists without a head of their own).
  bool emptyTop = false;
  // The list footer naming whoever prints; none: the footer is left as it is.
  std::optional<QString> footerUser{};
  // An existing data column's row takes its new place as ord (otherwise it keeps the user's).
  bool renumber = false;
  // Captions whose existing rows are switched on again (key columns that must print).
  QStringList switchedOn{};
  // Those rows also take their new place as ord (the others keep the user's).
  bool placeSwitchedOn = false;
  // Every table row's data column emptied first, so that rows of columns gone read none.
  bool emptyDataColumns = false;
  // A further column after the grid's, captioned so, reading the data column AB177 (empty in every
  // row); added 20 mm wide. Empty: none.
  QString extraColumn{};
  // A record of the column captions (the extra column's too) before every row but the first, so
  // that each row prints under a title line of its own (the first under the table header).
  bool titleRecords = false;
};

// The data column of GridPrint::extraColumn.
inline const QString kExtraDataColumn = QStringLiteral("AB177");

// Brings the layout in line with the columns (the first as AB1, the next as AB2 ...) and writes the
// rows into the print data table, every text whole. Does nothing and returns false for no rows.
bool prepareGridPrint(db::Connection& layouts, db::Connection& tables, const GridColumns& columns, const GridPrint& how);

// The print data table goes when the print window has closed, however it closed.
struct DataTableGuard {
  ~DataTableGuard();
};

// A list grid printed as the user sees it through its layout in the session's store: columns the
// grid no longer shows deleted, the footer naming whoever prints. `show` runs while the data table
// holds the rows. False, and `show` not run, when there is nothing to print.
bool printShownList(const widgets::StringGrid& grid, const QString& layoutName, const std::function<void()>& show);

}  // namespace printing
