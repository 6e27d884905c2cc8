// The main window's archive component: packing and restoring archives with the client's questions,
// error messages and progress hint, and the save dialog for archives. The exchange windows use the
// same ones for their packages.
#pragma once

#include "platform/archive/archive.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDir;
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

// One archive as the backups and the exchange packages write it.
struct ArchiveJob {
  QString archivePath{};
  QString clientRoot{};  // its INI names the removable disk's folder (volumes)
  QString caption{};     // the progress hint's caption
  QString doneText{};    // the hint's status line once the archive is written
  // Leaves the files to pack in work, an owner-only temporary folder removed afterwards.
  std::function<QStringList(const QDir& work)> gather{};
  // Runs once the archive is written and read back, the hint still up; a failure it throws travels
  // on to the caller (after the window is enabled and the hint freed).
  std::function<void()> afterWritten{};
};

// Packs what job.gather leaves, window disabled and the progress hint shown meanwhile, sending the
// connection's sign of life as the work advances. A failure of gathering or packing goes to the
// component's error event. True when the archive was written; the window is enabled again and the
// hint freed in every case.
bool writeArchive(BackupFile& component, QWidget* window, const ArchiveJob& job);

// The save dialog for archives in folder with the suggested name (extension "bck" added when none is
// typed, asks before replacing a file); the chosen full path, empty when cancelled.
QString SaveDialog1(QWidget* parent, const QString& folder, const QString& suggestedName);

}  // namespace client
