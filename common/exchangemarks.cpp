/*
 * Reads the last-id marks of the two export groups and moves them back so that documents or
 * customers travel again. The marks are rows of the settings, reached by group and name. The two
 * Send functions write a mark only where that lowers it, because raising it would pass over rows
 * not yet sent.
 */
#include "exchangemarks.h"

#include "settings.h"

#include <algorithm>

namespace common {

std::optional<qint64> StoredMark(db::Connection& c, const QString& group, const QString& name) {
  const std::optional<QString> v = Setting(c, group, name);
  bool ok = false;
  // An absent row leaves ok false, just as text that is no number does, so one test covers both.
  const qint64 whole = v ? v->trimmed().toLongLong(&ok) : 0;
  return ok ? std::optional(whole) : std::nullopt;
}

qint64 DocumentsNotExported(db::Connection& c) {
  qint64 most = 0;
  for (const QString& group : {kHeadOfficeExportGroup, kBranchExportGroup}) {
    // Asked apart from StoredMark, which answers nothing both for a missing row and for an
    // unreadable one: the first skips the group, the second counts from 0.
    if (!Setting(c, group, kLastDocumentMark)) continue;
    // A mark that is not a number sends every document, as the export reads it.
    const qint64 since = StoredMark(c, group, kLastDocumentMark).value_or(0);
    // The larger count, not the sum: with marks 100 and 140, the documents after 140 are already
    // among those after 100. The coalesce keeps rows whose ifrollback is NULL, which a bare
    // comparison would drop.
    most = std::max(most, c.scalar(QStringLiteral("SELECT count(*) FROM maincheck WHERE id > ? AND coalesce(ifrollback, '') <> 'true'"),
                                   {since})
                              .toLongLong());
  }
  return most;
}

std::optional<qint64> LatestDocumentOf(db::Connection& c, qint64 customerId, qint64 atMost) {
  const QVariant latest = c.scalar(QStringLiteral("SELECT max(id) FROM maincheck WHERE customerid = ? AND id <= ? "
                                                  "AND coalesce(ifrollback, '') <> 'true'"),
                                   {customerId, atMost});
  // max(id) over no rows is NULL, which must not turn into document 0.
  return latest.isNull() ? std::nullopt : std::optional(latest.toLongLong());
}

void SendLatestDocumentAgain(db::Connection& c, qint64 customerId) {
  for (const QString& group : {kHeadOfficeExportGroup, kBranchExportGroup}) {
    const std::optional<qint64> since = StoredMark(c, group, kLastDocumentMark);
    if (!since || *since <= 0) continue;  // none yet, or 0: the next export sends every document
    // The document of the mark itself travels again anyway (新增 sends from the mark on).
    const std::optional<qint64> latest = LatestDocumentOf(c, customerId, *since);
    // With the mark at 50, a latest document 42 sets it to 42; a latest document 50 leaves it.
    if (!latest || *latest >= *since) continue;
    WriteSetting(c, group, kLastDocumentMark, QString::number(*latest));
  }
}

void SendCustomerAgain(db::Connection& c, qint64 customerId) {
  for (const QString& group : {kHeadOfficeExportGroup, kBranchExportGroup}) {
    const std::optional<qint64> since = StoredMark(c, group, kLastCustomerMark);
    // A mark at or below the customer's id stays, as she is still ahead of the next export.
    if (!since || *since <= customerId) continue;
    WriteSetting(c, group, kLastCustomerMark, QString::number(customerId));
  }
}

// An UPDATE creates no rows, so a set without marks still counts as never exported.
MarkStatement EveryDocumentAgain() {
  return {QStringLiteral("UPDATE systemset SET f_value = '0' WHERE mkey IN (?, ?) AND name = ?"),
          {kHeadOfficeExportGroup, kBranchExportGroup, kLastDocumentMark}};
}

}  // namespace common
