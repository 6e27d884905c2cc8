// Drafts the server writes for the user: unposted documents made from stored documents, orders and
// templates. The shared steps (new head and line, the copy of a stored row, the plain 单据 number) are
// here for every generator; the engine takes the connection and plain values so that the method
// registration stays a few lines.
#pragma once

#include "common/record.h"
#include "platform/db/database.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace records {

// Reads a client's query: one read-only statement, or QueryFailed. The method layer hands in the
// transport's guarded reader, so a generator never runs client text through anything else.
using QueryReader = std::function<std::vector<db::Row>(const QString& sql)>;

struct DraftContext {
  db::Connection& db;
  QString userName;
  QString workDate;                               // the session's business date, written as rq
  std::function<bool(const QString&)> hasRight;   // the operator's rights
  QueryReader readQuery;                          // the client's query text, read into memory
  std::function<void(const QString& cause)> failed{};  // why a maker answers "false" (the server's log)
  // For the tests: runs after each draft a multi-draft maker keeps, inside the call's transaction, so
  // that a failure can be met between two drafts. Empty in the server program.
  std::function<void()> kept{};
};

// The reader refused the client's text or could not run it; carries the reader's message.
class QueryFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The operator lacks a right that depends on the stored source; thrown before any number is drawn.
class DraftRefused : public std::runtime_error {
 public:
  DraftRefused() : std::runtime_error("refused") {}
};

// The 单据 number without adding rows: the counter row raised when it exists, past any number another
// document holds (0 when it does not), after the prefix row's value (empty when missing). Runs inside
// the caller's transaction.
QString PlainDocumentNumber(db::Connection& c);

// A head of the type with its new id, number and business date, unposted; the caller sets further
// columns and stores it. No runner: a draft made from nothing has no operator until it is posted.
common::RecordRow NewDraftHead(db::Connection& c, const QString& djtype, const QString& number, const QString& rq);
// A line of the head with its new id; the caller sets further columns and stores it.
common::RecordRow NewDraftLine(db::Connection& c, qint64 headId);
// Every column of the source into the same column of the target (same table, declared order).
void CopyRecordFields(const common::RecordRow& source, common::RecordRow& target);

// Splits the drafts of one call at a line limit (and, where asked, at a change of store). The whole
// call is one transaction, which the caller holds: a failure anywhere leaves no draft of the call.
// Each draft is a savepoint inside it: `open` writes its head there; `numberBefore`, when set, runs
// before the savepoint (a number drawn there stays used when the draft is dropped). A draft is closed
// when the next one is begun or at the end; at the end one without lines is dropped unless kept.
class DraftBatching {
 public:
  struct Steps {
    std::function<void(int row)> numberBefore;   // may be empty
    std::function<qint64(int row)> open;         // inside the draft's savepoint; answers the head id
    std::function<void()> kept{};                // after each draft kept (DraftContext::kept); may be empty
  };
  DraftBatching(db::Connection& c, int limit, Steps steps);
  ~DraftBatching();

  void begin(int row);
  qint64 head() const { return head_; }
  void lineWritten();
  // After a row: the limit reached closes the draft and begins the next one for that row.
  void afterRow(int row);
  // Before a row: the limit reached, or the row's store differing from the previous row's,
  // closes the draft and begins the next one for this row.
  void beforeRow(int row, const QVariant& store);
  // Keeps the draft when it received a line or keepEmpty, else drops it.
  void finish(bool keepEmpty);

 private:
  void next(int row);
  void keep();

  db::Connection& c_;
  int limit_;
  Steps steps_;
  qint64 head_ = 0;
  int count_ = 0;
  bool received_ = false;
  std::optional<QVariant> store_;
};

// The makers. Each answers its reply text ("false" on failure inside its transaction, the cause told
// through failed); a full disk there throws WriterError (common::reply::kDiskFull), a held set the
// db::Error, as the writers do; a failure before the transaction throws db::Error; a right refused on
// the stored source throws DraftRefused.
QString makemb_query(DraftContext& ctx, const QString& pstring);
QString makeywdj_checkinfo(DraftContext& ctx, const QString& pstring);
QString makejhd_checkinfo(DraftContext& ctx, const QString& pstring);
QString makexsd_checkinfo(DraftContext& ctx, const QString& pstring);

// Drafts from the rows of a client's query. A text the reader refuses before the first transaction
// throws QueryFailed; inside it (the two orders) it answers "false".
QString makejhd_query(DraftContext& ctx, const QString& pstring, const QString& cxname);
QString makedbd_query(DraftContext& ctx, const QString& pstring);
QString maketjd_query(DraftContext& ctx, const QString& pstring);
QString makexsdd_query(DraftContext& ctx, const QString& pstring);
QString makejhdd_query(DraftContext& ctx, const QString& pstring);
QString pypk_qdetail(DraftContext& ctx, const QString& pstring);
QString makeskd_query(DraftContext& ctx, const QString& pstring);
QString makefkd_query(DraftContext& ctx, const QString& pstring);
QString makejhdd_main(DraftContext& ctx, const QString& pstring);

// The price of a stocktake line: value / quantity cut towards zero to two decimals by the shared cut
// (common/displaycut.h), so that 0.29 / 1 stays 0.29.
double StocktakePrice(double value, double quantity);

}  // namespace records
