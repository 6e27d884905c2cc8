/*
 * Resolves an entry kind to its table through the layout lookup in the writer context. Master data
 * gets back a table name that passed the checks; documents and loans only get a yes or no against
 * fixed names.
 */
#include "targets.h"

#include <QRegularExpression>
#include <QStringList>

namespace records {

namespace {

// Nothing when the context has no lookup or the lookup finds nothing; callers treat both as a
// refusal.
std::optional<QString> layoutTable(WriterContext& ctx, const QString& wname, const QString& setname) {
  if (!ctx.layoutTable) return std::nullopt;
  std::optional<QString> table = ctx.layoutTable(wname, setname);
  if (table) *table = table->trimmed();
  return table;
}

bool namesTable(const std::optional<QString>& table, const char* expected) {
  return table && table->compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Case is ignored because SQLite table names ignore it too: "MainCheck" would reach maincheck.
bool IsProtectedTable(const QString& table) {
  static const QStringList tables{"maincheck",  "detailcheck", "userinfo",   "userright", "rightinfo",
                                  "systemset",  "subchange",   "monthtable", "storegoods", "goodsinout"};
  return tables.contains(table, Qt::CaseInsensitive);
}

std::optional<QString> MasterDataTable(WriterContext& ctx, const QString& wname) {
  const std::optional<QString> table = layoutTable(ctx, wname, QStringLiteral("主表名"));
  if (!table) return std::nullopt;
  // A plain name of one of the account set's own tables: no schema prefix, no SQLite internals.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  // The name must be a bare identifier, as a table name cannot be bound as an SQL parameter. An
  // empty name fails the pattern as well.
  if (!plain.match(*table).hasMatch() || table->startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
    return std::nullopt;
  if (IsProtectedTable(*table) || !ctx.db.hasTable(*table)) return std::nullopt;
  return table;
}

// Both names must match; a kind with the right head table but another line table is no document
// kind.
bool IsDocumentKind(WriterContext& ctx, const QString& wname) {
  return namesTable(layoutTable(ctx, wname, QStringLiteral("主表名")), "maincheck") &&
         namesTable(layoutTable(ctx, wname, QStringLiteral("细表名")), "detailcheck");
}

bool IsLoanKind(WriterContext& ctx, const QString& wname) {
  return namesTable(layoutTable(ctx, wname, QStringLiteral("主表名")), "goodsinout");
}

}  // namespace records
