// What every goods branch shares: the line-sign guard and the replies of a commit that fails.
#include "goodsfixture.h"
#include "server/posting/messages.h"

#include <sqlite3.h>

#include <functional>

using namespace posting;
using namespace postingtest;

namespace {

class GoodsRulesTest : public GoodsTest {
 protected:
  qint64 supplier = customer("眼镜厂", "/供货商");
  qint64 member = customer("会员", "/零售客户");
  qint64 frame = goods("镜架甲", 40);
  void SetUp() override {
    GoodsTest::SetUp();
    books.stock(shop, frame, 10, 500);
    books.stock(branchStore, frame, 0, 0);
  }
  // A draft of the type with the given lines, its head complete.
  qint64 draft(const QString& type, const std::vector<Line>& lines) {
    if (type == "进货单") return purchase(supplier, 50, 0, lines);
    if (type == "进货退货单") return purchaseReturn(supplier, 50, 0, lines);
    if (type == "销售退货单") return salesReturn(member, 100, 0, lines);
    return books.transferDocument(type, shop, branchStore, lines);
  }
};

// Returns are stored negated, transfers as they are: a line of the other sign would move quantity
// and value in opposite directions (a return of +2 on 10 worth 500 would leave 8 worth 600).
TEST_F(GoodsRulesTest, WrongSignLineIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* type;
    std::vector<Line> wrong;
    std::vector<Line> right;
  };
  const Case cases[] = {
      {"进货退货单", {{frame, -1, -50}, {frame, 2, 100}}, {{frame, -1, -50}, {frame, -2, -100}}},
      {"销售退货单", {{frame, 2, 100}}, {{frame, -2, -100}}},
      {"同价调拨单", {{frame, 1, 0}, {frame, -1, 0}}, {{frame, 1, 0}, {frame, 1, 0}}},
      {"变价调拨单", {{frame, -1, -50, 50}}, {{frame, 1, 50, 50}}},
  };
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 wrong = draft(k.type, k.wrong);
    EXPECT_EQ(post(wrong), "数量不允许为负数。") << k.type;
    expectUntouched(wrong, before);
    EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 10) << k.type;
    EXPECT_DOUBLE_EQ(stockValue(shop, frame), 500) << k.type;
    const qint64 right = draft(k.type, k.right);
    EXPECT_EQ(post(right), "true") << k.type;
    EXPECT_EQ(reverse(right), "true") << k.type;
  }
  // A quantity of 0 and the purchase keep their rules.
  EXPECT_EQ(post(draft("销售退货单", {{frame, 0, 0}})), "true");
  EXPECT_EQ(post(draft("进货单", {{frame, -1, -50}})), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 9);
}

int failCommit(void*) { return 1; }

TEST_F(GoodsRulesTest, FailedCommitAnswersTheTypesText) {
  struct Case {
    const char* type;
    std::vector<Line> lines;
    QString postReply, reverseReply;
  };
  const Case cases[] = {
      {"进货单", {{frame, 1, 50}}, "单据审核失败。", "单据反冲失败。"},
      {"进货退货单", {{frame, -1, -50}}, "操作失败。", "操作失败。"},
      {"销售退货单", {{frame, -1, -100}}, "操作失败", "操作失败。"},
      {"同价调拨单", {{frame, 1, 0}}, "操作失败。", "操作失败。"},
      {"变价调拨单", {{frame, 1, 60}}, "操作失败。", "操作失败。"},
  };
  sqlite3* raw = books.db().raw();
  auto failing = [&](qint64 doc, const char* action) {
    sqlite3_commit_hook(raw, failCommit, nullptr);
    const QString reply = call(doc, QString::fromUtf8(action));
    sqlite3_commit_hook(raw, nullptr, nullptr);
    return reply;
  };
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = draft(k.type, k.lines);
    EXPECT_EQ(failing(doc, "审核"), k.postReply) << k.type;
    expectUntouched(doc, before);
    ASSERT_EQ(post(doc), "true") << k.type;
    EXPECT_EQ(failing(doc, "反冲"), k.reverseReply) << k.type;
    EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {doc}), "false") << k.type;
    expectBooksAgree(k.type);
    ASSERT_EQ(reverse(doc), "true") << k.type;
    expectRestored(before, doc);
  }
}

}  // namespace

namespace {

// Sub-cent differences between what the lines add up to and what was agreed or paid are booked
// like any other: the books balance after each document, and the partner owes the exact figure.
class SubCentTest : public GoodsRulesTest {
 protected:
  // Assets less liabilities, opening capital and the year's result: 0 while the books balance.
  double imbalance() {
    auto sum = [&](const char* cls) {
      return books.real(QString("SELECT total(ljmoney) FROM subject WHERE class = '/%1' OR class LIKE '/%1/%'").arg(cls));
    };
    return sum("资产类") - sum("负债类") - subject("期初资本") - (sum("收入成果类") - sum("费用成本类"));
  }
  qint64 memberSale(double cj, double sf, const std::vector<SaleLine>& lines) {
    return sale("零售单", {{"customerid", member}, {"cjmoney", cj}, {"sfmoney", sf}}, lines);
  }
};

TEST_F(SubCentTest, EachDocumentKeepsTheBooksBalancedAndThePartnerExact) {
  grant("超级用户", "收款去零头权限", "1");
  struct Case {
    const char* what;
    std::function<qint64()> document;
    qint64 partner;
    const char* balance;  // ysmoney or yfmoney
    double expected;      // the partner's balance after it
  };
  const Case cases[] = {
      {"sale of lines 100.004 paid 100", [&] { return memberSale(100.004, 100, {{frame, 1, 100.004}}); }, member, "ysmoney", 0.004},
      {"purchase of 50.003 paid 50", [&] { return purchase(supplier, 50.003, 50, {{frame, 1, 50.003}}, {{"subjectid", cash}}); }, supplier,
       "yfmoney", 0.003},
      // Pays 0.004 more than the lines: the member owes nothing again, and exactly nothing.
      {"sale of 99.996 paid 100", [&] { return memberSale(99.996, 100, {{frame, 1, 99.996}}); }, member, "ysmoney", 0},
      {"3 x 33.333 agreed at 100", [&] { return memberSale(100, 100, {{frame, 3, 99.999, 1.0, 0, 33.333}}); }, member, "ysmoney", 0},
  };
  const double start = imbalance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qint64 doc = c.document();
    ASSERT_EQ(post(doc), "true");
    EXPECT_NEAR(imbalance(), start, 1e-9);
    EXPECT_NEAR(customerField(c.partner, c.balance), c.expected, 1e-9);
  }
  EXPECT_EQ(customerField(member, "ysmoney"), 0);  // stored as 0, not 1e-16
  EXPECT_NEAR(subject("销售打折亏损"), -0.001, 1e-9);
  EXPECT_NEAR(subject("应收款"), 0, 1e-9);
  EXPECT_NEAR(subject("应付款"), 0.003, 1e-9);
}

// A document posted while typed amounts were compared in whole cents moved no receivable for 0.004;
// its reversal takes back what it moved, not what posting it now would move.
TEST_F(SubCentTest, ADocumentPostedUnderTheCentsRuleIsReversedAsItWasPosted) {
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const double start = imbalance();
  const qint64 doc = memberSale(100.004, 100, {{frame, 1, 100.004}});
  ASSERT_EQ(post(doc), "true");
  // What the cents rule left: no receivable, no 应收款 journal row.
  const qint64 receivable = books.subjectId("应收款");
  const double owed = books.real("SELECT zjmoney FROM subchange WHERE checkid = ? AND subjectid = ?", {doc, receivable});
  ASSERT_NEAR(owed, 0.004, 1e-9);
  books.db().exec("DELETE FROM subchange WHERE checkid = ? AND subjectid = ?", {doc, receivable});
  books.db().exec("UPDATE subject SET ljmoney = ljmoney - ?, bymoney = bymoney - ? WHERE id = ?", {owed, owed, receivable});
  books.db().exec("UPDATE customer SET ysmoney = ysmoney - ? WHERE id = ?", {owed, member});
  books.db().exec("UPDATE maincheck SET increase = 0 WHERE id = ?", {doc});

  ASSERT_EQ(call(doc, "反冲"), "true");
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty()) << ledger::CompareRestored(books.db(), before, doc).join("\n").toStdString();
  EXPECT_EQ(customerField(member, "ysmoney"), 0);
  EXPECT_NEAR(imbalance(), start, 1e-9);
  // Posted now and reversed, the same document moves the 0.004 both ways.
  const qint64 again = memberSale(100.004, 100, {{frame, 1, 100.004}});
  ASSERT_EQ(post(again), "true");
  EXPECT_NEAR(customerField(member, "ysmoney"), 0.004, 1e-9);
  ASSERT_EQ(reverse(again), "true");
  EXPECT_EQ(customerField(member, "ysmoney"), 0);
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, again).isEmpty());
}

}  // namespace
