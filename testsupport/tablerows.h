// Every row of one table in a fixed order, for tests that compare whole databases: rowid order, or
// for a table without rowid its key's order (a plain scan of such a table reads by its key).
#pragma once

#include "platform/db/database.h"

#include <QString>

namespace testsupport {

inline QString everyRowSql(db::Connection& c, const QString& table) {
  const bool withoutRowid = c.scalar(QStringLiteral("SELECT wr FROM pragma_table_list WHERE schema = 'main' AND name = ?"), {table}).toLongLong() == 1;
  return QStringLiteral("SELECT * FROM \"%1\"").arg(table) + (withoutRowid ? QString() : QStringLiteral(" ORDER BY rowid"));
}

}  // namespace testsupport
