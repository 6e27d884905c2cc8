#include "stringgrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

namespace widgets {

int StringGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int StringGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::EditRole) return cell(index.column(), index.row() + 1);
  // Fixed columns look like the header, as the classic grid draws them.
  if (role == Qt::BackgroundRole && index.column() < fixedCols) return QApplication::palette().button();
  return {};
}

bool StringGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  setCell(index.column(), index.row() + 1, value.toString());
  return true;
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return cell(section, 0);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StringGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (index.column() < fixedCols) return Qt::ItemIsEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editing && editableCols.contains(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

void StringGridModel::setGridRows(int rows) {
  const int want = std::max(rows, 2) - 1;
  const int have = int(rows_.size());
  if (want > have) {
    beginInsertRows({}, have, want - 1);
    for (int i = have; i < want; ++i) rows_.append(QStringList());
    endInsertRows();
  } else if (want < have) {
    beginRemoveRows({}, want, have - 1);
    rows_.resize(want);
    endRemoveRows();
  }
}

void StringGridModel::setGridCols(int cols) {
  cols = std::max(cols, 1);
  if (cols > cols_) {
    beginInsertColumns({}, cols_, cols - 1);
    cols_ = cols;
    endInsertColumns();
  } else if (cols < cols_) {
    beginRemoveColumns({}, cols, cols_ - 1);
    cols_ = cols;
    if (header_.size() > cols) header_.resize(cols);
    for (QStringList& r : rows_)
      if (r.size() > cols) r.resize(cols);
    endRemoveColumns();
  }
}

QString StringGridModel::cell(int col, int row) const {
  if (col < 0 || col >= cols_ || row < 0) return {};
  if (row == 0) return header_.value(col);
  return rows_.value(row - 1).value(col);
}

void StringGridModel::setCell(int col, int row, const QString& text) {
  if (col < 0 || col >= cols_ || row < 0 || row > int(rows_.size())) return;
  QStringList& r = row == 0 ? header_ : rows_[row - 1];
  while (r.size() <= col) r.append(QString());
  if (r[col] == text) return;
  r[col] = text;
  if (row == 0) {
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
  } else {
    const QModelIndex i = index(row - 1, col);
    Q_EMIT dataChanged(i, i);
  }
}

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
  setModel(model_);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setMinimumSectionSize(4);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setMinimumSectionSize(8);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setShowGrid(true);
  setWordWrap(false);
  setAlternatingRowColors(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  updateEditTriggers();
  setColCount(5);
  setRowCount(5);
  setDefaultRowHeight(17);
}

void StringGrid::setColCount(int cols) {
  const int before = colCount();
  model_->setGridCols(cols);
  for (int c = before; c < colCount(); ++c) setColWidth(c, 64);
}

void StringGrid::setRowCount(int rows) { model_->setGridRows(rows); }

void StringGrid::setFixedCols(int cols) {
  model_->fixedCols = cols;
  if (colCount() > 0) Q_EMIT model_->dataChanged(model_->index(0, 0), model_->index(std::max(0, model_->rowCount() - 1), colCount() - 1));
}

void StringGrid::clearRow(int row) {
  for (int c = 0; c < colCount(); ++c) setCell(c, row, QString());
}

int StringGrid::colWidth(int col) const {
  if (col < 0 || col >= colCount()) return 0;
  return isColumnHidden(col) ? -1 : QTableView::columnWidth(col);
}

void StringGrid::setColWidth(int col, int width) {
  if (col < 0 || col >= colCount()) return;
  if (width < 0) {
    setColumnHidden(col, true);
    return;
  }
  setColumnHidden(col, false);
  QTableView::setColumnWidth(col, width);
}

int StringGrid::colWidthSum() const {
  int sum = 0;
  for (int c = 0; c < colCount(); ++c) sum += colWidth(c);
  return sum;
}

void StringGrid::setDefaultRowHeight(int height) { verticalHeader()->setDefaultSectionSize(height); }

void StringGrid::setRowSelect(bool on) {
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void StringGrid::setEditing(bool on) {
  model_->editing = on;
  updateEditTriggers();
}

void StringGrid::setColumnEditable(int col, bool on) {
  if (on)
    model_->editableCols.insert(col);
  else
    model_->editableCols.remove(col);
}

void StringGrid::updateEditTriggers() {
  setEditTriggers(model_->editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed
                                  : QAbstractItemView::NoEditTriggers);
}

int StringGrid::row() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + 1 : 0;
}

int StringGrid::col() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.column() : 0;
}

void StringGrid::setCurrent(int col, int row) {
  if (row < 1 || row >= rowCount() || col < 0 || col >= colCount()) return;
  // The current cell of a row-select grid is its first column that is not fixed.
  if (col < fixedCols()) col = std::min(fixedCols(), colCount() - 1);
  setCurrentIndex(model_->index(row - 1, col));
}

}  // namespace widgets
