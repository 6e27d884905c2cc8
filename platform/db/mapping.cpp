#include "platform/db/mapping.h"

#include "platform/db/database.h"

namespace db {

namespace {
void setMap(Connection& c, qint64 bytes) { c.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(bytes)); }
}  // namespace

void mapReads(Connection& c) { setMap(c, kReadMapBytes); }

MappedRead::MappedRead(Connection& c) {
  if (c.inTransaction()) return;
  setMap(c, kReadMapBytes);
  c_ = &c;
}

MappedRead::~MappedRead() {
  if (!c_) return;
  try {
    setMap(*c_, 0);
  } catch (const Error&) {
    // The connection reads through read calls again at its next statement either way.
  }
}

}  // namespace db
