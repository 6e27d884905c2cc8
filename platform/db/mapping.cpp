#include "platform/db/mapping.h"

#include "platform/db/database.h"

#include <sqlite3.h>

namespace db {

namespace {
// An "open"'s map is one page short of the most, which tells it from a map made by mapReads.
constexpr qint64 kOpenMapBytes = kReadMapBytes - 4096;

// Through sqlite3_exec: Connection::exec would drop the map it is setting.
void setMap(Connection& c, qint64 bytes) { c.execScript(QStringLiteral("PRAGMA mmap_size=%1").arg(bytes)); }

// The map's limit the main file holds now, asked without a statement (-1 changes nothing).
qint64 mapLimit(Connection& c) {
  sqlite3_int64 bytes = -1;
  if (sqlite3_file_control(c.raw(), "main", SQLITE_FCNTL_MMAP_SIZE, &bytes) != SQLITE_OK) return 0;
  return bytes;
}
}  // namespace

void mapReads(Connection& c) { setMap(c, kReadMapBytes); }

MappedRead::MappedRead(Connection& c) {
  if (c.inTransaction() || mapLimit(c) > 0) return;
  setMap(c, kOpenMapBytes);
}

void unmapForWriting(Connection& c) {
  if (mapLimit(c) != kOpenMapBytes || c.inTransaction()) return;
  try {
    setMap(c, 0);
  } catch (const Error&) {
    // What follows reads through the map then, as it would have before.
  }
}

}  // namespace db
