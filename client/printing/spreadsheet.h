// The spreadsheet export of the print window: what the window would print, written into the first
// sheet of a new .xlsx workbook (titles, top items, chosen table columns with their
// rows, bottom items, tail items), row after row so that memory stays flat however long the table.
#pragma once

#include "platform/db/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace printing {

// The file type the desktop opens a written workbook with.
inline const QString kWorkbookMimeType = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// Cells: a table column whose filled cells are all numbers (percentages, dates) is written as numbers
// with the column's most decimals as the format (as percentages, as dates); codes with leading zeros,
// columns captioned as codes (编号, 电话 ...) and everything else as text; the totals below the table
// as numbers where they are.

struct WorkbookInput {
  QString layoutName;
  QString dataTable;                     // a table of the print store; empty or missing: no rows
  std::optional<QStringList> memoLines;  // the values of 名+多行 top items; none: their content
  QString workDate;                      // what a tail item 打印日期 shows
};

// Writes the layout's chosen rows (ifp "true", read with its own query) into a new workbook at path.
// Answers an empty text, or why the file could not be written.
QString writeWorkbook(db::Connection& printset, db::Connection& tables, const WorkbookInput& in, const QString& path);

// A new file in the folder PDF prints go to, named after the layout and the time; a name taken
// already gets a number.
QString workbookPath(const QString& layoutName, const QDateTime& at);

}  // namespace printing
