// The print settings window: edits one print layout, previews it page by page and prints it (also
// without being shown). The caller writes its print data table first and deletes it afterwards.
#pragma once

#include "builder.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractTableModel;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;

namespace printing {
class ChosenModel;
}

class TFprintset : public QDialog {
  Q_OBJECT
 public:
  explicit TFprintset(QWidget* parent = nullptr);
  ~TFprintset() override;

  // Set by the caller before showing or printing.
  QString LayoutName;
  QString DataTable;                     // a table of the print store; empty: none
  std::optional<QStringList> MemoLines;  // lines of 名+多行 items
  // "false" while a preview or print runs, "true" after one, empty before the first.
  QString Busy;

  // The answer of the input dialog kind "打印项目名称": the item's name and content, empty when
  // cancelled. Tests put in their own.
  static inline std::function<QStringList(QWidget*)> AskNewItem;

  // Opens a written workbook with the desktop's program for it; false when nothing opened it. Tests
  // put in their own.
  static inline std::function<bool(const QString& path)> OpenWorkbook;

  // Prints without showing the window: loads the layout, prints every page, closes.
  void PrintDirectly();

  // The page and option controls as a whole.
  printing::PrintSettings settings() const;
  void applySettings(const printing::PrintSettings& s);
  // The chosen items as the working tables hold them.
  printing::ChosenItems chosen() const;

  // Controls, by the names the handlers use.
  QTabWidget* PageControl1;
  QLineEdit *Edit1, *Edit2, *Edit3;
  QComboBox* ComboBox1;
  QRadioButton *Portrait, *Landscape;  // RadioGroup1
  QSpinBox* SpinEdit[20] = {};         // SpinEdit[1] ... SpinEdit[19]
  QCheckBox* CheckBox[9] = {};         // CheckBox[1] ... CheckBox[8]
  QListWidget* CheckListBox[5] = {};   // [1] 表格, [2] 上部, [3] 下部, [4] 表尾
  QTableView* DBGrid[5] = {};
  QPushButton *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton10, *SpeedButton11, *SpeedButton12;
  printing::FontSpec Fonts[6];  // FontDialog1 ... FontDialog5

 public Q_SLOTS:
  void FormShow();
  void ComboBox1Change();
  void CheckListBoxClickCheck(int list, QListWidgetItem* item);
  void SpeedButton10Click();  // 预览
  void SpeedButton11Click();  // 打印
  void SpeedButton5Click();   // 电子表格
  void SpeedButton3Click();   // 添加项目
  void SpeedButton4Click();   // 删除项目
  void FormClose();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void run(bool preview);
  std::optional<printing::Report> build();
  void readLayoutRows();
  void chooseFont(int which);
  void browseLogo();
  QWidget* pageTab();
  QWidget* itemTab(int list, const QString& part);
  QWidget* otherTab();

  std::vector<printing::LayoutRow> rows_;  // the layout row set (Qprintset)
  printing::ChosenModel* models_[5] = {};
  bool loading_ = false;
  bool tablesOpen_ = false;
};
