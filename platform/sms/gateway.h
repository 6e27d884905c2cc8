// Client of the text-message gateway: a small protocol of our own over HTTP(S), written down in
// README.md beside this file. Each call blocks the calling thread until the gateway answers or the
// timeout passes; it runs its request in a thread of its own, so the caller's event loop (a
// server session's socket) is never re-entered.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace sms {

struct Settings {
  QString address;                                  // base URL; empty: no gateway configured
  QString sourceNumber;                             // the shop's sending number
  QString accessCode = QStringLiteral("40617259");  // the access code every login carries
  int timeoutMs = 5000;                             // longest wait for one answer
};

// The gateway's account: organisation id + ":" + user name, or the user name alone.
QString accountName(const QString& organisation, const QString& user);

// Whether the password may travel to that address: HTTPS anywhere, plain HTTP to loopback only.
bool addressAllowed(const QString& address);

struct Reply {
  bool answered = false;  // false: no gateway, refused address, timeout, network or format failure
  int result = 0;         // the gateway's result code, 0 = success
  QJsonObject fields;     // the rest of the answer

  bool done() const { return answered && result == 0; }
};

struct ReceivedMessage {
  qint64 id = 0;
  QString from;
  QString time;  // "yyyy-MM-dd hh:mm:ss"
  QString content;
};

class Gateway {
 public:
  explicit Gateway(Settings settings) : settings_(std::move(settings)) {}

  bool usable() const;  // an address is set and allowed

  // Logs in; the session it gives is kept for the calls below.
  Reply login(const QString& account, const QString& password);
  // One message part from the source number.
  Reply send(const QString& destination, const QString& text);
  // fields "price" (yuan per message) and "balance" (yuan).
  Reply balance();
  Reply changePassword(const QString& newPassword);
  // Waiting messages after the id given (0 at first).
  Reply receive(qint64 after);
  static QList<ReceivedMessage> messages(const Reply& reply);

 private:
  Reply post(const QString& action, QJsonObject body);

  Settings settings_;
  QString session_;
};

}  // namespace sms
