/*
 * Writes files so that a reader finds either a finished file under its final name or none. An
 * UnfinishedFile creates an empty temporary file, its owner fills it through the path, and
 * publishing syncs the content, gives the final name and then syncs the folder, in that order. An
 * UnfinishedSet does this for several files that belong together and takes back the names it gave
 * when one of them fails. What a stopped process left is recognised by its name prefix and
 * removed, while a process-wide list of paths keeps files still being written out of that removal.
 */
#include "unfinished.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

#include <atomic>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

Q_LOGGING_CATEGORY(lcFiles, "lumora.files")

[[noreturn]] void failWriting(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Reads errno as it stands, so it has to be called before anything else can change it. Where a
// close or an unlink comes in between, the callers save the number first.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Where renameNoReplace starts. Native tries the ways in turn, Link skips the first, and any other
// value goes straight to the placeholder file.
std::atomic<RenameWay> forcedWay{RenameWay::Native};

std::function<void(const QString&, const QString&)>& writeFaultHook() {
  static std::function<void(const QString&, const QString&)> hook;
  return hook;
}

// The temporary files this process is writing now: a removal of leftovers passes over them, so that
// one session's snapshot does not take away another's that is still being written.
struct Writing {
  // Guards paths: sessions on several threads add, remove and look up entries.
  QMutex mutex;
  QSet<QString> paths;
};
Writing& writing() {
  static Writing w;
  return w;
}
// One spelling for each path, so that a relative and an absolute form of it meet in the set. Links
// are not resolved.
QString normal(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
void startWriting(const QString& path) {
  QMutexLocker lock(&writing().mutex);
  writing().paths.insert(normal(path));
}
void stopWriting(const QString& path) {
  QMutexLocker lock(&writing().mutex);
  writing().paths.remove(normal(path));
}
// Also true for the companions SQLite puts beside a file. With "x-1" in the set, "x-1-journal"
// matches, but "x-10" does not, because the character after the prefix must be a hyphen. That
// character exists: a path that differs from p and starts with it is longer.
bool isBeingWritten(const QString& file) {
  const QString path = normal(file);
  QMutexLocker lock(&writing().mutex);
  for (const QString& p : std::as_const(writing().paths))
    if (path == p || (path.startsWith(p) && path.at(p.size()) == QLatin1Char('-'))) return true;
  return false;
}

// Zero means the real fsync decides; another value is taken as the errno of every folder sync.
std::atomic<int> forcedFolderSyncError{0};

// Flushes a file, or a folder when flags hold O_DIRECTORY, and throws on failure. The error is
// kept in a variable because the close that follows may overwrite errno.
void syncPath(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) failWriting(QStringLiteral("cannot open %1: %2").arg(path, systemError()));
  const bool folder = (flags & O_DIRECTORY) != 0;
  int error = 0;
  if (const int forced = forcedFolderSyncError.load(); folder && forced != 0)
    error = forced;
  else if (::fsync(fd) != 0)
    error = errno;
  ::close(fd);
  if (error == 0) return;
  const QString why = QString::fromLocal8Bit(std::strerror(error));
  // Some network file systems refuse to sync a folder at all: nothing can be done about it there, and
  // the files themselves were synced.
  if (folder && (error == EINVAL || error == ENOTSUP)) {
    // exchange answers the old value, so one caller in the whole process logs this, even when
    // several threads arrive together.
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
      qCWarning(lcFiles).noquote() << QStringLiteral("the file system of %1 cannot sync a folder (%2): a name given there may be lost "
                                                     "in a power cut; said once")
                                          .arg(path, why);
    return;
  }
  failWriting(QStringLiteral("cannot sync %1: %2").arg(path, why));
}

// Gives from the name `to` to the file `from` unless a file of that name exists: 0, or the errno.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
  RenameWay way = forcedWay.load();
  if (way == RenameWay::Native) {
    // The kernel checks and renames in one step, so no other process can take the name in between.
    // EEXIST goes back to the caller, who may try another name; the three errors tested next mean
    // the flag is not supported here, and the link is tried instead.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    way = RenameWay::Link;
  }
  if (way == RenameWay::Link) {
    // link refuses an existing target with EEXIST, which gives the same promise as the native way.
    if (::link(from.constData(), to.constData()) == 0) {
      reachStep("linked", QFileInfo(QFile::decodeName(to)).fileName());
      // Both names hold the file now: the finished one is given, whatever happens to the other.
      if (::unlink(from.constData()) != 0 && errno != ENOENT)
        qCWarning(lcFiles).noquote() << QStringLiteral("%1 is named, but its temporary name %2 could not be removed: %3; "
                                                       "the next start-up removes it")
                                            .arg(QFile::decodeName(to), QFile::decodeName(from), systemError());
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return errno;
  }
  // The name is taken by an empty file of ours, which the rename then replaces.
  const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // O_EXCL makes this the test for a taken name: EEXIST is returned and the existing file stays
  // untouched.
  if (fd < 0) return errno;
  ::close(fd);
  if (::rename(from.constData(), to.constData()) != 0) {
    // Saved before the unlink, which removes the placeholder so that no empty file stays under the
    // final name.
    const int error = errno;
    ::unlink(to.constData());
    return error;
  }
  return 0;
}

// An operation as its temporary names carry it: one word, as a file name reads best.
QString tagOf(const QString& operation) { return QString(operation).replace(QLatin1Char(' '), QLatin1Char('-')); }

// What the name of a file found unfinished tells of the operation that wrote it.
QString operationOf(const QString& folder, const QString& name) {
  // What remains is "<tag>~<final name>-<n>", or "<final name>-<n>" without a tag. The callers
  // list by the prefix, so it is there to cut off.
  const QString rest = name.mid(kUnfinishedPrefix.size());
  if (const qsizetype tag = rest.indexOf(QLatin1Char('~')); tag > 0)
    for (const QString& op : {operation::kRestore, operation::kSnapshot, operation::kBackup, operation::kExport,
                              operation::kImport, operation::kKeyPair})
      if (rest.left(tag) == tagOf(op) || rest.left(tag) == op) return op;  // also a name of an earlier version
  // Untagged: a snapshot of the backup folder (a restore's kept copy by its stem), or the key pair.
  if (rest.contains(QLatin1String("-before-restore"))) return operation::kRestore;
  if (rest.contains(QLatin1String(".pem"))) return operation::kKeyPair;
  if (rest.contains(QLatin1String(".gdb"))) return operation::kSnapshot;
  // Nothing in the name tells the operation, so the folder's own name stands for it.
  return QFileInfo(folder).fileName();
}

bool isTableFile(const QString& name) {
  const QString lower = name.toLower();
  return lower.endsWith(QLatin1String(".db")) || lower.endsWith(QLatin1String(".db-journal"));
}

}  // namespace

// lstat looks at the entry itself, so a symbolic link is not a regular file here and stays. An
// empty answer means that nothing was removed; the size is read before the unlink, as it is gone
// afterwards.
std::optional<RemovedFile> removeRegular(const QDir& dir, const QString& name, const QString& operation) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(dir.filePath(name));
  if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || ::unlink(path.constData()) != 0) return std::nullopt;
  return RemovedFile{name, qint64(st.st_size), operation, QFileInfo(dir.absolutePath()).fileName()};
}

void forceRenameWay(RenameWay way) { forcedWay = way; }

void forceFolderSyncError(int error) { forcedFolderSyncError = error; }

void logKept(const std::vector<RemovedFile>& kept, const QString& when) {
  for (const RemovedFile& r : kept)
    qCWarning(lcFiles).noquote() << QStringLiteral("%1 found %2/%3, %4 bytes, left by an unfinished %5; kept")
                                        .arg(when, r.folder, r.name)
                                        .arg(r.size)
                                        .arg(r.operation);
}

void logRemoved(const std::vector<RemovedFile>& removed, const QString& when) {
  for (const RemovedFile& r : removed)
    qCWarning(lcFiles).noquote() << QStringLiteral("%1 removed %2/%3, %4 bytes, left by a cut %5")
                                        .arg(when, r.folder, r.name)
                                        .arg(r.size)
                                        .arg(r.operation);
}

void setWriteFault(std::function<void(const QString& step, const QString& finalName)> hook) { writeFaultHook() = std::move(hook); }

// Does nothing without a hook. A hook may throw, and the exception then leaves the writer at
// exactly this step.
void reachStep(const char* step, const QString& finalName) {
  if (writeFaultHook()) writeFaultHook()(QLatin1String(step), finalName);
}

void syncFolder(const QString& folder) { syncPath(folder, O_RDONLY | O_DIRECTORY); }

// O_EXCL makes the name ours alone. If "-0" exists, from a leftover or another writer, "-1" is
// tried, and so on; any other error throws.
UnfinishedFile::UnfinishedFile(const QString& folder, const QString& finalName, const QString& operation)
    : folder_(folder), finalName_(finalName) {
  const QDir dir(folder);
  const QString tag = operation.isEmpty() ? QString() : tagOf(operation) + QLatin1Char('~');
  for (int n = 0;; ++n) {
    path_ = dir.filePath(QStringLiteral("%1%2%3-%4").arg(kUnfinishedPrefix, tag, finalName).arg(n));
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

// Without publication the temporary file goes, with whatever SQLite left beside it. The path
// leaves the set of files being written only after that.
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

// Replaces an existing file of the final name, unlike publishUnder.
void UnfinishedFile::publish() {
  sync();
  const QString target = QDir(folder_).filePath(finalName_);
  // SQLite would take an old journal or WAL beside the target for the new file's own and apply it,
  // so they go before the rename.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const QByteArray p = QFile::encodeName(target + QLatin1String(suffix));
    if (::unlink(p.constData()) != 0 && errno != ENOENT) failWriting(QStringLiteral("cannot replace %1: %2").arg(target, systemError()));
  }
  if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) != 0)
    failWriting(QStringLiteral("cannot rename %1 to %2: %3").arg(path_, target, systemError()));
  // Set before the steps that may still throw: UnfinishedSet::publish finds by it the names it has
  // to take back.
  published_ = true;
  reachStep("renamed", finalName_);
  syncFolder(folder_);
}

// Asks name for 0, 1, 2 and so on until one is free, so name must answer a different one for each
// n. The answer is the name really given, which may differ from finalName_.
QString UnfinishedFile::publishUnder(const std::function<QString(int n)>& name) {
  sync();
  const QDir dir(folder_);
  for (int n = 0;; ++n) {
    const QString taken = name(n);
    const QString target = dir.filePath(taken);
    const int error = renameNoReplace(QFile::encodeName(path_), QFile::encodeName(target));
    if (error == 0) {
      published_ = true;
      reachStep("renamed", finalName_);
      syncFolder(folder_);
      return taken;
    }
    if (error != EEXIST)
      failWriting(QStringLiteral("cannot rename %1 to %2: %3").arg(path_, target, QString::fromLocal8Bit(std::strerror(error))));
  }
}

UnfinishedSet::UnfinishedSet(QString folder, QString operation) : folder_(std::move(folder)), operation_(std::move(operation)) {}

UnfinishedSet::~UnfinishedSet() = default;

// The new file is created while an earlier one of the same name still exists, so it gets another
// number; replacing the member then deletes the earlier file. The reference stays good as the set
// grows, since members are held by pointer, but not once the name is added again.
UnfinishedFile& UnfinishedSet::add(const QString& finalName) {
  auto file = std::make_unique<UnfinishedFile>(folder_, finalName, operation_);
  for (auto& member : members_)
    if (member->finalName() == finalName) {
      member = std::move(file);
      return *member;
    }
  members_.push_back(std::move(file));
  return *members_.back();
}

QString UnfinishedSet::pathOf(const QString& finalName) const {
  for (const auto& member : members_)
    if (member->finalName() == finalName) return member->path();
  return {};
}

// The caller owns the file from here on: the set neither publishes it nor removes it.
std::unique_ptr<UnfinishedFile> UnfinishedSet::take(const QString& finalName) {
  for (auto it = members_.begin(); it != members_.end(); ++it)
    if ((*it)->finalName() == finalName) {
      std::unique_ptr<UnfinishedFile> member = std::move(*it);
      members_.erase(it);
      return member;
    }
  return nullptr;
}

void UnfinishedSet::publish() {
  try {
    for (const auto& member : members_) member->publish();
  } catch (...) {
    // A set named in part is no set: every name it gave goes again, also one whose member failed
    // after its rename.
    for (const auto& member : members_)
      if (member->published()) QFile::remove(QDir(folder_).filePath(member->finalName()));
    // Members not yet named keep their temporary files until the set is destroyed.
    throw;
  }
}

std::vector<RemovedFile> removeUnfinishedFiles(const QString& folder) {
  std::vector<RemovedFile> removed;
  const QDir dir(folder);
  for (const QString& name : dir.entryList({kUnfinishedPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
    if (isBeingWritten(dir.filePath(name))) continue;
    // A file that could not be removed is left out of the answer.
    if (std::optional<RemovedFile> r = removeRegular(dir, name, operationOf(folder, name))) removed.push_back(std::move(*r));
  }
  return removed;
}

// A set gets its names one by one, so a stop can leave some tables under final names and others
// under temporary ones. A leftover of an export or backup that nobody is writing is the sign of
// this, and then the table files go too; without that sign the folder is left as it is.
std::vector<RemovedFile> removeCutSets(const QString& folder) {
  const QDir dir(folder);
  QString cut;
  for (const QString& name : dir.entryList({kUnfinishedPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
    const QString op = operationOf(folder, name);
    if ((op == operation::kExport || op == operation::kBackup) && !isBeingWritten(dir.filePath(name))) cut = op;
  }
  if (cut.isEmpty()) return {};
  // Comes after the search above, which needs these leftovers as its evidence.
  std::vector<RemovedFile> removed = removeUnfinishedFiles(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
    if (isTableFile(name))
      if (std::optional<RemovedFile> r = removeRegular(dir, name, cut)) removed.push_back(std::move(*r));
  return removed;
}

}  // namespace files
