// The failure handler's table: which failure shows what, and which ones end the program.
#include "client/session/failures.h"
#include "client/session/programend.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(FailureHandler, MapsTheTransportFailuresToTheirMessages) {
  using namespace transport;
  struct Case {
    const char* what;
    // Builds the failure afresh and hands it over as a std::exception, so the handler has to tell
    // the kinds apart by their dynamic type.
    std::function<std::unique_ptr<std::exception>()> make;
    QString notice;
    bool ends;
  };
  const std::vector<Case> cases = {
      {"refused", [] { return std::make_unique<ConnectRefusedError>("Connection refused"); },
       "请先运行服务器上的数据代理程序。", true},
      {"lost", [] { return std::make_unique<ConnectionLostError>("remote host closed"); },
       "服务器已关闭或已经和服务器断开，请重新连接。", true},
      {"busy", [] { return std::make_unique<BusyError>("database is locked"); },
       "别的用户正在修改相同的数据，请稍候再进行修改。", false},
      {"conflict", [] { return std::make_unique<ConflictError>("row changed"); }, "别的用户已经修改了相同的数据。",
       false},
      {"method", [] { return std::make_unique<ServerError>(kind::Method, "本月已经结帐"); }, "发生本月已经结帐错误",
       false},
      {"sql", [] { return std::make_unique<ServerError>(kind::Sql, "no such table: goodz"); },
       "发生no such table: goodz错误", false},
      {"other", [] { return std::make_unique<std::runtime_error>("磁盘已满"); }, "发生磁盘已满错误", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The ending flag lives outside the loop. Left over from "lost", it would still be true in
    // "busy", which expects false.
    client::resetProgramEnd();
    // An empty hook lets the ending cases run through the handler while the test goes on.
    client::setProgramEndHook([] {});
    ui::ScriptedMessages messages;
    const auto failure = c.make();
    client::handleFailure(*failure);
    // ASSERT rather than EXPECT: with no message shown, front() below would read an empty list.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.shown().front().title, "提示");
    EXPECT_EQ(messages.shown().front().text, c.notice);
    EXPECT_EQ(client::programEnding(), c.ends);
  }
  // The hook and the flag outlast this test, so both are put back for whichever runs next.
  client::setProgramEndHook(nullptr);
  client::resetProgramEnd();
}

// A save's failure: a held set and the server's own text of a method's error are said, anything else
// is the window's "操作失败。".
TEST(FailureHandler, ASaveSaysAHeldSetAndTheServersOwnTextOtherwiseFailed) {
  using namespace transport;
  const QString failed = QStringLiteral("操作失败。");
  const QString full = QStringLiteral("磁盘空间不足，请清理服务器的磁盘后再试。");
  // Shared pointers, because a vector filled from a braced list copies its elements and unique_ptr
  // cannot be copied.
  const std::vector<std::pair<std::shared_ptr<std::exception>, QString>> cases = {
      {std::make_shared<BusyError>("database is locked"), "别的用户正在修改相同的数据，请稍候再进行修改。"},
      {std::make_shared<ServerError>(kind::Method, full), full},
      {std::make_shared<ServerError>(kind::Method, ""), failed},
      {std::make_shared<ServerError>(kind::Sql, "disk I/O error"), failed},
      {std::make_shared<ServerError>(kind::Refused, "对不起，您没有此项操作的权限。"), failed},
      {std::make_shared<ServerError>(kind::Internal, "内部"), failed},
      {std::make_shared<std::invalid_argument>("'two'不是有效的数值"), failed},
  };
  // Of the server's errors only the Method kind with a text of its own gets through. An empty
  // Method text falls back to the window's sentence, and so does a Refused error although it
  // carries a readable one.
  for (const auto& [failure, said] : cases) EXPECT_EQ(client::saveFailureText(*failure, failed), said) << failure->what();
}

TEST(FailureHandler, GuardedReportsWhetherTheBodyRanThrough) {
  client::setProgramEndHook([] {});
  ui::ScriptedMessages messages;
  EXPECT_TRUE(client::guarded([] {}));
  EXPECT_FALSE(client::guarded([] { throw transport::ServerError(transport::kind::Internal, "内部"); }));
  // The exact list also proves that the body that ran through showed nothing. The failure's text
  // "内部" is set between 发生 and 错误, which gives "发生内部错误".
  EXPECT_EQ(messages.texts(), QStringList({"发生内部错误"}));
  client::setProgramEndHook(nullptr);
  client::resetProgramEnd();
}

}  // namespace
