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

}  // namespace dialogs
