// Setting an order executed over the transport: only the three order types, under the order lists'
// rights and the sales scope; any other id changes nothing.
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "platform/transport/errors.h"
#include "server/records/wire/methods.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/tempdir.h"

#include <QCborMap>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Runs the markorder request through an in-process server and compares both the reply and the
// stored ifcheck flags with what is expected. SetUp commits users, rights and five heads to a
// temporary root. A test then calls as() to start a server bound to one user, mark() to send the
// request, and flags() to read the outcome through the separate books connection. as() must come
// before mark(), since it creates the connection mark() uses.
class MarkOrderTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the connection goes first, then the server, then
  // books, and the directory they work in last.
  testsupport::TempDir root;
  std::unique_ptr<db::Connection> books;
  std::unique_ptr<servertest::InProcessServer> server;
  std::unique_ptr<transport::ClientConnection> connection;

  void SetUp() override {
    records::registerMethods();
    rootgen::ensureRoot(root.path());
    books = std::make_unique<db::Connection>(QDir(root.path()).filePath("data/darevar.gdb"));
    db::Transaction t(*books);
    // 采购 receives purchase orders only; 批发员 ships orders but may not sell retail, 门店 may not
    // sell wholesale.
    books->exec("INSERT INTO userinfo (id, number, name, f_password, sell) VALUES (20, '020', '采购', '', ''), "
                "(21, '021', '批发员', '', '批发'), (22, '022', '门店', '', '零售')");
    books->exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 20, id, 'true', '' FROM rightinfo "
                "WHERE name = '进货订货收货权限'");
    books->exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT u.id, r.id, 'true', '' "
                "FROM userinfo u, rightinfo r WHERE u.id IN (21, 22) AND r.name = '销售订货发货权限'");
    // Heads 1 to 3 are open orders, one of each type; 4 is a sale and 5 is already executed, so
    // neither may change.
    books->exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback) VALUES "
                "(1, '进货订单', '2024-03-01', 'false', 'false'), (2, '销售订单', '2024-03-01', 'false', 'false'), "
                "(3, '零售订单', '2024-03-01', 'false', 'false'), (4, '零售单', '2024-03-01', 'false', 'false'), "
                "(5, '进货订单', '2024-03-01', 'true', 'false')");
    // The counter follows the highest id inserted by hand, 5.
    books->exec("UPDATE systemset SET f_value = '5' WHERE mkey = '标识' AND name = 'maincheck'");
    t.commit();
  }
  void as(const QString& user) {
    // The old connection is dropped before its server, and both before a new server starts on the
    // same root.
    connection.reset();
    server.reset();
    server = std::make_unique<servertest::InProcessServer>(root.path(), [user](host::Tglasses& s) {
      s.bindUser(user);
      s.WorkDate = "2024-03-01";
    });
    ASSERT_TRUE(server->ready()) << server->started.message.toStdString();
    connection = server->connect();
  }
  // The reply, or "error: " and the error's message.
  QString mark(qint64 id) {
    QCborMap request;
    request.insert(QStringLiteral("orderid"), id);
    try {
      // toString() yields an empty string for a reply that is not text, so a CBOR boolean would
      // not match "true".
      return connection->request("markorder", request).value(QStringLiteral("reply")).toString();
    } catch (const transport::ServerError& e) {
      return "error: " + e.message();
    }
  }
  QString flags() {
    // The inner query fixes the id order, so the nth word belongs to head n.
    return db::valueText(books->scalar("SELECT group_concat(ifcheck, ' ') FROM (SELECT ifcheck FROM maincheck ORDER BY id)"));
  }
};

TEST_F(MarkOrderTest, OnlyOrdersAreMarkedAndAnythingElseChangesNothing) {
  as("超级用户");
  const QString before = "false false false false true";
  struct Case {
    const char* what;
    qint64 id;
    QString reply, flags;
  } cases[] = {
      {"a retail sale stays unposted", 4, "false", before},
      {"no such head", 99, "false", before},
      {"an order executed meanwhile stays so", 5, "true", before},
      {"an open purchase order", 1, "true", "true false false false true"},
  };
  // The cases share one database; the marking case comes last because the earlier ones expect the
  // untouched flags.
  for (const Case& c : cases) {
    EXPECT_EQ(mark(c.id), c.reply) << c.what;
    EXPECT_EQ(flags(), c.flags) << c.what;
  }
}

TEST_F(MarkOrderTest, TheOrderListsRightsAndTheSalesScopeAreTestedOnTheServer) {
  const QString noRight = "error: 对不起，您没有此项操作的权限。";
  struct Case {
    const char* user;
    qint64 id;
    QString reply;
  } cases[] = {
      {"采购", 2, noRight},
      {"批发员", 1, noRight},
      {"批发员", 3, "error: 对不起，您没有零售的权限。"},
      {"门店", 2, "error: 对不起，您没有批发的权限。"},
      {"门店", 3, "true"},
      {"批发员", 2, "true"},
      {"采购", 1, "true"},
  };
  // 批发员 fails on order 1 for lack of the purchase right, but on order 3 only for the sales scope
  // 批发. Marks accumulate, leaving just the sale 4 false.
  for (const Case& c : cases) {
    as(c.user);
    EXPECT_EQ(mark(c.id), c.reply) << c.user << " " << c.id;
  }
  EXPECT_EQ(flags(), "true true true false true");
}

TEST_F(MarkOrderTest, AUserWithNeitherOrderRightIsRefused) {
  books->exec("INSERT INTO userinfo (id, number, name, f_password) VALUES (23, '023', '出纳', '')");
  as("出纳");
  EXPECT_EQ(mark(1), "error: 对不起，您没有此项操作的权限。");
  // The right is tested before the type: the super user gets "false" for this sale, this user the
  // refusal.
  EXPECT_EQ(mark(4), "error: 对不起，您没有此项操作的权限。");
  EXPECT_EQ(flags(), "false false false false true");
}

}  // namespace
