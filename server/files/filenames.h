// Names of the files a client may name in the server's folders.
#pragma once

#include <QString>

namespace files {

// A plain file name: no folder part, not "." or "..", no control character, at most 255 bytes.
bool isPlainFileName(const QString& name);

}  // namespace files
