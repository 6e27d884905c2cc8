// Posting and reversal of the documents that change one store's stock against a subject: the loss
// (报损单), the gift given (赠送单), the gift received (获赠单), the surplus (报溢单) and the cost price
// adjustment (商品调价单); and the processing note (加工检测单), which moves nothing.
#pragma once

#include "context.h"

namespace posting {

void PostStockOutflow(PostingContext& ctx);    // 报损单, 赠送单
void ReverseStockOutflow(PostingContext& ctx);
void PostStockInflow(PostingContext& ctx);     // 获赠单, 报溢单
void ReverseStockInflow(PostingContext& ctx);
void PostCostAdjustment(PostingContext& ctx);  // 商品调价单
void ReverseCostAdjustment(PostingContext& ctx);
void PostProcessingNote(PostingContext& ctx);  // 加工检测单
void ReverseProcessingNote(PostingContext& ctx);

void InstallAdjustmentBranches();

}  // namespace posting
