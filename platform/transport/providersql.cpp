#include "providersql.h"

#include "errors.h"
#include "frame.h"

#include <sqlite3.h>

#include <QHash>
#include <QSet>

#include <cctype>
#include <memory>
#include <optional>
#include <utility>

namespace transport {

namespace {

bool sameName(const char* a, const char* b) { return a && b && sqlite3_stricmp(a, b) == 0; }

// What the authorizer of one client statement knows.
struct AuthorizerState {
  const WriteDecision* writes = nullptr;  // null for a reader: its writes fall to the read-only test
  // While the statement is first prepared a refused write is only noted, so that the checks of the
  // request's form still run; when SQLite prepares again while stepping, it is denied.
  bool enforcing = false;
  bool writeRefused = false;
  QList<WrittenColumn> written{};  // the writes allowed, for the decision's guard
  bool server = false;           // the server's own statements run meanwhile (ClientStatement::asServer)
};

bool schemaTable(const char* table) {
  return sameName(table, "sqlite_master") || sameName(table, "sqlite_schema") || sameName(table, "sqlite_temp_master") ||
         sameName(table, "sqlite_temp_schema");
}

int decideWrite(AuthorizerState& s, WriteOp op, const char* table, const char* column) {
  if (!s.writes) return SQLITE_OK;
  // SQLite asks about an update of the schema table when a statement first uses a table-valued
  // function such as json_each; a client's own write to it SQLite refuses (writable_schema is denied).
  if (op == WriteOp::Update && schemaTable(table)) return SQLITE_OK;
  const bool allowed = s.writes->allows && s.writes->allows(op, QString::fromUtf8(table), QString::fromUtf8(column));
  if (allowed) {
    if (!s.enforcing) s.written.append({op, QString::fromUtf8(table), QString::fromUtf8(column)});
    return SQLITE_OK;
  }
  s.writeRefused = true;
  return s.enforcing ? SQLITE_DENY : SQLITE_OK;
}

// Functions that reach the engine itself rather than the data: loading code, registering a tokenizer
// by address (the one-argument form hands out an address), fts5's pointer handshake. No statement of
// the client needs them.
bool deniedFunction(const char* name) {
  return sameName(name, "load_extension") || sameName(name, "fts3_tokenizer") || sameName(name, "fts5");
}

// The statement's first word, past blanks and comments, upper-cased.
QByteArray firstWord(const QByteArray& text) {
  qsizetype i = 0;
  for (;;) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (text.mid(i, 2) == "--") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text.mid(i, 2) == "/*") {
      const qsizetype end = text.indexOf("*/", i + 2);
      i = end < 0 ? text.size() : end + 2;
    } else {
      break;
    }
  }
  qsizetype j = i;
  while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
  return text.mid(i, j - i).toUpper();
}

int authorize(void* state, int action, const char* a, const char* b, const char*, const char*) {
  AuthorizerState& s = *static_cast<AuthorizerState*>(state);
  if (s.server) return SQLITE_OK;
  switch (action) {
    case SQLITE_ATTACH:  // also what VACUUM (INTO a file) does
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_ANALYZE:  // creates the sqlite_stat tables
    case SQLITE_REINDEX:
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      return deniedFunction(b) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_READ:
      // No password hash ever leaves the server: the column reads as NULL, also inside WHERE.
      // The text-message gateway's password (table smsaccount) stays on the server the same way.
      return (sameName(a, "userinfo") && sameName(b, "f_password")) || sameName(a, "smsaccount") ? SQLITE_IGNORE : SQLITE_OK;
    case SQLITE_UPDATE:
      if ((sameName(a, "userinfo") && sameName(b, "f_password")) || sameName(a, "smsaccount")) return SQLITE_DENY;
      return decideWrite(s, WriteOp::Update, a, b);
    case SQLITE_INSERT:
      // A new user row would carry a password of the client's choosing; users are added by the server.
      if (sameName(a, "userinfo") || sameName(a, "smsaccount")) return SQLITE_DENY;
      return decideWrite(s, WriteOp::Insert, a, nullptr);
    case SQLITE_DELETE:
      if (sameName(a, "smsaccount")) return SQLITE_DENY;
      return decideWrite(s, WriteOp::Delete, a, nullptr);
    default:
      return SQLITE_OK;
  }
}

// The authorizer stays on from prepare to finalize: SQLite may prepare again while stepping.
class AuthorizerScope {
 public:
  AuthorizerScope(sqlite3* db, AuthorizerState* state) : db_(db) { sqlite3_set_authorizer(db_, authorize, state); }
  ~AuthorizerScope() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
  AuthorizerScope(const AuthorizerScope&) = delete;
  AuthorizerScope& operator=(const AuthorizerScope&) = delete;

 private:
  sqlite3* db_;
};

[[noreturn]] void throwSqlite(sqlite3* db, int rc) {
  const QString message = QString::fromUtf8(sqlite3_errmsg(db));
  // A denied function is reported as a plain error, with SQLite's "not authorized" text.
  if ((rc & 0xff) == SQLITE_ERROR && message.startsWith(QLatin1String("not authorized"))) rc = SQLITE_AUTH;
  switch (rc & 0xff) {
    case SQLITE_AUTH:
      throw RequestError(kind::Refused, QStringLiteral("statement not allowed: ") + message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw RequestError(kind::Busy, message);
    default:
      throw RequestError(kind::Sql, message);
  }
}

void bindValue(sqlite3* db, sqlite3_stmt* st, int pos, const QVariant& v) {
  if (const int rc = db::bindValue(st, pos, v); rc != SQLITE_OK) throwSqlite(db, rc);
}

struct Finalizer {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

// One client statement, guarded from prepare to finalize. writes: what a writing statement may
// change; null for a reader, which its caller tests to be read-only before stepping it.
class ClientStatement {
 public:
  ClientStatement(db::Connection& c, const QString& sql, const QVariantList& params, const WriteDecision* writes)
      : db_(c.raw()), state_{writes}, guard_(db_, &state_) {
    // SQLite would stop reading at the NUL and run the part before it.
    if (sql.contains(QChar(0))) throw RequestError(kind::Invalid, QStringLiteral("the statement holds a NUL character"));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &raw, &tail);
    st_.reset(raw);
    if (rc != SQLITE_OK) throwSqlite(db_, rc);
    if (!st_) throw RequestError(kind::Invalid, QStringLiteral("empty statement"));
    refuseTrailingStatement(text.constData() + text.size(), tail);
    const int wanted = sqlite3_bind_parameter_count(st_.get());
    if (wanted != params.size())
      throw RequestError(kind::Invalid, QStringLiteral("the statement takes %1 parameters, %2 given")
                                            .arg(wanted)
                                            .arg(params.size()));
    // SQLite asks the authorizer only about the indexes REINDEX rebuilds, so one without any would pass.
    if (firstWord(text) == "REINDEX") throw RequestError(kind::Refused, QStringLiteral("statement not allowed: REINDEX"));
    if (state_.writeRefused)
      throw RequestError(kind::Refused, writes->refusal.isEmpty() ? QStringLiteral("statement not allowed: write refused")
                                                                 : writes->refusal);
    state_.enforcing = true;
    for (int i = 0; i < params.size(); ++i) bindValue(db_, st_.get(), i + 1, params[i]);
  }

  sqlite3_stmt* get() const { return st_.get(); }
  sqlite3* db() const { return db_; }
  const QList<WrittenColumn>& written() const { return state_.written; }

  // The server's own statements on the connection while this one is prepared and not yet stepped.
  template <typename F>
  void asServer(F&& f) {
    struct Back {
      bool& flag;
      ~Back() { flag = false; }
    } back{state_.server};
    state_.server = true;
    f();
  }

  bool step() {
    const int rc = sqlite3_step(st_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwSqlite(db_, rc);
  }

 private:
  // Only blanks, comments and semicolons may follow the first statement.
  void refuseTrailingStatement(const char* end, const char* rest) {
    while (rest && rest < end) {
      sqlite3_stmt* extra = nullptr;
      const char* next = nullptr;
      const int rc = sqlite3_prepare_v2(db_, rest, int(end - rest), &extra, &next);
      const bool more = extra != nullptr || rc != SQLITE_OK;
      sqlite3_finalize(extra);
      if (more) throw RequestError(kind::Invalid, QStringLiteral("only one statement per request"));
      if (!next || next <= rest) break;
      rest = next;
    }
  }

  sqlite3* db_;
  AuthorizerState state_;
  AuthorizerScope guard_;  // declared before st_: the statement is finalized while still guarded
  std::unique_ptr<sqlite3_stmt, Finalizer> st_;
};

QVariant columnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      return QVariant(qint64(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      return QVariant(QByteArray(p, sqlite3_column_bytes(st, i)));
    }
    default:
      return QVariant();
  }
}

QString storageClass(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return QStringLiteral("INTEGER");
    case SQLITE_FLOAT:
      return QStringLiteral("REAL");
    case SQLITE_BLOB:
      return QStringLiteral("BLOB");
    default:
      return QStringLiteral("TEXT");
  }
}

QString quoteName(const QString& name) {
  QString q = name;
  q.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// Steps one guarded SELECT; columns typed as ResultColumn says; perRow(statement, count, typed) for
// each row, typed being true once every column has its final type (columns holds them meanwhile).
template <typename PerRow>
QList<ResultColumn> readRows(db::Connection& c, const QString& sql, const QVariantList& params, PerRow perRow,
                             QList<ResultColumn>* typing = nullptr) {
  ClientStatement st(c, sql, params, nullptr);
  const int n = sqlite3_column_count(st.get());
  if (n == 0 || !sqlite3_stmt_readonly(st.get()))
    throw RequestError(kind::Invalid, QStringLiteral("only a SELECT may be opened"));
  QList<ResultColumn> local;
  QList<ResultColumn>& columns = typing ? *typing : local;
  columns.clear();
  QList<bool> typed(n, false);
  for (int i = 0; i < n; ++i) {
    const char* declared = sqlite3_column_decltype(st.get(), i);
    ResultColumn col{QString::fromUtf8(sqlite3_column_name(st.get(), i)), QString()};
    if (declared && *declared) {
      col.type = QString::fromUtf8(declared).toUpper();
      typed[i] = true;
    }
    columns.append(col);
  }
  int untyped = int(typed.count(false));
  while (st.step()) {
    for (int i = 0; untyped > 0 && i < n; ++i) {
      if (typed[i]) continue;
      const int t = sqlite3_column_type(st.get(), i);
      if (t != SQLITE_NULL) {
        columns[i].type = storageClass(t);
        typed[i] = true;
        --untyped;
      }
    }
    perRow(st.get(), n, untyped == 0);
  }
  if (untyped > 0)
    for (int i = 0; i < n; ++i)
      if (!typed[i]) columns[i].type = QStringLiteral("TEXT");
  return columns;
}

void encodeColumn(CborWriter& w, sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      w.append(qint64(sqlite3_column_int64(st, i)));
      break;
    case SQLITE_FLOAT:
      w.append(sqlite3_column_double(st, i));
      break;
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      const int size = sqlite3_column_bytes(st, i);
      // Text stored with broken UTF-8 goes out with replacement characters, as it reads into a QString.
      if (QByteArrayView(p, size).isValidUtf8())
        w.appendText(p, size);
      else
        w.appendText(QString::fromUtf8(p, size));
      break;
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      w.appendBytes(p, sqlite3_column_bytes(st, i));
      break;
    }
    default:
      w.appendNull();
  }
}

}  // namespace

QueryResult GuardedReader::read(const QString& sql, const QVariantList& params) {
  QueryResult result;
  result.columns = readRows(c_, sql, params, [&](sqlite3_stmt* st, int n, bool) {
    QVariantList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i) row.append(columnValue(st, i));
    result.rows.append(std::move(row));
  });
  return result;
}

EncodedResult GuardedReader::readEncoded(const QString& sql, const QVariantList& params, qsizetype batchRows,
                                         qsizetype batchBytes) {
  EncodedResult result;
  streamEncoded(sql, params, batchRows, batchBytes,
                [&](const QList<ResultColumn>& columns, bool, EncodedBatch&& batch, bool last) {
                  result.batches.append(std::move(batch));
                  if (last) result.columns = columns;
                });
  return result;
}

void GuardedReader::streamEncoded(const QString& sql, const QVariantList& params, qsizetype batchRows,
                                  qsizetype batchBytes, const EncodedSink& sink) {
  QList<ResultColumn> columns;
  EncodedBatch batch;
  std::optional<CborWriter> w(&batch.cbor);
  readRows(
      c_, sql, params,
      [&](sqlite3_stmt* st, int n, bool typed) {
        w->startArray(quint64(n));
        for (int i = 0; i < n; ++i) encodeColumn(*w, st, i);
        if (++batch.rows >= batchRows || w->size() >= batchBytes) {
          w.reset();
          sink(columns, typed, std::exchange(batch, {}), false);
          w.emplace(&batch.cbor);
        }
      },
      &columns);
  w.reset();
  sink(columns, true, std::move(batch), true);
}

std::vector<db::Row> GuardedReader::rows(const QString& sql, const QVariantList& params) {
  QueryResult r = read(sql, params);
  QStringList names;
  for (const ResultColumn& c : r.columns) names << c.name;
  auto columns = std::make_shared<const db::ColumnSet>(names);
  std::vector<db::Row> out;
  out.reserve(r.rows.size());
  for (QVariantList& values : r.rows) out.emplace_back(columns, std::move(values));
  return out;
}

WriteDecision WriteDecision::allowAll() {
  return {[](WriteOp, const QString&, const QString&) { return true; }, {}};
}

namespace {

// A failure of the account set's own statements answered as the client's request failing.
template <typename F>
void serverSql(F&& f) {
  try {
    f();
  } catch (const db::Error& e) {
    throw RequestError(e.isBusy() ? kind::Busy : kind::Sql, QString::fromUtf8(e.what()));
  }
}

// The transaction a guarded statement runs in: its own, or a savepoint inside the caller's.
class GuardedWrite {
 public:
  explicit GuardedWrite(db::Connection& c) : c_(c), nested_(c.inTransaction()) {
    serverSql([this] {
      if (nested_) c_.execScript("SAVEPOINT guarded_write");
      else own_.emplace(c_);
    });
  }
  ~GuardedWrite() {
    if (!nested_ || done_) return;  // its own transaction rolls back by itself
    try {
      c_.execScript("ROLLBACK TO guarded_write");
      c_.execScript("RELEASE guarded_write");
    } catch (...) {
      // The caller's transaction failed meanwhile; it rolls back whole.
    }
  }
  GuardedWrite(const GuardedWrite&) = delete;
  GuardedWrite& operator=(const GuardedWrite&) = delete;

  void commit() {
    serverSql([this] {
      if (nested_) c_.execScript("RELEASE guarded_write");
      else own_->commit();
    });
    done_ = true;
  }

 private:
  db::Connection& c_;
  const bool nested_;
  bool done_ = false;
  std::optional<db::Transaction> own_;
};

}  // namespace

qint64 executeClientSql(db::Connection& connection, const QString& sql, const QVariantList& params,
                        const WriteDecision& writes) {
  std::optional<GuardedWrite> guarded;  // outlives the statement: it ends when the authorizer is gone
  WriteDecision::AfterWrite after;
  qint64 changed = 0;
  {
    ClientStatement st(connection, sql, params, &writes);
    if (writes.guard && !st.written().isEmpty())
      st.asServer([&] {
        guarded.emplace(connection);
        serverSql([&] { after = writes.guard(st.written()); });
      });
    // sqlite3_changes keeps the count of the last statement that changed rows: a statement that
    // changed none (a DROP of nothing, a write that matched no row) must not repeat it.
    const sqlite3_int64 before = sqlite3_total_changes64(st.db());
    while (st.step()) {
    }
    if (!sqlite3_stmt_readonly(st.get()) && sqlite3_total_changes64(st.db()) != before) changed = sqlite3_changes64(st.db());
  }
  if (guarded) {
    if (after) {
      QString refusal;
      serverSql([&] { refusal = after(); });
      if (!refusal.isEmpty()) throw RequestError(kind::Refused, refusal);
    }
    guarded->commit();
  }
  return changed;
}

namespace {

// The table's own spelling of each column named in a row; anything else is refused.
class ColumnNames {
 public:
  ColumnNames(db::Connection& c, const QString& table) {
    for (const db::Column& col : c.tableColumns(table)) names_.insert(col.name.toLower(), col.name);
  }
  bool empty() const { return names_.isEmpty(); }
  QString resolve(const QString& table, const QString& name) const {
    const QString real = names_.value(name.toLower());
    if (real.isEmpty())
      throw RequestError(kind::Invalid, QStringLiteral("table %1 has no column %2").arg(table, name));
    return real;
  }

 private:
  QHash<QString, QString> names_;
};

QString describeKey(const QVariantMap& key) {
  QStringList parts;
  for (auto it = key.begin(); it != key.end(); ++it) parts << it.key() + QLatin1Char('=') + db::valueText(it.value());
  return parts.join(QLatin1String(", "));
}

void checkDistinct(const QVariantMap& m) {
  QSet<QString> seen;
  for (auto it = m.begin(); it != m.end(); ++it) seen.insert(it.key().toLower());
  if (seen.size() != m.size()) throw RequestError(kind::Invalid, QStringLiteral("a column is named twice"));
}

}  // namespace

namespace {

// The rows of one "apply" on one table: inserts for rows without a key, guarded updates for the others.
class ClientRowWriter {
 public:
  ClientRowWriter(db::Connection& connection, const QString& table, const WriteDecision& writes)
      : c_(connection), table_(table), target_(quoteName(table)), columns_(connection, table), writes_(writes) {}

  bool tableExists() const { return !columns_.empty(); }

  // Whether the row was written; a row with a key and nothing changed is passed over.
  bool apply(const ApplyRow& row) {
    checkDistinct(row.key);
    checkDistinct(row.changed);
    checkDistinct(row.original);
    if (!row.key.isEmpty()) return update(row);
    if (!row.original.isEmpty() || row.changed.isEmpty())
      throw RequestError(kind::Invalid, QStringLiteral("an updated row needs its key"));
    insert(row.changed);
    return true;
  }

 private:
  QString column(const QString& name) const { return quoteName(columns_.resolve(table_, name)); }

  void insert(const QVariantMap& changed) {
    QStringList names, marks;
    QVariantList values;
    for (auto it = changed.begin(); it != changed.end(); ++it) {
      names << column(it.key());
      marks << QStringLiteral("?");
      values << it.value();
    }
    executeClientSql(c_, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target_, names.join(','), marks.join(',')),
                     values, writes_);
  }

  bool update(const ApplyRow& row) {
    if (row.changed.isEmpty()) return false;
    QStringList sets, where;
    QVariantList setValues, whereValues;
    for (auto it = row.changed.begin(); it != row.changed.end(); ++it) {
      const QString name = column(it.key());
      sets << name + QStringLiteral(" = ?");
      setValues << it.value();
      // Only the changed columns are compared with what was read; others may have moved on.
      where << name + QStringLiteral(" IS ?");
      whereValues << originalOf(row, it.key());
    }
    QStringList keyWhere;
    QVariantList keyValues;
    for (auto it = row.key.begin(); it != row.key.end(); ++it) {
      keyWhere << column(it.key()) + QStringLiteral(" IS ?");
      keyValues << it.value();
    }
    const QString keyCondition = keyWhere.join(QLatin1String(" AND "));
    const qint64 changed = executeClientSql(
        c_,
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 AND %4")
            .arg(target_, sets.join(QLatin1String(", ")), keyCondition, where.join(QLatin1String(" AND "))),
        setValues + keyValues + whereValues, writes_);
    if (changed == 1) return true;
    if (changed > 1)
      throw RequestError(kind::Invalid,
                         QStringLiteral("the key %1 names %2 rows of %3").arg(describeKey(row.key)).arg(changed).arg(table_));
    throw conflict(row.key, keyCondition, keyValues);
  }

  QVariant originalOf(const ApplyRow& row, const QString& column) const {
    auto orig = row.original.constEnd();
    for (auto o = row.original.begin(); o != row.original.end(); ++o)
      if (o.key().compare(column, Qt::CaseInsensitive) == 0) orig = o;
    if (orig == row.original.constEnd())
      throw RequestError(kind::Invalid, QStringLiteral("no original value for column %1").arg(column));
    return orig.value();
  }

  // An update that met no row: the row is gone, or another user changed a compared column.
  RequestError conflict(const QVariantMap& key, const QString& keyCondition, const QVariantList& keyValues) {
    const qint64 present = GuardedReader(c_)
                               .read(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(target_, keyCondition), keyValues)
                               .rows.value(0)
                               .value(0)
                               .toLongLong();
    return RequestError(kind::Conflict, present ? QStringLiteral("record changed by another user: %1 %2").arg(table_, describeKey(key))
                                                : QStringLiteral("record deleted by another user: %1 %2").arg(table_, describeKey(key)));
  }

  db::Connection& c_;
  const QString& table_;
  const QString target_;
  const ColumnNames columns_;
  const WriteDecision& writes_;
};

}  // namespace

int applyClientRows(db::Connection& connection, const QString& table, const QList<ApplyRow>& rows,
                    const WriteDecision& writes) {
  if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
    throw RequestError(kind::Refused, QStringLiteral("statement not allowed: not authorized"));
  ClientRowWriter writer(connection, table, writes);
  if (!writer.tableExists()) throw RequestError(kind::Invalid, QStringLiteral("no such table: %1").arg(table));

  std::unique_ptr<db::Transaction> tx;
  serverSql([&] { tx = std::make_unique<db::Transaction>(connection); });
  int applied = 0;
  for (const ApplyRow& row : rows)
    if (writer.apply(row)) ++applied;
  serverSql([&] { tx->commit(); });
  return applied;
}

}  // namespace transport
