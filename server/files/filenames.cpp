#include "filenames.h"

#include <algorithm>

namespace files {

// Nothing a file system or a terminal reads otherwise.
bool isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > 255)
    return false;
  return std::none_of(name.begin(), name.end(), [](QChar ch) {
    return ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.unicode() < 0x20 || ch.unicode() == 0x7f;
  });
}

}  // namespace files
