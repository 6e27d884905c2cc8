// Private to the transport: the listener and the per-connection session.
#pragma once

#include "frame.h"
#include "providersql.h"
#include "server.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class QSocketNotifier;
class QTcpSocket;
class QTimer;
class QThread;

namespace transport {

// Every line the transport writes about a connection it closes. Each address gets a line at most once
// a minute (with the count of those since its last one), and all addresses together a few lines at
// once and then one every kLinePeriod; what that leaves out is counted in one line when the next may
// be written (flush() writes it once a line may go, also when nothing else comes, and the counts of
// addresses whose minute has passed). Safe from any thread.
class ClosingLog {
 public:
  static constexpr int kBurst = 20;
  static constexpr std::chrono::seconds kLinePeriod{6};
  static constexpr std::chrono::minutes kAddressPeriod{1};
  // Addresses remembered at most; past them an address's lines count only against the rate of all.
  static constexpr int kAddresses = 4096;

  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ClosingLog(Clock clock = {});
  // line: the whole text; address empty when it names none. info: an ordinary end (idle), not a warning.
  void write(const QString& address, const QString& line, bool info = false);
  void flush();

 private:
  // A line may go now (a token taken); under the lock.
  bool take(std::chrono::steady_clock::time_point now);
  // The tokens there are now; under the lock.
  double refill(std::chrono::steady_clock::time_point now);
  QString leftOutLine(std::chrono::steady_clock::time_point now);

  Clock clock_;
  QMutex mutex_;
  struct Logged {
    std::chrono::steady_clock::time_point at;
    int unlogged = 0;
  };
  QHash<QString, Logged> addresses_;
  double tokens_ = kBurst;
  std::chrono::steady_clock::time_point refilled_;
  qint64 leftOut_ = 0;
  std::chrono::steady_clock::time_point leftOutSince_;
};

class Session;

// The connections that have not logged in, by peer address, shared by the listener and the sessions'
// threads, in two stages: short of their handshake, and past it without a login. A connection made to
// give way is told through its session's event loop and closes itself there; the gate never touches a
// descriptor, and a session leaves the gate before it is destroyed.
//
// Which gives way is judged by how long it has held its place: a till finishes its handshake and its
// login within milliseconds, so one that has held a place for kStalled without getting through is
// stalled, whatever it sent. Those go first; a connection younger than that never gives way to a
// newcomer in the handshake stage (the newcomer waits in the kernel's queue instead).
class ConnectionGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kStalled{250};
  struct Caps {
    int handshakesPerAddress;
    int handshakes;
    int loginsPerAddress;
    int logins;
  };
  ConnectionGate(Caps caps, std::shared_ptr<ClosingLog> log);
  enum class Entry { Admitted, AddressHandshakes, AddressLogins };
  // In the listener's thread, before a session is made: refused while the address holds its cap in
  // either stage (the caller closes the connection). Only the listener's thread adds, so what this
  // admits enter() takes.
  Entry admits(const QString& address);
  // At the total of handshakes a stalled one gives way, the oldest of the addresses holding most,
  // else the oldest anywhere. False when none has stalled: nothing entered, the caller tries again
  // (within retryIn()).
  bool enter(quint64 id, const QString& address, Session* session);
  // How soon a place may free itself: when the oldest handshake stalls, at most a few milliseconds
  // (a handshake that finishes or ends frees one at any time).
  std::chrono::milliseconds retryIn();
  // The handshake is done: AddressLogins when the address holds its cap of sessions not logged in
  // (the caller closes it). At their total a stalled one gives way as above, else the oldest of the
  // addresses holding most. Evicted: it gave way meanwhile (its session is told already).
  enum class Established { Waiting, AddressLogins, Evicted };
  Established established(quint64 id);
  // Logged in, or the session ends; safe to call more than once.
  void leave(quint64 id);
  const Caps& caps() const { return caps_; }

 private:
  struct Waiting {
    quint64 id;
    Session* session;
    Clock::time_point since;  // when it took its place in the stage
  };
  struct Stage {
    int perAddress;
    int total;
    int count = 0;
    // Ordered by address: which gives way never depends on a hash's order. Each list in arrival order.
    std::map<QString, std::deque<Waiting>> byAddress;
  };
  // Under the lock: one of the stage is told to close and dropped; the address it came from, empty
  // when none may give way (youngToo: the oldest of the addresses holding most when none stalled).
  QString evict(Stage& stage, Clock::time_point now, bool youngToo);
  static void drop(Stage& stage, const QString& address, quint64 id);

  const Caps caps_;
  std::shared_ptr<ClosingLog> log_;
  QMutex mutex_;
  Stage handshakes_;
  Stage logins_;
  struct Place {
    bool established = false;
    QString address;
  };
  QHash<quint64, Place> places_;
};

class Session : public QObject {
  Q_OBJECT
 public:
  // tls: the encryption every connection gets (a peer that opens with anything but a TLS handshake
  // is served plain only when options.allowPlain is set).
  Session(qintptr descriptor, const QString& peer, const ServerOptions& options,
          std::shared_ptr<const QSslConfiguration> tls, SessionHandlerFactory factory, quint64 id,
          std::shared_ptr<std::atomic<int>> count, std::shared_ptr<ConnectionGate> gate,
          std::shared_ptr<ClosingLog> log, int descriptorLimit);
  ~Session() override;

  quint64 id() const { return id_; }
  void start();  // in the session's thread
  void finish();
  // Made to give way to a newcomer while not logged in (the gate has dropped it already).
  void evicted();

 private:
  // The first byte tells a TLS handshake (a record of type 22) from a frame (under allow-plain) or
  // from anything else, which is closed at once.
  void onFirstBytes();
  void takeSocket(bool encrypted);
  // The handshake is done (plain: the first byte came): the session's handler is made now.
  void onEstablished();
  void onHandshakeLimit();
  void onLoginLimit();
  // After each request: a login leaves the gate and stops the login limit; a login dropped (an account
  // set switched) starts the limit again.
  void noticeLogin();
  // A closing line through the log's limits.
  void logClosing(const QString& line, bool info = false);
  void onSocketError(QAbstractSocket::SocketError error);
  QString who() const;  // "session N from ADDRESS", for the log
  void onReadyRead();
  void onIdleTimer();
  void serve(const QCborMap& request);
  void answer(qint64 id, const QString& op, const QCborMap& request);
  void openRows(qint64 id, const QCborMap& request);  // "open": its rows stream out while a "cancel" may stop it
  void send(const QCborMap& message, const std::optional<QByteArray>& data = std::nullopt);
  void sendFrame(const QByteArray& frame);
  void writeOut(const QByteArray& bytes);  // a file's piece into the socket, pushed out slice by slice under TLS
  void pushOut();  // what the socket holds goes out, waiting while the client is far behind
  void sendRows(qint64 id, GuardedReader reader, const QString& sql, const QVariantList& params);
  void release();
  // A "cancel" of the running "open": looked for now and then while its statement steps.
  static int onProgress(void* session);
  bool cancelAsked();
  void takeWaitingRequests();
  void answerFailure(qint64 id, const QString& kind, const QString& message, const QString& cause = {});

  qintptr descriptor_;
  QString peer_;
  bool descriptorTaken_ = false;
  bool established_ = false;
  ServerOptions options_;
  std::shared_ptr<const QSslConfiguration> tls_;
  QSocketNotifier* firstBytes_ = nullptr;
  SessionHandlerFactory factory_;
  quint64 id_;
  std::shared_ptr<std::atomic<int>> count_;
  bool counted_ = false;
  std::shared_ptr<ConnectionGate> gate_;
  std::shared_ptr<ClosingLog> log_;
  int descriptorLimit_;
  FrameReader reader_;
  QTcpSocket* socket_ = nullptr;
  QTimer* idle_ = nullptr;
  QTimer* handshake_ = nullptr;
  QTimer* login_ = nullptr;
  bool loggedIn_ = false;
  std::unique_ptr<SessionHandler> handler_;
  bool alive_ = true;
  bool serving_ = false;
  bool closeAfterServe_ = false;
  bool finished_ = false;
  // Requests that came while another ran, taken off the socket to find a "cancel" among them;
  // served in their order once it has answered. broken_ is a bad frame met there.
  QList<QCborMap> pending_;
  std::optional<FrameReader::Status> broken_;
  std::optional<qint64> running_;    // the "open" that a "cancel" may stop, while it runs
  std::optional<qint64> cancelled_;  // the last request a "cancel" stopped
  std::chrono::steady_clock::time_point lastLook_{};
};

class Listener : public QTcpServer {
  Q_OBJECT
 public:
  Listener(ServerOptions options, std::shared_ptr<const QSslConfiguration> tls, SessionHandlerFactory factory,
           std::shared_ptr<std::atomic<int>> count, int descriptorLimit);
  ~Listener() override;
  void shutdown();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void forget(QThread* thread);
  // The session's thread is started and the session runs in it.
  void run(Session* session, const QString& peer);
  // The held connection takes its place once one is free; the listener accepts again.
  void retryHeld();
  void dropHeld();
  // accept() failed: the connection waiting is taken on the spare descriptor and closed.
  void onAcceptError(QAbstractSocket::SocketError error);
  // The spare descriptor, opened again when an earlier try found none free.
  void keepSpare();

  ServerOptions options_;
  std::shared_ptr<const QSslConfiguration> tls_;
  SessionHandlerFactory factory_;
  std::shared_ptr<std::atomic<int>> count_;
  quint64 nextId_ = 0;
  QHash<QThread*, bool> threads_;
  std::shared_ptr<ClosingLog> log_;
  std::shared_ptr<ConnectionGate> gate_;
  QTimer* flush_ = nullptr;
  int descriptorLimit_;
  int spare_ = -1;  // held open so that a connection can still be taken and closed at the limit
  // A connection accepted while every place for a handshake was held by one younger than a stall:
  // it waits here, and those after it in the kernel's queue, until a place frees itself.
  std::deque<std::pair<Session*, QString>> held_;
  QTimer* retry_ = nullptr;
};

}  // namespace transport
