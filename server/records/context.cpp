#include "context.h"

#include "common/diskfull.h"
#include "platform/db/diskfull.h"

namespace records {

bool noteWriteFailure(WriterContext& ctx, const std::exception& e) {
  // The method answers a held set itself (registry::failBusy): the handler's own exception goes on.
  if (const auto* error = dynamic_cast<const db::Error*>(&e); error && error->isBusy()) throw;
  const bool full = db::isDiskFull(e);
  if (ctx.failed) ctx.failed(full ? common::reply::kDiskFull : QString::fromUtf8(e.what()));
  return full;
}

QString failedWriteReply(WriterContext& ctx, const std::exception& e) {
  if (noteWriteFailure(ctx, e)) throw WriterError(common::reply::kDiskFull);
  return kFalseText;
}

}  // namespace records
