// Failed logins, shared by every connection. They count per machine and name: after a few failures in
// a row the next try of that name from that address must wait, longer after each further failure, so
// that reconnecting does not buy a guesser fresh tries, while the same user's right password from
// another machine is still taken. They also count per name across addresses, with a far higher
// number of free failures, so that many machines guessing together are slowed as well. Nothing waits
// here: a try that comes too early is refused at once.
//
// Names and addresses are kept only as digests, in tables of a bounded number of entries, so that no
// sender of names can make the server hold more.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>

namespace host {

class LoginThrottle {
 public:
  // Failures of one name from one address that cost no wait: the login dialog's three tries and a slip more.
  static constexpr int kFreeFailures = 4;
  // Failures of one name across addresses that cost no wait. Only an address's free failures count
  // here (its later ones wait already), so one machine alone never reaches it.
  static constexpr int kFreeNameFailures = 40;
  static constexpr qint64 kFirstWaitMs = 1000;
  static constexpr qint64 kLongestWaitMs = 30000;
  // An entry whose last failure is this old is forgotten.
  static constexpr qint64 kForgetAfterMs = 15 * 60 * 1000;
  // Entries of each table at most; when full, the oldest idle entry gives way.
  static constexpr int kMaxEntries = 4096;

  // Milliseconds on a steady clock; tests set a clock of their own.
  using Clock = std::function<qint64()>;
  LoginThrottle();
  void setClock(Clock clock);

  // A try of the name from the address begins: 0 when it may be checked now, else how long it must
  // still wait. Tries being checked count as failures until they end, so that tries sent at once on
  // many connections get no more than tries sent one after another. Every admitted try ends with one
  // of failed, succeeded or abandoned.
  qint64 admit(const QString& address, const QString& name);
  // A wrong password (or an unknown name): the wait it sets for the next try, 0 while it is free.
  // failures: the failures in a row of the name from that address.
  qint64 failed(const QString& address, const QString& name, int* failures = nullptr);
  void succeeded(const QString& address, const QString& name);
  // The check did not come to an answer (a database error).
  void abandoned(const QString& address, const QString& name);

  // Entries held now, for tests: (address, name) pairs and names.
  int entries() const;

 private:
  struct Entry {
    int failures = 0;
    int pending = 0;       // admitted tries not ended yet
    qint64 last = 0;       // time of the last failure
    qint64 notBefore = 0;  // the next try is refused before this time
  };
  using Table = QHash<QByteArray, Entry>;
  static QByteArray pairKey(const QString& address, const QString& name);
  static QByteArray nameKey(const QString& name);
  // The entry of key, made (room made first) when missing; nullptr when the table is full of tries
  // under way.
  Entry* entry(Table& table, const QByteArray& key, qint64 now);
  static qint64 refusal(const Entry& e, int free, qint64 now);
  static qint64 waitAfter(int failures, int free);

  mutable QMutex mutex_;
  Clock clock_;
  Table pairs_;
  Table names_;
};

}  // namespace host
