// The ledger checker: consistency checks of the books, kept apart from the engine (which never
// bends to it) and shared by the tests and the benchmarks.
//
// - Stock: every stock row equals its opening stock plus the moves recorded on the lines of the
//   posted, unreversed documents (red copies and reversed documents are left out).
// - Subjects: every subject's balance equals its opening amount plus its journal, the journal
//   holds rows of posted, unreversed documents only, and a type's journal names only the subjects
//   that type moves.
// - Stock value: 库存商品 has moved, since its opening amount, as much as the stock rows' value
//   has since theirs, fractions of a cent included.
// - Loans: each partner's lent and borrowed goods equal the opening loans plus the loan documents.
// - Ids: no counter lags behind its table, so no id is given twice.
// - Movement sums: each month's and year's sums equal the posted lines they sum.
// - Post then reverse: stock, balances, points, subjects, the loan ledger, order progress and the
//   amounts settled on documents (skje) are as before.
// Exceptions() lists where the posting rules themselves depart from these equations.
#pragma once

#include "platform/db/database.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace posting::ledger {

// Two amounts agree within kAmountNoise (money.h, 1e-9) relative to the larger of them and of scale
// (at least 1): sums of the same moves taken in another order differ in their last bits.
bool Agree(double a, double b, double scale = 0);

// Findings, one readable line each; empty when the books agree.
QStringList CheckStock(db::Connection& c);
QStringList CheckSubjects(db::Connection& c);
QStringList CheckIds(db::Connection& c);
// The loan ledger: each partner and goods (its rows summed) against its opening loans plus the
// loan documents' lines.
QStringList CheckLoans(db::Connection& c);
// 库存商品 against the stock rows: ljmoney - qcmoney against the sum of kcmoney - qckcmoney.
QStringList CheckStockValue(db::Connection& c);
// The movement sums (movesum) against the posted lines they sum, per month, quarter and year: amounts
// within float noise, line counts exactly (a set without them, or with their earlier form, is not
// checked).
QStringList CheckMovementSums(db::Connection& c);
QStringList CheckLedger(db::Connection& c);  // all six

// The values a posting and its reversal must leave as they found them.
struct Snapshot {
  struct Stock { double kcnumber = 0, kcmoney = 0; };
  struct Customer { double ysmoney = 0, yfmoney = 0, jf = 0, xfmoney = 0, gmcs = 0; QString hyjb; };
  struct Subject { double ljmoney = 0, bymoney = 0; };
  struct Loan { double jcnumber = 0, jcmoney = 0, jjnumber = 0, jjmoney = 0; };
  QHash<qint64, Stock> stock;        // storegoods by id
  QHash<qint64, Customer> customers; // by id
  QHash<qint64, Subject> subjects;   // by id
  QHash<QString, Loan> loans;        // goodsinout by "partner/goods", a pair's rows summed (postings merge them)
  QHash<qint64, double> orderProgress;  // detailcheck sfnumberhj by line id
  qint64 lastLineId = 0;               // lines added later (red copies) are not compared
  QHash<qint64, double> settled;       // maincheck skje by id, the amounts settled on documents
  qint64 lastDocumentId = 0;           // documents added later (red copies) are not compared
};
Snapshot TakeSnapshot(db::Connection& c);

// After documentId was posted and reversed, compared with the snapshot taken before the posting.
QStringList CompareRestored(db::Connection& c, const Snapshot& before, qint64 documentId);

// The departures from the equations above that the posting rules make on purpose.
QStringList Exceptions();

}  // namespace posting::ledger
