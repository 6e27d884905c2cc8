// The record picker's columns: what the kind's definition lists (the table, the select list and
// the grid's columns, the hidden ones first), the stock column of one store beside the goods, the
// price columns, and the widths the user gave the columns kept in the definition.
#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace widgets {
class StringGrid;
}

namespace dialogs {

// A row 其它配置/<key> of the account set is "true".
bool otherSettingHolds(const QString& key);

class PickerColumns {
 public:
  struct Definition {
    QString table;
    QString sql;
    int hiddenColumns = 0;
    QList<std::pair<QString, int>> shown;  // caption, width
  };

  // The definition of the picker kind in the local readset.
  static Definition read(const QString& kind);
  // The goods listed with the stock of one store beside them.
  static void addStockColumn(Definition& definition, const QString& storeId);

  // Hidden columns, the row number, then the shown ones; answers the shown columns' width.
  int layOut(widgets::StringGrid* grid, const Definition& definition);
  // The row number and 价格.
  void layOutPrices(widgets::StringGrid* grid);
  // The hidden columns before the row number.
  int hidden() const { return hidden_; }

  // The widths as the list was set up, so that a resize by the user shows on closing.
  void noteWidths(const widgets::StringGrid* grid);
  // Keeps each resized width for the definition row of its caption.
  void keepResizedWidths(const widgets::StringGrid* grid, const QString& kind);

 private:
  int hidden_ = 0;
  int widthSum_ = 0;
};

}  // namespace dialogs
