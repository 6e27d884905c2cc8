/*
 * Posts and reverses documents whose lines each carry a subject and an amount je, steered by one
 * Rules value per type. The lines move their subjects first, and their total T then drives the
 * cash, partner, account, counter subject and settlement steps that the rules switch on. Posting
 * journals its subject moves and ends with MarkPosted and the commit; reversal takes the same
 * steps with opposite signs and no new journal rows, and ends in FinishReversal. Both work inside
 * the transaction opened by their load step, so a refusal may come after some moves have been
 * written.
 */
#include "subjectdocs.h"

#include "dispatch.h"
#include "messages.h"
#include "money.h"
#include "steps.h"

namespace posting {

namespace {

using Rules = SubjectDocumentRules;

// The side follows the rule's sign, not the amount's: sign 1 with -50 journals -50 on the increase
// side, where Journal::bySign would put 50 on the decrease side.
Journal onSideOf(int sign, double amount) { return sign > 0 ? Journal::increase(amount) : Journal::decrease(amount); }

// The lines' subjects move by sign * je (journalled when posting); answers T, summed in line
// order in extended precision.
long double moveLines(PostingContext& ctx, int sign, bool journal) {
  long double total = 0;
  for (const db::Row& line : ctx.lines) {
    const double je = line.real("je");
    // The sign is applied to the balance move, while the journal carries je itself on the matching
    // side. T is likewise summed without the sign, so later steps apply their own.
    MoveSubject(ctx, SubjectRef::byId(line.integer("subjectid")), sign * je,
                journal ? std::optional<Journal>(onSideOf(sign, je)) : std::nullopt);
    total += je;
  }
  return total;
}

// Whether the partner part runs, and its amount A.
// A reversal reads what its posting moved (MovedDifference): the partner subject's journal.
std::optional<double> partnerAmount(PostingContext& ctx, const Rules& rules, long double total, double paid) {
  const double t = static_cast<double>(total);
  switch (rules.partner) {
    case Rules::Partner::OpenAmount:
      if (!MovedDifference(ctx, t, paid, rules.partnerSubject)) return std::nullopt;
      // Subtracts before rounding to double. With T 100 and 30 paid, 70 stays open; with 120 paid
      // the amount is -20, which still moves the partner.
      return static_cast<double>(total - paid);
    case Rules::Partner::Total:
      // A total of 0 or below leaves the partner alone without consulting the journal;
      // NonZeroTotal lets negative totals through.
      if (!(t > 0) || !MovedAmount(ctx, t, rules.partnerSubject)) return std::nullopt;
      return t;
    case Rules::Partner::NonZeroTotal:
      if (!MovedAmount(ctx, t, rules.partnerSubject)) return std::nullopt;
      return t;
    case Rules::Partner::None:
      break;
  }
  return std::nullopt;
}

// The partner's balance by its current class; direction -1 undoes a posting (the head keeps its
// fields). The head field takes the signed amount, so this does not use the step's sign rule.
void movePartner(PostingContext& ctx, const Rules& rules, double amount, int direction, const QString& missing) {
  // xfmoney is read here and written back below as this value plus the change, so a step in
  // between that altered it would be overwritten.
  auto partner = ctx.conn.queryOne("SELECT class, xfmoney FROM customer WHERE id = ?", {ctx.head.integer("customerid")});
  if (!partner) throw Refusal(missing);
  const double a = direction * amount;
  const PartnerKind kind = PartnerKindOf(partner->text("class"));
  AdjustPartnerBalance(ctx, rules.supplierSign * a, rules.customerSign * a, false, missing);
  if (kind == PartnerKind::Customer && rules.spendingSign != 0)
    ctx.conn.exec("UPDATE customer SET xfmoney = ? WHERE id = ?",
                  {partner->real("xfmoney") + rules.spendingSign * a, ctx.head.integer("customerid")});
  if (direction < 0) return;
  if (kind == PartnerKind::Supplier) ctx.setHead({{QString::fromLatin1(rules.supplierField), amount}});
  if (kind == PartnerKind::Customer) ctx.setHead({{QString::fromLatin1(rules.customerField), amount}});
}

// The partner subject by A; journalled when posting.
void movePartnerSubject(PostingContext& ctx, const Rules& rules, double amount, int direction) {
  // With partnerSubjectSign -1 and amount 70, posting moves the subject by -70 and journals 70 as
  // a decrease; reversal moves it by 70 and journals nothing.
  const double d = direction * rules.partnerSubjectSign * amount;
  std::optional<Journal> journal;
  if (direction > 0)
    journal = rules.partnerJournalBySign ? Journal::bySign(amount) : onSideOf(rules.partnerSubjectSign, amount);
  MoveSubject(ctx, SubjectRef::byName(rules.partnerSubject), d, journal);
}

// Where the rules need the subject, its absence skips the whole partner part, balance included.
// The name is matched without regard to ASCII case, as SubjectRef does.
bool partnerSubjectExists(PostingContext& ctx, const Rules& rules) {
  return !rules.partnerNeedsSubject ||
         ctx.conn.queryOne("SELECT id FROM subject WHERE name = ? COLLATE NOCASE LIMIT 1", {rules.partnerSubject});
}

// The paid cases can test the head's amount directly in both directions. The total cases go
// through MovedDifference, so a reversal can consult the journal under the account's id.
std::optional<double> accountAmount(PostingContext& ctx, const Rules& rules, long double total, double paid) {
  const double t = static_cast<double>(total);
  const SubjectRef account = SubjectRef::byId(ctx.head.integer("subjectid"));
  switch (rules.account) {
    case Rules::Account::PaidNonZero:
      if (paid != 0) return paid;
      break;
    case Rules::Account::PaidPositive:
      if (paid > 0) return paid;
      break;
    case Rules::Account::TotalPositive:
      if (t > 0 && MovedDifference(ctx, t, 0, account)) return t;
      break;
    case Rules::Account::TotalNonZero:
      if (MovedDifference(ctx, t, 0, account)) return t;
      break;
    case Rules::Account::None:
      break;
  }
  return std::nullopt;
}

// Posting adds T and reversal passes -T. COALESCE matters because NULL plus a number stays NULL in
// SQL: an unset skje with 200 settled becomes 200, and 0 again after reversal.
void settle(PostingContext& ctx, double amount) {
  const qint64 settled = ctx.head.integer("ysdjid");
  // An id that names no document changes nothing; its type and state are not the receipt's business.
  if (settled != 0)
    ctx.conn.exec("UPDATE maincheck SET skje = COALESCE(skje, 0) + ? WHERE id = ?", {amount, settled});
}

// An empty name means the type has no counter subject; testing it first keeps MovedAmount from
// being asked about a nameless one.
bool movesCounter(PostingContext& ctx, const Rules& rules, long double total) {
  return !rules.counterSubject.isEmpty() && MovedAmount(ctx, static_cast<double>(total), rules.counterSubject);
}

}  // namespace

void PostSubjectDocument(PostingContext& ctx, const Rules& rules) {
  LoadDocument(ctx);
  // Tested before the lines, so a document lacking both account and lines gets this reply.
  if (!rules.accountFirstReply.isEmpty() && ctx.head.integer("subjectid") == 0) throw Refusal(rules.accountFirstReply);
  if (ctx.lines.empty()) throw Refusal(rules.noLinesReply);
  const long double total = moveLines(ctx, rules.lineSign, true);
  const double t = static_cast<double>(total);
  const double paid = ctx.head.real("sfmoney");

  if (rules.cashSign != 0)
    MoveSubject(ctx, SubjectRef::byName(QStringLiteral("现金")), rules.cashSign * t, onSideOf(rules.cashSign, t));
  if (auto a = partnerAmount(ctx, rules, total, paid); a && partnerSubjectExists(ctx, rules)) {
    if (rules.partnerNeedsSubject) movePartnerSubject(ctx, rules, *a, 1);
    // Asked only once there is an amount to move: under OpenAmount, a total of 100 with 100 paid
    // posts without a partner.
    if (ctx.head.integer("customerid") == 0) throw Refusal(text::kEnterPartner);
    movePartner(ctx, rules, *a, 1, rules.missingPartner);
    if (!rules.partnerNeedsSubject) movePartnerSubject(ctx, rules, *a, 1);
  }
  if (auto a = accountAmount(ctx, rules, total, paid)) {
    const qint64 account = ctx.head.integer("subjectid");
    if (account == 0) throw Refusal(rules.noAccountReply);
    // MoveSubject journals under an id even when no such row exists, so TotalNonZero looks the
    // account up first and skips both move and journal when it is gone.
    if (rules.account != Rules::Account::TotalNonZero || ctx.conn.queryOne("SELECT id FROM subject WHERE id = ?", {account}))
      MoveSubject(ctx, SubjectRef::byId(account), rules.accountSign * *a, onSideOf(rules.accountSign, *a));
  }
  if (movesCounter(ctx, rules, total))
    MoveSubject(ctx, SubjectRef::byName(rules.counterSubject), rules.counterSign * t, onSideOf(rules.counterSign, t));
  QVariantMap further;
  if (rules.settles) {
    // The head's sfmoney becomes T, replacing what was loaded; paid was taken before this, so the
    // steps above used the earlier value.
    further.insert(QStringLiteral("sfmoney"), t);
    settle(ctx, t);
  }
  MarkPosted(ctx, further);
  ctx.commit();
}

// Whether a partner, account or counter part is undone can depend on the posting's journal rows,
// so these must survive until FinishReversal deletes them. Moving that call up, or deleting the
// journal earlier, could leave balances standing.
void ReverseSubjectDocument(PostingContext& ctx, const Rules& rules) {
  LoadForReversal(ctx);
  const long double total = moveLines(ctx, -rules.lineSign, false);
  const double t = static_cast<double>(total);
  // A receipt's own sfmoney is T by then; the rules read it only where the user typed it.
  const double paid = ctx.head.real("sfmoney");

  if (rules.cashSign != 0) MoveSubject(ctx, SubjectRef::byName(QStringLiteral("现金")), -rules.cashSign * t);
  if (auto a = partnerAmount(ctx, rules, total, paid); a && partnerSubjectExists(ctx, rules)) {
    movePartner(ctx, rules, *a, -1, rules.reverseMissingPartner);
    movePartnerSubject(ctx, rules, *a, -1);
  }
  if (auto a = accountAmount(ctx, rules, total, paid))
    MoveSubject(ctx, SubjectRef::byId(ctx.head.integer("subjectid")), -rules.accountSign * *a);
  if (movesCounter(ctx, rules, total)) MoveSubject(ctx, SubjectRef::byName(rules.counterSubject), -rules.counterSign * t);
  if (rules.settles) settle(ctx, -t);
  FinishReversal(ctx, rules.typeText);
}

// Each handler captures its own copy of the rules, so the vector passed in need not outlive this
// call.
void InstallSubjectDocuments(const std::vector<Rules>& types) {
  for (const Rules& rules : types)
    InstallBranches(
        rules.typeText, [rules](PostingContext& ctx) { PostSubjectDocument(ctx, rules); },
        [rules](PostingContext& ctx) { ReverseSubjectDocument(ctx, rules); });
}

}  // namespace posting
