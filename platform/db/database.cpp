#include "database.h"
#include "diskfull.h"
#include "mapping.h"

#include "collation.h"
#include "numbers.h"
#include "writelog.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QHash>

#include <mutex>
#include <thread>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

namespace {

QString lowerAscii(const QString& s) {
  QString out = s;
  for (QChar& ch : out)
    if (ch.unicode() >= 'A' && ch.unicode() <= 'Z') ch = QChar(ch.unicode() + 32);
  return out;
}

[[noreturn]] void rethrow(const SQLite::Exception& e) { throw Error(e.what(), e.getErrorCode()); }

}  // namespace

bool Error::isBusy() const {
  int primary = code_ & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool isDiskFull(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e); error && (error->code() & 0xff) == SQLITE_FULL) return true;
  const std::string_view what = e.what();
  return what.find(sqlite3_errstr(SQLITE_FULL)) != std::string_view::npos ||
         what.find(std::strerror(ENOSPC)) != std::string_view::npos;
}

// The row count is asked of SQLite each time, since SQLite prepares a kept statement again after
// another connection changed the schema (a column added).
QVariantList rowValues(sqlite3_stmt* st) {
  const int n = sqlite3_column_count(st);
  QVariantList out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_INTEGER:
        out.append(QVariant(qint64(sqlite3_column_int64(st, i))));
        break;
      case SQLITE_FLOAT:
        out.append(QVariant(sqlite3_column_double(st, i)));
        break;
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        out.append(QVariant(QString::fromUtf8(text, sqlite3_column_bytes(st, i))));
        break;
      }
      case SQLITE_BLOB: {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(st, i));
        out.append(QVariant(QByteArray(blob, sqlite3_column_bytes(st, i))));
        break;
      }
      default:
        out.append(QVariant());
    }
  }
  return out;
}

int bindValue(sqlite3_stmt* st, int pos, const QVariant& v) {
  if (!v.isValid() || v.isNull()) return sqlite3_bind_null(st, pos);
  switch (v.typeId()) {
    case QMetaType::Bool:
      // Flags are stored as the texts "true"/"false" throughout the system.
      return sqlite3_bind_text(st, pos, v.toBool() ? "true" : "false", -1, SQLITE_STATIC);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return sqlite3_bind_int64(st, pos, static_cast<sqlite3_int64>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
      return sqlite3_bind_double(st, pos, v.toDouble());
    case QMetaType::QByteArray: {
      const QByteArray b = v.toByteArray();
      return sqlite3_bind_blob64(st, pos, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
    }
    default: {
      const QByteArray t = v.toString().toUtf8();
      return sqlite3_bind_text64(st, pos, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
  }
}

bool isNumericType(const QString& declared) {
  const QString t = declared.toUpper();
  return t.contains(QLatin1String("INT")) || t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) ||
         t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("DECIMAL"));
}

bool isIntegerType(const QString& declared) { return declared.toUpper().contains(QLatin1String("INT")); }

bool Column::isNumeric() const { return isNumericType(declaredType); }

bool Column::isInteger() const { return isIntegerType(declaredType); }

ColumnSet::ColumnSet(QStringList names) : names_(std::move(names)) {
  for (int i = 0; i < names_.size(); ++i) {
    const QString key = lowerAscii(names_[i]);
    if (!index_.contains(key)) index_.insert(key, i);
  }
}

int ColumnSet::indexOf(const QString& name) const { return index_.value(lowerAscii(name), -1); }

QVariant Row::value(const QString& name) const {
  if (!columns_) return {};
  const int i = columns_->indexOf(name);
  return i < 0 ? QVariant() : values_.value(i);
}

bool Row::isNull(const QString& name) const {
  const QVariant v = value(name);
  return !v.isValid() || v.isNull();
}

QString Row::text(const QString& name) const { return valueText(value(name)); }
double Row::real(const QString& name) const { return valueReal(value(name)); }
qint64 Row::integer(const QString& name) const { return valueInteger(value(name)); }

const QStringList& Row::columnNames() const {
  static const QStringList empty;
  return columns_ ? columns_->names() : empty;
}

QString valueText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return {};
  switch (v.typeId()) {
    case QMetaType::Double:
      return formatNumber(v.toDouble());
    case QMetaType::LongLong:
    case QMetaType::Int:
      return QString::number(v.toLongLong());
    case QMetaType::QByteArray:
      return QString::fromUtf8(v.toByteArray());
    default:
      return v.toString();
  }
}

double valueReal(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0.0;
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
      return v.toDouble();
    default: {
      auto d = parseNumber(valueText(v));
      return d ? *d : 0.0;
    }
  }
}

qint64 valueInteger(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0;
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
      return v.toLongLong();
    case QMetaType::Double:
      return qint64(v.toDouble());
    default: {
      auto d = parseNumber(valueText(v));
      return d ? qint64(*d) : 0;
    }
  }
}

void bindAll(SQLite::Statement& st, const QVariantList& params) {
  for (int i = 0; i < params.size(); ++i) {
    const QVariant& v = params[i];
    const int pos = i + 1;
    if (!v.isValid() || v.isNull()) {
      st.bind(pos);
      continue;
    }
    switch (v.typeId()) {
      case QMetaType::Bool:
        // Flags are stored as the texts "true"/"false" throughout the system.
        st.bind(pos, v.toBool() ? "true" : "false");
        break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
        st.bind(pos, static_cast<int64_t>(v.toLongLong()));
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        st.bind(pos, v.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        st.bind(pos, b.constData(), int(b.size()));
        break;
      }
      default:
        st.bind(pos, v.toString().toStdString());
    }
  }
}

QVariantList readRow(SQLite::Statement& st) {
  const int n = st.getColumnCount();
  QVariantList out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    SQLite::Column c = st.getColumn(i);
    switch (c.getType()) {
      case SQLITE_INTEGER:
        out.append(QVariant(qint64(c.getInt64())));
        break;
      case SQLITE_FLOAT:
        out.append(QVariant(c.getDouble()));
        break;
      case SQLITE_TEXT:
        out.append(QVariant(QString::fromUtf8(c.getText(), c.getBytes())));
        break;
      case SQLITE_BLOB:
        out.append(QVariant(QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes())));
        break;
      default:
        out.append(QVariant());
    }
  }
  return out;
}

namespace {
std::shared_ptr<const ColumnSet> columnsOf(SQLite::Statement& st) {
  QStringList names;
  for (int i = 0; i < st.getColumnCount(); ++i) names << QString::fromUtf8(st.getColumnName(i));
  return std::make_shared<const ColumnSet>(std::move(names));
}

std::shared_ptr<const ColumnSet> columnsOf(sqlite3_stmt* st) {
  QStringList names;
  for (int i = 0; i < sqlite3_column_count(st); ++i) names << QString::fromUtf8(sqlite3_column_name(st, i));
  return std::make_shared<const ColumnSet>(std::move(names));
}

[[noreturn]] void fail(sqlite3* db, int rc) { throw Error(sqlite3_errmsg(db), rc); }

// bindAll's values on a statement of our own.
void bindValues(sqlite3* db, sqlite3_stmt* st, const QVariantList& params) {
  for (int i = 0; i < params.size(); ++i)
    if (const int rc = bindValue(st, i + 1, params[i]); rc != SQLITE_OK) fail(db, rc);
}

// The statements of a connection's recent texts, prepared once and put back reset after each call
// that ended well: a posting runs the same few dozen texts every time, and preparing them anew was a
// good part of the time a writer holds the write lock. SQLite prepares a kept statement again by
// itself when the schema changed. A text in use is taken out, so a nested call of the same text
// prepares its own.
class KeptStatements {
 public:
  ~KeptStatements() { clear(); }
  // Null for a text without a statement (blank or a comment).
  sqlite3_stmt* take(sqlite3* db, const std::string& sql) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->first != sql) continue;
        sqlite3_stmt* st = it->second;
        kept_.erase(std::next(it).base());
        return st;
      }
    }
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) fail(db, rc);
    return st;
  }
  // Reset ends its read at once; a statement that failed is finalized.
  void giveBack(std::string sql, sqlite3_stmt* st, bool ok) {
    if (!st) return;
    if (!ok || sqlite3_reset(st) != SQLITE_OK || sqlite3_clear_bindings(st) != SQLITE_OK) {
      sqlite3_finalize(st);
      return;
    }
    sqlite3_stmt* dropped = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (kept_.size() >= kKept) {
        dropped = kept_.front().second;
        kept_.erase(kept_.begin());
      }
      kept_.emplace_back(std::move(sql), st);
    }
    sqlite3_finalize(dropped);
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [sql, st] : kept_) sqlite3_finalize(st);
    kept_.clear();
  }

 private:
  static constexpr size_t kKept = 128;
  std::mutex mutex_;
  std::vector<std::pair<std::string, sqlite3_stmt*>> kept_;  // most recent last
};

// One call's statement with its values bound, kept again when the call ended without an error.
class Lease {
 public:
  Lease(KeptStatements& kept, sqlite3* db, const QString& sql, const QVariantList& params)
      : kept_(kept), db_(db), sql_(sql.toStdString()), st_(kept.take(db, sql_)) {
    if (!st_) return;
    try {
      bindValues(db_, st_, params);
    } catch (...) {
      // The destructor does not run for a constructor that throws: the statement goes back here,
      // finalized, or the connection's close would find it still open.
      kept_.giveBack(std::move(sql_), std::exchange(st_, nullptr), false);
      throw;
    }
  }
  ~Lease() { kept_.giveBack(std::move(sql_), st_, done_); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  // True with a row, false when done; throws on an error.
  bool step() {
    if (!st_) return false;
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, rc);
  }
  sqlite3_stmt* get() const { return st_; }
  void done() { done_ = true; }

 private:
  KeptStatements& kept_;
  sqlite3* db_;
  std::string sql_;
  sqlite3_stmt* st_;
  bool done_ = false;
};
}  // namespace

namespace {
// SQLite counts every allocation under one process-wide mutex unless told not to; with a
// session thread per client that mutex, not the disk, set the pace of the writers.
const struct MemoryCountingOff {
  MemoryCountingOff() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }
} kMemoryCountingOff;
}  // namespace

struct Connection::Extras {
  std::unique_ptr<PinyinCollation> pinyin;
  KeptStatements kept;
};

Connection::Connection(const QString& path, OpenMode mode, int busyTimeoutMs)
    : path_(path), extras_(std::make_unique<Extras>()) {
  int flags = SQLite::OPEN_FULLMUTEX;
  switch (mode) {
    case OpenMode::ReadOnly:
      flags |= SQLite::OPEN_READONLY;
      break;
    case OpenMode::ReadWrite:
      flags |= SQLite::OPEN_READWRITE;
      break;
    case OpenMode::Create:
      flags |= SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
      break;
  }
  try {
    db_ = std::make_unique<SQLite::Database>(path.toStdString(), flags, busyTimeoutMs);
    if (mode != OpenMode::ReadOnly) {
      // An acknowledged write must survive a power cut.
      db_->exec("PRAGMA journal_mode=WAL");
      db_->exec("PRAGMA synchronous=FULL");
    }
    // The original engine's LIKE told upper from lower case.
    db_->exec("PRAGMA case_sensitive_like=ON");
    db_->exec("PRAGMA foreign_keys=OFF");
    // The two-argument fts3_tokenizer() registers any address as code; nothing here uses it.
    sqlite3_db_config(db_->getHandle(), SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  } catch (const SQLite::Exception& e) {
    rethrow(e);
  }
  extras_->pinyin = std::make_unique<PinyinCollation>();
  extras_->pinyin->registerOn(raw(), kPinyinCollation);
}

Connection::~Connection() {
  // Every statement is finalized before the handle closes.
  extras_->kept.clear();
}

SQLite::Database& Connection::handle() { return *db_; }
sqlite3* Connection::raw() { return db_->getHandle(); }

int Connection::exec(const QString& sql, const QVariantList& params) {
  unmapForWriting(*this);
  Lease st(extras_->kept, raw(), sql, params);
  while (st.step()) {
  }
  st.done();
  return sqlite3_changes(raw());
}

void Connection::execScript(const QString& sql) {
  try {
    db_->exec(sql.toStdString());
  } catch (const SQLite::Exception& e) {
    rethrow(e);
  }
}

std::vector<Row> Connection::query(const QString& sql, const QVariantList& params) {
  unmapForWriting(*this);
  Lease st(extras_->kept, raw(), sql, params);
  std::vector<Row> rows;
  std::shared_ptr<const ColumnSet> cols;
  while (st.step()) {
    // Named after the first step: SQLite prepares a kept statement again there when the schema changed.
    if (!cols) cols = columnsOf(st.get());
    rows.emplace_back(cols, rowValues(st.get()));
  }
  st.done();
  return rows;
}

std::optional<Row> Connection::queryOne(const QString& sql, const QVariantList& params) {
  unmapForWriting(*this);
  Lease st(extras_->kept, raw(), sql, params);
  std::optional<Row> row;
  if (st.step()) row.emplace(columnsOf(st.get()), rowValues(st.get()));
  st.done();
  return row;
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
  auto r = queryOne(sql, params);
  return r ? r->at(0) : QVariant();
}

QStringList Connection::resultColumns(const QString& sql) {
  try {
    SQLite::Statement st(*db_, sql.toStdString());
    return columnsOf(st)->names();
  } catch (const SQLite::Exception& e) {
    rethrow(e);
  }
}

void Connection::backupTo(const QString& targetPath) {
  sqlite3* target = nullptr;
  const QByteArray file = targetPath.toUtf8();
  int rc = sqlite3_open_v2(file.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_backup* b = sqlite3_backup_init(target, "main", raw(), "main");
    if (b) {
      // Copy in steps so that writers of the source are not blocked for the whole copy.
      do {
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
      } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
      sqlite3_backup_finish(b);
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    } else {
      rc = sqlite3_errcode(target);
    }
  }
  const std::string message = target ? sqlite3_errmsg(target) : "cannot open the backup target";
  sqlite3_close_v2(target);
  if (rc != SQLITE_OK) throw Error("backup to " + targetPath.toStdString() + " failed: " + message, rc);
}

qint64 Connection::lastInsertRowId() const { return db_->getLastInsertRowid(); }

bool Connection::inTransaction() const { return sqlite3_get_autocommit(db_->getHandle()) == 0; }

bool Connection::hasTable(const QString& table) {
  return scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') AND name = ? COLLATE NOCASE",
                {table})
             .toLongLong() > 0;
}

QList<Column> Connection::tableColumns(const QString& table) {
  QList<Column> out;
  // pragma_table_info takes the name as an argument, so the table name is bound, never spliced.
  for (const Row& r : query("SELECT name, type FROM pragma_table_info(?)", {table}))
    out.append(Column{r.text("name"), r.text("type").toUpper()});
  return out;
}

namespace {
// A writer's turn among the file's writers in this process (writelog.h): taken before BEGIN
// IMMEDIATE, given back once the transaction has ended, by the transaction that took it.
struct Turn {
  std::shared_ptr<WriterGate> gate;
  std::thread::id thread;
};
std::mutex turnsMutex;
QHash<const Transaction*, Turn> turns;

void takeTurn(const Transaction* t, Connection& c) {
  std::shared_ptr<WriterGate> gate = writerGateOf(c.path());
  if (!gate || !gate->enter(10000)) return;  // past that, SQLite's own wait decides
  std::lock_guard<std::mutex> lock(turnsMutex);
  turns.insert(t, Turn{std::move(gate), std::this_thread::get_id()});
}

void giveTurn(const Transaction* t) {
  Turn turn;
  {
    std::lock_guard<std::mutex> lock(turnsMutex);
    turn = turns.take(t);
  }
  if (turn.gate) turn.gate->leave(turn.thread);
}
}  // namespace

Transaction::Transaction(Connection& c, Kind kind) : c_(c) {
  // Dropped before the wait for the turn, so that no writer waits for this one's unmapping.
  unmapForWriting(c_);
  if (kind == Kind::Immediate && !c_.inTransaction()) takeTurn(this, c_);
  try {
    c_.execScript(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  } catch (...) {
    giveTurn(this);
    throw;
  }
  active_ = true;
}

Transaction::~Transaction() {
  if (active_) {
    try {
      c_.execScript("ROLLBACK");
    } catch (...) {
      // The connection rolled back already (a failed COMMIT or a lost file): nothing left to undo.
    }
    giveTurn(this);
  }
}

void Transaction::commit() {
  c_.execScript("COMMIT");
  active_ = false;
  giveTurn(this);
}

void Transaction::rollback() {
  if (!active_) return;
  active_ = false;
  struct Give {
    const Transaction* t;
    ~Give() { giveTurn(t); }
  } give{this};
  c_.execScript("ROLLBACK");
}

Cursor::Cursor(Connection& c, const QString& sql, const QVariantList& params) {
  try {
    st_ = std::make_unique<SQLite::Statement>(c.handle(), sql.toStdString());
    bindAll(*st_, params);
    columns_ = columnsOf(*st_);
  } catch (const SQLite::Exception& e) {
    rethrow(e);
  }
}

Cursor::~Cursor() = default;

bool Cursor::next() {
  try {
    return st_->executeStep();
  } catch (const SQLite::Exception& e) {
    rethrow(e);
  }
}

Row Cursor::row() const { return Row(columns_, readRow(*st_)); }

QString Cursor::storageClass(int i) const {
  switch (st_->getColumn(i).getType()) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

QString Cursor::declaredType(int i) const {
  try {
    const char* d = st_->getColumnDeclaredType(i);
    return d ? QString::fromUtf8(d).toUpper() : QString();
  } catch (const SQLite::Exception&) {
    return {};
  }
}

}  // namespace db
