// The movement sums (movesum): the posted, unreversed lines of the types that move stock, summed per
// month, quarter and year by goods, type, receiving store, issuing store and lens store, with the line
// counts of each side. Reports over months read these thousands of rows instead of a million lines.
//
// Every writer of posted lines keeps them in the transaction that writes the lines: the posting adds
// a document when it marks it posted, the reversal takes it off before it marks it reversed, the
// closings and the migration rebuild them. The exchange packages never carry them.
//
// Keys: span is the months a row sums. A month row has span 1 and period substr(rq, 1, 7), a year row
// span 12 and substr(rq, 1, 4), a quarter row span 3 and the year with the quarter's first month
// ("2024-07"), holding the month keys from "2024-07" (the first quarter: from "2024") up to the next
// quarter's, as text. So a date bound splits exactly into whole years, quarters, months and the days
// at its ends, whatever text rq holds. A head without a date is left out (no date bound keeps it; the
// reports read such lines from the lines).
// A store or goods id that is NULL is kept as -1 (kMissingId), since a key column cannot be NULL.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace common {

inline constexpr const char* kMovementSumsTable = "movesum";
inline constexpr qint64 kMissingId = -1;
// The sums' definition as the set holds it (no row without the table). A client's statement may read
// sqlite_schema, where a pragma is refused.
inline constexpr const char* kMovementSumsSchemaSql = "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = 'movesum'";

// The columns of the present form (month, quarter and year rows, column span), in order: those of
// MovementSumsCreateSql, so that a column added there changes this test too.
const QStringList& MovementSumsColumns();
// Whether a definition of movesum (its CREATE TABLE text) is the present form, known by its columns
// whatever its comments say; false for the earlier form (column yearly) and for none.
bool IsPresentMovementSums(const QString& createSql);
// Whether the set keeps the sums in their present form.
bool HasMovementSums(db::Connection& c);

// The document types whose lines the sums keep, and the same as an SQL list "('进货单',...)".
const QStringList& MovementTypes();
QString MovementTypesSql();

// CREATE TABLE IF NOT EXISTS of the sums, as account.sql has it.
QString MovementSumsCreateSql();
// The table as sets made before the quarter rows hold it: the server's start or a login drops it and
// fills the present form from the lines (a restore takes a snapshot that holds it the same way).
QString MovementSumsEarlierCreateSql();
// Fills an empty sums table from the posted lines (statements apart by ";\n").
QString MovementSumsFillSql();
// The rows the sums must hold, computed from the lines: span, period, the five keys, number,
// rknumber, rkmoney, cknumber, ckmoney, lines, inlines, outlines.
QString MovementSumsFromLinesSql();

// Adds (sign 1) or takes off (sign -1) the lines of one document when it is posted and not reversed
// now; a draft, a reversed document or a type that moves no stock changes nothing. Rows left without
// lines are removed. A set without the table (it could not take it yet) is left without.
// Runs inside the caller's transaction.
void AddMovementSums(db::Connection& c, qint64 documentId, int sign);

// Empties the sums (creating the table where it is missing or in the earlier form) and fills them
// again from the lines. Runs inside the caller's transaction.
void RebuildMovementSums(db::Connection& c);

// A set made before the sums, or before their present form, gets them, filled, in one IMMEDIATE
// transaction. Answers whether the set has them now; false when it could not take them at this moment (another writer past the busy
// timeout, a read-only file), with the cause in *why: the reports then read the lines.
// starting runs, inside that transaction, just before the sums are built (not when another session
// built them meanwhile).
bool EnsureMovementSums(db::Connection& c, QString* why = nullptr, const std::function<void()>& starting = {});

}  // namespace common
