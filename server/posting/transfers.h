// Posting and reversal of the two stock transfers: 同价调拨单 moves goods at cost, 变价调拨单 at the
// line amount with the difference booked.
#pragma once

#include "context.h"

namespace posting {

void PostSamePriceTransfer(PostingContext& ctx);
void ReverseSamePriceTransfer(PostingContext& ctx);
void PostRepricedTransfer(PostingContext& ctx);
void ReverseRepricedTransfer(PostingContext& ctx);

void InstallTransferBranches();

}  // namespace posting
