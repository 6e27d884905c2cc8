// The purchase, return, transfer, loan and stock adjustment branches, installed together at start-up.
#pragma once

namespace posting {

void InstallGoodsBranches();

}  // namespace posting
