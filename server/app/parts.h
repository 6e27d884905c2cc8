// The composition of the server program: the parts whose methods the sessions answer, and the root's
// files a new installation starts with. Only the program itself knows every part.
#pragma once

#include <QString>

namespace app {

// Registers the methods and requests of every part (administration, posting, record writers) and
// the host's own folder requests; once at start-up, before the first connection.
void registerParts();

// A new root gets its template and local tables from the sources the program carries; existing
// files are never replaced, only given the rows a later build ships.
void prepareDataDir(const QString& dataDir);

}  // namespace app
