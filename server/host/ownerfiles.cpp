/*
 * Restricts files to their owner through QFile permissions, set on existing files or at creation.
 */
#include "ownerfiles.h"

#include <QFile>
#include <QFileInfo>

namespace host {

namespace {
constexpr auto kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
}

void keepOwnerOnly(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const QString f = path + QLatin1String(suffix);
    if (QFileInfo::exists(f)) QFile::setPermissions(f, kOwnerOnly);
  }
}

bool createOwnerOnly(const QString& path) {
  QFile::remove(path);
  QFile f(path);
  // NewOnly fails when the file still exists, so a failed remove ends in false.
  return f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
}

}  // namespace host
