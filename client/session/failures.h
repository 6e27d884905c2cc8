// The client's one handler of failures that no window catches: it turns the transport's failures
// into messages for shop staff and ends the program where going on makes no sense.
#pragma once

#include "common/replies.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <stdexcept>

namespace client {

// What the handler does with one failure.
struct FailureAction {
  QStringList notices;  // shown in order, each titled "提示"
  bool endsProgram = false;
};

FailureAction failureAction(const std::exception& failure);

// Shows the notices and ends the program when the failure asks for it.
void handleFailure(const std::exception& failure);

// Runs a handler's body; a failure goes to handleFailure. Answers whether the body ran through.
bool guarded(const std::function<void()>& body);

// What a window says of a save the server failed with an error: a set another writer held, kBusy; a
// method's own text (a full disk), that text; anything else, failed (the window's "操作失败。"). A
// clerk told only that retries a save that cannot succeed, or gives up one that only had to wait.
QString saveFailureText(const std::exception& failure, const QString& failed);

inline const QString kConnectionLost = QStringLiteral("服务器已关闭或已经和服务器断开，请重新连接。");
inline const QString kNoDispatcher = QStringLiteral("请先运行服务器上的数据代理程序。");
inline const QString kBusy = common::reply::kBusy;
inline const QString kChangedMeanwhile = QStringLiteral("别的用户已经修改了相同的数据。");
inline const QString kBadAccountSet = QStringLiteral("帐套名称输入不正确，系统将自动关闭，请重新进入系统。");
inline const QString kServerBusy = QStringLiteral("服务器正忙，暂时不能连接，请稍后再试。");

// The server would not take the account set chosen before the login (again): the handler says so
// with kBadAccountSet and ends the program, as the switch itself does.
class AccountSetRefusedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server closed every try of a connection before its handshake (its door turned it back): the
// address is right and the server runs, so the handler says kServerBusy and the program goes on.
class ServerBusyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace client
