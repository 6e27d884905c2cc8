// Failed logins per user name, shared by every connection: after a few failures in a row the next try
// of that name must wait, longer after each further failure, so that reconnecting does not buy a
// guesser fresh tries. Nothing waits here: a try that comes too early is refused at once.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace host {

class LoginThrottle {
 public:
  // Failures that cost no wait: the login dialog's three tries and a slip more.
  static constexpr int kFreeFailures = 4;
  static constexpr qint64 kFirstWaitMs = 1000;
  static constexpr qint64 kLongestWaitMs = 30000;
  // A name whose last failure is this old is forgotten, so the table stays small.
  static constexpr qint64 kForgetAfterMs = 15 * 60 * 1000;

  // Milliseconds on a steady clock; tests set a clock of their own.
  using Clock = std::function<qint64()>;
  LoginThrottle();
  void setClock(Clock clock);

  // A try of the name begins: 0 when it may be checked now, else how long the name must still wait.
  // Tries being checked count as failures until they end, so that tries sent at once on many
  // connections get no more than tries sent one after another. Every admitted try ends with one of
  // failed, succeeded or abandoned.
  qint64 admit(const QString& name);
  // A wrong password (or an unknown name): the wait it sets for the next try, 0 while it is free.
  qint64 failed(const QString& name, int* failures = nullptr);
  void succeeded(const QString& name);
  // The check did not come to an answer (a database error).
  void abandoned(const QString& name);

 private:
  struct Entry {
    int failures = 0;
    int pending = 0;       // admitted tries not ended yet
    qint64 last = 0;       // time of the last failure
    qint64 notBefore = 0;  // the next try is refused before this time
  };
  void forgetOld(qint64 now);
  static qint64 waitAfter(int failures);

  QMutex mutex_;
  Clock clock_;
  QHash<QString, Entry> names_;
};

}  // namespace host
