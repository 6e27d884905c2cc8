// What the sections of an exchange import share: a package table read by the local table's columns,
// the stops and failures that end a section, the hook tests stop an import with.
#pragma once

#include "package.h"

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace admin::imports {

inline std::function<void(const QString&)>& faultHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
inline void fault(const char* point) {
  if (faultHook()) faultHook()(QLatin1String(point));
}

[[noreturn]] inline void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// The replies a section ends the import with, other than a thrown failure; cause for the log.
struct Stop {
  QString reply;
  QString cause{};
};

inline bool filled(const QVariant& v) { return !db::valueText(v).trimmed().isEmpty(); }
// An id that names a row: filled and not 0.
inline bool namesRow(const QVariant& v) { return filled(v) && db::valueText(v).trimmed() != QLatin1String("0"); }

// One package table with its rows, read by the local table's columns; the package owns the table.
struct Source {
  package::Table* table = nullptr;
  QStringList columns{};
  std::vector<db::Row> rows{};

  bool has(const QString& column) const { return columns.contains(column, Qt::CaseInsensitive); }
};

// The package table named after a local table; nullopt when the package holds none. Throws when it
// cannot be read.
inline std::optional<Source> openSource(db::Connection& c, package::Package& pkg, const QString& table, bool read = true) {
  Source s;
  s.table = pkg.table(table);
  if (!s.table) return std::nullopt;
  s.columns = s.table->sharedColumns(c.tableColumns(table));
  if (read && !s.columns.isEmpty()) s.rows = s.table->rows(s.columns);
  return s;
}
// A table a section needs once its first table opened.
inline Source requireSource(db::Connection& c, package::Package& pkg, const QString& table) {
  std::optional<Source> s = openSource(c, pkg, table);
  if (!s) fail(QStringLiteral("%1.db cannot be opened").arg(table));
  return std::move(*s);
}
inline void requireColumn(const Source& s, const QString& column) {
  if (!s.has(column)) fail(QStringLiteral("%1.db has no %2").arg(s.table->name(), column));
}

// The id a row keeps: a whole number, or the section fails.
inline qint64 keptId(const db::Row& r) {
  bool ok = false;
  const qint64 id = db::valueText(r.value(QStringLiteral("id"))).trimmed().toLongLong(&ok);
  if (!ok) fail(QStringLiteral("a row without an id"));
  return id;
}

// Moves a subject's opening and running balances; a subject that does not exist is left out.
inline void moveSubject(db::Connection& c, const QString& name, double amount) {
  if (amount == 0) return;
  c.exec(QStringLiteral("UPDATE subject SET qcmoney = COALESCE(qcmoney, 0) + ?, ljmoney = COALESCE(ljmoney, 0) + ? "
                        "WHERE id = (SELECT id FROM subject WHERE name = ? ORDER BY id LIMIT 1)"),
         {amount, amount, name});
}
inline void moveOpening(db::Connection& c, double receivable, double payable) {
  moveSubject(c, QStringLiteral("应收款"), receivable);
  moveSubject(c, QStringLiteral("应付款"), payable);
  moveSubject(c, QStringLiteral("期初资本"), receivable - payable);
}

}  // namespace admin::imports
