#include "fulldiskvfs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace fulldisk {

namespace {

struct Shim {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  std::mutex mutex;
  bool full = false;
  std::string folder;  // empty: every file
  std::atomic<int> refused{0};
};

Shim& shim() {
  static Shim s;
  return s;
}

struct File {
  sqlite3_file base;
  char path[512];  // the name SQLite opened it with, cut to fit
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
static_assert(sizeof(File) % 8 == 0, "the real file that follows must stay aligned");

File* fileOf(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return fileOf(f)->real()->pMethods; }

bool noRoom(File* file) {
  Shim& s = shim();
  std::lock_guard lock(s.mutex);
  if (!s.full) return false;
  if (!s.folder.empty() && std::string(file->path).rfind(s.folder, 0) != 0) return false;
  ++s.refused;
  return true;
}

int xClose(sqlite3_file* f) { return realMethods(f)->xClose(fileOf(f)->real()); }
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return realMethods(f)->xRead(fileOf(f)->real(), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (noRoom(fileOf(f))) return SQLITE_FULL;
  return realMethods(f)->xWrite(fileOf(f)->real(), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_int64 now = 0;
  if (realMethods(f)->xFileSize(fileOf(f)->real(), &now) == SQLITE_OK && size > now && noRoom(fileOf(f))) return SQLITE_FULL;
  return realMethods(f)->xTruncate(fileOf(f)->real(), size);
}
int xSync(sqlite3_file* f, int flags) { return realMethods(f)->xSync(fileOf(f)->real(), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realMethods(f)->xFileSize(fileOf(f)->real(), size); }
int xLock(sqlite3_file* f, int level) { return realMethods(f)->xLock(fileOf(f)->real(), level); }
int xUnlock(sqlite3_file* f, int level) { return realMethods(f)->xUnlock(fileOf(f)->real(), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) { return realMethods(f)->xCheckReservedLock(fileOf(f)->real(), out); }
int xFileControl(sqlite3_file* f, int op, void* arg) {
  // A chunk size makes the default VFS grow files behind xWrite, out of the shim's sight.
  if (op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_OK;
  return realMethods(f)->xFileControl(fileOf(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file* f) { return realMethods(f)->xSectorSize(fileOf(f)->real()); }
int xDeviceCharacteristics(sqlite3_file* f) { return realMethods(f)->xDeviceCharacteristics(fileOf(f)->real()); }
int xShmMap(sqlite3_file* f, int page, int pageSize, int extend, void volatile** out) {
  return realMethods(f)->xShmMap(fileOf(f)->real(), page, pageSize, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return realMethods(f)->xShmLock(fileOf(f)->real(), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { realMethods(f)->xShmBarrier(fileOf(f)->real()); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return realMethods(f)->xShmUnmap(fileOf(f)->real(), deleteFlag); }
// No memory mapping: every write goes through xWrite.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {
    3,         xClose,      xRead,        xWrite,     xTruncate,   xSync,
    xFileSize, xLock,       xUnlock,      xCheckReservedLock,      xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap,
    xFetch,    xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  Shim& s = shim();
  File* file = fileOf(f);
  file->base.pMethods = nullptr;
  file->path[0] = 0;
  if (name) qstrncpy(file->path, name, sizeof file->path);
  file->real()->pMethods = nullptr;
  const int rc = s.real->xOpen(s.real, name, file->real(), flags, outFlags);
  if (rc != SQLITE_OK) {
    if (file->real()->pMethods) file->real()->pMethods->xClose(file->real());
    return rc;
  }
  if (file->real()->pMethods->iVersion < 3) {
    file->real()->pMethods->xClose(file->real());
    return SQLITE_CANTOPEN;
  }
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return shim().real->xDelete(shim().real, name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return shim().real->xAccess(shim().real, name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return shim().real->xFullPathname(shim().real, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return shim().real->xDlOpen(shim().real, name); }
void xDlError(sqlite3_vfs*, int n, char* out) { shim().real->xDlError(shim().real, n, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return shim().real->xDlSym(shim().real, handle, symbol); }
void xDlClose(sqlite3_vfs*, void* handle) { shim().real->xDlClose(shim().real, handle); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return shim().real->xRandomness(shim().real, n, out); }
int xSleep(sqlite3_vfs*, int us) { return shim().real->xSleep(shim().real, us); }
int xCurrentTime(sqlite3_vfs*, double* out) { return shim().real->xCurrentTime(shim().real, out); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return shim().real->xGetLastError(shim().real, n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return shim().real->xCurrentTimeInt64(shim().real, out); }

}  // namespace

Vfs& Vfs::install() {
  static Vfs instance;
  static std::once_flag once;
  std::call_once(once, [] {
    Shim& s = shim();
    s.real = sqlite3_vfs_find(nullptr);
    if (!s.real || s.real->iVersion < 2) throw std::logic_error("no default SQLite VFS to wrap");
    s.vfs.iVersion = 2;
    s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
    s.vfs.mxPathname = s.real->mxPathname;
    s.vfs.zName = "fulldisk";
    s.vfs.xOpen = xOpen;
    s.vfs.xDelete = xDelete;
    s.vfs.xAccess = xAccess;
    s.vfs.xFullPathname = xFullPathname;
    s.vfs.xDlOpen = xDlOpen;
    s.vfs.xDlError = xDlError;
    s.vfs.xDlSym = xDlSym;
    s.vfs.xDlClose = xDlClose;
    s.vfs.xRandomness = xRandomness;
    s.vfs.xSleep = xSleep;
    s.vfs.xCurrentTime = xCurrentTime;
    s.vfs.xGetLastError = xGetLastError;
    s.vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK) throw std::logic_error("cannot register the fulldisk VFS");
  });
  return instance;
}

void Vfs::fill(const QString& folder) {
  Shim& s = shim();
  std::lock_guard lock(s.mutex);
  s.full = true;
  s.folder = folder.isEmpty() ? std::string() : QFile::encodeName(QDir::cleanPath(folder) + QLatin1Char('/')).toStdString();
  s.refused = 0;
}

void Vfs::empty() {
  Shim& s = shim();
  std::lock_guard lock(s.mutex);
  s.full = false;
}

int Vfs::refused() const { return shim().refused; }

}  // namespace fulldisk
