/*
 * Pins the table answered by ZazireruMethods: its size and unique keys, its order, the details of
 * chosen entries, and the entries that answer nothing. A method added, renamed or moved in that
 * table may need the matching change here. The tests only read the table and share no other state,
 * so they can run in any order.
 */
#include "common/methods.h"

#include <gtest/gtest.h>

#include <set>

using namespace common;

namespace {

TEST(ZazireruMethods, FortyFiveMethodsWithUniqueNamesAndIds) {
  const auto& methods = ZazireruMethods();
  EXPECT_EQ(methods.size(), 45);
  std::set<int> ids;
  std::set<QString> names;
  for (const auto& m : methods) {
    EXPECT_TRUE(ids.insert(m.dispatchId).second) << m.dispatchId;
    // Names are lowered first because the lookup by name ignores case: two names differing only in
    // case would be one name to it.
    EXPECT_TRUE(names.insert(m.name.toLower()).second) << m.name.toStdString();
    EXPECT_EQ(m.answers(), !m.replyParameter.isEmpty()) << m.name.toStdString();
  }
}

// indexOf gives -1 for a missing name, so without makejhdd_main the first check would expect
// backup at 0, the place writeBaseinfo must hold.
TEST(ZazireruMethods, InterfaceOrderIsNotDispatchOrder) {
  QStringList order;
  for (const auto& m : ZazireruMethods()) order.append(m.name);
  // backup (19) stands after makejhdd_main (29); makedbd_query (30) after restore (31).
  EXPECT_EQ(order.indexOf("backup"), order.indexOf("makejhdd_main") + 1);
  EXPECT_EQ(order.indexOf("makedbd_query"), order.indexOf("restore") + 1);
  EXPECT_EQ(order.front(), "writeBaseinfo");
  EXPECT_EQ(order.back(), "copyqx");
}

TEST(ZazireruMethods, Lookups) {
  struct {
    const char* name;
    int dispatchId;
    QStringList arguments;
    unsigned replies;
    const char* replyParameter;
  } cases[] = {
      {"writecheckinfo", 3, {"wname", "dotype", "key", "data1", "data2", "ifautonumber", "ifkhautonumber"},
       IdReply | KeyReply | StatusReply | EmptyReply, "returnstring"},
      {"shcheck", 4, {"djtype", "key", "dotype", "pstring"},
       StatusReply | MessageReply | QuestionReply | MessageListReply, "returnstring"},
      {"makeskd_query", 6, {"pstring"}, IdReply, "retunstring"},
      {"makefkd_query", 37, {"pstring"}, IdReply, "retunstring"},
      {"makeywdj_checkinfo", 28, {"pstring"}, IdReply, "resturnstring"},
      {"setparam", 12, {"pstring"}, LoginReply, "returnstring"},
      {"getzt", 34, {}, NameListReply, "returnstring"},
      {"ifgetnews", 41, {}, NewsReply, "returnstring"},
      {"makexsdd_query", 301, {"pstring"}, IdReply, "returnstring"},
      {"makejhdd_query", 302, {"pstring"}, IdReply, "returnstring"},
      {"userright", 15, {"pstring1", "pstring2", "pstring3", "pstring4"}, StatusReply, "returnstring"},
      {"closedatabase", 33, {}, NoReply, ""},
      {"Isactive", 36, {}, NoReply, ""},
      {"updatenewsid", 40, {"newsid"}, NoReply, ""},
  };
  for (const auto& c : cases) {
    const ZazireruMethod* m = FindZazireruMethod(c.name);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_EQ(m->dispatchId, c.dispatchId) << c.name;
    EXPECT_EQ(m->arguments, c.arguments) << c.name;
    EXPECT_EQ(m->replies, c.replies) << c.name;
    // Spelling counts: retunstring and resturnstring are expected exactly as the rows above give
    // them.
    EXPECT_EQ(m->replyParameter, QString(c.replyParameter)) << c.name;
    // Pointers are compared, so both lookups must return the same entry and not a copy. Ids 301
    // and 302 in a table of 45 show that an id is no position in it.
    EXPECT_EQ(FindZazireruMethod(c.dispatchId), m) << c.name;
  }
  // Late-bound calls found methods without regard to case.
  EXPECT_EQ(FindZazireruMethod("isactive"), FindZazireruMethod("Isactive"));
  EXPECT_EQ(FindZazireruMethod("nosuchmethod"), nullptr);
  EXPECT_EQ(FindZazireruMethod(32), nullptr);
}

TEST(ZazireruMethods, OnlyThreeMethodsAnswerNothing) {
  QStringList silent;
  for (const auto& m : ZazireruMethods())
    if (!m.answers()) silent.append(m.name);
  // The lists are compared in table order, so moving one of the three past another fails too.
  EXPECT_EQ(silent, QStringList({"closedatabase", "Isactive", "updatenewsid"}));
}

}  // namespace
