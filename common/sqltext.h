// SQL text read as SQLite reads it, for comparing definitions whatever their spacing, comments and
// quoting.
#pragma once

#include <QString>
#include <QStringList>

namespace common {

// The tokens of an SQL text: comments and white space dropped, identifiers and keywords lower-cased
// and unquoted, literals as written. Two definitions with the same tokens define the same thing.
QStringList SqlTokens(const QString& sql);

// The column names of a CREATE TABLE text, in order, lower-cased; empty for a text that is none.
QStringList CreateTableColumns(const QString& sql);

}  // namespace common
