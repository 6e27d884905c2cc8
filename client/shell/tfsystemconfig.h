// The system configuration window: the shop-wide settings of the account set on eight tabs, one
// control per setting of common::SettingsCatalogue() (named as its control column), and the discount
// tiers in a grid. It reads through the first provider and saves everything at once through xtpz.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace widgets {
class StringGrid;
}

class TFsystemconfig : public QDialog {
  Q_OBJECT
 public:
  explicit TFsystemconfig(QWidget* parent = nullptr);

  // Reads every group and fills the controls and the tier grid.
  void FormShow();
  // The control of a catalogue name, found without regard to case.
  QWidget* control(const QString& name) const;
  // The text 确定 sends to xtpz; empty, with the message shown, when a value is refused.
  QString SettingsText();

  QTabWidget* PageControl1;
  widgets::StringGrid* StringGrid1;
  QRadioButton* RadioButton1;  // 按消费积分打折
  QRadioButton* RadioButton2;  // 按会员级别打折
  QToolButton* SpeedButton1;   // 确定
  QToolButton* SpeedButton2;   // 取消
  QToolButton* SpeedButton9;   // 选择短信 into Memo1
  QToolButton* SpeedButton3;   // into Memo2
  QToolButton* SpeedButton4;   // into Memo3

  static constexpr int kTierRows = 29;

 public Q_SLOTS:
  void SpeedButton1Click();

 protected:
  void setVisible(bool visible) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The steps of the constructor: one page each, then the buttons.
  void addCompanyPage();
  void addNumberingPage();
  void addStartupPage();
  void addPrintPage();
  void addPointsPage();
  void addQueryPage();
  void addOtherPage();
  void addMessagePage();
  void addButtons();
  void chooseMessage(QPlainTextEdit* memo);
  bool shown_ = false;
};

namespace shell {
// Enables the command 系统配置.
void registerSystemConfigWindow();
}  // namespace shell
