/*
 * Talks to an SMS gateway by posting JSON and reading a JSON object with a numeric result. Each
 * request goes through post, which blocks the caller while a worker thread does the network work.
 * Login must come first: it stores the session that the later requests send along.
 */
#include "gateway.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace sms {

QString accountName(const QString& organisation, const QString& user) {
  return organisation.isEmpty() ? user : organisation + QLatin1Char(':') + user;
}

bool addressAllowed(const QString& address) {
  const QUrl url(address);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

bool Gateway::usable() const { return addressAllowed(settings_.address); }

// Each failure on the way returns the reply as it was constructed; answered is set only after the
// body has been checked. The worker uses this function's locals by reference, which holds because
// wait returns only when the thread has ended.
Reply Gateway::post(const QString& action, QJsonObject body) {
  Reply reply;
  if (!usable()) return reply;
  QUrl url(settings_.address);
  QString path = url.path();
  // The action is appended to the configured path: /api with send gives /api/send.
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
  url.setPath(path + action);
  const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
  // Qt takes a transfer timeout of 0 as no limit, so zero and negative settings become 1 ms.
  const int timeoutMs = settings_.timeoutMs > 0 ? settings_.timeoutMs : 1;
  QByteArray answer;
  bool ok = false;
  // A thread of its own with its own event loop: the caller only waits.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* r = manager.post(request, payload);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The transfer timeout restarts whenever data moves; this timer bounds the whole request. The
    // abort also raises finished, which ends the loop.
    QObject::connect(&deadline, &QTimer::timeout, r, &QNetworkReply::abort);
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    // A reply already finished would never quit the loop.
    if (!r->isFinished()) loop.exec();
    ok = r->error() == QNetworkReply::NoError &&
         r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (ok) answer = r->readAll();
    delete r;
  }));
  worker->start();
  worker->wait();
  if (!ok) return reply;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
  // The result must be a JSON number; "0" in quotes counts as no answer.
  if (error.error != QJsonParseError::NoError || !doc.isObject() || !doc.object().value("result").isDouble())
    return reply;
  reply.answered = true;
  reply.fields = doc.object();
  reply.result = reply.fields.value("result").toInt();
  return reply;
}

Reply Gateway::login(const QString& account, const QString& password) {
  // Cleared before the request, so a failed login leaves no earlier session in use.
  session_.clear();
  Reply r = post(QStringLiteral("login"), {{"account", account}, {"password", password}, {"code", settings_.accessCode}});
  if (r.done()) session_ = r.fields.value("session").toString();
  return r;
}

Reply Gateway::send(const QString& destination, const QString& text) {
  return post(QStringLiteral("send"), {{"session", session_},
                                      {"source", settings_.sourceNumber},
                                      {"destination", destination},
                                      {"text", text}});
}

Reply Gateway::balance() { return post(QStringLiteral("balance"), {{"session", session_}}); }

Reply Gateway::changePassword(const QString& newPassword) {
  return post(QStringLiteral("password"), {{"session", session_}, {"password", newPassword}});
}

Reply Gateway::receive(qint64 after) {
  return post(QStringLiteral("receive"), {{"session", session_}, {"after", after}});
}

// A reply without a messages array gives an empty list; an element that is not an object gives id
// 0 and empty texts.
QList<ReceivedMessage> Gateway::messages(const Reply& reply) {
  QList<ReceivedMessage> out;
  for (const QJsonValue& v : reply.fields.value("messages").toArray()) {
    const QJsonObject m = v.toObject();
    out.append({m.value("id").toInteger(), m.value("from").toString(), m.value("time").toString(),
                m.value("content").toString()});
  }
  return out;
}

}  // namespace sms
