// The opening-balance writer: opening stock, receivables and payables, customers' consumption and
// points, opening amounts of accounts, and goods lent out or borrowed, each change carried into its
// subject and into the opening capital.
#pragma once

#include "context.h"

namespace records {

// Only the eight opening kinds are written; any other kind or action answers the empty text.
QString writebegininfo(WriterContext& ctx, const QString& wname, const QString& dotype, const QString& key,
                       const QString& data1, const QString& pstring);

}  // namespace records
