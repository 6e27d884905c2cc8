#include "server/host/lineindex.h"

#include "common/movementsums.h"
#include "platform/db/database.h"

namespace host {

void ensureLineIndex(db::Connection& c) {
  try {
    c.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS detailcheck_lines ON detailcheck (checkid, goodsid, number, rknumber, rkmoney, cknumber, ckmoney)"));
  } catch (const std::exception&) {
  }
  common::EnsureMovementSums(c);
}

}  // namespace host
