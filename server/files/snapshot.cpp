#include "snapshot.h"

#include "unfinished.h"

#include "platform/db/database.h"
#include "platform/transport/filetransfer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

// Values the account set keeps for the server alone; they never leave it, so a snapshot carries them
// emptied. Password hashes of userinfo stay: a restored backup must let its users log in.
struct Secret {
  const char* table;   // the table that holds it
  const char* update;  // the statement that empties it, its values bound
  QStringList values;
};
const std::vector<Secret>& secrets() {
  static const std::vector<Secret> list{
      // The text-message gateway's password.
      {"systemset", "UPDATE systemset SET f_value = '' WHERE mkey = ? AND name = ?", {QStringLiteral("短信管理"), QStringLiteral("密码")}},
      {"smsaccount", "UPDATE smsaccount SET f_password = ''", {}},
  };
  return list;
}

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

class Handle {
 public:
  Handle(const QString& path, int flags) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK)
      fail(QStringLiteral("cannot open %1: %2").arg(path, message()));
  }
  ~Handle() { sqlite3_close_v2(db_); }
  sqlite3* get() { return db_; }
  QString message() const { return QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory"); }

  void exec(const char* sql, const QStringList& values = {}) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < values.size(); ++i) {
      const QByteArray v = values.at(i).toUtf8();
      rc = sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    while (rc == SQLITE_OK || rc == SQLITE_ROW) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
      fail(QStringLiteral("%1: %2 (%3)").arg(QString::fromUtf8(sql), message(), QString::fromUtf8(sqlite3_errstr(rc))));
  }
  // The first column of every row, as text.
  QStringList texts(const char* sql) {
    sqlite3_stmt* st = nullptr;
    QStringList out;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK)
      while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
      fail(QStringLiteral("%1: %2 (%3)").arg(QString::fromUtf8(sql), message(), QString::fromUtf8(sqlite3_errstr(rc))));
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

void copyInOneStep(db::Connection& source, const QString& path, const QString& finalName) {
  Handle target(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
  sqlite3_backup* b = sqlite3_backup_init(target.get(), "main", source.raw(), "main");
  if (!b) fail(QStringLiteral("cannot copy into %1: %2").arg(path, target.message()));
  // All pages in one step, inside one read transaction of the source: other connections' writes
  // neither wait for it nor make it start again, as they would between steps.
  int rc;
  for (int tries = 0; (rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED; ++tries) {
    if (tries == 500) break;  // about ten seconds, the connections' busy timeout
    sqlite3_sleep(20);
  }
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) fail(QStringLiteral("cannot copy into %1: %2").arg(path, QString::fromUtf8(sqlite3_errstr(rc))));
  // The copy took the source's WAL mark in its header; a file that travels alone keeps its journal
  // beside it only while it is written.
  target.exec("PRAGMA journal_mode = DELETE");
  reachStep("copied", finalName);
  // The emptied secrets leave no old bytes in the cells they shrink.
  target.exec("PRAGMA secure_delete = ON");
  for (const Secret& s : secrets()) target.exec(s.update, s.values);
}

quint32 bigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]); }

// Zeroes the free pages of a closed database file: the pages the year-end, a deleted document or a
// shrunk row gave back keep their old bytes (the closing frees pages without zeroing them, for its
// speed), and the copy must carry none of them out of the server. A leaf of the free list is zeroed
// whole, a trunk page after the list it holds. Answers how many pages were zeroed.
qint64 zeroFreePages(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) fail(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  const auto readAt = [&](QByteArray& into, qint64 offset) {
    if (::pread(fd, into.data(), size_t(into.size()), off_t(offset)) != into.size())
      fail(QStringLiteral("cannot read %1 at %2").arg(path).arg(offset));
  };
  const auto zeroAt = [&](qint64 offset, qint64 length) {
    static const QByteArray zeros(65536, '\0');
    if (length > 0 && ::pwrite(fd, zeros.constData(), size_t(length), off_t(offset)) != length)
      fail(QStringLiteral("cannot write %1 at %2: %3").arg(path).arg(offset).arg(QString::fromLocal8Bit(std::strerror(errno))));
  };
  QByteArray header(100, '\0');
  readAt(header, 0);
  const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
  const quint32 sizeField = quint32(h[16]) << 8 | quint32(h[17]);
  const qint64 pageSize = sizeField == 1 ? 65536 : sizeField;
  if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) fail(QStringLiteral("%1: no page size in its header").arg(path));
  const qint64 pages = QFileInfo(path).size() / pageSize;
  const qint64 freePages = bigEndian32(h + 36);
  qint64 zeroed = 0;
  QByteArray trunk(pageSize, '\0');
  // Bounded by the free pages the header counts, so that a damaged list cannot loop.
  for (quint32 page = bigEndian32(h + 32); page != 0 && zeroed < freePages;) {
    if (page > pages) fail(QStringLiteral("%1: a free-list page beyond the file").arg(path));
    const qint64 at = qint64(page - 1) * pageSize;
    readAt(trunk, at);
    const auto* t = reinterpret_cast<const unsigned char*>(trunk.constData());
    const quint32 next = bigEndian32(t);
    const qint64 leaves = bigEndian32(t + 4);
    if (leaves > (pageSize - 8) / 4) fail(QStringLiteral("%1: a damaged free-list page").arg(path));
    for (qint64 i = 0; i < leaves; ++i) {
      const quint32 leaf = bigEndian32(t + 8 + 4 * i);
      if (leaf == 0 || leaf > pages) fail(QStringLiteral("%1: a free-list leaf beyond the file").arg(path));
      zeroAt(qint64(leaf - 1) * pageSize, pageSize);
      ++zeroed;
    }
    zeroAt(at + 8 + 4 * leaves, pageSize - 8 - 4 * leaves);
    ++zeroed;
    page = next;
  }
  return zeroed;
}

void checkAlone(const QString& path) {
  for (const char* companion : {"-wal", "-shm", "-journal"})
    if (QFileInfo::exists(path + QLatin1String(companion))) fail(QStringLiteral("%1 left %2 behind").arg(path, QLatin1String(companion)));
  Handle alone(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
  const QStringList mode = alone.texts("PRAGMA journal_mode");
  if (mode != QStringList{QStringLiteral("delete")}) fail(QStringLiteral("%1 is in journal mode %2").arg(path, mode.join(',')));
  const QStringList check = alone.texts("PRAGMA quick_check");
  if (check != QStringList{QStringLiteral("ok")}) fail(QStringLiteral("%1 failed its check: %2").arg(path, check.join('\n')));
}

}  // namespace

void emptySecrets(const QString& path, const QString& table) {
  Handle file(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
  file.exec("PRAGMA secure_delete = ON");
  file.exec("BEGIN");
  for (const Secret& s : secrets())
    if (table.compare(QLatin1String(s.table), Qt::CaseInsensitive) == 0) file.exec(s.update, s.values);
  file.exec("COMMIT");
}

SnapshotFile writeSnapshot(db::Connection& source, const QString& folder, const QString& stem) {
  const QString base = stem + QLatin1Char('-') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString first = base + QStringLiteral(".gdb");
  // Until it is finished, its secrets emptied and synced, it lies under a temporary name: a stop
  // leaves nothing a user could take for a snapshot; start-up or the next snapshot removes it.
  logRemoved(removeUnfinishedFiles(folder), QStringLiteral("the next snapshot"));
  // A restore keeps the set it replaces as a snapshot of this stem.
  UnfinishedFile file(folder, first,
                      stem.endsWith(QLatin1String("-before-restore")) ? operation::kRestore : operation::kSnapshot);
  copyInOneStep(source, file.path(), first);
  zeroFreePages(file.path());
  reachStep("zeroed", first);
  checkAlone(file.path());
  SnapshotFile out;
  out.size = QFileInfo(file.path()).size();
  out.sha256 = transport::fileSha256(file.path());
  out.name = file.publishUnder([&](int n) { return n ? QStringLiteral("%1-%2.gdb").arg(base).arg(n) : first; });
  return out;
}

std::vector<RemovedFile> removeRestoreStaging(const QString& folder) {
  std::vector<RemovedFile> removed;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({kRestoreStagingPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
    if (std::optional<RemovedFile> r = removeRegular(dir, name, operation::kRestore)) removed.push_back(std::move(*r));
  return removed;
}

}  // namespace files
