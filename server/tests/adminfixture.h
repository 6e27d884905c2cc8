// A server on a fresh root with the administration methods registered, reached over loopback, with
// helpers to log in and to look at the account-set database directly.
#pragma once

#include "common/settings.h"
#include "data/rootgen.h"
#include "server/admin/methods.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/loglines.h"
#include "testsupport/tablerows.h"
#include "testsupport/tempdir.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <latch>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace admintest {

inline const QString kSuper = QStringLiteral("超级用户");
inline const QString kNoRight = QStringLiteral("对不起，您没有此项操作的权限。");

// A set past its opening stage with one store, 1000 frames in stock and `drafts` unposted retail sales of one
// frame for 30, 20 paid in cash and 10 owed, dated 2024-03-20. The caller holds the transaction.
inline void seedRetailDrafts(db::Connection& db, int drafts) {
  common::WriteSetting(db, "期初建帐", "是否为期初建帐阶段", "false");
  db.exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (1, '本月', '2024-03-01')");
  db.exec("INSERT INTO store (id, name) VALUES (1, '总店')");
  db.exec("INSERT INTO goods (id, name, jhprice, class) VALUES (1, '镜架', 10, '/镜架')");
  db.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) "
          "VALUES (1, 1, 1, 1000, 10000, 1000, 10000)");
  db.exec("UPDATE subject SET qcmoney = 10000, ljmoney = 10000 WHERE name IN ('库存商品', '期初资本')");
  db.exec("INSERT INTO customer (id, name, class, ysmoney, jf, xfmoney, gmcs) VALUES (1, '会员', '/零售客户', 0, 0, 0, 0)");
  for (int i = 1; i <= drafts; ++i) {
    db.exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, chstoreid, customerid, cjmoney, sfmoney, subjectid) "
            "VALUES (?, '零售单', '2024-03-20', 'false', 'false', 1, 1, 30, 20, 1)",
            {i});
    db.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, je, zk, jf) VALUES (?, ?, 1, 1, 30, 1, 0)", {i, i});
  }
  db.exec("UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name IN ('store', 'goods', 'storegoods', 'customer', "
          "'monthtable')");
  db.exec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name IN ('maincheck', 'detailcheck')", {drafts});
}

// Every row of every table but those skipped, in rowid (or key) order, one line a row: what the books and the
// users see of an account set.
inline std::string dumpTables(db::Connection& db, const QStringList& skip = {}) {
  QStringList out;
  QStringList tables;
  for (const db::Row& r : db.query("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")) tables << r.text("name");
  for (const QString& table : tables) {
    if (skip.contains(table)) continue;
    out << "[" + table + "]";
    for (const db::Row& r : db.query(testsupport::everyRowSql(db, table))) {
      QStringList values;
      for (const QVariant& v : r.values()) values << db::valueText(v);
      out << table + ": " + values.join('|');
    }
  }
  return out.join('\n').toStdString();
}

// The lines only one of two dumps holds ("- " the first, "+ " the second); empty when they agree.
inline std::string dumpDifference(const std::string& a, const std::string& b) {
  const QStringList left = QString::fromStdString(a).split('\n'), right = QString::fromStdString(b).split('\n');
  QStringList out;
  for (const QString& l : left)
    if (!right.contains(l)) out << "- " + l;
  for (const QString& r : right)
    if (!left.contains(r)) out << "+ " + r;
  if (out.isEmpty() && a != b) out << "the same lines in another order";
  return out.join('\n').toStdString();
}

// The server's log while it lives, for tests that look for the reason of a refusal or failure.
using ServerLog = testsupport::LogLines;

class AdminTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data = QDir(root.path()).filePath("data");
  std::unique_ptr<servertest::InProcessServer> server;

  void SetUp() override {
    admin::registerMethods();
    rootgen::ensureRoot(root.path());
    QFile::copy(QDir(data).filePath("darevar_backup.gdb"), QDir(data).filePath("branch.gdb"));
    {
      db::Connection c(QDir(data).filePath("systemset.db"));
      db::Transaction t(c);
      c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (90, '帐套设置', '默认帐套', 'darevar', '√'),"
             "(91, '帐套设置', '分店', 'branch', '')");
      t.commit();
    }
    server = std::make_unique<servertest::InProcessServer>(root.path());
    ASSERT_TRUE(server->ready()) << server->started.message.toStdString();
  }

  std::unique_ptr<transport::ClientConnection> connect() { return server->connect(); }
  // Logs in; throws ServerError on a wrong password.
  static void login(transport::ClientConnection& c, const QString& name, const QString& password = {}) {
    QCborMap f;
    f.insert(QStringLiteral("name"), name);
    f.insert(QStringLiteral("password"), password);
    c.request("login", f);
  }
  // A connection logged in and told the business date.
  std::unique_ptr<transport::ClientConnection> session(const QString& name = kSuper, const QString& password = {}) {
    auto c = connect();
    login(*c, name, password);
    EXPECT_EQ(c->call("setparam", {name + "|2024-03-05"}).value_or(""), "darevar|默认帐套");
    return c;
  }
  static void setPassword(transport::ClientConnection& c, qint64 userId, const QString& password) {
    QCborMap f;
    f.insert(QStringLiteral("userid"), userId);
    f.insert(QStringLiteral("password"), password);
    c.request("setpassword", f);
  }
  static QString call(transport::ClientConnection& c, const QString& method, const QStringList& args = {}) {
    return c.call(method, args).value_or("<no reply>");
  }
  // The error kind and message of a request that must fail; "answered" when it did not.
  template <typename F>
  static std::pair<QString, QString> failure(F&& request) {
    try {
      request();
      return {QStringLiteral("answered"), {}};
    } catch (const transport::ServerError& e) {
      return {e.kind(), e.message()};
    }
  }

  // Each call (method, arguments) on a connection of its own, all made once another program holds the
  // account set for writing (outside this process's writers' turn) and waited out side by side: the
  // error kind and message of each, or "answered" and its reply. The hold ends when all have answered.
  std::vector<std::pair<QString, QString>> callsWhileHeld(const std::vector<std::pair<QString, QStringList>>& calls) {
    std::vector<std::pair<QString, QString>> outcomes(calls.size());
    db::Connection holder(QDir(data).filePath("darevar.gdb"));
    std::latch loggedIn(qsizetype(calls.size()) + 1);
    std::latch held(1);
    std::vector<std::thread> threads;
    // One handshake at a time: a round holds more connections than the door lets one address start at once.
    std::mutex connecting;
    for (size_t i = 0; i < calls.size(); ++i)
      threads.emplace_back([&, i] {
        std::unique_ptr<transport::ClientConnection> c;
        {
          const std::lock_guard<std::mutex> one(connecting);
          c = session();
        }
        loggedIn.arrive_and_wait();
        held.wait();
        QString reply;
        outcomes[i] = failure([&] { reply = call(*c, calls[i].first, calls[i].second); });
        if (outcomes[i].first == QLatin1String("answered")) outcomes[i].second = reply;
      });
    loggedIn.arrive_and_wait();
    holder.execScript("BEGIN IMMEDIATE");
    held.count_down();
    for (std::thread& t : threads) t.join();
    holder.execScript("ROLLBACK");
    return outcomes;
  }

  // The account-set database seen directly, beside the server.
  std::unique_ptr<db::Connection> database(const QString& file = "darevar") {
    return std::make_unique<db::Connection>(QDir(data).filePath(file + ".gdb"));
  }
  // Adds a user with the next id; answers it.
  qint64 addUser(const QString& name, const QString& number = {}) {
    auto c = session();
    EXPECT_EQ(call(*c, "writeuserinfo", {"添加", number + "|" + name}), "true");
    return database()->scalar("SELECT id FROM userinfo WHERE name = ?", {name}).toLongLong();
  }
};

}  // namespace admintest
