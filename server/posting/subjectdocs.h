// The procedure of the documents whose lines are account subjects (the money documents and the
// ones built on them): each line moves its subject, then come the partner part, the partner's
// subject and the account part, as the type's rules below say. A type is a table row, not code.
#pragma once

#include "context.h"
#include "messages.h"

#include <QString>
#include <vector>

namespace posting {

// The partner subjects, found by name.
inline const QString kReceivableSubject = QStringLiteral("应收款");
inline const QString kPayableSubject = QStringLiteral("应付款");

struct SubjectDocumentRules {
  QString typeText;      // the red copy's description names it
  QString noLinesReply;
  int lineSign = 1;      // +1: a line raises its subject (journal zjmoney); -1 lowers it (jsmoney)

  // "现金" moves by cashSign * T on every posting (journal on the side of cashSign); 0 = not at all.
  int cashSign = 0;

  // The partner part. OpenAmount: when sfmoney differs from T in cents, A = T - sfmoney; Total: when
  // T is above 0 in cents, A = T; NonZeroTotal: when T is not 0 in cents, A = T.
  enum class Partner { None, OpenAmount, Total, NonZeroTotal };
  Partner partner = Partner::None;
  // The part runs only when the partner subject exists, which moves before the partner is tested.
  bool partnerNeedsSubject = false;
  int supplierSign = 0;           // the supplier's yfmoney moves by supplierSign * A ...
  const char* supplierField = ""; // ... and this head field is set to A
  int customerSign = 0;           // the customer's ysmoney moves by customerSign * A ...
  int spendingSign = 0;           // ... its xfmoney by spendingSign * A ...
  const char* customerField = ""; // ... and this head field is set to A
  QString partnerSubject;         // moved by partnerSubjectSign * A, journal on the side of the sign
  int partnerSubjectSign = 1;
  bool partnerJournalBySign = false;  // the journal side by the sign of A (zjmoney A, or jsmoney -A)
  QString missingPartner = text::kPartnerMissing;  // the posting's reply when the partner row is missing
  QString reverseMissingPartner;                   // the reversal's

  // The account part: the head's subjectid moves by accountSign * the amount.
  enum class Account { None, PaidNonZero, PaidPositive, TotalPositive, TotalNonZero };
  // sfmoney when not 0 / sfmoney when above 0 / T when above 0 in cents / T when not 0 in cents
  // (this last one, the account transfers' counter, leaves out a subjectid that names no row).
  Account account = Account::None;
  int accountSign = 0;
  QString noAccountReply;
  // The account transfers that name their account above the grid: subjectid 0 answers this before
  // the lines are looked at.
  QString accountFirstReply;

  // A counter subject found by name, moved by counterSign * T when T is not 0 in cents.
  QString counterSubject;
  int counterSign = 0;

  // Receipts and payments: sfmoney := T, and the settled document (ysdjid) takes T on its skje.
  bool settles = false;
};

// The posting and the reversal of one such document; both end with commit or throw Refusal.
void PostSubjectDocument(PostingContext& ctx, const SubjectDocumentRules& rules);
void ReverseSubjectDocument(PostingContext& ctx, const SubjectDocumentRules& rules);

// Both branches of every type of the list.
void InstallSubjectDocuments(const std::vector<SubjectDocumentRules>& types);

}  // namespace posting
