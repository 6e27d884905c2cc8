// A period on the document date split for the movement sums (movesum, common/movementsums.h): whole
// years, quarters and months read from the sums, the days at its ends from the lines. A ragged month
// is read either as its own days or as the month's sums less the days outside the period, whichever
// reads fewer days; the months between in the fewest rows, as month rows or as a year's or a run of
// quarters' rows with the months beyond the period taken off (or those short of it added). Every
// piece carries its sign, and the pieces add up to exactly the lines the bounds keep, whatever the
// dates look like (the sums are keyed by the date's first seven and four characters and quarters by
// ranges of those keys, and text order keeps prefixes in order).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace transport {
class ClientConnection;
}

namespace query {

// Bounds on the head's date: lower inclusive, upper inclusive (<=) or not (<); empty: unbounded.
struct DateBounds {
  QString lower{}, upper{};
  bool upperInclusive = true;
};

// The bounds of terms "<column>>='yyyy-MM-dd'", "<column><'…'", "<column><='…'" with at most one of
// each side; nothing when a term has another form (the report then reads the lines).
std::optional<DateBounds> dateBounds(const QStringList& terms, const QString& column);

// One piece: the sums' rows (a condition on span and period) or the posted lines (a condition on
// the head m's rq), added with its sign.
struct PeriodPiece {
  bool sums = false;
  int sign = 1;
  QString where{};
};
QList<PeriodPiece> periodPieces(const DateBounds& bounds);

// True when the account set keeps the movement sums (a set the server could not yet give them to is
// read from its lines).
bool hasMovementSums(transport::ClientConnection& c);

// The union of the pieces as rows of goodsid, djtype, chstoreid, jhstoreid, jpstoreid (NULL where the
// head has none) and the sums of lineColumns ("number", "rknumber", ..., "lines", "inlines",
// "outlines") of the posted lines of types (an SQL list), grouped by those five keys. The lines of
// the pieces go into that one grouping as they are, beside the sums' rows: grouping them apart first
// would sort them twice.
QString periodSumsSql(const QList<PeriodPiece>& pieces, const QString& types, const QStringList& lineColumns);

}  // namespace query
