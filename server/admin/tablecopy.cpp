#include "tablecopy.h"

#include "package.h"

#include "common/diskfull.h"
#include "common/exchange.h"
#include "common/movementsums.h"
#include "common/record.h"
#include "common/replies.h"
#include "common/rights.h"
#include "platform/archive/archive.h"
#include "platform/db/diskfull.h"
#include "platform/transport/errors.h"
#include "platform/transport/frame.h"
#include "server/files/filenames.h"
#include "server/files/snapshot.h"
#include "server/registry/hostcontext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QHash>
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

bool backup(db::Connection& c, const QString& folder, QString* why) {
  QString current;
  try {
    // One snapshot for all tables, as a database backup is.
    db::Transaction read(c, db::Transaction::Kind::Deferred);
    for (const auto& [table, file] : TableCopyFiles()) {
      current = file;
      package::Selection s;
      s.table = table;
      s.fileName = file;
      package::writeTable(c, folder, s);
      files::emptySecrets(QDir(folder).filePath(file), table);
    }
    read.commit();
    return true;
  } catch (const std::exception& e) {
    if (why) *why = QStringLiteral("%1: %2").arg(current, failureText(e));
    return false;
  }
}

namespace {

// An SQLite file opened on its own, outside the account set's connections.
class File {
 public:
  File(const QString& path, int flags) {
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
    if (rc != SQLITE_DONE) fail(QStringLiteral("%1: %2").arg(sql, message()));
    return out;
  }
  void exec(const QString& sql, const QVariantList& params = {}) { texts(sql, params); }

 private:
  sqlite3* db_ = nullptr;
};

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

// Checks a staged candidate against the live set, carries the live gateway account into it and
// answers its row counts. Throws when it is no account set this server can take.
RowCounts prepareCandidate(const QString& path, db::Connection& live, const SmsAccounts& sms) {
  File f(path, SQLITE_OPEN_READWRITE);
  const auto texts = [&](const QString& sql) { return f.texts(sql); };
  // Code of the candidate's own would run in the live set (a trigger on a notice, a view a query
  // reads): the template has none, and neither has any snapshot this server wrote.
  const QStringList foreign = f.texts(QStringLiteral(
      "SELECT type || ' ' || name FROM sqlite_schema WHERE type NOT IN ('table', 'index') "
      "OR (type = 'table' AND upper(ltrim(sql)) LIKE 'CREATE VIRTUAL TABLE%')"));
  if (!foreign.isEmpty()) fail(QStringLiteral("holds what no account set holds: ") + foreign.join(QStringLiteral(", ")));
  if (f.texts(QStringLiteral("PRAGMA integrity_check")) != QStringList{QStringLiteral("ok")}) fail(QStringLiteral("damaged"));
  // A snapshot made before the movement sums takes them, filled from its own lines.
  if (f.texts(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'movesum'")) == QStringList{QStringLiteral("0")}) {
    f.exec(QStringLiteral("BEGIN"));
    f.exec(common::MovementSumsCreateSql());
    for (const QString& sql : common::MovementSumsFillSql().split(QStringLiteral(";\n"))) f.exec(sql);
    f.exec(QStringLiteral("COMMIT"));
  }
  const QStringList have = tableNames(texts);
  const QStringList need = tableNames([&](const QString& sql) {
    QStringList out;
    for (const db::Row& r : live.query(sql)) out << r.text(r.columnNames().at(0));
    return out;
  });
  for (const QString& table : need)
    if (!have.contains(table)) fail(QStringLiteral("no table ") + table);
  if (f.texts(QStringLiteral("SELECT count(*) FROM userinfo WHERE id = 1 AND name = ?"), {common::kSuperUser}) != QStringList{QStringLiteral("1")})
    fail(QStringLiteral("no super user"));
  // A database in WAL mode cannot take pages of another size.
  if (f.texts(QStringLiteral("PRAGMA page_size")).value(0).toLongLong() != live.scalar(QStringLiteral("PRAGMA page_size")).toLongLong())
    fail(QStringLiteral("another page size"));
  carrySmsAccounts(f, sms);
  return rowCounts(texts);
}

// The whole of the file at path replaces the live database in one backup step, under the live file's
// write lock: the other connections read the old data or the new, never a mixture.
void copyIn(db::Connection& live, const QString& path) {
  File from(path, SQLITE_OPEN_READONLY);
  sqlite3_backup* b = sqlite3_backup_init(live.raw(), "main", from.get(), "main");
  if (!b) fail(QString::fromUtf8(sqlite3_errmsg(live.raw())));
  int rc;
  for (int tries = 0; (rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED; ++tries) {
    if (tries == 500) break;  // about ten seconds, the connections' busy timeout
    sqlite3_sleep(20);
  }
  const int finished = sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE || finished != SQLITE_OK) fail(QStringLiteral("copy failed: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

// Checks the live set after the copy in one read transaction. The row counts must be the copied
// file's unless another connection committed since the copy began (its rows then count as well).
void verify(db::Connection& live, const RowCounts& expected, qint64 versionBefore) {
  const auto texts = [&](const QString& sql) {
    QStringList out;
    for (const db::Row& r : live.query(sql)) out << r.text(r.columnNames().at(0));
    return out;
  };
  db::Transaction read(live, db::Transaction::Kind::Deferred);
  const bool quiet = live.scalar(QStringLiteral("PRAGMA data_version")).toLongLong() == versionBefore;
  if (texts(QStringLiteral("PRAGMA integrity_check")) != QStringList{QStringLiteral("ok")}) fail(QStringLiteral("damaged after the copy"));
  const RowCounts now = rowCounts(texts);
  if (quiet ? now != expected : QSet<QString>(now.keyBegin(), now.keyEnd()) != QSet<QString>(expected.keyBegin(), expected.keyEnd()))
    fail(QStringLiteral("the copy differs from its file"));
  read.commit();
}

// data_version of live: changes when another connection commits.
qint64 dataVersion(db::Connection& live) { return live.scalar(QStringLiteral("PRAGMA data_version")).toLongLong(); }

// Room the restore keeps free in the backup folder beyond the staged file: the kept snapshot of the
// live set, and some to spare.
constexpr qint64 kSpareBytes = qint64(64) << 20;

// The first bytes of every SQLite database file.
const QByteArray kSqliteHeader("SQLite format 3", 16);

// Stages a file of the backup folder: a snapshot copied, or the one ".gdb" entry of an archive. The
// entry is refused before a byte is written when its declared size leaves the backup folder less than
// room bytes, and stopped at its first bytes when they are no SQLite database's.
void stage(const QDir& folder, const QString& name, const Staging& staging, qint64 room) {
  const QString source = folder.filePath(name);
  struct stat st {};
  if (::lstat(QFile::encodeName(source).constData(), &st) != 0) fail(QStringLiteral("no such file"));
  if (!S_ISREG(st.st_mode)) fail(QStringLiteral("not a regular file"));
  const auto fits = [&](quint64 size) {
    const qint64 free = QStorageInfo(folder.path()).bytesAvailable();
    return free >= 0 && size <= quint64(std::max<qint64>(0, free - room));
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

bool restore(db::Connection& live, const QString& backupFolder, const QString& stem, const QString& name, QString* why) {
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
  // A stopped restore's copies hold the gateway account: gone before this one stages its own.
  files::removeRestoreStaging(backupFolder);
  SmsAccounts sms;
  RowCounts expected;
  std::optional<Staging> staging;
  try {
    staging.emplace(folder);
    const qint64 liveSize = QFileInfo(QString::fromUtf8(sqlite3_db_filename(live.raw(), "main"))).size();
    stage(folder, name, *staging, liveSize + kSpareBytes);
    sms = liveSmsAccounts(live);
    expected = prepareCandidate(staging->path(), live, sms);
  } catch (const std::exception& e) {
    return refuse(QStringLiteral("refused, the account set unchanged: ") + failureText(e));
  }
  files::SnapshotFile kept;
  try {
    kept = files::writeSnapshot(live, backupFolder, stem + QStringLiteral("-before-restore"));
  } catch (const std::exception& e) {
    return refuse(QStringLiteral("the live set could not be kept, the account set unchanged: ") + failureText(e));
  }
  QString cause;
  try {
    const qint64 version = dataVersion(live);
    copyIn(live, staging->path());
    fault("copied");
    verify(live, expected, version);
    return true;
  } catch (const std::exception& e) {
    cause = failureText(e);
  }
  // Put the kept data back the same way, with the live gateway account it was kept without.
  try {
    Staging back(folder);
    copyFile(folder.filePath(kept.name), back.path());
    const RowCounts before = prepareCandidate(back.path(), live, sms);
    const qint64 version = dataVersion(live);
    copyIn(live, back.path());
    verify(live, before, version);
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
      const bool done = backup(c, g.exchangeFolder(common::kOutgoingFolder), &why);
      if (!done) g.dropTableCopy();
      return common::reply::Status(done);
    });
    if (reply != common::reply::kTrue) registry::logFailure(QStringLiteral("backup"), QString(common::kOutgoingFolder), why);
    return std::optional(reply.value_or(common::reply::kFalse));
  });
  registry::registerMethod(QStringLiteral("restore"), [](CallContext& g, const QStringList& a) {
    superUserOnly(g);
    db::Connection& c = g.requireDatabase();
    QString why = registry::exchangeBusyMessage();
    const std::optional<QString> reply = g.underExchangeLease([&] {
      const QString stem = g.DatabaseFile.isEmpty() ? QStringLiteral("account") : g.DatabaseFile;
      return common::reply::Status(restore(c, g.exchangeFolder(common::kBackupFolder), stem, a.value(0), &why));
    });
    if (reply != common::reply::kTrue) registry::logFailure(QStringLiteral("restore"), transport::printableText(a.value(0).left(80)), why);
    return std::optional(reply.value_or(common::reply::kFalse));
  });
}

}  // namespace admin
