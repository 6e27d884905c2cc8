/*
 * Runs the archive library's pack and restore and turns their events into what the user sees:
 * progress in the hint window, a question for the next disk, a message for an error. Each run gets
 * a fresh set of callbacks that read the component's fields when an event arrives, so hint, parent
 * and DatabaseFile must be set before the run and stay valid until it ends. The rules for error
 * wording, restored names and volume size are free functions that need no component.
 */
#include "backupfile.h"

#include "tfmyhint.h"

#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

namespace client {

// The error event carries only a text, so the library's constants are matched whole; any other
// text is wrapped as it stands between 发生 and 错误.
QString archiveErrorText(const QString& text) {
  if (text == archive::kCannotWriteToArchive)
    return QStringLiteral("软盘备份必须使用未损坏的空白软盘，请插入空白软盘再试一次。");
  if (text == archive::kStreamReadError || text == archive::kCannotReadFile) return QStringLiteral("文件已经损坏。");
  return QStringLiteral("发生") + text + QStringLiteral("错误");
}

// A stored "old.gdb" or "OLD.GDB" becomes "darevar.gdb" when databaseFile is "darevar", so a
// backup can be restored under another database name; "writeset.db" keeps its name.
QString restoredFileName(const QString& storedName, const QString& databaseFile) {
  if (QFileInfo(storedName).suffix().compare(QStringLiteral("gdb"), Qt::CaseInsensitive) == 0)
    return databaseFile + QStringLiteral(".gdb");
  return storedName;
}

namespace {

// The full path with links of its existing folders resolved, so that a path through a link into the
// disk's folder still counts as inside it.
QString resolvedPath(const QString& path) {
  const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
  // Only the folder is resolved, because canonicalFilePath is empty for a path that does not exist
  // and the archive may still have to be written. If the folder is missing too, the cleaned
  // absolute path is used.
  const QString folder = QFileInfo(info.path()).canonicalFilePath();
  return folder.isEmpty() ? info.filePath() : QDir(folder).filePath(info.fileName());
}

}  // namespace

qint64 volumeSizeFor(const QString& archivePath, const QString& removableDiskFolder) {
  if (removableDiskFolder.trimmed().isEmpty()) return 0;
  const QString disk = QFileInfo(removableDiskFolder).canonicalFilePath();
  if (disk.isEmpty()) return 0;
  const QString path = resolvedPath(archivePath);
  // The slash keeps out neighbours with the same beginning: for the disk "/media/a",
  // "/media/ab/x.bck" is not inside.
  return path.startsWith(disk + QLatin1Char('/')) ? kRemovableVolumeBytes : 0;
}

archive::Events BackupFile::events() {
  archive::Events e;
  // The callbacks hold this, so the returned events must not outlive the component.
  e.progress = [this](const QString& name, int percent) { BackupFile1Progress(name, percent); };
  e.needDisk = [this](int disk) { return BackupFile1NeedDisk(disk); };
  e.error = [this](const QString& text) { BackupFile1Error(text); };
  e.restoreFile = [this](const QString& name) { return BackupFile1RestoreFile(name); };
  return e;
}

bool BackupFile::Backup(const QStringList& files, const QString& archivePath) {
  return archive::pack(files, archivePath, MaxSize, events());
}

bool BackupFile::Restore(const QString& archivePath, const QString& folder, const QStringList& acceptedNames) {
  // A missing archive returns false without an error event, so no message has been shown for it.
  if (!QFileInfo::exists(archivePath)) return false;
  return archive::restore(archivePath, folder, acceptedNames, events());
}

void BackupFile::BackupFile1Progress(const QString& fileName, int percent) {
  // Called before the hint is checked, so it runs on each progress event even when no hint window
  // is set.
  if (duringWork) duringWork();
  if (!hint) return;
  hint->Label2->setText(QString::number(percent) + QStringLiteral("%"));
  hint->Label3->setText(fileName);
  hint->ProgressBar1->setValue(percent);
  // Painted at once: the event loop does not run during the work, so no timer fires meanwhile.
  hint->repaint();
}

bool BackupFile::BackupFile1NeedDisk(int disk) {
  return ui::confirmOkCancel(QStringLiteral("请插入第") + QString::number(disk) + QStringLiteral("张软盘"), parent);
}

void BackupFile::BackupFile1Error(const QString& text) { ui::information(archiveErrorText(text), parent); }

QString BackupFile::BackupFile1RestoreFile(const QString& storedName) const {
  return restoredFileName(storedName, DatabaseFile);
}

QString SaveDialog1(QWidget* parent, const QString& folder, const QString& suggestedName) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("SaveDialog1"));
  ui::prepareFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QStringLiteral("bck"));
  dialog.setNameFilter(QStringLiteral("(*.bck)"));
  dialog.setDirectory(folder);
  dialog.selectFile(suggestedName);
  if (dialog.exec() != QDialog::Accepted) return {};
  // value(0) gives an empty string for an empty list, the same result as a cancelled dialog.
  return dialog.selectedFiles().value(0);
}

}  // namespace client
