// The category window: shows the category tree of a kind, lets the user edit and save it, and choose
// one category path (or clear the choice) and confirm. The opener sets CategoryKind, shows it modally
// and, when Chosen, reads CategoryPath.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFcchoose : public QDialog {
  Q_OBJECT
 public:
  explicit TFcchoose(QWidget* parent = nullptr);
  ~TFcchoose() override;

  QString CategoryKind;  // in
  QString CategoryPath;  // out: the chosen path, empty when the choice was cleared
  bool Chosen = false;   // out

  // Loads the tree of the kind; showing runs it once.
  void FormShow();
  // The t_blob tree of a kind and the caption before the hint; an unknown kind has no tree.
  static QString TreeName(const QString& categoryKind);
  static QString CaptionOf(const QString& categoryKind);
  // Registers the window as the opener of its main-window command (类别信息).
  static void registerCommand();

  // Edits not saved yet: deletions, finished renames, names given to new nodes, moves.
  bool HasUnsavedChanges() const;
  // Saves the tree after its right test and question; false only when the write failed.
  bool SaveTree();

  static inline const QString kHint =
      QStringLiteral("       【提示:选中某一节点后，可点击右边的按纽进行相应的操作。按下左右箭头可以收缩和伸展节点。】");

  QTreeWidget* TreeView1;
  QLineEdit* Memo1;  // the chosen path, read-only
  QPushButton* SpeedButton19;  // 添加同级节点
  QPushButton* SpeedButton1;   // 添加下级节点
  QPushButton* SpeedButton2;   // 编辑
  QPushButton* SpeedButton3;   // 删除
  QPushButton* SpeedButton4;   // 选中
  QPushButton* SpeedButton10;  // 上移
  QPushButton* SpeedButton11;  // 下移
  QPushButton* SpeedButton12;  // 左移
  QPushButton* SpeedButton13;  // 右移
  QPushButton* SpeedButton8;   // 保存类别树
  QPushButton* SpeedButton7;   // 清除
  QPushButton* SpeedButton5;   // 确定
  QPushButton* SpeedButton6;   // 取消
  QPushButton* SpeedButton9;   // 帮助 (hidden)

 public Q_SLOTS:
  void SpeedButton19Click();  // 添加同级节点
  void SpeedButton1Click();   // 添加下级节点
  void SpeedButton2Click();   // 编辑
  void SpeedButton3Click();   // 删除
  void SpeedButton10Click();  // 上移
  void SpeedButton11Click();  // 下移
  void SpeedButton12Click();  // 左移
  void SpeedButton13Click();  // 右移
  void SpeedButton8Click();   // 保存类别树
  void SpeedButton4Click();
  void SpeedButton7Click();
  void SpeedButton5Click();
  void SpeedButton6Click();

 protected:
  void setVisible(bool visible) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Every way of closing (确定, 取消, Esc, the close box) passes here.
  void done(int result) override;

 private:
  friend class CategoryTreeView;
  // The tree's name edit: whether it may start, and its end with a committed name.
  bool TreeView1Editing(QTreeWidgetItem* node);
  void TreeView1Edited(QTreeWidgetItem* node, const QString& name);
  QTreeWidgetItem* selectedNode() const;
  void addNode(QTreeWidgetItem* parent, int index);
  void startEdit(QTreeWidgetItem* node);
  bool moveSelected(int direction);

  QStringList ChangedPaths;  // old path "=" new path
  QStringList DeletedPaths;
  QStringList NewNames;
  QString EditPath;
  bool Moved = false;

  bool shown_ = false;
  TFcchoose* previous_;
};

extern TFcchoose* Fcchoose;
