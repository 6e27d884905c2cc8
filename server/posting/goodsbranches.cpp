/*
 * Gives each goods group's own installer its turn, so that start-up code needs one call and no
 * list of groups.
 */
#include "goodsbranches.h"

#include "adjustments.h"
#include "assembly.h"
#include "loans.h"
#include "purchases.h"
#include "salesreturns.h"
#include "transfers.h"

namespace posting {

void InstallGoodsBranches() {
  InstallPurchaseBranches();
  InstallSalesReturnBranches();
  InstallTransferBranches();
  InstallLoanBranches();
  InstallAdjustmentBranches();
  InstallAssemblyBranches();
}

}  // namespace posting
