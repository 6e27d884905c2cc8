#include "importrun.h"

#include "exportrun.h"

#include "client/dialogs/backupfile.h"
#include "client/dialogs/tfmyhint.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/session/tdata.h"
#include "common/exchange.h"
#include "common/replies.h"
#include "platform/archive/archive.h"
#include "platform/transport/filetransfer.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <optional>

namespace exchange {

namespace {

const QString kIncoming = QString(common::kIncomingFolder);
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The folder the open dialog starts in: the last package's, while it exists on this computer.
QString importStartFolder(const QString& stored) {
  if (!stored.isEmpty() && QFileInfo(stored).isDir()) return stored;
  return QDir::homePath();
}

// The package restored into work and its tables uploaded into intemp, under the progress hint.
// False when an entry failed its checks or an upload differed; the archive handler has told why.
bool restoreAndUpload(QWidget* window, const QString& package, const QDir& work) {
  client::BackupFile component;
  component.parent = window;
  component.DatabaseFile = client::session() ? client::session()->DatabaseFile : QString();
  component.duringWork = [] {
    if (client::hasConnection()) client::connection().keepAlive(Tdata::KeepAliveIntervalMs);
  };
  Tfmyhint hint(window);
  hint.setWindowTitle(QStringLiteral("数据导入"));
  hint.HintKind = QStringLiteral("数据备份恢复");
  hint.show();
  hint.repaint();
  component.hint = &hint;
  struct Forget {
    client::BackupFile& component;
    ~Forget() {
      component.hint = nullptr;
      component.duringWork = nullptr;
    }
  } forget{component};

  // Only package tables are written: a ".gdb" (renamed by the restore event) or any other entry
  // fails the whole restore.
  if (!QFileInfo::exists(package)) {
    component.BackupFile1Error(QStringLiteral("Archive not found"));
    return false;
  }
  if (!component.Restore(package, work.path(), common::PackageTableFiles())) return false;
  try {
    for (const QString& name : work.entryList(QDir::Files, QDir::Name)) {
      if (!common::IsPackageTableFile(name)) continue;
      transport::uploadFile(client::connection(), work.filePath(name), kIncoming, name, [&component, &name](qint64 done, qint64 total) {
        component.BackupFile1Progress(name, total > 0 ? int(done * 100 / total) : 100);
      });
    }
  } catch (const transport::TransferError& e) {
    // What arrived is not what was restored: none of it is imported.
    transport::clearFolder(client::connection(), kIncoming);
    component.BackupFile1Error(QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

QString askImportServer(QWidget* window, const ImportValues& v) {
  Tfmyhint hint(window);
  hint.setWindowTitle(QStringLiteral("验证数据"));
  hint.HintKind = QStringLiteral("验证数据");
  hint.show();
  hint.repaint();
  return client::connection().call(v.method).value_or(common::reply::kFalse);
}

}  // namespace

const ImportValues& branchPackageImport() {
  static const ImportValues v{.right = QStringLiteral("导入分店的数据"),
                              .group = QStringLiteral("导入分店数据"),
                              .method = QStringLiteral("drfddata"),
                              .successText = QStringLiteral("分店的数据已完全导入系统。"),
                              .deletePackage = true};
  return v;
}

const ImportValues& headOfficePackageImport() {
  static const ImportValues v{.right = QStringLiteral("导入总部的数据"),
                              .group = QStringLiteral("导入公司数据"),
                              .method = QStringLiteral("dralldata"),
                              .successText = QStringLiteral("总部的数据已完全导入系统。"),
                              .deletePackage = false};
  return v;
}

QString OpenDialog1(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  ui::prepareFileDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("bck"));
  dialog.setNameFilter(QStringLiteral("(*.bck)"));
  dialog.setDirectory(folder);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

bool ImportRun(QWidget* window, const ImportValues& v) {
  if (!client::session() || !client::session()->HasRight(v.right, true)) return false;
  const OptionRows rows = readOptionRows(v.group);
  if (!rows.contains(kImportFolderOption) && !SetOptionRow(v.group, kImportFolderOption, QString(), window)) return false;
  const QString package = OpenDialog1(window, importStartFolder(rows.value(kImportFolderOption)));
  if (package.isEmpty()) {
    if (window) {
      window->repaint();
      window->setFocus();
    }
    return false;
  }
  if (!SetOptionRow(v.group, kImportFolderOption, QFileInfo(package).absolutePath() + QLatin1Char('/'), window)) return false;

  std::optional<ExchangeLease> lease;
  if (!takeExchangeLease(lease, window)) return false;
  QString reply;
  std::optional<QString> note;  // set on a success: what it says beside the success text
  bool restored = false;
  {
    WindowBusy restore(window);
    // Whatever an earlier package left there is never imported with this one.
    transport::clearFolder(client::connection(), kIncoming);
    {
      // Owner-only: the tables may carry the users' password hashes.
      QTemporaryDir work;
      if (!work.isValid()) throw std::runtime_error(work.errorString().toStdString());
      QFile::setPermissions(work.path(), kOwnerOnlyFolder);
      restored = restoreAndUpload(window, package, QDir(work.path()));
    }
    if (restored) {
      reply = askImportServer(window, v);
      note = common::reply::ReadSuccess(reply);
      if (note) {
        transport::clearFolder(client::connection(), kIncoming);
        if (v.deletePackage)
          for (const QString& volume : archive::volumeFiles(package)) QFile::remove(volume);
      }
    }
  }
  // The closing message waits on the user: the lease is given back first.
  lease->end();
  if (!restored) return false;
  if (!note) {
    ui::information(reply, window);
    return false;
  }
  ui::information(note->isEmpty() ? v.successText : v.successText + QLatin1Char('\n') + *note, window);
  return true;
}

}  // namespace exchange
