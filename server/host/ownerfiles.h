// Files of the server that hold a secret or a password hash: readable and writable by the server's
// user only, set again at every start since a copy or an older program may have left them open.
#pragma once

#include <QString>

namespace host {

// Makes path owner-only, with the -wal, -shm and -journal files SQLite keeps beside it, where they
// exist.
void keepOwnerOnly(const QString& path);

// Creates an empty owner-only file at path, replacing any file there, so that what is written into it
// is never readable by others, not even for a moment.
bool createOwnerOnly(const QString& path);

}  // namespace host
