// The server address window: the user confirms the server's IP address or host name, and the
// window accepts it only after a connection to it has succeeded. The first connection to an address
// records the server certificate's fingerprint; a server that later shows another certificate is
// refused until the operator types the new short fingerprint the server shows.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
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
  QString Root;         // the workstation's root: its Qarn.ini keeps the fingerprints met
  bool Confirmed = false;

  QRadioButton* RadioButton1;
  QRadioButton* RadioButton2;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  // Shown once a server was refused for a changed certificate: its new short fingerprint.
  QLabel* Label3;
  QLineEdit* Edit3;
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

 private:
  void showFingerprintPrompt();

  // The certificate last refused as changed, and the server ("address:port") that showed it.
  QString refusedFingerprint_;
  QString refusedServer_;
};
