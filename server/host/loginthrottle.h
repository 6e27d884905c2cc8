// Failed logins, shared by every connection. They count per machine and name: after a few failures in
// a row the next try of that name from that address must wait, longer after each further failure, so
// that reconnecting does not buy a guesser fresh tries, while the same user's right password from
// another machine is still taken. They also count per name across addresses, with a far higher
// number of free failures, so that many machines guessing together are slowed as well, and per
// address across names, so that one machine guessing many names is slowed too. Nothing waits here: a
// try that comes too early is refused at once.
//
// An address a login succeeded from within kStandingMs has standing (a till; a restart keeps it, the
// server telling the throttle at its start of the logins before): failures of the name from
// other addresses never make its tries wait, and its password check never waits behind strangers'. A
// name's own count makes wait only tries from networks (/24, /64) that failed that name themselves, so
// a till's first login after a restart is not kept out by a flood of the name from elsewhere. While
// wrong passwords are being refused (a flood: kFloodFailures within kFloodWindowMs) the checks of
// addresses without standing run one at a time, in the order they came, so the flood takes one check's
// share of the processor, and a till's check runs beside that one alone; otherwise they run side by
// side, on every core (the morning's tills logging in together).
// Among the checks waiting, one of a network that failed the name fewer times goes first: a till's
// first login from its own network waits for the check running, not behind a flood's line.
//
// Names and addresses are kept only as digests, in tables of a bounded number of entries, so that no
// sender of names can make the server hold more. An entry that makes tries wait is kept until it is
// forgotten: when a table is full, entries that cost nothing yet give way, oldest first.
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <array>
#include <condition_variable>
#include <mutex>
#include <set>

#include <functional>
#include <memory>
#include <utility>

namespace host {

class LoginThrottle {
 public:
  // Failures of one name from one address that cost no wait: the login dialog's three tries and a slip more.
  static constexpr int kFreeFailures = 4;
  // Failures of one name across addresses that cost no wait. Only an address's free failures count
  // here (its later ones wait already), so one machine alone never reaches it.
  static constexpr int kFreeNameFailures = 40;
  // Failures of any names from one address that cost no wait; another name's success there does not
  // start this count afresh.
  static constexpr int kFreeAddressFailures = 20;
  // Failures of one name from one network (/24, /64) before the name's count holds that network's
  // strangers: the clerks of a shop mistyping on a busy morning stay below it, a guessing network
  // passes it at once.
  static constexpr int kFreeNetworkFailures = 10;
  static constexpr qint64 kFirstWaitMs = 1000;
  static constexpr qint64 kLongestWaitMs = 30000;
  // An entry whose last failure is this old is forgotten.
  static constexpr qint64 kForgetAfterMs = 15 * 60 * 1000;
  // Entries of each table at most (16-byte digests: a few MB each when full).
  static constexpr int kMaxEntries = 65536;
  // A login's address stands this long after it succeeded; addresses remembered at most (then the
  // oldest login is forgotten). As the door's memory of tills.
  static constexpr qint64 kStandingMs = 10 * 60 * 1000;
  static constexpr int kStandingAddresses = 4096;
  // Wrong passwords (of any names, from anywhere) within this window that make a flood: a shop's
  // clerks slipping now and then make none.
  static constexpr int kFloodFailures = 10;
  static constexpr qint64 kFloodWindowMs = 60 * 1000;

  // Milliseconds on a steady clock; tests set a clock of their own.
  using Clock = std::function<qint64()>;
  LoginThrottle();
  void setClock(Clock clock);

  // admit's answer when tries of the name being checked now hold the try up, and no failures do.
  static constexpr qint64 kUnderWay = -1;
  // A try of the name from the address begins: 0 when it may be checked now, else how long it must
  // still wait. Tries being checked count toward the free failures until they end, so that tries sent
  // at once on many connections get no more checks than tries sent one after another; a try past them
  // while the real failures are fewer is answered kUnderWay (it may come again at once, and it is no
  // failure: staff logging in together after a power cut are no guessers). Every admitted try ends
  // with one of failed, succeeded or abandoned.
  qint64 admit(const QString& address, const QString& name);
  // A wrong password (or an unknown name): the wait it sets for the next try, 0 while it is free.
  // failures: the failures in a row of the name from that address.
  qint64 failed(const QString& address, const QString& name, int* failures = nullptr);
  void succeeded(const QString& address, const QString& name);
  // The check did not come to an answer (a database error).
  void abandoned(const QString& address, const QString& name);

  // Entries held now, for tests: (address, name) pairs, names, addresses and (network, name) pairs.
  int entries() const;

  // A login succeeded from the address within kStandingMs.
  bool stands(const QString& address) const;
  // A login succeeded from the address ageMs ago (told at the start: standing outlasts a restart).
  void remember(const QString& address, qint64 ageMs);

  // The turn of a password check: held while the check runs. During a flood, for an address without
  // standing it waits (blocking the session's thread) until the checks of such addresses before it
  // have ended, at most waitMs: a turn not taken by then is not taken at all (the login is answered that others are
  // being checked, and the session's thread is free again). Otherwise, and for an address with standing,
  // it is taken at once.
  // Those waiting go by the failures of the name from their network (fewest first), then in the order
  // they came.
  static constexpr qint64 kTurnWaitMs = 5000;
  class CheckTurn {
   public:
    CheckTurn() = default;
    CheckTurn(CheckTurn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), taken_(other.taken_) {}
    CheckTurn& operator=(CheckTurn&&) = delete;
    ~CheckTurn();
    bool taken() const { return taken_; }

   private:
    friend class LoginThrottle;
    CheckTurn(LoginThrottle* owner, bool taken) : owner_(owner), taken_(taken) {}
    LoginThrottle* owner_ = nullptr;
    bool taken_ = true;
  };
  CheckTurn checkTurn(const QString& address, const QString& name, qint64 waitMs = kTurnWaitMs);
  // Checks of addresses without standing waiting for their turn now (not the one running), for tests.
  int checksWaiting() const;

 private:
  struct Entry {
    int failures = 0;
    int pending = 0;       // admitted tries not ended yet
    qint64 last = 0;       // time of the last failure
    qint64 notBefore = 0;  // the next try is refused before this time
  };
  using Key = std::pair<quint64, quint64>;  // the first 16 bytes of a SHA-256
  // At most kMaxEntries entries by key, in memory taken once when the throttle is made and touched
  // as entries come: entries come and go without an allocation. Made from many sessions' threads, a
  // growing hash table's pieces stayed in each thread's allocator, and the server's memory grew with
  // every name sent.
  class Table {
   public:
    Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    Entry* find(const Key& key);
    Entry* insert(const Key& key);  // a fresh entry; the table must have room
    void erase(const Key& key);
    int size() const { return size_; }
    // Every entry, with its key; f may erase it.
    void forEach(const std::function<void(const Key&, Entry&)>& f);
    // Room for makeRoom's list of entries that may go: (time of the last failure, item).
    std::pair<qint64, quint32>* scratch() { return scratch_.get(); }
    quint32 itemOf(const Entry& e) const { return quint32(reinterpret_cast<const Item*>(&e) - items_.get()); }
    const Key& keyOf(quint32 item) const { return items_[item].key; }

   private:
    struct Item {
      Entry entry;  // first: an entry's address is its item's
      Key key;
    };
    static constexpr quint32 kSlots = 2 * kMaxEntries;  // a power of two, at most half full
    static quint32 home(const Key& key) { return quint32(key.first) & (kSlots - 1); }
    // The slot holding key, or the empty slot where it would go.
    quint32 probe(const Key& key) const;
    struct Free {
      void operator()(void* p) const;
    };
    // Zeroed pages from the system, each touched when first used.
    std::unique_ptr<Item[], Free> items_;     // kMaxEntries
    std::unique_ptr<quint32[], Free> slots_;  // item index + 1; 0: empty
    std::unique_ptr<quint32[], Free> free_;   // items given back, to be used again
    std::unique_ptr<std::pair<qint64, quint32>[], Free> scratch_;
    quint32 freeCount_ = 0;
    quint32 fresh_ = 0;  // items below this have been used
    int size_ = 0;
  };
  static Key pairKey(const QString& address, const QString& name);
  static Key nameKey(const QString& name);
  static Key addressKey(const QString& address);
  static Key networkKey(const QString& address, const QString& name);
  // Under the lock.
  bool standsAt(const QString& address, qint64 now) const;
  bool floodAt(qint64 now) const;
  // A login from the address at that time stands until kStandingMs after it.
  void keepStanding(const QString& address, qint64 at, qint64 now);
  // Failures of the name from the address's network not yet forgotten.
  int networkFailures(const QString& address, const QString& name, qint64 now);
  // The entry of key, made (room made first) when missing; nullptr when every entry of the full
  // table still costs a wait or has a try under way: the key is then not counted in this table.
  static Entry* entry(Table& table, const Key& key, int free, qint64 now);
  static void makeRoom(Table& table, int free, qint64 now);
  static qint64 refusal(const Entry& e, int free, qint64 now);
  static qint64 waitAfter(int failures, int free);
  static void countFailure(Entry& e, int free, qint64 now);
  static void endTry(Table& table, const Key& key);

  mutable QMutex mutex_;
  Clock clock_;
  Table pairs_;
  Table names_;
  Table addresses_;
  Table networks_;  // (network, name): failures of tries of the name from that network
  qint64 networksSwept_ = 0;  // when the full table last looked for expired entries
  QHash<QString, qint64> standing_;  // address: its last successful login
  // When the last kFloodFailures wrong passwords were refused, a ring; 0: none yet.
  std::array<qint64, kFloodFailures> refusedAt_{};
  int refusedNext_ = 0;

  // Turns of strangers' checks: those waiting, by (failures of the name from their network, ticket),
  // and whether one runs.
  mutable std::mutex turnMutex_;
  std::condition_variable turnFree_;
  quint64 nextTicket_ = 0;
  std::set<std::pair<int, quint64>> waiting_;
  bool running_ = false;
};

}  // namespace host
