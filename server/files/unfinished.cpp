#include "unfinished.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

[[noreturn]] void failWriting(const QString& what) { throw std::runtime_error(what.toStdString()); }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

std::function<void(const QString&, const QString&)>& writeFaultHook() {
  static std::function<void(const QString&, const QString&)> hook;
  return hook;
}

// The temporary files this process is writing now: a removal of leftovers passes over them, so that
// one session's snapshot does not take away another's that is still being written.
struct Writing {
  QMutex mutex;
  QSet<QString> paths;
};
Writing& writing() {
  static Writing w;
  return w;
}
QString normal(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
void startWriting(const QString& path) {
  QMutexLocker lock(&writing().mutex);
  writing().paths.insert(normal(path));
}
void stopWriting(const QString& path) {
  QMutexLocker lock(&writing().mutex);
  writing().paths.remove(normal(path));
}
bool isBeingWritten(const QString& file) {
  const QString path = normal(file);
  QMutexLocker lock(&writing().mutex);
  for (const QString& p : std::as_const(writing().paths))
    if (path == p || (path.startsWith(p) && path.at(p.size()) == QLatin1Char('-'))) return true;
  return false;
}

void syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) failWriting(QStringLiteral("cannot open %1: %2").arg(path, systemError()));
  const bool ok = ::fsync(fd) == 0;
  const QString why = ok ? QString() : systemError();
  ::close(fd);
  if (!ok) failWriting(QStringLiteral("cannot sync %1: %2").arg(path, why));
}

}  // namespace

void setWriteFault(std::function<void(const QString& step, const QString& finalName)> hook) { writeFaultHook() = std::move(hook); }

void reachStep(const char* step, const QString& finalName) {
  if (writeFaultHook()) writeFaultHook()(QLatin1String(step), finalName);
}

void syncFolder(const QString& folder) { syncPath(folder, O_RDONLY | O_DIRECTORY); }

UnfinishedFile::UnfinishedFile(const QString& folder, const QString& finalName) : folder_(folder), finalName_(finalName) {
  const QDir dir(folder);
  for (int n = 0;; ++n) {
    path_ = dir.filePath(QStringLiteral("%1%2-%3").arg(kUnfinishedPrefix, finalName).arg(n));
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // whatever the umask
      ::close(fd);
      startWriting(path_);
      return;
    }
    if (errno != EEXIST) failWriting(QStringLiteral("cannot create %1: %2").arg(path_, systemError()));
  }
}

UnfinishedFile::~UnfinishedFile() {
  if (!published_)
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(path_ + QLatin1String(suffix));
  stopWriting(path_);
}

void UnfinishedFile::sync() {
  reachStep("finished", finalName_);
  syncPath(path_, O_RDONLY);
  reachStep("synced", finalName_);
}

void UnfinishedFile::publish() {
  sync();
  const QString target = QDir(folder_).filePath(finalName_);
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const QByteArray p = QFile::encodeName(target + QLatin1String(suffix));
    if (::unlink(p.constData()) != 0 && errno != ENOENT) failWriting(QStringLiteral("cannot replace %1: %2").arg(target, systemError()));
  }
  if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0)
    failWriting(QStringLiteral("cannot rename %1 to %2: %3").arg(path_, target, systemError()));
  published_ = true;
  reachStep("renamed", finalName_);
  syncFolder(folder_);
}

QString UnfinishedFile::publishUnder(const std::function<QString(int n)>& name) {
  sync();
  const QDir dir(folder_);
  for (int n = 0;; ++n) {
    const QString taken = name(n);
    const QString target = dir.filePath(taken);
    if (::renameat2(AT_FDCWD, QFile::encodeName(path_).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                    RENAME_NOREPLACE) == 0) {
      published_ = true;
      reachStep("renamed", finalName_);
      syncFolder(folder_);
      return taken;
    }
    if (errno != EEXIST) failWriting(QStringLiteral("cannot rename %1 to %2: %3").arg(path_, target, systemError()));
  }
}

int removeUnfinished(const QString& folder) {
  int removed = 0;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({kUnfinishedPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
    if (isBeingWritten(dir.filePath(name))) continue;
    struct stat st {};
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.constData()) == 0) ++removed;
  }
  return removed;
}

}  // namespace files
