// A server on a fresh root with the administration methods registered, reached over loopback, with
// helpers to log in and to look at the account-set database directly.
#pragma once

#include "data/rootgen.h"
#include "platform/transport/client.h"
#include "platform/transport/server.h"
#include "server/admin/methods.h"
#include "server/host/startup.h"
#include "server/host/tglasses.h"
#include "testsupport/tempdir.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace admintest {

inline const QString kSuper = QStringLiteral("超级用户");
inline const QString kNoRight = QStringLiteral("对不起，您没有此项操作的权限。");

class AdminTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data = QDir(root.path()).filePath("data");
  host::ServerState state;
  host::StartupResult started;
  std::unique_ptr<transport::Server> server;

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
    started = host::startServer(root.path(), state, {"127.0.0.1", "SYSDBA", ""});
    ASSERT_EQ(started.outcome, host::StartupResult::Outcome::Ready) << started.message.toStdString();
    transport::ServerOptions options;
    options.listen = "127.0.0.1";
    options.port = 0;
    server = std::make_unique<transport::Server>(options, [this](const transport::SessionInfo& info) {
      return std::make_unique<host::Tglasses>(state, *started.localTables, info);
    });
    server->start();
  }
  void TearDown() override {
    if (server) server->stop();
  }

  std::unique_ptr<transport::ClientConnection> connect() {
    auto c = std::make_unique<transport::ClientConnection>();
    c->connectTo("127.0.0.1", server->port());
    return c;
  }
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
