// Retail sales stored and posted in a loop while the server program is killed with SIGKILL at random
// points. After each restart the account set passes SQLite's integrity check, every document the
// server acknowledged is there in the state it acknowledged, no document is half written, and the
// books agree. The seed is printed; LUMORA_CRASH_SEED=N repeats its kill points.
#include "serverprocess.h"

#include "common/textformats.h"
#include "platform/db/database.h"
#include "server/posting/ledgercheck.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>

namespace {

constexpr int kRounds = 5;
const QString kSuper = QStringLiteral("超级用户");
const QString kDate = QStringLiteral("2024-03-05");
const QString kRetail = QStringLiteral("零售单");

struct Shop {
  qint64 store = 0;
  qint64 customer = 0;
  QList<qint64> units;  // a goods id for each piece in stock in the store: no sale runs it short
};

Shop shopOf(db::Connection& c) {
  Shop s;
  s.store = c.scalar("SELECT min(id) FROM store").toLongLong();
  s.customer = c.scalar("SELECT min(id) FROM customer WHERE class = '/零售客户'").toLongLong();
  for (const db::Row& r : c.query("SELECT goodsid, kcnumber FROM storegoods WHERE storeid = ? AND kcnumber >= 1 "
                                  "ORDER BY kcnumber DESC, goodsid LIMIT 60",
                                  {s.store}))
    for (qint64 i = 0; i < qint64(r.real("kcnumber")); ++i) s.units << r.integer("goodsid");
  return s;
}

// A sale of three goods, one each, paid in cash, as the entry window stores it.
QStringList saleArgs(const Shop& shop, int sequence) {
  const QString head = common::BuildRecordText({{"djtype", kRetail},
                                                {"rq", kDate},
                                                {"chstoreid", QString::number(shop.store)},
                                                {"customerid", QString::number(shop.customer)},
                                                {"cjmoney", "300"},
                                                {"sfmoney", "300"},
                                                {"zy", QStringLiteral("sale %1").arg(sequence)},
                                                {"ifcheck", "false"}});
  QStringList lines;
  for (int i = 0; i < 3; ++i) {
    const qint64 goods = shop.units[(3 * sequence + i) % shop.units.size()];
    lines << common::BuildRecordText(
        {{"goodsid", QString::number(goods)}, {"number", "1"}, {"price", "100"}, {"zk", "1"}, {"je", "100"}});
  }
  return {"零售单录入", "添加", "0", head, common::BuildRecordListText(lines), "true", "false"};
}

// What the client was told about each document.
struct Acknowledged {
  std::map<qint64, bool> posted;  // id -> acknowledged as posted (else as a draft)
  std::optional<qint64> postingInFlight;  // its shcheck was cut off: either state is right
};

void expectSound(const QString& setFile, const Acknowledged& ack, int round) {
  SCOPED_TRACE(QStringLiteral("after kill %1").arg(round + 1).toStdString());
  db::Connection c(setFile);
  QStringList integrity;
  for (const db::Row& r : c.query("PRAGMA integrity_check")) integrity << db::valueText(r.values().value(0));
  EXPECT_EQ(integrity.join('\n').toStdString(), "ok");

  for (const auto& [id, posted] : ack.posted) {
    const std::optional<db::Row> head = c.queryOne("SELECT ifcheck, ifrollback FROM maincheck WHERE id = ?", {id});
    ASSERT_TRUE(head.has_value()) << "acknowledged document " << id << " is gone";
    if (ack.postingInFlight != id) {
      EXPECT_EQ(head->text("ifcheck").toStdString(), posted ? "true" : "false") << "document " << id; }
    EXPECT_NE(head->text("ifrollback"), QStringLiteral("true")) << "document " << id;
  }
  // A document cut off while it was stored is there whole or not at all.
  for (const db::Row& r : c.query("SELECT m.id, (SELECT count(*) FROM detailcheck d WHERE d.checkid = m.id) AS n "
                                  "FROM maincheck m WHERE m.djtype = ?",
                                  {kRetail}))
    EXPECT_EQ(r.integer("n"), 3) << "document " << r.integer("id");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM detailcheck WHERE checkid NOT IN (SELECT id FROM maincheck)").toLongLong(), 0);

  const QStringList findings = posting::ledger::CheckLedger(c);
  EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
}

TEST(CrashSafety, AcknowledgedSalesSurviveSigkill) {
  quint32 seed = std::random_device{}();
  if (const QByteArray fixed = qgetenv("LUMORA_CRASH_SEED"); !fixed.isEmpty()) seed = fixed.toUInt();
  std::cout << "crash test seed " << seed << " (LUMORA_CRASH_SEED=" << seed << " repeats it)" << std::endl;
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);

  testsupport::TempDir root;
  {
    QProcess mkdemo;
    mkdemo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mkdemo.start(QStringLiteral(MKDEMO_BINARY), {"--root", root.path(), "--size", "small"});
    ASSERT_TRUE(mkdemo.waitForFinished(120000));
    ASSERT_EQ(mkdemo.exitCode(), 0) << mkdemo.readAllStandardOutput().toStdString();
  }
  const QString setFile = QDir(root.path()).filePath("data/darevar.gdb");
  Shop shop;
  {
    db::Connection c(setFile);
    shop = shopOf(c);
    const QStringList findings = posting::ledger::CheckLedger(c);
    ASSERT_TRUE(findings.isEmpty()) << "the demo itself: " << findings.join('\n').toStdString();
  }
  ASSERT_GE(shop.units.size(), 3 * kRounds * 30);

  servertest::ServerProcess server(root.path());
  ASSERT_TRUE(server.start());
  Acknowledged ack;
  int sequence = 0;
  int postedCount = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The kill lands a few microseconds to milliseconds after a chosen call was answered, so within
    // one of the calls that follow it: in a write, a commit or between two requests.
    const int killAfter = std::uniform_int_distribution<int>(1, 12)(random);
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 4000)(random));
    const pid_t pid = server.pid();
    std::jthread killer;  // joined however the round ends
    auto answered = [&, calls = 0]() mutable {
      if (++calls == killAfter)
        killer = std::jthread([pid, delay] {
          std::this_thread::sleep_for(delay);
          ::kill(pid, SIGKILL);
        });
    };
    ack.postingInFlight.reset();
    try {
      auto c = server.session(kSuper, {}, kDate);
      for (int calls = 0; calls < killAfter + 500; ++calls) {
        const QString id = c->call("writecheckinfo", saleArgs(shop, sequence++)).value_or("");
        ASSERT_NE(id, "false");
        ack.posted[id.toLongLong()] = false;
        answered();
        if (sequence % 3 == 0) continue;  // some stay drafts
        ack.postingInFlight = id.toLongLong();
        QString reply = c->call("shcheck", {kRetail, id, "审核", ""}).value_or("");
        if (reply.startsWith(QStringLiteral("本单据审核后")))  // the first posting ends the opening phase
          reply = c->call("shcheck", {kRetail, id, "审核", "yes"}).value_or("");
        ack.postingInFlight.reset();
        ASSERT_EQ(reply, "true") << "sale " << id.toStdString();
        ack.posted[id.toLongLong()] = true;
        ++postedCount;
        answered();
      }
      ADD_FAILURE() << "the server outlived its kill";
    } catch (const transport::ConnectionLostError&) {
      // The kill.
    }
    if (killer.joinable()) killer.join();
    server.kill();
    ASSERT_TRUE(server.start()) << "no restart after kill " << round + 1;
    expectSound(setFile, ack, round);
    if (ack.postingInFlight) {
      // Whichever way the cut-off posting went, that is its state from now on.
      db::Connection c(setFile);
      ack.posted[*ack.postingInFlight] =
          c.scalar("SELECT ifcheck FROM maincheck WHERE id = ?", {*ack.postingInFlight}).toString() == "true";
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::cout << "crash test: " << ack.posted.size() << " sales acknowledged, " << postedCount << " posted, "
            << kRounds << " kills" << std::endl;
  EXPECT_GT(postedCount, 0);
  EXPECT_TRUE(server.stop());
}

}  // namespace
