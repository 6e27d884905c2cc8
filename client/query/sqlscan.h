// The words of a composed statement that the row actions cut and extend it at ("where", "from",
// "left", "right"), found as whole words at the statement's own level: a literal ('Wright'), a
// quoted or longer identifier (leftnum) or a subquery (the wage kinds pick a department by a
// subquery holding "where") never counts. And the two forms in which an action reaches rows of a
// result from a statement of its own: the result's scope and a list of keys bound as one value.
#pragma once

#include <QString>
#include <QStringList>

namespace query {

// The position of the first whole word (letter case ignored) outside literals, quoted identifiers,
// comments and parentheses, from position from on; -1 when there is none.
qsizetype topLevelWord(const QString& sql, const QString& word, qsizetype from = 0);

// Whether the level the text ends in (the statement's own, or a subquery left open for a term to
// go into) already has its "where".
bool endLevelHasWhere(const QString& sql);

// The condition of a result: sql from its first "where" to its end; empty without one.
QString conditionPart(const QString& sql);
// sql up to its first "where" or "left" (whichever comes first), the rest dropped; whole without
// either.
QString cutAtWhereOrLeft(const QString& sql);
// sql with its first "right" (a RIGHT join) turned into "left".
QString rightToLeft(const QString& sql);

// The term by which a statement on a table reaches every row of the result that currentSql lists:
// "<key> in (select <key> from <FROM list and condition of currentSql>)". Empty when currentSql has
// no condition (the action then reaches every row) or no FROM list.
QString resultScope(const QString& key, const QString& currentSql);

// The term for a list of keys bound as one value: "<key> in (select value from json_each(?))".
QString listedKeysTerm(const QString& key);
// The value bound to it: the keys as a JSON array, whole numbers as numbers, the rest as texts.
QString listedKeysValue(const QStringList& keys);

}  // namespace query
