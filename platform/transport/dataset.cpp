/*
 * Keeps a query result in memory, records edits to it and turns them into rows for the server's
 * "apply"; a Qt table model shows it. Edits are tracked by row index: the values read, for each
 * edited cell, and the set of appended rows. setValue() and appendRow() fill these, changes()
 * reads them, and acceptChanges() or cancelChanges() empties them. The dataset does not notify the
 * model, so whoever changes it must call rowChanged() or reset().
 */
#include "dataset.h"

#include "platform/db/database.h"

#include <algorithm>

namespace transport {

void ClientDataset::load(OpenResult result) {
  columns_ = std::move(result.columns);
  rows_ = std::move(result.rows);
  // The records hold row indexes of the previous result and would point at wrong rows in the new
  // one.
  originals_.clear();
  inserted_.clear();
}

int ClientDataset::columnIndex(const QString& name) const {
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString ClientDataset::text(int row, const QString& column) const { return db::valueText(value(row, column)); }

void ClientDataset::setValue(int row, int column, const QVariant& v) {
  if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size())
    throw std::out_of_range("no such row or column in the dataset");
  QVariant& cell = rows_[row][column];
  // An appended row has no values read; changes() sends its cells as they stand.
  if (!inserted_.contains(row)) {
    auto& edits = originals_[row];
    // Only the first edit stores the old value: for 5 set to 7 and then 9, 5 stays the original,
    // and setting 5 again drops the record.
    if (!edits.contains(column)) edits.insert(column, cell);
    const QVariant& read = edits.value(column);
    // Setting a value back to what was read leaves nothing to write.
    if (read.isNull() == v.isNull() && (v.isNull() || read == v)) {
      edits.remove(column);
      if (edits.isEmpty()) originals_.remove(row);
    }
  }
  cell = v;
}

void ClientDataset::setValue(int row, const QString& column, const QVariant& v) {
  const int c = columnIndex(column);
  if (c < 0) throw std::out_of_range("no such column in the dataset: " + column.toStdString());
  setValue(row, c, v);
}

int ClientDataset::appendRow(const QVariantList& values) {
  QVariantList row = values;
  while (row.size() < columns_.size()) row.append(QVariant());
  // Short input was padded with NULLs above; this cuts input longer than the columns.
  row.resize(columns_.size());
  rows_.append(row);
  inserted_.insert(int(rows_.size() - 1));
  return int(rows_.size() - 1);
}

QList<ApplyRow> ClientDataset::changes(const QStringList& keyColumns) const {
  QList<int> keys;
  for (const QString& k : keyColumns) {
    const int c = columnIndex(k);
    if (c < 0) throw std::out_of_range("no such key column in the dataset: " + k.toStdString());
    keys << c;
  }
  QList<int> edited = originals_.keys();
  // Sorted so that the changes come in row order, whatever order the container gives its keys in.
  std::sort(edited.begin(), edited.end());
  QList<ApplyRow> out;
  for (int row : edited) {
    const auto& read = originals_.value(row);
    ApplyRow a;
    // The key must find the row as the server has it, so an edited key column gives its value
    // read: for 4 changed to 9, the key and original say 4 and changed says 9.
    for (int c : keys) a.key.insert(columns_[c].name, read.contains(c) ? read.value(c) : rows_[row][c]);
    for (auto it = read.begin(); it != read.end(); ++it) {
      a.changed.insert(columns_[it.key()].name, rows_[row][it.key()]);
      a.original.insert(columns_[it.key()].name, it.value());
    }
    out.append(a);
  }
  QList<int> added = inserted_.values();
  std::sort(added.begin(), added.end());
  for (int row : added) {
    ApplyRow a;
    // An appended row carries no key and no originals, and its NULL cells are left out.
    for (int c = 0; c < columns_.size(); ++c)
      if (!rows_[row][c].isNull()) a.changed.insert(columns_[c].name, rows_[row][c]);
    if (!a.changed.isEmpty()) out.append(a);
  }
  return out;
}

void ClientDataset::acceptChanges() {
  originals_.clear();
  inserted_.clear();
}

void ClientDataset::cancelChanges() {
  for (auto row = originals_.begin(); row != originals_.end(); ++row)
    for (auto it = row->begin(); it != row->end(); ++it) rows_[row.key()][it.key()] = it.value();
  originals_.clear();
  QList<int> added = inserted_.values();
  // Highest index first, since each removal shifts the rows behind it: with 3 and 5 appended,
  // removing 3 first would move 5 to 4.
  std::sort(added.begin(), added.end(), std::greater<int>());
  for (int row : added) rows_.removeAt(row);
  inserted_.clear();
}

void ClientDataset::applyTo(ClientConnection& connection, const QString& table, const QStringList& keyColumns) {
  const QList<ApplyRow> rows = changes(keyColumns);
  // If this throws, acceptChanges() is not reached and the edits stay pending.
  if (!rows.isEmpty()) connection.apply(table, rows);
  acceptChanges();
}

void DatasetModel::setDataset(const ClientDataset* dataset) {
  beginResetModel();
  // Only the pointer is kept, so the dataset must outlive its use here.
  dataset_ = dataset;
  endResetModel();
}

void DatasetModel::reset() {
  beginResetModel();
  endResetModel();
}

void DatasetModel::rowChanged(int row) {
  if (!dataset_ || row < 0 || row >= dataset_->rowCount()) return;
  Q_EMIT dataChanged(index(row, 0), index(row, dataset_->columnCount() - 1));
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent counts none.
  return parent.isValid() || !dataset_ ? 0 : dataset_->rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() || !dataset_ ? 0 : dataset_->columnCount();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
  if (!dataset_ || !index.isValid()) return {};
  const QVariant v = dataset_->value(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole:
      return db::valueText(v);
    case Qt::EditRole:
      return v;
    default:
      return {};
  }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || !dataset_) return QAbstractTableModel::headerData(section, orientation, role);
  // value() gives a default column for a section out of range, where indexing would not be
  // allowed.
  if (orientation == Qt::Horizontal) return dataset_->columns().value(section).name;
  return section + 1;
}

}  // namespace transport
