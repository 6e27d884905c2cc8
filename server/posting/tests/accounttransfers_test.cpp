// Posting and reversal of the account transfers and of the accounting voucher: which subjects move,
// by how much, on which journal side; the head account tests; the cents rule for the counter; and
// post-then-reverse restoring every balance with a red copy of the same amounts.
#include "goodsfixture.h"
#include "server/posting/messages.h"
#include "server/posting/accounttransfers.h"

#include <map>

using namespace posting;
using namespace postingtest;

namespace {

// One subject's expected change: ljmoney and bymoney, and the journal the document wrote on it.
struct Move {
  qint64 subject;
  double move;
  double zj;  // SUM(zjmoney) of the document on the subject
  double js;  // SUM(jsmoney)
};

class AccountTransferTest : public GoodsTest {
 protected:
  static void SetUpTestSuite() {
    GoodsTest::SetUpTestSuite();
    InstallAccountTransferBranches();
  }
  qint64 truck = books.addSubject("货车", "/资产类/固定资产合计/货车");
  qint64 prepaid = books.addSubject("预付房租", "/资产类/待摊费用合计/预付房租");
  qint64 rent = books.addSubject("房租", "/费用成本类/费用合计/房租");
  qint64 power = books.addSubject("电费", "/费用成本类/费用合计/电费");
  qint64 rebate = books.addSubject("返利", "/收入成果类/其它收入合计/返利");
  qint64 depreciation = books.subjectId("固定资产折旧");
  qint64 capital = books.subjectId("期初资本");
  qint64 payable = books.subjectId("应付款");

  qint64 doc(const QString& type, qint64 account, const std::vector<SubjectLine>& lines, const char* rq = kDate) {
    return books.subjectDocument(type, {{"rq", rq}, {"subjectid", account}}, lines);
  }
  double ljmoney(qint64 s) { return books.real("SELECT ljmoney FROM subject WHERE id = ?", {s}); }
  double bymoney(qint64 s) { return books.real("SELECT bymoney FROM subject WHERE id = ?", {s}); }
  double journal(qint64 id, qint64 s, const char* side) {
    return books.real(QString("SELECT COALESCE(SUM(%1), 0) FROM subchange WHERE checkid = ? AND subjectid = ?").arg(side), {id, s});
  }

  // The named subjects moved as expected, every other subject not at all.
  void expectMoves(qint64 id, const ledger::Snapshot& before, const std::vector<Move>& moves) {
    std::map<qint64, double> expected;
    for (const Move& m : moves) {
      SCOPED_TRACE("subject " + std::to_string(m.subject));
      expected[m.subject] += m.move;
      EXPECT_NEAR(journal(id, m.subject, "zjmoney"), m.zj, 1e-9);
      EXPECT_NEAR(journal(id, m.subject, "jsmoney"), m.js, 1e-9);
    }
    for (auto it = before.subjects.cbegin(); it != before.subjects.cend(); ++it) {
      const double move = expected.count(it.key()) ? expected[it.key()] : 0;
      EXPECT_NEAR(ljmoney(it.key()) - it.value().ljmoney, move, 1e-9) << "ljmoney of subject " << it.key();
      EXPECT_NEAR(bymoney(it.key()) - it.value().bymoney, move, 1e-9) << "bymoney of subject " << it.key();
    }
  }

  // Reversed: the books as before, no journal left, and a red copy with the member's description
  // and the same lines, amounts not negated.
  void expectReversed(qint64 id, const ledger::Snapshot& before) {
    const QString rq = books.text("SELECT rq FROM maincheck WHERE id = ?", {id});
    const QString description = "红字反冲【" + rq + "】的【" + type(id) + "】";
    ASSERT_EQ(reverse(id), "true");
    expectRestored(before, id);
    EXPECT_EQ(journalRows(id), 0);
    const qint64 red = books.count("SELECT MAX(id) FROM maincheck WHERE description = ? AND ifrollback = 'true'", {description});
    ASSERT_GT(red, id) << description.toStdString();
    const char* lines = "SELECT group_concat(subjectid || ':' || je || ':' || debit || ':' || lender, ' ') FROM "
                        "(SELECT * FROM detailcheck WHERE checkid = ? ORDER BY id)";
    EXPECT_EQ(books.text(lines, {red}), books.text(lines, {id}));
  }
};

TEST_F(AccountTransferTest, MembersMoveTheirLinesAndCounter) {
  struct Case {
    const char* name;
    const char* type;
    qint64 account;
    std::vector<SubjectLine> lines;
    std::vector<Move> moves;
    qint64 journalRows;
  };
  const std::vector<Case> cases{
      {"depreciation", "固定资产折旧单", 0, {{truck, 300}}, {{truck, -300, 0, 300}, {depreciation, 300, 300, 0}}, 2},
      {"prepaid paid from the bank", "待摊费用发生单", prepaid, {{bank, 1200}}, {{bank, -1200, 0, 1200}, {prepaid, 1200, 1200, 0}}, 2},
      {"prepaid amortised", "待摊费用摊销单", prepaid, {{rent, 100}}, {{rent, 100, 100, 0}, {prepaid, -100, 0, 100}}, 2},
      {"funds spent", "资金减少单", bank, {{rent, 50}, {power, 30}}, {{rent, 50, 50, 0}, {power, 30, 30, 0}, {bank, -80, 0, 80}}, 3},
      {"funds received", "资金增加单", bank, {{rebate, 70}}, {{rebate, 70, 70, 0}, {bank, 70, 70, 0}}, 2},
      {"income to capital", "收入转期初单", 0, {{rebate, 40}}, {{rebate, -40, 0, 40}, {capital, 40, 40, 0}}, 2},
      {"expenses to capital", "费用转期初单", 0, {{rent, 60}}, {{rent, -60, 0, 60}, {capital, -60, 0, 60}}, 2},
      // The head's subjectid is not the counter of the members that name theirs.
      {"depreciation ignores the head", "固定资产折旧单", bank, {{truck, 10}}, {{truck, -10, 0, 10}, {depreciation, 10, 10, 0}}, 2},
      // Negative amounts move the other way and are journalled with their sign on the member's side.
      {"negative depreciation", "固定资产折旧单", 0, {{truck, -50}}, {{truck, 50, 0, -50}, {depreciation, -50, -50, 0}}, 2},
      {"negative total received", "资金增加单", bank, {{rebate, 30}, {rebate, -50}}, {{rebate, -20, -20, 0}, {bank, -20, -20, 0}}, 3},
      // A total of 0 moves no counter and needs no account.
      {"funds spent, nothing in total", "资金减少单", 0, {{rent, 25}, {power, -25}}, {{rent, 25, 25, 0}, {power, -25, -25, 0}}, 2},
      {"income to capital, nothing in total", "收入转期初单", 0, {{rebate, 10}, {rebate, -10}}, {{rebate, 0, 0, 0}}, 2},
      // 0.10 + 0.20 - 0.30 is not 0 in binary; in cents it is, so no paying account is asked for or moved.
      {"funds spent, cents sum to 0", "资金减少单", 0, {{rent, 0.10}, {rent, 0.20}, {power, -0.30}},
       {{rent, 0.30, 0.30, 0}, {power, -0.30, -0.30, 0}}, 3},
      {"funds received, cents sum to 0", "资金增加单", 0, {{rebate, 0.10}, {rebate, 0.20}, {rebate, -0.30}}, {{rebate, 0, 0, 0}}, 3},
      // A counter that names no row is left out; a line that names none is journalled and counted.
      {"paying account gone", "资金减少单", 9999, {{rent, 10}}, {{rent, 10, 10, 0}}, 1},
      {"prepaid account gone", "待摊费用摊销单", 9999, {{rent, 10}}, {{rent, 10, 10, 0}}, 1},
      {"line subject gone", "费用转期初单", 0, {{9999, 15}, {rent, 5}}, {{rent, -5, 0, 5}, {capital, -20, 0, 20}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = doc(c.type, c.account, c.lines);
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(ifcheck(id), "true");
    EXPECT_EQ(journalRows(id), c.journalRows);
    expectMoves(id, before, c.moves);
    expectReversed(id, before);
  }
}

TEST_F(AccountTransferTest, MemberRefusalsChangeNothing) {
  struct Case {
    const char* type;
    qint64 account;
    bool lines;
    QString reply;
  };
  const std::vector<Case> cases{
      {"固定资产折旧单", 0, false, "请录入固定资产项目。"},
      {"待摊费用发生单", prepaid, false, "请录入付款帐户。"},
      {"待摊费用摊销单", prepaid, false, "请录入费用项目。"},
      {"资金减少单", bank, false, "请录入费用项目。"},
      {"资金增加单", bank, false, "请录入收入项目。"},
      {"收入转期初单", 0, false, "请录入收入项目。"},
      {"费用转期初单", 0, false, "请录入费用项目。"},
      // The prepaid account is asked for before the lines.
      {"待摊费用发生单", 0, false, "请录入待摊费用科目。"},
      {"待摊费用摊销单", 0, false, "请录入待摊费用科目。"},
      {"待摊费用发生单", 0, true, "请录入待摊费用科目。"},
      // The funds' account only after the lines, when their total is not 0: nothing of the lines stays.
      {"资金减少单", 0, true, "请录入付款帐户。"},
      {"资金增加单", 0, true, "请录入收款帐户。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.reply.toStdString());
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = doc(c.type, c.account, c.lines ? std::vector<SubjectLine>{{rent, 10}, {bank, 5}} : std::vector<SubjectLine>{});
    EXPECT_EQ(post(id), c.reply);
    expectUntouched(id, before);
  }
}

// Without "期初资本" a transfer to capital still moves its lines; opening amounts never move.
TEST_F(AccountTransferTest, CapitalTransfersWithoutCapitalAndOpeningAmounts) {
  books.db().exec("UPDATE subject SET qcmoney = 500, ljmoney = 500 WHERE id IN (?, ?)", {rebate, capital});
  {
    SCOPED_TRACE("opening amounts");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = doc("收入转期初单", 0, {{rebate, 40}});
    ASSERT_EQ(post(id), "true");
    EXPECT_DOUBLE_EQ(ljmoney(rebate), 460);
    EXPECT_DOUBLE_EQ(ljmoney(capital), 540);
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM subject WHERE qcmoney = 500"), 2);
    EXPECT_DOUBLE_EQ(books.real("SELECT SUM(qcmoney) FROM subject"), 1000);
    expectReversed(id, before);
  }
  books.db().exec("UPDATE subject SET name = '旧期初资本' WHERE id = ?", {capital});
  for (const char* type : {"收入转期初单", "费用转期初单"}) {
    SCOPED_TRACE(type);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = doc(type, 0, {{QString(type) == "收入转期初单" ? rebate : rent, 40}});
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(journalRows(id), 1);
    expectMoves(id, before, {{QString(type) == "收入转期初单" ? rebate : rent, -40, 0, 40}});
    expectReversed(id, before);
  }
}

TEST_F(AccountTransferTest, VoucherMovesEachSubjectByItsClass) {
  struct Case {
    const char* name;
    std::vector<SubjectLine> lines;  // subject, je, debit, lender
    std::vector<Move> moves;
  };
  const std::vector<Case> cases{
      {"asset debit", {{bank, 0, 100, 0}}, {{bank, 100, 100, 0}}},
      {"liability debit", {{payable, 0, 100, 0}}, {{payable, -100, 0, 100}}},
      {"liability credit", {{payable, 0, 0, 30}}, {{payable, 30, 30, 0}}},
      {"expense debit less credit", {{rent, 0, 40, 10}}, {{rent, 30, 30, 0}}},
      {"income and capital credit", {{rebate, 0, 0, 25}, {capital, 0, 0, 5}}, {{rebate, 25, 25, 0}, {capital, 5, 5, 0}}},
      {"fixed asset credit", {{truck, 0, 0, 60}}, {{truck, -60, 0, 60}}},
      // m = 0 journals jsmoney 0.
      {"equal debit and credit", {{bank, 0, 20, 20}}, {{bank, 0, 0, 0}}},
      // No subject: no class, no movement, a journal row of jsmoney 0 under the id.
      {"subject gone", {{9999, 0, 50, 0}, {bank, 0, 50, 0}}, {{9999, 0, 0, 0}, {bank, 50, 50, 0}}},
      // The server does not ask for balance.
      {"unbalanced", {{bank, 0, 100, 0}, {payable, 0, 0, 40}}, {{bank, 100, 100, 0}, {payable, 40, 40, 0}}},
      {"balanced", {{bank, 0, 0.10, 0}, {cash, 0, 0.20, 0}, {payable, 0, 0, 0.30}},
       {{bank, 0.10, 0.10, 0}, {cash, 0.20, 0.20, 0}, {payable, 0.30, 0.30, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = doc("会计凭证", 0, c.lines);
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(journalRows(id), static_cast<qint64>(c.lines.size()));
    // Every line's row carries one side only.
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND (zjmoney IS NULL) = (jsmoney IS NULL)", {id}), 0);
    expectMoves(id, before, c.moves);
    expectReversed(id, before);
  }
  // A line that moves nothing is journalled on jsmoney, as 0.
  const qint64 id = doc("会计凭证", 0, {{bank, 0, 20, 20}, {9999, 0, 5, 0}});
  ASSERT_EQ(post(id), "true");
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND jsmoney = 0 AND zjmoney IS NULL", {id}), 2);
}

TEST_F(AccountTransferTest, VoucherReversalHasItsOwnDateMessage) {
  const qint64 earlier = doc("会计凭证", 0, {{rent, 0, 30, 0}, {cash, 0, 0, 30}}, "2024-01-01");
  ASSERT_EQ(post(earlier), "true");
  // A month opened meanwhile: the voucher now lies a day before it.
  books.db().exec("UPDATE maincheck SET rq = '2023-12-31' WHERE id = ?", {earlier});
  const ledger::Snapshot posted = ledger::TakeSnapshot(books.db());
  EXPECT_EQ(reverse(earlier), "本会计凭证的日期小于本月的起始日期，不能进行红字反冲。");
  EXPECT_TRUE(ledger::CompareRestored(books.db(), posted, 0).isEmpty());
  EXPECT_EQ(journalRows(earlier), 2);
  EXPECT_NE(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {earlier}), "true");
  EXPECT_DOUBLE_EQ(ljmoney(rent), 30);
  // The first day of the open month passes.
  const qint64 first = doc("会计凭证", 0, {{bank, 0, 100, 0}, {payable, 0, 0, 100}}, "2024-01-01");
  ASSERT_EQ(post(first), "true");
  expectReversed(first, posted);
}

}  // namespace
