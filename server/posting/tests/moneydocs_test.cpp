// Posting and reversal of the money documents: the line subjects, "现金", the partner's balances and
// its subject, the head's account, the settled document's skje, and the cents rules.
#include "moneyfixture.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

// Receipts and payments by partner class: the balances, xfmoney, the head fields and the subjects.
TEST_F(MoneyTest, ReceiptsAndPaymentsMoveThePartnerByItsClass) {
  struct Case {
    const char* type;
    qint64 partner;
    std::vector<double> lines;
    double yf, ys, xf, increase, decrease;
    double partnerSubject;  // 应收款 for a receipt, 应付款 for a payment
    double bankMove;        // the lines' bank account, all lines on it
  };
  const std::vector<Case> cases{
      {"收款单", retail, {500}, 0, -500, 500, 0, 500, -500, 500},
      {"收款单", wholesale, {120, 80}, 0, -200, 200, 0, 200, -200, 200},
      // From a supplier: its payable rises and 应收款 still falls.
      {"收款单", supplier, {60}, 60, 0, 0, 60, 0, -60, 60},
      {"付款单", supplier, {300, 500}, -800, 0, 0, 0, 800, -800, -800},
      {"付款单", retail, {40}, 0, 40, -40, 40, 0, -40, -40},
      // Another class: no balance and no head field, the subject still moves.
      {"收款单", other, {70}, 0, 0, 0, 0, 0, -70, 70},
      {"付款单", other, {90}, 0, 0, 0, 0, 0, -90, -90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.partner));
    // Taken before the document is created and posted, since it is the state that the reversal at
    // the end of the case is compared with.
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const bool receipt = QString(c.type) == "收款单";
    const qint64 partnerSubject = receipt ? receivable() : payable();
    // The cases share one set of books, so balances are read before posting and checked as
    // differences, not as end values.
    const double was = ljmoney(partnerSubject), bankWas = ljmoney(bank);
    const double yf = balance(c.partner, "yfmoney"), ys = balance(c.partner, "ysmoney"), xf = balance(c.partner, "xfmoney");
    double total = 0;
    // linesOn also fills total with the sum of the lines, so it has to run before total is used in
    // the checks below.
    const std::vector<SubjectLine> lines = linesOn(bank, c.lines, total);
    const qint64 id = doc(c.type, {{"customerid", c.partner}}, lines);
    ASSERT_EQ(post(id), "true");
    EXPECT_DOUBLE_EQ(balance(c.partner, "yfmoney") - yf, c.yf);
    EXPECT_DOUBLE_EQ(balance(c.partner, "ysmoney") - ys, c.ys);
    EXPECT_DOUBLE_EQ(balance(c.partner, "xfmoney") - xf, c.xf);
    EXPECT_DOUBLE_EQ(head(id, "increase"), c.increase);
    EXPECT_DOUBLE_EQ(head(id, "decrease"), c.decrease);
    // The head was created without sfmoney; posting writes the line total there, for example 300 +
    // 500 = 800 for the supplier payment.
    EXPECT_DOUBLE_EQ(head(id, "sfmoney"), total);
    EXPECT_DOUBLE_EQ(ljmoney(partnerSubject) - was, c.partnerSubject);
    // The partner subject is journalled in jsmoney for receipts and payments alike, as a positive
    // amount although the subject's ljmoney falls.
    EXPECT_DOUBLE_EQ(journal(id, partnerSubject, "jsmoney"), total);
    EXPECT_DOUBLE_EQ(ljmoney(bank) - bankWas, c.bankMove);
    // The bank side depends on the direction: a receipt enters zjmoney and raises the account, a
    // payment enters jsmoney and lowers it. The amount is positive in both columns.
    EXPECT_DOUBLE_EQ(journal(id, bank, receipt ? "zjmoney" : "jsmoney"), total);
    // One row per line plus one for the partner subject. Lines on the same account are not merged,
    // so the payment of 300 and 500 gives three rows.
    EXPECT_EQ(journalRows(id), static_cast<qint64>(c.lines.size()) + 1);
    EXPECT_EQ(ifcheck(id), "true");
    expectReversedClean(id, before);
  }
}

// Expenses and other income: the line subjects, "现金", the open amount D and the account part.
TEST_F(MoneyTest, ExpensesAndIncomeMoveTheirCounterEntries) {
  // T is the sum of the lines and D = T - sf is the part left open. For "expense part paid", T =
  // 150 and sf = 100 give D = 50: the supplier's yfmoney, increase and 应付款 each rise by 50, while
  // the bank falls by the 100 paid.
  struct Case {
    const char* name;
    const char* type;
    qint64 partner;
    double sf;
    bool account;
    std::vector<double> lines;
    double yf, ys, increase, decrease;
    double partnerSubject;  // 应付款 (一般费用单) or 应收款 (其它收入单)
    double accountMove, cashMove;
  };
  // The partner's class decides which balance takes D and with which sign. An expense raises a
  // supplier's yfmoney but lowers a customer's ysmoney; other income does the opposite, raising
  // ysmoney or lowering yfmoney. A fall is shown as a positive decrease on the head.
  const std::vector<Case> cases{
      {"cash expense", "现金费用单", 0, 0, false, {100, 50}, 0, 0, 0, 0, 0, 0, -150},
      {"expense paid in full, no partner", "一般费用单", 0, 150, true, {100, 50}, 0, 0, 0, 0, 0, -150, 0},
      {"expense owed to a supplier", "一般费用单", supplier, 0, false, {100, 50}, 150, 0, 150, 0, 150, 0, 0},
      {"expense part paid", "一般费用单", supplier, 100, true, {150}, 50, 0, 50, 0, 50, -100, 0},
      // A customer's receivable falls, 应付款 still rises.
      {"expense for a customer", "一般费用单", retail, 0, false, {80}, 0, -80, 0, 80, 80, 0, 0},
      // Paid above T: D is negative and lands signed in increase.
      {"expense overpaid", "一般费用单", supplier, 200, true, {150}, -50, 0, -50, 0, -50, -200, 0},
      // A negative amount paid needs the account and raises it.
      {"expense refunded", "一般费用单", supplier, -20, true, {100}, 120, 0, 120, 0, 120, 20, 0},
      {"expense, other class", "一般费用单", other, 0, false, {30}, 0, 0, 0, 0, 30, 0, 0},
      {"income owed by a customer", "其它收入单", wholesale, 0, false, {300}, 0, 300, 300, 0, 300, 0, 0},
      {"income part received", "其它收入单", wholesale, 100, true, {300}, 0, 200, 200, 0, 200, 100, 0},
      {"income from a supplier", "其它收入单", supplier, 0, false, {50}, -50, 0, 0, 50, 50, 0, 0},
      // A negative amount received needs no account; D exceeds T.
      {"income, negative received", "其它收入单", wholesale, -10, false, {50}, 0, 60, 60, 0, 60, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const bool income = QString(c.type) == "其它收入单";
    const qint64 item = income ? rebate : rent, partnerSubject = income ? receivable() : payable();
    const double itemWas = ljmoney(item), subjectWas = ljmoney(partnerSubject), bankWas = ljmoney(bank),
                 cashWas = ljmoney(cash);
    const Balances partnerWas = balancesOf(c.partner);
    double total = 0;
    const std::vector<SubjectLine> lines = linesOn(item, c.lines, total);
    QVariantMap h{{"customerid", c.partner}, {"sfmoney", c.sf}};
    // Without an account the key is left out of the head entirely, which is how the cases with
    // nothing paid, or a negative amount received, show that posting does not ask for one.
    if (c.account) h.insert("subjectid", bank);
    const qint64 id = doc(c.type, h, lines);
    ASSERT_EQ(post(id), "true");
    EXPECT_DOUBLE_EQ(ljmoney(item) - itemWas, total);
    // Compared with the earlier ljmoney, so this also relies on bymoney and ljmoney being equal
    // for the item before posting.
    EXPECT_DOUBLE_EQ(bymoney(item) - itemWas, total);
    EXPECT_DOUBLE_EQ(journal(id, item, "zjmoney"), total);
    expectPartnerMoved(id, c.partner, partnerWas, c.yf, c.ys, c.increase, c.decrease);
    EXPECT_DOUBLE_EQ(ljmoney(partnerSubject) - subjectWas, c.partnerSubject);
    // Here the partner subject is journalled in zjmoney with its sign, unlike on receipts and
    // payments: the overpaid expense records -50.
    EXPECT_DOUBLE_EQ(journal(id, partnerSubject, "zjmoney"), c.partnerSubject);
    EXPECT_DOUBLE_EQ(ljmoney(bank) - bankWas, c.accountMove);
    EXPECT_DOUBLE_EQ(ljmoney(cash) - cashWas, c.cashMove);
    // A fall in cash is journalled as a positive jsmoney, so -150 is expected as 150. Cases that
    // leave cash alone expect zero.
    EXPECT_DOUBLE_EQ(journal(id, cash, "jsmoney"), -c.cashMove);
    expectReversedClean(id, before);
  }
}

// A cash expense lowers "现金" by T for every document, T = 0 included (one journal row of 0).
TEST_F(MoneyTest, CashExpenseOfNothingStillJournalsCash) {
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 id = doc("现金费用单", {}, {{rent, 25}, {power, -25}});
  ASSERT_EQ(post(id), "true");
  // Counts rows instead of summing them, because a sum of 0 could not tell a journalled zero from
  // a missing row.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = ?", {id, cash}), 1);
  EXPECT_DOUBLE_EQ(ljmoney(rent), 25);
  EXPECT_DOUBLE_EQ(ljmoney(power), -25);
  EXPECT_DOUBLE_EQ(journal(id, power, "zjmoney"), -25);
  expectReversedClean(id, before);
}

TEST_F(MoneyTest, CashTransfersMoveTheReceivingAndPayingAccounts) {
  struct Case {
    const char* name;
    qint64 paying;
    std::vector<SubjectLine> lines;
    double cashMove, bankMove, bank2Move;
  };
  // Each line raises its own account and the paying account falls by the line total. When the bank
  // pays into itself it gains 50 and loses 50 + 20 = 70, a net -20, while cash gains 20.
  const std::vector<Case> cases{
      {"bank pays into cash", bank, {{cash, 300}}, 300, -300, 0},
      {"two receiving lines", bank, {{cash, 100}, {bank2, 200}}, 100, -300, 200},
      {"pays into itself", bank, {{bank, 50}, {cash, 20}}, 20, -20, 0},
      {"sums to nothing, no paying account", 0, {{cash, 40}, {bank2, -40}}, 40, 0, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const double cashWas = ljmoney(cash), bankWas = ljmoney(bank), bank2Was = ljmoney(bank2);
    const qint64 id = doc("提现/存现/转帐单", {{"subjectid", c.paying}}, c.lines);
    ASSERT_EQ(post(id), "true");
    EXPECT_DOUBLE_EQ(ljmoney(cash) - cashWas, c.cashMove);
    EXPECT_DOUBLE_EQ(ljmoney(bank) - bankWas, c.bankMove);
    EXPECT_DOUBLE_EQ(ljmoney(bank2) - bank2Was, c.bank2Move);
    if (c.paying) {
      // The paying account is the one row with jsmoney set; receiving lines leave it NULL. This
      // holds for the bank paying into itself too, so its receipt and its payment stay separate
      // rows.
      EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND jsmoney IS NOT NULL", {id}), 1);
    }
    expectReversedClean(id, before);
  }
}

// Amounts typed in cents against a binary line total.
TEST_F(MoneyTest, CentsDecideSettledInFullAndAboveZero) {
  {
    SCOPED_TRACE("10.10 + 20.20 paid 30.30, no partner");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    // The lines add up to 30.299999999999997, a hair under the 30.30 paid. Compared as raw
    // doubles, D would not be 0 and the missing partner would cause a refusal.
    const qint64 id = doc("一般费用单", {{"sfmoney", 30.30}, {"subjectid", bank}}, {{rent, 10.10}, {power, 20.20}});
    ASSERT_EQ(post(id), "true");
    // Exact zeros are expected, so that no rounding residue of D reaches the head, the journal or
    // the subject.
    EXPECT_EQ(head(id, "increase"), 0);
    EXPECT_EQ(head(id, "decrease"), 0);
    EXPECT_EQ(journal(id, payable(), "zjmoney"), 0);
    EXPECT_EQ(ljmoney(payable()), 0);
    EXPECT_DOUBLE_EQ(ljmoney(bank), -30.30);
    expectReversedClean(id, before);
  }
  {
    SCOPED_TRACE("the same with a partner: increase stays 0");
    const qint64 id =
        doc("一般费用单", {{"customerid", supplier}, {"sfmoney", 30.30}, {"subjectid", bank}}, {{rent, 10.10}, {power, 20.20}});
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(head(id, "increase"), 0);
    EXPECT_EQ(head(id, "decrease"), 0);
    EXPECT_EQ(balance(supplier, "yfmoney"), 0);
  }
  {
    SCOPED_TRACE("paid 30.00: D = 0.30");
    const qint64 id =
        doc("一般费用单", {{"customerid", wholesale}, {"sfmoney", 30.00}, {"subjectid", bank}}, {{rent, 10.10}, {power, 20.20}});
    ASSERT_EQ(post(id), "true");
    // Subtracting 30.00 from the binary sum gives about 0.29999999999999716, too far from 0.30 for
    // EXPECT_DOUBLE_EQ, hence the explicit tolerance.
    EXPECT_NEAR(head(id, "decrease"), 0.30, 1e-9);
    EXPECT_NEAR(balance(wholesale, "ysmoney"), -0.30, 1e-9);
  }
  {
    SCOPED_TRACE("transfer lines 0.10 + 0.20 - 0.30: no paying account");
    // In doubles this sum is about 5.6e-17, which is above zero. Counted in cents it is 0, so the
    // transfer posts without a paying account.
    const qint64 id = doc("提现/存现/转帐单", {}, {{cash, 0.10}, {cash, 0.20}, {bank2, -0.30}});
    ASSERT_EQ(post(id), "true");
    // One row for each line and none for a paying account.
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {id}), 3);
  }
  {
    SCOPED_TRACE("receipt lines 0.10 + 0.20 - 0.30: no partner");
    // The same tiny positive sum on a receipt, where a total above zero would require a partner.
    const qint64 id = doc("收款单", {}, {{cash, 0.10}, {cash, 0.20}, {cash, -0.30}});
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(journal(id, receivable(), "jsmoney"), 0);
  }
}

// Lines that sum to 0 or less: no partner needed, nothing on the partner side, but sfmoney and skje move.
TEST_F(MoneyTest, ReceiptOfNothingStillSettles) {
  const qint64 sale = doc("批发单", {{"customerid", wholesale}, {"cjmoney", 500.0}, {"skje", 50.0}}, {});
  // Taken after the sale is created, so the sale with its skje of 50 belongs to the state the
  // reversal must bring back.
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 id = doc("付款单", {{"ysdjid", sale}}, {{bank, 30}, {bank2, -50}});
  ASSERT_EQ(post(id), "true");
  EXPECT_DOUBLE_EQ(head(id, "sfmoney"), -20);
  // The lines total 30 - 50 = -20 and that is added to skje with its sign: 50 - 20 = 30.
  EXPECT_DOUBLE_EQ(head(sale, "skje"), 30);
  EXPECT_EQ(ljmoney(payable()), 0);
  expectReversedClean(id, before);
  // expectReversedClean has reversed the payment by now, so the 20 taken from skje is back.
  EXPECT_DOUBLE_EQ(head(sale, "skje"), 50);
}

TEST_F(MoneyTest, TwoReceiptsSettleOneSale) {
  const qint64 sale = doc("批发单", {{"customerid", wholesale}, {"cjmoney", 500.0}}, {});
  const qint64 first = doc("收款单", {{"customerid", wholesale}, {"ysdjid", sale}}, {{cash, 100}});
  const qint64 second = doc("收款单", {{"customerid", wholesale}, {"ysdjid", sale}}, {{bank, 200}});
  // An id that names no document is no failure.
  const qint64 stray = doc("收款单", {{"customerid", wholesale}, {"ysdjid", 9999}}, {{bank, 5}});
  ASSERT_EQ(post(first), "true");
  ASSERT_EQ(post(second), "true");
  ASSERT_EQ(post(stray), "true");
  EXPECT_DOUBLE_EQ(head(sale, "skje"), 300);
  // The stray receipt settles no sale but still moves the partner: -(100 + 200 + 5) = -305. The
  // sale itself is never posted here, so its 500 is not in the balance.
  EXPECT_DOUBLE_EQ(balance(wholesale, "ysmoney"), -305);
  // Reversal takes back this receipt's own 100 and leaves the second receipt's 200 on the sale.
  ASSERT_EQ(reverse(first), "true");
  EXPECT_DOUBLE_EQ(head(sale, "skje"), 200);
  EXPECT_DOUBLE_EQ(balance(wholesale, "ysmoney"), -205);
}

TEST_F(MoneyTest, RefusalsChangeNothing) {
  struct Case {
    const char* type;
    QVariantMap head;
    bool lines;
    QString reply;
  };
  // Some rows break two rules at once and so fix the order of the checks. An expense without lines
  // or partner is refused for its lines, and one with an unknown partner and no account is refused
  // for the partner.
  const std::vector<Case> cases{
      {"收款单", {{"customerid", retail}}, false, "请录入收款帐户。"},
      {"付款单", {{"customerid", supplier}}, false, "请录入付款帐户。"},
      {"现金费用单", {}, false, "请录入费用项目。"},
      {"一般费用单", {{"sfmoney", 10.0}, {"subjectid", bank}}, false, "请录入费用项目。"},
      {"其它收入单", {}, false, "请录入其它收入项目。"},
      {"提现/存现/转帐单", {{"subjectid", bank}}, false, "请录入收款帐户。"},
      {"收款单", {}, true, text::kEnterPartner},
      {"付款单", {{"customerid", 9999}}, true, text::kPartnerMissing},
      {"一般费用单", {{"sfmoney", 5.0}, {"subjectid", bank}}, true, text::kEnterPartner},
      {"一般费用单", {{"customerid", 9999}, {"sfmoney", 5.0}}, true, text::kPartnerMissing},
      {"一般费用单", {{"customerid", supplier}, {"sfmoney", 5.0}}, true, text::kEnterPaymentSubject},
      {"其它收入单", {{"customerid", wholesale}, {"sfmoney", 5.0}}, true, text::kEnterReceiptSubject},
      {"提现/存现/转帐单", {}, true, text::kEnterPaymentSubject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.reply.toStdString());
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    // The two lines total 20, so an expense with sfmoney 5 leaves 15 open and needs a partner.
    // Paid in full, it would not.
    const qint64 id = doc(c.type, c.head, c.lines ? std::vector<SubjectLine>{{rent, 10}, {cash, 10}} : std::vector<SubjectLine>{});
    EXPECT_EQ(post(id), c.reply);
    expectUntouched(id, before);
    // A refused receipt must not have its total of 20 written to the head; a key absent from the
    // case's map reads as 0.
    EXPECT_DOUBLE_EQ(head(id, "sfmoney"), c.head.value("sfmoney").toDouble());
  }
}

TEST_F(MoneyTest, ReversalRefusals) {
  {
    SCOPED_TRACE("partner gone before a receipt's reversal");
    const qint64 id = doc("收款单", {{"customerid", retail}}, {{cash, 10}});
    ASSERT_EQ(post(id), "true");
    // Changed directly in the table after posting, so the head points to a partner that does not
    // exist while the receipt's own entries stay in place.
    books.db().exec("UPDATE maincheck SET customerid = 9999 WHERE id = ?", {id});
    // The baseline is the posted state, so an empty comparison below means the refused reversal
    // undid nothing.
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    EXPECT_EQ(reverse(id), "此往来单位尚未录入，请先录入再审核。");
    EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
    EXPECT_EQ(journalRows(id), 2);
  }
  {
    SCOPED_TRACE("dated before the open month");
    const qint64 id = doc("现金费用单", {}, {{rent, 10}});
    ASSERT_EQ(post(id), "true");
    // Posted with an acceptable date first, then moved back, so that the refusal comes from the
    // reversal and not from posting.
    books.db().exec("UPDATE maincheck SET rq = '2023-12-31' WHERE id = ?", {id});
    EXPECT_EQ(reverse(id), text::kReverseBeforeMonthStart);
    EXPECT_EQ(journalRows(id), 2);
    EXPECT_DOUBLE_EQ(ljmoney(rent), 10);
  }
}

// A missing system subject leaves its move out; the partner still moves; a line subject that no
// row carries is journalled under its id.
TEST_F(MoneyTest, MissingSubjectsMoveNothing) {
  // Renaming hides the subjects from a lookup by name while their rows and ids stay in the table.
  books.db().exec("UPDATE subject SET name = '旧应付款' WHERE name = '应付款'");
  books.db().exec("UPDATE subject SET name = '旧现金' WHERE name = '现金'");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 expense = doc("一般费用单", {{"customerid", supplier}}, {{rent, 70}});
  ASSERT_EQ(post(expense), "true");
  EXPECT_DOUBLE_EQ(balance(supplier, "yfmoney"), 70);
  // The row for rent alone; with 应付款 present there would be a second one.
  EXPECT_EQ(journalRows(expense), 1);
  const qint64 cashDoc = doc("现金费用单", {}, {{rent, 5}});
  ASSERT_EQ(post(cashDoc), "true");
  EXPECT_EQ(journalRows(cashDoc), 1);
  ASSERT_EQ(reverse(cashDoc), "true");
  ASSERT_EQ(reverse(expense), "true");
  // The snapshot predates both documents, so both have to be reversed before this comparison can
  // hold.
  expectRestored(before, expense);
}

}  // namespace
