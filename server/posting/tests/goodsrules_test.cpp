// What every goods branch shares: the line-sign guard and the replies of a commit that fails.
#include "goodsfixture.h"
#include "server/posting/messages.h"

#include <sqlite3.h>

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
