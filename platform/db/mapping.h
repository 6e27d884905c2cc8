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

}  // namespace db
