/*
 * Holds one table row as two lists, the columns and their values, matched by index, and moves it
 * between the database and the client's text. A row starts from the table's declared columns,
 * empty or filled by load; set, setAt or ApplyRecordText change its values in memory, and nothing
 * is stored until insert or update runs. Both write whole rows: names go into the SQL through
 * QuoteIdentifier, and values are bound in the order of the column list.
 */
#include "record.h"

#include "rowkey.h"
#include "textformats.h"

#include "platform/db/numbers.h"

namespace common {

namespace {

bool isFloat(const db::Column& column) { return column.isNumeric() && !column.isInteger(); }

// A stored value as the column's type, so that a loaded row and an applied one hold the same kinds.
QVariant asColumnType(const db::Column& column, const QVariant& v) {
  // Invalid and typed null variants both become the plain invalid one, so NULL has a single form
  // in a loaded row.
  if (!v.isValid() || v.isNull()) return QVariant();
  // Only whole numbers are widened to qint64. SQLite can keep text or a real in an integer column,
  // and such a value passes through unchanged.
  if (column.isInteger() && (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int))
    return QVariant(v.toLongLong());
  return v;
}

}  // namespace

RecordRow::RecordRow(QList<db::Column> columns) : columns_(std::move(columns)) {
  // The new entries are invalid variants, which stand for NULL. From here on the two lists have
  // equal length, and an index from indexOf fits both.
  values_.resize(columns_.size());
}

RecordRow RecordRow::newRow(db::Connection& c, const QString& table) {
  QList<db::Column> columns = c.tableColumns(table);
  // An empty column list is the only sign of a missing table here; without this test the row would
  // go on with no columns at all.
  if (columns.isEmpty()) throw db::Error(QString("no such table: " + table).toStdString());
  return RecordRow(std::move(columns));
}

std::optional<RecordRow> RecordRow::load(db::Connection& c, const QString& table, const QVariant& key,
                                         const QString& keyColumn) {
  RecordRow row = newRow(c, table);
  const std::optional<db::Row> stored = c.queryOne(
      "SELECT * FROM " + QuoteIdentifier(table) + " WHERE " + QuoteIdentifier(keyColumn) + " = ?", {key});
  if (!stored) return std::nullopt;
  // Values are fetched by column name, so the order in which SELECT * returns them does not
  // matter.
  for (int i = 0; i < row.columns_.size(); ++i)
    row.values_[i] = asColumnType(row.columns_[i], stored->value(row.columns_[i].name));
  return row;
}

int RecordRow::indexOf(const QString& name) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QVariant RecordRow::value(const QString& name) const {
  const int i = indexOf(name);
  // Reading an absent column gives an invalid value, while set throws for one: a misspelt name
  // passes silently here and fails only on writing.
  return i < 0 ? QVariant() : values_[i];
}

bool RecordRow::isNull(const QString& name) const {
  const QVariant v = value(name);
  return !v.isValid() || v.isNull();
}

QString RecordRow::text(const QString& name) const { return db::valueText(value(name)); }
double RecordRow::real(const QString& name) const { return db::valueReal(value(name)); }
qint64 RecordRow::integer(const QString& name) const { return db::valueInteger(value(name)); }

void RecordRow::set(const QString& name, const QVariant& value) {
  const int i = indexOf(name);
  if (i < 0) throw std::out_of_range(QString("no column " + name).toStdString());
  values_[i] = value;
}

void RecordRow::zeroEmptyFloats() {
  for (int i = 0; i < columns_.size(); ++i)
    if (isFloat(columns_[i]) && (!values_[i].isValid() || values_[i].isNull())) values_[i] = 0.0;
}

void RecordRow::insert(db::Connection& c, const QString& table) const {
  QStringList names;
  QStringList marks;
  // The fresh key and stamp go into this copy. The row object keeps its old ones, so a caller that
  // needs the stored key has to read it back.
  QVariantList values = values_;
  // Every head or customer a writer inserts is a new document or person, whatever row it was copied
  // from or the client sent: it takes its own key here, the one place they all pass (the import keeps
  // a package's key through its own inserter).
  const QLatin1String keyColumn = table.compare(QLatin1String("maincheck"), Qt::CaseInsensitive) == 0  ? QLatin1String("djkey")
                                  : table.compare(QLatin1String("customer"), Qt::CaseInsensitive) == 0 ? QLatin1String("khkey")
                                                                                                        : QLatin1String();
  const bool customer = keyColumn == QLatin1String("khkey");
  for (int i = 0; i < columns_.size(); ++i) {
    names.append(QuoteIdentifier(columns_[i].name));
    marks.append(QStringLiteral("?"));
    if (!keyColumn.isEmpty() && columns_[i].name.compare(keyColumn, Qt::CaseInsensitive) == 0) values[i] = newRowKey();
    // Her master values as first set: any later change at any site is stamped later.
    if (customer && columns_[i].name.compare(QLatin1String("khstamp"), Qt::CaseInsensitive) == 0) values[i] = NewChangeStamp();
  }
  // Columns that are NULL are named and bound too, so a column's DEFAULT does not fill them in.
  c.exec("INSERT INTO " + QuoteIdentifier(table) + " (" + names.join(',') + ") VALUES (" + marks.join(',') + ")",
         values);
}

int RecordRow::update(db::Connection& c, const QString& table, const QString& keyColumn) const {
  const int key = indexOf(keyColumn);
  if (key < 0) throw std::out_of_range(QString("no column " + keyColumn).toStdString());
  QStringList sets;
  QVariantList params;
  // Every column but the key is written, changed or not, so a value stored by someone else since
  // the load is overwritten. Unlike insert, this makes no new key or stamp.
  for (int i = 0; i < columns_.size(); ++i) {
    if (i == key) continue;
    sets.append(QuoteIdentifier(columns_[i].name) + " = ?");
    params.append(values_[i]);
  }
  if (sets.isEmpty()) return 0;
  // The key goes last to match the final placeholder: for columns id, name, price and id 7 the
  // parameters are name, price, 7. A NULL key equals no row, and the result is 0.
  params.append(values_[key]);
  return c.exec("UPDATE " + QuoteIdentifier(table) + " SET " + sets.join(", ") + " WHERE " +
                    QuoteIdentifier(columns_[key].name) + " = ?",
                params);
}

void ApplyRecordText(RecordRow& row, const QString& text, const RecordItemFilter& filter) {
  // Applied to a copy, so that a failed item leaves the row as it was.
  RecordRow updated = row;
  for (const TextItem& item : ReadRecordText(text)) {
    // The filter runs before the column lookup, so it also sees names that the row lacks.
    if (filter && !filter(item.name, item.value)) continue;
    const int i = row.indexOf(item.name);
    if (i < 0) continue;
    const db::Column& column = row.columns()[i];
    // Integer is tested before the general numeric case, so that a whole-number column takes its
    // value from parseInteger and is held as qint64, not as double.
    if (column.isInteger()) {
      const std::optional<qint64> n = db::parseInteger(item.value);
      if (!n) throw RecordTextError(QString("'" + item.value + "' is not a valid integer for " + column.name).toStdString());
      updated.setAt(i, *n);
    } else if (column.isNumeric()) {
      const std::optional<double> d = db::parseNumber(item.value);
      if (!d) throw RecordTextError(QString("'" + item.value + "' is not a valid number for " + column.name).toStdString());
      updated.setAt(i, *d);
    } else {
      updated.setAt(i, item.value);
    }
  }
  row = std::move(updated);
}

QString QuoteIdentifier(const QString& name) {
  QString quoted = name;
  // An inner quote is doubled: a"b becomes "a""b", which SQL reads back as the one name a"b.
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace common
