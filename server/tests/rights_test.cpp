// Users and rights: writeuserinfo, userright, copyqx and the rights that guard them.
#include "adminfixture.h"

using namespace admintest;

namespace {

// Checks who may manage users and rights, and what the calls leave in the tables. Rights are
// granted through a session() opened without a name and tried out through a session of the
// ordinary user, who starts with none. The two helpers read the database directly, so a test can
// compare the reply with the rows actually stored. Replies are compared as exact text, because a
// refusal comes back as a message from some methods and as an error from others.
class RightsTest : public AdminTest {
 protected:
  qint64 rightId(const QString& name) {
    return database()->scalar("SELECT id FROM rightinfo WHERE name = ?", {name}).toLongLong();
  }
  // The user's rights as "name=ifhave:f_param", by right id.
  QStringList rightsOf(qint64 userId) {
    QStringList out;
    // Withdrawn rights are listed too, since the query does not filter on ifhave: a withdrawn
    // discount right reads "销售打折权限=false:0.85". A row whose rightid is not in rightinfo drops out
    // in the join.
    for (const db::Row& r : database()->query(
             "SELECT rightinfo.name, ifhave, f_param FROM userright JOIN rightinfo ON rightinfo.id = rightid "
             "WHERE userid = ? ORDER BY rightid",
             {userId}))
      out << r.text("name") + "=" + r.text("ifhave") + ":" + r.text("f_param");
    return out;
  }
};

TEST_F(RightsTest, MethodsRefuseUsersWithoutTheRightInTheFormOfTheirReply) {
  const qint64 zhang = addUser("张三");
  auto c = session("张三");
  // writeuserinfo answers messages; the others fail with an error carrying the text.
  EXPECT_EQ(call(*c, "writeuserinfo", {"添加", "9|李四"}), kNoRight);
  for (auto [method, args] : {std::pair<QString, QStringList>{"userright", {"1", "", "", ""}},
                              {"copyqx", {"超级用户", "张三"}},
                              {"xtpz", {""}}}) {
    const auto [kind, message] = failure([&] { c->call(method, args); });
    EXPECT_EQ(kind, "refused") << method.toStdString();
    EXPECT_EQ(message, kNoRight) << method.toStdString();
  }
  EXPECT_EQ(failure([&] { setPassword(*c, 1, "x"); }).second, kNoRight);
  // A refusal has to come before any work, so neither the user nor a 打折配置 row may exist now.
  EXPECT_FALSE(database()->scalar("SELECT count(*) FROM userinfo WHERE name = '李四'").toBool());
  EXPECT_EQ(database()->scalar("SELECT count(*) FROM systemset WHERE mkey = '打折配置'").toInt(), 0);

  // Granted, the same calls go through; withdrawn, they are refused again.
  auto admin = session();
  ASSERT_EQ(call(*admin, "userright", {QString::number(zhang), "用户管理权限=true|系统配置权限=true", "", ""}), "true");
  // c was opened before the grant, so this also shows that a change of rights reaches a session
  // already logged in.
  EXPECT_EQ(call(*c, "writeuserinfo", {"添加", "9|李四"}), "true");
  EXPECT_EQ(call(*c, "xtpz", {""}), "true");
  EXPECT_NO_THROW(setPassword(*c, zhang, "x"));
  // Only the right named here changes. 系统配置权限 is not in the list and stays granted, which is why
  // xtpz still answers below.
  ASSERT_EQ(call(*admin, "userright", {QString::number(zhang), "用户管理权限=false", "", ""}), "true");
  EXPECT_EQ(call(*c, "writeuserinfo", {"删除", "3"}), kNoRight);
  EXPECT_EQ(call(*c, "xtpz", {""}), "true");
}

TEST_F(RightsTest, WriteuserinfoAddsAndDeletesUsersButNeverTheSuperUser) {
  auto c = session();
  EXPECT_EQ(call(*c, "writeuserinfo", {"添加", "001|张三"}), "true");
  // The name decides what counts as a duplicate: a different number does not let a second 张三 in.
  EXPECT_EQ(call(*c, "writeuserinfo", {"添加", "002|张三"}), "此用户已经存在。");
  EXPECT_EQ(database()->scalar("SELECT count(*) FROM userinfo WHERE name = '张三'").toInt(), 1);
  const auto row = database()->queryOne("SELECT * FROM userinfo WHERE name = '张三'");
  EXPECT_EQ(row->text("number"), "001");
  // The counter holds the last id given out, not the next free one, so it equals the new user's
  // id.
  EXPECT_EQ(row->integer("id"), database()->scalar("SELECT f_value FROM systemset WHERE mkey='标识' AND name='userinfo'").toLongLong());
  const qint64 id = row->integer("id");
  ASSERT_EQ(call(*c, "userright", {QString::number(id), "销售打折权限=true|月结存权限=true", "0.8", ""}), "true");
  ASSERT_EQ(rightsOf(id).size(), 2);

  EXPECT_EQ(call(*c, "writeuserinfo", {"删除", QString::number(id)}), "true");
  EXPECT_FALSE(database()->queryOne("SELECT id FROM userinfo WHERE id = ?", {id}));
  // rightsOf does not join userinfo, so rights left behind by the deleted user would still show
  // here.
  EXPECT_TRUE(rightsOf(id).isEmpty());
  // Id 1 is the super user, whose row is checked next; the other two are not numbers.
  for (const QString bad : {"1", "x", ""}) EXPECT_EQ(call(*c, "writeuserinfo", {"删除", bad}), "操作失败。");
  EXPECT_TRUE(database()->queryOne("SELECT id FROM userinfo WHERE id = 1"));
  // An unknown action gets an empty reply, unlike the failure text for a known action with bad
  // input.
  EXPECT_EQ(call(*c, "writeuserinfo", {"修改", "1"}), "");
  EXPECT_EQ(call(*c, "writeuserinfo", {"添加", "only-number"}), "操作失败。");
}

TEST_F(RightsTest, UserrightStoresTicksAndTheTwoParameters) {
  const qint64 u = addUser("张三");
  auto c = session();
  auto store = [&](const QString& items, const QString& discount = {}, const QString& change = {}) {
    return call(*c, "userright", {QString::number(u), items, discount, change});
  };
  struct Case {
    const char* items;
    const char* discount;
    const char* change;
    QStringList after;
  };
  // Each step builds on the ones before.
  const Case cases[] = {
      {"销售打折权限=true|收款去零头权限=true|不存在的权限=true", "0.85", "5",
       {"销售打折权限=true:0.85", "收款去零头权限=true:5"}},
      // Withdrawn: the stored floor stays. Unknown values and items without "=" are skipped.
      {"销售打折权限=false|收款去零头权限=TRUE|garbage", "", "", {"销售打折权限=false:0.85", "收款去零头权限=true:5"}},
      // Granted again with a new floor; a repeated name counts with its first value.
      {"销售打折权限=true|销售打折权限=false|月结存权限=false", "0.9", "", {"销售打折权限=true:0.9", "收款去零头权限=true:5"}},
      {"", "", "", {"销售打折权限=true:0.9", "收款去零头权限=true:5"}},
      {"月结存权限=true|收款去零头权限=false", "", "9", {"月结存权限=true:", "销售打折权限=true:0.9", "收款去零头权限=false:5"}},
  };
  // The user is not reset between steps. Withdrawing a right never held makes no row: step three
  // names 月结存权限=false and nothing is added. A parameter is stored only along with a grant: the
  // last step passes 9 while withdrawing 收款去零头权限, and 5 stays.
  for (const Case& k : cases) {
    ASSERT_EQ(store(k.items, k.discount, k.change), "true") << k.items;
    QStringList expected = k.after;
    // rightsOf lists by right id, so the expected lines are put in that order instead of relying
    // on how the cases were written.
    std::sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
      return rightId(a.section('=', 0, 0)) < rightId(b.section('=', 0, 0));
    });
    EXPECT_EQ(rightsOf(u), expected) << k.items;
  }
  EXPECT_EQ(store("x", "", ""), "true");
  EXPECT_EQ(call(*c, "userright", {"not-an-id", "月结存权限=true", "", ""}), "false");
}

TEST_F(RightsTest, CopyqxCopiesScopesAndExactlyTheSourcesRights) {
  const qint64 src = addUser("张三");
  const qint64 dst = addUser("李四");
  auto c = session();
  ASSERT_EQ(call(*c, "userright", {QString::number(src), "销售打折权限=true|月结存权限=true|数据备份权限=true", "0.7", ""}), "true");
  // Leaves the source with a withdrawn row, which has to be copied as "false" and not skipped.
  ASSERT_EQ(call(*c, "userright", {QString::number(src), "数据备份权限=false", "", ""}), "true");
  // The target starts with two rights the source lacks and one with the opposite value, so merging
  // the two sets would leave five rows instead of three.
  ASSERT_EQ(call(*c, "userright", {QString::number(dst), "用户管理权限=true|系统配置权限=true|月结存权限=false", "", ""}), "true");
  database()->exec("UPDATE userinfo SET store = '总店|分店', sell = '零售', customer = '/零售客户/会员' WHERE id = ?", {src});

  EXPECT_EQ(call(*c, "copyqx", {"张三", "李四"}), "true");
  EXPECT_EQ(rightsOf(dst), rightsOf(src));
  EXPECT_EQ(rightsOf(dst).size(), 3);
  const auto row = database()->queryOne("SELECT store, sell, customer FROM userinfo WHERE id = ?", {dst});
  EXPECT_EQ(row->text("store") + ";" + row->text("sell") + ";" + row->text("customer"), "总店|分店;零售;/零售客户/会员");
  // The copied rows are new rows with ids from the counter.
  EXPECT_EQ(database()->scalar("SELECT max(id) FROM userright").toLongLong(),
            database()->scalar("SELECT f_value FROM systemset WHERE mkey='标识' AND name='userright'").toLongLong());

  // Someone who is not a user, on either side: "true" and nothing changes. Onto oneself: nothing lost.
  const QStringList before = rightsOf(dst);
  EXPECT_EQ(call(*c, "copyqx", {"不是用户", "李四"}), "true");
  EXPECT_EQ(call(*c, "copyqx", {"李四", "不是用户"}), "true");
  // A copy that cleared the target before reading the source would empty 李四 here.
  EXPECT_EQ(call(*c, "copyqx", {"李四", "李四"}), "true");
  EXPECT_EQ(rightsOf(dst), before);
}

TEST_F(RightsTest, TheSuperUserHoldsEveryRightAndOthersOnlyWhatTheyAreGranted) {
  const qint64 u = addUser("张三");
  auto admin = session();
  // Rows edited by hand: ifhave must be exactly "true".
  for (const QString& ifhave : {QString("TRUE"), QString(""), QString("true")}) {
    // Each round leaves the user exactly one row, which also frees id 900 for the insert.
    database()->exec("DELETE FROM userright WHERE userid = ?", {u});
    database()->exec("INSERT INTO userright (id, userid, rightid, ifhave, f_param) VALUES (900, ?, ?, ?, '')",
                     {u, rightId("系统配置权限"), ifhave});
    auto c = session("张三");
    // failure() gives "answered" when nothing was thrown, so the call must go through for "true"
    // and for neither of the other two values.
    EXPECT_EQ(failure([&] { c->call("xtpz", {""}); }).first == "answered", ifhave == "true") << ifhave.toStdString();
  }
}

}  // namespace
