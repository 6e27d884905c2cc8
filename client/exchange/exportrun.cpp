#include "exportrun.h"

#include "client/dialogs/backupfile.h"
#include "client/dialogs/tfmyhint.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "common/exchange.h"
#include "common/exportdrafts.h"
#include "common/replies.h"
#include "platform/transport/dataset.h"
#include "platform/transport/filetransfer.h"
#include "platform/ui/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <algorithm>
#include <optional>

namespace exchange {

namespace {

const QString kNoBranchName = QStringLiteral("请先选择本分店的全名，以便总部导入数据时加以区分。");
const QString kExportFailed = QStringLiteral("操作失败。");
const QString kExportDone = QStringLiteral("导出完成。");
const QString kExportFinished = QStringLiteral("数据导出完成。");
const QString kOutgoing = QString(common::kOutgoingFolder);

// The account set's rows through the client's data provider, as the drafts test reads them.
std::vector<QStringList> fetchRows(const QString& sql, const QVariantList& params) {
  const transport::ClientDataset d(client::connection().open(1, sql, params));
  std::vector<QStringList> out;
  for (int r = 0; r < d.rowCount(); ++r) {
    QStringList row;
    for (const transport::ResultColumn& column : d.columns()) row << d.text(r, column.name);
    out.push_back(row);
  }
  return out;
}

// The folder the save dialog starts in: the last package's, while it exists on this computer.
QString startFolder(const QString& stored) {
  if (!stored.isEmpty() && QFileInfo(stored).isDir()) return stored;
  return QDir::homePath();
}

// The server's answer to the export: its method called under the waiting hint.
QString askServer(QWidget* window, const ExportValues& v, const std::function<QString()>& request) {
  WindowBusy busy(window);
  Tfmyhint hint(window);
  hint.setWindowTitle(QStringLiteral("准备数据"));
  hint.HintKind = QStringLiteral("准备导出数据");
  hint.show();
  hint.repaint();
  return client::connection().call(v.method, {request()}).value_or(common::reply::kFalse);
}

// The package tables of outtemp fetched into work; never an archive lying there.
QStringList downloadOutgoing(client::BackupFile& component, const QDir& work) {
  QStringList files;
  for (const transport::RemoteFile& f : transport::listFiles(client::connection(), kOutgoing)) {
    if (f.name.contains(common::kArchiveMark) || !common::IsPackageTableFile(f.name)) continue;
    const QString local = work.filePath(f.name);
    transport::downloadFile(client::connection(), kOutgoing, f.name, local, [&component, &f](qint64 done, qint64 total) {
      component.BackupFile1Progress(f.name, total > 0 ? int(done * 100 / total) : 100);
    });
    files << local;
  }
  return files;
}

// Best effort: a connection lost meanwhile has ended the lease, and the next export clears first.
void clearOutgoingAfterFailure() {
  try {
    transport::clearFolder(client::connection(), kOutgoing);
  } catch (const std::exception&) {
  }
}

}  // namespace

ExchangeLease::ExchangeLease() { client::connection().request(QString::fromLatin1(transport::fileop::ExchangeBegin)); }

void ExchangeLease::end() {
  if (!held_) return;
  held_ = false;
  try {
    client::connection().request(QString::fromLatin1(transport::fileop::ExchangeEnd));
  } catch (...) {
    // a lost connection has ended the lease on the server
  }
}

bool takeExchangeLease(std::optional<ExchangeLease>& lease, QWidget* window) {
  try {
    lease.emplace();
    return true;
  } catch (const transport::ServerError& e) {
    if (e.kind() != QLatin1String(transport::kind::Refused)) throw;
    ui::information(e.message(), window);
    return false;
  }
}

WindowBusy::WindowBusy(QWidget* w) : w_(w) {
  if (w_) w_->setEnabled(false);
}

WindowBusy::~WindowBusy() {
  if (!w_) return;
  w_->setEnabled(true);
  w_->activateWindow();
  w_->setFocus();
}

const ExportValues& branchExport() {
  static const ExportValues v{.group = kBranchGroup,
                              .method = QStringLiteral("fdtozb"),
                              .packingCaption = QStringLiteral("数据备份"),
                              .branch = true,
                              .clearAfterPacking = false};
  return v;
}

const ExportValues& headOfficeExport() {
  static const ExportValues v{.group = kHeadOfficeGroup,
                              .method = QStringLiteral("dcalldata"),
                              .packingCaption = QStringLiteral("数据导出"),
                              .branch = false,
                              .clearAfterPacking = true};
  return v;
}

OptionRows readOptionRows(const QString& group) {
  const transport::ClientDataset rows(
      client::connection().open(1, QStringLiteral("select name, f_value from systemset where mkey = ?"), {group}));
  OptionRows out;
  for (int r = 0; r < rows.rowCount(); ++r) out.insert(rows.text(r, QStringLiteral("name")), rows.text(r, QStringLiteral("f_value")));
  return out;
}

bool SetOptionRow(const QString& group, const QString& name, const QString& value, QWidget* parent) {
  return client::KeepSetting(group, name, value, parent);
}

QString buildRequest(const ExportValues& v, const common::TextItems& items) {
  const QString text = common::NameValueText::build(items);
  return v.branch ? QString(common::kPipeSeparator) + text : text;
}

QString neverPostableText(qint64 count, const QString& monthStart) {
  return QStringLiteral("有 %1 张未审核的单据日期小于本月的起始日期（%2），本店不能审核，本次导出不等它们审核。").arg(count).arg(monthStart);
}

QString fileNameSafe(const QString& text) {
  QString out = text;
  for (QChar& ch : out)
    if (ch.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(ch)) ch = QLatin1Char('_');
  return out;
}

QString proposedName(const ExportValues& v, const QString& branchName, const QString& workDate) {
  if (v.branch) return fileNameSafe(branchName) + QStringLiteral("导出的数据") + workDate;
  return QStringLiteral("总部导出的数据") + workDate;
}

bool ExportRun(QWidget* window, const ExportValues& v, const QString& branchName, const std::function<QString()>& request) {
  const common::ExportDrafts unposted = common::ReadExportDrafts(&fetchRows);
  if (unposted.waiting) {
    ui::information(unposted.shown, window);
    return false;
  }
  if (v.branch && branchName.isEmpty()) {
    ui::information(kNoBranchName, window);
    return false;
  }
  if (unposted.neverPostable > 0) ui::information(neverPostableText(unposted.neverPostable, unposted.monthStart), window);
  const OptionRows rows = readOptionRows(v.group);
  if (!rows.contains(kFolderOption) && !SetOptionRow(v.group, kFolderOption, QString(), window)) return false;
  const QString path =
      client::SaveDialog1(window, startFolder(rows.value(kFolderOption)), proposedName(v, branchName, client::sessionWorkDate()));
  if (path.isEmpty()) return false;
  if (window) window->repaint();
  if (!SetOptionRow(v.group, kFolderOption, QFileInfo(path).absolutePath() + QLatin1Char('/'), window)) return false;

  // Taken only now, so that it never waits on the save dialog; held until the package is complete, so
  // that no other workstation clears or packs outtemp meanwhile.
  std::optional<ExchangeLease> lease;
  if (!takeExchangeLease(lease, window)) return false;
  bool refused = false;
  bool written = false;
  QString reply;
  {
    WindowBusy restore(window);
    transport::clearFolder(client::connection(), kOutgoing);
    // Anything but "true" writes no archive; a sentence of the server (drafts that appeared since the
    // test above) is shown as it is.
    reply = askServer(window, v, request);
    refused = reply != common::reply::kTrue;
    if (!refused) {
      client::BackupFile component;
      component.DatabaseFile = client::session() ? client::session()->DatabaseFile : QString();
      written = client::writeArchive(
          component, window,
          {.archivePath = path,
           .clientRoot = client::sessionRoot(),
           .caption = v.packingCaption,
           .doneText = kExportDone,
           .gather = [&component](const QDir& work) { return downloadOutgoing(component, work); },
           .afterWritten =
               [&v] {
                 // The server sets the last-id rows from the counters its export read with the rows.
                 client::connection().request(QStringLiteral("exportdone"));
                 if (v.clearAfterPacking) transport::clearFolder(client::connection(), kOutgoing);
               }});
    }
    // A run without an archive (refused, failed or cancelled) leaves no tables behind in outtemp.
    if (!written) clearOutgoingAfterFailure();
  }
  // The closing message waits on the user: the lease is given back first.
  lease->end();
  if (refused) ui::information(reply == common::reply::kFalse ? kExportFailed : reply, window);
  if (written) ui::information(kExportFinished, window);
  return written;
}

}  // namespace exchange
