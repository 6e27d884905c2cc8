// The server address window: the user confirms the server's IP address or host name, and the
// window accepts it only after a connection to it has succeeded.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;

class TFdatapathset : public QDialog {
  Q_OBJECT
 public:
  explicit TFdatapathset(QWidget* parent = nullptr);

  QString IpAddress;
  QString HostName;
  QString ConnectMode;  // "IP" or "域名"
  quint16 Port = 211;   // the server's port, from the workstation's settings
  bool Confirmed = false;

  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QPushButton* SpeedButton7;  // 确定
  QPushButton* SpeedButton1;  // 取消

  void FormShow();

 public Q_SLOTS:
  void RadioButton1Click();
  void RadioButton2Click();
  void SpeedButton7Click();
  void SpeedButton1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};
