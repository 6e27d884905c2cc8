/*
 * Packs and restores archives through the archive library and shows the user what it is doing.
 * events() ties the library's callbacks to the BackupFile methods, which move the progress hint,
 * ask for the next disk, report errors and choose restored names. writeArchive() runs a whole
 * backup around this: it sets the volume size, disables the window, shows the hint, gathers the
 * files in a temporary folder and packs them. The component's hint and duringWork are set only for
 * that run and cleared at its end.
 */
#include "backupfile.h"

#include "tfmyhint.h"

#include "client/session/clientini.h"
#include "client/session/connection.h"
#include "client/session/tdata.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>

namespace client {

QString archiveErrorText(const QString& text) {
  if (text == archive::kCannotWriteToArchive)
    return QStringLiteral("软盘备份必须使用未损坏的空白软盘，请插入空白软盘再试一次。");
  if (text == archive::kStreamReadError || text == archive::kCannotReadFile) return QStringLiteral("文件已经损坏。");
  return QStringLiteral("发生") + text + QStringLiteral("错误");
}

// Only the suffix decides, in any case of letters: with databaseFile "shop", "OLD.GDB" becomes
// "shop.gdb" and "notes.txt" stays as it is.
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
  // Only the folder is resolved, because the archive itself may not exist yet and
  // canonicalFilePath() is empty for a missing file. If the folder is missing too, the cleaned
  // absolute path is used.
  const QString folder = QFileInfo(info.path()).canonicalFilePath();
  return folder.isEmpty() ? info.filePath() : QDir(folder).filePath(info.fileName());
}

}  // namespace

qint64 volumeSizeFor(const QString& archivePath, const QString& removableDiskFolder) {
  if (removableDiskFolder.trimmed().isEmpty()) return 0;
  const QString disk = QFileInfo(removableDiskFolder).canonicalFilePath();
  // A folder that does not exist, as with a disk that is not mounted, means one undivided file.
  if (disk.isEmpty()) return 0;
  const QString path = resolvedPath(archivePath);
  // The slash keeps neighbours apart: with the disk at /media/disk, /media/disk2/a.bck does not
  // count as inside it.
  return path.startsWith(disk + QLatin1Char('/')) ? kRemovableVolumeBytes : 0;
}

// The callbacks hold this, so the component must outlive the pack or restore call they are given
// to.
archive::Events BackupFile::events() {
  archive::Events e;
  e.progress = [this](const QString& name, int percent) { BackupFile1Progress(name, percent); };
  e.needDisk = [this](int disk) { return BackupFile1NeedDisk(disk); };
  e.error = [this](const QString& text) { BackupFile1Error(text); };
  e.restoreFile = [this](const QString& name) { return BackupFile1RestoreFile(name); };
  return e;
}

// Uses MaxSize as it stands: call setMaxSizeFor() for this path first, or the limit of the
// previous archive applies.
bool BackupFile::Backup(const QStringList& files, const QString& archivePath) {
  return archive::pack(files, archivePath, MaxSize, events());
}

bool BackupFile::Restore(const QString& archivePath, const QString& folder, const QStringList& acceptedNames) {
  if (!QFileInfo::exists(archivePath)) return false;
  return archive::restore(archivePath, folder, acceptedNames, events());
}

void BackupFile::BackupFile1Progress(const QString& fileName, int percent) {
  // Comes before the test for a hint, so the work is signalled even when no progress is shown.
  if (duringWork) duringWork();
  if (!hint) return;
  hint->Label2->setText(QString::number(percent) + QStringLiteral("%"));
  hint->Label3->setText(fileName);
  hint->ProgressBar1->setValue(percent);
  // Painted at once: the event loop does not run during the work, so no timer fires meanwhile.
  hint->repaint();
}

// The progress hint stays on top of every window: it steps back while a question or a message is
// up, or it would hide the buttons the user must press.
bool BackupFile::BackupFile1NeedDisk(int disk) {
  const bool shown = hint && hint->isVisible();
  if (shown) hint->hide();
  const bool ok = ui::confirmOkCancel(QStringLiteral("请插入第") + QString::number(disk) + QStringLiteral("张软盘"), parent);
  if (shown) hint->show();
  return ok;
}

void BackupFile::BackupFile1Error(const QString& text) {
  // Not shown again afterwards, unlike after the disk question.
  if (hint) hint->hide();
  ui::information(archiveErrorText(text), parent);
}

QString BackupFile::BackupFile1RestoreFile(const QString& storedName) const {
  return restoredFileName(storedName, DatabaseFile);
}

namespace {

const QString kProgressKind = QStringLiteral("数据备份恢复");
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

}  // namespace

bool writeArchive(BackupFile& component, QWidget* window, const ArchiveJob& job) {
  component.setMaxSizeFor(job.archivePath, ClientIni(job.clientRoot).removableDiskFolder());
  component.parent = window;
  component.duringWork = [] {
    // Asked on each call, since an archive can also be written without a connection.
    if (client::hasConnection()) client::connection().keepAlive(Tdata::KeepAliveIntervalMs);
  };
  if (window) window->setEnabled(false);
  Tfmyhint hint(window);
  hint.setWindowTitle(job.caption);
  hint.HintKind = kProgressKind;
  hint.show();
  hint.repaint();
  component.hint = &hint;
  // Whatever happens below, the window comes back and the component forgets the hint.
  struct Restore {
    BackupFile& component;
    QWidget* window;
    Tfmyhint& hint;
    // The guard is declared after the hint and so destroyed before it: the hint still exists when
    // it is closed, and the component has let go of the pointer by the time it is freed. This also
    // runs when afterWritten throws.
    ~Restore() {
      component.hint = nullptr;
      component.duringWork = nullptr;
      hint.close();
      if (window) window->setEnabled(true);
    }
  } restore{component, window, hint};
  bool written = false;
  try {
    // Owner-only: the copies may carry the users' password hashes.
    QTemporaryDir work;
    // Thrown to the handler below, so a missing work folder is reported like a failed gathering or
    // packing.
    if (!work.isValid()) throw std::runtime_error(work.errorString().toStdString());
    // A folder needs the execute bit as well, or its owner could not open the files in it.
    QFile::setPermissions(work.path(), kOwnerOnlyFile | QFile::ExeOwner);
    const QStringList files = job.gather(QDir(work.path()));
    for (const QString& f : files) QFile::setPermissions(f, kOwnerOnlyFile);
    // Must stay inside this block: the temporary folder and the gathered files are removed when it
    // ends.
    written = component.Backup(files, job.archivePath);
  } catch (const std::exception& e) {
    component.BackupFile1Error(QString::fromUtf8(e.what()));
  }
  if (!written) return false;
  // Outside the try, so its exception reaches the caller and is not shown as an archive error.
  if (job.afterWritten) job.afterWritten();
  hint.Label3->setText(job.doneText);
  hint.repaint();
  return true;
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
  return dialog.selectedFiles().value(0);
}

}  // namespace client
