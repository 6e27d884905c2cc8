// Month-end closing and its undo, year-end closing, rebuild and the two clean-ups, run directly on an
// account set made from the template, with real sales posted by the posting engine in between.
#include "common/customerfigures.h"
#include "server/admin/closing.h"
#include "server/posting/goodsbranches.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/tests/salefixture.h"

#include "common/settings.h"
#include "platform/db/numbers.h"
#include "testsupport/tablerows.h"

#include <QMap>

#include <functional>

using namespace postingtest;

namespace {

// The plain refusal, with no reason attached. The month-end, undo, year-end and rebuild tests
// below expect it when a call is turned down or breaks off without a reply constant of its own.
const QString kFalse = QStringLiteral("false");

// Drives the admin calls straight on the fixture's connection. The helpers come in two kinds:
// whole-state comparisons (dump, rows) for calls that must change nothing, and bookkeeping checks
// (expectLedger, expectMovementsKept) for calls that must keep the accounts consistent.
class ClosingTest : public SaleTest {
 protected:
  db::Connection& c() { return books.db(); }

  // Every table's rows in rowid (or key) order, as text: equal dumps mean an unchanged database.
  QString dump() {
    // NULL is spelled out so that a NULL turned into an empty text or a zero still makes two dumps
    // differ. Take the first dump after all setup for a case, or the setup itself counts as a
    // change.
    QString out;
    for (const db::Row& t : c().query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      out += "== " + t.text("name") + "\n";
      for (const db::Row& r : c().query(testsupport::everyRowSql(c(), t.text("name")))) {
        QStringList values;
        for (const QVariant& v : r.values()) values << (v.isNull() ? QStringLiteral("NULL") : db::valueText(v));
        out += values.join('|') + "\n";
      }
    }
    return out;
  }
  // Columns are joined by '|' and rows by a line break with none at the end, so a one-row result
  // compares directly with a literal such as "3|30|1|10" and an empty result is an empty string.
  // Queries that can return several rows need an ORDER BY to be comparable.
  QString rows(const QString& sql, const QVariantList& params = {}) {
    QStringList out;
    for (const db::Row& r : c().query(sql, params)) {
      QStringList values;
      for (const QVariant& v : r.values()) values << (v.isNull() ? QStringLiteral("NULL") : db::valueText(v));
      out << values.join('|');
    }
    return out.join('\n');
  }
  // The column name is spliced into the SQL, so it must be a column of subject. Results are keyed
  // by name rather than id, which lets a test overwrite one expected entry and compare the whole
  // map.
  QMap<QString, double> byName(const QString& column) {
    QMap<QString, double> out;
    for (const db::Row& r : c().query("SELECT name, " + column + " AS v FROM subject")) out.insert(r.text("name"), r.real("v"));
    return out;
  }
  // Writes the movement directly, without a document or journal line behind it. Tests that use
  // this can check snapshots and restored values but not expectMovementsKept, whose journal side
  // would stay at zero. A misspelt name updates no row and raises no error.
  void setBymoney(const QString& subject, double v) {
    c().exec("UPDATE subject SET bymoney = ? WHERE name = ?", {v, subject});
  }
  // The last id handed out for the table; a table without a counter reads as 0. Tests compare it
  // before and after a call to see that ids are not reused.
  qint64 counter(const QString& table) { return common::CounterValue(c(), table).value_or(0); }
  qint64 count(const QString& table) { return books.count("SELECT COUNT(*) FROM " + table); }
  void expectLedger(const QString& where) {
    const QStringList findings = posting::ledger::CheckLedger(c());
    EXPECT_TRUE(findings.isEmpty()) << where.toStdString() << "\n" << findings.join('\n').toStdString();
  }
  // For every subject but "利润": its closed months' snapshots plus the open month's movement
  // equal what the journal of the posted documents moved it by.
  void expectMovementsKept(const QString& where) {
    // Closing moves bymoney into a submonth row and undoing moves it back, so the sum of both is
    // unchanged by either. "利润" is left out because its snapshot is the computed profit, not its
    // own movement. The COALESCE calls give 0 for a subject with no snapshot or no journal line,
    // which would otherwise make the whole sum NULL.
    for (const db::Row& r : c().query(
             "SELECT s.name, COALESCE(s.bymoney, 0) + COALESCE((SELECT SUM(bymoney) FROM submonth WHERE subjectid = s.id), 0) AS kept, "
             "COALESCE((SELECT SUM(COALESCE(j.zjmoney, 0) - COALESCE(j.jsmoney, 0)) FROM subchange j JOIN maincheck m "
             "ON m.id = j.checkid WHERE j.subjectid = s.id AND m.ifcheck = 'true' AND m.ifrollback <> 'true'), 0) AS moved "
             "FROM subject s WHERE s.name <> '利润'"))
      EXPECT_TRUE(posting::ledger::Agree(r.real("kept"), r.real("moved")))
          << where.toStdString() << ": " << r.text("name").toStdString() << " kept " << r.real("kept") << ", moved "
          << r.real("moved");
  }
  // A frame in stock at the shop, sold for cash.
  qint64 stockedFrame(const QString& name = "镜架") {
    // 100 pieces worth 1000 give an average cost of 10 each, the figure behind the expected
    // profits and loan values in the tests that start from here.
    const qint64 g = goods(name, 10);
    books.stock(shop, g, 100, 1000);
    return g;
  }
};

// --- yjc -----------------------------------------------------------------------------------------

struct CloseCase {
  // One closing with its expected outcome: label and workDate go in and must come back as the
  // closed row's yf and zzdate, nextStart is the qsdate of the month opened after it, and profit
  // is what the snapshot of "利润" must hold.
  const char* what;
  QMap<QString, double> movements;  // bymoney of subjects by name before the closing
  QString workDate, label, nextStart;
  double profit;
};

TEST_F(ClosingTest, MonthEndSnapshotsEverySubjectAndOpensTheNextDay) {
  // In the second case the profit is 500 + 20.5 - 200 - 8 = 312.5: the 77 on "利润" is ignored and
  // the cash movement takes no part. The date cases check that the next start is the following
  // calendar day, across 29 February and the turn of the year, and the last sale-cost case that a
  // loss is stored as a negative number.
  const std::vector<CloseCase> cases{
      {"nothing posted", {}, "2024-01-31", "2024-01", "2024-02-01", 0},
      {"profit is income minus expense, not the subject's own movement",
       {{"销售收入", 500}, {"商品报溢收入", 20.5}, {"销售成本", 200}, {"商品报损", 8}, {"利润", 77}, {"现金", 312.5}},
       "2024-01-31", "一月", "2024-02-01", 312.5},
      {"leap day", {{"销售收入", 1}}, "2024-02-28", "2024-02", "2024-02-29", 1},
      {"new year", {{"销售成本", 3}}, "2024-12-31", "2024-12", "2025-01-01", -3},
      {"empty label is stored", {}, "2024-01-31", "", "2024-02-01", 0},
  };
  for (const CloseCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The cases share one database, so months, snapshots and movements are wiped first; rows from
    // an earlier case would break the counts below.
    c().exec("DELETE FROM monthtable");
    c().exec("DELETE FROM submonth");
    c().exec("UPDATE subject SET bymoney = 0");
    for (auto it = k.movements.cbegin(); it != k.movements.cend(); ++it) setBymoney(it.key(), it.value());
    books.openMonth("2024-01-01");
    const qint64 monthId = books.count("SELECT id FROM monthtable WHERE yf = '本月'");
    // Read before the call because closing sets bymoney back to 0, after which the values the
    // snapshots must match are gone.
    const QMap<QString, double> before = byName("bymoney");

    ASSERT_EQ(admin::yjc(c(), k.label, k.workDate), admin::kMonthClosed);

    // The open row is closed in place: it keeps its id and start and gains the label and end date.
    // The new row is named 本月, has no end date, and its id equals the counter, which holds the
    // last id issued.
    EXPECT_EQ(rows("SELECT id, yf, qsdate, zzdate FROM monthtable ORDER BY id"),
              QString("%1|%2|2024-01-01|%3\n%4|本月|%5|NULL")
                  .arg(monthId)
                  .arg(k.label, k.workDate)
                  .arg(counter("monthtable"))
                  .arg(k.nextStart));
    // Subjects with no movement get a snapshot as well. The two counts together show that there is
    // exactly one month's worth of rows and that all of them hang on the month just closed.
    EXPECT_EQ(count("submonth"), count("subject"));
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM submonth WHERE monthid = ?", {monthId}), count("subject"));
    for (const db::Row& r : c().query("SELECT s.name, m.bymoney FROM submonth m JOIN subject s ON s.id = m.subjectid"))
      EXPECT_DOUBLE_EQ(r.real("bymoney"), r.text("name") == "利润" ? k.profit : before.value(r.text("name")))
          << r.text("name").toStdString();
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM subject WHERE bymoney <> 0"), 0);
    expectLedger("after yjc");
  }
}

// Each refusal is checked by comparing full dumps, so a call that returned "false" after writing
// something would fail here.
TEST_F(ClosingTest, MonthEndRefusesWithoutChangingAnything) {
  struct Refusal {
    const char* what;
    QString workDate;
    std::function<void()> setup;
  };
  // The setups run after a month starting 2024-01-01 has been opened and then spoil it, or leave
  // it alone when the business date is what is wrong. "2024-02-30" has the right shape and lies
  // after the start, so it can be refused just for not being a real day.
  const std::vector<Refusal> cases{
      {"opening stage", "2024-01-31", [&] { c().exec("DELETE FROM monthtable"); }},
      {"month rows but none open", "2024-01-31", [&] { c().exec("UPDATE monthtable SET yf = '2023-12'"); }},
      {"business date before the open month's start", "2023-12-31", [] {}},
      {"empty business date", "", [] {}},
      {"no such date", "2024-02-30", [] {}},
      {"not year-month-day", "2024-1-31", [] {}},
  };
  // Gives the closing a movement to carry, so that a snapshot or a reset made before the refusal
  // would show in the dump.
  setBymoney("销售收入", 40);
  for (const Refusal& k : cases) {
    SCOPED_TRACE(k.what);
    c().exec("DELETE FROM monthtable");
    books.openMonth("2024-01-01");
    k.setup();
    const QString was = dump();
    EXPECT_EQ(admin::yjc(c(), "2024-01", k.workDate), kFalse);
    EXPECT_EQ(dump(), was);
  }
  // The start date itself is accepted: the window lets it through.
  c().exec("DELETE FROM monthtable");
  // The lower limit is inclusive: a month that begins and ends on 2024-01-31 can be closed.
  books.openMonth("2024-01-31");
  EXPECT_EQ(admin::yjc(c(), "2024-01", "2024-01-31"), admin::kMonthClosed);
}

// --- fyj -----------------------------------------------------------------------------------------

TEST_F(ClosingTest, UndoRightAfterClosingRestoresAllButTheProfit) {
  setBymoney("销售收入", 500);
  setBymoney("销售成本", 200);
  setBymoney("现金", 300);
  setBymoney("利润", 77);
  const QString months = rows("SELECT * FROM monthtable ORDER BY id");
  const QMap<QString, double> before = byName("bymoney");
  // Kept to show below that undoing removes the rows but does not turn the id counters back.
  const qint64 monthCounter = counter("monthtable"), snapshotCounter = counter("submonth");

  ASSERT_EQ(admin::yjc(c(), "2024-01", "2024-01-31"), admin::kMonthClosed);
  ASSERT_EQ(admin::fyj(c()), admin::kMonthReopened);

  // The undo restores bymoney from the snapshots. For "利润" the snapshot held the computed 500 -
  // 200 = 300, so the 77 it carried before the closing is replaced for good.
  QMap<QString, double> expected = before;
  expected["利润"] = 300;
  EXPECT_EQ(byName("bymoney"), expected);
  EXPECT_EQ(rows("SELECT * FROM monthtable ORDER BY id"), months);
  EXPECT_EQ(count("submonth"), 0);
  // One month row and one snapshot per subject were created and deleted again, yet both counters
  // keep the advance, so the next closing takes fresh ids.
  EXPECT_EQ(counter("monthtable"), monthCounter + 1);
  EXPECT_EQ(counter("submonth"), snapshotCounter + count("subject"));
  expectLedger("after fyj");

  // Closings are undone one by one, the latest first, until one month row is left.
  ASSERT_EQ(admin::yjc(c(), "2024-01", "2024-01-31"), admin::kMonthClosed);
  // Months and snapshots as they stand with January closed. Undoing February must bring back
  // precisely this, leaving January's snapshots untouched.
  const QString firstClosed = rows("SELECT * FROM monthtable ORDER BY id") + rows("SELECT * FROM submonth ORDER BY id");
  setBymoney("现金", 40);
  ASSERT_EQ(admin::yjc(c(), "2024-02", "2024-02-29"), admin::kMonthClosed);
  ASSERT_EQ(admin::fyj(c()), admin::kMonthReopened);
  EXPECT_EQ(rows("SELECT * FROM monthtable ORDER BY id") + rows("SELECT * FROM submonth ORDER BY id"), firstClosed);
  // February's snapshot of 40 is back on the subject; January's 300 is still in its own snapshot
  // and is added by the next undo, giving the 340 checked below.
  EXPECT_EQ(byName("bymoney").value("现金"), 40);
  ASSERT_EQ(admin::fyj(c()), admin::kMonthReopened);
  EXPECT_EQ(rows("SELECT * FROM monthtable ORDER BY id"), months);
  EXPECT_EQ(byName("bymoney").value("现金"), 340);
  EXPECT_EQ(byName("bymoney").value("利润"), 300);  // closed with a profit of 300, nothing moved it since

  // With a single month row left there is no closed month to return to, so the call answers with
  // its own message and writes nothing.
  const QString was = dump();
  EXPECT_EQ(admin::fyj(c()), admin::kReopenNeverClosed);
  EXPECT_EQ(dump(), was);
}

// Two different refusals: with no month rows at all the set is in its opening stage and gets a
// message saying so, while month rows of which none is named 本月 get the plain "false".
TEST_F(ClosingTest, UndoRefusals) {
  c().exec("DELETE FROM monthtable");
  QString was = dump();
  EXPECT_EQ(admin::fyj(c()), admin::kReopenInOpeningStage);
  EXPECT_EQ(dump(), was);
  c().exec("INSERT INTO monthtable (id, yf, qsdate, zzdate) VALUES (1, '2024-01', '2024-01-01', '2024-01-31'), "
           "(2, '2024-02', '2024-02-01', '2024-02-29')");
  was = dump();
  EXPECT_EQ(admin::fyj(c()), kFalse);
  EXPECT_EQ(dump(), was);
}

// Uses posted documents rather than setBymoney, so each movement has a journal line and
// expectMovementsKept can be asked after every closing, undo and sale.
TEST_F(ClosingTest, PostingsAcrossClosingsAndUndoLoseNoMovement) {
  const qint64 frame = stockedFrame();
  const qint64 member = customer("会员");
  // je is the amount of the sale and paid the part received, so 80 with 50 paid leaves 30 owing.
  // An ASSERT inside the lambda leaves just the lambda; the test itself runs on after a failed
  // posting.
  auto sell = [&](const QString& date, double je, double paid) {
    const qint64 doc = sale("零售单", {{"rq", date}, {"customerid", member}, {"cjmoney", je}, {"sfmoney", paid}}, {{frame, 1, je}});
    ASSERT_EQ(post(doc), "true");
  };
  sell("2024-01-10", 120, 120);
  sell("2024-01-12", 80, 50);
  expectMovementsKept("January");

  ASSERT_EQ(admin::yjc(c(), "2024-01", "2024-01-31"), admin::kMonthClosed);
  expectLedger("after the January closing");
  expectMovementsKept("after the January closing");
  EXPECT_DOUBLE_EQ(books.real("SELECT m.bymoney FROM submonth m JOIN subject s ON s.id = m.subjectid WHERE s.name = '利润'"),
                   200 - 20);  // sales less their cost, 10 a frame

  // A sale posted in the newly opened month before the undo. The undo has to add January's
  // snapshot to this movement rather than overwrite it: 120 + 80 + 60 = 260 on 销售收入.
  sell("2024-02-03", 60, 60);
  expectMovementsKept("February");
  ASSERT_EQ(admin::fyj(c()), admin::kMonthReopened);
  expectLedger("after fyj");
  expectMovementsKept("after fyj");
  EXPECT_DOUBLE_EQ(subject("销售收入"), 260);
  EXPECT_DOUBLE_EQ(books.real("SELECT bymoney FROM subject WHERE name = '销售收入'"), 260);

  sell("2024-02-05", 30, 0);
  // January was reopened, so this closing takes both months as one: the 260 from before plus the
  // 30 just sold gives the single snapshot of 290.
  ASSERT_EQ(admin::yjc(c(), "2024-02", "2024-02-29"), admin::kMonthClosed);
  expectLedger("after the second closing");
  expectMovementsKept("after the second closing");
  EXPECT_DOUBLE_EQ(books.real("SELECT m.bymoney FROM submonth m JOIN subject s ON s.id = m.subjectid WHERE s.name = '销售收入'"),
                   290);
  // A sale dated in the closed months is now refused; one dated in the new month goes in.
  const qint64 late = sale("零售单", {{"rq", "2024-02-20"}, {"customerid", member}, {"cjmoney", 10.0}}, {{frame, 1, 10}});
  // The closed period now ends on 2024-02-29 and the open month starts on 2024-03-01. The check is
  // for anything but "true", so it does not depend on the wording of the refusal.
  EXPECT_NE(post(late), "true");
  sell("2024-03-01", 10, 10);
  expectMovementsKept("March");
}

// --- njc and xtcj --------------------------------------------------------------------------------

class PeriodResetTest : public ClosingTest {
 protected:
  qint64 frame = 0, member = 0;
  // A year of business: opening balances, two closed months of sales, a lent goods row, the
  // message log, sign-ins and a notice.
  void SetUp() override {
    ClosingTest::SetUp();
    // Needed before the loan documents further down are posted; the tests that post just sales do
    // without it.
    posting::InstallGoodsBranches();
    frame = stockedFrame();
    // Opening (qc) and current figures are set to the same values, as they would be before any
    // business. The subject updates below match them: 1000 of stock plus 5 receivable equals 1005
    // of opening capital, so the set balances from the start.
    member = customer("会员", "/零售客户", {{"qcysmoney", 5.0}, {"ysmoney", 5.0}, {"qcjf", 2.0}, {"jf", 2.0}});
    c().exec("UPDATE subject SET qcmoney = 1000, ljmoney = 1000 WHERE name = '库存商品'");
    c().exec("UPDATE subject SET qcmoney = 5, ljmoney = 5 WHERE name = '应收款'");
    c().exec("UPDATE subject SET qcmoney = 1005, ljmoney = 1005 WHERE name = '期初资本'");
    {
      db::Transaction t(c());
      // The opening loan: 2 frames worth 20 lent to the member, again with equal opening and
      // current figures. The id comes from the counter in the same transaction as the insert.
      c().exec("INSERT INTO goodsinout (id, customerid, goodsid, jcnumber, jcmoney, jjnumber, jjmoney, qcjcnumber, qcjcmoney, "
               "qcjjnumber, qcjjmoney) VALUES (?, ?, ?, 2, 20, 0, 0, 2, 20, 0, 0)",
               {common::NextId(c(), "goodsinout"), member, frame});
      t.commit();
    }
    // The year's loans beside the opening ones: one frame lent and one borrowed, posted.
    for (const char* type : {"借出单", "借进单"}) {
      // Each loan moves one frame at the average cost of 10. With the opening 2 worth 20, the
      // member ends up with 3 worth 30 lent and 1 worth 10 borrowed.
      const qint64 loan = books.goodsDocument(type, shop, {{"rq", "2024-01-05"}, {"customerid", member}}, {{frame, 1, 10}});
      ASSERT_EQ(post(loan), "true") << type;
    }
    {
      // Ids from their counters, as the writers take them, so the ledger checker's counter rule holds.
      db::Transaction t(c());
      c().exec("INSERT INTO noteinout (id, sjnumber, content) VALUES (?, '13800000000', '到货了')",
               {common::NextId(c(), "noteinout")});
      c().exec("INSERT INTO timebook (id, rq, employeeid) VALUES (?, '2024-01-02', 1)", {common::NextId(c(), "timebook")});
      c().exec("INSERT INTO news (id, fsr, content) VALUES (?, '超级用户', '盘点')", {common::NextId(c(), "news")});
      t.commit();
    }
    // The first element spells out its tuple type so that the second can be given as a bare list.
    // The member's two sales pay 100 and 80, which is where the 180 in her figures comes from.
    for (const auto& [date, je, paid] : {std::tuple{"2024-01-10", 120.0, 100.0}, {"2024-01-20", 80.0, 80.0}}) {
      const qint64 doc = sale("零售单", {{"rq", date}, {"customerid", member}, {"cjmoney", je}, {"sfmoney", paid}}, {{frame, 2, je}});
      ASSERT_EQ(post(doc), "true");
    }
    // January is closed and one more sale posted in February, so the resets meet both a closed
    // month with snapshots and an open one with movements. Five documents exist from here on: two
    // loans and three sales.
    ASSERT_EQ(admin::yjc(c(), "2024-01", "2024-01-31"), admin::kMonthClosed);
    const qint64 doc = cashSale({{frame, 1, 70}}, {{"rq", "2024-02-02"}});
    ASSERT_EQ(post(doc), "true");
  }
  // All id counters with their values. Both resets delete rows by the table, and comparing this
  // before and after shows that numbering carries on instead of starting again.
  QString counters() { return rows("SELECT name, f_value FROM systemset WHERE mkey = '标识' ORDER BY name"); }
  // messageLog tells whether noteinout must be empty too; otherwise the one row from SetUp must
  // still be there. The year-end clears the message log, whereas the rebuild keeps it.
  void expectPeriodTablesEmpty(bool messageLog) {
    for (const char* t : {"monthtable", "submonth", "subchange", "detailcheck", "maincheck", "timebook", "news"})
      EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(count("noteinout"), messageLog ? 0 : 1);
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM systemset WHERE mkey = '期初建帐'"), 0);
  }
};

TEST_F(PeriodResetTest, YearEndMakesTheCurrentBalancesTheOpeningOnes) {
  // Taken before the call, since the year-end overwrites the opening figures and zeroes the result
  // subjects.
  const QMap<QString, double> current = byName("ljmoney");
  const double assets = books.real("SELECT SUM(ljmoney) FROM subject WHERE class LIKE '%/资产类%'");
  const double liabilities = books.real("SELECT SUM(ljmoney) FROM subject WHERE class LIKE '%/负债类%'");
  // Guards the test itself: if the opening capital already equalled assets less liabilities, the
  // check on 期初资本 below would pass even when the year-end left it alone.
  ASSERT_NE(assets - liabilities, current.value("期初资本"));
  // Read from the current columns here and compared later with the opening columns in the same
  // order, so the two column lists must stay in step.
  const QString stock = rows("SELECT id, kcnumber, kcmoney FROM storegoods ORDER BY id");
  const QString customers = rows("SELECT id, ysmoney, yfmoney, xfmoney, jf, gmcs FROM customer ORDER BY id");
  const QString memberFigures = rows(QStringLiteral("SELECT xfmoney, jf, gmcs FROM customer WHERE id = %1").arg(member));
  ASSERT_EQ(memberFigures, "180|2|2");
  const QString counted = counters();
  // The closing frees its pages without zeroing them, and leaves the connection's setting as it found it.
  const QVariant zeroing = c().scalar("PRAGMA secure_delete");

  ASSERT_EQ(admin::njc(c()), admin::kYearClosed);
  EXPECT_EQ(c().scalar("PRAGMA secure_delete"), zeroing);

  for (const db::Row& r : c().query("SELECT name, class, qcmoney, ljmoney, bymoney FROM subject")) {
    SCOPED_TRACE(r.text("name").toStdString());
    const QString cls = r.text("class");
    // Three outcomes: a balance subject carries its current balance over, "利润" and the income and
    // expense classes start the year at 0, and 期初资本 is worked out anew as assets less liabilities.
    // Opening and current balance must agree in each case.
    double expected = current.value(r.text("name"));
    if (r.text("name") == "利润" || cls.contains("/收入成果类") || cls.contains("/费用成本类")) expected = 0;
    if (r.text("name") == "期初资本") expected = assets - liabilities;
    EXPECT_DOUBLE_EQ(r.real("qcmoney"), expected);
    EXPECT_DOUBLE_EQ(r.real("ljmoney"), expected);
    EXPECT_EQ(r.real("bymoney"), 0);
  }
  EXPECT_EQ(rows("SELECT id, qckcnumber, qckcmoney FROM storegoods ORDER BY id"), stock);
  EXPECT_EQ(rows("SELECT id, kcnumber, kcmoney FROM storegoods ORDER BY id"), stock);
  EXPECT_EQ(rows("SELECT id, qcysmoney, qcyfmoney, qcxfmoney, qcjf, qcgmcs FROM customer ORDER BY id"), customers);
  // Counted again from the documents left (none, as after 客户清理 and a package bringing her back):
  // her figures are those the closed year left her.
  common::RecountCustomerFigures(c(), member);
  EXPECT_EQ(rows(QStringLiteral("SELECT xfmoney, jf, gmcs FROM customer WHERE id = %1").arg(member)), memberFigures);
  // The posted loans have been taken into the opening figures: 2 + 1 lent worth 20 + 10, and 1
  // borrowed worth 10.
  EXPECT_EQ(rows("SELECT qcjcnumber, qcjcmoney, qcjjnumber, qcjjmoney FROM goodsinout"), "3|30|1|10");
  expectPeriodTablesEmpty(true);
  EXPECT_EQ(counters(), counted);
  expectLedger("after njc");
}

// 年结存 deletes the year's documents: at a site that has exported (its last-document mark stored by
// either export) it refuses, changing nothing, while documents stored after the mark wait, naming how
// many; reversed ones are none (no import takes them): with the one after its mark reversed it closes.
// A lone shop, which never exported, is never held back (above).
TEST_F(PeriodResetTest, YearEndAtASiteThatExchangesWaitsForItsDocumentsToBeExported) {
  // The last document is February's cash sale; the other two ids are January's sales. Posted in
  // that order after the two loans, they let a mark be placed with a known number of documents
  // behind it.
  const qint64 last = c().scalar("SELECT max(id) FROM maincheck").toLongLong();
  const qint64 firstSale = c().scalar("SELECT min(id) FROM maincheck WHERE djtype = '零售单'").toLongLong();
  const qint64 secondSale = c().scalar("SELECT max(id) FROM maincheck WHERE djtype = '零售单' AND id < ?", {last}).toLongLong();
  struct Case {
    const char* what;
    QString group;
    QString mark;
    qint64 waiting;  // 0: it closes
  };
  // Five documents exist, the loans coming first. A mark on the first sale leaves two after it,
  // and a mark of 0 or one that is no number leaves all five. The closing case has to come last
  // because it deletes the documents the others count.
  const QList<Case> cases{
      {"a head office's documents after its mark", "导出公司数据", QString::number(firstSale), 2},
      {"a branch that exported no document yet", "分店导出数据到总部", "0", 5},
      {"a mark that is not a number: every document", "分店导出数据到总部", "x", 5},
      {"a branch whose one document after its mark was reversed", "分店导出数据到总部", QString::number(secondSale), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.waiting == 0) {
      // Done before the mark is written and the dump taken. It leaves the document after the mark
      // reversed, so nothing is left waiting.
      ASSERT_EQ(reverse(last), "true");
    }
    {
      db::Transaction t(c());
      common::WriteSetting(c(), k.group, "最后一张业务单据的标识", k.mark);
      t.commit();
    }
    const QString was = dump();
    QString why;
    if (k.waiting == 0) {
      EXPECT_EQ(admin::njc(c(), "2024-02-29", &why), admin::kYearClosed);
      // The date handed to the year-end is the last day of the old year, so the new one starts the
      // day after. A refused call must leave no year start at all, as checked below.
      EXPECT_EQ(common::YearStart(c()), "2024-03-01");
      continue;
    }
    EXPECT_EQ(admin::njc(c(), "2024-02-29", &why), admin::YearEndExportFirst(k.waiting));
    EXPECT_EQ(why, QStringLiteral("%1 documents after the last export").arg(k.waiting));
    EXPECT_EQ(dump(), was);
    EXPECT_EQ(common::YearStart(c()), std::nullopt);
    // The mark is removed so that the next case, which may store it under the other group, is
    // judged by its own mark alone.
    db::Transaction t(c());
    c().exec("DELETE FROM systemset WHERE name = '最后一张业务单据的标识'");
    t.commit();
  }
  EXPECT_EQ(admin::YearEndExportFirst(2), "还有2张单据是最后一次导出数据以后的，还没有导出。年结存将清除本年的单据，请先导出数据再进行年结存。");
}

TEST_F(PeriodResetTest, RebuildGoesBackToTheOpeningBalancesOrClearsThem) {
  const QString seed = books.path() + ".seed";
  // A rebuild wipes the documents, so each of the two runs works on a fresh copy of this backup.
  // The fixture's own database is never rebuilt, which is why the expected values can be read from
  // it after the first run.
  c().backupTo(seed);
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "true" : "false");
    db::Connection(seed).backupTo(books.path() + ".run");
    db::Connection run(books.path() + ".run");
    const QString counted = rows("SELECT name, f_value FROM systemset WHERE mkey = '标识' ORDER BY name");
    const QString opening = rows("SELECT name, qcmoney FROM subject ORDER BY id");

    ASSERT_EQ(admin::xtcj(run, clear ? "true" : "false"), admin::kRebuilt);

    // Like rows, but on the copy: rows reads the fixture's connection and would show the set
    // before the rebuild.
    auto text = [&](const QString& sql) {
      QStringList out;
      for (const db::Row& r : run.query(sql)) {
        QStringList values;
        for (const QVariant& v : r.values()) values << db::valueText(v);
        out << values.join('|');
      }
      return out.join('\n');
    };
    if (clear) {
      // DISTINCT folds rows that agree into one line, so a single comparison shows that the
      // figures are zero in every row of the table.
      EXPECT_EQ(text("SELECT DISTINCT qckcnumber, qckcmoney, kcnumber, kcmoney FROM storegoods"), "0|0|0|0");
      EXPECT_EQ(text("SELECT DISTINCT qcmoney, ljmoney, bymoney FROM subject"), "0|0|0");
      EXPECT_EQ(text("SELECT DISTINCT qcysmoney, ysmoney, qcyfmoney, yfmoney, qcxfmoney, xfmoney, qcjf, jf FROM customer"),
                "0|0|0|0|0|0|0|0");
      // Clearing keeps the loan row with its customer and goods and zeroes its figures, opening
      // ones included.
      EXPECT_EQ(text("SELECT * FROM goodsinout"), QString("1|%1|%2|0|0|0|0|0|0|0|0").arg(member).arg(frame));
    } else {
      // Back to the state before the first document: the full 100 frames worth 1000, the member's
      // opening 5 and 2 points, and the opening loan of 2 without the two loans posted since.
      EXPECT_EQ(text("SELECT kcnumber, kcmoney FROM storegoods"), "100|1000");
      EXPECT_EQ(text("SELECT ysmoney, jf FROM customer WHERE id = " + QString::number(member)), "5|2");
      EXPECT_EQ(text("SELECT jcnumber, jcmoney, jjnumber, jjmoney FROM goodsinout"), "2|20|0|0");
      for (const db::Row& r : run.query("SELECT name, class, qcmoney, ljmoney, bymoney FROM subject")) {
        const QString cls = r.text("class");
        // Income, expense and profit subjects restart at 0; the others take their opening balance
        // as the current one.
        const bool result = r.text("name") == "利润" || cls.contains("/收入成果类") || cls.contains("/费用成本类");
        EXPECT_EQ(r.real("ljmoney"), result ? 0 : r.real("qcmoney")) << r.text("name").toStdString();
        EXPECT_EQ(r.real("bymoney"), 0) << r.text("name").toStdString();
      }
      EXPECT_EQ(text("SELECT name, qcmoney FROM subject ORDER BY id"), opening);
      // The opening capital stays at the 1005 entered in SetUp; unlike the year-end, the rebuild
      // does not work it out from assets and liabilities.
      EXPECT_EQ(text("SELECT ljmoney FROM subject WHERE name = '期初资本'"), "1005");
    }
    for (const char* t : {"monthtable", "submonth", "subchange", "detailcheck", "maincheck", "timebook", "news"})
      EXPECT_EQ(db::valueInteger(run.scalar(QString("SELECT COUNT(*) FROM ") + t)), 0) << t;
    EXPECT_EQ(text("SELECT content FROM noteinout"), "到货了");
    EXPECT_EQ(db::valueInteger(run.scalar("SELECT COUNT(*) FROM systemset WHERE mkey = '期初建帐'")), 0);
    EXPECT_EQ(text("SELECT name, f_value FROM systemset WHERE mkey = '标识' ORDER BY name"), counted);
    const QStringList findings = posting::ledger::CheckLedger(run);
    EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
  }
}

// The trigger aborts the first stock update, after which whatever the call had already written
// must be undone. It needs a storegoods row to fire on, which SetUp provides.
TEST_F(PeriodResetTest, AFailurePartWayLeavesTheSetAsItWas) {
  // The stock step sits in the middle of both methods.
  c().exec("CREATE TRIGGER stop_stock BEFORE UPDATE ON storegoods BEGIN SELECT RAISE(ABORT, 'stopped'); END");
  const QString was = dump();
  EXPECT_EQ(admin::njc(c()), kFalse);
  EXPECT_EQ(dump(), was);
  for (const char* clear : {"false", "true"}) {
    EXPECT_EQ(admin::xtcj(c(), clear), kFalse) << clear;
    EXPECT_EQ(dump(), was) << clear;
  }
}

// Goods borrowed and gone from a stock row they empty owe the lender nothing beyond what was borrowed:
// a borrowing reversed, or given back, from a row whose value is above the borrowed cost leaves the
// rest on 成本调价收入, so the year-end carries neither a loan row nor 借进商品 into the new year.
TEST_F(ClosingTest, YearEndCarriesNothingBorrowedAfterTheLastPiecesWent) {
  posting::InstallGoodsBranches();
  struct Case {
    const char* what;
    bool givenBack;   // else the borrowing is reversed
    double revalued;  // 成本调价收入 moved by
  };
  // Buy 3 at 250, borrow 2 (at the row's average, 500), buy 2 at 300, lend 5 out: the row holds 2
  // worth 528.57.
  QList<qint64> lenders;
  // The row holds 750 + 500 + 600 = 1850 for 7 pieces; after 5 are lent out, 2 remain worth 1850 *
  // 2 / 7 = 528.57. The borrowing was booked at 500, so 28.57, or 200 / 7, is left over, and both
  // ways of returning the pieces must book the same amount.
  for (const Case& k : {Case{"reversed", false, -200.0 / 7}, Case{"given back", true, -200.0 / 7}}) {
    SCOPED_TRACE(k.what);
    // Both cases run in one database and are closed together at the end, so each has its own
    // goods, lender and borrower; a shared stock row would mix their average costs.
    const qint64 frame = goods(QStringLiteral("借来的镜架") + (k.givenBack ? "乙" : "甲"), 250);
    books.stock(shop, frame, 0, 0);
    const qint64 lender = customer(QStringLiteral("出借供货商") + (k.givenBack ? "乙" : "甲"), "/供货商");
    const qint64 borrower = customer(QStringLiteral("借用客户") + (k.givenBack ? "乙" : "甲"), "/批发客户");
    lenders << lender;
    // Returns the document id, so it checks with EXPECT: an ASSERT can be used just where the
    // function returns nothing.
    auto goodsDocument = [&](const char* type, qint64 partner, const postingtest::Line& line, const QVariantMap& more = {}) {
      QVariantMap head{{"rq", "2024-01-05"}, {"customerid", partner}};
      head.insert(more);
      const qint64 id = books.goodsDocument(QString::fromUtf8(type), shop, head, {line});
      EXPECT_EQ(post(id), "true") << type;
      return id;
    };
    // Measured afresh in each pass because the first case has already moved this subject.
    const double revaluedBefore = books.real("SELECT ljmoney FROM subject WHERE name = '成本调价收入'");
    goodsDocument("进货单", lender, {frame, 3, 750, 250}, {{"cjmoney", 750.0}, {"sfmoney", 0.0}});
    const qint64 borrowed = goodsDocument("借进单", lender, {frame, 2, 0});
    goodsDocument("进货单", lender, {frame, 2, 600, 300}, {{"cjmoney", 600.0}, {"sfmoney", 0.0}});
    goodsDocument("借出单", borrower, {frame, 5, 0});
    // Confirms the starting position; if the average cost came out differently, the amounts
    // checked below would mean nothing.
    ASSERT_NEAR(books.real("SELECT kcmoney FROM storegoods WHERE goodsid = ?", {frame}), 528.57, 0.005);
    if (k.givenBack)
      goodsDocument("借进还出单", lender, {frame, 2, 0});
    else
      ASSERT_EQ(reverse(borrowed), "true");
    // Compared with exactly 0: the last pieces take the row's whole value with them, so not even a
    // rounding remainder may stay on the empty row.
    EXPECT_EQ(books.real("SELECT kcmoney FROM storegoods WHERE goodsid = ?", {frame}), 0);
    EXPECT_NEAR(books.real("SELECT ljmoney FROM subject WHERE name = '成本调价收入'") - revaluedBefore, k.revalued, 1e-9);
    EXPECT_EQ(rows("SELECT jjnumber, jjmoney FROM goodsinout WHERE customerid = ?", {lender}).toStdString(), "0|0");
    EXPECT_EQ(books.real("SELECT ljmoney FROM subject WHERE name = '借进商品'"), 0);
    expectLedger(QStringLiteral("after the last pieces went, ") + k.what);
  }
  ASSERT_EQ(admin::njc(c()), admin::kYearClosed);
  for (const qint64 lender : lenders)
    EXPECT_EQ(rows("SELECT qcjjnumber, qcjjmoney, jjnumber, jjmoney FROM goodsinout WHERE customerid = ?", {lender}).toStdString(), "0|0|0|0");
  EXPECT_EQ(rows("SELECT qcmoney, ljmoney FROM subject WHERE name = '借进商品'").toStdString(), "0|0");
  expectLedger("after njc");
}

TEST_F(ClosingTest, YearEndAndRebuildInTheOpeningStageSucceed) {
  c().exec("DELETE FROM monthtable");
  using Method = std::function<QString()>;
  // The three calls run one after another on the same set, so the second and third also show that
  // a reset works on books that were just reset.
  for (const auto& [name, method, reply] : {std::tuple<const char*, Method, QString>{"njc", [&] { return admin::njc(c()); }, admin::kYearClosed},
                                            {"xtcj", [&] { return admin::xtcj(c(), "true"); }, admin::kRebuilt},
                                            {"xtcj again", [&] { return admin::xtcj(c(), "false"); }, admin::kRebuilt}}) {
    EXPECT_EQ(method(), reply) << name;
    for (const char* t : {"monthtable", "submonth", "subchange", "detailcheck", "maincheck"}) EXPECT_EQ(count(t), 0) << name << t;
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM systemset WHERE mkey = '期初建帐'"), 0) << name;
  }
  expectLedger("in the opening stage");
}

// Near misses such as another case, a leading space or an empty text still rebuild successfully,
// but keep the opening balance of 50.
TEST_F(ClosingTest, RebuildClearsTheOpeningBalancesOnlyForExactlyTrue) {
  c().exec("UPDATE subject SET qcmoney = 50, ljmoney = 50 WHERE name = '现金'");
  for (const char* pstring : {"True", "TRUE", " true", "yes", ""}) {
    ASSERT_EQ(admin::xtcj(c(), pstring), admin::kRebuilt);
    EXPECT_EQ(books.real("SELECT qcmoney FROM subject WHERE name = '现金'"), 50) << pstring;
  }
}

// --- errorcl and khclear -------------------------------------------------------------------------

TEST_F(ClosingTest, ResidueCleanupClearsTinyFloatingPointValuesOnly) {
  // Columns the template does not have, in two spellings of a floating-point type. They are
  // cleaned as well, so the clean-up must go by the table's declared column types and not by a
  // fixed list of names.
  c().exec("ALTER TABLE customer ADD COLUMN extra REAL");
  c().exec("ALTER TABLE customer ADD COLUMN extra2 DOUBLE PRECISION");
  struct Value {
    double stored;
    double after;
  };
  // The limit itself is not residue: 0.000009 becomes 0 on either side of zero, while 0.00001 and
  // -0.00001 stay as they are.
  const std::vector<Value> values{{0.000009, 0}, {-0.000009, 0}, {0.00001, 0.00001}, {-0.00001, -0.00001},
                                  {0, 0},         {1e-300, 0},     {0.5, 0.5}};
  const qint64 lens = books.goods("镜片");
  for (const Value& v : values) {
    SCOPED_TRACE(v.stored);
    const qint64 who = customer("客户");
    const qint64 doc = books.document("零售单", {{"cjmoney", v.stored}, {"description", QString::number(v.stored, 'g', 17)}});
    // The same value goes into two REAL columns, an integer column and, as text, hyjb. Seventeen
    // significant digits reproduce a double exactly, so the later text comparison is exact too.
    // SQLite keeps a fraction even in an integer column, which makes nationid a fair test of
    // choosing by declared type.
    c().exec("UPDATE customer SET ysmoney = ?1, extra = ?1, extra2 = ?1, nationid = ?1, hyjb = ?2 WHERE id = ?3",
             {v.stored, QString::number(v.stored, 'g', 17), who});
    const qint64 line = books.count("SELECT MAX(id) FROM detailcheck") + 1;
    c().exec("INSERT INTO detailcheck (id, checkid, je) VALUES (?, ?, ?)", {line, doc, v.stored});
    // The ids are offset by 1000 to keep clear of rows already present, and the line id doubles as
    // goods id so that each pass gets its own stock row.
    c().exec("INSERT INTO storegoods (id, storeid, goodsid, kcmoney) VALUES (?, 99, ?, ?)", {1000 + line, line, v.stored});
    c().exec("INSERT INTO subchange (id, subjectid, checkid, zjmoney) VALUES (?, 1, ?, ?)", {1000 + line, doc, v.stored});
    c().exec("UPDATE goods SET jhprice = ? WHERE id = ?", {v.stored, lens});

    ASSERT_TRUE(admin::errorcl(c()));

    const auto r = *c().queryOne("SELECT ysmoney, extra, extra2, nationid, hyjb FROM customer WHERE id = ?", {who});
    EXPECT_EQ(r.real("ysmoney"), v.after);
    EXPECT_EQ(r.real("extra"), v.after);  // added after the template
    EXPECT_EQ(r.real("extra2"), v.after);
    EXPECT_EQ(r.real("nationid"), v.stored);  // an integer column keeps whatever it holds
    EXPECT_EQ(r.text("hyjb"), QString::number(v.stored, 'g', 17));
    EXPECT_EQ(books.real("SELECT cjmoney FROM maincheck WHERE id = ?", {doc}), v.after);
    EXPECT_EQ(books.real("SELECT je FROM detailcheck WHERE id = ?", {line}), v.after);
    EXPECT_EQ(books.real("SELECT kcmoney FROM storegoods WHERE id = ?", {1000 + line}), v.after);
    EXPECT_EQ(books.real("SELECT zjmoney FROM subchange WHERE id = ?", {1000 + line}), v.after);
    EXPECT_EQ(books.real("SELECT jhprice FROM goods WHERE id = ?", {lens}), v.stored);  // not one of the five tables
  }
  // NULLs stay NULL.
  c().exec("UPDATE customer SET extra = NULL");
  ASSERT_TRUE(admin::errorcl(c()));
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM customer WHERE extra IS NOT NULL"), 0);
}

TEST_F(ClosingTest, CustomerCleanupDeletesRetailCustomersWithoutBalances) {
  struct Case {
    const char* name;
    const char* cls;
    QVariant ysmoney, yfmoney;
    bool kept;
  };
  // A customer goes when the class path begins with /零售客户 and both balances are 0 or NULL. A
  // balance of either sign keeps the customer, however small, and so does a class that has 零售客户
  // further along its path.
  const std::vector<Case> cases{
      {"零售零", "/零售客户", 0.0, 0.0, false},
      {"会员零", "/零售客户/会员", 0.0, 0.0, false},
      {"空值", "/零售客户", QVariant(), QVariant(), false},
      {"欠款", "/零售客户", 12.5, 0.0, true},
      {"预付", "/零售客户/会员", 0.0, -3.0, true},
      {"零头", "/零售客户", 0.000001, 0.0, true},
      {"批发零", "/批发客户", 0.0, 0.0, true},
      {"供货商零", "/供货商", 0.0, 0.0, true},
      {"中间", "/其它/零售客户", 0.0, 0.0, true},
  };
  QMap<QString, qint64> ids;
  for (const Case& k : cases) {
    // Points and past spending are given to every case, including the ones deleted, to show that
    // they do not hold a customer back.
    const qint64 id = customer(k.name, k.cls, {{"ysmoney", k.ysmoney}, {"yfmoney", k.yfmoney}, {"jf", 40.0}, {"xfmoney", 900.0}});
    ids.insert(k.name, id);
    db::Transaction t(c());
    // One dependent row per table, so that afterwards the customer and these rows must be either
    // all present or all gone.
    for (const char* table : {"customerbl", "customerbz", "customergoods"})
      c().exec(QString("INSERT INTO %1 (id, customerid) VALUES (?, ?)").arg(table), {common::NextId(c(), table), id});
    t.commit();
  }
  // A sale that names a customer stays when the customer goes.
  const qint64 doc = books.document("零售单", {{"customerid", ids.value("零售零")}});

  ASSERT_TRUE(admin::khclear(c()));

  for (const Case& k : cases) {
    const qint64 id = ids.value(k.name);
    const qint64 expected = k.kept ? 1 : 0;
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM customer WHERE id = ?", {id}), expected) << k.name;
    for (const char* t : {"customerbl", "customerbz", "customergoods"})
      EXPECT_EQ(books.count(QString("SELECT COUNT(*) FROM %1 WHERE customerid = ?").arg(t), {id}), expected) << k.name << t;
  }
  EXPECT_EQ(books.count("SELECT customerid FROM maincheck WHERE id = ?", {doc}), ids.value("零售零"));

  // The residue left by rounding keeps its customer until errorcl clears it.
  ASSERT_TRUE(admin::errorcl(c()));
  // The 0.000001 owed by 零头 is under the residue limit and is now 0, so the second clean-up
  // deletes that customer; the real debt of 12.5 is untouched and keeps its owner.
  ASSERT_TRUE(admin::khclear(c()));
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM customer WHERE id = ?", {ids.value("零头")}), 0);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM customer WHERE id = ?", {ids.value("欠款")}), 1);
  expectLedger("after the clean-ups");
}

}  // namespace
