/*
 * Passes SQLite's file calls to the default VFS but refuses writes and growth while a simulated
 * full disk is switched on. One process-wide Shim holds that switch, the folder it applies to and
 * the count of refusals. Opening a file places the shim's own record in front of the real file
 * object, and later calls step from one to the other. The VFS must be installed before a
 * connection is opened for that connection to be affected.
 */
#include "fulldiskvfs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "testsupport/wrappedvfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace fulldisk {

namespace {

// The mutex guards full and folder, which tests change while SQLite may be writing on other
// threads. refused is atomic because it is also read without the lock.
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

// SQLite allocates one block per open file: this record, then the default VFS's own object, which
// real() finds just past the end. base must stay first, since SQLite's pointer is cast straight to
// File.
struct File {
  sqlite3_file base;
  char path[512];  // the name SQLite opened it with, cut to fit
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
static_assert(sizeof(File) % 8 == 0, "the real file that follows must stay aligned");

File* fileOf(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return fileOf(f)->real()->pMethods; }

// Asking also counts a refusal, so call it only when the answer will be acted on. The match is a
// plain prefix test on the name; a file opened without a name has an empty path and is refused
// only when no folder is set.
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
// The whole write is refused, even one that overwrites existing bytes and would need no new space.
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (noRoom(fileOf(f))) return SQLITE_FULL;
  return realMethods(f)->xWrite(fileOf(f)->real(), buffer, amount, offset);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_int64 now = 0;
  // The size is compared before noRoom so that shrinking is not counted as refused. For a
  // 4096-byte file, truncating to 8192 fails on a full disk while truncating to 0 goes through.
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
  // Success with a null pointer tells SQLite that no mapping is available, and it falls back to
  // xRead.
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
  // SQLite calls xClose after a failed open if pMethods is set. It therefore stays null until
  // everything has succeeded, and the failure paths below close the real file themselves.
  file->base.pMethods = nullptr;
  file->path[0] = 0;
  if (name) qstrncpy(file->path, name, sizeof file->path);
  file->real()->pMethods = nullptr;
  const int rc = s.real->xOpen(s.real, name, file->real(), flags, outFlags);
  if (rc != SQLITE_OK) {
    if (file->real()->pMethods) file->real()->pMethods->xClose(file->real());
    return rc;
  }
  // kMethods announces version 3 and forwards the shared-memory calls unchecked, so a real file
  // with an older method table cannot be served.
  if (file->real()->pMethods->iVersion < 3) {
    file->real()->pMethods->xClose(file->real());
    return SQLITE_CANTOPEN;
  }
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return shim().real->xDelete(shim().real, name, syncDir); }

}  // namespace

Vfs& Vfs::install() {
  static Vfs instance;
  static std::once_flag once;
  std::call_once(once, [] {
    Shim& s = shim();
    // The extra size makes room for File ahead of the real file object. If registration throws,
    // call_once leaves the flag unset and the next install tries again.
    s.real = testsupport::wrapDefaultVfs(s.vfs, "fulldisk", int(sizeof(File)));
    s.vfs.xOpen = xOpen;
    s.vfs.xDelete = xDelete;
    if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK) throw std::logic_error("cannot register the fulldisk VFS");
  });
  return instance;
}

void Vfs::fill(const QString& folder) {
  Shim& s = shim();
  std::lock_guard lock(s.mutex);
  s.full = true;
  // The trailing slash keeps "/tmp/a" from matching "/tmp/ab/x.db". The folder is not made
  // absolute, so it must be spelt as in the names SQLite opens. An empty folder is handled apart,
  // as the added slash would turn it into "/".
  s.folder = folder.isEmpty() ? std::string() : QFile::encodeName(QDir::cleanPath(folder) + QLatin1Char('/')).toStdString();
  s.refused = 0;
}

void Vfs::empty() {
  Shim& s = shim();
  std::lock_guard lock(s.mutex);
  // The count is left alone, so refused() can still be read once the disk has room.
  s.full = false;
}

int Vfs::refused() const { return shim().refused; }

}  // namespace fulldisk
