// Posting and reversal of 拆装/生产单: materials leave the sending store at cost, products enter the
// receiving store at that store's own average, and the difference is booked.
#pragma once

#include "context.h"

namespace posting {

void PostAssembly(PostingContext& ctx);
void ReverseAssembly(PostingContext& ctx);

void InstallAssemblyBranches();

}  // namespace posting
