// The sweep record: when a reversal empties a stock row, the row's remaining value leaves with the
// goods (the zero-quantity sweep). That value is stored as a posted document of the reversed type
// under the reversed document's number and date, with the original's stores and one line per swept
// row: quantities 0, rkmoney -r (the value taken out of the receiving row beyond what the line had
// brought in), and for a 同价调拨单 ckmoney -r (the sending row took it back; a loan reversal's loan
// row took it: its loan column -r). The stock movement report, the movement sums and the ledger
// checker read it as any posted line, so they agree with the stock rows. It names no amounts and no
// partner but a loan's; it cannot be reversed, and an exchange package carries it beside the red
// copy and the importing site passes it over, as it does them.
#pragma once

#include <QString>

namespace common {

inline const QString kSweepRecordPrefix = QStringLiteral("红字反冲【");
inline const QString kSweepRecordSuffix = QStringLiteral("时库存清零带走的余值");

inline QString SweepRecordDescription(const QString& rq, const QString& type) {
  return kSweepRecordPrefix + rq + QStringLiteral("】的【") + type + QStringLiteral("】") + kSweepRecordSuffix;
}

// Whether a head with this description is a sweep record (a red copy's description has no suffix).
inline bool IsSweepRecordDescription(const QString& description) {
  return description.startsWith(kSweepRecordPrefix) && description.endsWith(kSweepRecordSuffix);
}

// A statement's term that leaves sweep records out, for lists that hide the reversals they belong to.
inline QString NoSweepRecordTerm(const QString& table) {
  return QStringLiteral("coalesce(%1.description,'') not like '%2%%3'").arg(table, kSweepRecordPrefix, kSweepRecordSuffix);
}

}  // namespace common
