#include "exchangemarks.h"

#include "settings.h"

namespace common {

void SendLatestDocumentAgain(db::Connection& c, qint64 customerId) {
  for (const QString& group : {kHeadOfficeExportGroup, kBranchExportGroup}) {
    const std::optional<QString> mark = Setting(c, group, kLastDocumentMark);
    bool ok = false;
    const qint64 since = mark ? mark->trimmed().toLongLong(&ok) : 0;
    if (!ok || since <= 0) continue;  // none yet, or 0: the next export sends every document
    // The document of the mark itself travels again anyway (新增 sends from the mark on).
    const QVariant latest = c.scalar(QStringLiteral("SELECT max(id) FROM maincheck WHERE customerid = ? AND id <= ? "
                                                    "AND coalesce(ifrollback, '') <> 'true'"),
                                     {customerId, since});
    if (latest.isNull() || latest.toLongLong() >= since) continue;
    WriteSetting(c, group, kLastDocumentMark, QString::number(latest.toLongLong()));
  }
}

MarkStatement EveryDocumentAgain() {
  return {QStringLiteral("UPDATE systemset SET f_value = '0' WHERE mkey IN (?, ?) AND name = ?"),
          {kHeadOfficeExportGroup, kBranchExportGroup, kLastDocumentMark}};
}

}  // namespace common
