// The fixed order in which shcheck tests the document types: 39 branches, each with its posting and
// its reversal. A branch is installed by the code that carries out its type; until then the type
// answers an error naming it.
#pragma once

#include "context.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace posting {

// Carries out one document; ends by PostingContext::commit(), or throws Refusal.
using Branch = std::function<void(PostingContext&)>;

struct BranchRow {
  int order = 0;
  QStringList types;           // 零售单 and 批发单 share one branch
  QString postCommitFailure;   // what a failed commit answers
  QString reverseCommitFailure;
  Branch post;
  Branch reverse;
};

// The table in dispatch order, with the branches installed so far.
std::vector<BranchRow> DispatchTable();

// The row of a type; nothing for a type outside the 39 (orders, templates).
std::optional<BranchRow> FindBranchRow(const QString& type);

// Installs (or replaces) the branch of a type for one action ("审核" or "反冲"). Installed once at
// start-up, before any call; an unknown type or action is a program error.
void InstallBranch(const QString& type, const QString& action, Branch branch);
// Both actions of a type.
void InstallBranches(const QString& type, Branch post, Branch reverse);

// The rights shcheck needs for a type and action, any one of them sufficing: posting needs the
// type's own right or the batch right; reversal needs the type's own right.
QStringList PostingRights(const QString& type, const QString& action);

}  // namespace posting
