#include "tablecopy.h"

#include "customcolumns.h"
#include "package.h"

#include "common/addedcolumns.h"
#include "common/diskfull.h"
#include "common/exchange.h"
#include "common/exchangemarks.h"
#include "common/movementsums.h"
#include "common/record.h"
#include "common/sqltext.h"
#include "common/replies.h"
#include "common/rights.h"
#include "platform/archive/archive.h"
#include "platform/db/diskfull.h"
#include "platform/db/writelog.h"
#include "platform/transport/errors.h"
#include "platform/transport/frame.h"
#include "server/files/filenames.h"
#include "server/files/snapshot.h"
#include "server/files/unfinished.h"
#include "server/registry/hostcontext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace admin {

namespace {

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

std::function<void(const QString&)>& faultHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

void fault(const char* point) {
  if (faultHook()) faultHook()(QLatin1String(point));
}

// A failure as the log line and, for a full disk, the reply carry it.
QString failureText(const std::exception& e) {
  return db::isDiskFull(e) ? common::reply::kDiskFull : QString::fromUtf8(e.what());
}

}  // namespace

const std::vector<std::pair<QString, QString>>& TableCopyFiles() {
  static const std::vector<std::pair<QString, QString>> files{
      {"customer", "customer.db"},       {"customerbl", "customerbl.db"},   {"databaseset", "databaseset.DB"},
      {"detailcheck", "detailcheck.DB"}, {"employee", "employee.DB"},       {"goods", "goods.DB"},
      {"goodsinout", "goodsinout.DB"},   {"maincheck", "maincheck.DB"},     {"monthtable", "monthtable.db"},
      {"pay", "pay.DB"},                 {"rightinfo", "rightinfo.DB"},     {"store", "store.DB"},
      {"storegoods", "storegoods.DB"},   {"subchange", "subchange.db"},     {"subject", "subject.DB"},
      {"submonth", "submonth.db"},       {"systemparam", "systemparam.DB"}, {"systemset", "systemset.DB"},
      {"t_blob", "T_BLOB.DB"},           {"timebook", "timebook.DB"},       {"userinfo", "userinfo.DB"},
      {"userright", "userright.DB"},
  };
  return files;
}

bool backup(db::Connection& c, const QString& folder, QString* why, QString* reply) {
  QString current;
  try {
    // One snapshot for all tables, as a database backup is; the tables take their names together.
    package::TableSet set(c, folder, files::operation::kBackup);
    files::logRemoved(set.removed(), QStringLiteral("backup"));
    db::Transaction read(c, db::Transaction::Kind::Deferred);
    for (const auto& [table, file] : TableCopyFiles()) {
      current = file;
      package::Selection s;
      s.table = table;
      s.fileName = file;
      // The secrets go before the file takes its name.
      set.write(s, [&](const QString& path) { files::emptySecrets(path, table); });
    }
    current.clear();
    set.publish();
    read.commit();
    return true;
  } catch (const std::exception& e) {
    if (why) *why = QStringLiteral("%1: %2").arg(current, failureText(e));
    if (reply && db::isDiskFull(e)) *reply = common::reply::kDiskFull;
    return false;
  }
}

namespace {

// An SQLite file opened on its own, outside the account set's connections.
class File {
 public:
  // owner names the file in its failures; none for the candidate, whose failures are the reply's cause.
  File(const QString& path, int flags, const QString& owner = {}) : owner_(owner) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
      const QString why = message();
      sqlite3_close_v2(db_);
      db_ = nullptr;
      fail(QStringLiteral("cannot open %1: %2").arg(path, why));
    }
    // The candidate comes from outside: no code of its schema runs, nothing alters it behind us.
    int on = 0;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, &on);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on);
    sqlite3_busy_timeout(db_, 10000);
  }
  ~File() { sqlite3_close_v2(db_); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  sqlite3* get() { return db_; }
  QString message() const { return QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory"); }

  // The first column of every row, as text.
  QStringList texts(const QString& sql, const QVariantList& params = {}) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
      const QVariant& v = params.at(i);
      if (v.typeId() == QMetaType::UnknownType) {
        rc = sqlite3_bind_null(st, i + 1);
      } else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
      } else if (v.typeId() == QMetaType::Double) {
        rc = sqlite3_bind_double(st, i + 1, v.toDouble());
      } else if (v.typeId() == QMetaType::QByteArray) {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
      } else {
        const QByteArray b = v.toString().toUtf8();
        rc = sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
      }
    }
    QStringList out;
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) failed(rc);
    return out;
  }
  void exec(const QString& sql, const QVariantList& params = {}) { texts(sql, params); }

  // Every row, each column as text.
  std::vector<QStringList> rows(const QString& sql) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
    std::vector<QStringList> out;
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
          values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
        out.push_back(values);
      }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) failed(rc);
    return out;
  }

  // SQLite's failure in a person's words, SQLite's own after them; never the statement.
  [[noreturn]] void failed(int rc) const {
    const int primary = rc & 0xff;
    QString why = message();
    if (primary == SQLITE_NOTADB) why = QStringLiteral("not an account-set database: ") + why;
    if (primary == SQLITE_CORRUPT) why = QStringLiteral("damaged: ") + why;
    fail(owner_.isEmpty() ? why : owner_ + QStringLiteral(": ") + why);
  }

 private:
  QString owner_;
  sqlite3* db_ = nullptr;
};

// What integrity_check found, its first finding, one line for the log.
QString firstFinding(const QStringList& findings) {
  for (const QString& f : findings)
    for (const QString& line : f.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (!line.startsWith(QLatin1String("***"))) return line;
  return QStringLiteral("integrity_check found faults");
}

QStringList tableNames(const std::function<QStringList(const QString&)>& texts) {
  QStringList names = texts(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
  names.sort();
  return names;
}

// A fresh owner-only file in the backup folder that the restore works on; removed with its journals
// whatever happens.
class Staging {
 public:
  explicit Staging(const QDir& folder) {
    const QString base = files::kRestoreStagingPrefix + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 0;; ++n) {
      name_ = base + (n ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".gdb");
      path_ = folder.filePath(name_);
      const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
        return;
      }
      if (errno != EEXIST) fail(QStringLiteral("cannot create %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
    }
  }
  ~Staging() {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const QString& name() const { return name_; }
  const QString& path() const { return path_; }

 private:
  QString name_;
  QString path_;
};

// Copies a regular file, never through a link, over the (empty, owner-only) target.
void copyFile(const QString& from, const QString& to) {
  const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) fail(QStringLiteral("cannot open %1").arg(from));
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    fail(QStringLiteral("not a regular file: %1").arg(from));
  }
  const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    fail(QStringLiteral("cannot write %1").arg(to));
  }
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) ok = false;
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) fail(QStringLiteral("cannot copy %1").arg(from));
}

// What the candidate must hold, and its row counts for the check after the copy.
using RowCounts = QHash<QString, qint64>;

RowCounts rowCounts(const std::function<QStringList(const QString&)>& texts) {
  RowCounts counts;
  for (const QString& table : tableNames(texts))
    counts.insert(table, texts(QStringLiteral("SELECT count(*) FROM %1").arg(common::QuoteIdentifier(table))).value(0).toLongLong());
  return counts;
}

// The gateway's account stays the live one: a backup carries it emptied (in smsaccount, and in the
// settings row where an older set kept the password).
struct SmsAccounts {
  QStringList columns{};
  std::vector<db::Row> rows{};
  std::optional<QString> olderPassword{};
};

SmsAccounts liveSmsAccounts(db::Connection& live) {
  SmsAccounts out;
  for (const db::Column& c : live.tableColumns(QStringLiteral("smsaccount"))) out.columns << c.name;
  if (out.columns.isEmpty()) return out;
  QStringList quoted;
  for (const QString& c : out.columns) quoted << common::QuoteIdentifier(c);
  out.rows = live.query(QStringLiteral("SELECT %1 FROM smsaccount").arg(quoted.join(',')));
  if (const std::optional<db::Row> r = live.queryOne(QStringLiteral("SELECT f_value FROM systemset WHERE mkey = ? AND name = ?"),
                                                     {QStringLiteral("短信管理"), QStringLiteral("密码")}))
    out.olderPassword = r->text(QStringLiteral("f_value"));
  return out;
}

void carrySmsAccounts(File& f, const SmsAccounts& sms) {
  if (sms.columns.isEmpty()) return;
  QStringList quoted, marks;
  for (const QString& c : sms.columns) {
    quoted << common::QuoteIdentifier(c);
    marks << QStringLiteral("?");
  }
  f.exec(QStringLiteral("BEGIN"));
  f.exec(QStringLiteral("DELETE FROM smsaccount"));
  for (const db::Row& r : sms.rows)
    f.exec(QStringLiteral("INSERT INTO smsaccount (%1) VALUES (%2)").arg(quoted.join(','), marks.join(',')), r.values());
  if (sms.olderPassword)
    f.exec(QStringLiteral("UPDATE systemset SET f_value = ? WHERE mkey = ? AND name = ?"),
           {*sms.olderPassword, QStringLiteral("短信管理"), QStringLiteral("密码")});
  f.exec(QStringLiteral("COMMIT"));
}

// A table's definition as the comparison sees it: its columns by name, its table constraints and
// what follows the parentheses (WITHOUT ROWID, STRICT), each as its tokens.
struct TableShape {
  QHash<QString, QString> columns;  // column name → its whole definition
  QStringList constraints;          // sorted
  QString tail;
};

const QChar kJoin(0x1f);  // between the tokens of one item, where no token holds it

std::optional<TableShape> tableShape(const QString& sql) {
  const QStringList tokens = common::SqlTokens(sql);
  const qsizetype open = tokens.indexOf(QStringLiteral("("));
  if (open < 0) return std::nullopt;
  TableShape shape;
  QStringList item;
  int depth = 0;
  qsizetype i = open + 1;
  const auto take = [&] {
    if (item.isEmpty()) return;
    static const QStringList constraintWords{QStringLiteral("constraint"), QStringLiteral("primary"), QStringLiteral("unique"),
                                             QStringLiteral("check"), QStringLiteral("foreign")};
    if (constraintWords.contains(item.first()))
      shape.constraints << item.join(kJoin);
    else
      shape.columns.insert(item.first(), item.join(kJoin));
    item.clear();
  };
  for (; i < tokens.size(); ++i) {
    const QString& t = tokens.at(i);
    if (t == QLatin1String("(")) ++depth;
    if (t == QLatin1String(")")) {
      if (depth == 0) break;
      --depth;
    }
    if (t == QLatin1String(",") && depth == 0) {
      take();
      continue;
    }
    item << t;
  }
  if (i >= tokens.size()) return std::nullopt;
  take();
  shape.constraints.sort();
  shape.tail = tokens.mid(i + 1).join(kJoin);
  return shape;
}

// The objects of one schema: tables and indexes by lower-cased name, with their texts.
struct SchemaObject {
  QString type;
  QString name;
  QString table;
  qint64 rootpage = 0;
  QString sql;
  bool hasSql = false;
};
using Schema = QHash<QString, SchemaObject>;

// Every row of sqlite_schema; a name held twice (only a hand-edited schema can) fails.
Schema schemaOf(const std::function<std::vector<QStringList>(const QString&)>& rows) {
  Schema out;
  for (const QStringList& r : rows(QStringLiteral("SELECT type, name, tbl_name, rootpage, sql IS NOT NULL, coalesce(sql, '') FROM sqlite_schema"))) {
    const QString key = r.at(1).toLower();
    if (out.contains(key)) fail(QStringLiteral("%1 %2: a second object of that name").arg(r.at(0), r.at(1)));
    out.insert(key, {r.at(0), r.at(1), r.at(2).toLower(), r.at(3).toLongLong(), r.at(5), r.at(4) == QLatin1String("1")});
  }
  return out;
}

// What a session's opening adds to a set made before it, and may therefore be missing from an older
// set's snapshot: the staging adds them as the opening would.
bool openingAddsTable(const QString& table) {
  return table == QLatin1String("smsaccount") || table == QLatin1String(common::kMovementSumsTable);
}
bool openingAddsColumn(const QString& table, const QString& column) {
  for (const common::AddedColumn& a : common::kAddedColumns)
    if (table == QLatin1String(a.table) && column == QLatin1String(a.column)) return true;
  return false;
}

// A custom field's column as customcolumn adds it: "ABC<n>" TEXT or "ABCYF<n>"/"ABCYK<n>" REAL.
bool isCustomColumnItem(const QString& column, const QString& item) {
  const std::optional<QString> type = customColumnType(column.toUpper());
  return type && item == column + kJoin + type->toLower();
}

// Compares the candidate's table with the template's or, for a table the template lacks, the live
// set's (refs: those that hold it, the first the one that decides what may be missing). Throws naming
// the table and what differs.
void compareTable(const QString& table, const QString& sql, const std::vector<QString>& refs) {
  const auto refuse = [&](const QString& what) { fail(QStringLiteral("table %1: %2").arg(table, what)); };
  const std::optional<TableShape> have = tableShape(sql);
  if (!have) refuse(QStringLiteral("a definition this server cannot read"));
  std::vector<TableShape> shapes;
  for (const QString& ref : refs)
    if (std::optional<TableShape> s = tableShape(ref)) shapes.push_back(std::move(*s));
  if (shapes.empty()) refuse(QStringLiteral("no definition to compare with"));
  for (auto it = have->columns.cbegin(); it != have->columns.cend(); ++it) {
    const bool known = std::any_of(shapes.begin(), shapes.end(), [&](const TableShape& s) { return s.columns.value(it.key()) == it.value(); });
    if (known || isCustomColumnItem(it.key(), it.value())) continue;
    const bool named = std::any_of(shapes.begin(), shapes.end(), [&](const TableShape& s) { return s.columns.contains(it.key()); });
    refuse(QStringLiteral("%1 column %2").arg(named ? QStringLiteral("another definition of") : QStringLiteral("an unknown"), it.key()));
  }
  for (auto it = shapes.front().columns.cbegin(); it != shapes.front().columns.cend(); ++it) {
    if (have->columns.contains(it.key()) || openingAddsColumn(table, it.key())) continue;
    if (isCustomColumnItem(it.key(), it.value()) && !templateShipsColumn(table, it.key())) continue;
    refuse(QStringLiteral("no column ") + it.key());
  }
  if (std::none_of(shapes.begin(), shapes.end(), [&](const TableShape& s) { return s.constraints == have->constraints; }))
    refuse(QStringLiteral("other constraints"));
  if (std::none_of(shapes.begin(), shapes.end(), [&](const TableShape& s) { return s.tail == have->tail; }))
    refuse(QStringLiteral("another kind of table"));
}

// The movement sums as sets made before their quarter rows hold them: derived from the lines, so the
// staging drops them and fills the present form as the opening does.
bool isEarlierMovementSums(const QString& sql) {
  const std::optional<TableShape> have = tableShape(sql), earlier = tableShape(common::MovementSumsEarlierCreateSql());
  return have && earlier && have->columns == earlier->columns && have->constraints == earlier->constraints && have->tail == earlier->tail;
}

// Among the names of SQLite's own, only what SQLite makes itself: the index of a table's UNIQUE or
// PRIMARY KEY (no SQL text, on a table the template or the live set holds), AUTOINCREMENT's counters
// and ANALYZE's statistics as SQLite defines them. SQLite loads whatever such a row says, expressions
// and all.
void checkSqliteObject(const SchemaObject& o, const Schema& templ, const Schema& live) {
  const QString key = o.name.toLower();
  const auto refuse = [&](const QString& what) { fail(QStringLiteral("%1 %2: %3").arg(o.type, o.name, what)); };
  if (o.type == QLatin1String("index")) {
    static const QRegularExpression autoindex(QStringLiteral("^sqlite_autoindex_(.+)_[0-9]+$"));
    const QRegularExpressionMatch m = autoindex.match(key);
    if (!m.hasMatch() || m.captured(1) != o.table) refuse(QStringLiteral("a name of SQLite's own"));
    if (o.hasSql) refuse(QStringLiteral("a name of SQLite's own with a definition"));
    const auto holds = [&](const Schema& s) { return s.contains(o.table) && s.value(o.table).type == QLatin1String("table"); };
    if (!holds(templ) && !holds(live)) refuse(QStringLiteral("on a table neither the template nor the live set holds"));
    return;
  }
  static const QHash<QString, QString> ownTables{
      {QStringLiteral("sqlite_sequence"), QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)")},
      {QStringLiteral("sqlite_stat1"), QStringLiteral("CREATE TABLE sqlite_stat1(tbl,idx,stat)")},
  };
  if (!ownTables.contains(key)) refuse(QStringLiteral("a name of SQLite's own"));
  if (common::SqlTokens(o.sql) != common::SqlTokens(ownTables.value(key))) refuse(QStringLiteral("another definition than SQLite's"));
}

// The candidate may hold only what the template holds, the set's own custom columns, and tables and
// indexes the live set holds with the same definition; it may lack only what a session's opening adds
// and indexes that keep nothing unique. Nothing of it runs or is copied before this holds.
void compareSchema(const Schema& candidate, const Schema& templ, const Schema& live) {
  const auto isInternal = [](const SchemaObject& o) { return o.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive); };
  // Every account set holds its settings; a file without them is some other program's database.
  if (!candidate.contains(QStringLiteral("systemset"))) fail(QStringLiteral("not an account-set database: no table systemset"));
  for (const SchemaObject& o : candidate) {
    const QString key = o.name.toLower();
    // Whatever its name: a name of SQLite's own hides nothing.
    if (o.type != QLatin1String("table") && o.type != QLatin1String("index"))
      fail(QStringLiteral("%1 %2: no account set holds one").arg(o.type, o.name));
    // Known by what it is, whatever its text says: a virtual table hands its reading to a module.
    if (o.type == QLatin1String("table") && o.rootpage == 0) fail(QStringLiteral("table %1: a virtual table").arg(o.name));
    if (isInternal(o)) {
      checkSqliteObject(o, templ, live);
      continue;
    }
    if (o.type == QLatin1String("table")) {
      if (key == QLatin1String(common::kMovementSumsTable) && isEarlierMovementSums(o.sql)) continue;  // the staging replaces it
      std::vector<QString> refs;
      if (templ.contains(key) && templ.value(key).type == o.type) refs.push_back(templ.value(key).sql);
      if (live.contains(key) && live.value(key).type == o.type) refs.push_back(live.value(key).sql);
      if (refs.empty()) fail(QStringLiteral("table %1: neither the template nor the live set holds it").arg(o.name));
      compareTable(key, o.sql, refs);
      continue;
    }
    if (!o.hasSql) continue;  // an index of a table's own UNIQUE or PRIMARY KEY, compared with the table
    const QStringList tokens = common::SqlTokens(o.sql);
    const auto same = [&](const Schema& s) {
      return s.contains(key) && s.value(key).type == o.type && s.value(key).hasSql && common::SqlTokens(s.value(key).sql) == tokens;
    };
    if (!same(templ) && !same(live))
      fail(QStringLiteral("index %1 of table %2: %3").arg(o.name, o.table,
                                                            templ.contains(key) || live.contains(key) ? QStringLiteral("another definition")
                                                                                                      : QStringLiteral("neither the template nor the live set holds it")));
  }
  for (const SchemaObject& o : templ) {
    const QString key = o.name.toLower();
    if (candidate.contains(key) || isInternal(o)) continue;
    if (o.type == QLatin1String("table") && !openingAddsTable(key)) fail(QStringLiteral("no table ") + o.name);
    // A missing index only slows the reports down, but one that keeps rows unique keeps the books.
    if (o.type == QLatin1String("index") && common::SqlTokens(o.sql).value(1) == QLatin1String("unique"))
      fail(QStringLiteral("index %1 of table %2: missing").arg(o.name, o.table));
  }
  for (const SchemaObject& o : live)
    if (o.type == QLatin1String("table") && !isInternal(o) && !candidate.contains(o.name.toLower()) && !openingAddsTable(o.name.toLower()))
      fail(QStringLiteral("no table ") + o.name);
}

// Adds to a staged older set what a session's opening and login add (server/host/tglasses.cpp,
// lineindex.h), so that the restored set is whole for the sessions already open on it.
void addWhatOpeningAdds(File& f) {
  f.exec(QStringLiteral("BEGIN"));
  f.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS smsaccount (slot INTEGER PRIMARY KEY CHECK (slot = 1), f_password TEXT)"));
  for (const common::AddedColumn& a : common::kAddedColumns)
    if (f.texts(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') WHERE name = '%2'").arg(a.table, a.column)) == QStringList{QStringLiteral("0")})
      f.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(a.table, a.column, a.type));
  // A snapshot made before the movement sums, or before their present form, takes them, filled from
  // its own lines.
  if (!common::IsPresentMovementSums(f.texts(QString::fromLatin1(common::kMovementSumsSchemaSql)).value(0))) {
    f.exec(QStringLiteral("DROP TABLE IF EXISTS movesum"));
    f.exec(common::MovementSumsCreateSql());
    for (const QString& sql : common::MovementSumsFillSql().split(QStringLiteral(";\n"))) f.exec(sql);
  }
  f.exec(QStringLiteral("COMMIT"));
}

// SQLite's statistics steer its choice of an index: a file's own (of other rows, or made up) would
// steer every statement on the live set. The restored set goes without, as a new one does.
void dropStatistics(File& f) {
  for (const QString& table : f.texts(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE 'sqlite\\_stat%' ESCAPE '\\'")))
    f.exec(QStringLiteral("DROP TABLE \"%1\"").arg(table));
}

// Checks a staged candidate against the template and the live set, carries the live gateway account
// into it, sets its last-document marks back (common::EveryDocumentAgain) and answers its row counts. Throws when it is no account set this server can take.
RowCounts prepareCandidate(const QString& path, const QString& templatePath, db::Connection& live, const QString& liveEncoding,
                           const SmsAccounts& sms) {
  File f(path, SQLITE_OPEN_READWRITE);
  const auto texts = [&](const QString& sql) { return f.texts(sql); };
  // A connection reads one text encoding, the one of the file it first read: pages of another would
  // leave every session on the live set unable to read it.
  const QString encoding = f.texts(QStringLiteral("PRAGMA encoding")).value(0);
  if (encoding != liveEncoding) fail(QStringLiteral("another text encoding, %1 (the account set's: %2)").arg(encoding, liveEncoding));
  {
    File t(templatePath, SQLITE_OPEN_READONLY, QStringLiteral("the template"));
    const auto fileRows = [](File& file) {
      return [&file](const QString& sql) { return file.rows(sql); };
    };
    compareSchema(schemaOf(fileRows(f)), schemaOf(fileRows(t)), schemaOf([&](const QString& sql) {
                    std::vector<QStringList> out;
                    for (const db::Row& r : live.query(sql)) {
                      QStringList values;
                      for (const QVariant& v : r.values()) values << db::valueText(v);
                      out.push_back(values);
                    }
                    return out;
                  }));
  }
  if (const QStringList findings = f.texts(QStringLiteral("PRAGMA integrity_check")); findings != QStringList{QStringLiteral("ok")})
    fail(QStringLiteral("damaged: ") + firstFinding(findings));
  addWhatOpeningAdds(f);
  dropStatistics(f);
  if (f.texts(QStringLiteral("SELECT count(*) FROM userinfo WHERE id = 1 AND name = ?"), {common::kSuperUser}) != QStringList{QStringLiteral("1")})
    fail(QStringLiteral("no super user"));
  // A database in WAL mode cannot take pages of another size.
  if (f.texts(QStringLiteral("PRAGMA page_size")).value(0).toLongLong() != live.scalar(QStringLiteral("PRAGMA page_size")).toLongLong())
    fail(QStringLiteral("another page size"));
  carrySmsAccounts(f, sms);
  const common::MarkStatement again = common::EveryDocumentAgain();
  f.exec(again.sql, again.params);
  return rowCounts(texts);
}

// The live set stayed held by another writer past the busy timeout: the copy wrote nothing into it.
class SetHeld : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A change count of a connection's file: moves with its own commits and, at the start of its next
// read, with those of any other connection. Asked without a statement, so that nothing is read.
qint64 fileVersion(File& f) {
  unsigned int version = 0;
  if (sqlite3_file_control(f.get(), "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) fail(f.message());
  return version;
}

// The whole of the file at path replaces the live database in one backup step, under the live file's
// write lock: the other connections read the old data or the new, never a mixture. to is a connection
// opened for this copy that has read nothing yet: a connection keeps the text encoding of what it
// first read, and must read the copied data as it is. The writers' gate is taken first, so the
// sessions' writers wait their turn behind the copy rather than in SQLite's wait. Answers the file's
// change count just after the copy.
qint64 copyIn(File& to, const QString& livePath, const QString& path) {
  File from(path, SQLITE_OPEN_READONLY);
  const db::WriterTurn turn(livePath);
  sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
  if (!b) fail(to.message());
  int rc;
  for (int tries = 0; (rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED; ++tries) {
    if (tries == 500) break;  // about ten seconds, the connections' busy timeout
    sqlite3_sleep(20);
  }
  const int finished = sqlite3_backup_finish(b);
  // The step never had the live file's write lock: not a page of it was written.
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw SetHeld(common::reply::kBusy.toStdString());
  if (rc != SQLITE_DONE || finished != SQLITE_OK) fail(QStringLiteral("copy failed: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
  return fileVersion(to);
}

// Checks the live set after the copy in one read transaction, on the connection that copied, which
// reads it as the sessions will. The row counts must be the copied file's unless another connection
// committed since the copy (its rows then count as well).
void verify(File& live, const RowCounts& expected, qint64 versionAfterCopy, const QString& encoding) {
  const auto texts = [&](const QString& sql) { return live.texts(sql); };
  live.exec(QStringLiteral("BEGIN"));
  // The read transaction begins with the first read of the file: the change count is the snapshot's
  // only after it (a commit between would pass for the copy's and its rows miscount it).
  live.texts(QStringLiteral("SELECT count(*) FROM sqlite_schema"));
  if (const QString now = live.texts(QStringLiteral("PRAGMA encoding")).value(0); now != encoding)
    fail(QStringLiteral("another text encoding after the copy, %1 (the sessions read %2)").arg(now, encoding));
  const bool quiet = fileVersion(live) == versionAfterCopy;
  if (const QStringList findings = texts(QStringLiteral("PRAGMA integrity_check")); findings != QStringList{QStringLiteral("ok")})
    fail(QStringLiteral("damaged after the copy: ") + firstFinding(findings));
  const RowCounts now = rowCounts(texts);
  if (quiet ? now != expected : QSet<QString>(now.keyBegin(), now.keyEnd()) != QSet<QString>(expected.keyBegin(), expected.keyEnd()))
    fail(QStringLiteral("the copy differs from its file"));
  live.exec(QStringLiteral("COMMIT"));
}

// Room the restore needs beyond the staged file of size bytes: the kept snapshot of the live set
// (its size), the write-ahead log the copy into the live set writes (the candidate's size), and a
// little to spare.
constexpr quint64 kSpareBytes = quint64(1) << 20;
quint64 roomBeyond(quint64 size, qint64 liveSize) { return quint64(std::max<qint64>(0, liveSize)) + size + kSpareBytes; }

// The first bytes of every SQLite database file.
const QByteArray kSqliteHeader("SQLite format 3", 16);

// Stages a file of the backup folder: a snapshot copied, or the one ".gdb" entry of an archive. Either
// is refused before a byte is written when the backup folder has not room for it and what the restore
// writes beyond it (roomBeyond), and an entry is stopped at its first bytes when they are no SQLite
// database's.
void stage(const QDir& folder, const QString& name, const Staging& staging, qint64 liveSize) {
  const QString source = folder.filePath(name);
  struct stat st {};
  if (::lstat(QFile::encodeName(source).constData(), &st) != 0) fail(QStringLiteral("no such file"));
  if (!S_ISREG(st.st_mode)) fail(QStringLiteral("not a regular file"));
  const auto fits = [&](quint64 size) {
    const qint64 free = QStorageInfo(folder.path()).bytesAvailable();
    return free >= 0 && size < quint64(1) << 62 && size + roomBeyond(size, liveSize) <= quint64(free);
  };
  if (name.endsWith(QLatin1String(".gdb"), Qt::CaseInsensitive)) {
    if (!fits(quint64(st.st_size))) fail(common::reply::kDiskFull);
    copyFile(source, staging.path());
    return;
  }
  archive::Events events;
  QString refusal;
  events.restoreFile = [&](const QString& stored) {
    return stored.endsWith(QLatin1String(".gdb"), Qt::CaseInsensitive) ? staging.name() : stored;
  };
  events.checkEntry = [&](const QString&, quint64 size) {
    if (!fits(size)) refusal = QStringLiteral("%1 (the database declares %2 bytes)").arg(common::reply::kDiskFull).arg(size);
    return refusal;
  };
  events.checkData = [&](const QString&, quint64 offset, const char* data, qint64 size) {
    if (offset >= quint64(kSqliteHeader.size())) return QString();
    const qint64 n = std::min<qint64>(size, kSqliteHeader.size() - qint64(offset));
    if (QByteArrayView(data, n) != QByteArrayView(kSqliteHeader).sliced(qsizetype(offset), n))
      refusal = QStringLiteral("the database in the archive is no SQLite database");
    return refusal;
  };
  QString error;
  events.error = [&](const QString& text) { error = text; };
  if (!archive::restore(source, folder.path(), {staging.name()}, events))
    fail(refusal.isEmpty() ? QStringLiteral("cannot restore the archive: ") + error : refusal);
}

}  // namespace

bool restore(db::Connection& live, const QString& templatePath, const QString& backupFolder, const QString& stem,
             const QString& name, QString* why) {
  const auto refuse = [&](const QString& cause) {
    if (why) *why = cause;
    return false;
  };
  if (name.isEmpty()) return refuse(QStringLiteral("no file named"));
  if (!files::isPlainFileName(name)) return refuse(QStringLiteral("not a plain file name of the backup folder"));
  if (!name.endsWith(QLatin1String(".gdb"), Qt::CaseInsensitive) && !name.endsWith(QLatin1String(".bck"), Qt::CaseInsensitive))
    return refuse(QStringLiteral("neither a snapshot (.gdb) nor a data backup archive (.bck)"));
  if (live.inTransaction()) return refuse(QStringLiteral("the connection is inside a transaction"));
  const QDir folder(backupFolder);
  // A stopped restore's copies hold the gateway account: gone before this one stages its own, with
  // a kept snapshot it had not finished.
  files::logRemoved(files::removeRestoreStaging(backupFolder), QStringLiteral("restore"));
  files::logRemoved(files::removeUnfinishedFiles(backupFolder), QStringLiteral("restore"));
  SmsAccounts sms;
  QString encoding;
  RowCounts expected;
  std::optional<Staging> staging;
  try {
    staging.emplace(folder);
    const qint64 liveSize = QFileInfo(QString::fromUtf8(sqlite3_db_filename(live.raw(), "main"))).size();
    stage(folder, name, *staging, liveSize);
    sms = liveSmsAccounts(live);
    encoding = live.scalar(QStringLiteral("PRAGMA encoding")).toString();
    expected = prepareCandidate(staging->path(), templatePath, live, encoding, sms);
  } catch (const std::exception& e) {
    return refuse(QStringLiteral("refused, the account set unchanged: ") + failureText(e));
  }
  files::SnapshotFile kept;
  try {
    kept = files::writeSnapshot(live, backupFolder, stem + QStringLiteral("-before-restore"));
  } catch (const std::exception& e) {
    return refuse(QStringLiteral("the live set could not be kept, the account set unchanged: ") + failureText(e));
  }
  // The copy and its check, and any put-back, each on a connection of their own: the session's
  // connection reads in the encoding it first read, and a failed copy must not stay in because the
  // connection that checks it or puts the kept data back cannot read it.
  QString cause;
  try {
    fault("checked");
    File to(live.path(), SQLITE_OPEN_READWRITE);
    const qint64 version = copyIn(to, live.path(), staging->path());
    fault("copied");
    verify(to, expected, version, encoding);
    return true;
  } catch (const SetHeld& e) {
    // Nothing to put back: the kept copy of the unchanged set goes, as after every other refusal.
    QFile::remove(folder.filePath(kept.name));
    return refuse(QStringLiteral("refused, the account set unchanged: ") + QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    cause = failureText(e);
  }
  // Put the kept data back the same way, with the live gateway account it was kept without.
  try {
    Staging back(folder);
    copyFile(folder.filePath(kept.name), back.path());
    RowCounts before;
    {
      db::Connection now(live.path());
      before = prepareCandidate(back.path(), templatePath, now, encoding, sms);
    }
    File to(live.path(), SQLITE_OPEN_READWRITE);
    const qint64 version = copyIn(to, live.path(), back.path());
    verify(to, before, version, encoding);
  } catch (const std::exception& e) {
    return refuse(QStringLiteral("%1; putting back %2 failed too: %3").arg(cause, kept.name, failureText(e)));
  }
  return refuse(QStringLiteral("%1; the account set put back from %2").arg(cause, kept.name));
}

void setRestoreFault(std::function<void(const QString& point)> hook) { faultHook() = std::move(hook); }

namespace {

using registry::CallContext;

// No window calls them and no right of the catalogue names them: the super user alone.
void superUserOnly(CallContext& g) {
  if (g.UserName != common::kSuperUser) throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
}

}  // namespace

void registerTableCopy() {
  registry::registerHostMethod(QStringLiteral("backup"), [](registry::HostContext& g, const QStringList&) {
    superUserOnly(g);
    db::Connection& c = g.requireDatabase();
    QString why = registry::exchangeBusyMessage();
    const std::optional<QString> reply = g.underExchangeLease([&] {
      // A copy of every table (password hashes, salaries): alone in outtemp, and 超级用户's only.
      g.beginTableCopy();
      QString failed = common::reply::kFalse;
      const bool done = backup(c, g.exchangeFolder(common::kOutgoingFolder), &why, &failed);
      if (!done) g.dropTableCopy();
      return done ? common::reply::Status(true) : failed;
    });
    if (reply != common::reply::kTrue) registry::logFailure(QStringLiteral("backup"), QString(common::kOutgoingFolder), why);
    return std::optional(reply.value_or(common::reply::kFalse));
  });
  registry::registerHostMethod(QStringLiteral("restore"), [](registry::HostContext& g, const QStringList& a) {
    superUserOnly(g);
    db::Connection& c = g.requireDatabase();
    QString why = registry::exchangeBusyMessage();
    const std::optional<QString> reply = g.underExchangeLease([&] {
      const QString stem = g.DatabaseFile.isEmpty() ? QStringLiteral("account") : g.DatabaseFile;
      return common::reply::Status(
          restore(c, g.templateFilePath(), g.exchangeFolder(common::kBackupFolder), stem, a.value(0), &why));
    });
    if (reply == common::reply::kTrue) return reply;
    registry::logFailure(QStringLiteral("restore"), transport::printableText(a.value(0).left(80)), why);
    // No window calls it: the caller reads the cause the log has rather than a bare "false".
    return std::optional(why);
  });
}

}  // namespace admin
