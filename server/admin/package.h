// Package tables: the table files of an exchange package, one SQLite file <table>.db per account-set
// table, written by the exports and read by the imports and the migration. server/admin/README.md
// describes the format.
#pragma once

#include "platform/db/database.h"
#include "server/files/unfinished.h"

#include <QString>
#include <QStringList>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace package {

// Rows of one account-set table: those whose condition holds (every row when it is empty), in order.
// The condition names the table's columns and takes its values as bound '?' parameters.
struct Selection {
  QString table{};
  QString where{};
  QVariantList params{};
  QString orderBy{};
  QString fileName{};  // the file written in the folder; <table>.db when empty
};

// Writes <folder>/<table>.db from the selection, read on source (in the caller's transaction, if any,
// so several tables can come from one snapshot): every column of the table with its name, order and
// declared type, the rows with their ids, no key. The file is owner-only, in the rollback journal,
// replaces a file of that name and is closed on return. It is written under a temporary name
// (files::UnfinishedFile), given to finish when there is one, synced and only then renamed, so a stop
// never leaves a table that looks whole. Answers the rows written; throws on failure.
qint64 writeTable(db::Connection& source, const QString& folder, const Selection& selection,
                  const std::function<void(const QString& path)>& finish = {});

// The tables of one export or backup, written as writeTable writes them but named together by
// publish (files::UnfinishedSet), so that a stop leaves either the whole set or no table of it that
// looks finished. A set an earlier run left cut in folder goes first (files::removeCutSets; removed()
// tells what, for the caller's log). Dropped unpublished, it leaves nothing.
class TableSet {
 public:
  // operation: files::operation::kExport or kBackup, carried by the temporary names.
  TableSet(db::Connection& source, const QString& folder, const QString& operation);
  ~TableSet();
  TableSet(const TableSet&) = delete;
  TableSet& operator=(const TableSet&) = delete;

  // As writeTable, under the set's temporary name; a second table of a name replaces the first.
  qint64 write(const Selection& selection, const std::function<void(const QString& path)>& finish = {});
  // As mergeCustomers, into the customer table this set wrote (written anew when it wrote none).
  void mergeCustomers(const Selection& customers);
  void publish();
  const std::vector<files::RemovedFile>& removed() const { return removed_; }

 private:
  db::Connection& source_;
  QString folder_;
  std::vector<files::RemovedFile> removed_;
  files::UnfinishedSet files_;
};

// Adds the selected customers to customer.db, keyed on id (a row of an id already there is replaced);
// when that fails (no customer.db yet, a file that is not a package table), customer.db is written
// anew with the selected customers alone. The merge works on a copy that replaces the file only when
// whole. Nothing happens when the selection holds no row. Throws only when the file cannot be written
// anew.
void mergeCustomers(db::Connection& source, const QString& folder, const Selection& customers);

// Whether the folder holds anything under the file name of that table (<table>.db): a table the
// package holds but that cannot be opened is damaged, not absent.
bool present(const QString& folder, const QString& table);

// A package table opened for reading. Only a regular file directly in its folder is opened, read-only,
// without following links, defensively (no schema code trusted, no extensions), holding nothing but
// the table named after the file and its indexes, and passing quick_check.
class Table {
 public:
  // The table <folder>/<table>.db; nullptr when it cannot be opened, for whatever reason.
  static std::unique_ptr<Table> open(const QString& folder, const QString& table);
  // The same, the file found by its name <table>.db without regard to case (a folder another program
  // wrote); nullptr also when two files of the folder match.
  static std::unique_ptr<Table> openAnyCase(const QString& folder, const QString& table);
  // The table of that name in a whole account-set file, opened as safely; other tables may be there,
  // but the name must be an ordinary table.
  static std::unique_ptr<Table> openInDatabase(const QString& path, const QString& table);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const QString& name() const { return name_; }
  // The package's columns in its order, with their declared types.
  const QList<db::Column>& columns() const { return columns_; }
  // The package's columns that name a column of the local table (ASCII case ignored), in the
  // package's order and spelt as the local table spells them: the only names that reach a statement.
  QStringList sharedColumns(const QList<db::Column>& local) const;

  enum class Filter { All, Equal, AtLeast };
  // The rows in the file's order, reading the given columns (each must be one of sharedColumns), all
  // of them or those whose column filterColumn is equal to, or at least, value (bound). Throws when a
  // column is not the package's or the file cannot be read.
  std::vector<db::Row> rows(const QStringList& columns, Filter filter = Filter::All, const QString& filterColumn = {},
                            const QVariant& value = {});
  // The same rows one at a time, none kept: for tables larger than memory.
  void eachRow(const QStringList& columns, const std::function<void(const db::Row&)>& f);
  // Each row's rowid with the value of column as text, in the file's order: an index the file itself
  // cannot be trusted to hold. Throws like rows.
  std::vector<std::pair<QString, qint64>> keys(const QString& column);
  // The rows of those rowids, in that order (a rowid not in the file gives none).
  std::vector<db::Row> rowsAt(const QStringList& columns, const std::vector<qint64>& rowids);

 private:
  friend class TableSet;
  Table() = default;
  static std::unique_ptr<Table> openPath(const QString& path, const QString& table, bool alone = true);
  QStringList quoted(const QStringList& columns) const;
  sqlite3* db_ = nullptr;
  QString name_;
  QList<db::Column> columns_;
};

// The tables of one package folder as an import reads them: which files the folder holds, found
// once, and each table opened (and checked, as Table::open checks) at most once, kept open until the
// package goes. The folder must not change meanwhile.
class Package {
 public:
  // The tables among `tables` whose file (<table>.db) the folder holds, in that order; none opened yet.
  Package(QString folder, const QStringList& tables);
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  const QString& folder() const { return folder_; }
  const QStringList& held() const { return held_; }
  bool holds(const QString& table) const { return held_.contains(table); }
  // The first table held that cannot be opened; empty when every one opens.
  QString damaged();
  // The table, opened on first asking; nullptr when the folder does not hold it or it cannot be opened.
  Table* table(const QString& table);

 private:
  struct Opened;
  QString folder_;
  QStringList held_;
  std::vector<Opened> opened_;
};

}  // namespace package

namespace package {

// A local row's values as an import writes them: (local column, value) in the package's order.
using RowValues = QList<QPair<QString, QVariant>>;

// The values one package row gives a local row: each column of the row (read with sharedColumns, so
// spelt as the local table spells it) that leaveOut does not name (ASCII case ignored), unchanged; a
// column whose lower-cased name is in memos only when its value is not empty, so that an empty memo
// never clears a filled one.
RowValues PackageRowCopy(const db::Row& row, const QStringList& leaveOut = {}, const QSet<QString>& memos = {});
// Sets a column of values, replacing a value of that name.
void setValue(RowValues& values, const QString& column, const QVariant& value);
// INSERT INTO table of the values; UPDATE of the row of that id. Table and column names come from the
// account set's own schema, never from a package.
void insertRow(db::Connection& c, const QString& table, const RowValues& values);
void updateRow(db::Connection& c, const QString& table, const QVariant& id, const RowValues& values);

// insertRow for many rows of one table: a statement prepared once per list of columns, kept until the
// inserter goes (before the connection does).
class Inserter {
 public:
  Inserter(db::Connection& c, QString table);
  ~Inserter();
  Inserter(const Inserter&) = delete;
  Inserter& operator=(const Inserter&) = delete;
  void insert(const RowValues& values);

 private:
  struct Prepared;
  db::Connection& c_;
  QString table_;
  std::vector<std::pair<QString, std::unique_ptr<Prepared>>> prepared_;
};

}  // namespace package
