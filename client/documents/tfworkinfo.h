// The business chooser: the document types, the queries, the master-data lists and the opening
// balances as lists on tabs. The opener sets Mode, shows it modally, reads ChosenKind ("业务选择"
// only; empty when nothing was chosen) and frees it.
//   业务录入: opens a new document of the chosen type (testing its entry right and the sales scope);
//   业务选择: leaves the chosen type in ChosenKind and closes;
//   业务查询, 基本信息录入, 期初建帐: runs the main window's menu item of the chosen row's caption.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace widgets {
class StringGrid;
}

namespace documents {

// One tab of the chooser: its caption, its grid and the grid's rows below the heading, in order.
struct ChooserTab {
  QString caption;
  QString grid;
  QStringList rows;
};
// One page: its name, the modes that show it, the heading of its grids (empty: no heading row).
struct ChooserPage {
  QString name;
  QStringList modes;
  QString heading;
  QList<ChooserTab> tabs;
};
// The four pages as the chooser shows them.
const QList<ChooserPage>& chooserPages();

// The document type of a chosen row: the 零售单 and 进货单 rows carry a key name, and 借进转进货单 is a
// type of its own.
QString chosenDocumentType(const QString& rowText);

// The chooser in 业务选择, as the pickers of the kind "单据类型选择" open it: the chosen document
// type, empty when the user closed it without choosing.
QString pickDocumentType(QWidget* parent);

}  // namespace documents

class TFworkinfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFworkinfo(QWidget* parent = nullptr);
  ~TFworkinfo() override;

  QString Mode;
  QString ChosenKind;

  QStackedWidget* Notebook1;
  // Per page (wcheck, read, wbaseinfo, qcinfo): 选中(&X), 退出(&C) and the tab control.
  QList<QPushButton*> chooseButtons;
  QList<QPushButton*> exitButtons;
  QList<QTabWidget*> tabControls;
  QList<widgets::StringGrid*> grids;  // in table order

  void FormShow();
  // 选中(&X), a double click or Enter on a grid of the page.
  void SpeedButton1Click();  // wcheck
  void SpeedButton2Click();  // read
  void SpeedButton4Click();  // wbaseinfo
  void SpeedButton7Click();  // qcinfo

  widgets::StringGrid* grid(const QString& name) const;
  // The grid of the active tab of a page.
  widgets::StringGrid* activeGrid(int page) const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(int page);
  void runRow(const QString& text);
  bool shown_ = false;
};
