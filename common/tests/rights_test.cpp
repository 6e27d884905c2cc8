/*
 * Looks up rights by user name and right name in a small database, checking both whether the right
 * is held and the parameter stored with it. The super user holds even a right missing from
 * rightinfo, with the parameter "0".
 */
#include "common/rights.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

namespace {

TEST(Rights, GrantsFollowTheFirstRowAndTheSuperUserHoldsAll) {
  testsupport::TempDir dir;
  db::Connection c(dir.file("set.gdb"), db::OpenMode::Create);
  // Grants link the other two tables by id: (1, 2, 10, 'true', '0.8') gives user 2 right 10 with
  // the parameter 0.8.
  c.execScript(
      "CREATE TABLE userinfo (id INTEGER PRIMARY KEY, name TEXT);"
      "CREATE TABLE rightinfo (id INTEGER PRIMARY KEY, name TEXT);"
      "CREATE TABLE userright (id INTEGER PRIMARY KEY, userid INTEGER, rightid INTEGER, ifhave TEXT, f_param TEXT);"
      "INSERT INTO userinfo VALUES (1, '超级用户'), (2, '张三');"
      "INSERT INTO rightinfo VALUES (10, '销售打折权限'), (11, '收款去零头权限'), (12, '用户管理权限'), (13, '批量审核权限');"
      "INSERT INTO userright VALUES (1, 2, 10, 'true', '0.8'), (2, 2, 11, 'false', '5'), (3, 2, 12, 'TRUE', ''),"
      "(4, 2, 13, '', '')");
  struct Case {
    const char* user;
    const char* right;
    bool held;
    const char* param;
  } cases[] = {
      {"超级用户", "不在目录里的权限", true, "0"},
      {"张三", "销售打折权限", true, "0.8"},
      {"张三", "收款去零头权限", false, "5"},  // the parameter comes back even when not held
      {"张三", "用户管理权限", false, ""},     // only the exact word "true" holds
      {"张三", "批量审核权限", false, ""},
      {"张三", "系统配置权限", false, ""},     // no row
      {"李四", "销售打折权限", false, ""},     // no such user
  };
  for (const Case& cs : cases) {
    const common::RightGrant g = common::RightOf(c, cs.user, cs.right);
    EXPECT_EQ(g.held, cs.held) << cs.user << " " << cs.right;
    // An empty and a null QString compare equal, so this does not tell a missing grant from one
    // with an empty parameter.
    EXPECT_EQ(g.param, QString::fromUtf8(cs.param)) << cs.user << " " << cs.right;
  }
}

}  // namespace
