// A text-message gateway for tests: answers the protocol of platform/sms/README.md over plain HTTP on
// loopback, from a thread of its own (the caller may block while a server session waits for it).
// Accounts, codes and waiting messages are scripted; what it was asked is recorded.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;
class QTcpServer;

namespace testsupport {

class FakeSmsGateway {
 public:
  FakeSmsGateway();
  ~FakeSmsGateway();

  QString address() const;  // "http://127.0.0.1:<port>"

  struct Account {
    QString password;
    double price = 0.1;
    double balance = 0;
  };
  struct Message {
    qint64 id;
    QString from, time, content;
  };
  struct Sent {
    QString source, destination, text;
  };

  // Scripting (any thread).
  void addAccount(const QString& account, const Account& a);
  void setSendResult(int code);      // what "send" answers; 0 by default
  void refuseDestination(const QString& number);  // "send" to it answers -9 (目的手机错误)
  void refuseText(const QString& text);           // "send" of that text answers -9 whatever the number
  void setPasswordResult(int code);  // what "password" answers; 0 by default (then the password changes)
  void addWaiting(const Message& m);
  void setSilent(bool silent);       // accept connections, never answer
  void setAccessCode(const QString& code);  // the only code a login may carry; "40617259" by default

  // Records.
  QList<Sent> sent() const;
  QStringList sentTexts() const;  // "destination:text" of each part sent
  int passwordCalls() const;
  QStringList logins() const;  // accounts of every login, accepted or not
  QString password(const QString& account) const;

  // Answers one request (the HTTP layer calls it); public for the protocol's own tests.
  QJsonObject answer(const QString& action, const QJsonObject& body);

 private:
  mutable QMutex mutex_;
  QHash<QString, Account> accounts_;
  QHash<QString, QString> sessions_;  // session -> account
  QList<Message> waiting_;
  QList<Sent> sent_;
  QStringList logins_;
  QString accessCode_ = QStringLiteral("40617259");
  int sendResult_ = 0;
  QStringList refused_;
  QStringList refusedTexts_;
  int passwordResult_ = 0;
  int passwordCalls_ = 0;
  bool silent_ = false;
  quint16 port_ = 0;
  std::unique_ptr<QThread> thread_;
  QTcpServer* server_ = nullptr;  // lives in thread_
};

}  // namespace testsupport
