/*
 * Picks the install root from the command line, or from where the executable lies, and builds
 * paths beneath it.
 */
#include "rootdir.h"

#include <QCoreApplication>
#include <QDir>

namespace common {

QString resolveRoot(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--root") && i + 1 < arguments.size()) return QDir(arguments[i + 1]).absolutePath();
    // mid(7) drops the seven characters of "--root="; a bare --root as the last argument is passed
    // over.
    if (a.startsWith(QLatin1String("--root="))) return QDir(a.mid(7)).absolutePath();
  }
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
}

QString rootFolder(const QString& root, const QString& name) { return QDir(root).filePath(name); }

}  // namespace common
