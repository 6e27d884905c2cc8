// Writers of one file taking turns in the order they came, and its write-ahead log kept small while
// sessions write and read at once.
#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace db {

class Connection;

// The writers of one database file in this process, served in the order they asked. SQLite's own
// wait for its write lock sleeps in growing steps and lets whoever tries at the right moment in, so
// with many writers one of them can wait for seconds while the others pass; here each waits its
// turn, and only the writer at the front asks SQLite for the lock. A thread that holds the gate
// passes it again (a second connection of the same thread writes as before, through SQLite's wait).
class WriterGate {
 public:
  // False when the turn did not come within timeoutMs: the caller then asks SQLite as before.
  bool enter(int timeoutMs);
  // Given back by the thread that entered (once per enter).
  void leave(std::thread::id entered);

 private:
  struct Waiter {
    std::condition_variable turn;
    bool granted = false;
  };
  std::mutex mutex_;
  std::deque<Waiter*> queue_;
  bool held_ = false;
  std::thread::id owner_;
  int depth_ = 0;
};

// The gate of a file's writers (by its canonical path), shared by every connection of this process
// that writes it; nullptr for a file that does not exist.
std::shared_ptr<WriterGate> writerGateOf(const QString& path);

// A writer's turn for a scope that writes a file outside a Transaction (a backup step into it):
// entered for up to timeoutMs (past that SQLite's own wait decides), left at the scope's end.
class WriterTurn {
 public:
  explicit WriterTurn(const QString& path, int timeoutMs = 10000);
  ~WriterTurn();
  WriterTurn(const WriterTurn&) = delete;
  WriterTurn& operator=(const WriterTurn&) = delete;

 private:
  std::shared_ptr<WriterGate> gate_;
  std::thread::id thread_ = std::this_thread::get_id();
  bool entered_ = false;
};

// The log's checkpoints taken off the writers' requests and the log reset while it is still small:
// a thread of the file's own, shared by every connection it is called for, copies the log into the
// file after commits (the committing connection no longer does), and once the log has grown past a
// quarter of the file (at least 1 MiB) it waits, in the writers' queue, up to 20 ms for the readers
// still on the log's older pages, so that the next writer starts it again from its beginning; it
// tries again 200 ms later, or 50 ms once the log has grown to twice that mark. The log file keeps up
// to 64 MiB when it starts again: a commit that only overwrites the log's blocks syncs no change of
// its size. A reader that holds its read for longer keeps the log from being reset until it ends.
void keepLogSmall(Connection& c);

// The log file is cut back to this size when it starts again (journal_size_limit).
inline constexpr qint64 kLogKeptBytes = qint64(64) << 20;

}  // namespace db
