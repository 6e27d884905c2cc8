// The purchase, return, transfer and loan branches, installed together at start-up.
#pragma once

namespace posting {

void InstallGoodsBranches();

}  // namespace posting
