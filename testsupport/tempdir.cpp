/*
 * Makes a uniquely named temporary folder, throwing when none can be created, and finds the source
 * tree by environment variable before the built-in path.
 */
#include "tempdir.h"

#include <QDir>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() : dir_(QDir::temp().filePath("lumora-test-XXXXXX")) {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString sourceDir() {
  const QByteArray env = qgetenv("LUMORA_SOURCE_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStringLiteral(LUMORA_SOURCE_DIR_FALLBACK);
}

}  // namespace testsupport
