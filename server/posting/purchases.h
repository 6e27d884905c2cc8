// Posting and reversal of the purchase (进货单) and the purchase return (进货退货单).
#pragma once

#include "context.h"

namespace posting {

void PostPurchase(PostingContext& ctx);
void ReversePurchase(PostingContext& ctx);
void PostPurchaseReturn(PostingContext& ctx);
void ReversePurchaseReturn(PostingContext& ctx);

void InstallPurchaseBranches();

}  // namespace posting
