#include "context.h"

#include "common/diskfull.h"
#include "common/settings.h"
#include "platform/db/diskfull.h"

namespace records {

bool noteWriteFailure(const FailureNote& failed, const std::exception& e) {
  // The method answers a held set itself (registry::failBusy): the handler's own exception goes on.
  if (const auto* error = dynamic_cast<const db::Error*>(&e); error && error->isBusy()) throw;
  const bool full = db::isDiskFull(e);
  if (failed) failed(full ? common::reply::kDiskFull : QString::fromUtf8(e.what()));
  return full;
}

QString failedWriteReply(const FailureNote& failed, const std::exception& e) {
  if (noteWriteFailure(failed, e)) throw WriterError(common::reply::kDiskFull);
  // Only the shop can mend the counter: "操作失败。" would have the clerk try again and again.
  if (dynamic_cast<const common::AutoNumberRefused*>(&e)) throw WriterError(QString::fromUtf8(e.what()));
  return kFalseText;
}

}  // namespace records
