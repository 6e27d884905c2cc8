/*
 * Opens the settings database and attaches the layout files beside it, so that one connection
 * reads them all.
 */
#include "localtables.h"

#include <QDir>
#include <QFileInfo>

namespace host {

const QStringList& LocalTables::layoutTables() {
  static const QStringList names{"writeset", "readset", "printset", "databaseset"};
  return names;
}

LocalTables::LocalTables(const QString& dataDir) {
  const QString settings = QDir(dataDir).filePath("systemset.db");
  if (!QFileInfo::exists(settings)) throw db::Error("missing local settings table " + settings.toStdString());
  db_ = std::make_unique<db::Connection>(settings);
  // Reading a damaged file fails here rather than at the first session's read.
  db_->scalar("SELECT count(*) FROM systemset");
  // A layout file that is absent is skipped, leaving its schema name unknown to queries. The name
  // is joined into the SQL, the path is bound.
  for (const QString& t : layoutTables()) {
    const QString file = QDir(dataDir).filePath(t + ".db");
    if (QFileInfo::exists(file)) db_->exec("ATTACH DATABASE ? AS " + t, {file});
  }
}

}  // namespace host
