// The data module: the process's one connection to the server and the timers that all windows
// share (keep-alive, notice poll, the text-message schedule).
#pragma once

#include "platform/transport/client.h"

#include <QCborMap>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class Tdata : public QObject {
  Q_OBJECT
 public:
  // Timer intervals; tests shorten them before creating the module.
  static inline int KeepAliveIntervalMs = 60000;
  static inline int NoticePollIntervalMs = 3000;
  static inline int SmsScheduleIntervalMs = 1000;
  static inline int SmsReceiveMinuteMs = 60000;  // one minute of the automatic receive's interval
  // The time of day the schedule goes by; tests set their own clock.
  static inline std::function<QDateTime()> SmsClock;
  static inline int ConnectTimeoutMs = transport::kDefaultConnectTimeoutMs;
  // A connection the server closes before its handshake (turned back at its door while many connect
  // at once) is tried again after each of these pauses, each a quarter longer or shorter at random so
  // that the tills of a storm do not come back together, then given up as client::ServerBusyError
  // (about 15 s in all: a storm of tills' logins lasts longer than a few seconds); tests shorten them.
  // The server's door counts these tries (transport::ConnectionGate::kClientTries).
  static inline QList<int> DoorRetryPausesMs = {500, 1000, 2000, 4000, 8000};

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

  // Run flags of the automatic runs ("true"/"false", empty at start): a run is in progress; a
  // scheduled time came while one was.
  QString SmsBusy;
  QString BirthdayPending;
  QString ReexamPending;
  // The business date each schedule last ran for in this client.
  QString BirthdayRunDate;
  QString ReexamRunDate;

  // Drops any open connection and connects to host:port; throws the transport's failures, and
  // client::ServerBusyError when the server kept closing it before its handshake. On success runs
  // SocketConnection1AfterConnect.
  void connectTo(const QString& host, quint16 port);
  void disconnect();

  // Starts the keep-alive and probes the server; a failed probe ends the program.
  void SocketConnection1AfterConnect();

  // The connection waits at the login window: from its connect, or from an account-set switch
  // (setzt drops the server's login), until a login. The server closes such a connection at its
  // login limit; the login window's requests then connect again without a message, and name the
  // account set chosen before the login again. A lost keep-alive then says nothing either.
  bool AwaitingLogin = true;
  QString AccountSetBeforeLogin;  // the set a setzt before the login chose; empty: the server's own
  // A request of the login windows (usernames, login, accountsetoptions, the calls getzt and setzt):
  // on a connection closed while it waited for the login, the request goes on a new one.
  QCborMap requestBeforeLogin(const QString& op, const QCborMap& fields = {});
  std::optional<QString> callBeforeLogin(const QString& method, const QStringList& args = {});
  // A login or setparam went through: a lost connection is lost again.
  void loggedIn() { AwaitingLogin = false; }
  // Reads the group 短信配置 of the account set (only possible once logged in) and arms the
  // text-message timers afresh: what an earlier account set armed is cleared first.
  void ReadSmsSchedule();
  // Stops the text-message timers and forgets the schedule (an account-set switch drops the login).
  void ClearSmsSchedule();

  // Opens the notice of the id in the notice window, modally; the client's windows set it.
  static inline std::function<void(qint64 id)> ShowNotice;

 public Q_SLOTS:
  void Timer1Timer();
  // The schedule's tick: a kind is due from its time of day on, once per business date, and only
  // while the business date is the computer's date.
  void Timer2Timer();
  // The automatic receive.
  void Timer3Timer();
  // The notice poll: the first new notice that reaches the user, shown after a beep.
  void Timer4Timer();

 Q_SIGNALS:
  // The keep-alive call was answered; tests count it.
  void keptAlive();

 private:
  // Connects again to the address of the last connect, and names the account set chosen before.
  void reconnectForLogin();
  // Connects, trying again after DoorRetryPausesMs while the server closes the connection before its
  // handshake.
  void openConnection(const QString& host, quint16 port);
  template <typename Send>
  auto beforeLogin(const Send& send) -> decltype(send());
};

// The data module of the process, created right after the main window.
extern Tdata* data;
