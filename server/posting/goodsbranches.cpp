#include "goodsbranches.h"

#include "adjustments.h"
#include "purchases.h"
#include "salesreturns.h"
#include "transfers.h"

namespace posting {

void InstallGoodsBranches() {
  InstallPurchaseBranches();
  InstallSalesReturnBranches();
  InstallTransferBranches();
  InstallAdjustmentBranches();
}

}  // namespace posting
