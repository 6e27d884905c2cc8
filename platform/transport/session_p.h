// Private to the transport: the listener and the per-connection session.
#pragma once

#include "frame.h"
#include "providersql.h"
#include "server.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <optional>

class QSocketNotifier;
class QTcpSocket;
class QTimer;
class QThread;

namespace transport {

class Session : public QObject {
  Q_OBJECT
 public:
  // tls: the encryption every connection gets (a peer that opens with anything but a TLS handshake
  // is served plain only when options.allowPlain is set).
  Session(qintptr descriptor, const ServerOptions& options, std::shared_ptr<const QSslConfiguration> tls,
          SessionHandlerFactory factory, quint64 id, std::shared_ptr<std::atomic<int>> count);
  ~Session() override;

  void start();  // in the session's thread
  void finish();

 private:
  // Under allow-plain the first byte tells a TLS handshake (a record of type 22) from a frame.
  void onFirstBytes();
  void takeSocket(bool encrypted);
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
  bool descriptorTaken_ = false;
  ServerOptions options_;
  std::shared_ptr<const QSslConfiguration> tls_;
  QSocketNotifier* firstBytes_ = nullptr;
  SessionHandlerFactory factory_;
  quint64 id_;
  std::shared_ptr<std::atomic<int>> count_;
  bool counted_ = false;
  FrameReader reader_;
  QTcpSocket* socket_ = nullptr;
  QTimer* idle_ = nullptr;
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
           std::shared_ptr<std::atomic<int>> count);
  void shutdown();

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void forget(QThread* thread);

  ServerOptions options_;
  std::shared_ptr<const QSslConfiguration> tls_;
  SessionHandlerFactory factory_;
  std::shared_ptr<std::atomic<int>> count_;
  quint64 nextId_ = 0;
  QHash<QThread*, bool> threads_;
};

}  // namespace transport
