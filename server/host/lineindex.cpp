#include "server/host/lineindex.h"

#include "common/movementsums.h"
#include "platform/db/database.h"

namespace host {

void ensureLineIndex(db::Connection& c) {
  try {
    c.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS detailcheck_lines ON detailcheck (checkid, goodsid, number, rknumber, rkmoney, cknumber, ckmoney)"));
    // A new document number passes over the numbers held (common::NextAutoNumber).
    c.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS maincheck_number ON maincheck (number)"));
  } catch (const std::exception&) {
  }
  common::EnsureMovementSums(c);
}

}  // namespace host
