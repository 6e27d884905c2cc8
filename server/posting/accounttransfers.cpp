#include "accounttransfers.h"

#include "dispatch.h"
#include "messages.h"
#include "steps.h"
#include "subjectdocs.h"

#include <vector>

namespace posting {

namespace {

using Rules = SubjectDocumentRules;

const QString kEnterExpenses = QStringLiteral("请录入费用项目。");
const QString kEnterIncome = QStringLiteral("请录入收入项目。");
const QString kEnterPrepaid = QStringLiteral("请录入待摊费用科目。");
const QString kOpeningCapital = QStringLiteral("期初资本");
const QString kVoucher = QStringLiteral("会计凭证");
const QString kVoucherBeforeMonthStart = QStringLiteral("本会计凭证的日期小于本月的起始日期，不能进行红字反冲。");

// lineSign moves the lines; the counter is a subject by name or the head's account.
Rules transfer(const char* type, QString noLines, int lineSign) {
  Rules r;
  r.typeText = QString::fromUtf8(type);
  r.noLinesReply = std::move(noLines);
  r.lineSign = lineSign;
  return r;
}
Rules byName(Rules r, const QString& counter, int sign) {
  r.counterSubject = counter;
  r.counterSign = sign;
  return r;
}
Rules byAccount(Rules r, int sign, const QString& noAccount, bool accountFirst) {
  r.account = Rules::Account::TotalNonZero;
  r.accountSign = sign;
  r.noAccountReply = noAccount;
  if (accountFirst) r.accountFirstReply = noAccount;
  return r;
}

std::vector<Rules> transferTypes() {
  return {
      byName(transfer("固定资产折旧单", QStringLiteral("请录入固定资产项目。"), -1), QStringLiteral("固定资产折旧"), 1),
      byAccount(transfer("待摊费用发生单", text::kEnterPaymentSubject, -1), 1, kEnterPrepaid, true),
      byAccount(transfer("待摊费用摊销单", kEnterExpenses, 1), -1, kEnterPrepaid, true),
      byAccount(transfer("资金减少单", kEnterExpenses, 1), -1, text::kEnterPaymentSubject, false),
      byAccount(transfer("资金增加单", kEnterIncome, 1), 1, text::kEnterReceiptSubject, false),
      byName(transfer("收入转期初单", kEnterIncome, -1), kOpeningCapital, 1),
      byName(transfer("费用转期初单", kEnterExpenses, -1), kOpeningCapital, -1),
  };
}

// A line's movement m by its subject's class: assets and expenses grow by debit - credit, every
// other subject by credit - debit. A subjectid that names no row has no class and moves nothing.
double voucherMovement(PostingContext& ctx, const db::Row& line) {
  const auto subject = ctx.conn.queryOne("SELECT class FROM subject WHERE id = ?", {line.integer("subjectid")});
  if (!subject) return 0;
  const QString cls = subject->text("class");
  const double debit = line.real("debit"), credit = line.real("lender");
  return cls.contains(QStringLiteral("资产类")) || cls.contains(QStringLiteral("费用成本类")) ? debit - credit
                                                                                             : credit - debit;
}

// Balance is the entry window's business: any voucher that reaches here posts. Every line is
// journalled, m on zjmoney when above 0, else -m on jsmoney (so a line that moves nothing shows 0).
void postVoucher(PostingContext& ctx) {
  LoadDocument(ctx);
  for (const db::Row& line : ctx.lines) {
    const double m = voucherMovement(ctx, line);
    MoveSubject(ctx, SubjectRef::byId(line.integer("subjectid")), m, Journal::bySign(m));
  }
  MarkPosted(ctx);
  ctx.commit();
}

void reverseVoucher(PostingContext& ctx) {
  LoadDocument(ctx);
  CheckReverseDate(ctx, kVoucherBeforeMonthStart);
  for (const db::Row& line : ctx.lines)
    MoveSubject(ctx, SubjectRef::byId(line.integer("subjectid")), -voucherMovement(ctx, line));
  FinishReversal(ctx, kVoucher);
}

}  // namespace

void InstallAccountTransferBranches() {
  InstallSubjectDocuments(transferTypes());
  InstallBranches(kVoucher, postVoucher, reverseVoucher);
}

}  // namespace posting
