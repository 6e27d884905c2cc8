#include "sweeprecords.h"

#include "platform/db/database.h"

namespace common {

bool IsSweepRecord(const SweepRecordFacts& head) {
  return IsSweepRecordDescription(head.description) && head.posted && !head.reversed && !head.movesQuantity &&
         head.reversedHeadOfNumber;
}

QString SweepRecordTerm(const QString& t) {
  // Every part is true or false, never NULL, so that its negation keeps every other head.
  return QStringLiteral(
             "(coalesce(%1.description,'') like '%2%%3' and coalesce(%1.ifcheck,'')='true' and coalesce(%1.ifrollback,'')<>'true'"
             " and not exists (select 1 from detailcheck sweepline where sweepline.checkid=%1.id and"
             " (coalesce(sweepline.number,0)<>0 or coalesce(sweepline.rknumber,0)<>0 or coalesce(sweepline.cknumber,0)<>0))"
             " and exists (select 1 from maincheck sweephead where sweephead.number=%1.number and sweephead.djtype=%1.djtype"
             " and sweephead.ifrollback='true'))")
      .arg(t, kSweepRecordPrefix, kSweepRecordSuffix);
}

QString NoSweepRecordTerm(const QString& table) { return QStringLiteral("not ") + SweepRecordTerm(table); }

bool IsSweepRecord(db::Connection& c, qint64 headId) {
  return c.queryOne(QStringLiteral("SELECT 1 FROM maincheck WHERE id = ? AND ") + SweepRecordTerm(QStringLiteral("maincheck")), {headId})
      .has_value();
}

MarkedHeads ReadMarkedHeads(db::Connection& c) {
  const QString sql =
      QStringLiteral("SELECT id, number, description, %1 AS sweep, (coalesce(ifrollback,'')='true' AND description LIKE "
                     "'%2' || coalesce(rq,'') || '】的【%】') AS red FROM maincheck WHERE description LIKE '%2%'")
          .arg(SweepRecordTerm(QStringLiteral("maincheck")), kSweepRecordPrefix);
  MarkedHeads out;
  for (const db::Row& r : c.query(sql)) {
    const bool sweep = r.integer("sweep") != 0;
    if (sweep || r.integer("red") != 0) out.insert(r.integer("id"), MarkedHead{sweep, r.text("number"), r.text("description")});
  }
  return out;
}

QString DraftMarkRefusal(db::Connection& c, const DraftHeadFacts& draft) {
  if (!draft.description.startsWith(kSweepRecordPrefix)) return QString();
  const bool reversedHead = c.queryOne(QStringLiteral("SELECT 1 FROM maincheck WHERE number = ? AND djtype = ? AND ifrollback = 'true'"),
                                       {draft.number, draft.type})
                                .has_value();
  if (IsSweepRecord(SweepRecordFacts{draft.description, true, false, draft.movesQuantity, reversedHead})) return kNotMadeSweepRecord;
  // As ReadMarkedHeads reads a red copy: 红字反冲【rq】的【…】, whatever its number.
  const QString redStart = kSweepRecordPrefix + draft.rq + QStringLiteral("】的【");
  if (draft.description.startsWith(redStart) && draft.description.mid(redStart.size()).endsWith(QStringLiteral("】")))
    return kNotMadeRedCopy;
  return QString();
}

bool WriteReachesMarks(const QString& table, const QString& column) {
  static const QStringList heads{"id", "number", "description", "djtype", "rq", "ifcheck", "ifrollback"};
  static const QStringList lines{"checkid", "number", "rknumber", "cknumber"};
  const bool head = table.compare(QLatin1String("maincheck"), Qt::CaseInsensitive) == 0;
  if (!head && table.compare(QLatin1String("detailcheck"), Qt::CaseInsensitive) != 0) return false;
  return column.isEmpty() || (head ? heads : lines).contains(column, Qt::CaseInsensitive);
}

QString MarkChangeRefusal(const MarkedHeads& before, const MarkedHeads& after) {
  for (auto it = before.begin(); it != before.end(); ++it) {
    const auto now = after.constFind(it.key());
    if (now == after.constEnd() || *now != *it) return it->sweepRecord ? kSweepRecordKept : kRedCopyKept;
  }
  for (auto it = after.begin(); it != after.end(); ++it)
    if (!before.contains(it.key())) return it->sweepRecord ? kNotMadeSweepRecord : kNotMadeRedCopy;
  return QString();
}

}  // namespace common
