// Transfers posted through the transport: two workstations take the same stock at once.
#include "sessionbooks.h"

#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"
#include "server/posting/methods.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>


namespace {

// Two clients post at the same moment, each moving 4 out of a stock of 5. Whichever comes second
// must find only 1 left and be refused, and the books must show a single transfer.
TEST(GoodsSessionTest, TwoTransfersOutOfStockForOnlyOne) {
  testsupport::TempDir root;
  const QString setFile = QDir(root.path()).filePath("data/darevar.gdb");
  posting::registerMethods();
  postingtest::OpenBooksForPosting(root.path());
  servertest::InProcessServer server(root.path(), servertest::superUserOn("2024-03-01"));
  ASSERT_TRUE(server.ready()) << server.started.message.toStdString();
  {
    // The block closes this connection, with its transaction committed, before the clients start
    // posting.
    db::Connection c(setFile);
    db::Transaction t(c);
    c.exec("INSERT INTO store (id, name) VALUES (1, '总店'), (2, '分店'), (3, '三店')");
    c.exec("INSERT INTO goods (id, name, jhprice, class) VALUES (1, '镜架', 10, '/镜架')");
    // Store 1 holds 5 worth 50, an average of 10. The receiving stores start with empty rows.
    c.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) VALUES "
           "(1, 1, 1, 5, 50, 5, 50), (2, 2, 1, 0, 0, 0, 0), (3, 3, 1, 0, 0, 0, 0)");
    // Each workstation sends 4 of the 5 to its own store.
    for (int i = 1; i <= 2; ++i) {
      // Document 1 sends to store 2 and document 2 to store 3, so the two compete only for the
      // sending row.
      c.exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, chstoreid, jhstoreid) "
             "VALUES (?, '同价调拨单', '2024-03-01', 'false', 'false', 1, ?)",
             {i, i + 1});
      c.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, je) VALUES (?, ?, 1, 4, 0)", {i, i});
    }
    // The rows above carry fixed ids, so the 标识 entries are raised to the highest one used, 3 for
    // store, to keep later ids from repeating them.
    c.exec("UPDATE systemset SET f_value = '3' WHERE mkey = '标识' AND name IN ('store', 'storegoods')");
    c.exec("UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name IN ('goods', 'monthtable')");
    c.exec("UPDATE systemset SET f_value = '2' WHERE mkey = '标识' AND name IN ('maincheck', 'detailcheck')");
    t.commit();
  }
  auto first = server.connect();
  auto second = server.connect();
  QString replies[2];
  // Each client writes its own slot of replies, and who 0 posts document 1. A failed call becomes
  // an empty reply, which matches neither expected answer.
  servertest::atOnce(*first, *second, [&](transport::ClientConnection& c, int who) {
    replies[who] = c.call("shcheck", {"同价调拨单", QString::number(who + 1), "审核", ""}).value_or("");
  });

  const QString refused = posting::text::NegativeStock("镜架");
  // Either client may win, so both orders pass; two successes or two refusals do not.
  EXPECT_TRUE((replies[0] == "true" && replies[1] == refused) || (replies[1] == "true" && replies[0] == refused))
      << replies[0].toStdString() << " / " << replies[1].toStdString();
  db::Connection c(setFile);
  // 5 less 4 leaves 1, and 50 less 4 at 10 leaves 10.
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT kcnumber FROM storegoods WHERE id = 1")), 1);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT kcmoney FROM storegoods WHERE id = 1")), 10);
  // Summed over both receiving stores because the winner is not known: 4 pieces worth 40 arrived
  // in one of them.
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT SUM(kcnumber) FROM storegoods WHERE id > 1")), 4);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT SUM(kcmoney) FROM storegoods WHERE id > 1")), 40);
  EXPECT_EQ(db::valueInteger(c.scalar("SELECT COUNT(*) FROM maincheck WHERE ifcheck = 'true'")), 1);
  const QStringList findings = posting::ledger::CheckLedger(c);
  EXPECT_TRUE(findings.isEmpty()) << findings.join("\n").toStdString();
}

}  // namespace
