// Posting and reversal of the money documents: 收款单, 付款单, 现金费用单, 一般费用单, 其它收入单 and
// 提现/存现/转帐单, each a row of rules for the subject-line procedure (subjectdocs.h).
#pragma once

namespace posting {

void InstallMoneyBranches();

}  // namespace posting
