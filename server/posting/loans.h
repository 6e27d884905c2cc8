// Goods lent to and borrowed from partners: the loan ledger goodsinout, the goods documents that
// move it and the two that settle a loan as a sale or a purchase.
#pragma once

namespace posting {

void InstallLoanBranches();

}  // namespace posting
