/*
 * Recognises the heads a reversal writes for itself and refuses writes that would alter or imitate
 * them. The test is held twice: as SQL for stored heads, and over plain facts for a draft, judged
 * as it would be once posted. A direct write is judged by two ReadMarkedHeads snapshots, one from
 * before it and one from after, which MarkChangeRefusal compares. The refusal functions answer a
 * message, or an empty text when the write may go on.
 */
#include "sweeprecords.h"

#include "platform/db/database.h"

#include <optional>

namespace common {

const QStringList& SweepingTypes() {
  // Every type whose reversal moves goods in or out of a store, a loan row, or a stock row's value.
  static const QStringList types{QStringLiteral("销售退货单"), QStringLiteral("同价调拨单"), QStringLiteral("变价调拨单"),
                                 QStringLiteral("报溢单"),     QStringLiteral("获赠单"),     QStringLiteral("拆装/生产单"),
                                 QStringLiteral("借出还回单"), QStringLiteral("借进单"),     QStringLiteral("进货单"),
                                 QStringLiteral("商品调价单"), QStringLiteral("进货退货单"), QStringLiteral("零售单"),
                                 QStringLiteral("批发单"),     QStringLiteral("报损单"),     QStringLiteral("赠送单"),
                                 QStringLiteral("借出单"),     QStringLiteral("借进还出单")};
  return types;
}

// A condition changed here must change in SweepRecordTerm too, or a draft and a stored head would
// be judged differently.
bool IsSweepRecord(const SweepRecordFacts& head) {
  return ReversalSweeps(head.type) && IsSweepRecordDescription(head.description) && head.posted && !head.reversed &&
         !head.movesQuantity && head.reversedHeadOfNumber;
}

// Inside the subqueries t still means the outer row because the inner tables have aliases, so t
// must be neither sweepline nor sweephead. In '%2%%3' the middle % is LIKE's wildcard between
// prefix and suffix. A head with no lines passes the quantity part, as the not exists then holds.
QString SweepRecordTerm(const QString& t) {
  // The types are our own constants: quoted here, they keep the term one piece of text.
  static const QString types = QLatin1Char('\'') + SweepingTypes().join(QStringLiteral("','")) + QLatin1Char('\'');
  // Every part is true or false, never NULL, so that its negation keeps every other head.
  return QStringLiteral(
             "(coalesce(%1.djtype,'') in (%4) and coalesce(%1.description,'') like '%2%%3' and coalesce(%1.ifcheck,'')='true'"
             " and coalesce(%1.ifrollback,'')<>'true'"
             " and not exists (select 1 from detailcheck sweepline where sweepline.checkid=%1.id and"
             " (coalesce(sweepline.number,0)<>0 or coalesce(sweepline.rknumber,0)<>0 or coalesce(sweepline.cknumber,0)<>0))"
             " and exists (select 1 from maincheck sweephead where sweephead.number=%1.number and sweephead.djtype=%1.djtype"
             " and sweephead.ifrollback='true'))")
      .arg(t, kSweepRecordPrefix, kSweepRecordSuffix, types);
}

// The term's outer parentheses make this "not" cover all of it and not just its first condition.
QString NoSweepRecordTerm(const QString& table) { return QStringLiteral("not ") + SweepRecordTerm(table); }

namespace {
// A NULL rq reads as empty, so the term gives 0 or 1, never NULL, and ReadMarkedHeads can read it
// as a number.
QString redCopyTextTerm(const QString& t) {
  return QStringLiteral("coalesce(%1.description,'') LIKE '%2' || coalesce(%1.rq,'') || '】的【%】'").arg(t, kSweepRecordPrefix);
}
}  // namespace

QString RedCopyTerm(const QString& t) { return QStringLiteral("(coalesce(%1.ifrollback,'')='true' AND %2)").arg(t, redCopyTextTerm(t)); }

bool IsSweepRecord(db::Connection& c, qint64 headId) {
  return c.queryOne(QStringLiteral("SELECT 1 FROM maincheck WHERE id = ? AND ") + SweepRecordTerm(QStringLiteral("maincheck")), {headId})
      .has_value();
}

MarkedHeads ReadMarkedHeads(db::Connection& c) {
  // A red copy's text: 红字反冲【its own date】的【…】.
  const QString sql =
      QStringLiteral("SELECT id, number, description, coalesce(hcdjid, 0) AS link, %1 AS sweep, coalesce(ifrollback,'')='true' AS reversed,"
                     " %2 AS red FROM maincheck WHERE description LIKE '%3%' OR ifrollback='true'")
          .arg(SweepRecordTerm(QStringLiteral("maincheck")), redCopyTextTerm(QStringLiteral("maincheck")), kSweepRecordPrefix);
  using Kind = MarkedHead::Kind;
  MarkedHeads out;
  for (const db::Row& r : c.query(sql)) {
    const QString description = r.text("description");
    const bool reversed = r.integer("reversed") != 0, red = r.integer("red") != 0;
    std::optional<Kind> kind;
    if (r.integer("sweep") != 0)
      kind = Kind::SweepRecord;
    else if (reversed)
      kind = red ? Kind::RedCopy : Kind::ReversedOriginal;
    else if (IsSweepRecordDescription(description))
      kind = Kind::SweepText;
    else if (red)
      kind = Kind::RedCopyText;
    // Reached by an unreversed head whose text starts with the prefix but is neither full text,
    // such as a red copy's text with a date other than its own.
    if (!kind) continue;
    const bool written = *kind == Kind::SweepRecord || *kind == Kind::RedCopy;
    out.insert(r.integer("id"), MarkedHead{*kind, r.text("number"), description, written ? r.integer("link") : 0});
  }
  return out;
}

QString SweepTextRefusal(const QString& storedDescription, const QString& writtenDescription) {
  return IsSweepRecordDescription(writtenDescription) && writtenDescription != storedDescription ? kSweepTextReserved : QString();
}

QString DraftMarkRefusal(db::Connection& c, const DraftHeadFacts& draft) {
  const QString description = TextAsStatementsRead(draft.description);
  if (!description.startsWith(kSweepRecordPrefix)) return QString();
  const bool reversedHead = c.queryOne(QStringLiteral("SELECT 1 FROM maincheck WHERE number = ? AND djtype = ? AND ifrollback = 'true'"),
                                       {draft.number, draft.type})
                                .has_value();
  if (IsSweepRecord(SweepRecordFacts{description, draft.type, true, false, draft.movesQuantity, reversedHead}))
    return kNotMadeSweepRecord;
  // As ReadMarkedHeads reads a red copy: 红字反冲【rq】的【…】, whatever its number.
  const QString redStart = kSweepRecordPrefix + draft.rq + QStringLiteral("】的【");
  // A sweep text that failed the test above ends in the suffix, not in 】, so this does not catch
  // it; SweepTextRefusal judges that text by itself.
  if (description.startsWith(redStart) && description.mid(redStart.size()).endsWith(QStringLiteral("】")))
    return kRedCopyTextReserved;
  return QString();
}

// Names are compared without case, as SQLite compares them. A write to detailcheck.rkmoney, for
// instance, answers false: the tests read a line's quantities, not its money.
bool WriteReachesMarks(const QString& table, const QString& column) {
  static const QStringList heads{"id", "number", "description", "djtype", "rq", "ifcheck", "ifrollback"};
  static const QStringList lines{"checkid", "number", "rknumber", "cknumber"};
  const bool head = table.compare(QLatin1String("maincheck"), Qt::CaseInsensitive) == 0;
  if (!head && table.compare(QLatin1String("detailcheck"), Qt::CaseInsensitive) != 0) return false;
  return column.isEmpty() || (head ? heads : lines).contains(column, Qt::CaseInsensitive);
}

// The first loop protects what was marked, the second catches what became marked. QHash keeps no
// fixed order, so when several heads break a rule, the message is that of whichever comes first.
QString MarkChangeRefusal(const MarkedHeads& before, const MarkedHeads& after) {
  using Kind = MarkedHead::Kind;
  for (auto it = before.begin(); it != before.end(); ++it) {
    const auto now = after.constFind(it.key());
    if (it->kind == Kind::SweepRecord || it->kind == Kind::RedCopy) {
      // A deleted head is refused like a changed one; the comparison covers kind, number,
      // description and reversalOf.
      if (now == after.constEnd() || *now != *it) return it->kind == Kind::SweepRecord ? kSweepRecordKept : kRedCopyKept;
    } else if (it->kind == Kind::ReversedOriginal && now != after.constEnd() && now->number != it->number) {
      return kReversedNumberKept;
    }
  }
  for (auto it = after.begin(); it != after.end(); ++it) {
    const auto was = before.constFind(it.key());
    const bool same = was != before.constEnd() && was->kind == it->kind;
    // A head can get here with its text untouched: a posted SweepText head of a sweeping type,
    // sharing number and type with a reversed head, becomes a SweepRecord once its last quantity
    // is set to 0.
    if (it->kind == Kind::SweepRecord && !same) return kNotMadeSweepRecord;
    if (it->kind == Kind::RedCopy && !same) return kNotMadeRedCopy;
    // A head that was not marked counts as having no text. So when a changed rq makes an old
    // description fit the red copy pattern, the write is refused although the description itself
    // stayed the same.
    const QString stored = was == before.constEnd() ? QString() : was->description;
    // A reversed original reads as one whatever its text: given the sweep text it would read as its
    // own sweep record.
    if (it->kind == Kind::SweepText || it->kind == Kind::ReversedOriginal) {
      const QString refusal = SweepTextRefusal(stored, it->description);
      if (!refusal.isEmpty()) return refusal;
    }
    if (it->kind == Kind::RedCopyText && it->description != stored) return kNotMadeRedCopy;
  }
  return QString();
}

}  // namespace common
