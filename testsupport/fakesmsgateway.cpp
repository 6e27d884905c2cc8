/*
 * Runs a small HTTP gateway on a loopback port in its own thread, so that a client can log in,
 * send and fetch messages while a test sets the results and reads what arrived. A request is
 * collected per connection, matched to a branch of answer() by the last part of its path and,
 * unless the gateway is silent, answered before the connection closes. mutex_ guards the data that
 * the test's thread and the server's thread share.
 */
#include "fakesmsgateway.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace testsupport {

namespace {

// Reads one HTTP request from what arrived so far; false while it is incomplete.
bool takeRequest(QByteArray& buffer, QString& path, QByteArray& body) {
  const int headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) return false;
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  // A request without a Content-Length counts as having no body.
  qint64 length = 0;
  for (const QByteArray& line : lines.mid(1)) {
    const int colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") length = line.mid(colon + 1).trimmed().toLongLong();
  }
  // The body may arrive in a later read. With the headers ending at 60 and a length of 20, 84
  // bytes are needed, 4 of them for the blank line.
  if (buffer.size() < headerEnd + 4 + length) return false;
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  path = QString::fromUtf8(first.value(1));
  body = buffer.mid(headerEnd + 4, length);
  return true;
}

}  // namespace

FakeSmsGateway::FakeSmsGateway() : thread_(std::make_unique<QThread>()) {
  QSemaphore started;
  server_ = new QTcpServer;
  server_->moveToThread(thread_.get());
  // Runs in the new thread, which must own the server when it listens. Port 0 lets the system pick
  // a free port; port_ is set before the semaphore is released, so address() can read it without
  // the lock.
  QObject::connect(thread_.get(), &QThread::started, server_, [this, &started] {
    server_->listen(QHostAddress::LocalHost, 0);
    port_ = server_->serverPort();
    QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          buffer->append(socket->readAll());
          QString path;
          QByteArray body;
          if (!takeRequest(*buffer, path, body)) return;
          buffer->clear();
          {
            // A silent gateway drops the request and leaves the connection open, so the client is
            // left waiting. The block gives up the lock before answer(), which takes the same
            // mutex.
            QMutexLocker lock(&mutex_);
            if (silent_) return;
          }
          const QJsonObject a = answer(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), QJsonDocument::fromJson(body).object());
          const QByteArray out = QJsonDocument(a).toJson(QJsonDocument::Compact);
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(out.size()) + "\r\n\r\n" + out);
          // Closes only after the pending reply is written; the disconnected signal then deletes
          // the socket.
          socket->disconnectFromHost();
        });
      }
    });
    started.release();
  });
  // The server is deleted in its own thread as that thread finishes. The destructor waits for
  // this, so no handler runs on a destroyed gateway.
  QObject::connect(thread_.get(), &QThread::finished, server_, &QObject::deleteLater);
  thread_->start();
  started.acquire();
}

FakeSmsGateway::~FakeSmsGateway() {
  thread_->quit();
  thread_->wait();
}

QString FakeSmsGateway::address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void FakeSmsGateway::addAccount(const QString& account, const Account& a) {
  QMutexLocker lock(&mutex_);
  accounts_.insert(account, a);
}
void FakeSmsGateway::setSendResult(int code) {
  QMutexLocker lock(&mutex_);
  sendResult_ = code;
}
void FakeSmsGateway::refuseDestination(const QString& number) {
  QMutexLocker lock(&mutex_);
  refused_ << number;
}
void FakeSmsGateway::refuseText(const QString& text) {
  QMutexLocker lock(&mutex_);
  refusedTexts_ << text;
}
void FakeSmsGateway::setPasswordResult(int code) {
  QMutexLocker lock(&mutex_);
  passwordResult_ = code;
}
void FakeSmsGateway::addWaiting(const Message& m) {
  QMutexLocker lock(&mutex_);
  waiting_.append(m);
}
void FakeSmsGateway::setSilent(bool silent) {
  QMutexLocker lock(&mutex_);
  silent_ = silent;
}
void FakeSmsGateway::setAccessCode(const QString& code) {
  QMutexLocker lock(&mutex_);
  accessCode_ = code;
}
QList<FakeSmsGateway::Sent> FakeSmsGateway::sent() const {
  QMutexLocker lock(&mutex_);
  return sent_;
}
QStringList FakeSmsGateway::sentTexts() const {
  QStringList out;
  // sent() locks and returns a copy, so no lock is taken here.
  for (const Sent& m : sent()) out << m.destination + QLatin1Char(':') + m.text;
  return out;
}
int FakeSmsGateway::passwordCalls() const {
  QMutexLocker lock(&mutex_);
  return passwordCalls_;
}
QStringList FakeSmsGateway::logins() const {
  QMutexLocker lock(&mutex_);
  return logins_;
}
QString FakeSmsGateway::password(const QString& account) const {
  QMutexLocker lock(&mutex_);
  return accounts_.value(account).password;
}

QJsonObject FakeSmsGateway::answer(const QString& action, const QJsonObject& body) {
  QMutexLocker lock(&mutex_);
  if (action == QLatin1String("login")) {
    const QString account = body.value("account").toString();
    // Recorded before the checks, so refused logins are listed too.
    logins_.append(account);
    if (body.value("code").toString() != accessCode_) return {{"result", -3}};
    const auto it = accounts_.constFind(account);
    if (it == accounts_.constEnd()) return {{"result", -2}};
    if (it->password != body.value("password").toString()) return {{"result", -5}};
    // Sessions are not removed, so the size gives a fresh number: s1, then s2, even for the same
    // account.
    const QString session = QStringLiteral("s%1").arg(sessions_.size() + 1);
    sessions_.insert(session, account);
    return {{"result", 0}, {"session", session}};
  }
  const QString account = sessions_.value(body.value("session").toString());
  if (account.isEmpty()) return {{"result", -5}};
  if (action == QLatin1String("send")) {
    // Refusals take precedence over sendResult_ and are not recorded in sent_.
    if (refused_.contains(body.value("destination").toString())) return {{"result", -9}};
    if (refusedTexts_.contains(body.value("text").toString())) return {{"result", -9}};
    if (sendResult_ == 0)
      sent_.append({body.value("source").toString(), body.value("destination").toString(), body.value("text").toString()});
    return {{"result", sendResult_}};
  }
  if (action == QLatin1String("balance")) {
    const Account& a = accounts_[account];
    return {{"result", 0}, {"price", a.price}, {"balance", a.balance}};
  }
  if (action == QLatin1String("password")) {
    // Refused changes count too; the stored password changes only when the result is 0.
    ++passwordCalls_;
    if (passwordResult_ == 0) accounts_[account].password = body.value("password").toString();
    return {{"result", passwordResult_}};
  }
  if (action == QLatin1String("receive")) {
    QJsonArray list;
    const qint64 after = body.value("after").toInteger();
    // Messages stay in waiting_, so asking again with the same value repeats them. With ids 1, 2
    // and 3 and after at 2, just 3 is returned.
    for (const Message& m : waiting_)
      if (m.id > after) list.append(QJsonObject{{"id", m.id}, {"from", m.from}, {"time", m.time}, {"content", m.content}});
    return {{"result", 0}, {"messages", list}};
  }
  // Reached for an unknown action with a valid session; without one the answer is already -5.
  return {{"result", -18}};
}

}  // namespace testsupport
