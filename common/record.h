// A row of a table that a server writer adds or edits, and the rule by which a RecordText sent by
// the client is applied to it.
#pragma once

#include "platform/db/database.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

namespace common {

// A value that does not convert to its column's type; the writer rolls back and answers "false".
class RecordTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The table's declared columns with one value each; a null QVariant stands for NULL. Column names
// are found without regard to ASCII case. Values are held as the column's type: qint64 for integer
// columns, double for the other number columns, QString for the rest.
class RecordRow {
 public:
  RecordRow() = default;
  explicit RecordRow(QList<db::Column> columns);

  // A new row of the table, every column NULL. Throws db::Error when the table does not exist.
  static RecordRow newRow(db::Connection& c, const QString& table);
  // The stored row whose keyColumn equals key (bound), or nothing.
  static std::optional<RecordRow> load(db::Connection& c, const QString& table, const QVariant& key,
                                       const QString& keyColumn = QStringLiteral("id"));

  const QList<db::Column>& columns() const { return columns_; }
  const QVariantList& values() const { return values_; }
  int indexOf(const QString& name) const;  // -1 when the table has no such column
  bool has(const QString& name) const { return indexOf(name) >= 0; }

  QVariant value(const QString& name) const;  // invalid QVariant when the column is absent
  bool isNull(const QString& name) const;     // also true for an absent column
  QString text(const QString& name) const;    // NULL as "", numbers in the C locale
  double real(const QString& name) const;     // NULL and non-numbers as 0
  qint64 integer(const QString& name) const;

  // Sets a column; throws std::out_of_range when the table lacks it. The value is stored as given.
  void set(const QString& name, const QVariant& value);
  void setNull(const QString& name) { set(name, QVariant()); }
  void setAt(int index, const QVariant& value) { values_[index] = value; }

  // Every floating-point column that is still NULL becomes 0 (new records, before they are stored).
  void zeroEmptyFloats();

  // INSERT of every column, values bound.
  void insert(db::Connection& c, const QString& table) const;
  // UPDATE of every column but keyColumn, for the row whose keyColumn equals this row's value of it.
  // Returns the number of rows changed.
  int update(db::Connection& c, const QString& table, const QString& keyColumn = QStringLiteral("id")) const;

 private:
  QList<db::Column> columns_;
  QVariantList values_;
};

// Decides, for an item of exactly two parts, whether it is applied; also lets a writer read items
// the table may lack (the document writer's khnumber and khname). Return false to skip the item.
using RecordItemFilter = std::function<bool(const QString& name, const QString& value)>;

// Applies a RecordText to the row: items that split into exactly a name and a value, whose name is
// a column of the row (any case), set that column, later items overwriting earlier ones; other
// items are ignored. A text column takes the value unchanged; an integer column takes a whole
// number, another number column a decimal number, both read in the C locale. A value that does not
// convert (the empty value for a number column included) throws RecordTextError and leaves the row
// unchanged.
void ApplyRecordText(RecordRow& row, const QString& text, const RecordItemFilter& filter = {});

// Quotes an SQL identifier (table or column name) so that no name can change the statement.
QString QuoteIdentifier(const QString& name);

}  // namespace common
