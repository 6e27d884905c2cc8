// Custom fields' columns on the server: the super user adds or drops one column "ABC<n>" (text) or
// "ABCYF<n>"/"ABCYK<n>" (pay items, real) of a layout's table in every account set and the template.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace admin {

// The declared type of a custom column name ("TEXT" or "REAL"); nothing for any other name.
std::optional<QString> customColumnType(const QString& column);

// A plain identifier: letters, digits and "_", not starting with a digit.
bool isPlainIdentifier(const QString& name);

// True when the shipped template has that column on that table: such a column is never dropped.
bool templateShipsColumn(const QString& table, const QString& column);

// Tables that never take a custom column, whatever a layout names.
bool isProtectedTable(const QString& table);

struct ColumnTarget {
  QString name{};  // shown in the reply when the change fails
  QString path{};  // the database file
};

// Adds (add true) or drops the column in each file, each in its own transaction. A file whose table
// already has (or lacks) the column is left alone. Answers the names of the files that failed.
// The caller has checked the names.
QStringList changeCustomColumn(const std::vector<ColumnTarget>& targets, bool add, const QString& table,
                               const QString& column);

void registerCustomColumns();

}  // namespace admin
