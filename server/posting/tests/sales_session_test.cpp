// Sales posted through the transport: two workstations selling the same goods at the same time.
#include "common/settings.h"
#include "data/rootgen.h"
#include "server/testing/inprocessserver.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>


namespace {

// Members are destroyed in reverse order, so the server goes before the temporary directory its
// data lives in.
class SaleSessionTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString setFile = QDir(root.path()).filePath("data/darevar.gdb");
  std::unique_ptr<servertest::InProcessServer> server;

  void SetUp() override {
    posting::registerMethods();
    // The data root has to be in place before the server starts on it.
    rootgen::ensureRoot(root.path());
    // The login and setparam are not what these tests are about.
    server = std::make_unique<servertest::InProcessServer>(root.path(), servertest::superUserOn("2024-03-01"));
    ASSERT_TRUE(server->ready()) << server->started.message.toStdString();
  }
  std::unique_ptr<transport::ClientConnection> connect() { return server->connect(); }
};

TEST_F(SaleSessionTest, TwoWorkstationsSellTheSameGoodsAtOnce) {
  // Two workstations with 5 sales of 3 frames each take exactly the 30 in stock, so a sale lost or
  // counted twice shows up in the remainder.
  constexpr int kRounds = 5;
  {
    // The inner block closes this connection before the workstations start posting.
    db::Connection c(setFile);
    db::Transaction t(c);
    common::WriteSetting(c, "期初建帐", "是否为期初建帐阶段", "false");
    c.exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (1, '本月', '2024-03-01')");
    c.exec("INSERT INTO store (id, name) VALUES (1, '总店')");
    c.exec("INSERT INTO goods (id, name, jhprice, class) VALUES (1, '镜架', 10, '/镜架')");
    c.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) VALUES (1, 1, 1, 30, 300, 30, 300)");
    c.exec("INSERT INTO customer (id, name, class, ysmoney, jf, xfmoney, gmcs) VALUES (1, '会员', '/零售客户', 0, 0, 0, 0)");
    // Each workstation's drafts: 3 frames for 100, 40 paid in cash, 60 owed by the member.
    for (int i = 1; i <= 2 * kRounds; ++i) {
      // Odd ids become retail sales and even ids wholesale ones; the calls below rely on the same
      // rule.
      c.exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, chstoreid, customerid, cjmoney, sfmoney, subjectid) "
             "VALUES (?, ?, '2024-03-01', 'false', 'false', 1, 1, 100, 40, 1)",
             {i, i % 2 ? "零售单" : "批发单"});
      c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, je, zk, jf) VALUES (?, ?, 1, 3, 100, 1, 10)", {i, i});
    }
    // The rows above were inserted with fixed ids, so the stored id counters are moved up to the
    // highest one used. Otherwise new rows could be given ids that are already taken.
    c.exec("UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name IN ('store', 'goods', 'storegoods', 'customer', "
           "'monthtable')");
    c.exec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name IN ('maincheck', 'detailcheck')", {2 * kRounds});
    t.commit();
  }
  auto first = connect();
  auto second = connect();
  QString replies[2][kRounds];
  servertest::atOnce(*first, *second, [&](transport::ClientConnection& c, int who) {
    for (int round = 0; round < kRounds; ++round) {
      // The first workstation gets ids 1, 3, 5, 7, 9 and the second 2, 4, 6, 8, 10. They share the
      // goods, the customer and the subjects but not a draft, and each writes only its own row of
      // replies.
      const int id = 2 * round + who + 1;
      // A call that fails yields an empty reply, which the comparison with "true" then reports.
      replies[who][round] = c.call("shcheck", {id % 2 ? "零售单" : "批发单", QString::number(id), "审核", ""}).value_or("");
    }
  });
  for (int who = 0; who < 2; ++who)
    for (int round = 0; round < kRounds; ++round) EXPECT_EQ(replies[who][round], "true") << who << "/" << round;

  db::Connection c(setFile);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT kcnumber FROM storegoods")), 0);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT kcmoney FROM storegoods")), 0);
  // Each frame costs 10, so ten sales of 3 take out 300, the whole stock value.
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT SUM(ckmoney) FROM detailcheck")), 300);
  // Ten sales each leave 60 unpaid. All of them add to this one customer row, so an update
  // overwritten by the other workstation would make the sum too small.
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT ysmoney FROM customer")), 60 * 2 * kRounds);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT jf FROM customer")), 10 * 2 * kRounds);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT gmcs FROM customer")), 2 * kRounds);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT ljmoney FROM subject WHERE name = '现金'")), 40 * 2 * kRounds);
  const QStringList findings = posting::ledger::CheckLedger(c);
  EXPECT_TRUE(findings.isEmpty()) << findings.join("\n").toStdString();
}

}  // namespace
