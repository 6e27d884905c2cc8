// Files a later step or a user trusts (snapshots, table copies, the server's key pair) are written
// under a temporary name in their own folder, finished, synced and only then renamed: a stop at any
// point leaves the finished file or a temporary one, never a file that looks finished and is not.
// Temporary names begin with kUnfinishedPrefix; start-up and the next run of the same operation
// remove them.
#pragma once

#include <QString>

#include <functional>

namespace files {

inline const QString kUnfinishedPrefix = QStringLiteral(".unfinished-");

// A fresh owner-only empty file "<prefix><final name>-<n>" in folder, never through a link. Removed
// with its journals when dropped unpublished.
class UnfinishedFile {
 public:
  UnfinishedFile(const QString& folder, const QString& finalName);
  ~UnfinishedFile();
  UnfinishedFile(const UnfinishedFile&) = delete;
  UnfinishedFile& operator=(const UnfinishedFile&) = delete;

  const QString& path() const { return path_; }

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

// Removes every regular file directly in folder whose name begins with the prefix (no link followed),
// but those this process is writing now. Answers how many.
int removeUnfinished(const QString& folder);

// Syncs a folder, so that a rename or a new file in it survives a power cut. Throws std::runtime_error.
void syncFolder(const QString& folder);

// Tests stop a writer at a named step ("copied", "finished", "renamed", …) of the file it is writing:
// the hook may throw, or end the process. Empty in the program.
void setWriteFault(std::function<void(const QString& step, const QString& finalName)> hook);
void reachStep(const char* step, const QString& finalName);

}  // namespace files
