// The purchase, return, transfer, loan, stock adjustment and assembly branches, installed together at start-up.
#pragma once

namespace posting {

void InstallGoodsBranches();

}  // namespace posting
