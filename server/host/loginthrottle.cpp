#include "loginthrottle.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QtEndian>

#include <algorithm>
#include <vector>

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

qint64 LoginThrottle::waitAfter(int failures, int free) {
  if (failures <= free) return 0;
  return std::min(kFirstWaitMs << std::min(failures - free - 1, 15), kLongestWaitMs);
}

void LoginThrottle::makeRoom(Table& table, int free, qint64 now) {
  for (auto it = table.begin(); it != table.end();)
    it = it->pending == 0 && now - it->last >= kForgetAfterMs ? table.erase(it) : std::next(it);
  if (table.size() < kMaxEntries) return;
  // Entries that cost no wait yet give way, oldest first, an eighth of the table at once so that a
  // stream of new names does not sort the table for each. One that makes tries wait stays.
  std::vector<std::pair<qint64, Key>> idle;
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    if (it->pending == 0 && it->failures <= free) idle.emplace_back(it->last, it.key());
  const auto drop = std::min(idle.size(), size_t(table.size() - kMaxEntries + kMaxEntries / 8));
  std::partial_sort(idle.begin(), idle.begin() + qsizetype(drop), idle.end());
  for (size_t i = 0; i < drop; ++i) table.remove(idle[i].second);
}

LoginThrottle::Entry* LoginThrottle::entry(Table& table, const Key& key, int free, qint64 now) {
  if (auto it = table.find(key); it != table.end()) {
    if (it->pending == 0 && it->failures > 0 && now - it->last >= kForgetAfterMs) *it = Entry{};
    return &*it;
  }
  if (table.size() >= kMaxEntries) makeRoom(table, free, now);
  // Refusing the new name instead would let one sender of names lock every user out.
  if (table.size() >= kMaxEntries) return nullptr;
  return &table[key];
}

// How long a try must wait, 0 when it may be checked.
qint64 LoginThrottle::refusal(const Entry& e, int free, qint64 now) {
  if (now < e.notBefore) return e.notBefore - now;
  // Past the free failures only one try at a time: another waits what those under way would cost.
  if (e.failures + e.pending >= free && e.pending > 0) return std::max(kFirstWaitMs, waitAfter(e.failures + e.pending, free));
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
  qint64 wait = 0;
  if (pair) wait = std::max(wait, refusal(*pair, kFreeFailures, now));
  if (byName) wait = std::max(wait, refusal(*byName, kFreeNameFailures, now));
  if (byAddress) wait = std::max(wait, refusal(*byAddress, kFreeAddressFailures, now));
  if (wait > 0) {
    // An entry made just now for a try refused by another table holds nothing.
    for (auto [table, key] : {std::pair{&pairs_, pairKey(address, name)}, std::pair{&names_, nameKey(name)},
                              std::pair{&addresses_, addressKey(address)}})
      if (const auto it = table->find(key); it != table->end() && it->failures == 0 && it->pending == 0) table->erase(it);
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
  return std::max<qint64>(wait, 0);
}

void LoginThrottle::endTry(Table& table, const Key& key) {
  const auto it = table.find(key);
  if (it == table.end()) return;
  it->pending = std::max(0, it->pending - 1);
  if (it->pending == 0 && it->failures == 0) table.erase(it);
}

void LoginThrottle::succeeded(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  pairs_.remove(pairKey(address, name));
  names_.remove(nameKey(name));
  // The address's failures stand: a guesser's own account must not buy it fresh tries.
  endTry(addresses_, addressKey(address));
}

void LoginThrottle::abandoned(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  endTry(pairs_, pairKey(address, name));
  endTry(names_, nameKey(name));
  endTry(addresses_, addressKey(address));
}

int LoginThrottle::entries() const {
  QMutexLocker lock(&mutex_);
  return int(pairs_.size() + names_.size() + addresses_.size());
}

}  // namespace host
