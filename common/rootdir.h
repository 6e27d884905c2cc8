// The install tree both programs work in: <root>/bin, <root>/data, <root>/outtemp, ...
#pragma once

#include <QString>
#include <QStringList>

namespace common {

// <root> is --root when given, else the parent of the program's own folder.
QString resolveRoot(const QStringList& arguments);
// A folder under <root> ("data", "outtemp", "backup", ...).
QString rootFolder(const QString& root, const QString& name);

}  // namespace common
