#include "powercutvfs.h"

#include "testsupport/wrappedvfs.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace powercut {

const char* lossName(Loss loss) {
  switch (loss) {
    case Loss::All:
      return "all unsynced writes lost";
    case Loss::Subset:
      return "a random subset of unsynced writes lost";
    case Loss::Torn:
      return "last write torn";
  }
  return "?";
}

namespace {

// Bytes that tear together: the smallest sector a disk writes.
constexpr std::int64_t kSector = 512;

// One change to a file since its last sync, with what it replaced, so that it can be taken back.
struct Change {
  bool truncation = false;
  std::int64_t offset = 0;      // a write's position; a truncation's new size
  sqlite3_int64 sizeBefore = 0;  // the file's size before the change
  std::string before;           // the bytes it overwrote or cut off
  std::string after;            // a write's bytes
};

struct FileState {
  std::vector<Change> unsynced;
  bool database = false;  // a main database file, whose -shm index the cut discards
};

struct Shim {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real = nullptr;
  std::mutex mutex;
  std::map<std::string, FileState> files;  // by the name SQLite opened them with
  bool cut = false;
  std::int64_t operations = 0;
  std::int64_t cutAt = 0;  // 0: not armed
  bool databasesOnly = false;
  int open = 0;
};

Shim& shim() {
  static Shim s;
  return s;
}

// A write or sync of the file is about to happen: false when the power is off or goes off now.
// Mutex held.
bool powered(const FileState& file) {
  Shim& s = shim();
  if (s.cut) return false;
  if (s.databasesOnly && !file.database) return true;
  ++s.operations;
  if (s.cutAt > 0 && s.operations >= s.cutAt) s.cut = true;
  return !s.cut;
}

struct File {
  sqlite3_file base;
  FileState* state;  // null for files that need not survive (temporary ones)
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
static_assert(sizeof(File) % 8 == 0, "the real file that follows must stay aligned");

File* fileOf(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
const sqlite3_io_methods* realMethods(sqlite3_file* f) { return fileOf(f)->real()->pMethods; }

// Reads [offset, offset + n) of the real file, which the caller knows to exist.
int readReal(sqlite3_file* real, std::string& into, std::int64_t n, std::int64_t offset) {
  into.resize(size_t(n));
  if (n == 0) return SQLITE_OK;
  const int rc = real->pMethods->xRead(real, into.data(), int(n), offset);
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;
}

int xClose(sqlite3_file* f) {
  File* file = fileOf(f);
  const int rc = file->real()->pMethods->xClose(file->real());
  std::lock_guard lock(shim().mutex);
  --shim().open;
  return rc;
}

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return realMethods(f)->xRead(fileOf(f)->real(), buffer, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  File* file = fileOf(f);
  sqlite3_file* real = file->real();
  if (!file->state) return real->pMethods->xWrite(real, buffer, amount, offset);
  std::lock_guard lock(shim().mutex);
  if (!powered(*file->state)) return SQLITE_IOERR_WRITE;
  Change change;
  change.offset = offset;
  change.after.assign(static_cast<const char*>(buffer), size_t(amount));
  int rc = real->pMethods->xFileSize(real, &change.sizeBefore);
  if (rc == SQLITE_OK && offset < change.sizeBefore)
    rc = readReal(real, change.before, std::min<std::int64_t>(amount, change.sizeBefore - offset), offset);
  if (rc == SQLITE_OK) rc = real->pMethods->xWrite(real, buffer, amount, offset);
  if (rc == SQLITE_OK) file->state->unsynced.push_back(std::move(change));
  return rc;
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  File* file = fileOf(f);
  sqlite3_file* real = file->real();
  if (!file->state) return real->pMethods->xTruncate(real, size);
  std::lock_guard lock(shim().mutex);
  if (!powered(*file->state)) return SQLITE_IOERR_TRUNCATE;
  Change change;
  change.truncation = true;
  change.offset = size;
  int rc = real->pMethods->xFileSize(real, &change.sizeBefore);
  if (rc == SQLITE_OK && size < change.sizeBefore) rc = readReal(real, change.before, change.sizeBefore - size, size);
  if (rc == SQLITE_OK) rc = real->pMethods->xTruncate(real, size);
  if (rc == SQLITE_OK) file->state->unsynced.push_back(std::move(change));
  return rc;
}

// Everything written to the file so far is on the disk now. The real fsync adds nothing here: the
// operating system's cache outlives the test, and the shim alone decides what a cut keeps.
int xSync(sqlite3_file* f, int flags) {
  File* file = fileOf(f);
  if (!file->state) return realMethods(f)->xSync(file->real(), flags);
  std::lock_guard lock(shim().mutex);
  if (!powered(*file->state)) return SQLITE_IOERR_FSYNC;
  file->state->unsynced.clear();
  return SQLITE_OK;
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return realMethods(f)->xFileSize(fileOf(f)->real(), size); }
int xLock(sqlite3_file* f, int level) { return realMethods(f)->xLock(fileOf(f)->real(), level); }
int xUnlock(sqlite3_file* f, int level) { return realMethods(f)->xUnlock(fileOf(f)->real(), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return realMethods(f)->xCheckReservedLock(fileOf(f)->real(), out);
}

int xFileControl(sqlite3_file* f, int op, void* arg) {
  // A chunk size makes the default VFS grow files behind xWrite and xTruncate, out of the shim's sight.
  if (op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_OK;
  return realMethods(f)->xFileControl(fileOf(f)->real(), op, arg);
}

int xSectorSize(sqlite3_file* f) { return realMethods(f)->xSectorSize(fileOf(f)->real()); }

// No atomic, appending or ordered writes: a cut may keep any subset of them.
int xDeviceCharacteristics(sqlite3_file* f) {
  return realMethods(f)->xDeviceCharacteristics(fileOf(f)->real()) & SQLITE_IOCAP_POWERSAFE_OVERWRITE;
}

int xShmMap(sqlite3_file* f, int page, int pageSize, int extend, void volatile** out) {
  return realMethods(f)->xShmMap(fileOf(f)->real(), page, pageSize, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return realMethods(f)->xShmLock(fileOf(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { realMethods(f)->xShmBarrier(fileOf(f)->real()); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return realMethods(f)->xShmUnmap(fileOf(f)->real(), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return realMethods(f)->xFetch(fileOf(f)->real(), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return realMethods(f)->xUnfetch(fileOf(f)->real(), offset, p);
}

const sqlite3_io_methods kMethods = {
    3,         xClose,      xRead,        xWrite,     xTruncate,   xSync,
    xFileSize, xLock,       xUnlock,      xCheckReservedLock,      xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap,
    xFetch,    xUnfetch};

constexpr int kDurable = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  Shim& s = shim();
  File* file = fileOf(f);
  file->base.pMethods = nullptr;
  file->state = nullptr;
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
  std::lock_guard lock(s.mutex);
  if (name && (flags & kDurable)) {
    FileState& state = s.files[name];
    state.database = state.database || (flags & SQLITE_OPEN_MAIN_DB);
    file->state = &state;
  }
  ++s.open;
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
  Shim& s = shim();
  {
    std::lock_guard lock(s.mutex);
    if (s.cut) return SQLITE_IOERR_DELETE;
    // Whatever was written to it is gone with it; a file made again under the name starts empty.
    if (auto it = s.files.find(name); it != s.files.end()) it->second.unsynced.clear();
  }
  return s.real->xDelete(s.real, name, syncDir);
}

void writeAt(int fd, const std::string& bytes, std::int64_t offset, const std::string& path) {
  if (!bytes.empty() && ::pwrite(fd, bytes.data(), bytes.size(), offset) != ssize_t(bytes.size()))
    throw std::runtime_error("cannot rewrite " + path + ": " + std::strerror(errno));
}
void resize(int fd, std::int64_t size, const std::string& path) {
  if (::ftruncate(fd, size) != 0) throw std::runtime_error("cannot resize " + path + ": " + std::strerror(errno));
}

void apply(int fd, const Change& c, const std::string& path) {
  if (c.truncation)
    resize(fd, c.offset, path);
  else
    writeAt(fd, c.after, c.offset, path);
}

// The last sector a write covered keeps a random number of its new bytes; the rest are noise.
void tear(int fd, const Change& c, std::mt19937& random, const std::string& path) {
  const std::int64_t end = c.offset + std::int64_t(c.after.size());
  const std::int64_t from = std::max(c.offset, (end - 1) / kSector * kSector);
  std::string bytes = c.after.substr(size_t(from - c.offset));
  const size_t kept = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
  for (size_t i = kept; i < bytes.size(); ++i) bytes[i] = char(random());
  writeAt(fd, c.after.substr(0, size_t(from - c.offset)), c.offset, path);
  writeAt(fd, bytes, from, path);
}

}  // namespace

Vfs& Vfs::install() {
  static Vfs instance;
  static std::once_flag once;
  std::call_once(once, [] {
    Shim& s = shim();
    s.real = testsupport::wrapDefaultVfs(s.vfs, "powercut", int(sizeof(File)));
    s.vfs.xOpen = xOpen;
    s.vfs.xDelete = xDelete;
    if (sqlite3_vfs_register(&s.vfs, 1) != SQLITE_OK) throw std::logic_error("cannot register the power-cut VFS");
  });
  return instance;
}

void Vfs::arm(std::int64_t n, Counting counting) {
  std::lock_guard lock(shim().mutex);
  shim().operations = 0;
  shim().cutAt = n;
  shim().databasesOnly = counting == Counting::Databases;
}

void Vfs::cut() {
  std::lock_guard lock(shim().mutex);
  shim().cut = true;
}

bool Vfs::isCut() const {
  std::lock_guard lock(shim().mutex);
  return shim().cut;
}

std::int64_t Vfs::operations() const {
  std::lock_guard lock(shim().mutex);
  return shim().operations;
}

int Vfs::openFiles() const {
  std::lock_guard lock(shim().mutex);
  return shim().open;
}

RestoreReport Vfs::restore(Loss loss, std::mt19937& random) {
  Shim& s = shim();
  std::lock_guard lock(s.mutex);
  if (s.open != 0) throw std::logic_error("restore with " + std::to_string(s.open) + " files still open");
  RestoreReport report;
  for (auto& [path, state] : s.files) {
    if (state.unsynced.empty()) continue;
    ++report.files;
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    try {
      // Back to the last sync, newest change first.
      for (auto c = state.unsynced.rbegin(); c != state.unsynced.rend(); ++c) {
        if (c->truncation) {
          resize(fd, c->sizeBefore, path);
          writeAt(fd, c->before, c->offset, path);
        } else {
          writeAt(fd, c->before, c->offset, path);
          resize(fd, c->sizeBefore, path);
        }
      }
      // Then what the disk kept, in the order it was written.
      const size_t n = state.unsynced.size();
      for (size_t i = 0; i < n; ++i) {
        const Change& c = state.unsynced[i];
        const bool last = i + 1 == n;
        bool kept = false;
        switch (loss) {
          case Loss::All:
            break;
          case Loss::Subset:
            kept = std::bernoulli_distribution(0.5)(random);
            break;
          case Loss::Torn:
            kept = true;
            if (last && !c.truncation && !c.after.empty()) {
              tear(fd, c, random, path);
              ++report.torn;
              continue;
            }
            break;
        }
        if (kept) {
          apply(fd, c, path);
          ++report.kept;
        } else {
          ++report.dropped;
        }
      }
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    state.unsynced.clear();
  }
  // The index of a WAL is shared memory: it does not outlive the machine.
  for (const auto& [path, state] : s.files) {
    if (!state.database) continue;
    const std::string shm = path + "-shm";
    if (::unlink(shm.c_str()) != 0 && errno != ENOENT)
      throw std::runtime_error("cannot remove " + shm + ": " + std::strerror(errno));
  }
  s.cut = false;
  s.cutAt = 0;
  s.databasesOnly = false;
  s.operations = 0;
  return report;
}

}  // namespace powercut
