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
#include <optional>

class QSocketNotifier;
class QTcpSocket;
class QTimer;
class QThread;

namespace transport {

// The connections that have not finished their handshake, by peer address, shared by the listener
// and the sessions' threads. A connection evicted to make room is shut down here, under the lock that
// its session takes to leave before it closes the descriptor, so the number never names another's.
class HandshakeGate {
 public:
  HandshakeGate(int perAddress, int total);
  // In the listener's thread: false when the address holds its cap already (the caller closes the
  // descriptor). At the total cap the oldest of the address holding most is shut down first.
  bool enter(quint64 id, const QString& address, int descriptor);
  // The handshake is done, or the session ends; safe to call more than once.
  void leave(quint64 id);
  // Closings of unfinished handshakes are logged at most once per address a minute, with the count of
  // those since the last line.
  void logClosing(const QString& address, const QString& what);

 private:
  struct Waiting {
    quint64 id;
    int descriptor;
  };
  const int perAddress_;
  const int total_;
  QMutex mutex_;
  QHash<QString, std::deque<Waiting>> byAddress_;
  QHash<quint64, QString> addressOf_;
  struct Logged {
    std::chrono::steady_clock::time_point at;
    int unlogged = 0;
  };
  QHash<QString, Logged> logged_;
};

class Session : public QObject {
  Q_OBJECT
 public:
  // tls: the encryption every connection gets (a peer that opens with anything but a TLS handshake
  // is served plain only when options.allowPlain is set).
  Session(qintptr descriptor, const QString& peer, const ServerOptions& options,
          std::shared_ptr<const QSslConfiguration> tls, SessionHandlerFactory factory, quint64 id,
          std::shared_ptr<std::atomic<int>> count, std::shared_ptr<HandshakeGate> gate, int descriptorLimit);
  ~Session() override;

  void start();  // in the session's thread
  void finish();

 private:
  // The first byte tells a TLS handshake (a record of type 22) from a frame (under allow-plain) or
  // from anything else, which is closed at once.
  void onFirstBytes();
  void takeSocket(bool encrypted);
  // The handshake is done (plain: the first byte came): the session's handler is made now.
  void onEstablished();
  void onHandshakeLimit();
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
  void answerFailure(qint64 id, const QString& kind, const QString& message);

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
  std::shared_ptr<HandshakeGate> gate_;
  int descriptorLimit_;
  FrameReader reader_;
  QTcpSocket* socket_ = nullptr;
  QTimer* idle_ = nullptr;
  QTimer* handshake_ = nullptr;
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
  // accept() failed: the connection waiting is taken on the spare descriptor and closed.
  void onAcceptError(QAbstractSocket::SocketError error);

  ServerOptions options_;
  std::shared_ptr<const QSslConfiguration> tls_;
  SessionHandlerFactory factory_;
  std::shared_ptr<std::atomic<int>> count_;
  quint64 nextId_ = 0;
  QHash<QThread*, bool> threads_;
  std::shared_ptr<HandshakeGate> gate_;
  int descriptorLimit_;
  int spare_ = -1;  // held open so that a connection can still be taken and closed at the limit
};

}  // namespace transport
