// The refusals writecheckinfo gives over the transport to a user bound by the own-documents rule
// and by a store list, as the entry window gives them before it calls.
#include "common/textformats.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "platform/transport/errors.h"
#include "server/records/wire/methods.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

QString head(std::initializer_list<std::pair<QString, QString>> items) {
  common::TextItems out;
  for (const auto& [name, value] : items) out << common::TextItem{name, value};
  return common::BuildRecordText(out);
}

class DocumentScopeTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the connection goes before the server it talks to,
  // then books, and last the directory that holds the files.
  testsupport::TempDir root;
  std::unique_ptr<db::Connection> books;
  std::unique_ptr<servertest::InProcessServer> server;
  std::unique_ptr<transport::ClientConnection> connection;

  void SetUp() override {
    records::registerMethods();
    rootgen::ensureRoot(root.path());
    books = std::make_unique<db::Connection>(QDir(root.path()).filePath("data/darevar.gdb"));
    db::Transaction t(*books);
    books->exec("INSERT INTO store (id, name) VALUES (1, '总店'), (2, '分店'), (3, '仓库')");
    // 店员 enters sales in 总店 only and changes only what he entered; 经理 is bound by neither rule.
    books->exec("INSERT INTO userinfo (id, number, name, f_password, store) VALUES (20, '020', '店员', '', '总店'), "
                "(21, '021', '经理', '', '')");
    // The cross join gives each of the two users both rights, four rows. The ids are looked up by
    // name, so a name that rightinfo lacks adds no row and raises no error here.
    books->exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT u.id, r.id, 'true', '' "
                "FROM userinfo u, rightinfo r WHERE u.id IN (20, 21) AND r.name IN ('销售单录入权限', '同价调拨单录入权限')");
    books->exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 20, id, 'true', '' FROM rightinfo "
                "WHERE name = '只能修改和删除自己录入的单据'");
    // Two drafts: one of 经理, one of 店员.
    books->exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, runner, chstoreid) VALUES "
                "(1, '批发单', '2024-03-01', 'false', 'false', '经理', 1), (2, '批发单', '2024-03-01', 'false', 'false', '店员', 1)");
    // The drafts above were inserted with ids of their own, so the id counter is moved up to 2 by
    // hand; the next document written then gets 3, which the tests expect.
    books->exec("UPDATE systemset SET f_value = '2' WHERE mkey = '标识' AND name = 'maincheck'");
    t.commit();
  }
  void as(const QString& user) {
    server = std::make_unique<servertest::InProcessServer>(root.path(), [user](host::Tglasses& s) {
      s.bindUser(user);
      s.WorkDate = "2024-03-01";
    });
    ASSERT_TRUE(server->ready()) << server->started.message.toStdString();
    connection = server->connect();
  }
  // The reply, or the error's message prefixed with "error: ".
  QString write(const QString& wname, const QString& dotype, const QString& key, const QString& data1) {
    try {
      // data2 stays empty and both automatic-number flags are false. A call without a reply gives
      // an empty string, which none of the expected results equals.
      return connection->call("writecheckinfo", {wname, dotype, key, data1, "", "false", "false"}).value_or("");
    } catch (const transport::ServerError& e) {
      return "error: " + QString::fromStdString(e.what());
    }
  }
  qint64 count(const QString& where) { return db::valueInteger(books->scalar("SELECT COUNT(*) FROM maincheck WHERE " + where)); }
};

TEST_F(DocumentScopeTest, AUserBoundByTheRulesIsRefusedOverTheTransportAndNothingChanges) {
  as("店员");
  const QString own = "对不起，您只能修改自己录入的单据。";
  const QString store = "对不起，您的分店权限范围不允许您保存此单据，请重新选择分店仓库。";
  const QString lens = "对不起，您的分店权限范围不允许您保存此单据，请重新选择镜片仓库。";
  // Draft 1 was entered by 经理 and draft 2 by 店员, so the key decides which rule a change meets: key
  // 1 trips the own-documents rule although the store is his, key 2 passes it and is stopped by
  // store 2. The transfer is refused because neither of its stores is 总店.
  struct Case {
    const char* what;
    QString wname, dotype, key, data1, expected;
  } cases[] = {
      {"another user's draft changed", "批发单录入", "修改", "1", head({{"chstoreid", "1"}, {"description", "改"}}), "error: " + own},
      {"another user's draft deleted", "", "删除", "1", "", "error: 对不起，您只能删除自己录入的单据。"},
      {"a sale from another store", "批发单录入", "添加", "0", head({{"djtype", "批发单"}, {"chstoreid", "2"}}), "error: " + store},
      {"a sale into another store", "批发单录入", "添加", "0", head({{"djtype", "批发单"}, {"jhstoreid", "3"}}), "error: " + store},
      {"lenses from another store", "零售单录入", "添加", "0", head({{"djtype", "零售单"}, {"chstoreid", "1"}, {"jpstoreid", "2"}}), "error: " + lens},
      {"own draft moved to another store", "批发单录入", "修改", "2", head({{"chstoreid", "2"}}), "error: " + store},
      {"a transfer between two other stores", "同价调拨单录入", "添加", "0", head({{"djtype", "同价调拨单"}, {"chstoreid", "2"}, {"jhstoreid", "3"}}), "error: " + store},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(write(c.wname, c.dotype, c.key, c.data1), c.expected);
  }
  // Two is the number of seeded drafts: the refused delete removed none and the refused additions
  // left none.
  EXPECT_EQ(count("1"), 2);
  EXPECT_EQ(count("description = '改'"), 0);
  // Both seeded drafts have chstoreid 1, so a 2 could only come from a refused write.
  EXPECT_EQ(count("chstoreid = 2"), 0);

  // Within the rules the writer goes on.
  EXPECT_EQ(write("批发单录入", "修改", "2", head({{"chstoreid", "1"}, {"description", "自己的"}})), "2");
  // The id 3 follows directly on the counter's 2, so the refused additions used up no id.
  EXPECT_EQ(write("批发单录入", "添加", "0", head({{"djtype", "批发单"}, {"chstoreid", "1"}})), "3");
  // One store of his is enough for a transfer: 3 to 1 passes, while 2 to 3 was refused above.
  EXPECT_EQ(write("同价调拨单录入", "添加", "0", head({{"djtype", "同价调拨单"}, {"chstoreid", "3"}, {"jhstoreid", "1"}})), "4");
  EXPECT_EQ(write("", "删除", "2", ""), "true");
}

TEST_F(DocumentScopeTest, AUserWithoutTheRulesChangesAnyDraftInAnyStore) {
  as("经理");
  // Draft 2 was entered by 店员, and 经理 has an empty store field, so neither the other runner nor
  // store 3 stops him; the same kinds of change are refused to 店员 above.
  EXPECT_EQ(write("批发单录入", "修改", "2", head({{"chstoreid", "3"}})), "2");
  EXPECT_EQ(write("批发单录入", "添加", "0", head({{"djtype", "批发单"}, {"chstoreid", "2"}})), "3");
  EXPECT_EQ(write("", "删除", "2", ""), "true");
}

}  // namespace
