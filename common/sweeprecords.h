// The sweep record: when a reversal empties a stock row, or a partner's loan rows of a goods, the
// remaining value leaves with the goods (the zero-quantity sweep). That value is stored as a posted
// document of the reversed type under the reversed document's number and date, with the original's
// stores and one line per swept row: quantities 0, rkmoney -r (the value taken out of the receiving
// row beyond what the line had brought in), and for a 同价调拨单 ckmoney -r (the sending row took it
// back; a loan reversal's loan row took it: its loan column -r); ckmoney r for a row goods were put
// back into, zjmoney -r for a loan row. The stock movement report, the movement sums and the ledger
// checker read it as any posted line, so they agree with the stock rows. It names no amounts and no
// partner but a loan's; it cannot be reversed, and an exchange package carries it beside the red
// copy and the importing site passes it over, as it does them.
//
// What makes a head one is its type (one whose reversal sweeps, SweepingTypes), its text and a
// reversed head of its number and type: a posted, unreversed head whose lines move no quantity. A
// real document (another type, a quantity, not posted, or no reversed head of its number and type) is
// never one, whatever its remark says. IsSweepRecord is that test; its forms below (a head's facts, a
// statement's term, a head of a database) say the same. Posting, the import, the direct writes, the
// document writer (DraftMarkRefusal) and the document lists all ask it. Only a reversal writes the
// text: the document writer and the direct writes refuse a write that gives it to a head
// (SweepTextRefusal), and keep or drop a text a head carries already.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

namespace common {

inline const QString kSweepRecordPrefix = QStringLiteral("红字反冲【");
inline const QString kSweepRecordSuffix = QStringLiteral("时库存清零带走的余值");

inline QString SweepRecordDescription(const QString& rq, const QString& type) {
  return kSweepRecordPrefix + rq + QStringLiteral("】的【") + type + QStringLiteral("】") + kSweepRecordSuffix;
}

// The document types whose reversal sweeps an emptied row's rest into a sweep record (djtype).
const QStringList& SweepingTypes();
inline bool ReversalSweeps(const QString& type) { return SweepingTypes().contains(type); }

// A stored text as the statements read it: SQLite's LIKE ends a text at its first NUL, so the tests
// here end it there too, or a text with a NUL after the sweep text would be a sweep record to the lists
// and posting and none to the writers that refuse it.
inline QString TextAsStatementsRead(const QString& text) {
  const qsizetype nul = text.indexOf(QChar(0));
  return nul < 0 ? text : text.left(nul);
}

// Whether a head with this description has a sweep record's text (a red copy's description has no
// suffix). The text alone makes no sweep record: IsSweepRecord.
inline bool IsSweepRecordDescription(const QString& description) {
  const QString text = TextAsStatementsRead(description);
  return text.startsWith(kSweepRecordPrefix) && text.endsWith(kSweepRecordSuffix);
}

// Whether a line moves goods: any of its quantities (number, rknumber, cknumber) other than 0, each
// read by its column's name.
template <class ReadReal>
bool LineMovesQuantity(ReadReal&& real) {
  for (const char* column : {"number", "rknumber", "cknumber"})
    if (real(QLatin1String(column)) != 0) return true;
  return false;
}

// What the test reads of a head.
struct SweepRecordFacts {
  QString description{};
  QString type{};                     // djtype
  bool posted = false;                // ifcheck 'true'
  bool reversed = false;              // ifrollback 'true'
  bool movesQuantity = false;         // a line with number, rknumber or cknumber other than 0
  bool reversedHeadOfNumber = false;  // a reversed head of the same number and type
};

bool IsSweepRecord(const SweepRecordFacts& head);

// The same test as a statement's term on the maincheck row named table (a name or an alias), and
// its negation, for lists that leave sweep records out with the reversals they belong to.
QString SweepRecordTerm(const QString& table);
QString NoSweepRecordTerm(const QString& table);

// A red copy as a statement's term on the maincheck row named table: a reversed head whose text is
// 红字反冲【its own date】的【…】.
QString RedCopyTerm(const QString& table);

// The same test on a head of the database.
bool IsSweepRecord(db::Connection& c, qint64 headId);

// The heads a direct write must leave as they are, with the number and text that make them what
// they are: what a reversal wrote for itself (sweep records, red copies: a reversed head whose
// description is 红字反冲【its date】的【type】), the reversed originals (their number pairs them with
// both), and the heads that carry a sweep record's or a red copy's text without being one. A red copy
// or sweep record names the head whose reversal wrote it (maincheck.hcdjid); one written before that
// names none (0), and only the number pairs it.
struct MarkedHead {
  enum class Kind { SweepRecord, RedCopy, ReversedOriginal, SweepText, RedCopyText };
  Kind kind = Kind::SweepRecord;
  QString number{};
  QString description{};
  qint64 reversalOf = 0;
  bool operator==(const MarkedHead&) const = default;
};
using MarkedHeads = QHash<qint64, MarkedHead>;

MarkedHeads ReadMarkedHeads(db::Connection& c);

// Whether a write to this column (empty for an insert or a delete) can change what ReadMarkedHeads reads.
bool WriteReachesMarks(const QString& table, const QString& column);

// A write that gives a head the sweep record's text, which it did not carry before, is refused with
// kSweepTextReserved: only a reversal writes it. Keeping or dropping a text the head carries is not
// refused. Empty when the write may go on.
QString SweepTextRefusal(const QString& storedDescription, const QString& writtenDescription);

// A draft is stored unposted and unreversed, so ReadMarkedHeads cannot see what it would become: a
// sweep record once posted (the text, no line moving a quantity, a reversed head of its number and
// type) or a red copy once reversed (a red copy's text of its own date). The document writer refuses
// such a draft with the answer (kNotMadeSweepRecord, kRedCopyTextReserved); empty for an ordinary one.
struct DraftHeadFacts {
  QString description{};
  QString rq{};
  QString number{};
  QString type{};
  bool movesQuantity = false;  // a line with number, rknumber or cknumber other than 0
};

QString DraftMarkRefusal(db::Connection& c, const DraftHeadFacts& draft);

// A direct write leaves the marked heads as they were: no sweep record or red copy changes its number
// or text, no reversed original its number, none stops being one, no other head becomes one or is
// given the text of one. Answers the refusal, empty when nothing moved.
QString MarkChangeRefusal(const MarkedHeads& before, const MarkedHeads& after);

inline const QString kSweepRecordKept = QStringLiteral("此单据记的是红字反冲时库存清零带走的余值，不能修改它的单据编号和说明。");
inline const QString kRedCopyKept = QStringLiteral("此单据是红字反冲生成的红字单据，不能修改它的单据编号和说明。");
inline const QString kNotMadeSweepRecord =
    QStringLiteral("这样修改会让此单据被当作红字反冲时库存清零带走的余值，不能这样修改单据编号和说明。");
inline const QString kNotMadeRedCopy = QStringLiteral("这样修改会让此单据被当作红字反冲生成的红字单据，不能这样修改单据编号和说明。");
inline const QString kReversedNumberKept =
    QStringLiteral("此单据已经红字反冲，它的单据编号要与它的红字单据相同，不能修改它的单据编号。");
// 修改单据编号 gives no document a number another document of its type holds, and a reversed original
// whose red copy names no head moves only where it alone of its type was reversed under its number.
inline const QString kNumberHeld = QStringLiteral("另一张%1已经使用单据编号【%2】，请改用别的单据编号。");
inline const QString kReversalsShareNumber =
    QStringLiteral("有几张红字反冲过的%1同用单据编号【%2】，分不清哪张红字单据是此单据的，不能修改它的单据编号。");
inline const QString kSweepTextReserved =
    QStringLiteral("此说明是红字反冲时库存清零带走的余值的记录专用的，请改用别的说明。");
inline const QString kRedCopyTextReserved = QStringLiteral("此说明是红字反冲生成的红字单据专用的，请改用别的说明。");

}  // namespace common
