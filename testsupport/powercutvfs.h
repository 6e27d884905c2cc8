// A power cut for tests: an SQLite VFS over the default one that remembers every write, truncation
// and size change made to a file since that file's last sync, and on a cut takes back what a disk
// that lost its power may not have kept. Registered by the tests that want it, never by the programs.
//
// While the power is on, writes reach the real file at once (every connection of the process sees
// them, as they would see the operating system's cache), and a sync makes everything written to
// that file so far durable; the real fsync is skipped, since the shim alone decides what survives.
// When the cut falls (on the n-th write or sync after arm(), or at cut()) that call and every later
// write, sync, truncation and delete fail with an I/O error, as the machine would have stopped.
// Once every connection is closed, restore() rewinds each file to its last sync and lays on top
// the unsynced writes that the chosen loss lets through, removes the "-shm" index files (not
// durable: a real cut leaves them stale or gone), and turns the power back on.
//
// Not modelled: the creation and removal of files (a file made since its folder's last sync is
// kept), and damage outside the bytes a write covered (the shim keeps SQLite's powersafe-overwrite
// promise and claims no atomic or ordered writes).
#pragma once


#include <cstdint>
#include <random>

namespace powercut {

// What a cut does to the writes since each file's last sync; the failure modes of SQLite's own
// crash tests.
enum class Loss {
  All,     // none of them reached the disk
  Subset,  // each one did or did not, by a coin
  Torn,    // all did, but the last one of each file tore inside its last sector
};
const char* lossName(Loss loss);

struct RestoreReport {
  int files = 0;    // files with writes since their last sync
  int dropped = 0;  // unsynced writes and truncations taken back
  int kept = 0;     // laid on again
  int torn = 0;     // sectors torn
};

class Vfs {
 public:
  // Registers the shim once per process as the default VFS; later calls answer the same one.
  static Vfs& install();

  // Which writes and syncs arm() counts.
  enum class Counting {
    Every,      // of every file
    Databases,  // of main database files only: in WAL mode, those of checkpoints
  };
  // The cut falls on the n-th counted write or sync (n >= 1) from now; 0 disarms.
  void arm(std::int64_t n, Counting counting = Counting::Every);
  void cut();
  bool isCut() const;
  // Counted writes and syncs since the last arm() (or since start).
  std::int64_t operations() const;

  // Files open through the shim; restore() needs none.
  int openFiles() const;
  // Applies the loss (the coins and tears from random), removes the -shm files of every database
  // file it has seen, forgets all unsynced writes and turns the power on. Throws std::logic_error
  // when a file is still open, std::runtime_error when a file cannot be rewritten.
  RestoreReport restore(Loss loss, std::mt19937& random);

 private:
  Vfs() = default;
};

}  // namespace powercut
