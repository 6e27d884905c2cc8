// What a record writer needs of the session that calls it: the account set, the operator, the entry
// layouts that name the target tables, and where a stored notice is announced.
#pragma once

#include "platform/db/database.h"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace records {

// The etname of an entry kind's layout row of one setname ("主表名", "细表名"); nothing when absent.
using LayoutLookup = std::function<std::optional<QString>(const QString& wname, const QString& setname)>;

// Told why a writer or a draft maker answers its failure reply (the server's log); may be empty.
using FailureNote = std::function<void(const QString& cause)>;

struct WriterContext {
  db::Connection& db;
  QString userName;
  LayoutLookup layoutTable;
  // Told the id of a notice once it is stored; may be empty.
  std::function<void(qint64 noticeId)> noticeStored;
  FailureNote failed{};
};

// A failure that the method reports as an error rather than as a reply (a delete whose record
// cannot even be looked up).
class WriterError : public std::runtime_error {
 public:
  explicit WriterError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Why a writer's transaction failed, told through failed (the server's log): a full disk as
// common::reply::kDiskFull, anything else in the database's (or the numbering's) words. A set another
// writer held past the busy timeout is not told here: the db::Error goes on to the method, which
// answers the busy error and logs it. Answers whether the disk was full. Called only from a handler of e.
bool noteWriteFailure(const FailureNote& failed, const std::exception& e);
inline bool noteWriteFailure(WriterContext& ctx, const std::exception& e) { return noteWriteFailure(ctx.failed, e); }
// The failure reply of a writer that answers an id or "false": a full disk, or a number counter that
// gives no number (common::AutoNumberRefused, naming the setting and what to put there), as a
// WriterError carrying its text (the windows show it), anything else "false"; the cause told as
// noteWriteFailure tells it.
QString failedWriteReply(const FailureNote& failed, const std::exception& e);
inline QString failedWriteReply(WriterContext& ctx, const std::exception& e) { return failedWriteReply(ctx.failed, e); }

// Fixed words of the dotype argument, compared exactly.
inline const QString kAdd = QStringLiteral("添加");
inline const QString kModify = QStringLiteral("修改");
inline const QString kDelete = QStringLiteral("删除");
inline const QString kTrueText = QStringLiteral("true");
inline const QString kFalseText = QStringLiteral("false");

}  // namespace records
