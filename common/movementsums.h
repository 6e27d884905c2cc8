// The movement sums (movesum): the posted, unreversed lines of the types that move stock, summed per
// month and per year by goods, type, receiving store, issuing store and lens store, with the line
// counts of each side. Reports over months read these thousands of rows instead of a million lines.
//
// Every writer of posted lines keeps them in the transaction that writes the lines: the posting adds
// a document when it marks it posted, the reversal takes it off before it marks it reversed, the
// closings and the migration rebuild them. The exchange packages never carry them.
//
// Keys: a month row has yearly 0 and period substr(rq, 1, 7), a year row yearly 1 and substr(rq, 1, 4),
// so a date bound splits exactly into whole years, whole months and the days at its ends. A head
// without a date is left out (no date bound keeps it; the reports read such lines from the lines).
// A store or goods id that is NULL is kept as -1 (kMissingId), since a key column cannot be NULL.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

namespace common {

inline constexpr const char* kMovementSumsTable = "movesum";
inline constexpr qint64 kMissingId = -1;

// The document types whose lines the sums keep, and the same as an SQL list "('进货单',...)".
const QStringList& MovementTypes();
QString MovementTypesSql();

// CREATE TABLE IF NOT EXISTS of the sums, as account.sql has it.
QString MovementSumsCreateSql();
// Fills an empty sums table from the posted lines (one statement).
QString MovementSumsFillSql();
// The rows the sums must hold, computed from the lines: yearly, period, the five keys, number,
// rknumber, rkmoney, cknumber, ckmoney, lines, inlines, outlines.
QString MovementSumsFromLinesSql();

// Adds (sign 1) or takes off (sign -1) the lines of one document when it is posted and not reversed
// now; a draft, a reversed document or a type that moves no stock changes nothing. Rows left without
// lines are removed. A set without the table (it could not take it at its opening) is left without.
// Runs inside the caller's transaction.
void AddMovementSums(db::Connection& c, qint64 documentId, int sign);

// Empties the sums (creating the table where it is missing) and fills them again from the lines. Runs
// inside the caller's transaction.
void RebuildMovementSums(db::Connection& c);

// A set made before the sums gets them, filled, in one IMMEDIATE transaction. Answers whether the set
// has them now; false when it could not take them at this moment (another writer past the busy
// timeout, a read-only file), with the cause in *why: the reports then read the lines.
bool EnsureMovementSums(db::Connection& c, QString* why = nullptr);

}  // namespace common
