// Private to the transport: the listener and the per-connection session.
#pragma once

#include "closinglog.h"
#include "frame.h"
#include "gate.h"
#include "providersql.h"
#include "server.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QSocketNotifier;
class QTcpSocket;
class QTimer;
class QThread;

namespace transport {

class Session;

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
  // Its place taken: the handler is made (false: closed instead).
  bool setUp();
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
  // Turned back at the door: its first whole request is answered that logins are being checked, then
  // the connection closes.
  void answerTurnedBack();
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
  bool turnedBack_ = false;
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
  int passwordsRefused_ = 0;  // told to the gate
  bool finished_ = false;
  // Requests that came while another ran, taken off the socket to find a "cancel" among them;
  // served in their order once it has answered. broken_ is a bad frame met there.
  QList<QCborMap> pending_;
  std::optional<FrameReader::Status> broken_;
  std::optional<qint64> running_;    // the "open" that a "cancel" may stop, while it runs
  std::optional<qint64> cancelled_;  // the last request a "cancel" stopped
  std::chrono::steady_clock::time_point lastLook_{};
  // While its handshake runs: its thread's loop tells the gate when it waits for the client.
  QMetaObject::Connection waitsForClient_;
  QMetaObject::Connection worksAgain_;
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
