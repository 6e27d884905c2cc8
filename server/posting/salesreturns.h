// Posting and reversal of the sales return (销售退货单).
#pragma once

#include "context.h"

namespace posting {

void PostSalesReturn(PostingContext& ctx);
void ReverseSalesReturn(PostingContext& ctx);

void InstallSalesReturnBranches();

}  // namespace posting
