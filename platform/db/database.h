// The database layer under both programs: one SQLite file per account set and per local table.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
namespace SQLite {
class Database;
class Statement;
}  // namespace SQLite

namespace db {

// A failed statement or open; what() carries SQLite's own message.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }
  bool isBusy() const;  // SQLITE_BUSY / SQLITE_LOCKED after the busy timeout ran out

 private:
  int code_;
};

// Name of the collation that sorts Chinese text by pinyin; only ORDER BY clauses that want it name it.
inline constexpr const char* kPinyinCollation = "PINYIN";

// Declared column types by SQLite's affinity words, ASCII case ignored.
bool isNumericType(const QString& declared);  // INTEGER / REAL / NUMERIC / DOUBLE / FLOAT / DECIMAL
bool isIntegerType(const QString& declared);

// One value bound at pos (from 1) as the system stores it (flags as the texts "true"/"false");
// SQLite's result code. Statements of our own outside Connection bind through it.
int bindValue(sqlite3_stmt* st, int pos, const QVariant& v);
// The current row of a stepped statement, each value by its storage class.
QVariantList rowValues(sqlite3_stmt* st);

struct Column {
  QString name;
  QString declaredType;  // as written in CREATE TABLE, upper-cased; empty when none
  bool isNumeric() const;  // INTEGER / REAL / NUMERIC / DOUBLE / FLOAT affinity
  bool isInteger() const;  // integer affinity
};

// Column names of one result; lookups ignore ASCII case as the original datasets did.
class ColumnSet {
 public:
  explicit ColumnSet(QStringList names);
  int indexOf(const QString& name) const;  // -1 when absent
  const QStringList& names() const { return names_; }
  int size() const { return int(names_.size()); }

 private:
  QStringList names_;
  QHash<QString, int> index_;  // lower-cased ASCII name -> position (first wins)
};

// One row of a result. NULL reads as 0 or "" through the typed getters.
class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const ColumnSet> columns, QVariantList values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  bool has(const QString& name) const { return columns_ && columns_->indexOf(name) >= 0; }
  QVariant value(const QString& name) const;  // invalid QVariant when the column is absent
  QVariant at(int i) const { return values_.value(i); }
  bool isNull(const QString& name) const;
  QString text(const QString& name) const;  // numbers in the C locale, shortest form
  double real(const QString& name) const;   // non-numbers read as 0
  qint64 integer(const QString& name) const;
  int size() const { return int(values_.size()); }
  const QStringList& columnNames() const;
  const QVariantList& values() const { return values_; }

 private:
  std::shared_ptr<const ColumnSet> columns_;
  QVariantList values_;
};

// Text of a stored value as the programs show it: NULL -> "", numbers in C locale.
QString valueText(const QVariant& v);
double valueReal(const QVariant& v);
qint64 valueInteger(const QVariant& v);

enum class OpenMode { ReadWrite, ReadOnly, Create };

class Connection {
 public:
  // Opens an existing file (or creates it with Create). Sets WAL, synchronous FULL, the busy
  // timeout, case-sensitive LIKE, and registers the collations and functions the system's SQL uses.
  explicit Connection(const QString& path, OpenMode mode = OpenMode::ReadWrite, int busyTimeoutMs = 10000);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const QString& path() const { return path_; }
  SQLite::Database& handle();
  sqlite3* raw();

  // One statement with bound parameters (positional '?' or ':name' in order). Returns rows changed.
  int exec(const QString& sql, const QVariantList& params = {});
  // Several statements without parameters (schema scripts).
  void execScript(const QString& sql);

  std::vector<Row> query(const QString& sql, const QVariantList& params = {});
  std::optional<Row> queryOne(const QString& sql, const QVariantList& params = {});
  // First column of the first row; invalid QVariant when there is no row.
  QVariant scalar(const QString& sql, const QVariantList& params = {});

  // Names of a result's columns without reading its rows (a SELECT that matches nothing still has them).
  QStringList resultColumns(const QString& sql);

  qint64 lastInsertRowId() const;

  // A consistent copy of the whole database into another file (SQLite's online backup), while other
  // connections go on writing. The target is replaced.
  void backupTo(const QString& targetPath);
  bool inTransaction() const;

  bool hasTable(const QString& table);
  // The columns of a table in declared order with their declared types; empty when no such table.
  QList<Column> tableColumns(const QString& table);

 private:
  QString path_;
  struct Extras;
  std::unique_ptr<Extras> extras_;  // declared first: the collation outlives the handle
  std::unique_ptr<SQLite::Database> db_;
};

// Bind a list of values to a prepared statement (1-based positions).
void bindAll(SQLite::Statement& st, const QVariantList& params);
// Read the current row of a stepped statement.
QVariantList readRow(SQLite::Statement& st);

// A transaction that rolls back unless committed. Writers begin IMMEDIATE so that they take the
// write lock before reading what they change; a second writer waits (busy timeout) instead of failing.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate };
  explicit Transaction(Connection& c, Kind kind = Kind::Immediate);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();
  void rollback();
  bool active() const { return active_; }

 private:
  Connection& c_;
  bool active_ = false;
};

// Reads a result row by row without holding every row in memory.
class Cursor {
 public:
  Cursor(Connection& c, const QString& sql, const QVariantList& params = {});
  ~Cursor();
  bool next();  // false at the end
  Row row() const;
  const std::shared_ptr<const ColumnSet>& columns() const { return columns_; }
  // Storage class of the current row's column i: "INTEGER", "REAL", "TEXT", "BLOB" or "NULL".
  QString storageClass(int i) const;
  // The declared type of result column i, empty for expressions.
  QString declaredType(int i) const;

 private:
  std::unique_ptr<SQLite::Statement> st_;
  std::shared_ptr<const ColumnSet> columns_;
};

}  // namespace db
