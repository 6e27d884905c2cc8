// A full disk for tests: an SQLite VFS over the default one whose writes fail with SQLITE_FULL while
// the disk is "full", for the files under one folder (or every file). Registered by the tests that
// want it, never by the programs; while the disk has room it only passes every call on.
#pragma once

#include <QString>

namespace fulldisk {

class Vfs {
 public:
  // Registers the shim once per process as the default VFS; later calls answer the same one.
  // Connections opened before keep the VFS they were opened with.
  static Vfs& install();
  // From now on, writes to files whose path begins with folder (every file when empty) fail as on a
  // full disk; growing such a file by truncation fails too.
  void fill(const QString& folder = {});
  // The disk has room again.
  void empty();
  // Writes refused since the last fill().
  int refused() const;

 private:
  Vfs() = default;
};

// Fills the disk for a scope.
class Full {
 public:
  explicit Full(const QString& folder = {}) { Vfs::install().fill(folder); }
  ~Full() { Vfs::install().empty(); }
  Full(const Full&) = delete;
  Full& operator=(const Full&) = delete;
};

}  // namespace fulldisk
