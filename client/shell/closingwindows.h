// The maintenance windows that close periods and clean the books: month-end, year-end, rebuild and the
// two clean-ups. Each explains what it does in blue lines, asks, and calls one server method.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace client {

// The layout the five windows share: a lowered panel of explanatory lines, room below it for a
// window's own controls, the action button and "退出(&C)"; fixed border, centred, Esc closes.
class MaintenanceWindow : public QDialog {
  Q_OBJECT
 public:
  QFrame* Panel1 = nullptr;
  QPushButton* SpeedButton1 = nullptr;  // the action
  QPushButton* SpeedButton2 = nullptr;  // 退出(&C)

  virtual void SpeedButton1Click() = 0;
  void SpeedButton2Click() { reject(); }

 protected:
  // extraHeight: the room a window needs between the panel and the buttons.
  MaintenanceWindow(const QString& caption, const QStringList& lines, const QString& action, int extraHeight,
                    QWidget* parent);
  // Top of the room below the panel.
  int extraTop() const { return extraTop_; }
  // Calls a server method with the hourglass shown and the window disabled; both are restored before
  // a failure travels on to the failure handler.
  QString callWhileBusy(const QString& method, const QStringList& args = {});
  // A message reply: anything but "false" is shown as it came and closes the window; "false" shows
  // "操作失败。" and keeps it open.
  void showReply(const QString& reply);
  // Yes to every question, asked in order; the first No stops.
  bool confirmAll(const QStringList& questions);
  // The clean-ups: the questions, then the status method under the hourglass; "true" shows done and
  // closes, anything else shows nothing and keeps the window for a retry.
  void runCleanUp(const QStringList& questions, const QString& method, const QString& done);

  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int extraTop_ = 0;
};

// 月结存: closes the open month under the name typed.
class TFyjc : public MaintenanceWindow {
  Q_OBJECT
 public:
  explicit TFyjc(QWidget* parent = nullptr);
  QLineEdit* Edit1 = nullptr;  // the month's name
  QLabel* Label5 = nullptr;    // the open month's start
  QLabel* Label7 = nullptr;    // the business date it ends on

  void FormShow();
  void SpeedButton1Click() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The open month's start date; nullopt in the opening stage.
  std::optional<QString> openMonthStart();
};

// 零售客户清理 and 误差处理: questions, then one status method.
class TFkhclear : public MaintenanceWindow {
  Q_OBJECT
 public:
  explicit TFkhclear(QWidget* parent = nullptr);
  void SpeedButton1Click() override;
};

class TFerrorcl : public MaintenanceWindow {
  Q_OBJECT
 public:
  explicit TFerrorcl(QWidget* parent = nullptr);
  void SpeedButton1Click() override;
};

// 年结存 and 系统重建: two questions, then one message method.
class TFnjc : public MaintenanceWindow {
  Q_OBJECT
 public:
  explicit TFnjc(QWidget* parent = nullptr);
  void SpeedButton1Click() override;
};

class TFsystemreset : public MaintenanceWindow {
  Q_OBJECT
 public:
  explicit TFsystemreset(QWidget* parent = nullptr);
  QCheckBox* CheckBox2 = nullptr;  // 清除期初值
  void SpeedButton1Click() override;
};

// Registers the five windows and the steps of 反月结 with the main window's command table.
void registerClosingWindows();

}  // namespace client
