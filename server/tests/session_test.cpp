// Sessions end to end: the server's start-up on a generated root, the real transport on loopback.
#include "common/settings.h"
#include "data/rootgen.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using transport::ClientConnection;
using transport::ServerError;

namespace {

// Sends requests over real loopback connections to a server inside the test process, and checks
// what a connection may do before login and how sessions on different account sets stay apart.
// SetUp generates the root, lists three sets and starts the server. A hook logs a session in when
// autoLogin is set, so tests that need a login set the flag before they connect. Some tests also
// change a set's file or the server's state directly, to play the part of another user or an
// earlier run.
class SessionTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data = QDir(root.path()).filePath("data");
  std::unique_ptr<servertest::InProcessServer> server;
  bool autoLogin = false;

  void SetUp() override {
    rootgen::ensureRoot(root.path());
    // A second account set, listed after the default one.
    QFile::copy(QDir(data).filePath("darevar_backup.gdb"), QDir(data).filePath("branch.gdb"));
    {
      // The scope commits the rows and closes this connection before the server starts on the
      // file.
      db::Connection c(QDir(data).filePath("systemset.db"));
      db::Transaction t(c);
      // f_value is the set's file name without its extension. The third set points to a file that
      // is not there, for the failing switch.
      c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (90, '帐套设置', '默认帐套', 'darevar', '√'),"
             "(91, '帐套设置', '分店', 'branch', ''), (92, '帐套设置', '坏帐套', 'missing', '')");
      t.commit();
    }
    // The hook reads autoLogin through this when it runs, so a test can still set the flag after
    // SetUp.
    server = std::make_unique<servertest::InProcessServer>(root.path(), [this](host::Tglasses& s) {
      if (autoLogin) s.bindUser("超级用户");  // stands in for the login request
    });
    ASSERT_TRUE(server->ready()) << server->started.message.toStdString();
  }
  host::ServerState& state() { return server->state; }
  std::unique_ptr<ClientConnection> connect() { return server->connect(); }
  static QString callText(ClientConnection& c, const QString& method, const QStringList& args = {}) {
    // Keeps a call without a reply apart from one that answers an empty text, which setzt does for
    // an unknown name.
    return c.call(method, args).value_or("<no reply>");
  }
  void setNews(const QString& file, int newsCounter) {
    db::Connection c(QDir(data).filePath(file + ".gdb"));
    // Changes only the counter in the file; the newest id the server holds in its state stays as
    // it was.
    c.exec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name = 'news'", {QString::number(newsCounter)});
  }
};

TEST_F(SessionTest, BeforeLoginOnlyTheAccountSetCallsPingAndLoginAreAnswered) {
  auto c = connect();
  EXPECT_EQ(callText(*c, "getzt"), "默认帐套|分店|坏帐套");
  EXPECT_NO_THROW(c->ping());
  EXPECT_FALSE(c->call("Isactive").has_value());
  auto refused = [&](auto&& request) {
    try {
      request();
      // Reached only when the request did not throw, so a request let through shows up as
      // "answered" instead of "refused".
      return QString("answered");
    } catch (const ServerError& e) {
      return e.kind();
    }
  };
  EXPECT_EQ(refused([&] { c->open(1, "SELECT * FROM goods"); }), "refused");
  EXPECT_EQ(refused([&] { c->execute(1, "DELETE FROM goods"); }), "refused");
  EXPECT_EQ(refused([&] { c->call("ifgetnews"); }), "refused");
  EXPECT_EQ(refused([&] { c->call("writeBaseinfo", {"商品录入", "添加", "", "", "false"}); }), "refused");
  EXPECT_EQ(refused([&] { c->request("file.list"); }), "refused");
}

TEST_F(SessionTest, AccountSetOptionsAreAnsweredBeforeLogin) {
  auto c = connect();
  EXPECT_FALSE(c->request("accountsetoptions").value(QStringLiteral("manualName")).toBool());
  {
    db::Connection set(QDir(data).filePath("darevar.gdb"));
    db::Transaction t(set);
    common::WriteSetting(set, "其它配置", "更换帐套时需手动输入帐套名称", "true");
    t.commit();
  }
  // The same connection sees the new value, so the option is read again for each request and not
  // kept from the first one.
  EXPECT_TRUE(c->request("accountsetoptions").value(QStringLiteral("manualName")).toBool());
}

TEST_F(SessionTest, SetztSwitchesOnlyThisConnectionAndDropsItsLogin) {
  autoLogin = true;
  auto a = connect();
  auto b = connect();
  // The row goes into the default set only; b finding it later shows that b is still on that set.
  db::Connection(QDir(data).filePath("darevar.gdb")).exec("INSERT INTO goods (id, name) VALUES (1, '总店的货')");
  EXPECT_EQ(callText(*a, "setzt", {"分店"}), "true");
  // Users and rights belong to each set: the switch asks for a new login.
  EXPECT_THROW(a->open(1, "SELECT * FROM goods"), ServerError);
  // b keeps both its set and its login while a has lost its own.
  EXPECT_EQ(b->open(1, "SELECT name FROM goods").rows.size(), 1);
  // A name not in the list changes nothing; a set whose file is gone answers "false".
  EXPECT_EQ(callText(*b, "setzt", {"没有这个"}), "");
  EXPECT_EQ(b->open(1, "SELECT name FROM goods").rows.size(), 1);
  EXPECT_EQ(callText(*b, "setzt", {"坏帐套"}), "false");
}

TEST_F(SessionTest, NoticesAreOfferedUntilSeen) {
  autoLogin = true;
  auto c = connect();
  EXPECT_EQ(callText(*c, "ifgetnews"), "false");  // the template has no notice
  // A notice with id 5 added while the operator has seen up to 3.
  state().setNewsId("默认帐套", "5");
  db::Connection(QDir(data).filePath("darevar.gdb")).exec("UPDATE userinfo SET newsid = 3 WHERE id = 1");
  // 3 is what the user has already seen, so nothing moves; the call has no reply either way.
  EXPECT_FALSE(c->call("updatenewsid", {"3"}).has_value());
  // The answer is the last id the user has seen, not the newest one: 3 is below 5, so 3 comes
  // back. Once the user has seen 5, nothing is newer and the answer is "false".
  EXPECT_EQ(callText(*c, "ifgetnews"), "3");
  c->call("updatenewsid", {"5"});
  EXPECT_EQ(callText(*c, "ifgetnews"), "false");
  EXPECT_EQ(c->open(1, "SELECT newsid FROM userinfo WHERE id = 1").rows.at(0).at(0).toLongLong(), 5);
  // A smaller id changes nothing.
  c->call("updatenewsid", {"2"});
  EXPECT_EQ(c->open(1, "SELECT newsid FROM userinfo WHERE id = 1").rows.at(0).at(0).toLongLong(), 5);
  EXPECT_THROW(c->call("updatenewsid", {"x"}), ServerError);
  // setzt refreshes the set's newest id from its counter.
  setNews("branch", 9);
  ASSERT_EQ(callText(*c, "setzt", {"分店"}), "true");
  // The state was not told of the 9 written to the file, so it can only have come from the switch.
  EXPECT_EQ(state().newsId("分店"), QString("9"));
}

TEST_F(SessionTest, MethodsNotBuiltAnswerAnErrorNamingThem) {
  autoLogin = true;
  auto c = connect();
  try {
    c->call("njc");
    // Reached only if the call returns. FAIL records the failure and leaves the test, so the
    // checks in the catch block do not run.
    FAIL() << "a method that is not built must not answer";
  } catch (const ServerError& e) {
    EXPECT_EQ(e.kind(), "method");
    EXPECT_TRUE(e.message().contains("njc")) << e.message().toStdString();
  }
  // Wrong argument counts and unknown names are malformed requests.
  for (auto [method, args] : {std::pair<QString, QStringList>{"setzt", {}}, {"nosuchmethod", {}}}) {
    try {
      c->call(method, args);
      FAIL() << method.toStdString();
    } catch (const ServerError& e) {
      EXPECT_EQ(e.kind(), "invalid") << method.toStdString();
    }
  }
}

TEST_F(SessionTest, ClosedatabaseClosesOnlyItsOwnConnection) {
  autoLogin = true;
  auto a = connect();
  auto b = connect();
  EXPECT_FALSE(a->call("closedatabase").has_value());
  // After closedatabase the session has no set to read, while b still reads the same file.
  EXPECT_THROW(a->open(1, "SELECT count(*) FROM goods"), ServerError);
  EXPECT_EQ(b->open(1, "SELECT count(*) FROM goods").rows.size(), 1);
}

}  // namespace

namespace {
TEST_F(SessionTest, ServerKnowsWhichAccountSetFilesSessionsHaveOpen) {
  autoLogin = true;
  // Only sessions count: the server has started on this set, yet its file is not reported open.
  EXPECT_FALSE(state().isFileOpen("darevar"));
  auto a = connect();
  a->ping();  // the session exists once a request was answered
  EXPECT_TRUE(state().isFileOpen("darevar"));
  ASSERT_EQ(callText(*a, "setzt", {"分店"}), "true");
  EXPECT_FALSE(state().isFileOpen("darevar"));
  // The upper-case name finds the file listed as "branch", so the lookup ignores case.
  EXPECT_TRUE(state().isFileOpen("BRANCH"));
  a->close();
  // The server notices the closed connection a little later. This waits at most 100 times 20 ms,
  // about two seconds, and then lets the check below fail instead of hanging.
  for (int i = 0; i < 100 && server->sessionCount() > 0; ++i) QThread::msleep(20);
  EXPECT_FALSE(state().isFileOpen("branch"));
}
}  // namespace
