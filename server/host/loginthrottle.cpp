#include "loginthrottle.h"

#include "platform/transport/gate.h"
#include "platform/transport/loginmemory.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>

namespace host {

namespace {

// A short digest: the key of an entry is as long for a 48 MiB name as for "张三".
std::pair<quint64, quint64> digest(const QByteArray& bytes) {
  const QByteArray h = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
  return {qFromBigEndian<quint64>(h.constData()), qFromBigEndian<quint64>(h.constData() + 8)};
}

}  // namespace

LoginThrottle::LoginThrottle() : clock_([] { return QDeadlineTimer::current().deadline(); }) {}

void LoginThrottle::setClock(Clock clock) {
  QMutexLocker lock(&mutex_);
  clock_ = std::move(clock);
}

LoginThrottle::Key LoginThrottle::pairKey(const QString& address, const QString& name) {
  return digest(address.toUtf8() + '\0' + name.toUtf8());
}

LoginThrottle::Key LoginThrottle::nameKey(const QString& name) { return digest(name.toUtf8()); }

// Apart from the pairs' and the names' keys: "\1" is in no name's digest input at that place.
LoginThrottle::Key LoginThrottle::addressKey(const QString& address) { return digest("\1" + address.toUtf8()); }

LoginThrottle::Key LoginThrottle::networkKey(const QString& address, const QString& name) {
  return digest("\2" + QByteArray::number(transport::networkOf(address)) + '\0' + name.toUtf8());
}

bool LoginThrottle::standsAt(const QString& address, qint64 now) const {
  const auto at = standing_.constFind(address);
  return at != standing_.constEnd() && now - *at < kStandingMs;
}

bool LoginThrottle::floodAt(qint64 now) const {
  // The oldest of the last kFloodFailures refusals (0 while fewer came) within the window.
  const qint64 oldest = refusedAt_[size_t(refusedNext_)];
  return oldest != 0 && now - oldest < kFloodWindowMs;
}

bool LoginThrottle::stands(const QString& address) const {
  QMutexLocker lock(&mutex_);
  return standsAt(address, clock_());
}

qint64 LoginThrottle::waitAfter(int failures, int free) {
  if (failures <= free) return 0;
  return std::min(kFirstWaitMs << std::min(failures - free - 1, 15), kLongestWaitMs);
}

namespace {

template <typename T>
T* zeroed(size_t count) {
  void* p = std::calloc(count, sizeof(T));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace

void LoginThrottle::Table::Free::operator()(void* p) const { std::free(p); }

LoginThrottle::Table::Table()
    : items_(zeroed<Item>(kMaxEntries)),
      slots_(zeroed<quint32>(kSlots)),
      free_(zeroed<quint32>(kMaxEntries)),
      scratch_(zeroed<std::pair<qint64, quint32>>(kMaxEntries)) {}

quint32 LoginThrottle::Table::probe(const Key& key) const {
  for (quint32 at = home(key);; at = (at + 1) & (kSlots - 1))
    if (slots_[at] == 0 || items_[slots_[at] - 1].key == key) return at;
}

LoginThrottle::Entry* LoginThrottle::Table::find(const Key& key) {
  const quint32 at = probe(key);
  return slots_[at] == 0 ? nullptr : &items_[slots_[at] - 1].entry;
}

LoginThrottle::Entry* LoginThrottle::Table::insert(const Key& key) {
  const quint32 at = probe(key);
  if (slots_[at] != 0) return &items_[slots_[at] - 1].entry;
  Q_ASSERT(size_ < kMaxEntries);
  const quint32 index = freeCount_ > 0 ? free_[--freeCount_] : fresh_++;
  items_[index] = Item{Entry{}, key};
  slots_[at] = index + 1;
  ++size_;
  return &items_[index].entry;
}

void LoginThrottle::Table::erase(const Key& key) {
  quint32 hole = probe(key);
  if (slots_[hole] == 0) return;
  free_[freeCount_++] = slots_[hole] - 1;
  --size_;
  // Entries after the hole that may sit in it move back, so that every probe still finds its key.
  for (quint32 at = (hole + 1) & (kSlots - 1); slots_[at] != 0; at = (at + 1) & (kSlots - 1)) {
    const quint32 want = home(items_[slots_[at] - 1].key);
    const bool stays = hole <= at ? (want > hole && want <= at) : (want > hole || want <= at);
    if (stays) continue;
    slots_[hole] = slots_[at];
    hole = at;
  }
  slots_[hole] = 0;
}

void LoginThrottle::Table::forEach(const std::function<void(const Key&, Entry&)>& f) {
  for (quint32 at = 0; at < kSlots;) {
    const quint32 held = slots_[at];
    if (held == 0) {
      ++at;
      continue;
    }
    Item& item = items_[held - 1];
    f(item.key, item.entry);
    // Erased: an entry moved back into this slot is looked at in its turn.
    if (slots_[at] == held) ++at;
  }
}

void LoginThrottle::makeRoom(Table& table, int free, qint64 now) {
  table.forEach([&](const Key& key, Entry& e) {
    if (e.pending == 0 && now - e.last >= kForgetAfterMs) table.erase(key);
  });
  if (table.size() < kMaxEntries) return;
  // Entries that cost no wait yet give way, oldest first, an eighth of the table at once so that a
  // stream of new names does not sort the table for each. One that makes tries wait stays.
  std::pair<qint64, quint32>* idle = table.scratch();
  size_t count = 0;
  table.forEach([&](const Key&, Entry& e) {
    if (e.pending == 0 && e.failures <= free) idle[count++] = {e.last, table.itemOf(e)};
  });
  const size_t drop = std::min(count, size_t(table.size() - kMaxEntries + kMaxEntries / 8));
  std::partial_sort(idle, idle + drop, idle + count);
  for (size_t i = 0; i < drop; ++i) table.erase(Key(table.keyOf(idle[i].second)));
}

LoginThrottle::Entry* LoginThrottle::entry(Table& table, const Key& key, int free, qint64 now) {
  if (Entry* e = table.find(key)) {
    if (e->pending == 0 && e->failures > 0 && now - e->last >= kForgetAfterMs) *e = Entry{};
    return e;
  }
  if (table.size() >= kMaxEntries) makeRoom(table, free, now);
  // Refusing the new name instead would let one sender of names lock every user out.
  if (table.size() >= kMaxEntries) return nullptr;
  return table.insert(key);
}

// How long a try must wait, 0 when it may be checked, kUnderWay when only tries under way hold it up.
qint64 LoginThrottle::refusal(const Entry& e, int free, qint64 now) {
  if (now < e.notBefore) return e.notBefore - now;
  // Past the free failures only one try at a time: another waits what those under way would cost.
  // Short of them the tries under way are no failures yet: one more is turned back, and does not wait.
  if (e.failures + e.pending >= free && e.pending > 0)
    return e.failures < free ? kUnderWay : std::max(kFirstWaitMs, waitAfter(e.failures + e.pending, free));
  return 0;
}

void LoginThrottle::countFailure(Entry& e, int free, qint64 now) {
  ++e.failures;
  e.last = now;
  e.notBefore = now + waitAfter(e.failures, free);
}

qint64 LoginThrottle::admit(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  Entry* pair = entry(pairs_, pairKey(address, name), kFreeFailures, now);
  Entry* byName = entry(names_, nameKey(name), kFreeNameFailures, now);
  Entry* byAddress = entry(addresses_, addressKey(address), kFreeAddressFailures, now);
  // The name's count never holds up an address with standing: a flood of the name from elsewhere keeps
  // no till out. Its failures make wait only a stranger whose network failed the name more often than a
  // shop's clerks slip (or may have: the table full); another meets only its tries under way (a storm
  // of the name, a shop whose clerks mistyped while a flood of the name came from elsewhere).
  const bool till = standsAt(address, now);
  bool nameWaits = !till;
  if (nameWaits && networks_.size() < kMaxEntries) nameWaits = networkFailures(address, name, now) > kFreeNetworkFailures;
  // A wait of any table outweighs tries under way in another.
  qint64 wait = 0;
  bool underWay = false;
  for (auto [e, free] : {std::pair{pair, kFreeFailures}, std::pair{byName, kFreeNameFailures},
                         std::pair{byAddress, kFreeAddressFailures}}) {
    if (!e || (e == byName && till)) continue;
    const qint64 r = e == byName && !nameWaits ? refusal(Entry{.pending = e->pending}, free, now) : refusal(*e, free, now);
    if (r == kUnderWay)
      underWay = true;
    else
      wait = std::max(wait, r);
  }
  if (wait == 0 && underWay) wait = kUnderWay;
  if (wait != 0) {
    // An entry made just now for a try refused by another table holds nothing.
    for (auto [table, key] : {std::pair{&pairs_, pairKey(address, name)}, std::pair{&names_, nameKey(name)},
                              std::pair{&addresses_, addressKey(address)}})
      if (const Entry* e = table->find(key); e && e->failures == 0 && e->pending == 0) table->erase(key);
    return wait;
  }
  for (Entry* e : {pair, byName, byAddress})
    if (e) ++e->pending;
  return 0;
}

qint64 LoginThrottle::failed(const QString& address, const QString& name, int* failures) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  Entry* pair = entry(pairs_, pairKey(address, name), kFreeFailures, now);
  Entry* byName = entry(names_, nameKey(name), kFreeNameFailures, now);
  Entry* byAddress = entry(addresses_, addressKey(address), kFreeAddressFailures, now);
  qint64 wait = 0;
  bool counted = true;
  if (pair) {
    pair->pending = std::max(0, pair->pending - 1);
    countFailure(*pair, kFreeFailures, now);
    wait = pair->notBefore - now;
    counted = pair->failures <= kFreeFailures;
    if (failures) *failures = pair->failures;
  }
  if (byName) {
    byName->pending = std::max(0, byName->pending - 1);
    if (counted) countFailure(*byName, kFreeNameFailures, now);
    wait = std::max(wait, byName->notBefore - now);
  }
  if (byAddress) {
    byAddress->pending = std::max(0, byAddress->pending - 1);
    countFailure(*byAddress, kFreeAddressFailures, now);
    wait = std::max(wait, byAddress->notBefore - now);
  }
  // From now on the name's count holds up its network's strangers (a full table holds up all of them).
  // Every entry there costs, so a full table gives room only as entries expire: looked for once a
  // second at most, not at each failure of a made-up name.
  const Key network = networkKey(address, name);
  Entry* n = networks_.find(network);
  if (!n && (networks_.size() < kMaxEntries || now - networksSwept_ >= 1000)) {
    if (networks_.size() >= kMaxEntries) networksSwept_ = now;
    n = entry(networks_, network, 0, now);
  }
  if (n) countFailure(*n, 0, now);
  refusedAt_[size_t(refusedNext_)] = std::max<qint64>(now, 1);
  refusedNext_ = (refusedNext_ + 1) % kFloodFailures;
  return std::max<qint64>(wait, 0);
}

void LoginThrottle::endTry(Table& table, const Key& key) {
  Entry* e = table.find(key);
  if (!e) return;
  e->pending = std::max(0, e->pending - 1);
  if (e->pending == 0 && e->failures == 0) table.erase(key);
}

void LoginThrottle::succeeded(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  // Only this address's own failures of the name leave the name's count (those it counted there):
  // others' stand, so a till's success never buys a flood of the name fresh tries.
  int own = 0;
  if (const Entry* pair = pairs_.find(pairKey(address, name)); pair && now - pair->last < kForgetAfterMs)
    own = std::min(pair->failures, kFreeFailures);
  pairs_.erase(pairKey(address, name));
  if (Entry* byName = names_.find(nameKey(name))) {
    byName->failures = std::max(0, byName->failures - own);
    byName->notBefore = std::min(byName->notBefore, byName->last + waitAfter(byName->failures, kFreeNameFailures));
  }
  endTry(names_, nameKey(name));
  // The address's failures stand: a guesser's own account must not buy it fresh tries.
  endTry(addresses_, addressKey(address));
  keepStanding(address, now, now);
}

void LoginThrottle::keepStanding(const QString& address, qint64 at, qint64 now) {
  if (now - at >= kStandingMs) return;
  transport::MakeRoomForLatest(standing_, kStandingAddresses, address, now, kStandingMs);
  standing_.insert(address, std::max(at, standing_.value(address, at)));
}

void LoginThrottle::remember(const QString& address, qint64 ageMs) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  keepStanding(address, now - ageMs, now);
}

void LoginThrottle::abandoned(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  endTry(pairs_, pairKey(address, name));
  endTry(names_, nameKey(name));
  endTry(addresses_, addressKey(address));
}

int LoginThrottle::entries() const {
  QMutexLocker lock(&mutex_);
  return pairs_.size() + names_.size() + addresses_.size() + networks_.size();
}

int LoginThrottle::networkFailures(const QString& address, const QString& name, qint64 now) {
  const Entry* n = networks_.find(networkKey(address, name));
  return n && now - n->last < kForgetAfterMs ? n->failures : 0;
}

LoginThrottle::CheckTurn LoginThrottle::checkTurn(const QString& address, const QString& name, qint64 waitMs) {
  int failures = 0;
  {
    QMutexLocker lock(&mutex_);
    const qint64 now = clock_();
    if (standsAt(address, now) || !floodAt(now)) return CheckTurn();
    failures = networkFailures(address, name, now);
  }
  std::unique_lock lock(turnMutex_);
  const std::pair<int, quint64> mine{failures, nextTicket_++};
  waiting_.insert(mine);
  if (!turnFree_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !running_ && *waiting_.begin() == mine; })) {
    waiting_.erase(mine);
    return CheckTurn(nullptr, false);
  }
  waiting_.erase(waiting_.begin());
  running_ = true;
  return CheckTurn(this, true);
}

LoginThrottle::CheckTurn::~CheckTurn() {
  if (!owner_) return;
  {
    std::lock_guard lock(owner_->turnMutex_);
    owner_->running_ = false;
  }
  owner_->turnFree_.notify_all();
}

int LoginThrottle::checksWaiting() const {
  std::lock_guard lock(turnMutex_);
  return int(waiting_.size());
}

}  // namespace host
