// shcheck: the checks before the types, their order, rights, dispatch and the closing step.
#include "common/replies.h"
#include "fixture.h"
#include "server/posting/dispatch.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"
#include "server/posting/shcheck.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <latch>
#include <thread>

using namespace posting;
using postingtest::Books;

namespace {

// Sent as the business date with each request. As the drafts carry the same date, a month opened
// on it does not shut them out.
const QString kDate = "2024-01-15";  // the drafts are dated on it too

// The tests call shcheck directly on the books' own connection, without a transport. The books
// start in the opening phase with no month row; a test that is not about that phase calls
// openMonth first, which keeps the opening question out of its replies.
class ShcheckTest : public ::testing::Test {
 protected:
  Books books;
  qint64 shop = books.store("总店");
  qint64 frame = books.goods("镜架", 50);
  qint64 supplier = books.partner("眼镜厂", "/供货商");

  static void SetUpTestSuite() { postingtest::InstallTestBranches(); }

  // The key travels as text, as a client would send it. An empty pstring means the opening
  // question has not been confirmed; "yes" confirms it.
  QString call(const QString& type, qint64 id, const QString& action, const QString& pstring = "",
               const QString& user = "超级用户") {
    return shcheck(books.db(), PostRequest{type, QString::number(id), action, pstring, user, kDate});
  }
  // Inserts a new draft on each call and posts nothing. Without lines it takes 2 frames for 100,
  // which matches the default cj; cj less sf is what remains owed to the supplier.
  qint64 purchase(double cj = 100, double sf = 0, std::vector<postingtest::Line> lines = {}) {
    if (lines.empty()) lines = {{frame, 2, 100}};
    return books.document("进货单", {{"jhstoreid", shop}, {"customerid", supplier}, {"cjmoney", cj}, {"sfmoney", sf},
                                     {"subjectid", books.subjectId("现金")}},
                          lines);
  }
  qint64 months() { return books.count("SELECT COUNT(*) FROM monthtable"); }
  // Gives an empty string when the setting has no row, which is how fresh books look before the
  // phase is closed.
  QString flag() { return books.text("SELECT f_value FROM systemset WHERE mkey = '期初建帐' AND name = '是否为期初建帐阶段'"); }
};

TEST_F(ShcheckTest, OpeningQuestionComesFirstForEveryTypeAndAction) {
  books.stock(shop, frame, 0, 0);
  const QString question = text::OpeningQuestion(kDate);
  EXPECT_TRUE(question.contains("【2024-01-15】"));
  // Neither the document 424242 nor the last type exists, so getting the question back proves that
  // it is asked before either is looked up.
  for (const char* type : {"进货单", "零售单", "进货订单", "不存在的类型"})
    for (const char* action : {"审核", "反冲", "删除"}) EXPECT_EQ(call(type, 424242, action), question) << type << action;
  // Only a key that is no number is answered before it.
  EXPECT_EQ(shcheck(books.db(), PostRequest{"进货单", "abc", "审核", "", "超级用户", kDate}), text::kFailed);
  // Asking the question opens no month.
  EXPECT_EQ(months(), 0);

  // Confirmed, the call goes on; the first completed action ends the opening phase at the business date.
  const qint64 doc = purchase();
  // Confirmed but refused: the phase stays open, because only an action that succeeds closes it.
  EXPECT_EQ(call("进货单", 424242, "审核", "yes"), text::kAlreadyPosted);
  EXPECT_EQ(months(), 0);
  EXPECT_EQ(call("进货单", doc, "审核", "yes"), "true");
  EXPECT_EQ(flag(), "false");
  EXPECT_EQ(months(), 1);
  EXPECT_EQ(books.text("SELECT qsdate FROM monthtable WHERE yf = '本月'"), kDate);
  // No question any more, and no second month.
  EXPECT_EQ(call("进货单", doc, "反冲"), "true");
  EXPECT_EQ(months(), 1);
}

TEST_F(ShcheckTest, ClosingStepWithTheFlagRowPresent) {
  books.stock(shop, frame, 0, 0);
  // Here the flag is stored as "true" instead of missing. Closing the phase must change that row
  // and not add a second one, hence the count of 1 below.
  books.setting("期初建帐", "是否为期初建帐阶段", "true");
  EXPECT_EQ(call("进货单", purchase(), "审核"), text::OpeningQuestion(kDate));
  EXPECT_EQ(call("进货单", purchase(), "审核", "yes"), "true");
  EXPECT_EQ(flag(), "false");
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM systemset WHERE mkey = '期初建帐'"), 1);
  EXPECT_EQ(months(), 1);
  EXPECT_TRUE(ledger::CheckIds(books.db()).isEmpty());
}

// Each write transaction waits its turn among the writers; with many clients posting, a second one
// per posting doubled the time a clerk waited. Once the phase is closed a posting takes one.
TEST_F(ShcheckTest, APostingAfterTheOpeningPhaseWritesInOneTransaction) {
  books.stock(shop, frame, 0, 0);
  const qint64 first = purchase(), second = purchase();
  int immediate = 0;
  // SQLite calls the hook as each statement starts on this connection and hands over the SQL text
  // as the last argument. The counter is passed through as the untyped context pointer, because a
  // lambda used as a C callback cannot capture.
  sqlite3_trace_v2(
      books.db().raw(), SQLITE_TRACE_STMT,
      [](unsigned, void* n, void*, void* sql) {
        if (QByteArray(static_cast<const char*>(sql)).startsWith("BEGIN IMMEDIATE")) ++*static_cast<int*>(n);
        return 0;
      },
      &immediate);
  EXPECT_EQ(call("进货单", first, "审核", "yes"), "true");
  EXPECT_EQ(immediate, 2);  // the posting, then the phase closed
  EXPECT_EQ(flag(), "false");
  immediate = 0;
  EXPECT_EQ(call("进货单", second, "审核"), "true");
  EXPECT_EQ(call("进货单", second, "反冲"), "true");
  // One transaction for the posting and one for the reversal, with no closing step added to
  // either.
  EXPECT_EQ(immediate, 2);
  // Removes the hook before the local counter it points to goes out of scope; the connection
  // belongs to the fixture and lives longer.
  sqlite3_trace_v2(books.db().raw(), 0, nullptr, nullptr);
  EXPECT_EQ(months(), 1);
}

TEST_F(ShcheckTest, MessagesBeforeTheTypesLeaveTheOpeningPhaseOpen) {
  books.stock(shop, frame, 0, 0);
  const qint64 doc = purchase();
  struct Case {
    QString type, action;
    qint64 id;
    QString reply;
  };
  // A document that does not exist is answered like one already posted. In the last four cases the
  // draft itself is fine, a stored 进货单, and it is the action or the requested type that does not
  // fit.
  const Case cases[] = {
      {"进货单", "审核", 9999, text::kAlreadyPosted},
      {"进货单", "反冲", doc, text::kNotPosted},
      {"进货单", "作废", doc, text::kFailed},           // unknown action
      {"进货订单", "审核", doc, text::kFailed},         // type outside the table
      {"报损单", "审核", doc, text::kFailed},           // the stored type decides
      {"会计凭证", "审核", doc, text::kFailed},
  };
  for (const Case& k : cases) EXPECT_EQ(call(k.type, k.id, k.action, "yes"), k.reply) << k.type.toStdString();
  // No flag row was created, so the phase is still open after six confirmed but refused calls.
  EXPECT_EQ(flag(), "");
  EXPECT_EQ(months(), 0);
  EXPECT_EQ(books.text("SELECT ifcheck FROM maincheck WHERE id = ?", {doc}), "false");
}

TEST_F(ShcheckTest, TypesNotCarriedOutYetAnswerAnErrorNamingThem) {
  books.openMonth();
  for (const BranchRow& row : DispatchTable())
    for (const QString& type : row.types) {
      // Rows that have a post function are carried out and are skipped. The others must answer
      // with an error that contains the type, so a clerk can tell which kind of document was
      // refused.
      if (row.post) continue;  // installed by this test
      const qint64 doc = books.document(type, {});
      const QString reply = call(type, doc, "审核");
      EXPECT_NE(reply, "true");
      EXPECT_TRUE(reply.contains(type)) << reply.toStdString();
    }
  EXPECT_EQ(DispatchTable().size(), 39u);
  // One row may serve several types; retail and wholesale share a branch.
  EXPECT_EQ(DispatchTable().at(2).types, QStringList({"零售单", "批发单"}));
  EXPECT_EQ(DispatchTable().back().types, QStringList({"会计凭证"}));
}

TEST_F(ShcheckTest, PostedReversedAndMonthStartChecks) {
  books.openMonth("2024-01-10");
  books.stock(shop, frame, 0, 0);
  const qint64 early = books.document("进货单", {{"rq", "2024-01-09"}, {"jhstoreid", shop}, {"customerid", supplier}},
                                      {{frame, 1, 10}});
  // The limit includes the first day: with the month starting on 2024-01-10, a draft of the 9th is
  // refused and one of the 10th is posted. The reply ends with the start date.
  EXPECT_EQ(call("进货单", early, "审核"), text::kBeforeMonthStart + "2024-01-10");
  const qint64 onTheDay = books.document("进货单", {{"rq", "2024-01-10"}, {"jhstoreid", shop}, {"customerid", supplier},
                                                    {"cjmoney", 10.0}},
                                         {{frame, 1, 10}});
  EXPECT_EQ(call("进货单", onTheDay, "审核"), "true");
  EXPECT_EQ(call("进货单", onTheDay, "审核"), text::kAlreadyPosted);
  EXPECT_EQ(call("进货单", onTheDay, "反冲"), "true");
  EXPECT_EQ(call("进货单", onTheDay, "反冲"), text::kAlreadyReversed);
  // A red copy carries the reversed mark too.
  const qint64 red = books.count("SELECT MAX(id) FROM maincheck");
  EXPECT_EQ(call("进货单", red, "反冲"), text::kAlreadyReversed);
}

TEST_F(ShcheckTest, RightsAreTestedAfterThePreChecks) {
  books.openMonth();
  books.stock(shop, frame, 0, 0);
  books.user("店员");
  books.user("会计");
  books.user("批量");
  books.grant("会计", "进货单审核权限");
  books.grant("批量", "批量审核权限");
  // A right stored as "false" counts as not granted, so this user is refused just like one without
  // the row.
  books.grant("店员", "进货单审核权限", "false");
  const qint64 doc = purchase();
  EXPECT_EQ(call("进货单", doc, "审核", "", "店员"), common::reply::kNoRight);
  EXPECT_EQ(call("进货单", 9999, "审核", "", "店员"), text::kAlreadyPosted);  // the pre-checks answer first
  // The bulk right is enough to post without the right of the type itself.
  EXPECT_EQ(call("进货单", doc, "审核", "", "批量"), "true");
  EXPECT_EQ(call("进货单", doc, "反冲", "", "批量"), common::reply::kNoRight);  // reversal needs the type's own right
  // There is no separate right for reversing: the posting right of the type covers it.
  EXPECT_EQ(call("进货单", doc, "反冲", "", "会计"), "true");
  // The runner is still the user who posted, although somebody else reversed the document.
  EXPECT_EQ(books.text("SELECT runner FROM maincheck WHERE id = ?", {doc}), "批量");
  // Both types map to the one right for sales documents. The bulk right is added for posting and
  // left out for reversal.
  EXPECT_EQ(PostingRights("零售单", "审核"), QStringList({"销售单审核权限", "批量审核权限"}));
  EXPECT_EQ(PostingRights("批发单", "反冲"), QStringList({"销售单审核权限"}));
}

TEST_F(ShcheckTest, ARefusalLeavesNoChangeBehind) {
  books.openMonth();
  const qint64 lens = books.goods("镜片", 5);
  books.stock(shop, frame, 0, 0);
  // The first line is taken in, the second has no stock row: everything goes back.
  const qint64 doc = purchase(100, 0, {{frame, 2, 100}, {lens, 1, 5}});
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  // The id counter of the journal is part of what must go back; a refused posting may not use up
  // numbers.
  const qint64 counter = books.count("SELECT f_value FROM systemset WHERE name = 'subchange'");
  EXPECT_EQ(call("进货单", doc, "审核"), text::kGoodsNotEntered);
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty());
  EXPECT_EQ(books.text("SELECT ifcheck FROM maincheck WHERE id = ?", {doc}), "false");
  // The first line had been taken in before the second failed, so its received quantity has to be
  // back at 0.
  EXPECT_EQ(books.real("SELECT rknumber FROM detailcheck WHERE checkid = ?", {doc}), 0);
  EXPECT_EQ(books.count("SELECT f_value FROM systemset WHERE name = 'subchange'"), counter);
}

TEST_F(ShcheckTest, PurchaseThroughTheStepsAndBack) {
  books.openMonth();
  books.stock(shop, frame, 4, 40);
  // Two lines of the same goods have to add up on one stock row: 4 + 10 + 5 = 19 pieces, and 40 +
  // 600 + 400 = 1040 in value.
  const qint64 doc = purchase(1000, 400, {{frame, 10, 600}, {frame, 5, 400}});
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  EXPECT_EQ(call("进货单", doc, "审核"), "true");
  EXPECT_EQ(books.real("SELECT kcnumber FROM storegoods"), 19);
  EXPECT_EQ(books.real("SELECT kcmoney FROM storegoods"), 1040);
  // The unpaid part, 1000 - 400 = 600, shows in three places: the supplier's yfmoney, the
  // document's increase and the payable subject. The 400 paid leaves cash.
  EXPECT_EQ(books.real("SELECT yfmoney FROM customer WHERE id = ?", {supplier}), 600);
  EXPECT_EQ(books.real("SELECT increase FROM maincheck WHERE id = ?", {doc}), 600);
  EXPECT_EQ(books.real("SELECT ljmoney FROM subject WHERE name = '应付款'"), 600);
  EXPECT_EQ(books.real("SELECT ljmoney FROM subject WHERE name = '现金'"), -400);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {doc}), 3);
  EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty()) << ledger::CheckLedger(books.db()).join("\n").toStdString();
  EXPECT_EQ(call("进货单", doc, "反冲"), "true");
  // The comparison is given the document's id because its reversal leaves the original and a red
  // copy behind; that is why two documents are counted at the end.
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, doc).isEmpty())
      << ledger::CompareRestored(books.db(), before, doc).join("\n").toStdString();
  EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty());
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE djtype = '进货单'"), 2);
}

TEST_F(ShcheckTest, FullyPaidIsDecidedInCents) {
  books.openMonth();
  books.stock(shop, frame, 0, 0);
  // 10.10 + 20.20 typed as paid 30.30: no payable is left open.
  const qint64 doc = purchase(10.10 + 20.20, 30.30, {{frame, 1, 10.10}, {frame, 1, 20.20}});
  EXPECT_EQ(call("进货单", doc, "审核"), "true");
  EXPECT_EQ(books.real("SELECT yfmoney FROM customer WHERE id = ?", {supplier}), 0);
  // Being settled means no journal row for the payable at all, not one with a tiny amount.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE subjectid = ?", {books.subjectId("应付款")}), 0);
}

// Two workstations post (or reverse) the same document at the same moment: one does it, the other
// is answered as if it had come second.
TEST_F(ShcheckTest, OneDraftPostedByTwoClientsAtOnce) {
  books.openMonth();
  books.stock(shop, frame, 0, 0);
  for (int round = 0; round < 5; ++round) {
    const qint64 doc = purchase();
    QString replies[2];
    // The latch lets both threads go only after each has opened its connection, so the calls
    // overlap as closely as possible.
    std::latch start(2);
    auto post = [&](int i) {
      // Each thread works on its own connection, like a separate workstation, so the two meet in
      // the database and not in a shared object.
      auto own = books.open();
      start.arrive_and_wait();
      replies[i] = shcheck(*own, PostRequest{"进货单", QString::number(doc), "审核", "", "超级用户", kDate});
    };
    std::thread a(post, 0), b(post, 1);
    a.join();
    b.join();
    // Read only after both joins, when the threads can no longer write to their slots. Which
    // thread won is open, hence the sorting.
    QStringList got{replies[0], replies[1]};
    got.sort();
    QStringList expected{"true", text::kAlreadyPosted};
    expected.sort();
    EXPECT_EQ(got, expected) << round;
    // Odd rounds keep their document posted; even rounds go on to reverse it.
    if (round % 2) continue;
    // Reversed by both at once: one red copy.
    std::latch again(2);
    auto reverse = [&](int i) {
      auto own = books.open();
      again.arrive_and_wait();
      replies[i] = shcheck(*own, PostRequest{"进货单", QString::number(doc), "反冲", "", "超级用户", kDate});
    };
    std::thread c(reverse, 0), d(reverse, 1);
    c.join();
    d.join();
    got = QStringList{replies[0], replies[1]};
    got.sort();
    expected = QStringList{"true", text::kAlreadyReversed};
    expected.sort();
    EXPECT_EQ(got, expected) << round;
  }
  // Rounds 0, 2 and 4 were reversed, which gives 3 red copies. Rounds 1 and 3 stay posted with 2
  // frames each, which gives the 4 pieces in stock.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description LIKE '红字反冲【%'"), 3);
  EXPECT_EQ(books.real("SELECT kcnumber FROM storegoods"), 4);
  EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty());
}

TEST_F(ShcheckTest, FirstPostingsOfAFreshSetFromTwoClientsOpenOneMonth) {
  books.stock(shop, frame, 0, 0);
  // Two different drafts this time, so both postings must succeed; what they compete for is
  // closing the opening phase.
  const qint64 docs[2] = {purchase(), purchase()};
  std::latch start(2);
  QString replies[2];
  auto post = [&](int i) {
    auto own = books.open();
    start.arrive_and_wait();
    // Both confirm in advance, since either call may still find the phase open.
    replies[i] = shcheck(*own, PostRequest{"进货单", QString::number(docs[i]), "审核", "yes", "超级用户", kDate});
  };
  std::thread a(post, 0), b(post, 1);
  a.join();
  b.join();
  EXPECT_EQ(replies[0], "true");
  EXPECT_EQ(replies[1], "true");
  // Whichever posting comes second must find the phase closed and add neither a month nor another
  // flag row.
  EXPECT_EQ(months(), 1);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM systemset WHERE mkey = '期初建帐'"), 1);
  EXPECT_EQ(flag(), "false");
}

}  // namespace
