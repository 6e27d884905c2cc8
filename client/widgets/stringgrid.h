// The one string grid of the client windows: the record picker's list, the document lines, the query
// results and the master-data lists. It is addressed as the classic string grid is: cell(col, row)
// with row 0 the header, rowCount() counting the header, the first fixedCols() columns fixed. A column
// of width -1 is hidden (the key columns); widths can be read back, so windows can store what the user
// resized. The cells live in the grid's own model; windows keep no second copy of the rows.
//
// Cells are kept compact: a text is kept once however many cells show it, and a number keeps its
// value and is turned into its text when the cell is painted or read. A window that fills many rows
// at once puts them in one step (putRows) instead of cell by cell.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QTableView>

#include <array>
#include <optional>
#include <vector>

namespace widgets {

// One cell as the grid keeps it.
struct GridCell {
  enum Kind : quint8 { Empty, Text, Integer, Cut, Plain };
  Kind kind = Empty;
  union {
    quint32 text;     // Text: the model's text number
    qint64 integer;   // Integer: shown in decimal
    double number;    // Cut: shown as cutNumberText shows it; Plain: in full, as db::formatNumber
  };
  GridCell() : integer(0) {}
  static GridCell ofInteger(qint64 v) {
    GridCell c;
    c.kind = Integer;
    c.integer = v;
    return c;
  }
  static GridCell ofCut(double v) {
    GridCell c;
    c.kind = Cut;
    c.number = v;
    return c;
  }
  static GridCell ofPlain(double v) {
    GridCell c;
    c.kind = Plain;
    c.number = v;
    return c;
  }
};
using GridRow = std::vector<GridCell>;

// A floating value as the query and document windows show amounts: cut to two decimals by the shared
// cut (common/displaycut.h), then "0" strictly between -0.00001 and 0.00001, otherwise its text of up
// to 15 significant digits, unpadded.
QString cutNumberText(double v);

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
  // Every row below the header emptied, in one step.
  void clearRows();

  // A cell showing text (an empty text is an empty cell).
  GridCell textCell(const QString& text);
  QString text(const GridCell& c) const;
  // The cells of a row (row >= 1), or nullptr outside the grid.
  const GridRow* gridRow(int row) const;
  // Rows from firstRow on replaced by rows, the grid grown to hold them: one insertion and one change.
  void putRows(int firstRow, std::vector<GridRow> rows);
  // The sum of the numbers a column's cells show, rows 1 to the last, as reading their texts gives
  // it: empty cells and cells showing skip add nothing; a cell showing another text that is not a
  // number throws std::runtime_error. Kept from one call to the next until the column changes.
  double columnSum(int col, const QString& skip) const;
  // The text colour of a row (row >= 1); an invalid colour draws the grid's own. Emptying the rows
  // (clearRows) or cutting them (setGridRows) drops the colours with them.
  void setRowTextColor(int row, const QColor& color);
  QColor rowTextColor(int row) const { return rowColors_.value(row); }

  int fixedCols = 0;
  bool editing = false;
  QSet<int> editableCols;

 private:
  void invalidateSums(int col);
  int cols_ = 0;
  QStringList header_;
  std::vector<GridRow> rows_;  // grid rows 1..n
  QHash<int, QColor> rowColors_;
  QStringList texts_;
  QHash<QString, quint32> textNumbers_;
  // Texts met lately, by the address of the characters the grid holds: a text shared with one the
  // grid keeps (the row decoder hands out one text for a value repeated in a batch) is found without
  // hashing it. The grid's own copy keeps those characters alive and unchanged, so an address names
  // one text; the table is emptied with the texts.
  struct Recent {
    const QChar* chars = nullptr;
    qsizetype size = 0;
    quint32 number = 0;
  };
  std::array<Recent, 256> recent_{};
  struct Sum {
    QString skip;
    double value = 0;
  };
  mutable std::vector<std::optional<Sum>> sums_;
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
  // Every row below the header emptied.
  void clearRows() { model_->clearRows(); }

  // -1 for a hidden column.
  int colWidth(int col) const;
  // -1 (or any width below 0) hides the column.
  void setColWidth(int col, int width);
  // The width a shown column opens at: its own, and for a column of goods codes (商品编号, 条码)
  // at least what a 13-digit code needs in the grid's font, so that an EAN-13 shows whole.
  int openingWidth(const QString& caption, int width) const;
  static bool showsGoodsCodes(const QString& caption);
  // The text a cell shows in its width (row from 1): a goods name cut in its middle, its last part
  // kept, as prints cut it; any other text elided at its end.
  QString shownText(int col, int row) const;
  // The sum of all column widths, hidden ones counting -1.
  int colWidthSum() const;
  void setDefaultRowHeight(int height);

  // Whole-row selection (and range selection of several rows) instead of single cells.
  void setRowSelect(bool on);
  // A block of cells can be chosen with the mouse or Shift and the arrows.
  void setBlockSelect();
  // The selected cells' bounds in grid coordinates (rows from 1); none when nothing is selected.
  struct Block {
    int top = 0, bottom = 0, left = 0, right = 0;
    bool singleCell() const { return top == bottom && left == right; }
  };
  std::optional<Block> selectedBlock() const;
  // Cells can be edited where the grid allows editing and the column is switched on.
  void setEditing(bool on);
  void setColumnEditable(int col, bool on);
  bool columnEditable(int col) const { return model_->editableCols.contains(col); }

  // The current cell; row 0 when none (the header is never current).
  int row() const;
  int col() const;
  void setCurrent(int col, int row);

  // Columns the user may drag to another place. Cells stay addressed by their own column; the
  // order the user sees is visualColumns().
  void setColumnsMovable(bool on);
  // Every column in the order shown, left to right.
  QList<int> visualColumns() const;
  // The first column, in the order shown, whose heading is heading; -1 when none.
  int columnHeaded(const QString& heading) const;
  // A row's text colour (see StringGridModel::setRowTextColor).
  void setRowTextColor(int row, const QColor& color) { model_->setRowTextColor(row, color); }
  QColor rowTextColor(int row) const { return model_->rowTextColor(row); }

  StringGridModel* gridModel() const { return model_; }

 protected:
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void updateEditTriggers();
  StringGridModel* model_;
};

}  // namespace widgets
