// A consistent copy of an account set as one self-contained file, for the client's backup.
#pragma once

#include "unfinished.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace db {
class Connection;
}

namespace files {

struct SnapshotFile {
  QString name;  // in the folder it was written to
  qint64 size = 0;
  QByteArray sha256;
};

// Copies the database of source into a new file "<stem>-<date and time>[-n].gdb" of folder, readable
// by the server's owner only: one read transaction (writers go on and do not restart it), the
// rollback journal instead of WAL (no -wal or -shm file belongs to it), the server's own secrets
// emptied, every free page zeroed (nothing a year-end or a delete gave back leaves in it), then
// checked opened alone and synced, all under a temporary name (files::UnfinishedFile)
// that becomes the snapshot's only when it is finished. Throws std::runtime_error; nothing is left
// behind then.
SnapshotFile writeSnapshot(db::Connection& source, const QString& folder, const QString& stem);

// Empties the server's own secrets (those writeSnapshot empties) in a file holding a copy of one
// account-set table, table, as the table copy writes it. Throws std::runtime_error.
void emptySecrets(const QString& path, const QString& table);

// The working copies a restore stages in the backup folder ("restore-staging-…", with SQLite's
// -journal, -wal and -shm beside them). They hold the live gateway account; a stopped server may
// leave one, so they are removed at start-up and before each restore.
inline const QString kRestoreStagingPrefix = QStringLiteral("restore-staging-");
// Removes every such file directly in folder (regular files only, no link followed); answers them.
std::vector<RemovedFile> removeRestoreStaging(const QString& folder);

}  // namespace files
