#include "server/host/lineindex.h"

#include "common/movementsums.h"
#include "platform/db/database.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <sqlite3.h>

namespace host {

namespace {

Q_LOGGING_CATEGORY(lcOpening, "lumora.opening")

// Once per file and server run: every session opening tries again, and a set that keeps failing
// would otherwise fill the log.
void logOnce(db::Connection& c, const QString& what, const QString& cause) {
  static QMutex mutex;
  static QSet<QString> logged;
  const QString file = QString::fromUtf8(sqlite3_db_filename(c.raw(), "main"));
  {
    QMutexLocker lock(&mutex);
    if (logged.contains(file + QLatin1Char('\n') + what)) return;
    logged.insert(file + QLatin1Char('\n') + what);
  }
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
  };
  for (const auto& index : indexes) {
    try {
      c.exec(QString::fromUtf8(index.sql));
    } catch (const std::exception& e) {
      logOnce(c, QStringLiteral("the index ") + QString::fromUtf8(index.name), QString::fromUtf8(e.what()));
    }
  }
  QString why;
  if (!common::EnsureMovementSums(c, &why)) logOnce(c, QStringLiteral("the movement sums"), why);
}

}  // namespace host
