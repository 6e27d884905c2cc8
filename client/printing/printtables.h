// The print data tables (printtemp, printtemp1, printtemp2) and the print window's working tables,
// all in one temporary database of the client process; and the local layout table printset.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace printing {

inline const QString kDataTable = QStringLiteral("printtemp");
inline const QString kPageTable = QStringLiteral("printtemp1");
inline const QString kLinesTable = QStringLiteral("printtemp2");

// Rows of a table read whole, columns in table order.
struct DataSet {
  QStringList columns;
  std::vector<QStringList> rows;
  // The cell of a column found without regard to case; empty when there is no such column.
  QString cell(const QStringList& row, const QString& column) const;
};

// Where a client prints from: printset.db of its local settings folder and a scratch database.
class PrintStore {
 public:
  // layoutsPath: the printset.db file; the scratch database lives in a folder of its own, removed
  // with the store.
  explicit PrintStore(const QString& layoutsPath);
  db::Connection& layouts() { return *layouts_; }
  db::Connection& tables() { return *tables_; }
  // The local settings table beside printset.db (workstation settings such as the PDF target).
  QString settingsPath() const;

 private:
  QString layoutsPath_;
  QTemporaryDir dir_;
  std::unique_ptr<db::Connection> layouts_;
  std::unique_ptr<db::Connection> tables_;
};

// The store of the process: set by the program (or a test) before anything prints.
PrintStore& store();
void setStore(PrintStore* store);  // not owned; nullptr clears
bool hasStore();
// The store of the process, made on the printset.db of the session's local folder when none is set.
PrintStore& sessionStore();

// Creates a print data table with the text columns AB1 ... ABn, replacing a table of that name.
void createDataTable(db::Connection& c, const QString& table, int columnCount);
// Appends one row; missing cells stay empty.
void appendDataRow(db::Connection& c, const QString& table, const QStringList& cells);
// Creates printtemp2: goodsname (when the document shows goods names) and gd.
void createLinesTable(db::Connection& c, bool withGoodsName);
void dropTable(db::Connection& c, const QString& table);
DataSet readTable(db::Connection& c, const QString& table, const QString& orderBy = {});
int rowCount(db::Connection& c, const QString& table);

// Fixed rows per page: the number of pages for n rows at r a page, (n - 1) div r + 1 with a
// division that truncates toward zero (0 rows at 1 a page give 0 pages: an unpaged run).
int pageCount(int rows, int perPage);
// Creates printtemp1 empty with the columns of printtemp (replacing it).
void createPageTable(db::Connection& c);
// Fills printtemp1 with page p (from 1) of printtemp: the rows whose AB1 read as a whole number lies
// in ((p-1)r, pr], renumbered 1, 2, ... and padded with rows that hold only the number, up to r.
void fillPageTable(db::Connection& c, int page, int perPage);

}  // namespace printing
