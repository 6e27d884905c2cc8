#include "partnerdocs.h"

#include "messages.h"
#include "subjectdocs.h"

#include <vector>

namespace posting {

namespace {

using Rules = SubjectDocumentRules;

const QString kEnterIncome = QStringLiteral("请录入收入项目。");

// An adjustment: every line subject rises by je; the partner subject moves by partnerSign * T and
// the partner's balance by the signs given, only when T is not 0 and the partner subject exists.
Rules adjustment(const char* type, const QString& noLines, const QString& partnerSubject, int partnerSign,
                 int supplierSign, int customerSign, const QString& missing) {
  Rules r;
  r.typeText = QString::fromUtf8(type);
  r.noLinesReply = noLines;
  r.lineSign = 1;
  r.partner = Rules::Partner::NonZeroTotal;
  r.partnerNeedsSubject = true;
  r.partnerSubject = partnerSubject;
  r.partnerSubjectSign = partnerSign;
  r.supplierSign = supplierSign;
  r.supplierField = supplierSign > 0 ? "increase" : "decrease";
  r.customerSign = customerSign;
  r.customerField = customerSign > 0 ? "increase" : "decrease";
  r.missingPartner = missing;
  r.reverseMissingPartner = missing;
  return r;
}

std::vector<Rules> partnerAndAssetTypes() {
  std::vector<Rules> types{
      adjustment("应收款减少单", text::kEnterExpenses, kReceivableSubject, -1, 1, -1, text::kPartnerUnitMissing),
      adjustment("应收款增加单", kEnterIncome, kReceivableSubject, 1, -1, 1, text::kPartnerUnitMissing),
      adjustment("应付款增加单", text::kEnterExpenses, kPayableSubject, 1, 1, -1, text::kPartnerUnitMissing),
      adjustment("应付款减少单", kEnterIncome, kPayableSubject, -1, -1, 1, text::kPartnerMissing),
  };

  // Fixed assets: the open amount (T - sfmoney) goes to the partner and, on the side of its sign, to
  // 应付款 or 应收款; an amount paid or received at once goes through the head's account.
  Rules purchase;
  purchase.typeText = QStringLiteral("固定资产购置单");
  purchase.noLinesReply = QStringLiteral("请录入固定资产项目。");
  purchase.lineSign = 1;
  purchase.partner = Rules::Partner::OpenAmount;
  purchase.partnerSubject = kPayableSubject;
  purchase.partnerJournalBySign = true;
  purchase.supplierSign = 1;
  purchase.supplierField = "increase";
  purchase.customerSign = -1;
  purchase.customerField = "decrease";
  purchase.reverseMissingPartner = text::kPartnerMissing;
  purchase.account = Rules::Account::PaidPositive;
  purchase.accountSign = -1;
  purchase.noAccountReply = text::kEnterPaymentSubject;

  Rules sale = purchase;
  sale.typeText = QStringLiteral("固定资产变卖单");
  sale.lineSign = -1;
  sale.partnerSubject = kReceivableSubject;
  sale.supplierSign = -1;
  sale.supplierField = "decrease";
  sale.customerSign = 1;
  sale.customerField = "increase";
  sale.accountSign = 1;
  sale.noAccountReply = text::kEnterReceiptSubject;

  types.push_back(purchase);
  types.push_back(sale);
  return types;
}

}  // namespace

void InstallPartnerAndAssetBranches() { InstallSubjectDocuments(partnerAndAssetTypes()); }

}  // namespace posting
