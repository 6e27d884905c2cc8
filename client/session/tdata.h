// The data module: the process's one connection to the server and the timers that all windows
// share (keep-alive, notice poll, the text-message schedule).
#pragma once

#include "platform/transport/client.h"

#include <QObject>
#include <QString>
#include <QTimer>

class Tdata : public QObject {
  Q_OBJECT
 public:
  // Timer intervals; tests shorten them before creating the module.
  static inline int KeepAliveIntervalMs = 60000;
  static inline int NoticePollIntervalMs = 3000;
  static inline int SmsScheduleIntervalMs = 1000;
  static inline int ConnectTimeoutMs = transport::kDefaultConnectTimeoutMs;

  explicit Tdata(QObject* parent = nullptr);
  ~Tdata() override;

  // The one connection of the process: the Zazireru calls and every dataset of every window.
  transport::ClientConnection SocketConnection1;
  QString Address = QStringLiteral("127.0.0.1");
  quint16 Port = 211;

  QTimer Timer1;  // keep-alive
  QTimer Timer2;  // text-message schedule
  QTimer Timer3;  // automatic text-message receive
  QTimer Timer4;  // notice poll

  // The text-message schedule as the account set's settings give it.
  QString BirthdaySendTime;
  QString BirthdayText;
  QString ReexamSendTime;
  QString ReexamText;
  bool BirthdayScheduled = false;  // both rows present and the flag on
  bool ReexamScheduled = false;
  bool ReceiveScheduled = false;

  // Drops any open connection and connects to host:port; throws the transport's failures. On success
  // runs SocketConnection1AfterConnect.
  void connectTo(const QString& host, quint16 port);
  void disconnect();

  // Starts the keep-alive and probes the server; a failed probe ends the program.
  void SocketConnection1AfterConnect();
  // Reads the group 短信配置 of the account set (only possible once logged in).
  void ReadSmsSchedule();

 public Q_SLOTS:
  void Timer1Timer();

 Q_SIGNALS:
  // The keep-alive call was answered; tests count it.
  void keptAlive();
};

// The data module of the process, created right after the main window.
extern Tdata* data;
