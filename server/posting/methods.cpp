#include "methods.h"

#include "accounttransfers.h"
#include "goodsbranches.h"
#include "moneydocs.h"
#include "partnerdocs.h"
#include "sales.h"
#include "shcheck.h"

#include "platform/db/numbers.h"
#include "server/registry/registry.h"

namespace posting {

void registerMethods() {
  InstallSaleBranches();
  InstallGoodsBranches();
  InstallMoneyBranches();
  InstallAccountTransferBranches();
  InstallPartnerAndAssetBranches();
  // The rights test of shcheck depends on the stored document and comes after the checks the
  // client expects first (the opening question, a posted or reversed document), so the engine
  // makes it itself; the registry's row lets every logged-in operator reach it.
  registry::registerMethod(QStringLiteral("shcheck"), [](registry::CallContext& g, const QStringList& args) {
    QString why;
    // The document by its id alone: the key is the client's text, logged only when it is a number.
    const std::optional<qint64> id = db::parseInteger(args.at(1));
    const QString document = id ? QStringLiteral("maincheck %1").arg(*id) : QString();
    QString reply;
    try {
      reply = shcheck(g.requireDatabase(), PostRequest{args.at(0), args.at(1), args.at(2), args.at(3), g.UserName, g.WorkDate}, &why);
    } catch (const db::Error& e) {
      if (e.isBusy()) registry::failBusy(QStringLiteral("shcheck"), document);
      throw;
    }
    if (!why.isEmpty()) registry::logFailure(QStringLiteral("shcheck"), document, why);
    return std::optional<QString>(reply);
  });
}

}  // namespace posting
