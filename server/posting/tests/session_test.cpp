// shcheck as a method of the session, on the real transport: two clients post one draft at once.
#include "data/rootgen.h"
#include "fixture.h"
#include "server/testing/inprocessserver.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"
#include "server/posting/methods.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>


namespace {

// Each test gets a server inside the test process, running on a temporary root of its own. Tests
// write their rows straight into the database file and then act through client connections.
class PostingSessionTest : public ::testing::Test {
 protected:
  // The order of these members matters: setFile is built from root, and the server, declared last,
  // is destroyed first, before its directory goes.
  testsupport::TempDir root;
  QString setFile = QDir(root.path()).filePath("data/darevar.gdb");
  std::unique_ptr<servertest::InProcessServer> server;

  void SetUp() override {
    posting::registerMethods();
    postingtest::InstallTestBranches();
    rootgen::ensureRoot(root.path());
    // The login and setparam are not what these tests are about.
    server = std::make_unique<servertest::InProcessServer>(root.path(), servertest::superUserOn("2024-03-01"));
    // A fatal failure here keeps the test body from running against a server that did not start.
    ASSERT_TRUE(server->ready()) << server->started.message.toStdString();
  }
  std::unique_ptr<transport::ClientConnection> connect() { return server->connect(); }
};

TEST_F(PostingSessionTest, TwoClientsPostOneDraftAtOnce) {
  qint64 doc = 0;
  {
    // The block closes this connection once the rows are committed, before a client calls in.
    db::Connection c(setFile);
    db::Transaction t(c);
    c.exec("INSERT INTO store (id, name) VALUES (1, '总店')");
    c.exec("INSERT INTO goods (id, name, jhprice) VALUES (1, '镜架', 10)");
    c.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) VALUES (1, 1, 1, 0, 0, 0, 0)");
    c.exec("INSERT INTO customer (id, name, class) VALUES (1, '眼镜厂', '/供货商')");
    c.exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, jhstoreid, customerid, cjmoney, sfmoney) "
           "VALUES (1, '进货单', '2024-03-01', 'false', 'false', 1, 1, 80, 0)");
    c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, je) VALUES (1, 1, 1, 8, 80)");
    // The rows above carry hand-written ids, so the id counters are set to 1 to agree with them.
    c.exec("UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name IN ('maincheck', 'detailcheck', 'store', "
           "'goods', 'storegoods', 'customer')");
    t.commit();
    doc = 1;
  }
  auto first = connect();
  // The opening question first; the client confirms with "yes".
  const QStringList args{"进货单", QString::number(doc), "审核", ""};
  // The empty last argument means not confirmed. The draft stays unposted, ready for the two calls
  // below.
  EXPECT_EQ(first->call("shcheck", args).value_or(""), posting::text::OpeningQuestion("2024-03-01"));

  auto second = connect();
  QString replies[2];
  servertest::atOnce(*first, *second, [&](transport::ClientConnection& c, int i) {
    // Each client writes to its own slot of replies, so the two calls need no lock.
    replies[i] = c.call("shcheck", {"进货单", QString::number(doc), "审核", "yes"}).value_or("");
  });
  QStringList got{replies[0], replies[1]};
  // Either client may win, so both lists are sorted before they are compared.
  got.sort();
  QStringList expected{"true", posting::text::kAlreadyPosted};
  expected.sort();
  EXPECT_EQ(got, expected);

  db::Connection c(setFile);
  // One posting of 8 pieces onto an empty row; a second one getting through would show 16.
  EXPECT_EQ(db::valueReal(c.scalar("SELECT kcnumber FROM storegoods")), 8);
  // Both calls confirmed the opening question, yet only one month may be opened.
  EXPECT_EQ(db::valueInteger(c.scalar("SELECT COUNT(*) FROM monthtable")), 1);
  EXPECT_TRUE(posting::ledger::CheckLedger(c).isEmpty()) << posting::ledger::CheckLedger(c).join("\n").toStdString();
  // A key that is no number.
  EXPECT_EQ(first->call("shcheck", {"进货单", "x1", "审核", ""}).value_or(""), posting::text::kFailed);
}

}  // namespace
