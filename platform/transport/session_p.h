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
// give way is told through its session's event loop and closes itself there (one the listener still
// holds, the listener closes); the gate never touches a descriptor, and a session leaves the gate
// before it is destroyed.
//
// Short of its handshake a connection is held by the listener, without a thread, until its first TLS
// record has come whole; then its handshake runs in a thread of its own, a few at a time (turns), so
// that a login being checked shares the processor with a few handshakes, never hundreds. Past the
// handshake a session is quiet until a whole request has come, then asked, and serving while a request
// is answered.
//
// Which gives way: at the total of a stage, the one of the lowest rank below, and within a rank the
// one from the address whose connections gave way most often in the last kShedMemory (a till's
// address rarely does, a flood's always), then of the addresses holding most, then the oldest.
// Handshake stage: held silent or with part of a record for kQuiet (stalled), then a handshake that has
// had its turn for kStalled, then held ones younger or ready for their turn; a handshake under way in
// its turn before kStalled never. Login stage: quiet, then asked; a session whose request is being
// answered (its login being checked) never.
class ConnectionGate {
 public:
  using Clock = std::chrono::steady_clock;
  // A till sends its first record at once and finishes its handshake within milliseconds of its turn.
  static constexpr std::chrono::milliseconds kQuiet{100};
  static constexpr std::chrono::milliseconds kStalled{250};
  static constexpr std::chrono::minutes kShedMemory{1};
  // Addresses whose closings are remembered at most; past them an address counts none.
  static constexpr int kShedAddresses = 4096;
  struct Caps {
    int handshakesPerAddress;
    int handshakes;
    int loginsPerAddress;
    int logins;
    int handshakesAtOnce;  // turns
  };
  enum class Phase {
    Silent,       // held, nothing sent
    Partial,      // held, part of its first record sent
    Ready,        // held, its first record whole: waits for a turn
    Handshaking,  // in its turn, in a thread
    Quiet,        // past its handshake, no whole request yet
    Asked,        // has asked, nothing being answered now
    Serving,      // a request of it is being answered
  };
  ConnectionGate(Caps caps, std::shared_ptr<ClosingLog> log);
  enum class Entry { Admitted, AddressHandshakes, AddressLogins };
  // In the listener's thread, before a session is made: refused while the address holds its cap in
  // either stage (the caller closes the connection). Only the listener's thread adds, so what this
  // admits enter() takes.
  Entry admits(const QString& address);
  // A newcomer takes a place (Silent). At the total one gives way as above; a held one is handed back
  // in *gaveWay for the caller to close. False: none may give way, or the one that would is ready and
  // from an address that gave way less often than the newcomer's; the caller closes the newcomer.
  bool enter(quint64 id, const QString& address, Session* session, Session** gaveWay);
  // The listener's word on a connection it holds: Partial or Ready.
  void setPhase(quint64 id, Phase phase);
  // A ready connection whose handshake may start now (in its turn from here), or nullptr: the one from
  // the address that gave way least often, then the latest.
  Session* nextHandshake();
  // How soon a handshake under way stalls while a ready one waits for its turn; nullopt when none waits.
  std::optional<std::chrono::milliseconds> stallIn();
  // Handshakes that stalled in their turn give way to the ready ones waiting (told to close).
  void shedStalled();
  // The handshake is done: AddressLogins when the address holds its cap of sessions not logged in,
  // Full when every one of them is being answered (the caller closes it). Evicted: it gave way meanwhile
  // (its session is told already).
  enum class Established { Waiting, AddressLogins, Full, Evicted };
  Established established(quint64 id);
  // A request of a session not logged in begins (true) or has been answered.
  void serving(quint64 id, bool begins);
  // Logged in, or the session ends; safe to call more than once.
  void leave(quint64 id);
  // Told, outside the lock and from any thread, when a turn has come free.
  void onTurnFree(std::function<void()> told);
  const Caps& caps() const { return caps_; }

 private:
  struct Waiting {
    quint64 id;
    Session* session;
    Clock::time_point since;  // when it took its place in the stage, or (in its turn) its turn
    Phase phase;
    int shed;  // how often its address has given way (within kShedMemory)
  };
  struct Stage {
    int perAddress;
    int total;
    int count = 0;
    // Ordered by address: which gives way never depends on a hash's order. Each list in arrival order.
    std::map<QString, std::deque<Waiting>> byAddress;
  };
  struct Place {
    bool established = false;
    QString address;
  };
  // Under the lock: the one that gives way, of rank 0 first (rank < 0: never), nullptr when none may.
  using Rank = std::function<int(const Waiting&)>;
  Waiting* choose(Stage& stage, const Rank& rank, QString* address);
  // Under the lock: it is dropped from its stage and its address counts one more closing.
  void remove(Stage& stage, const QString& address, quint64 id, Clock::time_point now);
  static void drop(Stage& stage, const QString& address, quint64 id);
  Waiting* find(Stage& stage, quint64 id);
  int shedOf(const QString& address, Clock::time_point now);
  void noteShed(const QString& address, Clock::time_point now);
  void turnFree();

  const Caps caps_;
  std::shared_ptr<ClosingLog> log_;
  QMutex mutex_;
  Stage handshakes_;
  Stage logins_;
  int turnsTaken_ = 0;
  QHash<quint64, Place> places_;
  struct Shed {
    int count = 0;
    Clock::time_point last;
  };
  QHash<QString, Shed> shed_;
  Clock::time_point swept_;
  std::function<void()> turnFree_;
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
  qintptr descriptor() const { return descriptor_; }
  const QString& peer() const { return peer_; }
  // The limits on its handshake and its login count from here (its accept).
  std::chrono::steady_clock::time_point acceptedAt() const { return acceptedAt_; }
  void start();  // in the session's thread
  void finish();
  // Made to give way to a newcomer while not logged in (the gate has dropped it already). A request
  // that has come whole is answered first: a login being checked is never cut off.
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
  // A timer of the session's that fires at the limit counted from its accept.
  QTimer* limitTimer(int limitMs, void (Session::*fired)());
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
  std::chrono::steady_clock::time_point acceptedAt_;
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
  // Connections held here (short of their first record whole, or waiting for a turn) are watched
  // for bytes through one edge-triggered epoll set; what came tells their phase.
  void watch(Session* session);
  void onHeldBytes();
  // Its phase from what waits on its socket (a peer gone is closed here); true when it is ready.
  bool look(Session* session);
  void closeHeld(Session* session);
  // Ready connections start their handshakes while turns are free; a stalled turn is freed for them.
  void startHandshakes();
  // Held connections past the handshake limit are closed.
  void onHeldLimit();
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
  // Connections accepted and not yet in a thread of their own, by id.
  QHash<quint64, Session*> held_;
  int epoll_ = -1;
  QSocketNotifier* heldBytes_ = nullptr;
  QTimer* heldLimit_ = nullptr;
  QTimer* stall_ = nullptr;
};

}  // namespace transport
