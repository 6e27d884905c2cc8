// Drafts the server writes for the user: unposted documents made from stored documents, orders and
// templates. The shared steps (new head and line, the copy of a stored row, the plain 单据 number) are
// here for every generator; the engine takes the connection and plain values so that the method
// registration stays a few lines.
#pragma once

#include "common/record.h"
#include "platform/db/database.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace records {

struct DraftContext {
  db::Connection& db;
  QString userName;
  QString workDate;                               // the session's business date, written as rq
  std::function<bool(const QString&)> hasRight;   // the operator's rights
};

// The operator lacks a right that depends on the stored source; thrown before any number is drawn.
class DraftRefused : public std::runtime_error {
 public:
  DraftRefused() : std::runtime_error("refused") {}
};

// The 单据 number without adding rows: the counter row raised when it exists (0 when it does not),
// after the prefix row's value (empty when missing). Runs inside the caller's transaction.
QString PlainDocumentNumber(db::Connection& c);

// A head of the type with its new id, number and business date, unposted; the caller sets further
// columns and stores it. No runner: a draft made from nothing has no operator until it is posted.
common::RecordRow NewDraftHead(db::Connection& c, const QString& djtype, const QString& number, const QString& rq);
// A line of the head with its new id; the caller sets further columns and stores it.
common::RecordRow NewDraftLine(db::Connection& c, qint64 headId);
// Every column of the source into the same column of the target (same table, declared order).
void CopyRecordFields(const common::RecordRow& source, common::RecordRow& target);

// The makers. Each answers its reply text ("false" on failure inside its transaction); a failure
// before the transaction throws db::Error; a right refused on the stored source throws DraftRefused.
QString makemb_query(DraftContext& ctx, const QString& pstring);
QString makeywdj_checkinfo(DraftContext& ctx, const QString& pstring);
QString makejhd_checkinfo(DraftContext& ctx, const QString& pstring);
QString makexsd_checkinfo(DraftContext& ctx, const QString& pstring);

}  // namespace records
