#include "loginthrottle.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace host {

LoginThrottle::LoginThrottle() : clock_([] { return QDeadlineTimer::current().deadline(); }) {}

void LoginThrottle::setClock(Clock clock) {
  QMutexLocker lock(&mutex_);
  clock_ = std::move(clock);
}

void LoginThrottle::forgetOld(qint64 now) {
  for (auto it = names_.begin(); it != names_.end();)
    it = it->pending == 0 && now - it->last >= kForgetAfterMs ? names_.erase(it) : std::next(it);
}

qint64 LoginThrottle::waitAfter(int failures) {
  if (failures <= kFreeFailures) return 0;
  return std::min(kFirstWaitMs << std::min(failures - kFreeFailures - 1, 15), kLongestWaitMs);
}

qint64 LoginThrottle::admit(const QString& name) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  if (names_.size() >= 4096) forgetOld(now);
  Entry& e = names_[name];
  if (e.pending == 0 && e.failures > 0 && now - e.last >= kForgetAfterMs) e = Entry{};
  if (now < e.notBefore) return e.notBefore - now;
  // Past the free failures only one try at a time: another waits what those under way would cost.
  if (e.failures + e.pending >= kFreeFailures && e.pending > 0) return std::max(kFirstWaitMs, waitAfter(e.failures + e.pending));
  ++e.pending;
  return 0;
}

qint64 LoginThrottle::failed(const QString& name, int* failures) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  Entry& e = names_[name];
  e.pending = std::max(0, e.pending - 1);
  ++e.failures;
  e.last = now;
  const qint64 wait = waitAfter(e.failures);
  e.notBefore = now + wait;
  if (failures) *failures = e.failures;
  return wait;
}

void LoginThrottle::succeeded(const QString& name) {
  QMutexLocker lock(&mutex_);
  names_.remove(name);
}

void LoginThrottle::abandoned(const QString& name) {
  QMutexLocker lock(&mutex_);
  const auto it = names_.find(name);
  if (it == names_.end()) return;
  it->pending = std::max(0, it->pending - 1);
  if (it->pending == 0 && it->failures == 0) names_.erase(it);
}

}  // namespace host
