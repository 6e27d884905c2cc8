// tablecopybench [--cache DIR] [--size large] [--lines 1000000] [--lines-per-document 5]: the server's
// table copy (backup), a restore from a snapshot, and the migration of the copy's files back into a
// fresh account set (drbeforedata "paradox"), each timed once on a copy of the filled shop. Prints
// figures; never fails on a time.
#include "benchsupport.h"

#include "platform/db/database.h"
#include "server/admin/migration.h"
#include "server/admin/tablecopy.h"
#include "server/host/serverstate.h"
#include "server/files/snapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

namespace {

QTextStream out(stdout);

qint64 count(db::Connection& c, const char* table) { return c.scalar(QStringLiteral("select count(*) from %1").arg(table)).toLongLong(); }

qint64 folderBytes(const QString& folder) {
  qint64 bytes = 0;
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) bytes += f.size();
  return bytes;
}

void report(const char* what, QElapsedTimer& t, bool ok, const QString& more = {}) {
  out << QStringLiteral("%1: %2 ms; %3%4").arg(QLatin1String(what)).arg(t.nsecsElapsed() / 1e6, 0, 'f', 1).arg(ok ? "true" : "false", more)
      << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bench::FilledRootArgs args = bench::parseFilledRootArgs(app, 1000000);
  QTemporaryDir temp(QDir::temp().filePath("tablecopybench-XXXXXX"));
  const QString root = bench::filledRootOrReport(args, temp.path(), out);
  if (root.isEmpty()) return 1;
  // Everything runs on a copy: the cached root stays as it was.
  const QString liveFile = QDir(temp.path()).filePath("darevar.gdb");
  {
    db::Connection cached(QDir(root).filePath("data/darevar.gdb"), db::OpenMode::ReadOnly);
    cached.backupTo(liveFile);
  }
  db::Connection live(liveFile);
  const QString outtemp = QDir(temp.path()).filePath("outtemp");
  const QString backup = QDir(temp.path()).filePath("backup");
  const QString intemp = QDir(temp.path()).filePath("intemp");
  for (const QString& f : {outtemp, backup, intemp}) QDir().mkpath(f);
  out << "tablecopybench: " << QThread::idealThreadCount() << " cores; customers " << count(live, "customer") << ", goods "
      << count(live, "goods") << ", stock rows " << count(live, "storegoods") << ", documents " << count(live, "maincheck")
      << ", lines " << count(live, "detailcheck") << "; database " << QFileInfo(liveFile).size() << " bytes" << Qt::endl;

  QElapsedTimer t;
  t.start();
  bool ok = admin::backup(live, outtemp);
  report("backup (22 tables into outtemp)", t, ok, QStringLiteral(", %1 bytes of files").arg(folderBytes(outtemp)));

  t.start();
  const files::SnapshotFile snapshot = files::writeSnapshot(live, backup, QStringLiteral("darevar"));
  report("snapshot to restore from (dbsnapshot's copy)", t, true);
  t.start();
  ok = admin::restore(live, QDir(root).filePath("data/darevar_backup.gdb"), backup, QStringLiteral("darevar"), snapshot.name) && ok;
  report("restore of that snapshot (staging, checks, kept copy, copy in, check)", t, ok);

  // The round trip: the copy's files migrated into a fresh set made from the template.
  QDir().mkpath(QDir(intemp).filePath("copy"));
  for (const QString& f : QDir(outtemp).entryList(QDir::Files))
    QFile::copy(QDir(outtemp).filePath(f), QDir(QDir(intemp).filePath("copy")).filePath(f));
  const QString targetFile = QDir(temp.path()).filePath("target.gdb");
  QFile::copy(QDir(root).filePath("data/darevar_backup.gdb"), targetFile);
  QFile(targetFile).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  db::Connection target(targetFile);
  admin::MigrationSource source;
  source.kind = QStringLiteral("paradox");
  source.pstring = QStringLiteral("copy");
  source.incoming = intemp;
  source.iterations = host::ServerState::kDefaultPasswordIterations;
  source.helperTimeoutMs = 60000;
  t.start();
  ok = admin::drbeforedata(target, source) && ok;
  report("drbeforedata \"paradox\" of the copy into a fresh set", t, ok,
         QStringLiteral(", documents %1, lines %2").arg(count(target, "maincheck")).arg(count(target, "detailcheck")));
  return ok ? 0 : 1;
}
