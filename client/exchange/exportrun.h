// What the two export windows share: their option rows, the request text and the export itself
// (ExportRun), which has the server write the package into its outtemp and packs it on this client.
#pragma once

#include "common/textformats.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace exchange {

// The exchange lease of this connection ("exchangebegin"), given back ("exchangeend") when the run
// ends however it ends.
class ExchangeLease {
 public:
  ExchangeLease();
  ~ExchangeLease() { end(); }
  ExchangeLease(const ExchangeLease&) = delete;
  ExchangeLease& operator=(const ExchangeLease&) = delete;
  void end();

 private:
  bool held_ = true;
};
// Takes the lease into lease; false when another workstation holds it (its text shown over window).
bool takeExchangeLease(std::optional<ExchangeLease>& lease, QWidget* window);

// The window disabled for a while, enabled and focused again afterwards.
class WindowBusy {
 public:
  explicit WindowBusy(QWidget* w);
  ~WindowBusy();
  WindowBusy(const WindowBusy&) = delete;
  WindowBusy& operator=(const WindowBusy&) = delete;

 private:
  QWidget* w_;
};

inline const QString kBranchGroup = QStringLiteral("分店导出数据到总部");
inline const QString kHeadOfficeGroup = QStringLiteral("导出公司数据");
inline const QString kFolderOption = QStringLiteral("导出目录");
inline const QString kBranchStoreOption = QStringLiteral("本分店标识");

// What differs between the branch and the head-office export.
struct ExportValues {
  QString group{};           // the option rows' mkey
  QString method{};          // the server method
  QString packingCaption{};  // the progress hint's caption while packing
  bool branch{};             // the branch name is required; the request opens with "|"
  bool clearAfterPacking{};  // outtemp is cleared once packed
};
const ExportValues& branchExport();
const ExportValues& headOfficeExport();

// The option rows of a group, name to value, as the server holds them now.
using OptionRows = QHash<QString, QString>;
OptionRows readOptionRows(const QString& group);
// Stores one option row through the server (new rows take the server's ids). False when it was not
// stored; the failure was shown over parent.
bool SetOptionRow(const QString& group, const QString& name, const QString& value, QWidget* parent);

// The request text: every item as "name=value" in the order given; the branch text opens with "|".
QString buildRequest(const ExportValues& v, const common::TextItems& items);
// A text as a file name: the characters no file name may hold become "_".
QString fileNameSafe(const QString& text);
// The package's proposed name without its extension.
QString proposedName(const ExportValues& v, const QString& branchName, const QString& workDate);

// What an export tells before packing when it leaves unposted documents dated before the open
// month's start out of its check: how many, and the month's first date.
QString neverPostableText(qint64 count, const QString& monthStart);

// The export from window (disabled while the server and the packing work): the checks, the save
// dialog, then under the exchange lease the server's export, the download of outtemp and the packing,
// and exportdone once the archive is written. request gives the window's request text. Answers
// whether a package was written. A failure of a server call travels on to the caller after the lease
// is given back and the window restored.
bool ExportRun(QWidget* window, const ExportValues& v, const QString& branchName, const std::function<QString()>& request);

}  // namespace exchange
