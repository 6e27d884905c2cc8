// Two receipts settling one sale, posted at once from two workstations over the transport: each
// adds to the skje it reads inside its own transaction, so both count.
#include "sessionbooks.h"

#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>


namespace {

TEST(MoneySessionTest, TwoReceiptsAtOnceBothSettle) {
  testsupport::TempDir root;
  const QString setFile = QDir(root.path()).filePath("data/darevar.gdb");
  posting::registerMethods();
  postingtest::OpenBooksForPosting(root.path());
  servertest::InProcessServer server(root.path(), servertest::superUserOn("2024-03-01"));
  ASSERT_TRUE(server.ready()) << server.started.message.toStdString();
  {
    db::Connection c(setFile);
    db::Transaction t(c);
    c.exec("INSERT INTO customer (id, name, class, ysmoney, yfmoney, xfmoney) VALUES (1, '李记眼镜', '/批发客户', 300, 0, 0)");
    const qint64 cash = db::valueInteger(c.scalar("SELECT id FROM subject WHERE name = '现金'"));
    // The sale goes in as already checked with skje 0, and its cjmoney of 300 equals the
    // customer's ysmoney above, so the two receipts start from figures that agree.
    c.exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, customerid, cjmoney, skje) "
           "VALUES (1, '批发单', '2024-03-01', 'true', 'false', 1, 300, 0)");
    for (int i = 2; i <= 3; ++i) {
      c.exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, customerid, ysdjid) "
             "VALUES (?, '收款单', '2024-03-01', 'false', 'false', 1, 1)",
             {i});
      // Receipt 2 carries 100 and receipt 3 carries 200, which together cover the sale's 300
      // exactly.
      c.exec("INSERT INTO detailcheck (id, checkid, subjectid, je) VALUES (?, ?, ?, ?)", {i, i, cash, i == 2 ? 100.0 : 200.0});
    }
    // The rows above were inserted with explicit ids, so the stored values are set by hand to
    // match: 1 for the customer, 3 for the documents and their lines.
    c.exec("UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name IN ('customer', 'monthtable')");
    c.exec("UPDATE systemset SET f_value = '3' WHERE mkey = '标识' AND name IN ('maincheck', 'detailcheck')");
    // Must come before the clients post: uncommitted rows would be invisible to the server's own
    // transactions.
    t.commit();
  }
  auto first = server.connect();
  auto second = server.connect();
  QString replies[2];
  servertest::atOnce(*first, *second, [&](transport::ClientConnection& c, int who) {
    // Caller 0 posts document 2 and caller 1 document 3, each writing its own reply slot. A failed
    // call becomes an empty string, which fails the checks below.
    replies[who] = c.call("shcheck", {"收款单", QString::number(who + 2), "审核", ""}).value_or("");
  });

  EXPECT_EQ(replies[0], "true");
  EXPECT_EQ(replies[1], "true");
  db::Connection c(setFile);
  // 0 + 100 + 200. If one receipt overwrote the other's update, this would read 100 or 200
  // instead.
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT skje FROM maincheck WHERE id = 1")), 300);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT ysmoney FROM customer WHERE id = 1")), 0);
  EXPECT_DOUBLE_EQ(db::valueReal(c.scalar("SELECT xfmoney FROM customer WHERE id = 1")), 300);
  const QStringList findings = posting::ledger::CheckLedger(c);
  EXPECT_TRUE(findings.isEmpty()) << findings.join("\n").toStdString();
}

}  // namespace
