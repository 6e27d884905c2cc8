#include "methods.h"

#include "server/host/tglasses.h"
#include "goodsbranches.h"
#include "moneydocs.h"
#include "sales.h"
#include "shcheck.h"

namespace posting {

void registerMethods() {
  InstallSaleBranches();
  InstallGoodsBranches();
  InstallMoneyBranches();
  // The rights test of shcheck depends on the stored document and comes after the checks the
  // client expects first (the opening question, a posted or reversed document), so the engine
  // makes it itself; the session's table lets every logged-in operator reach it.
  host::Tglasses::registerMethod(QStringLiteral("shcheck"), [](host::Tglasses& g, const QStringList& args) {
    return std::optional<QString>(
        shcheck(g.requireDatabase(), PostRequest{args.at(0), args.at(1), args.at(2), args.at(3), g.UserName, g.WorkDate}));
  });
}

}  // namespace posting
