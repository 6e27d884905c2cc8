// The server's local tables (settings and layouts), one SQLite file each in <root>/data, read by
// every session through one shared connection whose use is serialized by one lock.
#pragma once

#include "platform/db/database.h"

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

namespace host {

class LocalTables {
 public:
  // Opens systemset.db and attaches the layout tables that exist beside it.
  explicit LocalTables(const QString& dataDir);

  template <typename F>
  auto with(F&& f) {
    QMutexLocker lock(&mutex_);
    return f(*db_);
  }

  // The layout tables other than systemset that are attached when present.
  static const QStringList& layoutTables();

 private:
  QMutex mutex_;
  std::unique_ptr<db::Connection> db_;
};

}  // namespace host
