// Two clients make a purchase from one order at the same moment over the transport: the received
// quantities go into exactly one of the two purchases.
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "server/records/wire/methods.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>


namespace {

// Seeds a data set with one purchase order, starts an in-process server on it and lets two
// connected clients call makejhd_checkinfo for that order at once. The file is then read directly:
// one purchase must hold the received quantities, the other no lines, and the order must have
// nothing left to hand over.
TEST(OrderRaceTest, TwoClientsMakeAPurchaseFromOneOrderAtOnce) {
  records::registerMethods();
  testsupport::TempDir root;
  rootgen::ensureRoot(root.path());
  const QString setFile = QDir(root.path()).filePath("data/darevar.gdb");
  {
    // The inner block closes this connection, with its rows committed, before the server starts on
    // the same data.
    db::Connection c(setFile);
    db::Transaction t(c);
    c.exec("INSERT INTO maincheck (id, number, djtype, rq, ifcheck, ifrollback, customerid) "
           "VALUES (1, 'JD01', '进货订单', '2024-03-01', 'false', 'false', 7)");
    c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, sfnumber, price, zk, je) VALUES "
           "(1, 1, 1, 10, 4, 10, 1, 100), (2, 1, 2, 5, 2, 20, 1, 100)");
    // The id counters are raised to match the rows inserted by hand, so that new ids start after
    // them.
    c.exec("UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name = 'maincheck'");
    c.exec("UPDATE systemset SET f_value = '2' WHERE mkey = '标识' AND name = 'detailcheck'");
    t.commit();
  }
  servertest::InProcessServer server(root.path(), servertest::superUserOn("2024-03-01"));
  ASSERT_TRUE(server.ready()) << server.started.message.toStdString();
  auto first = server.connect();
  auto second = server.connect();

  QString replies[2];
  servertest::atOnce(*first, *second, [&](transport::ClientConnection& c, int i) {
    // Both clients write to their own slot, and a failed call becomes an empty text that fails the
    // id check below.
    replies[i] = c.call("makejhd_checkinfo", {"1"}).value_or("");
  });

  db::Connection c(setFile);
  QStringList perPurchase;
  for (const QString& reply : replies) {
    ASSERT_GT(reply.toLongLong(), 1) << reply.toStdString();
    perPurchase << db::valueText(c.scalar("SELECT group_concat(goodsid || ':' || CAST(number AS INTEGER), ' ') FROM detailcheck "
                                          "WHERE checkid = ?", {reply.toLongLong()}));
  }
  // Either client may win the race, so the two results are sorted before they are compared; the
  // empty purchase comes first.
  perPurchase.sort();
  EXPECT_EQ(perPurchase, (QStringList{"", "1:4 2:2"}));
  // The received 4 and 2 moved into a purchase, so both order lines go back to 0.
  EXPECT_EQ(db::valueText(c.scalar("SELECT group_concat(CAST(sfnumber AS INTEGER)) FROM detailcheck WHERE checkid = 1")), "0,0");
  // Two purchases, two numbers.
  EXPECT_EQ(db::valueInteger(c.scalar("SELECT count(DISTINCT number) FROM maincheck WHERE djtype = '进货单'")), 2);
}

}  // namespace
