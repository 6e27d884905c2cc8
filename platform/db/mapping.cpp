#include "platform/db/mapping.h"

#include "platform/db/database.h"

#include <sqlite3.h>

namespace db {

namespace {
void setMap(Connection& c, qint64 bytes) { c.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(bytes)); }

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
  setMap(c, kReadMapBytes);
}

void unmapForWriting(Connection& c) {
  if (c.inTransaction() || mapLimit(c) <= 0) return;
  try {
    setMap(c, 0);
  } catch (const Error&) {
    // The write reads through the map then, as it would have before.
  }
}

}  // namespace db
