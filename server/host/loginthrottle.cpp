#include "loginthrottle.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>

#include <algorithm>
#include <utility>

namespace host {

namespace {

// A short digest: the key of an entry is as long for a 48 MiB name as for "张三".
QByteArray digest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(16);
}

}  // namespace

LoginThrottle::LoginThrottle() : clock_([] { return QDeadlineTimer::current().deadline(); }) {}

void LoginThrottle::setClock(Clock clock) {
  QMutexLocker lock(&mutex_);
  clock_ = std::move(clock);
}

QByteArray LoginThrottle::pairKey(const QString& address, const QString& name) {
  return digest(address.toUtf8() + '\0' + name.toUtf8());
}

QByteArray LoginThrottle::nameKey(const QString& name) { return digest(name.toUtf8()); }

qint64 LoginThrottle::waitAfter(int failures, int free) {
  if (failures <= free) return 0;
  return std::min(kFirstWaitMs << std::min(failures - free - 1, 15), kLongestWaitMs);
}

LoginThrottle::Entry* LoginThrottle::entry(Table& table, const QByteArray& key, qint64 now) {
  if (auto it = table.find(key); it != table.end()) {
    if (it->pending == 0 && it->failures > 0 && now - it->last >= kForgetAfterMs) *it = Entry{};
    return &*it;
  }
  if (table.size() >= kMaxEntries) {
    for (auto it = table.begin(); it != table.end();)
      it = it->pending == 0 && now - it->last >= kForgetAfterMs ? table.erase(it) : std::next(it);
  }
  if (table.size() >= kMaxEntries) {
    auto oldest = table.end();
    for (auto it = table.begin(); it != table.end(); ++it)
      if (it->pending == 0 && (oldest == table.end() || it->last < oldest->last)) oldest = it;
    if (oldest == table.end()) return nullptr;
    table.erase(oldest);
  }
  return &table[key];
}

// How long a try must wait, 0 when it may be checked.
qint64 LoginThrottle::refusal(const Entry& e, int free, qint64 now) {
  if (now < e.notBefore) return e.notBefore - now;
  // Past the free failures only one try at a time: another waits what those under way would cost.
  if (e.failures + e.pending >= free && e.pending > 0) return std::max(kFirstWaitMs, waitAfter(e.failures + e.pending, free));
  return 0;
}

qint64 LoginThrottle::admit(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  Entry* pair = entry(pairs_, pairKey(address, name), now);
  Entry* byName = pair ? entry(names_, nameKey(name), now) : nullptr;
  if (!pair || !byName) return kFirstWaitMs;  // every entry is a try under way: try again shortly
  const qint64 wait = std::max(refusal(*pair, kFreeFailures, now), refusal(*byName, kFreeNameFailures, now));
  if (wait > 0) return wait;
  ++pair->pending;
  ++byName->pending;
  return 0;
}

qint64 LoginThrottle::failed(const QString& address, const QString& name, int* failures) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  Entry* pair = entry(pairs_, pairKey(address, name), now);
  Entry* byName = entry(names_, nameKey(name), now);
  qint64 wait = 0;
  bool counted = true;
  if (pair) {
    pair->pending = std::max(0, pair->pending - 1);
    ++pair->failures;
    pair->last = now;
    pair->notBefore = now + waitAfter(pair->failures, kFreeFailures);
    wait = pair->notBefore - now;
    counted = pair->failures <= kFreeFailures;
    if (failures) *failures = pair->failures;
  }
  if (byName) {
    byName->pending = std::max(0, byName->pending - 1);
    if (counted) {
      ++byName->failures;
      byName->last = now;
      byName->notBefore = now + waitAfter(byName->failures, kFreeNameFailures);
    }
    wait = std::max(wait, byName->notBefore - now);
  }
  return wait;
}

void LoginThrottle::succeeded(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  pairs_.remove(pairKey(address, name));
  names_.remove(nameKey(name));
}

void LoginThrottle::abandoned(const QString& address, const QString& name) {
  QMutexLocker lock(&mutex_);
  for (auto [table, key] : {std::pair{&pairs_, pairKey(address, name)}, std::pair{&names_, nameKey(name)}}) {
    const auto it = table->find(key);
    if (it == table->end()) continue;
    it->pending = std::max(0, it->pending - 1);
    if (it->pending == 0 && it->failures == 0) table->erase(it);
  }
}

int LoginThrottle::entries() const {
  QMutexLocker lock(&mutex_);
  return int(pairs_.size() + names_.size());
}

}  // namespace host
