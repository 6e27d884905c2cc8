// The one string grid of the client windows: the record picker's list, the document lines, the query
// results and the master-data lists. It is addressed as the classic string grid is: cell(col, row)
// with row 0 the header, rowCount() counting the header, the first fixedCols() columns fixed. A column
// of width -1 is hidden (the key columns); widths can be read back, so windows can store what the user
// resized. The cells live in the grid's own model; windows keep no second copy of the rows.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTableView>

namespace widgets {

class StringGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit StringGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Grid coordinates: row 0 is the header.
  int gridRows() const { return int(rows_.size()) + 1; }
  int gridCols() const { return cols_; }
  void setGridRows(int rows);
  void setGridCols(int cols);
  QString cell(int col, int row) const;
  void setCell(int col, int row, const QString& text);

  int fixedCols = 0;
  bool editing = false;
  QSet<int> editableCols;

 private:
  int cols_ = 0;
  QStringList header_;
  QList<QStringList> rows_;  // grid rows 1..n
};

class StringGrid : public QTableView {
  Q_OBJECT
 public:
  explicit StringGrid(QWidget* parent = nullptr);

  int colCount() const { return model_->gridCols(); }
  void setColCount(int cols);
  // Rows including the header row 0; at least 2 (the header and one row).
  int rowCount() const { return model_->gridRows(); }
  void setRowCount(int rows);
  int fixedCols() const { return model_->fixedCols; }
  void setFixedCols(int cols);

  QString cell(int col, int row) const { return model_->cell(col, row); }
  void setCell(int col, int row, const QString& text) { model_->setCell(col, row, text); }
  void clearRow(int row);

  // -1 for a hidden column.
  int colWidth(int col) const;
  // -1 (or any width below 0) hides the column.
  void setColWidth(int col, int width);
  // The sum of all column widths, hidden ones counting -1.
  int colWidthSum() const;
  void setDefaultRowHeight(int height);

  // Whole-row selection (and range selection of several rows) instead of single cells.
  void setRowSelect(bool on);
  // Cells can be edited where the grid allows editing and the column is switched on.
  void setEditing(bool on);
  void setColumnEditable(int col, bool on);
  bool columnEditable(int col) const { return model_->editableCols.contains(col); }

  // The current cell; row 0 when none (the header is never current).
  int row() const;
  int col() const;
  void setCurrent(int col, int row);

  StringGridModel* gridModel() const { return model_; }

 private:
  void updateEditTriggers();
  StringGridModel* model_;
};

}  // namespace widgets
