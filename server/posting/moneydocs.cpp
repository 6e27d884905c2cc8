/*
 * Builds one row of rules per money document type and hands the whole table over in a single call
 * at installation. Two rows start as copies, payment of receipt and income of expense, so a field
 * not set again keeps the source row's value, and a change to the source reaches its copy too.
 */
#include "moneydocs.h"

#include "messages.h"
#include "subjectdocs.h"

#include <vector>

namespace posting {

namespace {

using Rules = SubjectDocumentRules;

std::vector<Rules> moneyTypes() {
  Rules receipt;
  receipt.typeText = QStringLiteral("收款单");
  receipt.noLinesReply = text::kEnterReceiptSubject;
  receipt.lineSign = 1;
  receipt.partner = Rules::Partner::Total;
  receipt.supplierSign = 1;
  receipt.supplierField = "increase";
  receipt.customerSign = -1;
  receipt.spendingSign = 1;
  receipt.customerField = "decrease";
  receipt.partnerSubject = kReceivableSubject;
  receipt.partnerSubjectSign = -1;
  receipt.reverseMissingPartner = text::kPartnerUnitMissing;
  receipt.settles = true;

  // Keeps the receipt's partner case, settles and partnerSubjectSign of -1: with lines of 100, the
  // line subjects and 应付款 both fall by 100.
  Rules payment = receipt;
  payment.typeText = QStringLiteral("付款单");
  payment.noLinesReply = text::kEnterPaymentSubject;
  payment.lineSign = -1;
  payment.supplierSign = -1;
  payment.supplierField = "decrease";
  payment.customerSign = 1;
  payment.spendingSign = -1;
  payment.customerField = "increase";
  payment.partnerSubject = kPayableSubject;
  payment.reverseMissingPartner = text::kPartnerMissing;

  Rules cashExpense;
  cashExpense.typeText = QStringLiteral("现金费用单");
  cashExpense.noLinesReply = text::kEnterExpenses;
  cashExpense.cashSign = -1;

  Rules expense;
  expense.typeText = QStringLiteral("一般费用单");
  expense.noLinesReply = text::kEnterExpenses;
  // Lines of 100 with sfmoney 30 leave 70 open for the partner, while the 30 goes out through the
  // head's account.
  expense.partner = Rules::Partner::OpenAmount;
  expense.supplierSign = 1;
  expense.supplierField = "increase";
  expense.customerSign = -1;
  expense.customerField = "decrease";
  expense.partnerSubject = kPayableSubject;
  expense.reverseMissingPartner = text::kPartnerMissing;
  expense.account = Rules::Account::PaidNonZero;
  expense.accountSign = -1;
  expense.noAccountReply = text::kEnterPaymentSubject;

  Rules income = expense;
  income.typeText = QStringLiteral("其它收入单");
  income.noLinesReply = QStringLiteral("请录入其它收入项目。");
  income.supplierSign = -1;
  income.supplierField = "decrease";
  income.customerSign = 1;
  income.customerField = "increase";
  income.partnerSubject = kReceivableSubject;
  // Replaces the copied PaidNonZero, so the account case differs from the expense's as well as the
  // sign.
  income.account = Rules::Account::PaidPositive;
  income.accountSign = 1;
  income.noAccountReply = text::kEnterReceiptSubject;

  Rules transfer;
  transfer.typeText = QStringLiteral("提现/存现/转帐单");
  transfer.noLinesReply = text::kEnterReceiptSubject;
  // The account side follows the lines' total here, not a paid amount, and no partner fields are
  // set.
  transfer.account = Rules::Account::TotalPositive;
  transfer.accountSign = -1;
  transfer.noAccountReply = text::kEnterPaymentSubject;

  return {receipt, payment, cashExpense, expense, income, transfer};
}

}  // namespace

void InstallMoneyBranches() { InstallSubjectDocuments(moneyTypes()); }

}  // namespace posting
