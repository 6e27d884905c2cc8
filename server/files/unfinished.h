// Files a later step or a user trusts (snapshots, table copies, the server's key pair) are written
// under a temporary name in their own folder, finished, synced and only then renamed: a stop at any
// point leaves the finished file or a temporary one, never a file that looks finished and is not.
// Temporary names begin with kUnfinishedPrefix; start-up and the next run of the same operation
// remove them.
#pragma once

#include <QDir>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace files {

inline const QString kUnfinishedPrefix = QStringLiteral(".unfinished-");

// The operations whose files the temporary names carry, for the log of whoever removes them.
namespace operation {
inline const QString kRestore = QStringLiteral("restore");
inline const QString kSnapshot = QStringLiteral("snapshot");
inline const QString kBackup = QStringLiteral("backup");
inline const QString kExport = QStringLiteral("export");
inline const QString kImport = QStringLiteral("import");
inline const QString kKeyPair = QStringLiteral("key pair");
}  // namespace operation

// A fresh owner-only empty file "<prefix>[<operation>~]<final name>-<n>" in folder, never through a
// link. Removed with its journals when dropped unpublished.
class UnfinishedFile {
 public:
  UnfinishedFile(const QString& folder, const QString& finalName, const QString& operation = {});
  ~UnfinishedFile();
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  const QString& path() const { return path_; }
  const QString& finalName() const { return finalName_; }
  // Renamed to its final name (whatever failed after).
  bool published() const { return published_; }

  // Syncs the file, renames it to its final name, replacing a file of that name (whose journals go
  // first, so that none is taken for the new file's), and syncs the folder. Throws std::runtime_error.
  void publish();
  // The same under the first free name that name(n) gives for n = 0, 1, …; never replaces a file.
  // Answers the name taken.
  QString publishUnder(const std::function<QString(int n)>& name);

 private:
  void sync();
  QString folder_;
  QString finalName_;
  QString path_;
  bool published_ = false;
};

// The files of one set (an export's or a backup's tables), each written under its temporary name and
// all named together at the end, so that a stop never leaves a set of finished names that lacks a
// member: until the last rename at least one temporary name is left beside them, which
// removeCutSets takes for a cut set. Dropped unpublished, it removes its temporary files.
class UnfinishedSet {
 public:
  UnfinishedSet(QString folder, QString operation);
  ~UnfinishedSet();
  UnfinishedSet(const UnfinishedSet&) = delete;
  UnfinishedSet& operator=(const UnfinishedSet&) = delete;

  // A new member under its final name, replacing (and removing) a member of that name.
  UnfinishedFile& add(const QString& finalName);
  // The temporary path of the member of that name; empty when there is none.
  QString pathOf(const QString& finalName) const;
  // The member of that name, no longer the set's (nullptr when there is none): it goes, with its
  // file, when the caller drops it.
  std::unique_ptr<UnfinishedFile> take(const QString& finalName);
  // Names every member, in the order they were added.
  void publish();

 private:
  QString folder_;
  QString operation_;
  std::vector<std::unique_ptr<UnfinishedFile>> members_;
};

// A file found unfinished and removed: its name in its folder, its size in bytes and the operation
// that wrote it (the tag of its temporary name, or what its folder and name tell).
struct RemovedFile {
  QString name;
  qint64 size = 0;
  QString operation;
  QString folder{};  // the last part of its folder's path (outtemp, backup, the root's own name)
};

// One line per file in the server's log (category lumora.files): who removed it (when: "start-up" or
// the method), its folder, name and size, and the operation it was left by. Names and sizes only.
void logRemoved(const std::vector<RemovedFile>& removed, const QString& when);
// The same for files found and kept (a package an import did not finish with).
void logKept(const std::vector<RemovedFile>& kept, const QString& when);

// Removes every regular file directly in folder whose name begins with the prefix (no link followed),
// but those this process is writing now. Answers what it removed.
std::vector<RemovedFile> removeUnfinishedFiles(const QString& folder);
// Removes the regular file name of dir (no link followed), left by operation; nothing when there is
// no such file or it cannot be removed.
std::optional<RemovedFile> removeRegular(const QDir& dir, const QString& name, const QString& operation);

// A set of tables cut before all of them were named (UnfinishedSet): when folder holds a temporary
// file of an export or a backup, that file and every table file of folder (names ending in ".db",
// any case, with their journals) go, since the finished names beside it belong to the same cut set.
// Answers what it removed; nothing when no such file is there.
std::vector<RemovedFile> removeCutSets(const QString& folder);

// Syncs a folder, so that a rename or a new file in it survives a power cut. Throws std::runtime_error;
// a file system that cannot sync a folder (EINVAL, ENOTSUP: some network ones) is said once in the
// log and is no failure.
void syncFolder(const QString& folder);
// Tests: every folder's sync answers error (0: the real one again).
void forceFolderSyncError(int error);

// Where the file system refuses RENAME_NOREPLACE (NFS, CIFS), publishUnder takes the name by a hard
// link and then unlinks the temporary name (an unlink that fails leaves the temporary name for the
// start-up's clean-up, said in the log; the file is named all the same); where links are refused too, by creating the final name
// exclusively and renaming over that empty file. Tests force either way.
enum class RenameWay { Native, Link, ExclusiveCreate };
void forceRenameWay(RenameWay way);

// Tests stop a writer at a named step ("copied", "finished", "renamed", …) of the file it is writing:
// the hook may throw, or end the process. Empty in the program.
void setWriteFault(std::function<void(const QString& step, const QString& finalName)> hook);
void reachStep(const char* step, const QString& finalName);

}  // namespace files
