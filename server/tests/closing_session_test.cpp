// The closing and clean-up methods over the transport: who may call them, the form of a refusal, and
// closings raced by two workstations while a third one goes on posting sales.
#include "adminfixture.h"

#include "common/replies.h"
#include "common/settings.h"
#include "server/admin/closing.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/dispatch.h"
#include "server/posting/messages.h"
#include "server/posting/methods.h"

#include <atomic>
#include <latch>
#include <thread>

using namespace admintest;

namespace {

class ClosingSessionTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    posting::registerMethods();
  }
  qint64 count(const QString& sql) { return database()->scalar(sql).toLongLong(); }
};

struct Guarded {
  const char* method;
  QStringList args;
  const char* right;  // empty: the super user only
  bool messages;      // refused with the message as the reply; otherwise with an error carrying it
  const char* reply;  // the answer once allowed, in the opening stage of the template
};

TEST_F(ClosingSessionTest, EachMethodIsRefusedWithoutItsRightInTheFormOfItsReply) {
  const std::vector<Guarded> methods{
      {"yjc", {"2024-03"}, "月结存权限", true, "false"},
      {"fyj", {}, "月结存权限", true, "现在是期初建帐阶段，不允许反月结。"},
      {"khclear", {}, "客户清理权限", false, "true"},
      {"njc", {}, "年结存权限", true, "年结存完成，现在系统进入期初建帐阶段。"},
      {"xtcj", {"false"}, "系统重建权限", true, "系统重建完成，系统现在进入期初建帐阶段。"},
      {"errorcl", {}, "", false, "true"},
  };
  const qint64 zhang = addUser("张三");
  auto admin = session();
  // Every right of the catalogue.
  QStringList all;
  for (const db::Row& r : database()->query("SELECT name FROM rightinfo")) all << r.text("name") + "=true";
  ASSERT_EQ(call(*admin, "userright", {QString::number(zhang), all.join('|'), "", ""}), "true");
  // What each method would change: the message log, a retail customer without balances, a
  // rounding residue, the period state.
  {
    auto db = database();
    db->exec("INSERT INTO noteinout (id, content) VALUES (1, '到货了')");
    db->exec("INSERT INTO customer (id, name, class, ysmoney, yfmoney) VALUES (1, '零售', '/零售客户', 0, 0), "
             "(2, '批发', '/批发客户', 0.000001, 0)");
  }
  auto books = [&] {
    auto db = database();
    QStringList out;
    for (const db::Row& r : db->query("SELECT id, ysmoney FROM customer ORDER BY id")) out << r.text("id") + ":" + r.text("ysmoney");
    out << db->scalar("SELECT COUNT(*) FROM noteinout").toString() << db->scalar("SELECT COUNT(*) FROM monthtable").toString()
        << db->scalar("SELECT COUNT(*) FROM systemset WHERE mkey = '期初建帐'").toString();
    return out.join(' ');
  };
  auto c = session("张三");

  for (const Guarded& m : methods) {
    SCOPED_TRACE(m.method);
    if (*m.right) {
      ASSERT_EQ(call(*admin, "userright", {QString::number(zhang), QString(m.right) + "=false", "", ""}), "true");
    }
    const QString before = books();
    if (m.messages) {
      EXPECT_EQ(call(*c, m.method, m.args), kNoRight);
    } else {
      const auto [kind, message] = failure([&] { c->call(m.method, m.args); });
      EXPECT_EQ(kind, "refused");
      EXPECT_EQ(message, kNoRight);
    }
    EXPECT_EQ(books(), before);
    if (*m.right) {
      ASSERT_EQ(call(*admin, "userright", {QString::number(zhang), QString(m.right) + "=true", "", ""}), "true");
    }
    EXPECT_EQ(call(*m.right ? *c : *admin, m.method, m.args), m.reply);
  }
  // What the allowed calls did.
  EXPECT_EQ(books(), "2:0 0 0 0");
}

TEST_F(ClosingSessionTest, RacingClosingsCloseEachMonthOnceWhileSalesGoOn) {
  constexpr int kRounds = 3;
  constexpr int kDrafts = 400;
  {
    auto db = database();
    db::Transaction t(*db);
    seedRetailDrafts(*db, kDrafts);
    t.commit();
  }
  // Each workstation's connection is made and used in its own thread.
  std::atomic<int> posted{0};
  std::atomic<bool> closingsDone{false};
  QStringList refusedSales;
  std::thread sales([&] {
    auto seller = session();
    for (int i = 1; i <= kDrafts && !closingsDone; ++i) {
      try {
        const QString reply = call(*seller, "shcheck", {"零售单", QString::number(i), "审核", ""});
        if (reply != "true") refusedSales << QString::number(i) + ": " + reply;
      } catch (const transport::ServerError& e) {
        refusedSales << QString::number(i) + ": " + e.message();
      }
      ++posted;
    }
  });
  auto waitForSales = [&](int n) {
    const int target = posted + n;
    while (posted < target && posted < kDrafts) std::this_thread::yield();
  };

  QStringList outcomes;
  for (int round = 0; round < kRounds; ++round) {
    const QString date = QString("2024-03-%1").arg(5 + round, 2, 10, QChar('0'));
    waitForSales(3);
    QString replies[2];
    std::latch start(2);
    auto close = [&](int who) {
      auto c = session();
      EXPECT_EQ(call(*c, "setparam", {kSuper + "|" + date}), "darevar|默认帐套");
      start.arrive_and_wait();
      replies[who] = call(*c, "yjc", {QString("%1-%2").arg(date).arg(who)});
    };
    std::thread a(close, 0), b(close, 1);
    a.join();
    b.join();
    QStringList both{replies[0], replies[1]};
    both.sort();
    outcomes << both.join(" / ");
  }
  waitForSales(3);
  closingsDone = true;
  sales.join();

  for (const QString& o : outcomes) EXPECT_EQ(o.toStdString(), "false / " + admin::kMonthClosed.toStdString());
  EXPECT_TRUE(refusedSales.isEmpty()) << refusedSales.join('\n').toStdString();
  auto db = database();
  // One closing per round: the months follow each other without a gap or a repeat.
  QStringList months;
  for (const db::Row& r : db->query("SELECT qsdate, zzdate FROM monthtable ORDER BY id"))
    months << r.text("qsdate") + ".." + r.text("zzdate");
  EXPECT_EQ(months.join(' ').toStdString(),
            "2024-03-01..2024-03-05 2024-03-06..2024-03-06 2024-03-07..2024-03-07 2024-03-08..");
  EXPECT_EQ(count("SELECT COUNT(*) FROM submonth"), kRounds * count("SELECT COUNT(*) FROM subject"));
  const QStringList findings = posting::ledger::CheckLedger(*db);
  EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
  // No movement lost or counted twice: the snapshots and the open month's movement of every subject
  // but "利润" add up to its journal; the closed months' profit adds up to the sales' margin.
  for (const db::Row& r : db->query(
           "SELECT s.name, COALESCE(s.bymoney, 0) + COALESCE((SELECT SUM(bymoney) FROM submonth WHERE subjectid = s.id), 0) AS kept, "
           "COALESCE((SELECT SUM(COALESCE(zjmoney, 0) - COALESCE(jsmoney, 0)) FROM subchange WHERE subjectid = s.id), 0) AS moved "
           "FROM subject s WHERE s.name <> '利润'"))
    EXPECT_TRUE(posting::ledger::Agree(r.real("kept"), r.real("moved")))
        << r.text("name").toStdString() << " kept " << r.real("kept") << ", moved " << r.real("moved");
  const int sold = int(count("SELECT COUNT(*) FROM maincheck WHERE ifcheck = 'true'"));
  EXPECT_GT(sold, 6);
  const double profitClosed = db::valueReal(
      db->scalar("SELECT SUM(m.bymoney) FROM submonth m JOIN subject s ON s.id = m.subjectid WHERE s.name = '利润'"));
  const double openProfit = db::valueReal(db->scalar(
      "SELECT SUM(CASE WHEN class LIKE '%/收入成果类%' THEN bymoney ELSE -bymoney END) FROM subject "
      "WHERE class LIKE '%/收入成果类%' OR class LIKE '%/费用成本类%'"));
  EXPECT_DOUBLE_EQ(profitClosed + openProfit, sold * (30 - 10));
}

// Refusals the client shows as they were, each with one line in the server's log saying why: a
// month-end before the open month or with none open (the opening stage, a year-end), an undo with
// nothing closed, posting a posted or a missing document.
TEST_F(ClosingSessionTest, RefusalsKeepTheirRepliesAndLeaveOneLogLineEach) {
  auto c = session();
  const auto seed = [&] {
    auto db = database();
    db::Transaction t(*db);
    seedRetailDrafts(*db, 3);
    t.commit();
  };
  const QString alreadyPosted = QStringLiteral("此单据已经审核，请审核别的单据。");
  struct Refusal {
    const char* what;
    std::function<void()> before;
    const char* method;
    QStringList args;
    QString reply;
    const char* object;  // in the log line, with the cause
    const char* cause;
  };
  const std::vector<Refusal> cases{
      {"month-end in the opening stage", {}, "yjc", {"2024-03"}, "false", "monthtable", "opening stage"},
      {"undo in the opening stage", {}, "fyj", {}, admin::kReopenInOpeningStage, "monthtable", "opening stage"},
      {"undo with nothing closed", seed, "fyj", {}, admin::kReopenNeverClosed, "monthtable", "no month has been closed"},
      {"month-end before the open month",
       [&] { ASSERT_EQ(call(*c, "setparam", {kSuper + "|2024-02-10"}), "darevar|默认帐套"); },
       "yjc", {"2024-02"}, "false", "monthtable", "2024-02-10 lies before the open month's start 2024-03-01"},
      {"posting a posted document",
       [&] {
         ASSERT_EQ(call(*c, "setparam", {kSuper + "|2024-03-20"}), "darevar|默认帐套");
         ASSERT_EQ(call(*c, "shcheck", {"零售单", "1", "审核", ""}), "true");
       },
       "shcheck", {"零售单", "1", "审核", ""}, alreadyPosted, "maincheck 1", "posted already"},
      {"posting a missing document", {}, "shcheck", {"零售单", "999", "审核", ""}, alreadyPosted, "maincheck 999", "no such document"},
      {"month-end after a year-end",
       [&] { ASSERT_EQ(call(*c, "njc"), admin::kYearClosed); },
       "yjc", {"2024-03"}, "false", "monthtable", "opening stage"},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.what);
    if (r.before) r.before();
    const std::string before = dumpTables(*database());
    ServerLog log;
    EXPECT_EQ(call(*c, r.method, r.args), r.reply);
    const QStringList lines = log.lines({"lumora.methods"});
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).contains(QString(r.method) + " " + r.object + " failed:")) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).contains(r.cause)) << lines.at(0).toStdString();
    EXPECT_EQ(dumpDifference(dumpTables(*database()), before), "");
  }
}

}  // namespace

namespace {

// Every refusal of a posting answers the text the client shows, and writes one line in the log naming
// the document and why, so that an operator can tell what was refused without the client's window.
TEST_F(ClosingSessionTest, EveryPostingRefusalKeepsItsReplyAndLeavesOneLogLineNamingItsCause) {
  {
    auto db = database();
    db::Transaction t(*db);
    seedRetailDrafts(*db, 6);
    db->exec("UPDATE maincheck SET rq = '2024-02-10' WHERE id = 2");
    db->exec("UPDATE maincheck SET ifcheck = 'true', ifrollback = 'true' WHERE id = 3");
    db->exec("UPDATE detailcheck SET number = 5000, je = 150000 WHERE checkid = 4");
    db->exec("UPDATE maincheck SET djtype = '会计凭证' WHERE id = 6");
    t.commit();
  }
  addUser(QStringLiteral("店员"));
  // A type whose branch is not there: the engine's table without the voucher's.
  posting::InstallBranches(QStringLiteral("会计凭证"), {}, {});
  auto c = session();
  auto clerk = session(QStringLiteral("店员"));
  struct Refusal {
    const char* what;
    transport::ClientConnection* by;
    QStringList args;
    QString reply;
    const char* document;
    QString cause;
  };
  const std::vector<Refusal> cases{
      {"a type that is not the stored one", c.get(), {"批发单", "1", "审核", ""}, posting::text::kFailed, "maincheck 1",
       "the stored type is 零售单, not 批发单"},
      {"dated before the open month", c.get(), {"零售单", "2", "审核", ""}, posting::text::kBeforeMonthStart + "2024-03-01",
       "maincheck 2", "dated 2024-02-10, before the open month's start 2024-03-01"},
      {"reversing a reversed document", c.get(), {"零售单", "3", "反冲", ""}, posting::text::kAlreadyReversed, "maincheck 3",
       "reversed already"},
      {"reversing a draft", c.get(), {"零售单", "5", "反冲", ""}, posting::text::kNotPosted, "maincheck 5", "not posted"},
      {"no right", clerk.get(), {"零售单", "5", "审核", ""}, common::reply::kNoRight, "maincheck 5", "店员 holds none of the rights"},
      {"a branch not built", c.get(), {"会计凭证", "6", "审核", ""}, posting::text::BranchNotBuilt("会计凭证", "审核"),
       "maincheck 6", "no 审核 branch is built for the type 会计凭证"},
      // The sales answer their refusals after a "|".
      {"the branch's own refusal", c.get(), {"零售单", "4", "审核", ""}, "|" + posting::text::NegativeStock("镜架"),
       "maincheck 4", "refused: |" + posting::text::NegativeStock("镜架")},
      {"an action that is neither", c.get(), {"零售单", "5", "删除", ""}, posting::text::kFailed, "maincheck 5",
       "neither 审核 nor 反冲"},
  };
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.what);
    const std::string before = dumpTables(*database());
    ServerLog log;
    EXPECT_EQ(call(*r.by, "shcheck", r.args), r.reply);
    const QStringList lines = log.lines({"lumora.methods"});
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("shcheck %1 failed: ").arg(r.document))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).contains(r.cause)) << lines.at(0).toStdString();
    EXPECT_EQ(dumpDifference(dumpTables(*database()), before), "");
  }
  // What goes through logs nothing.
  ServerLog log;
  EXPECT_EQ(call(*c, "shcheck", {"零售单", "5", "审核", ""}), "true");
  EXPECT_EQ(log.lines({"lumora.methods"}), QStringList());
}

// A set another program holds for writing past the busy timeout: each method answers the transport's
// busy error, which the client shows in its own words (never SQLite's English), logs one line saying
// so, and changes nothing. The calls wait out the timeout side by side, each on its own connection.
TEST_F(ClosingSessionTest, ASetHeldByAnotherWriterAnswersBusyWithOneLogLineEach) {
  {
    auto db = database();
    db::Transaction t(*db);
    seedRetailDrafts(*db, 3);
    t.commit();
  }
  const std::string before = dumpTables(*database());
  const std::vector<std::pair<QString, QStringList>> cases{{"yjc", {"2024-03"}}, {"njc", {}},      {"xtcj", {"true"}},
                                                           {"errorcl", {}},      {"khclear", {}}, {"shcheck", {"零售单", "1", "审核", ""}}};
  ServerLog log;
  const std::vector<std::pair<QString, QString>> failures = callsWhileHeld(cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first.toStdString());
    EXPECT_EQ(failures[i].first, "busy");
    EXPECT_EQ(failures[i].second, QStringLiteral("别的用户正在修改相同的数据，请稍候再进行修改。"));
    const QStringList lines = log.lines({"lumora.methods", cases[i].first + " "});
    ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).contains("held by another writer")) << lines.at(0).toStdString();
  }
  EXPECT_EQ(log.lines({"lumora.methods"}).size(), cases.size());
  EXPECT_EQ(dumpDifference(dumpTables(*database()), before), "");
}

}  // namespace
