#include "platform/db/mapping.h"

#include "platform/db/database.h"

namespace db {

void mapReads(Connection& c) { c.exec(QStringLiteral("PRAGMA mmap_size=%1").arg(kReadMapBytes)); }

}  // namespace db
