// The last-id marks of the exports' documents (the 新增 choice sends the heads from the mark on), and
// what a change of a partner's code or name does to them.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace common {

// The mkey groups of the last-id rows, and the row of the documents in each.
inline const QString kHeadOfficeExportGroup = QStringLiteral("导出公司数据");
inline const QString kBranchExportGroup = QStringLiteral("分店导出数据到总部");
inline const QString kLastDocumentMark = QStringLiteral("最后一张业务单据的标识");
inline const QString kLastCustomerMark = QStringLiteral("最后一个客商的标识");

// A last-id row's value as a whole number; none when the row is absent or holds no number.
std::optional<qint64> StoredMark(db::Connection& c, const QString& group, const QString& name);

// The heads a 新增 export has not carried yet: those after the last-document mark of each export this
// set has made (of the export that sent least), reversed ones aside (no import takes them). 0 for a
// set that never exported (its marks were never created): a lone shop.
qint64 DocumentsNotExported(db::Connection& c);

// The partner's latest unreversed document at or below `atMost`; none when she has none there.
std::optional<qint64> LatestDocumentOf(db::Connection& c, qint64 customerId, qint64 atMost);

// A partner recoded or renamed after her documents travelled: each last-document mark above her latest
// unreversed document is set back to it, so the next 新增 export carries that document again (and the
// ones after it, which the other site passes over as the same documents). The other site knows her by
// that sale; without it her new code is a new customer there. In the caller's transaction.
void SendLatestDocumentAgain(db::Connection& c, qint64 customerId);
// The same partner travels again herself: each last-customer mark above her id is set back to it, so
// the next 新增 export carries her row (and the ones after it, which the other site finds by key or
// code) with her new code or name, sale or none. In the caller's transaction.
void SendCustomerAgain(db::Connection& c, qint64 customerId);

// A restored copy: what it held may have travelled since in another form that the restore takes back
// (a partner recoded or renamed), so the next 新增 export sends every document again, the other site
// passing over what it holds. The statement and its values that set both last-document marks to 0,
// run on the restored file before it replaces the account set.
struct MarkStatement {
  QString sql;
  QVariantList params;
};
MarkStatement EveryDocumentAgain();

}  // namespace common
