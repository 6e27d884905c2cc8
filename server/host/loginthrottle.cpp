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
    it = now - it->last >= kForgetAfterMs ? names_.erase(it) : std::next(it);
}

qint64 LoginThrottle::waitMs(const QString& name) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  const auto it = names_.constFind(name);
  if (it == names_.constEnd() || now - it->last >= kForgetAfterMs) return 0;
  return std::max<qint64>(0, it->notBefore - now);
}

qint64 LoginThrottle::failed(const QString& name, int* failures) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  if (names_.size() >= 4096) forgetOld(now);
  Entry& e = names_[name];
  if (e.failures > 0 && now - e.last >= kForgetAfterMs) e = Entry{};
  ++e.failures;
  e.last = now;
  qint64 wait = 0;
  if (e.failures > kFreeFailures) {
    const int doublings = std::min(e.failures - kFreeFailures - 1, 15);
    wait = std::min(kFirstWaitMs << doublings, kLongestWaitMs);
  }
  e.notBefore = now + wait;
  if (failures) *failures = e.failures;
  return wait;
}

void LoginThrottle::succeeded(const QString& name) {
  QMutexLocker lock(&mutex_);
  names_.remove(name);
}

}  // namespace host
