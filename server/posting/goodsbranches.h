// The purchase, return and transfer branches, installed together at start-up.
#pragma once

namespace posting {

void InstallGoodsBranches();

}  // namespace posting
