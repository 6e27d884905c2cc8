// The frame the four exchange windows share: the dial-up panel at the top, the status line, the
// bottom row of buttons ("拨号连接(&D)" first, the window's action, "退出(&Q)"), Esc to close.
#pragma once

#include "platform/dialup/dialup.h"

#include <QComboBox>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace exchange {

// The texts the panel writes into a window's status line.
struct PanelTexts {
  QString shown{};           // when the window is shown
  QString connected{};       // the line is up
  QString shortConnected{};  // the line is up, told by an asynchronous dial
};

// The list of entries; filled as it drops down.
class EntryBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> beforeDropDown;
  void showPopup() override {
    if (beforeDropDown) beforeDropDown();
    QComboBox::showPopup();
  }
};

class ExchangeWindow : public QDialog {
  Q_OBJECT
 public:
  QLabel* Label1{};
  EntryBox* ComboBox1{};
  QPushButton* SpeedButton1{};  // 新建连接(&N)
  QPushButton* SpeedButton2{};  // 编辑连接(&E)
  QPushButton* SpeedButton7{};  // 删除连接(&S)
  QPushButton* SpeedButton3{};  // 拨号连接(&D)
  QLabel* Label2{};             // status line
  QPushButton* SpeedButton4{};  // the window's action
  QPushButton* SpeedButton5{};  // 退出(&Q)
  std::unique_ptr<dialup::DialUp> DialUp1;

  void SpeedButton5Click() { close(); }

  // The panel's handlers.
  void ComboBox1DropDown();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton7Click();
  void SpeedButton3Click();
  void DialUp1Dialing();
  void DialUp1Connect();
  void DialUp1NotConnected(int code, const QString& text);
  void DialUp1Error(int code, const QString& text);
  void DialUp1AsyncEvent(int state, const QString& status, int code);
  void DialUp1ActiveConnection(const dialup::ActiveConnection& connection);

  const PanelTexts& panelTexts() const { return texts_; }

 protected:
  ExchangeWindow(const QString& caption, const QString& actionCaption, const PanelTexts& texts, QWidget* parent);
  // The panel above body (none: the window is the panel and its buttons), the status line, the
  // buttons below; extraButton goes before the action.
  void assemble(QWidget* body, QPushButton* extraButton = nullptr);

 private:
  void fillEntries();
  void repaintNow();
  PanelTexts texts_;
};

}  // namespace exchange
