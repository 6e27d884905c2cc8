#include "exportrun.h"

#include "client/dialogs/backupfile.h"
#include "client/dialogs/tfmyhint.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "common/exchange.h"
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

const QString kUnposted = QStringLiteral("还有些单据没有审核，请审核所有单据后再进行数据导出。");
const QString kNoBranchName = QStringLiteral("请先选择本分店的全名，以便总部导入数据时加以区分。");
const QString kExportFailed = QStringLiteral("操作失败。");
const QString kExportDone = QStringLiteral("导出完成。");
const QString kExportFinished = QStringLiteral("数据导出完成。");
const QString kOutgoing = QString(common::kOutgoingFolder);

// The drafts an export waits for: every unposted document but templates and orders, except those
// dated before the open month's start, which no one can post here (posting refuses them) and which
// would otherwise stop every export for good.
struct Unposted {
  bool waiting = false;
  QString shown{};  // the refusal, with the drafts it waits for
  qint64 neverPostable = 0;
  QString monthStart{};
};

// The drafts an export waits for are named, this many at most, so that the clerk can find them.
constexpr int kNamedDrafts = 20;

// A number the site gave itself: its own document prefix and digits (no prefix: digits alone).
bool ownNumber(const QString& number, const QString& prefix) {
  if (!number.startsWith(prefix) || number.size() == prefix.size()) return false;
  return std::all_of(number.cbegin() + prefix.size(), number.cend(), [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); });
}

// The refusal: the sentence, then each waiting draft (type, number, date, customer), one whose number
// lacks the site's own prefix said to have come in another site's package.
QString unpostedText(const QString& where, const QVariantList& params) {
  const transport::ClientDataset count(client::connection().open(1, QStringLiteral("select count(*) as n from maincheck m where ") + where, params));
  const qint64 n = count.rowCount() ? count.text(0, QStringLiteral("n")).toLongLong() : 0;
  const transport::ClientDataset prefixRow(client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey = '自动编号配置' and name = '单据自动编号前缀'")));
  const QString prefix = prefixRow.rowCount() ? prefixRow.text(0, QStringLiteral("f_value")) : QString();
  const transport::ClientDataset drafts(client::connection().open(
      1,
      QStringLiteral("select m.djtype, m.number, m.rq, c.name from maincheck m left join customer c on c.id = m.customerid where ") + where +
          QStringLiteral(" order by m.rq, m.id limit %1").arg(kNamedDrafts),
      params));
  QStringList lines{kUnposted, QStringLiteral("未审核的单据（共 %1 张）：").arg(n)};
  bool foreign = false;
  for (int r = 0; r < drafts.rowCount(); ++r) {
    const QString number = drafts.text(r, QStringLiteral("number"));
    QStringList parts{drafts.text(r, QStringLiteral("djtype")), number, drafts.text(r, QStringLiteral("rq")), drafts.text(r, QStringLiteral("name"))};
    for (QString& part : parts) part = part.trimmed();
    parts.removeAll(QString());
    QString line = parts.join(QLatin1Char(' '));
    if (!ownNumber(number.trimmed(), prefix.trimmed())) {
      line += QStringLiteral("（从别的店的数据包导入）");
      foreign = true;
    }
    lines << line;
  }
  if (n > drafts.rowCount()) lines << QStringLiteral("……");
  if (foreign) lines << QStringLiteral("从别的店的数据包导入的单据也要审核或删除后才能导出。");
  return lines.join(QLatin1Char('\n'));
}

Unposted unpostedDocuments() {
  const QString drafts = QStringLiteral("m.ifcheck='false' and m.djtype not like '%模板%' and m.djtype not like '%订单%'");
  Unposted out;
  const transport::ClientDataset month(client::connection().open(1, QStringLiteral("select qsdate from monthtable where yf='本月'")));
  QString waiting = drafts;
  QVariantList params;
  if (month.rowCount() != 0) {
    out.monthStart = month.text(0, QStringLiteral("qsdate"));
    waiting += QStringLiteral(" and m.rq >= ?");
    params << out.monthStart;
    const transport::ClientDataset before(client::connection().open(
        1, QStringLiteral("select count(*) as n from maincheck m where ") + drafts + QStringLiteral(" and (m.rq is null or m.rq < ?)"), {out.monthStart}));
    out.neverPostable = before.rowCount() ? before.text(0, QStringLiteral("n")).toLongLong() : 0;
  }
  out.waiting = !client::connection().open(1, QStringLiteral("select m.id from maincheck m where ") + waiting, params).rows.isEmpty();
  if (out.waiting) out.shown = unpostedText(waiting, params);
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
  const Unposted unposted = unpostedDocuments();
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
  {
    WindowBusy restore(window);
    transport::clearFolder(client::connection(), kOutgoing);
    refused = askServer(window, v, request) == common::reply::kFalse;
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
  if (refused) ui::information(kExportFailed, window);
  if (written) ui::information(kExportFinished, window);
  return written;
}

}  // namespace exchange
