// The rows of one print layout in the local printset table, looked up and changed in place.
#pragma once

#include "client/printing/layout.h"
#include "platform/db/database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace documents {

// The rows of one print layout, edited in place. Lookups compare without regard to case and take
// the first row in table order.
class LayoutRows {
 public:
  LayoutRows(db::Connection& c, QString name) : c_(c), name_(std::move(name)) {}

  // Column names come from the callers' code, never from input; values are bound.
  std::optional<qint64> find(const QString& column, const QString& value, const QString& part = {},
                             bool notTable = false, const QString& ptype = {}) {
    QString sql = QStringLiteral("SELECT rowid FROM printset WHERE pname = ? COLLATE NOCASE AND %1 = ? COLLATE NOCASE").arg(column);
    QVariantList args{name_, value};
    if (!part.isEmpty()) {
      sql += QStringLiteral(" AND setname = ? COLLATE NOCASE");
      args << part;
    }
    // Head items and totals never take a column of the table that happens to share a caption.
    if (notTable) {
      sql += QStringLiteral(" AND coalesce(setname, '') <> ?");
      args << printing::kTable;
    }
    if (!ptype.isEmpty()) {
      sql += QStringLiteral(" AND ptype = ? COLLATE NOCASE");
      args << ptype;
    }
    const QVariant id = c_.scalar(sql + QStringLiteral(" ORDER BY rowid LIMIT 1"), args);
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
  }
  void update(qint64 rowid, const QList<std::pair<QString, QVariant>>& values) {
    for (const auto& [column, value] : values)
      c_.exec(QStringLiteral("UPDATE printset SET %1 = ? WHERE rowid = ?").arg(column), {value, rowid});
  }
  void create(const QList<std::pair<QString, QVariant>>& values) {
    QStringList columns{QStringLiteral("pname")}, marks{QStringLiteral("?")};
    QVariantList args{name_};
    for (const auto& [column, value] : values) {
      columns << column;
      marks << QStringLiteral("?");
      args << value;
    }
    c_.exec(QStringLiteral("INSERT INTO printset (%1) VALUES (%2)").arg(columns.join(','), marks.join(',')), args);
  }
  std::vector<db::Row> all() {
    return c_.query(QStringLiteral("SELECT rowid AS rid, * FROM printset WHERE pname = ? COLLATE NOCASE ORDER BY rowid"), {name_});
  }
  void remove(qint64 rowid) { c_.exec(QStringLiteral("DELETE FROM printset WHERE rowid = ?"), {rowid}); }

 private:
  db::Connection& c_;
  QString name_;
};

}  // namespace documents
