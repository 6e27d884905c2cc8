// The one condition language of the client: a text of captions, operator words in brackets, values
// and the join words 并且 / 或者, turned into a WHERE and a HAVING fragment. Pure: the caller hands in
// the definition's condition fields and a lookup, and stores the recorded values.
//
// Only safe forms reach SQL: columns come from the definition, operators and joins from fixed
// tables, a value is a column (another field's caption), a plain number, NULL (a lookup that found
// nothing: matches no row) or a string literal with its quotes doubled. Structural parentheses
// must balance in each fragment, so a typed ")" cannot close a group the caller opened.
#pragma once

#include "client/query/querysql.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace query {

struct Translation {
  bool ok = false;
  QString where;
  QString having;
  // The value recorded for each field by ord; every field is present (cleared ones empty).
  QMap<int, QString> contents;
};

// The value of sourceColumn in the first row of table whose shownColumn equals value, or nothing.
// The value is passed on bound, never spliced into the statement.
using ConditionLookup = std::function<std::optional<QString>(const QString& table, const QString& shownColumn,
                                                             const QString& value, const QString& sourceColumn)>;

// literalWildcards: "%" and "_" of a value compared with like match themselves (single-partner
// and single-customer restrictions).
Translation TranslateCondition(const QString& text, const QList<ConditionDef>& fields, const ConditionLookup& lookup,
                               bool literalWildcards = false);

// A like pattern with "%", "_" and "\" of value escaped by "\": use with likeEscape().
QString escapeWildcards(const QString& value);
// The clause that follows an escaped pattern.
inline QString likeEscape() { return QStringLiteral(" escape '\\'"); }

// The message for a text that cannot be translated.
inline QString conditionErrorMessage() { return QStringLiteral("查询条件有错，请检查查询条件。"); }

}  // namespace query
