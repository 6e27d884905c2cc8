// The opening-balance window: the opening values of one kind (BeginKind, for example 期初库存商品录入)
// in a grid: opening stock per store and goods, receivables and payables, customers' consumption,
// the opening amounts of the cash, bank, fixed-asset and prepaid-expense accounts, and goods borrowed
// or lent at the start. The opener sets BeginKind, shows it modally and frees it. Every change is one
// writebegininfo call on the server; the loan rows are added and changed in the entry window.
#pragma once

#include "platform/transport/dataset.h"

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QFrame;
class QLabel;
class QStatusBar;
class QToolButton;

namespace widgets {
class StringGrid;
}

class TFbegininfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFbegininfo(QWidget* parent = nullptr);
  ~TFbegininfo() override;

  // Set by the opener.
  QString BeginKind;

  // Working fields.
  QString StoreId;  // the chosen store; empty: the all-stores view, in which nothing changes
  bool DirectMoney = false;  // stock: the second value is the amount, not the unit cost
  QString QueryCondition;  // the conditions of the last stock query or scan, each after " and "
  bool QueryDone = false;
  double LastCostPrice = 0;
  int InitialWidthSum = 0;

  QFrame* Panel1;
  widgets::StringGrid* StringGrid1;
  QStatusBar* StatusBar1;

  // The screen the window sizes itself to; tests set it, empty takes the real screen.
  static std::optional<QSize> ScreenSize;

  void FormShow();
  void LoadGrid();
  void ShowTotals();
  void QueryOpening();   // 查询
  void ChooseStore();    // 选择仓库
  void ModifyOpening();  // 修改期初, 修改, double click, Enter (beginchanges.cpp)
  void BatchModify();    // 批量修改
  void BarcodeScan();    // 条码扫描
  void LensOpening();    // 镜片期初
  void AddLoanRow();     // 添加
  void DeleteLoanRow();  // 删除
  void PrintGrid();      // 打印 (beginprint.cpp)
  // Stores changed column widths into the layout (on close).
  void SaveColumnWidths();

  // The button of a caption ("查询(&Q)"); nullptr when the kind has none.
  QToolButton* button(const QString& caption) const;
  const QList<QToolButton*>& buttons() const { return buttons_; }
  // The status panels' texts, in order.
  QStringList panelTexts() const;
  // The grid column headed caption; -1 when there is none.
  int columnOf(const QString& caption) const;

  bool isStockKind() const;
  bool isPartnerKind() const;      // receivables/payables
  bool isConsumptionKind() const;
  bool isAccountKind() const;      // the three account kinds
  bool isLoanKind() const;         // borrowed or lent goods
  bool isBorrowedKind() const;
  // money / quantity cut toward zero to two decimals; "0" for no quantity.
  static QString CutCost(double money, double quantity);
  // The kind without its trailing 录入.
  QString kindCaption() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Field {
    qint64 ord = 0;
    QString cfname, efname;
    int width = 0;
  };
  // The 主表字段 rows of the kind ordered by ord; shownOnly: those whose ifw is "true".
  QList<Field> fields(bool shownOnly) const;
  QString tableName() const;
  // Header, row numbers and one column per field of ord above 0; 17 rows, all emptied.
  void buildColumns(const QList<Field>& rows);
  enum class Fill { FirstLoad, StoreView, StockQuery, CustomerQuery, LoanReload };
  // Runs the statement and fills rows from 1 on (keyed rows unless the all-stores view).
  void fill(Fill how, const QString& sql, const QVariantList& params = {});
  void fill(Fill how, const transport::ClientDataset& list);
  void makeButtons();
  QString loanStatement(bool afterAdd) const;
  void reloadLoans(bool afterAdd);
  void stockQuery();
  void customerQuery();
  QString stockStatement(const QString& conditions) const;
  // The writebegininfo call of one change; true only for the reply "true".
  bool writeOpening(const QString& key, const QString& pstring);
  // A numeric cell as the dialog's input; an empty cell is first set to "0".
  QString inputOf(int col, int row);
  void selectNextRow();
  // The stock values written: the row shows them, the totals follow, the next row is selected.
  void stockRowUpdate(int row, const QStringList& results);
  // The stock dialog over row's quantity and cost; empty when cancelled.
  QStringList askStock(int row);
  void failed();
  QSize screenSize() const;

  QList<QToolButton*> buttons_;
  bool shown_ = false;
  bool widthsSaved_ = false;
};
