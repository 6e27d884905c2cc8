/*
 * Prepares a grid's shown columns and rows for printing as a layout plus a data table. A column's
 * position in the headings ties the two together: it gives the AB name in the layout and the field
 * in the table. printShownList runs the whole path: printedColumns takes the texts,
 * prepareGridPrint commits the layout and then fills the table, and show runs before
 * DataTableGuard drops the table.
 */
#include "gridprint.h"

#include "layout.h"
#include "printtables.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"

namespace printing {

GridColumns printedColumns(const widgets::StringGrid& grid, int numberColumn) {
  GridColumns out;
  QList<int> shown;
  bool started = false;
  for (int c : grid.visualColumns()) {
    // Columns count from the row numbers on as the user has arranged them: the visual order 0, 1,
    // 3, 2 with numberColumn 1 prints 1, 3, 2.
    started = started || c == numberColumn;
    if (started && grid.colWidth(c) >= 0) shown << c;
  }
  for (int c : shown) out.headings << grid.cell(c, 0);
  for (int r = 1; r < grid.rowCount(); ++r) {
    if (grid.cell(numberColumn, r).isEmpty()) continue;
    QStringList cells;
    for (int c : shown) cells << grid.cell(c, r);
    out.rows.push_back(cells);
  }
  return out;
}

bool prepareGridPrint(db::Connection& layouts, db::Connection& tables, const GridColumns& columns, const GridPrint& how) {
  if (columns.rows.empty()) return false;
  LayoutUpdater L(layouts, how.layoutName);
  db::Transaction t(layouts);
  if (how.emptyTop) L.emptyContents(kTop);
  // Has to come before the loop, which gives the shown columns their data columns again.
  if (how.emptyDataColumns)
    layouts.exec("UPDATE printset SET efname = '' WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE", {how.layoutName, kTable});
  for (int i = 0; i < columns.headings.size(); ++i) {
    const QString& caption = columns.headings[i];
    L.provideColumn(caption, QStringLiteral("AB%1").arg(i + 1), i + 1, i == 0 ? std::optional(how.numberWidth) : how.newColumnWidth);
    const bool on = how.switchedOn.contains(caption, Qt::CaseInsensitive);
    const bool placed = how.renumber || (on && how.placeSwitchedOn);
    // The row-number column is left out. With i at 3, a switched-on caption takes place 4 only
    // under placeSwitchedOn or renumber; otherwise it gets no new place.
    if (i > 0 && (how.renumber || on)) L.placeColumn(caption, placed ? std::optional<qint64>(i + 1) : std::nullopt, on);
  }
  QStringList kept = columns.headings;
  const int width = int(columns.headings.size());
  if (!how.extraColumn.isEmpty()) {
    L.provideColumn(how.extraColumn, kExtraDataColumn, width + 1, 20.0);
    kept << how.extraColumn;
  }
  // kept includes the extra column by now, or the row just provided for it would be retired.
  L.retireOthers(kTable, kept, how.deleteVanished);
  if (how.footerUser) L.provideListFooter(*how.footerUser);
  t.commit();
  createDataTable(tables, kDataTable, width);
  // The extra column follows the grid's, so a row's cells fill it by position.
  if (!how.extraColumn.isEmpty()) tables.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(kDataTable, kExtraDataColumn));
  // One statement text for every row: a list prints tens of thousands of them.
  const int fields = int(kept.size());
  QStringList marks;
  for (int i = 0; i < fields; ++i) marks << QStringLiteral("?");
  const QString insert = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(kDataTable, marks.join(QLatin1Char(',')));
  const auto append = [&](const QStringList& cells) {
    QVariantList values;
    values.reserve(fields);
    // value() gives an empty text past the end, which fills the extra column of a grid row.
    for (int i = 0; i < fields; ++i) values << cells.value(i);
    tables.exec(insert, values);
  };
  db::Transaction d(tables);
  bool first = true;
  for (const QStringList& row : columns.rows) {
    // Three rows give five records: row, captions, row, captions, row.
    if (how.titleRecords && !first) append(kept);
    first = false;
    append(row);
  }
  d.commit();
  return true;
}

DataTableGuard::~DataTableGuard() {
  if (!hasStore()) return;
  // An exception leaving a destructor would end the program, so a failed drop is ignored.
  try {
    dropTable(store().tables(), kDataTable);
  } catch (const db::Error&) {
  }
}

bool printShownList(const widgets::StringGrid& grid, const QString& layoutName, const std::function<void()>& show) {
  PrintStore& printStore = sessionStore();
  GridPrint how;
  how.layoutName = layoutName;
  how.deleteVanished = true;
  how.footerUser = client::sessionUserName();
  // Set up before the table exists, so that a failure while filling it also drops it.
  DataTableGuard guard;
  if (!prepareGridPrint(printStore.layouts(), printStore.tables(), printedColumns(grid, 1), how)) return false;
  show();
  return true;
}

}  // namespace printing
