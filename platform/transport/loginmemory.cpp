#include "loginmemory.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>

namespace transport {

Q_DECLARE_LOGGING_CATEGORY(lcTransport)

namespace {

// A line is "address<TAB>milliseconds since the epoch"; a file of kAddresses such lines is well below this.
constexpr qint64 kMostFileBytes = 512 * 1024;
constexpr qint64 kKeptMs = std::chrono::duration_cast<std::chrono::milliseconds>(LoginMemory::kKept).count();

}  // namespace

LoginMemory::LoginMemory(QString path, WallClock clock) : path_(std::move(path)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (path_.isEmpty()) return;
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return;
  const qint64 now = clock_();
  // Only what a server wrote is taken: a line that is no address and a time is passed over.
  for (const QByteArray& line : file.read(kMostFileBytes).split('\n')) {
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 2 || at_.size() >= kAddresses) continue;
    bool ok = false;
    const qint64 at = fields[1].toLongLong(&ok);
    const QString address = QString::fromLatin1(fields[0]);
    if (!ok || at > now || QHostAddress(address).isNull()) continue;
    at_.insert(address, std::max(at, at_.value(address)));
  }
}

std::vector<LoginMemory::Login> LoginMemory::logins() const {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  std::vector<Login> kept;
  for (auto it = at_.constBegin(); it != at_.constEnd(); ++it)
    if (now - *it < kKeptMs) kept.push_back({it.key(), std::chrono::milliseconds(std::max<qint64>(now - *it, 0))});
  return kept;
}

void LoginMemory::note(const QString& address) {
  QMutexLocker lock(&mutex_);
  const qint64 now = clock_();
  MakeRoomForLatest(at_, kAddresses, address, now, kKeptMs);
  at_.insert(address, now);
  changed_ = true;
}

bool LoginMemory::save() {
  QByteArray text;
  {
    QMutexLocker lock(&mutex_);
    if (!changed_ || path_.isEmpty()) return true;
    for (auto it = at_.constBegin(); it != at_.constEnd(); ++it) text += it.key().toLatin1() + '\t' + QByteArray::number(*it) + '\n';
    changed_ = false;
  }
  // Written whole or not at all: a crash meanwhile leaves the file as it was.
  QSaveFile file(path_);
  if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) return true;
  qCWarning(lcTransport).noquote() << QStringLiteral("the latest logins could not be written to %1: %2").arg(path_, file.errorString());
  QMutexLocker lock(&mutex_);
  changed_ = true;
  return false;
}

}  // namespace transport
