// What the print window and the label window share: the chosen-item working tables (listtemp,
// uptemp, ...) of the print store, their grid model, the paper choice and the number boxes.
#pragma once

#include "layout.h"
#include "report.h"
#include "render.h"

#include "platform/db/database.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QSpinBox;
class QWidget;

namespace printing {

// Creates a chosen-item table anew: ord, lft, tp, width, height (whole numbers), cfname, idstring.
void createChosenTable(db::Connection& work, const QString& table);
// Appends the layout item with the given print order.
void appendChosen(db::Connection& work, const QString& table, qint64 ord, const LayoutRow& item);
// Ticking an item appends it after the last chosen one; unticking removes the chosen row of its
// identity (case ignored) and closes the gap in the order.
void toggleChosen(db::Connection& work, const QString& table, const LayoutRow& item, bool on);

// A paper chosen from the list: a standard paper sets its length and width and locks both boxes;
// 自定义 sets 297 x 210, the printer's paper keeps the values; both unlock the boxes and focus the
// length.
void paperChosen(const QString& name, QSpinBox* length, QSpinBox* width);

// The PDF file the workstation sends prints to (打印设置/打印到PDF文件); empty: the printer.
QString workstationPdf();
// The folder prints and exports are written to when they go to a file: the user's documents.
QString documentsFolder();
// Where a print goes without a test's output: the workstation's PDF, else the printer, else
// <documents>/<fileName>.pdf when no printer is installed.
std::unique_ptr<StandardOutput> standardOutput(const QString& fileName, const QString& title);
// Length and width (mm) of the paper the prints go on: the default printer's, A4 for a PDF.
std::pair<double, double> printerPaper();

// The font dialog on a layout font: false when cancelled. A family that stands in for the stored
// system name keeps that name.
bool pickFont(QWidget* parent, FontSpec& font);

// A number box without bounds of its own.
QSpinBox* spin(QWidget* parent, const QString& name, int step = 1);

// A chosen-item table shown live in a grid.
class ChosenModel : public QAbstractTableModel {
 public:
  // Columns: ord (read only), cfname (editable when nameEditable), width, lft, tp, height.
  ChosenModel(QString table, bool nameEditable, QObject* parent);

  void refresh();
  int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
  int columnCount(const QModelIndex& = {}) const override { return 6; }
  QVariant data(const QModelIndex& i, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& i) const override;
  bool setData(const QModelIndex& i, const QVariant& v, int role) override;

 private:
  static QString column(int c);
  QString table_;
  bool nameEditable_;
  std::vector<db::Row> rows_;
};

}  // namespace printing
