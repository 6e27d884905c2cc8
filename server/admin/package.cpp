/*
 * Copies rows of account-set tables into SQLite files of one table each, and reads such files back
 * for an import. When writing, a Selection becomes a SELECT on the source connection, and copyRows
 * carries its rows into a temporary file opened by Writer, which takes its final name only at
 * publish. When reading, openPath puts a file through its checks before it hands out a Table, and
 * Package keeps the outcome for later requests. Rows read from a Table can be turned into
 * RowValues and stored through insertRow, updateRow or Inserter. Helpers report failure by
 * throwing through fail, whereas the functions that open a Table answer nullptr.
 */
#include "package.h"

#include "common/record.h"
#include "server/files/unfinished.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace package {

namespace {

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

QString fileName(const QString& table) { return table + QStringLiteral(".db"); }

// Copies a regular file (no link followed) over an existing empty one.
void copyBytes(const QString& from, const QString& to) {
  // The conditions below run in order: the target is truncated only once the source is known to be
  // a regular file and is open.
  QFile in(from), out(to);
  struct stat st {};
  if (::lstat(QFile::encodeName(from).constData(), &st) != 0 || !S_ISREG(st.st_mode) || !in.open(QIODevice::ReadOnly) ||
      !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    fail(QStringLiteral("cannot copy %1").arg(from));
  // The loop moves at most 1 MiB at a time, so the size of the file does not matter to memory; the
  // buffer needs no initial value because only the n bytes just read are written.
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;)
    if (out.write(buffer.constData(), n) != n) fail(QStringLiteral("cannot write %1: %2").arg(to, out.errorString()));
  // read gives 0 at the end and -1 on an error, and both leave the loop, so error() has to tell
  // them apart. The flush brings out a write failure that would otherwise surface only in the
  // destructor, where nobody sees it.
  if (in.error() != QFileDevice::NoError || !out.flush()) fail(QStringLiteral("cannot copy %1").arg(from));
}

// An account-set table name as a file name: nothing that leaves the folder.
void checkTableName(const QString& table) {
  // The pattern ends in \z because $ would also accept a trailing newline. "customer" and "_a1"
  // pass; "../customer", "1a" and the empty name throw.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  if (!plain.match(table).hasMatch()) fail(QStringLiteral("not a table name: ") + table);
}

// A declared type as the account set's schema writes it; anything else is left out of the package's
// schema rather than spliced into it.
QString safeType(const QString& declared) {
  // "VARCHAR(30)" and "DECIMAL(10, 2)" pass unchanged. A type with a quote, a semicolon or a
  // lower-case letter gives an empty string, and writeInto then declares the column by its name
  // alone.
  static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9 ]*(\\([0-9 ,]*\\))?\\z"));
  return plain.match(declared).hasMatch() ? declared : QString();
}

// Owns one prepared statement and turns SQLite's error codes into exceptions carrying the
// connection's message. It cannot be copied, since two destructors would finalize the same handle.
// The connection has to stay open for as long as the statement is used.
class Statement {
 public:
  Statement(sqlite3* db, const QString& sql) : db_(db) {
    // Only the first statement of the text is compiled, and the rest would be ignored without an
    // error. When preparing fails, SQLite leaves st_ null, so nothing is lost although the
    // destructor does not run.
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st_, nullptr) != SQLITE_OK)
      fail(QStringLiteral("%1: %2").arg(sql, QString::fromUtf8(sqlite3_errmsg(db))));
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() { return st_; }

  // Binds by position: element 0 goes to parameter 1, because SQLite counts from 1. A statement
  // that has been stepped must be reset before this is called, or SQLite refuses the binding.
  void bind(const QVariantList& params) {
    for (int i = 0; i < params.size(); ++i) {
      const QVariant& v = params.at(i);
      int rc = SQLITE_OK;
      switch (v.typeId()) {
        // A QVariant that holds no type stands for SQL NULL.
        case QMetaType::UnknownType:
          rc = sqlite3_bind_null(st_, i + 1);
          break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
          rc = sqlite3_bind_int64(st_, i + 1, v.toLongLong());
          break;
        case QMetaType::Double:
          rc = sqlite3_bind_double(st_, i + 1, v.toDouble());
          break;
        case QMetaType::QByteArray: {
          const QByteArray b = v.toByteArray();
          // SQLITE_TRANSIENT makes SQLite take its own copy; b is gone at the end of this case,
          // long before the statement is stepped.
          rc = sqlite3_bind_blob(st_, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
          break;
        }
        // All remaining types, strings and unsigned 64-bit integers among them, are bound as the
        // text QVariant::toString gives.
        default: {
          const QByteArray t = v.toString().toUtf8();
          rc = sqlite3_bind_text(st_, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
      }
      if (rc != SQLITE_OK) fail(QString::fromUtf8(sqlite3_errmsg(db_)));
    }
  }
  // SQLITE_ROW or SQLITE_DONE; throws on anything else.
  int step() {
    const int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(db_)));
    return rc;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

void exec(sqlite3* db, const QString& sql) {
  Statement st(db, sql);
  while (st.step() == SQLITE_ROW) {
  }
}

// A package file open for writing.
class Writer {
 public:
  // SQLITE_OPEN_CREATE is left out on purpose of the flags: the file must already exist. An empty
  // file counts as an empty database, which is what writeInto starts from.
  explicit Writer(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK) {
      // SQLite usually hands out a handle even when opening fails, and the destructor does not run
      // after a throwing constructor, so the handle is closed here. The message is copied first
      // because it belongs to that handle.
      const QString why = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory");
      sqlite3_close_v2(db_);
      fail(QStringLiteral("cannot open %1: %2").arg(path, why));
    }
    // A package travels as one file: never a -wal beside it.
    exec(db_, QStringLiteral("PRAGMA journal_mode=DELETE"));
  }
  // Closing rolls back a transaction left open, so an exception between BEGIN and COMMIT keeps
  // none of its changes.
  ~Writer() { sqlite3_close_v2(db_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// An empty column list is taken to mean that the table does not exist.
QList<db::Column> sourceColumns(db::Connection& source, const QString& table) {
  const QList<db::Column> columns = source.tableColumns(table);
  if (columns.isEmpty()) fail(QStringLiteral("no table ") + table);
  return columns;
}

// SELECT and INSERT both take their names from here, in the same order; copyRows relies on this
// when it binds result column i to parameter i + 1.
QString columnList(const QList<db::Column>& columns) {
  QStringList names;
  for (const db::Column& c : columns) names << common::QuoteIdentifier(c.name);
  return names.join(QStringLiteral(", "));
}

// where and orderBy enter the statement as they stand, so values belong in params. A where of "id
// >= ?" and an orderBy of "id" make it end in WHERE id >= ? ORDER BY id.
QString selectText(const QList<db::Column>& columns, const Selection& s) {
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columnList(columns), common::QuoteIdentifier(s.table));
  if (!s.where.isEmpty()) sql += QStringLiteral(" WHERE ") + s.where;
  if (!s.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + s.orderBy;
  return sql;
}

// Copies the selected rows into the package's table through one prepared insert, in the package's one
// transaction; the values pass from one connection to the other as SQLite holds them.
qint64 copyRows(db::Connection& source, sqlite3* target, const QList<db::Column>& columns, const Selection& s,
                const QString& insertVerb) {
  Statement select(source.raw(), selectText(columns, s));
  select.bind(s.params);
  QStringList marks;
  for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
  // insertVerb decides what happens to a row that breaks a unique index: INSERT fails, INSERT OR
  // REPLACE removes the older row. With three columns the VALUES list is ?,?,?.
  Statement insert(target, QStringLiteral("%1 INTO %2 (%3) VALUES (%4)")
                               .arg(insertVerb, common::QuoteIdentifier(s.table), columnList(columns), marks.join(',')));
  const int n = int(columns.size());
  qint64 rows = 0;
  while (select.step() == SQLITE_ROW) {
    // A column value is valid only until select steps again; sqlite3_bind_value copies it, and
    // keeps its type without a detour through QVariant.
    for (int i = 0; i < n; ++i)
      if (sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(select.get(), i)) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(target)));
    insert.step();
    // Without the reset the bindings for the next row would be refused. Old bindings need no
    // clearing, as every column is bound again for each row.
    sqlite3_reset(insert.get());
    ++rows;
  }
  return rows;
}

}  // namespace

namespace {

// The file name a selection is written under; throws for a name that is not its table's.
QString selectionFile(const Selection& selection) {
  checkTableName(selection.table);
  // For table customer, "CUSTOMER.DB" is accepted and keeps its spelling, an empty name gives
  // "customer.db", and "other.db" throws.
  if (!selection.fileName.isEmpty() && selection.fileName.compare(fileName(selection.table), Qt::CaseInsensitive) != 0)
    fail(QStringLiteral("not a file of table %1: %2").arg(selection.table, selection.fileName));
  return selection.fileName.isEmpty() ? fileName(selection.table) : selection.fileName;
}

// Writes the selection's table into the empty file at path; answers the rows written.
qint64 writeInto(db::Connection& source, const QString& path, const Selection& selection) {
  // Read before the file is opened, so an unknown table fails with nothing written.
  const QList<db::Column> columns = sourceColumns(source, selection.table);
  Writer w(path);
  QStringList defs;
  for (const db::Column& c : columns) {
    const QString type = safeType(c.declaredType);
    defs << (type.isEmpty() ? common::QuoteIdentifier(c.name) : common::QuoteIdentifier(c.name) + QLatin1Char(' ') + type);
  }
  // One transaction holds the table and all its rows; otherwise each insert would be committed,
  // and synced, by itself.
  exec(w.get(), QStringLiteral("BEGIN"));
  exec(w.get(), QStringLiteral("CREATE TABLE %1 (%2)").arg(common::QuoteIdentifier(selection.table), defs.join(QStringLiteral(", "))));
  // The new table has no key, so SQLite numbers the rows in the order they are inserted. The
  // selection's orderBy thereby fixes the order in which Table later reads them by rowid.
  const qint64 rows = copyRows(source, w.get(), columns, selection, QStringLiteral("INSERT"));
  exec(w.get(), QStringLiteral("COMMIT"));
  return rows;
}

// Merges the selected customers into a copy (at path, empty) of the package table at from.
void mergeInto(db::Connection& source, const QString& from, const QString& path, const Selection& customers) {
  const QList<db::Column> columns = sourceColumns(source, customers.table);
  copyBytes(from, path);
  Writer w(path);
  exec(w.get(), QStringLiteral("BEGIN"));
  // writeInto creates no key, and INSERT OR REPLACE needs a unique index to notice an id already
  // there. IF NOT EXISTS allows a second merge into the same file. If the file holds an id twice,
  // creating the index throws.
  exec(w.get(), QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (id)")
                    .arg(common::QuoteIdentifier(customers.table + QStringLiteral("_id")), common::QuoteIdentifier(customers.table)));
  // A replaced row is deleted and inserted under a new rowid, so it moves to the end: a file with
  // ids 1, 2, 3 merged with 2 and 4 reads as 1, 3, 2, 4.
  copyRows(source, w.get(), columns, customers, QStringLiteral("INSERT OR REPLACE"));
  exec(w.get(), QStringLiteral("COMMIT"));
}

// EXISTS stops at the first match and always gives one row, holding 0 or 1.
bool selectsAny(db::Connection& source, const Selection& s) {
  Statement any(source.raw(), QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1%2)")
                                  .arg(common::QuoteIdentifier(s.table), s.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + s.where));
  any.bind(s.params);
  return any.step() == SQLITE_ROW && sqlite3_column_int(any.get(), 0) != 0;
}

}  // namespace

qint64 writeTable(db::Connection& source, const QString& folder, const Selection& selection,
                  const std::function<void(const QString& path)>& finish) {
  const QString name = selectionFile(selection);
  files::UnfinishedFile file(folder, name);
  const qint64 rows = writeInto(source, file.path(), selection);
  files::reachStep("written", name);
  // writeInto has closed its connection by now, so finish may open or change the file. An
  // exception from it skips publish, and an earlier file of that name stays.
  if (finish) finish(file.path());
  file.publish();
  return rows;
}

void mergeCustomers(db::Connection& source, const QString& folder, const Selection& customers) {
  // Without this return, the fallback at the end could replace the file with an empty customer
  // table.
  if (!selectsAny(source, customers)) return;
  const QString name = fileName(customers.table);
  try {
    // The file must be what writeTable made: a table of the same columns, nothing else.
    if (!Table::open(folder, customers.table)) fail(QStringLiteral("no package table"));
    // Merged into a copy that takes the name only when whole, as writeTable writes.
    files::UnfinishedFile file(folder, name);
    mergeInto(source, QDir(folder).filePath(name), file.path(), customers);
    file.publish();
    return;
  } catch (const std::exception&) {
    // Written anew below.
  }
  // Reached after any failure of the merge: no file, different columns, an id held twice. An
  // exception thrown here goes to the caller.
  writeTable(source, folder, customers);
}

// Members are initialised in the order the class declares them, so the remains of a cut set are
// removed before files_ starts the new one.
TableSet::TableSet(db::Connection& source, const QString& folder, const QString& operation)
    : source_(source), folder_(folder), removed_(files::removeCutSets(folder)), files_(folder, operation) {}

TableSet::~TableSet() = default;

qint64 TableSet::write(const Selection& selection, const std::function<void(const QString& path)>& finish) {
  const QString name = selectionFile(selection);
  files::UnfinishedFile& file = files_.add(name);
  const qint64 rows = writeInto(source_, file.path(), selection);
  files::reachStep("written", name);
  if (finish) finish(file.path());
  return rows;
}

void TableSet::mergeCustomers(const Selection& customers) {
  if (!selectsAny(source_, customers)) return;
  const QString name = fileName(customers.table);
  // Only a table this set wrote is merged into, and only while it is what write made.
  const QString written = files_.pathOf(name);
  // An empty path means that this set has no customer table yet.
  if (written.isEmpty() || !Table::openPath(written, customers.table)) {
    write(customers);
    return;
  }
  // take hands the earlier file to before, which frees the name for the new entry and holds the
  // file while mergeInto copies from it. Unlike the free mergeCustomers, a merge that fails here
  // is not written anew; the exception reaches the caller.
  const std::unique_ptr<files::UnfinishedFile> before = files_.take(name);
  mergeInto(source_, before->path(), files_.add(name).path(), customers);
}

void TableSet::publish() { files_.publish(); }

bool present(const QString& folder, const QString& table) {
  struct stat st {};
  // lstat looks at the name itself, so a dangling link or a folder of that name counts as present.
  // Table::open then refuses it, and Package reports the table as damaged.
  return ::lstat(QFile::encodeName(QDir(folder).filePath(fileName(table))).constData(), &st) == 0;
}

// Also releases the handle when openPath gives up part-way, since the unfinished Table is
// destroyed there.
Table::~Table() { sqlite3_close_v2(db_); }

std::unique_ptr<Table> Table::open(const QString& folder, const QString& table) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  // The name is checked before it becomes part of a path; unlike checkTableName, a bad one gives
  // nullptr instead of an exception.
  if (!plain.match(table).hasMatch()) return nullptr;
  return openPath(QDir(folder).filePath(fileName(table)), table);
}

std::unique_ptr<Table> Table::openAnyCase(const QString& folder, const QString& table) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  if (!plain.match(table).hasMatch()) return nullptr;
  // escape keeps the dot literal. For customer, "Customer.DB" matches and "customerXdb" does not;
  // if "customer.db" lies beside "Customer.DB", there are two matches and neither is opened.
  const QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(
      QRegularExpression(QStringLiteral("^%1\\z").arg(QRegularExpression::escape(fileName(table))), QRegularExpression::CaseInsensitiveOption));
  if (found.size() != 1) return nullptr;
  return openPath(QDir(folder).filePath(found.at(0)), table);
}

std::unique_ptr<Table> Table::openInDatabase(const QString& path, const QString& table) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  if (!plain.match(table).hasMatch()) return nullptr;
  // alone = false lets openPath pass over other tables, views and triggers, but an object bearing
  // the requested name must still be an ordinary table.
  return openPath(path, table, false);
}

// The checks build on each other: the kind of file, then the connection's restrictions, then the
// schema, and only then statements that read the table. A Table leaves this function only when all
// have passed.
std::unique_ptr<Table> Table::openPath(const QString& path, const QString& table, bool alone) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Table> t(new Table);
  t->name_ = table;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &t->db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK)
    return nullptr;
  try {
    // SQLite writes the setting now in force into on. Both the return code and that value are
    // tested, so a switch that did not take effect closes the file.
    int on = 0;
    if (sqlite3_db_config(t->db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) != SQLITE_OK || on != 1) return nullptr;
    if (sqlite3_db_config(t->db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on) != SQLITE_OK || on != 0) return nullptr;
    if (sqlite3_db_config(t->db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &on) != SQLITE_OK || on != 0) return nullptr;
    exec(t->db_, QStringLiteral("PRAGMA trusted_schema=OFF"));
    // Nothing but the one table and its indexes: a view or a trigger would run code of the file's
    // making whenever the table is read.
    Statement schema(t->db_, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema"));
    // For table customer, its own CREATE TABLE row sets found, and an index on customer is passed
    // over. A view named v ends the opening when alone is set; a view or virtual table named
    // customer ends it in either case.
    bool found = false;
    while (schema.step() == SQLITE_ROW) {
      const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 0)));
      const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 1)));
      const QString owner = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 2)));
      // SQLite stores NULL here for the indexes it makes itself; fromUtf8 turns the null pointer
      // into an empty string.
      const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(schema.get(), 3)));
      // A virtual table would hand the reading to a module of the file's choosing.
      if (type == QLatin1String("table") && name.compare(table, Qt::CaseInsensitive) == 0 &&
          sql.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
        found = true;
      else if (name.compare(table, Qt::CaseInsensitive) == 0 ||
               (alone && !(type == QLatin1String("index") && owner.compare(table, Qt::CaseInsensitive) == 0)))
        return nullptr;
    }
    // An empty file opens as a database without tables and is turned away here.
    if (!found) return nullptr;
    // Rows are read in the file's order, by rowid.
    Statement(t->db_, QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(common::QuoteIdentifier(table)));
    Statement check(t->db_, QStringLiteral("PRAGMA quick_check"));
    // quick_check answers a single row "ok" when it finds nothing wrong, and descriptions of the
    // problems otherwise, so the first row decides.
    if (check.step() != SQLITE_ROW || qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)), "ok") != 0)
      return nullptr;
    Statement info(t->db_, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
    info.bind({table});
    while (info.step() == SQLITE_ROW)
      t->columns_.append(db::Column{QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0))),
                                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1))).toUpper()});
    if (t->columns_.isEmpty()) return nullptr;
  } catch (const std::exception&) {
    // Errors thrown by Statement end as nullptr too, so callers have one failure to handle.
    return nullptr;
  }
  return t;
}

struct Package::Opened {
  QString table;
  std::unique_ptr<Table> opened;  // nullptr: the file fails its checks
};

// folder has been moved from by the time the body runs, so the loop must use folder_.
Package::Package(QString folder, const QStringList& tables) : folder_(std::move(folder)) {
  for (const QString& table : tables)
    if (present(folder_, table)) held_ << table;
}

Package::~Package() = default;

// Opens the held tables in order up to the first failure. The results stay in opened_, so later
// calls of table repeat no checks.
QString Package::damaged() {
  for (const QString& t : held_)
    if (!table(t)) return t;
  return {};
}

Table* Package::table(const QString& table) {
  if (!holds(table)) return nullptr;
  for (const Opened& o : opened_)
    if (o.table == table) return o.opened.get();
  // A failed opening is stored as nullptr as well, so a damaged file is checked once. The returned
  // pointer stays valid while opened_ grows, because the Table lies on the heap and only its owner
  // moves; it ends with the Package.
  opened_.push_back({table, Table::open(folder_, table)});
  return opened_.back().opened.get();
}

// Package columns ID, NAME, OLD against local columns name, id, city give id, name. The result may
// be empty, and rows throws on an empty list.
QStringList Table::sharedColumns(const QList<db::Column>& local) const {
  QStringList out;
  for (const db::Column& p : columns_)
    for (const db::Column& l : local)
      if (p.name.compare(l.name, Qt::CaseInsensitive) == 0) {
        out << l.name;
        break;
      }
  return out;
}

namespace {

// All rows of one read share the same names object; its order must be that of the statement's
// columns.
db::Row readRow(sqlite3_stmt* s, const std::shared_ptr<const db::ColumnSet>& names) {
  return db::Row(names, db::rowValues(s));
}

}  // namespace

// Each name has to be a column of the file, case ignored, before it goes into SQL. An empty list
// throws because a SELECT needs at least one column.
QStringList Table::quoted(const QStringList& columns) const {
  const auto known = [&](const QString& name) {
    for (const db::Column& c : columns_)
      if (c.name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  QStringList out;
  for (const QString& c : columns) {
    if (!known(c)) fail(QStringLiteral("no column %1 in %2.db").arg(c, name_));
    out << common::QuoteIdentifier(c);
  }
  if (out.isEmpty()) fail(QStringLiteral("no column to read"));
  return out;
}

std::vector<db::Row> Table::rows(const QStringList& columns, Filter filter, const QString& filterColumn, const QVariant& value) {
  QString sql = QStringLiteral("SELECT %1 FROM %2").arg(quoted(columns).join(QStringLiteral(", ")), common::QuoteIdentifier(name_));
  QVariantList params;
  if (filter != Filter::All) {
    // AtLeast on id with the value 100 gives WHERE id >= ? with 100 bound. A NULL value matches no
    // row under either filter, as SQL comparisons with NULL are never true.
    sql += QStringLiteral(" WHERE %1 %2 ?").arg(quoted({filterColumn}).at(0), filter == Filter::Equal ? "=" : ">=");
    params << value;
  }
  sql += QStringLiteral(" ORDER BY rowid");
  Statement st(db_, sql);
  st.bind(params);
  auto names = std::make_shared<const db::ColumnSet>(columns);
  std::vector<db::Row> out;
  while (st.step() == SQLITE_ROW) out.push_back(readRow(st.get(), names));
  return out;
}

// f runs while the statement is still open. An exception from f ends the reading and passes to the
// caller, with the statement finalized.
void Table::eachRow(const QStringList& columns, const std::function<void(const db::Row&)>& f) {
  Statement st(db_, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(quoted(columns).join(QStringLiteral(", ")), common::QuoteIdentifier(name_)));
  auto names = std::make_shared<const db::ColumnSet>(columns);
  while (st.step() == SQLITE_ROW) f(readRow(st.get(), names));
}

// Result column 0 is the value, column 1 the rowid. A value that occurs several times gets an
// entry for each row, and the rowids can be handed to rowsAt.
std::vector<std::pair<QString, qint64>> Table::keys(const QString& column) {
  Statement st(db_, QStringLiteral("SELECT %1, rowid FROM %2 ORDER BY rowid").arg(quoted({column}).at(0), common::QuoteIdentifier(name_)));
  std::vector<std::pair<QString, qint64>> out;
  auto names = std::make_shared<const db::ColumnSet>(QStringList{column});
  while (st.step() == SQLITE_ROW) out.emplace_back(db::valueText(readRow(st.get(), names).at(0)), sqlite3_column_int64(st.get(), 1));
  return out;
}

// Rowids 7, 3, 7 in a file without row 3 give row 7 twice, so the result can be shorter than the
// list and must not be matched to it by position.
std::vector<db::Row> Table::rowsAt(const QStringList& columns, const std::vector<qint64>& rowids) {
  std::vector<db::Row> out;
  if (rowids.empty()) return out;
  Statement st(db_, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(quoted(columns).join(QStringLiteral(", ")), common::QuoteIdentifier(name_)));
  auto names = std::make_shared<const db::ColumnSet>(columns);
  for (qint64 rowid : rowids) {
    // Does nothing on the first round; afterwards it is what allows the statement to be bound
    // again.
    sqlite3_reset(st.get());
    st.bind({rowid});
    if (st.step() == SQLITE_ROW) out.push_back(readRow(st.get(), names));
  }
  return out;
}

}  // namespace package

namespace package {

// A row with id 5, name "A" and an empty memo, with leaveOut {"ID"} and memos {"memo"}, gives name
// alone. A column left out keeps its value under updateRow and gets the table's default under
// insertRow.
RowValues PackageRowCopy(const db::Row& row, const QStringList& leaveOut, const QSet<QString>& memos) {
  RowValues out;
  const QStringList& names = row.columnNames();
  for (int i = 0; i < row.size(); ++i) {
    const QString& name = names.at(i);
    if (leaveOut.contains(name, Qt::CaseInsensitive)) continue;
    const QVariant v = row.at(i);
    // The lookup is exact, so the names in memos must be in lower case.
    if (memos.contains(name.toLower()) && db::valueText(v).isEmpty()) continue;
    out.append({name, v});
  }
  return out;
}

// A column found keeps its spelling and its place and only its value changes; otherwise the pair
// is appended.
void setValue(RowValues& values, const QString& column, const QVariant& value) {
  for (auto& [name, v] : values)
    if (name.compare(column, Qt::CaseInsensitive) == 0) {
      v = value;
      return;
    }
  values.append({column, value});
}

// One loop fills names, marks and params, so they stay aligned. values must not be empty, since
// SQLite accepts no empty column list.
void insertRow(db::Connection& c, const QString& table, const RowValues& values) {
  QStringList names, marks;
  QVariantList params;
  for (const auto& [name, v] : values) {
    names << common::QuoteIdentifier(name);
    marks << QStringLiteral("?");
    params << v;
  }
  c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(common::QuoteIdentifier(table), names.join(','), marks.join(',')), params);
}

void updateRow(db::Connection& c, const QString& table, const QVariant& id, const RowValues& values) {
  // An UPDATE with nothing to set is not valid SQL.
  if (values.isEmpty()) return;
  QStringList sets;
  QVariantList params;
  for (const auto& [name, v] : values) {
    sets << common::QuoteIdentifier(name) + QStringLiteral(" = ?");
    params << v;
  }
  // The id comes last because its ? stands in the WHERE after those of SET: name "A" and city "B"
  // for id 7 bind A, B, 7.
  params << id;
  c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(common::QuoteIdentifier(table), sets.join(',')), params);
}

// Wraps the file-local Statement so that the header can do with a forward declaration.
struct Inserter::Prepared {
  Prepared(sqlite3* db, const QString& sql) : statement(db, sql) {}
  Statement statement;
};

Inserter::Inserter(db::Connection& c, QString table) : c_(c), table_(std::move(table)) {}
// Defined here, where Prepared is complete, as destroying the unique_ptr members requires.
Inserter::~Inserter() = default;

void Inserter::insert(const RowValues& values) {
  QStringList names;
  QVariantList params;
  for (const auto& [name, v] : values) {
    names << common::QuoteIdentifier(name);
    params << v;
  }
  // The names in their order are the key, so the same columns in another order get a statement of
  // their own. Rows from which PackageRowCopy dropped empty memos also differ in their lists.
  const QString key = names.join(',');
  Prepared* p = nullptr;
  for (auto& [k, prepared] : prepared_)
    if (k == key) p = prepared.get();
  if (!p) {
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    prepared_.emplace_back(key, std::make_unique<Prepared>(
                                    c_.raw(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(common::QuoteIdentifier(table_), key, marks.join(','))));
    p = prepared_.back().second.get();
  }
  sqlite3_stmt* st = p->statement.get();
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  p->statement.bind(params);
  try {
    p->statement.step();
  } catch (...) {
    // Ends the failed statement before the exception leaves, so that it does not stay active on
    // the connection and can serve the next row.
    sqlite3_reset(st);
    throw;
  }
  sqlite3_reset(st);
}

}  // namespace package
