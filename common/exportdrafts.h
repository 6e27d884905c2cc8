// The drafts an exchange export waits for, judged and named alike by the export window and by the
// export method itself: a package made while a sale waits for posting would move the last-id marks
// past a document that never travels.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <vector>

namespace common {

inline const QString kUnpostedDrafts = QStringLiteral("还有些单据没有审核，请审核所有单据后再进行数据导出。");

struct ExportDrafts {
  bool waiting = false;
  QString shown{};  // the refusal, with the drafts it waits for
  qint64 neverPostable = 0;  // drafts dated before the open month, which no one can post here
  QString monthStart{};
};

// Runs a statement on the account set and answers its rows, each as texts in the statement's column
// order (NULL as the empty text).
using TextRowsFetch = std::function<std::vector<QStringList>(const QString& sql, const QVariantList& params)>;

// Every unposted document but templates and orders waits, except those dated before the open month's
// start, which would otherwise stop every export for good.
ExportDrafts ReadExportDrafts(const TextRowsFetch& fetch);

}  // namespace common
