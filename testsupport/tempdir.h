#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A folder removed with its contents when the test ends.
class TempDir {
 public:
  TempDir();
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

// The source tree, for tests that read data/.
QString sourceDir();

}  // namespace testsupport
