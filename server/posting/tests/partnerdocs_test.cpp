// Posting and reversal of the receivable and payable adjustments and of the fixed-asset purchases
// and sales: the line subjects, the partner's balance and its subject, the head's account and the
// head's increase or decrease, the refusals and the cents rules.
#include "moneyfixture.h"
#include "server/posting/messages.h"
#include "server/posting/partnerdocs.h"

using namespace posting;
using namespace postingtest;

namespace {

class PartnerDocumentsTest : public MoneyTest {
 protected:
  static void SetUpTestSuite() {
    MoneyTest::SetUpTestSuite();
    InstallPartnerAndAssetBranches();
  }
  qint64 computer = books.addSubject("电脑", "/资产类/固定资产合计/电脑");
  qint64 counter = books.addSubject("柜台", "/资产类/固定资产合计/柜台");

  double partnerSubjectOf(const QString& type) {
    return ljmoney(type.startsWith("应收") || type == "固定资产变卖单" ? receivable() : payable());
  }
  qint64 partnerSubjectIdOf(const QString& type) {
    return type.startsWith("应收") || type == "固定资产变卖单" ? receivable() : payable();
  }
};

// The four adjustments share one table: each line subject rises, the partner subject moves by ±T and
// the partner's balance by its class, the head field the type names taking T with its sign.
TEST_F(PartnerDocumentsTest, AdjustmentsMoveThePartnerAndItsSubject) {
  struct Case {
    const char* type;
    qint64 partner;
    std::vector<double> lines;
    double yf, ys, increase, decrease;
    double partnerSubject;
    const char* side;  // the partner subject's journal side
    double journal;
  };
  const std::vector<Case> cases{
      {"应收款减少单", wholesale, {50}, 0, -50, 0, 50, -50, "jsmoney", 50},
      {"应收款增加单", retail, {30, 15}, 0, 45, 45, 0, 45, "zjmoney", 45},
      // A supplier's payable moves where the type names a receivable.
      {"应收款增加单", supplier, {30}, -30, 0, 0, 30, 30, "zjmoney", 30},
      {"应付款增加单", supplier, {120}, 120, 0, 120, 0, 120, "zjmoney", 120},
      {"应付款减少单", supplier, {80}, -80, 0, 0, 80, -80, "jsmoney", 80},
      {"应付款减少单", retail, {40}, 0, 40, 40, 0, -40, "jsmoney", 40},
      // A negative total: the subject, the balance and the head field take it with its sign.
      {"应收款减少单", wholesale, {-20}, 0, 20, 0, -20, 20, "jsmoney", -20},
      // Another class: no balance and no head field, the subject still moves.
      {"应付款增加单", other, {70}, 0, 0, 0, 0, 70, "zjmoney", 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.partner));
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 item = QString(c.type).endsWith("减少单") == QString(c.type).startsWith("应收") ? rent : rebate;
    const double itemWas = ljmoney(item), subjectWas = partnerSubjectOf(c.type);
    const Balances partnerWas = balancesOf(c.partner);
    double total = 0;
    const std::vector<SubjectLine> lines = linesOn(item, c.lines, total);
    const qint64 id = doc(c.type, {{"customerid", c.partner}}, lines);
    ASSERT_EQ(post(id), "true");
    EXPECT_DOUBLE_EQ(ljmoney(item) - itemWas, total);
    EXPECT_DOUBLE_EQ(journal(id, item, "zjmoney"), total);
    expectPartnerMoved(id, c.partner, partnerWas, c.yf, c.ys, c.increase, c.decrease);
    EXPECT_DOUBLE_EQ(partnerSubjectOf(c.type) - subjectWas, c.partnerSubject);
    EXPECT_DOUBLE_EQ(journal(id, partnerSubjectIdOf(c.type), c.side), c.journal);
    EXPECT_EQ(journalRows(id), static_cast<qint64>(c.lines.size()) + 1);
    expectReversedClean(id, before);
  }
}

// Fixed-asset purchases and sales: the asset lines on the type's side, the open amount to the partner
// and to 应付款 or 应收款 on the side of its sign, the amount paid or received through the account.
TEST_F(PartnerDocumentsTest, FixedAssetsBookTheOpenAmountAndTheAccount) {
  struct Case {
    const char* name;
    const char* type;
    qint64 partner;
    double sf;
    bool account;
    std::vector<double> lines;
    double yf, ys, increase, decrease;
    double partnerSubject;
    const char* side;  // the open amount's journal side; nullptr: no journal row
    double journal;
    double bankMove;
  };
  const std::vector<Case> cases{
      {"bought for cash, no partner", "固定资产购置单", 0, 1000, true, {600, 400}, 0, 0, 0, 0, 0, nullptr, 0, -1000},
      {"bought on credit", "固定资产购置单", supplier, 0, false, {1000}, 1000, 0, 1000, 0, 1000, "zjmoney", 1000, 0},
      {"bought, part paid", "固定资产购置单", supplier, 400, true, {1000}, 600, 0, 600, 0, 600, "zjmoney", 600, -400},
      // Paid above the lines: the open amount is negative, lands in increase, journalled as a decrease.
      {"bought, overpaid", "固定资产购置单", supplier, 1200, true, {1000}, -200, 0, -200, 0, -200, "jsmoney", 200, -1200},
      // From a retail customer: its receivable falls, 应付款 still rises.
      {"bought from a customer", "固定资产购置单", retail, 0, false, {300}, 0, -300, 0, 300, 300, "zjmoney", 300, 0},
      {"sold, part received", "固定资产变卖单", wholesale, 200, true, {500}, 0, 300, 300, 0, 300, "zjmoney", 300, 200},
      {"sold to a supplier", "固定资产变卖单", supplier, 0, false, {500}, -500, 0, 0, 500, 500, "zjmoney", 500, 0},
      // A negative amount received needs no account; the open amount exceeds the lines.
      {"sold, negative received", "固定资产变卖单", wholesale, -50, false, {500}, 0, 550, 550, 0, 550, "zjmoney", 550, 0},
      {"sold, other class", "固定资产变卖单", other, 0, false, {80}, 0, 0, 0, 0, 80, "zjmoney", 80, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const bool sale = QString(c.type) == "固定资产变卖单";
    const double assetWas = ljmoney(computer), subjectWas = partnerSubjectOf(c.type), bankWas = ljmoney(bank);
    const Balances partnerWas = balancesOf(c.partner);
    double total = 0;
    const std::vector<SubjectLine> lines = linesOn(computer, c.lines, total);
    QVariantMap h{{"customerid", c.partner}, {"sfmoney", c.sf}};
    if (c.account) h.insert("subjectid", bank);
    const qint64 id = doc(c.type, h, lines);
    ASSERT_EQ(post(id), "true");
    EXPECT_DOUBLE_EQ(ljmoney(computer) - assetWas, sale ? -total : total);
    EXPECT_DOUBLE_EQ(journal(id, computer, sale ? "jsmoney" : "zjmoney"), total);
    expectPartnerMoved(id, c.partner, partnerWas, c.yf, c.ys, c.increase, c.decrease);
    EXPECT_DOUBLE_EQ(partnerSubjectOf(c.type) - subjectWas, c.partnerSubject);
    const qint64 partnerRows = books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = ?",
                                           {id, partnerSubjectIdOf(c.type)});
    EXPECT_EQ(partnerRows, c.side ? 1 : 0);
    if (c.side) {
      EXPECT_DOUBLE_EQ(journal(id, partnerSubjectIdOf(c.type), c.side), c.journal);
    }
    EXPECT_DOUBLE_EQ(ljmoney(bank) - bankWas, c.bankMove);
    if (c.account) {
      EXPECT_DOUBLE_EQ(journal(id, bank, sale ? "zjmoney" : "jsmoney"), c.sf);
    }
    expectReversedClean(id, before);
  }
}

// Amounts typed in cents against a binary line total.
TEST_F(PartnerDocumentsTest, CentsDecideSettledInFullAndNothingOwed) {
  {
    SCOPED_TRACE("asset of 1000.10 + 200.20 bought for 1200.30 in cash, no partner");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id =
        doc("固定资产购置单", {{"sfmoney", 1200.30}, {"subjectid", cash}}, {{computer, 1000.10}, {counter, 200.20}});
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(head(id, "increase"), 0);
    EXPECT_EQ(ljmoney(payable()), 0);
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = ?", {id, payable()}), 0);
    EXPECT_DOUBLE_EQ(ljmoney(cash), -1200.30);
    expectReversedClean(id, before);
  }
  {
    SCOPED_TRACE("the same with a supplier: increase stays 0");
    const qint64 id = doc("固定资产购置单", {{"customerid", supplier}, {"sfmoney", 1200.30}, {"subjectid", cash}},
                          {{computer, 1000.10}, {counter, 200.20}});
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(head(id, "increase"), 0);
    EXPECT_EQ(balance(supplier, "yfmoney"), 0);
  }
  {
    SCOPED_TRACE("received 1200.00: the open amount is 0.30");
    const qint64 id = doc("固定资产变卖单", {{"customerid", wholesale}, {"sfmoney", 1200.00}, {"subjectid", bank}},
                          {{computer, 1000.10}, {counter, 200.20}});
    ASSERT_EQ(post(id), "true");
    EXPECT_NEAR(head(id, "increase"), 0.30, 1e-9);
    EXPECT_NEAR(balance(wholesale, "ysmoney"), 0.30, 1e-9);
  }
  {
    SCOPED_TRACE("adjustment lines 0.10 + 0.20 - 0.30: no partner needed");
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const double receivableWas = ljmoney(receivable());
    const qint64 id = doc("应收款减少单", {}, {{rent, 0.10}, {rent, 0.20}, {power, -0.30}});
    ASSERT_EQ(post(id), "true");
    EXPECT_EQ(journalRows(id), 3);
    EXPECT_EQ(ljmoney(receivable()), receivableWas);
    expectReversedClean(id, before);
  }
}

TEST_F(PartnerDocumentsTest, RefusalsChangeNothing) {
  const QString unitMissing = "此往来单位尚未录入，请先录入再审核。";
  struct Case {
    const char* type;
    QVariantMap head;
    bool lines;
    QString reply;
  };
  const std::vector<Case> cases{
      {"应收款减少单", {{"customerid", wholesale}}, false, "请录入费用项目。"},
      {"应收款增加单", {{"customerid", wholesale}}, false, "请录入收入项目。"},
      {"应付款增加单", {{"customerid", supplier}}, false, "请录入费用项目。"},
      {"应付款减少单", {{"customerid", supplier}}, false, "请录入收入项目。"},
      {"固定资产购置单", {{"customerid", supplier}}, false, "请录入固定资产项目。"},
      {"固定资产变卖单", {{"customerid", supplier}}, false, "请录入固定资产项目。"},
      // The partner is tested after the line and partner subjects moved: those moves are rolled back.
      {"应收款减少单", {}, true, text::kEnterPartner},
      {"应收款减少单", {{"customerid", 9999}}, true, unitMissing},
      {"应收款增加单", {{"customerid", 9999}}, true, unitMissing},
      {"应付款增加单", {{"customerid", 9999}}, true, unitMissing},
      {"应付款减少单", {{"customerid", 9999}}, true, text::kPartnerMissing},
      {"固定资产购置单", {{"sfmoney", 5.0}, {"subjectid", bank}}, true, text::kEnterPartner},
      {"固定资产变卖单", {{"customerid", 9999}}, true, text::kPartnerMissing},
      {"固定资产购置单", {{"customerid", supplier}, {"sfmoney", 5.0}}, true, text::kEnterPaymentSubject},
      {"固定资产变卖单", {{"customerid", wholesale}, {"sfmoney", 5.0}}, true, text::kEnterReceiptSubject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.reply.toStdString());
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = doc(c.type, c.head, c.lines ? std::vector<SubjectLine>{{rent, 10}, {computer, 10}} : std::vector<SubjectLine>{});
    EXPECT_EQ(post(id), c.reply);
    expectUntouched(id, before);
  }
}

TEST_F(PartnerDocumentsTest, ReversalRefusals) {
  struct Case {
    const char* type;
    QString reply;
  };
  for (const Case& c : {Case{"应收款增加单", "此往来单位尚未录入，请先录入再审核。"}, Case{"应付款减少单", text::kPartnerMissing},
                        Case{"固定资产购置单", text::kPartnerMissing}}) {
    SCOPED_TRACE(c.type);
    const qint64 id = doc(c.type, {{"customerid", supplier}}, {{counter, 10}});
    ASSERT_EQ(post(id), "true");
    books.db().exec("UPDATE maincheck SET customerid = 9999 WHERE id = ?", {id});
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    EXPECT_EQ(reverse(id), c.reply);
    EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
    EXPECT_EQ(journalRows(id), 2);
  }
  {
    SCOPED_TRACE("dated before the open month");
    const double counterWas = ljmoney(counter);
    const qint64 id = doc("固定资产变卖单", {{"sfmoney", 10.0}, {"subjectid", bank}}, {{counter, 10}});
    ASSERT_EQ(post(id), "true");
    books.db().exec("UPDATE maincheck SET rq = '2023-12-31' WHERE id = ?", {id});
    EXPECT_EQ(reverse(id), text::kReverseBeforeMonthStart);
    EXPECT_EQ(journalRows(id), 2);
    EXPECT_DOUBLE_EQ(ljmoney(counter), counterWas - 10);
  }
}

// Without 应收款 an adjustment posts with its line subjects only and needs no partner; a fixed-asset
// sale still moves the partner. A line or head subjectid that names no subject is journalled.
TEST_F(PartnerDocumentsTest, MissingSubjectsMoveNothing) {
  books.db().exec("UPDATE subject SET name = '旧应收款' WHERE name = '应收款'");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 adjustment = doc("应收款增加单", {}, {{rebate, 60}});
  ASSERT_EQ(post(adjustment), "true");
  EXPECT_EQ(journalRows(adjustment), 1);
  EXPECT_DOUBLE_EQ(ljmoney(rebate), 60);
  const qint64 sale = doc("固定资产变卖单", {{"customerid", wholesale}, {"sfmoney", 10.0}, {"subjectid", 8888}},
                          {{computer, 40}, {7777, 5}});
  ASSERT_EQ(post(sale), "true");
  EXPECT_DOUBLE_EQ(balance(wholesale, "ysmoney"), 35);
  EXPECT_DOUBLE_EQ(head(sale, "increase"), 35);
  EXPECT_EQ(journalRows(sale), 3);  // two lines and the account, none for the missing 应收款
  EXPECT_DOUBLE_EQ(journal(sale, 7777, "jsmoney"), 5);
  EXPECT_DOUBLE_EQ(journal(sale, 8888, "zjmoney"), 10);
  ASSERT_EQ(reverse(sale), "true");
  ASSERT_EQ(reverse(adjustment), "true");
  expectRestored(before, adjustment);
}

}  // namespace
