// The main window's archive component: packing and restoring archives with the client's questions,
// error messages and progress hint, and the save dialog for archives. The exchange windows use the
// same ones for their packages.
#pragma once

#include "platform/archive/archive.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class Tfmyhint;

namespace client {

// The size of each volume of an archive written on a removable disk.
inline constexpr qint64 kRemovableVolumeBytes = 1440000;

// What the error event shows for a failure text of the archive library.
QString archiveErrorText(const QString& text);
// The name an archive entry is restored under: a ".gdb" file takes the current database's name.
QString restoredFileName(const QString& storedName, const QString& databaseFile);
// The volume size for an archive: volumes when its full path lies inside the removable disk's folder
// (empty: there is none), one file otherwise.
qint64 volumeSizeFor(const QString& archivePath, const QString& removableDiskFolder);

class BackupFile {
 public:
  qint64 MaxSize = 0;            // set by each operation from its own path
  Tfmyhint* hint = nullptr;      // the progress window of the running operation, if any
  QWidget* parent = nullptr;     // parent of the questions and messages
  QString DatabaseFile;          // the name a restored ".gdb" file takes
  std::function<void()> duringWork;  // called as the work advances: the connection's sign of life

  void setMaxSizeFor(const QString& archivePath, const QString& removableDiskFolder) {
    MaxSize = volumeSizeFor(archivePath, removableDiskFolder);
  }
  // True when the archive was written; a failure has shown its message.
  bool Backup(const QStringList& files, const QString& archivePath);
  // True when every entry was restored into folder; false (no message) when the archive is missing.
  bool Restore(const QString& archivePath, const QString& folder, const QStringList& acceptedNames);

  // The component's events.
  void BackupFile1Progress(const QString& fileName, int percent);
  bool BackupFile1NeedDisk(int disk);
  void BackupFile1Error(const QString& text);
  QString BackupFile1RestoreFile(const QString& storedName) const;

 private:
  archive::Events events();
};

// The save dialog for archives in folder with the suggested name (extension "bck" added when none is
// typed, asks before replacing a file); the chosen full path, empty when cancelled.
QString SaveDialog1(QWidget* parent, const QString& folder, const QString& suggestedName);

}  // namespace client
