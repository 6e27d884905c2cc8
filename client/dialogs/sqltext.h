// Typed values inside the SQL text that the client composes for the providers.
#pragma once

#include <QString>

namespace dialogs {

// Single-quoted, every single quote doubled, so that the value stays one literal and cannot change
// the statement. "%" and "_" keep their LIKE meaning: users narrow their own lists with them.
inline QString quoted(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// The LIKE pattern of a value that a column contains anywhere, quoted.
inline QString containing(const QString& value) { return quoted(QLatin1Char('%') + value + QLatin1Char('%')); }

// Appends a WHERE term: " and " when the text already has "where", else " where ".
inline QString whereJoined(const QString& sql, const QString& term) {
  return sql + (sql.contains(QStringLiteral("where")) ? QStringLiteral(" and ") : QStringLiteral(" where ")) + term;
}

}  // namespace dialogs
