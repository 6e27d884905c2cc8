// Reads of a database file through a memory map instead of a read call per page.
#pragma once

#include <QtGlobal>

namespace db {

class Connection;

// The most SQLite maps of one file (its build's limit); pages past it are read as before.
inline constexpr qint64 kReadMapBytes = 0x7fff0000;

// Maps the connection's main file for reading. Writes still go through the journal and write
// calls; SQLite remaps after another connection changed the file's size. A failed read of the disk
// then stops the process with SIGBUS instead of failing the statement.
void mapReads(Connection& c);

// The map for the length of one read outside a transaction. A map kept open is dropped and made
// again by the connection's next transaction after any other connection's commit, so under many
// writers every write paid a page fault for each page it read, and every remap stalled the
// process's other threads (one address space); a long read gains from the map, a write's few
// pages do not. Inside a transaction the connection is left as it is.
class MappedRead {
 public:
  explicit MappedRead(Connection& c);
  ~MappedRead();
  MappedRead(const MappedRead&) = delete;
  MappedRead& operator=(const MappedRead&) = delete;

 private:
  Connection* c_ = nullptr;
};

}  // namespace db
