// What the tests' SQLite file systems share: each wraps the default one, passes most of its calls
// straight on, and keeps its own file record in front of the wrapped file's. The wrapped file system
// rides in pAppData, so the calls passed on need no state of their own.
#pragma once

#include <sqlite3.h>

#include <stdexcept>

namespace testsupport {

inline sqlite3_vfs* wrappedVfs(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

// Fills vfs as a wrapper of the default file system, named name, whose files take fileBytes of their own
// before the wrapped file's; the caller sets xOpen and xDelete and registers it. Answers the wrapped one.
inline sqlite3_vfs* wrapDefaultVfs(sqlite3_vfs& vfs, const char* name, int fileBytes) {
  sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  if (!real || real->iVersion < 2) throw std::logic_error("no default SQLite VFS to wrap");
  vfs.iVersion = 2;
  vfs.szOsFile = fileBytes + real->szOsFile;
  vfs.mxPathname = real->mxPathname;
  vfs.zName = name;
  vfs.pAppData = real;
  vfs.xAccess = [](sqlite3_vfs* v, const char* n, int flags, int* out) { return wrappedVfs(v)->xAccess(wrappedVfs(v), n, flags, out); };
  vfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
    return wrappedVfs(v)->xFullPathname(wrappedVfs(v), n, size, out);
  };
  vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return wrappedVfs(v)->xDlOpen(wrappedVfs(v), n); };
  vfs.xDlError = [](sqlite3_vfs* v, int n, char* out) { wrappedVfs(v)->xDlError(wrappedVfs(v), n, out); };
  vfs.xDlSym = [](sqlite3_vfs* v, void* handle, const char* symbol) { return wrappedVfs(v)->xDlSym(wrappedVfs(v), handle, symbol); };
  vfs.xDlClose = [](sqlite3_vfs* v, void* handle) { wrappedVfs(v)->xDlClose(wrappedVfs(v), handle); };
  vfs.xRandomness = [](sqlite3_vfs* v, int n, char* out) { return wrappedVfs(v)->xRandomness(wrappedVfs(v), n, out); };
  vfs.xSleep = [](sqlite3_vfs* v, int us) { return wrappedVfs(v)->xSleep(wrappedVfs(v), us); };
  vfs.xCurrentTime = [](sqlite3_vfs* v, double* out) { return wrappedVfs(v)->xCurrentTime(wrappedVfs(v), out); };
  vfs.xGetLastError = [](sqlite3_vfs* v, int n, char* out) { return wrappedVfs(v)->xGetLastError(wrappedVfs(v), n, out); };
  vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) { return wrappedVfs(v)->xCurrentTimeInt64(wrappedVfs(v), out); };
  return real;
}

}  // namespace testsupport
