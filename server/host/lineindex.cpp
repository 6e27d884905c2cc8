/*
 * Gives an opened set the indexes and movement sums its reports read, treating each as optional: a
 * failed index or refused sums are logged and the set stays usable. ensureLineIndex tries the
 * indexes one by one, then the sums, and hands failures to logOnce. The record of what was already
 * logged is shared by the whole process under a mutex, so it covers all connections and is empty
 * again after a restart.
 */
#include "server/host/lineindex.h"

#include "common/movementsums.h"
#include "platform/db/database.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <sqlite3.h>

namespace host {

namespace {

Q_LOGGING_CATEGORY(lcOpening, "lumora.opening")

// A failure is logged once per file and server run: every login tries again, and a set that keeps
// failing would otherwise fill the log.
struct Failures {
  QMutex mutex;
  QSet<QString> logged;
};
Failures& failures() {
  static Failures f;
  return f;
}
// Looks up and inserts under one lock, so two sessions failing on the same file at once cannot
// both get true.
bool firstTime(const QString& file, const QString& what) {
  Failures& f = failures();
  QMutexLocker lock(&f.mutex);
  if (f.logged.contains(file + QLatin1Char('\n') + what)) return false;
  f.logged.insert(file + QLatin1Char('\n') + what);
  return true;
}
// Only asks, without recording: the start message can be held back while logOnce still decides
// about the failure itself.
bool failedBefore(const QString& file, const QString& what) {
  Failures& f = failures();
  QMutexLocker lock(&f.mutex);
  return f.logged.contains(file + QLatin1Char('\n') + what);
}

QString fileOf(db::Connection& c) { return QString::fromUtf8(sqlite3_db_filename(c.raw(), "main")); }

void logOnce(db::Connection& c, const QString& what, const QString& cause) {
  const QString file = fileOf(c);
  if (firstTime(file, what))
    qCWarning(lcOpening).noquote() << file << "is read without" << what << "(the reports read every line):" << cause;
}

}  // namespace

void ensureLineIndex(db::Connection& c) {
  const struct {
    const char* name;
    const char* sql;
  } indexes[] = {
      {"detailcheck_lines",
       "CREATE INDEX IF NOT EXISTS detailcheck_lines ON detailcheck (checkid, goodsid, number, rknumber, rkmoney, cknumber, ckmoney)"},
      // A new document number passes over the numbers held (common::NextAutoNumber).
      {"maincheck_number", "CREATE INDEX IF NOT EXISTS maincheck_number ON maincheck (number)"},
      // A customer a package brings back after 客户清理 has her introducer shares counted again.
      {"maincheck_introducer", "CREATE INDEX IF NOT EXISTS maincheck_introducer ON maincheck (jsrid)"},
  };
  // The try sits inside the loop so that one index failing does not keep the next from being made.
  for (const auto& index : indexes) {
    try {
      c.exec(QString::fromUtf8(index.sql));
    } catch (const std::exception& e) {
      logOnce(c, QStringLiteral("the index ") + QString::fromUtf8(index.name), QString::fromUtf8(e.what()));
    }
  }
  const QString sums = QStringLiteral("the movement sums");
  QString why;
  QElapsedTimer took;
  bool building = false;
  const QString file = fileOf(c);
  // Runs only if EnsureMovementSums calls it, so building still false afterwards means no build
  // was begun and the timer must not be read.
  const auto starting = [&] {
    building = true;
    took.start();
    if (!failedBefore(file, sums))
      qCInfo(lcOpening).noquote() << file << "takes the movement sums: building them from its"
                                  << c.scalar(QStringLiteral("SELECT count(*) FROM detailcheck")).toLongLong() << "lines";
  };
  if (!common::EnsureMovementSums(c, &why, starting)) {
    logOnce(c, sums, why + (building ? QStringLiteral(" (after %1 ms)").arg(took.elapsed()) : QString()));
  } else if (building) {
    qCInfo(lcOpening).noquote() << file << "took the movement sums:" << c.scalar(QStringLiteral("SELECT count(*) FROM movesum")).toLongLong()
                                << "rows built in" << took.elapsed() << "ms";
  }
}

}  // namespace host
