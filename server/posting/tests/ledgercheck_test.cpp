// The ledger checker on a mix of postings and reversals, and on books that were tampered with.
#include "fixture.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/shcheck.h"

#include <gtest/gtest.h>

using namespace posting;
using postingtest::Books;

namespace {

// Gives each test fresh books with the same twelve rounds of purchases and losses, part of them
// reversed, so the expected counts below follow from the loop in SetUp.
class LedgerCheckTest : public ::testing::Test {
 protected:
  // Declared first because the initialisers of the members below call it, and members are
  // initialised in the order of declaration.
  Books books;
  qint64 shop = books.store("总店");
  qint64 branch = books.store("分店");
  qint64 a = books.goods("镜架甲", 30);
  qint64 b = books.goods("镜片乙", 12);
  qint64 supplier = books.partner("眼镜厂", "/供货商/华东");

  static void SetUpTestSuite() { postingtest::InstallTestBranches(); }

  QString call(const QString& type, qint64 id, const QString& action) {
    return shcheck(books.db(), PostRequest{type, QString::number(id), action, "", "超级用户", "2024-01-20"});
  }

  // Purchases into both stores, losses at average cost, some of each reversed, each reversal
  // checked against the books as they were before its posting.
  void SetUp() override {
    books.openMonth();
    // Each store opens with 3 pieces of each goods worth 30.30.
    for (qint64 s : {shop, branch})
      for (qint64 g : {a, b}) books.stock(s, g, 3, 3 * 10.10);
    // Odd rounds go to shop, even ones to branch. Rounds 1, 5 and 9 reverse the loss only; 3, 7
    // and 11 reverse the loss and the purchase. So 9 purchases stay posted, and 6 losses, all of
    // them in branch.
    for (int i = 0; i < 12; ++i) {
      const qint64 store = i % 2 ? shop : branch;
      // Amounts grow with the round, so that average costs rarely come out even. Round 0 has lines
      // of 10.10 and 0.60 and an agreed total of 9.70, 1 less than their sum.
      const double je1 = 10.10 * (i + 1), je2 = 0.30 * (i + 2);
      const qint64 in = books.document("进货单", {{"jhstoreid", store}, {"customerid", supplier}, {"cjmoney", je1 + je2 - 1},
                                                   {"sfmoney", i % 3 ? 5.0 : 0.0}, {"subjectid", books.subjectId("现金")}},
                                       {{a, 1.5 + i, je1}, {b, 2, je2}});
      // Taken when the purchase is already drafted but not posted, so the comparison after the
      // reversals sees only what posting and reversing moved.
      const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
      ASSERT_EQ(call("进货单", in, "审核"), "true");
      const qint64 out = books.document("报损单", {{"chstoreid", store}}, {{a, 1.25, 0}, {b, 0.5, 0}});
      ASSERT_EQ(call("报损单", out, "审核"), "true");
      if (i % 4 == 1) {
        ASSERT_EQ(call("报损单", out, "反冲"), "true");
      }
      if (i % 4 == 3) {
        // Last posted, first reversed: the snapshot is older than both documents, so the books can
        // match it only once the loss is taken back as well as the purchase.
        ASSERT_EQ(call("报损单", out, "反冲"), "true");
        ASSERT_EQ(call("进货单", in, "反冲"), "true");
        EXPECT_TRUE(ledger::CompareRestored(books.db(), before, in).isEmpty())
            << ledger::CompareRestored(books.db(), before, in).join("\n").toStdString();
      }
    }
  }
};

TEST_F(LedgerCheckTest, BooksOfPostingsAndReversalsAgree) {
  const QStringList findings = ledger::CheckLedger(books.db());
  EXPECT_TRUE(findings.isEmpty()) << findings.join("\n").toStdString();
  // The posting kept the month's, the quarter's and the year's sums; the reversals took theirs off again.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM movesum WHERE span = 12 AND djtype = '进货单'"), 4);
  // Two stores times two goods make 4 rows, and each pair keeps at least one purchase that was not
  // reversed.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM movesum WHERE span = 3 AND djtype = '进货单'"), 4);
  // Sums the lines instead of counting rows, since every loss in shop was reversed. The 6 losses
  // left in branch have 2 lines each, which gives 12 in each span.
  for (const char* span : {"1", "3", "12"})
    EXPECT_EQ(books.count(QStringLiteral("SELECT SUM(lines) FROM movesum WHERE span = %1 AND djtype = '报损单'").arg(span)), 2 * 6) << span;
  // Makes sure that the setup did reverse documents; without any, the empty findings above would
  // say nothing about reversals.
  EXPECT_GT(books.count("SELECT COUNT(*) FROM maincheck WHERE description LIKE '红字反冲【%'"), 0);
  EXPECT_FALSE(ledger::Exceptions().isEmpty());
}

TEST_F(LedgerCheckTest, TamperedBooksAreFound) {
  struct Case {
    const char* what;
    const char* sql;
    const char* finding;
  };
  // Each finding is a fragment to look for, not the whole text. The differences read as sum less
  // lines: ckmoney raised by 0.01 in the sum gives 0.01, while a line's number raised by 2 behind
  // the sum gives -2.
  const Case cases[] = {
      {"stock quantity", "UPDATE storegoods SET kcnumber = kcnumber + 1 WHERE id = 1", "kcnumber"},
      {"stock value", "UPDATE storegoods SET kcmoney = kcmoney + 0.01 WHERE id = 2", "kcmoney"},
      {"subject without journal", "UPDATE subject SET ljmoney = ljmoney + 5 WHERE name = '现金'", "ljmoney"},
      {"journal of a draft", "INSERT INTO subchange (id, subjectid, checkid, zjmoney) VALUES (99999, 1, 99999, 0)", "流水"},
      {"counter behind its table", "UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name = 'maincheck'", "计数器"},
      // Every table with a counter row is held to it, not only those the postings write.
      {"subjects' counter behind", "UPDATE systemset SET f_value = '3' WHERE mkey = '标识' AND name = 'subject'",
       "标识 subject: 计数器 3 小于最大 id"},
      {"users' counter behind", "INSERT INTO userinfo (id, name) VALUES (40, '新用户')", "标识 userinfo: 计数器 1 小于最大 id 40"},
      {"staff counter behind", "INSERT INTO employee (id, name) VALUES (7, '张三')", "标识 employee: 计数器 0 小于最大 id 7"},
      {"sign-in counter behind", "INSERT INTO timebook (id) VALUES (3)", "标识 timebook: 计数器 0 小于最大 id 3"},
      // The movement sums against the lines they sum: an amount, a count, a row gone, a line changed behind them.
      {"a month's sum", "UPDATE movesum SET ckmoney = ckmoney + 0.01 WHERE span = 1 AND djtype = '报损单'", "ckmoney: 汇总与单据明细相差 0.01"},
      {"a year's line count", "UPDATE movesum SET inlines = inlines - 1 WHERE span = 12 AND djtype = '进货单'", "inlines: 汇总与单据明细相差 -1"},
      {"a month's row gone", "DELETE FROM movesum WHERE span = 1 AND djtype = '进货单'", "(汇总中没有)"},
      {"a quarter's amount", "UPDATE movesum SET rkmoney = rkmoney - 0.02 WHERE span = 3 AND djtype = '进货单'", "rkmoney: 汇总与单据明细相差 -0.02"},
      {"a line's quantity", "UPDATE detailcheck SET number = number + 2 WHERE id = (SELECT MIN(d.id) FROM detailcheck d "
                            "JOIN maincheck m ON m.id = d.checkid WHERE m.djtype = '报损单' AND m.ifrollback = 'false')",
       "number: 汇总与单据明细相差 -2"},
      {"a posted line's move", "UPDATE detailcheck SET ckmoney = ckmoney + 1 WHERE id = (SELECT MIN(d.id) FROM detailcheck d "
                               "JOIN maincheck m ON m.id = d.checkid WHERE m.djtype = '报损单' AND m.ifrollback = 'false')",
       "kcmoney"},
  };
  for (const Case& k : cases) {
    Books& db = books;
    // The local db does not hide the namespace here, because a name before :: is looked up among
    // namespaces and types only. The transaction confines each tampering to its own case.
    db::Transaction t(db.db());
    db.db().exec(k.sql);
    // Runs on the same connection before the rollback, so it sees the uncommitted change.
    const QStringList findings = ledger::CheckLedger(db.db());
    EXPECT_FALSE(findings.isEmpty()) << k.what;
    // Searches all findings joined together, as one change can upset several checks at once.
    EXPECT_TRUE(findings.join("\n").contains(k.finding)) << k.what << ": " << findings.join("\n").toStdString();
    t.rollback();
  }
  // With every case rolled back the books agree again, so no tampering leaked into the next case.
  EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty());
}

TEST_F(LedgerCheckTest, RestoreComparisonFindsWhatAReversalLeftBehind) {
  const qint64 in = books.document("进货单", {{"jhstoreid", shop}, {"customerid", supplier}, {"cjmoney", 50.0}},
                                   {{a, 5, 50}});
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  ASSERT_EQ(call("进货单", in, "审核"), "true");
  ASSERT_EQ(call("进货单", in, "反冲"), "true");
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, in).isEmpty());
  books.db().exec("UPDATE customer SET yfmoney = yfmoney + 0.5 WHERE id = ?", {supplier});
  // Carries the document's id in checkid, so it is a journal row left over from this very
  // document.
  books.db().exec("INSERT INTO subchange (id, subjectid, checkid, zjmoney) VALUES (88888, 1, ?, 1)", {in});
  const QStringList findings = ledger::CompareRestored(books.db(), before, in);
  // Exactly one finding for each of the two changes: the partner's 0.5 and the extra journal row.
  EXPECT_EQ(findings.size(), 2) << findings.join("\n").toStdString();
}

// The tolerance grows with the figures compared: about 1e-4 passes at 1e12, but a cent is a real
// difference at 1e6 and beside 0. In the last case, adding and removing 1e6 leaves a rounding
// error of about 1e-11 on 0.01; the third argument, 2e6, is the sum of both moves and sets the
// scale in place of the small result.
TEST(LedgerAgreeTest, RelativeTolerance) {
  EXPECT_TRUE(ledger::Agree(0.1 + 0.2, 0.3));
  EXPECT_TRUE(ledger::Agree(1e12 + 1e-4, 1e12));
  EXPECT_FALSE(ledger::Agree(1e6 + 0.01, 1e6));
  EXPECT_FALSE(ledger::Agree(0.01, 0));
  EXPECT_TRUE(ledger::Agree(0.01 + 1e6 - 1e6, 0.01, 2e6));  // scaled by the moves that made it
}

}  // namespace
