// The money editors below the grid: the amounts the save stores and the print reads, the number
// format, the customer pole display (moneyfields.cpp).
#pragma once

#include <QByteArray>
#include <QString>

class QKeyEvent;
class QLineEdit;
class QWidget;
class TFwcheck;

namespace documents {

class MoneyFields {
 public:
  explicit MoneyFields(TFwcheck& window) : w_(window) {}

  QString twoDecimals(const QString& text) const;
  // The deal amount the change, the amount owing and the printed capitals read: the typed 成交金额, or the
  // goods total while it is empty (as the save fills it).
  QString dealAmountText() const;
  // What the save stores in cjmoney or sfmoney while its editor is empty (empty for other columns).
  QString amountToStore(const QString& column) const;
  // A retail sale is paid at the counter: while neither 实收金额 nor 收款 was typed, what is received is
  // the deal amount.
  bool receivedFollowsDeal() const;
  // The head column of a money editor; empty for other editors.
  QString headColumnOf(const QWidget* editor) const;
  // 实收金额 shows what the save will store from 收款 and 找零, so the screen and the books agree.
  void showReceivedToStore();
  // 成交金额 not typed shows the goods total the save will store.
  void showDealToStore();
  // A reopened document's amounts count as typed only where they differ from what they follow: 成交金额
  // from the lines' total, a retail 实收金额 (no 收款 typed) from 成交金额. The others follow again.
  void followStoredAmounts();
  void CustomerPoleDisplay(const QByteArray& bytes);
  // The cashier's "+": on to the deal amount, then to the received amount, selected.
  bool CashierKey(QKeyEvent* event);

 private:
  QLineEdit* editorOf(const QString& column) const;

  TFwcheck& w_;
};

}  // namespace documents
