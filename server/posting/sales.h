// Posting and reversal of the two sale documents, 零售单 and 批发单, which share one branch.
#pragma once

#include "context.h"

namespace posting {

void PostSale(PostingContext& ctx);
void ReverseSale(PostingContext& ctx);

// Installs both branches on both types.
void InstallSaleBranches();

}  // namespace posting
