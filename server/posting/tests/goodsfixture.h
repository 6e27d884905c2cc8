// Purchases, returns and transfers on a fresh account set: the sale fixture's shop, lens store and
// helpers, with the goods branches installed and a bank account. Every call is followed by the
// ledger checker.
#pragma once

#include "salefixture.h"
#include "server/posting/ledgercheck.h"

namespace postingtest {

class GoodsTest : public SaleTest {
 protected:
  qint64 bank = books.bankSubject();
  qint64 branchStore = lensStore;  // the second store of the transfers

  static void SetUpTestSuite();

  // Drafts of each type, head fields overriding the defaults named.
  // 进货单 into the shop from supplier, cjmoney and sfmoney given.
  qint64 purchase(qint64 supplier, double cj, double sf, const std::vector<Line>& lines, const QVariantMap& head = {});
  // 进货退货单 out of the shop: lines as the window stores them (negative number and je).
  qint64 purchaseReturn(qint64 supplier, double cj, double sf, const std::vector<Line>& lines, const QVariantMap& head = {});
  // 销售退货单 into the shop, the same way.
  qint64 salesReturn(qint64 customerId, double cj, double sf, const std::vector<Line>& lines, const QVariantMap& head = {});

  // shcheck as the user calls it, without the ledger check (for books a test made disagree).
  QString call(qint64 id, const QString& action);
  // The posting and its reversal leave the books as before, but for the given findings' words.
  void expectRestored(const posting::ledger::Snapshot& before, qint64 doc);
  // Nothing of the document's posting was written.
  void expectUntouched(qint64 doc, const posting::ledger::Snapshot& before);
};

}  // namespace postingtest
