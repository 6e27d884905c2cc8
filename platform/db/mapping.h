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

// An "open" outside a transaction reads through a map, which stays for the connection's next
// "open": a map made and dropped for each read paid a page fault for every page it touched again,
// which made a small query several times slower than its statement. The connection's next call of
// its own (Connection::exec, query, queryOne, a Transaction) drops the map first (unmapForWriting):
// in WAL mode SQLite drops a map at every read after another connection's commit and makes it again
// at the next page read, so under many writers a mapped method paid a page fault for each page it
// read, and every remap stalled the process's other threads (one address space); a long read gains
// from the map, a method's few pages do not. Inside a transaction the connection is left as it is.
class MappedRead {
 public:
  explicit MappedRead(Connection& c);
  MappedRead(const MappedRead&) = delete;
  MappedRead& operator=(const MappedRead&) = delete;
};

// Drops the map an "open" left (not one made by mapReads), so that what follows reads its pages
// through read calls.
void unmapForWriting(Connection& c);

}  // namespace db
