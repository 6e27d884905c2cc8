// Posting and reversal of the account transfers (固定资产折旧单, 待摊费用发生单, 待摊费用摊销单,
// 资金减少单, 资金增加单, 收入转期初单, 费用转期初单), each a row of rules for the subject-line
// procedure (subjectdocs.h), and of the accounting voucher (会计凭证), whose lines carry a debit and a
// credit on any subject.
#pragma once

namespace posting {

void InstallAccountTransferBranches();

}  // namespace posting
