// Posting and reversal of the receivable and payable adjustments (应收款减少单, 应收款增加单, 应付款增加单,
// 应付款减少单) and of the fixed-asset purchases and sales (固定资产购置单, 固定资产变卖单), each a row of
// rules for the subject-line procedure (subjectdocs.h).
#pragma once

namespace posting {

void InstallPartnerAndAssetBranches();

}  // namespace posting
