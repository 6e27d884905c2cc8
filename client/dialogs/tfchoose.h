// The record picker: lists the rows of one picker kind (a query definition of the local readset)
// and lets the user choose one row, tick several goods, or pick a price of a goods row. The opener
// sets ChooseKind and the other inputs, shows it modally and reads Chosen, ResultSet, SelectedIds,
// ChosenPrice and the returned ChooseParam.
#pragma once

#include "client/dialogs/pickercolumns.h"
#include "client/dialogs/pickerkind.h"
#include "platform/transport/dataset.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace widgets {
class StringGrid;
}
namespace dialogs {
class PickerRecords;
}

class TFchoose : public QDialog {
  Q_OBJECT
 public:
  explicit TFchoose(QWidget* parent = nullptr);
  ~TFchoose() override;

  // In.
  QString ChooseKind;
  QString ChooseParam;  // in: an SQL condition or "itemindex=N"; out: "itemindex=N" or empty
  QString ChooseArg;
  QString ChooseMode;
  QString GoodsId;
  QString StoreId;
  QString SearchNumber;  // a partner's or goods number the 查询 dialog starts with
  // Out.
  bool Chosen = false;
  transport::ClientDataset ResultSet;
  QString ChosenPrice;
  QStringList SelectedIds;

  // Configures the window for its kind and loads the list; showing runs it once.
  void FormShow();
  // Fills the grid from the rows of a list query.
  void FillGrid(const transport::ClientDataset& list);

  widgets::StringGrid* StringGrid1;
  QTreeWidget* TreeView1;
  QSplitter* Splitter1;
  QToolButton* SpeedButton4;   // 选中
  QToolButton* SpeedButton2;   // 添加
  QToolButton* SpeedButton1;   // 选 / 修改
  QToolButton* SpeedButton5;   // 不选 / 删除
  QToolButton* SpeedButton8;   // 查询 / 上移
  QToolButton* SpeedButton6;   // 详细资料 / 下移
  QToolButton* SpeedButton7;   // 库存分布
  QToolButton* SpeedButton9;   // 全选
  QToolButton* SpeedButton10;  // 全清
  QToolButton* SpeedButton3;   // 退出

  // The list query as last run, and what the category filter and the searches start from.
  QString CurrentSql() const { return currentSql_; }
  QString BaseSql() const { return baseSql_; }
  QString TableName() const { return tableName_; }
  dialogs::PickerKind kind() const { return {ChooseKind, ChooseMode, tableName_}; }

  static inline const QString kHint = QStringLiteral("       【提示：按下左右箭头可以收缩和伸展类别节点。】");

 public Q_SLOTS:
  void SpeedButton4Click();
  void SpeedButton1Click();
  void SpeedButton5Click();
  void SpeedButton2Click();  // 添加
  void SpeedButton8Click();  // 查询 or 上移
  void SpeedButton6Click();  // 详细资料 or 下移
  void SpeedButton7Click();  // 库存分布
  void SpeedButton9Click();
  void SpeedButton10Click();
  void SpeedButton3Click();
  void TreeView1Change();
  void StringGrid1DblClick();

 protected:
  void setVisible(bool visible) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class dialogs::PickerRecords;  // the record actions (chooseactions.cpp)
  void showPrices();
  void runList(const QString& sql);
  void tick(int row);
  void untick(int row);
  void countChoice(const QString& id, int step);
  void FormClose();

  // The steps of FormShow.
  void applyAccountSettings();
  void placeOnScreen();
  QString loadCategoryTree();
  void setKindButtons();
  QString narrowedToScope(QString sql, bool openingNode);
  void runFirstList(QString sql);
  void markCategoryNodes();
  void openRequestedNode();
  void addKeyboardHint();

  dialogs::PickerColumns columns_;
  QString tableName_;
  QString baseSql_;
  QString currentSql_;
  bool sortBySelections_ = false;
  bool shown_ = false;
  QString openerCaption_;
  TFchoose* previous_;
};

// The shared instance reference; a picker puts back the one it replaced when it is freed.
extern TFchoose* Fchoose;
