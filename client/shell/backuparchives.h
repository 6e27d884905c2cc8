// The main window's backup archives: the database (from a snapshot the server makes), the layout
// tables, and the backup on exit. Owns the archive component whose events the packing raises.
#pragma once

#include "client/dialogs/backupfile.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDir;
class QWidget;

namespace client {
class Session;
}

namespace shell {

class BackupArchives {
 public:
  // window: the window disabled while packing and the parent of the dialogs and messages.
  BackupArchives(QWidget* window, client::Session& session) : window_(window), session_(session) {}

  client::BackupFile BackupFile1;

  // 数据备份: the database, into a file the user names under <root>/backup.
  void backupDatabase();
  // 备份配置文件: the layout tables, into a file the user names under <root>/peizhi.
  void backupLayouts();
  // The database into <root>/autobackup, without a dialog; true when it was written.
  bool backupOnExit();

 private:
  QString archiveFolder(const QString& name) const;
  // Packs the files gather leaves in a private work folder, with the progress hint, the window
  // disabled meanwhile; true when the archive was written (a failure has shown its message).
  bool writeArchive(const QString& archivePath, const QString& caption,
                    const std::function<QStringList(const QDir& work)>& gather);
  void backupOnRequest(const QString& folderName, const QString& suggested,
                       const std::function<QStringList(const QDir& work)>& gather);
  QStringList downloadDatabase(const QDir& work);
  QStringList copyLayoutTables(const QDir& work);

  QWidget* window_;
  client::Session& session_;
};

}  // namespace shell
