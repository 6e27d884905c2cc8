// Client SQL on a session's database connection: the guards every statement a client composes
// goes through, and the three provider requests (open, execute, apply).
//
// Guards: one statement per request; an authorizer (installed only while client SQL is prepared
// and stepped, so the server's own writers on the same connection are never restricted) denies
// ATTACH/DETACH (VACUUM too, which attaches), PRAGMA, transaction control, schema changes and
// extension loading; reads of userinfo.f_password come back NULL, writes to it and new userinfo
// rows are refused. A statement that writes ("execute", "apply") makes only the writes its
// WriteDecision allows: each updated column, each table deleted from and each table inserted into.
// Failures are thrown as RequestError with kind refused/invalid/sql/busy/conflict.
#pragma once

#include "platform/db/database.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace transport {

enum class WriteOp { Update, Delete, Insert };

// One write a statement makes: the column is empty for Delete and Insert.
struct WrittenColumn {
  WriteOp op = WriteOp::Update;
  QString table{};
  QString column{};
};

// Which writes a client's statements may make. Asked while a statement is prepared, when nothing
// may run on the connection: whatever the answer needs is read before.
struct WriteDecision {
  // The column is empty for Delete and Insert. Left empty, every write is refused.
  std::function<bool(WriteOp op, const QString& table, const QString& column)> allows;
  QString refusal;  // the message of a refused write (kind "refused")
  // For writes whose rows decide, not their columns: asked once a statement is prepared, with the
  // writes it makes, it may read the database and answers the test to make after the statement has
  // run (or none). A statement with a guard runs in a transaction of its own (a savepoint inside
  // the caller's); a text the test answers undoes it and refuses it with that text (kind "refused").
  using AfterWrite = std::function<QString()>;
  std::function<AfterWrite(const QList<WrittenColumn>& written)> guard{};

  static WriteDecision allowAll();
};

struct ResultColumn {
  QString name;
  // The declared type upper-cased as written; for an expression the storage class of its first
  // non-NULL value (INTEGER, REAL, TEXT, BLOB), else TEXT.
  QString type{};
};

struct QueryResult {
  QList<ResultColumn> columns;
  QList<QVariantList> rows;  // NULL is an invalid QVariant
};

// Rows read straight into CBOR, each row an array of its values, with no QVariant on the way.
struct EncodedBatch {
  qsizetype rows = 0;
  QByteArray cbor;  // the rows' arrays one after another
};

struct EncodedResult {
  QList<ResultColumn> columns;
  // Cut after the row that reaches batchRows rows or batchBytes bytes; the last batch may be empty.
  QList<EncodedBatch> batches;
};

// One edited row of apply. An update names the row by key, gives the new values of the changed
// columns and the values they had when read; a row without key and original is an insert of changed.
struct ApplyRow {
  QVariantMap key;
  QVariantMap changed;
  QVariantMap original;
};

// Runs exactly one read-only statement with at least one result column: the provider's "open" and
// the server methods that run a client's SELECT (the draft generators).
class GuardedReader {
 public:
  explicit GuardedReader(db::Connection& connection) : c_(connection) {}
  QueryResult read(const QString& sql, const QVariantList& params = {});
  // The same rows as CBOR for the wire: the values keep their types (NULL, integer, double, text,
  // blob), as toCbor writes them.
  EncodedResult readEncoded(const QString& sql, const QVariantList& params, qsizetype batchRows,
                            qsizetype batchBytes);
  // The same batches handed to sink as each is cut, while the statement steps on: with the columns
  // as typed so far (final when columnsFinal: every column typed, or the last batch) and whether
  // the batch is the last. A failure after some batches is thrown as any other.
  using EncodedSink =
      std::function<void(const QList<ResultColumn>& columns, bool columnsFinal, EncodedBatch&& batch, bool last)>;
  void streamEncoded(const QString& sql, const QVariantList& params, qsizetype batchRows, qsizetype batchBytes,
                     const EncodedSink& sink);
  // The same as rows that read by case-insensitive column name.
  std::vector<db::Row> rows(const QString& sql, const QVariantList& params = {});

 private:
  db::Connection& c_;
};

// Runs one statement; answers the rows it changed (0 for a statement that changes nothing). A change
// that `writes` does not allow refuses the whole statement before it runs; the checks of the request's
// form (one statement, the parameter count) come first.
qint64 executeClientSql(db::Connection& connection, const QString& sql, const QVariantList& params,
                        const WriteDecision& writes);

// Applies the rows in one transaction: all or none. A row whose changed columns no longer hold
// their original values, or that is gone, fails the whole request with kind "conflict".
// Answers the number of rows applied. Its UPDATE and INSERT statements pass writes as execute's do.
int applyClientRows(db::Connection& connection, const QString& table, const QList<ApplyRow>& rows,
                    const WriteDecision& writes);

}  // namespace transport
