/*
 * Gathers files into a work folder, either a database snapshot downloaded from the server or
 * copies of the local layout tables, and has them packed into one archive. The two backups on
 * request share one path of folder, save dialog, packing and closing message, and differ in the
 * folder name and the gather callback. The backup on exit picks its own file name and turns an
 * exception into false, where the others leave it to client::guarded. One archive component serves
 * both the download's progress and the packing, so the hint shows them alike.
 */
#include "backuparchives.h"

#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "platform/db/database.h"
#include "platform/transport/filetransfer.h"
#include "platform/ui/messages.h"

#include <QDir>
#include <QFile>
#include <QWidget>

namespace {

const QString kBackupDone = QStringLiteral("备份完成。");
const QString kBackupFinished = QStringLiteral("数据备份完成。");
const QString kSnapshotFolder = QStringLiteral("backup");
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The layout tables a configuration backup holds; never the table definitions or local settings.
const QStringList& layoutTables() {
  static const QStringList names = {QStringLiteral("writeset.db"), QStringLiteral("readset.db"),
                                    QStringLiteral("printset.db")};
  return names;
}

}  // namespace

namespace shell {

QString BackupArchives::archiveFolder(const QString& name) const {
  const QString path = QDir(session_.root()).filePath(name);
  if (!QDir().mkpath(path)) throw std::runtime_error(QStringLiteral("无法建立文件夹：%1").arg(path).toStdString());
  // mkpath also succeeds for a folder that exists, so the permissions are set again on each
  // backup. The owner's execute bit is needed to enter the folder.
  QFile::setPermissions(path, kOwnerOnly | QFile::ExeOwner);
  return path;
}

bool BackupArchives::writeArchive(const QString& archivePath, const QString& caption,
                                  const std::function<QStringList(const QDir& work)>& gather) {
  // Copied before each packing, so the component goes by the session's present value and not by
  // one from an earlier run.
  BackupFile1.DatabaseFile = session_.DatabaseFile;
  return client::writeArchive(BackupFile1, window_,
                              {.archivePath = archivePath, .clientRoot = session_.root(), .caption = caption,
                               .doneText = kBackupDone, .gather = gather});
}

QStringList BackupArchives::downloadDatabase(const QDir& work) {
  transport::ClientConnection& c = client::connection();
  const transport::RemoteFile snapshot = transport::databaseSnapshot(c);
  const QString name = session_.DatabaseFile + QStringLiteral(".gdb");
  const QString local = work.filePath(name);
  try {
    transport::downloadFile(
        c, kSnapshotFolder, snapshot.name, local,
        [this, &name](qint64 done, qint64 total) {
          // Multiplied before dividing, as 512 / 2048 alone would be 0 while 512 * 100 / 2048
          // gives 25. An empty file, with a total of 0, counts as 100 and avoids the division by
          // zero.
          BackupFile1.BackupFile1Progress(name, total > 0 ? int(done * 100 / total) : 100);
        },
        snapshot.sha256);
  } catch (...) {
    // A removal that fails here, likely on a lost connection, must not replace the download's own
    // failure, which is the one thrown on.
    try {
      transport::removeFile(c, kSnapshotFolder, snapshot.name);
    } catch (...) {
      // the server removes it when the connection closes
    }
    throw;
  }
  transport::removeFile(c, kSnapshotFolder, snapshot.name);
  return {local};
}

QStringList BackupArchives::copyLayoutTables(const QDir& work) {
  QStringList files;
  for (const QString& name : layoutTables()) {
    const QString copy = work.filePath(name);
    // Both connections are temporaries that close at the end of their statement, so the copy is no
    // longer open when the packing reads it.
    db::Connection(session_.localTablePath(name), db::OpenMode::ReadOnly).backupTo(copy);
    // The copy stands alone: no write-ahead log beside it.
    db::Connection(copy).scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
    files << copy;
  }
  return files;
}

void BackupArchives::backupOnRequest(const QString& folderName, const QString& suggested,
                                     const std::function<QStringList(const QDir& work)>& gather) {
  client::guarded([&] {
    const QString folder = archiveFolder(folderName);
    // With a WorkDate of 2024-03-05 the database backup is suggested as "backup2024-03-05"; the
    // dialog's default suffix adds ".bck".
    const QString path = client::SaveDialog1(window_, folder, suggested + session_.WorkDate);
    // An empty path is a cancelled dialog. The return leaves only the lambda, so guarded sees a
    // normal end and no message appears.
    if (path.isEmpty()) return;
    if (!writeArchive(path, QStringLiteral("数据备份"), gather)) return;
    // The clerk needs to know where the archive went, to carry it away or restore from it.
    ui::information(kBackupFinished + QStringLiteral("\n备份文件：") + QDir::toNativeSeparators(path), window_);
  });
}

void BackupArchives::backupDatabase() {
  backupOnRequest(QStringLiteral("backup"), QStringLiteral("backup"),
                  [this](const QDir& work) { return downloadDatabase(work); });
}

void BackupArchives::backupLayouts() {
  backupOnRequest(QStringLiteral("peizhi"), QStringLiteral("peizhi"),
                  [this](const QDir& work) { return copyLayoutTables(work); });
}

bool BackupArchives::backupOnExit() {
  try {
    // The name depends on the business date alone, so a second exit on the same date goes to the
    // same path.
    const QString path = QDir(archiveFolder(QStringLiteral("autobackup")))
                             .filePath(QStringLiteral("backup") + session_.WorkDate + QStringLiteral(".bck"));
    return writeArchive(path, QStringLiteral("备份数据"), [this](const QDir& work) { return downloadDatabase(work); });
  } catch (...) {
    // The exception may have come while the window was disabled for the packing. Enabling it again
    // keeps it usable after a failed backup, and does no harm if the folder already failed.
    window_->setEnabled(true);
    return false;
  }
}

}  // namespace shell
