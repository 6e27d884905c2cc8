// The layout item chooser "设置": which items of one part of an entry layout (writeset) or of a query
// definition (readset) are shown, in which order, and with which width, position, default and
// caption. The opener sets SetKind, LayoutName and WritesetPart or ReadsetPart, shows it modally,
// reads Saved (rebuild its own window when true) and frees it. The chosen items are edited in the
// scratch table settemp and written back only on 确定.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSplitter;
class QTableView;

namespace dialogs {
class SettempModel;
class PickListDelegate;
}  // namespace dialogs

class TFset : public QDialog {
  Q_OBJECT
 public:
  explicit TFset(QWidget* parent = nullptr);
  ~TFset() override;

  QString SetKind;       // "录入" (writeset) or "查询" (readset)
  QString LayoutName;    // the wname or rname
  QString WritesetPart;  // "主表" or "细表"
  QString ReadsetPart;   // "查询条件" or "查询结果"
  QString TableName;     // the etname of the part's 主表名 / 细表名 row (entry kind)
  bool Saved = false;

  QLabel* Label1;  // [可选项目]：
  QLabel* Label2;  // [被选项目]：
  QListWidget* CheckListBox1;
  QSplitter* Splitter1;
  QTableView* DBGrid1;
  QPushButton* SpeedButton19;  // 确定(&O)
  QPushButton* SpeedButton20;  // 取消(&C)
  QPushButton* SpeedButton1;   // 全选(&A)
  QPushButton* SpeedButton2;   // 全清(&E)
  QPushButton* SpeedButton3;   // 添加项目(&I): the super user in entry parts only
  QPushButton* SpeedButton4;   // 删除项目(&D): likewise
  QPushButton* SpeedButton5;   // 帮助(&H), hidden

  // Builds settemp, the list and the grid from the part's rows (runs once when first shown).
  void FormShow();
  // The rule of a ticked or unticked list entry.
  void CheckListBox1ClickCheck(int index);
  void SelectAllClick();
  void ClearAllClick();
  // 确定: required items, then the write-back in one transaction; closes when written.
  void SpeedButton19Click();

  // Custom fields of TableName in the edited entry part: add one (its column on the server, the
  // local table, its definition and layout rows) and delete the selected one.
  void SpeedButton3Click();
  void SpeedButton4Click();
  // Gives the edited entry part a row for every custom field defined for TableName that it lacks.
  // False when a picked field's rows could not be written.
  bool SyncCustomFields();
  // The local table of that name with the column added or dropped; true when there was nothing to
  // rebuild. A failure shows "请别的用户都停止操作本软件。".
  bool RebuildTable(const QString& table, const QString& column, bool add);

  // The settemp rows in order, each as "caption|idstring" (what the grid shows), for callers and tests.
  QStringList chosenRows() const;
  dialogs::SettempModel* gridModel() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  struct PartRow {
    QString cfname, idstring, def, beg, require, ifkey, ifcanw, efname, etname, wkind;
    int ord = 0, width = 0, height = 0, lft = 0, tp = 0;
    bool chosen = false;
  };
  bool entryKind() const { return SetKind == QStringLiteral("录入"); }
  QString table() const;
  QString setname() const;
  QString chosenColumn() const;
  QString layoutPath() const;
  const PartRow* rowByCaption(const QString& caption) const;
  void appendChosen(const PartRow& row, int ord);
  void setTicked(QListWidgetItem* item, bool on);
  bool writeBack();
  QList<PartRow> readPartRows();
  QListWidgetItem* addListItem(const PartRow& row);
  // Rereads the part's rows and shows the item of the caption just added, unticked, at the end.
  void showAddedItem(const QString& caption);
  bool superUser() const;
  void removeChosen(const QString& idstring);
  void placeLabel2();

  QList<PartRow> rows_;
  dialogs::SettempModel* model_ = nullptr;
  dialogs::PickListDelegate* delegate_ = nullptr;
  bool shown_ = false;
  bool filling_ = false;
};
