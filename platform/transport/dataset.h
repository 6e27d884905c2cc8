// A client dataset: the columns and rows one "open" answered, the edits made to them since, and
// the "apply" rows that write those edits back. Windows show it through DatasetModel, never
// through a copy of the rows.
#pragma once

#include "client.h"
#include "providersql.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace transport {

class ClientDataset {
 public:
  ClientDataset() = default;
  explicit ClientDataset(OpenResult result) { load(std::move(result)); }

  // Replaces the rows and forgets every edit.
  void load(OpenResult result);
  void open(ClientConnection& connection, int provider, const QString& sql, const QVariantList& params = {}) {
    load(connection.open(provider, sql, params));
  }

  int rowCount() const { return int(rows_.size()); }
  int columnCount() const { return int(columns_.size()); }
  const QList<ResultColumn>& columns() const { return columns_; }
  int columnIndex(const QString& name) const;  // without regard to case; -1 when absent

  QVariant value(int row, int column) const { return rows_.value(row).value(column); }
  QVariant value(int row, const QString& column) const { return value(row, columnIndex(column)); }
  QString text(int row, const QString& column) const;  // NULL as "", numbers in the C locale

  void setValue(int row, int column, const QVariant& v);
  void setValue(int row, const QString& column, const QVariant& v);
  // A new row, written as an insert; answers its index.
  int appendRow(const QVariantList& values = {});

  bool hasChanges() const { return !originals_.isEmpty() || !inserted_.isEmpty(); }
  // The edits as apply rows: updates keyed by the read values of keyColumns, with the read values
  // of the changed columns as originals; then the new rows as inserts.
  QList<ApplyRow> changes(const QStringList& keyColumns) const;
  // After a successful apply: the current values become what was read.
  void acceptChanges();
  // Back to what was read; new rows are dropped.
  void cancelChanges();
  // apply the changes to table, then acceptChanges; on a failure the edits stay.
  void applyTo(ClientConnection& connection, const QString& table, const QStringList& keyColumns);

 private:
  QList<ResultColumn> columns_;
  QList<QVariantList> rows_;
  QHash<int, QHash<int, QVariant>> originals_;  // row -> column -> value as read
  QSet<int> inserted_;
};

// Read-only table model over a dataset that its owner keeps alive. Call reset() after the dataset
// was loaded again and rowChanged() after an edit.
class DatasetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DatasetModel(const ClientDataset* dataset = nullptr, QObject* parent = nullptr)
      : QAbstractTableModel(parent), dataset_(dataset) {}

  void setDataset(const ClientDataset* dataset);
  void reset();
  void rowChanged(int row);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const ClientDataset* dataset_;
};

}  // namespace transport
