#include "login.h"

#include "passwords.h"
#include "users.h"

#include "common/replies.h"
#include "common/rights.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "platform/transport/errors.h"
#include "platform/transport/frame.h"
#include "server/registry/hostcontext.h"

#include <QCborArray>
#include <QCborMap>
#include <QLoggingCategory>
#include <QScopeGuard>

namespace admin {

namespace {

Q_LOGGING_CATEGORY(lcLogin, "lumora.login")

using registry::HostContext;
using transport::RequestError;
namespace kind = transport::kind;

const QString kWrongPassword = QStringLiteral("密码不正确，请重新输入。");
const QString kUnderWay = QString::fromUtf8(transport::kLoginsUnderWay);
const QString kWrongOldPassword = QStringLiteral("对不起，您的旧密码输入不正确。");
const QString kUserRight = QStringLiteral("用户管理权限");
const QString kFailed = QStringLiteral("操作失败。");
constexpr qint64 kSuperUserId = 1;

qint64 idField(const QCborMap& request, const QString& name) {
  const QCborValue v = request.value(name);
  if (v.isInteger()) return v.toInteger();
  if (v.isString())
    if (const auto id = db::parseInteger(v.toString())) return *id;
  throw RequestError(kind::Invalid, QStringLiteral("\"%1\" must be a user id").arg(name));
}

// The user of that name; the first one when an edit through the providers left two.
std::optional<db::Row> userByName(db::Connection& c, const QString& name) {
  return c.queryOne("SELECT id, name, f_password FROM userinfo WHERE name = ? ORDER BY id LIMIT 1", {name});
}

void storePassword(HostContext& g, db::Connection& c, qint64 userId, const QString& password) {
  const QString stored = HashPassword(password, g.passwordIterations());
  db::Transaction t(c);
  c.exec("UPDATE userinfo SET f_password = ? WHERE id = ?", {stored, userId});
  t.commit();
}

// The names for the login dialog, in its order.
QCborMap usernames(HostContext& g, const QCborMap&) {
  QCborArray rows;
  for (const db::Row& r : g.requireDatabase().query("SELECT number, name FROM userinfo ORDER BY number, id"))
    rows.append(QCborArray{r.text("number"), r.text("name")});
  QCborMap reply;
  reply.insert(QStringLiteral("rows"), rows);
  return reply;
}

// A name as the log quotes it: its first characters at most.
QString logPrefix(const QString& name) {
  constexpr qsizetype kShown = 16;
  return transport::printableText(name.left(kShown)) + (name.size() > kShown ? QStringLiteral("…") : QString());
}

QString waitMessage(qint64 ms) {
  return QStringLiteral("密码输入错误次数过多，请%1秒后再试。").arg((ms + 999) / 1000);
}

RequestError wrongPassword() { return RequestError(kind::Refused, kWrongPassword, transport::cause::WrongPassword); }

// Binds the user on success; a failure leaves the connection as it was (also a re-login's old user).
// After a few failures of a name its next try waits (the server's login throttle): one that comes too early
// is refused unchecked, so no connection is held while it waits.
QCborMap login(HostContext& g, const QCborMap& request) {
  const QString name = textField(request, QStringLiteral("name"));
  const QString password = textField(request, QStringLiteral("password"));
  // No user has such a name: refused before anything is looked up, hashed or kept.
  if (IsUserNameTooLong(name)) {
    g.passwordRejected();
    throw wrongPassword();
  }
  const QString address = g.peerAddress();
  if (const qint64 wait = g.admitLogin(name); wait == HostContext::kLoginUnderWay) {
    // Others of the name are being checked (the staff after a power cut): no failure, and no wait.
    throw RequestError(kind::Refused, kUnderWay, transport::cause::UnderWay);
  } else if (wait > 0) {
    g.passwordRejected();
    throw RequestError(kind::Refused, waitMessage(wait), transport::cause::Wait);
  }
  bool settled = false;
  const auto unsettled = qScopeGuard([&] {
    if (!settled) g.loginAbandoned(name);
  });
  db::Connection& c = g.requireDatabase();
  std::optional<db::Row> user;
  bool accepted = false;
  // The rounds: strangers' one at a time (a flood's network after others), a till's beside at most the
  // one running. A turn that did not come in time is no failure: the try is abandoned and may come again.
  if (!g.inPasswordTurn(name, [&] {
        user = userByName(c, name);
        accepted = user && CheckPassword(user->text("f_password"), password);
      }))
    throw RequestError(kind::Refused, kUnderWay, transport::cause::UnderWay);
  settled = true;
  if (!accepted) {
    int failures = 0;
    if (const qint64 wait = g.loginFailed(name, &failures); wait > 0)
      qCWarning(lcLogin).noquote() << "login of" << logPrefix(name) << "from" << address << "failed" << failures
                                   << "times in a row; its next try waits" << wait << "ms";
    g.passwordRejected();
    throw wrongPassword();
  }
  g.loginSucceeded(name);
  g.passwordAccepted();
  if (IsOlderHash(user->text("f_password"), g.passwordIterations())) {
    try {
      storePassword(g, c, user->integer("id"), password);
    } catch (const std::exception& e) {
      // The login stands; the next one tries again.
      qCWarning(lcLogin) << "a password of an older form was not rehashed:" << e.what();
    }
  }
  g.bindUser(user->text("name"));
  QCborMap reply;
  reply.insert(QStringLiteral("name"), g.UserName);
  return reply;
}

// The users window sets any user's password under its right.
QCborMap setpassword(HostContext& g, const QCborMap& request) {
  const qint64 userId = idField(request, QStringLiteral("userid"));
  const QString password = textField(request, QStringLiteral("password"));
  if (!g.HasRight(kUserRight)) throw RequestError(kind::Refused, common::reply::kNoRight);
  db::Connection& c = g.requireDatabase();
  if (!c.queryOne("SELECT id FROM userinfo WHERE id = ?", {userId})) throw RequestError(kind::Method, kFailed);
  storePassword(g, c, userId, password);
  return {};
}

// Rights and logins find a user by name, and 超级用户 holds every right by its name: a name is never
// given twice, and the super user's is never changed nor taken.
QCborMap setusername(HostContext& g, const QCborMap& request) {
  const qint64 userId = idField(request, QStringLiteral("userid"));
  const QString name = textField(request, QStringLiteral("name"));
  if (!g.HasRight(kUserRight)) throw RequestError(kind::Refused, common::reply::kNoRight);
  db::Connection& c = g.requireDatabase();
  db::Transaction t(c);
  const auto user = c.queryOne("SELECT name FROM userinfo WHERE id = ?", {userId});
  if (!user) throw RequestError(kind::Method, kFailed);
  if (user->text("name") == name) return {};
  if (userId == kSuperUserId) throw RequestError(kind::Method, QStringLiteral("超级用户的名称不能修改。"));
  if (name.isEmpty()) throw RequestError(kind::Method, QStringLiteral("请输入用户名称。"));
  if (IsUserNameTooLong(name)) throw RequestError(kind::Method, UserNameTooLongMessage());
  if (name == common::kSuperUser || c.queryOne("SELECT id FROM userinfo WHERE name = ? AND id <> ?", {name, userId}))
    throw RequestError(kind::Method, QStringLiteral("此用户已经存在。"));
  c.exec("UPDATE userinfo SET name = ? WHERE id = ?", {name, userId});
  t.commit();
  return {};
}

// A user's data scopes: store names and customer category paths joined by "|", the sales scope.
QCborMap setuserscope(HostContext& g, const QCborMap& request) {
  const qint64 userId = idField(request, QStringLiteral("userid"));
  const QString store = textField(request, QStringLiteral("store"));
  const QString sell = textField(request, QStringLiteral("sell"));
  const QString customer = textField(request, QStringLiteral("customer"));
  if (!g.HasRight(kUserRight)) throw RequestError(kind::Refused, common::reply::kNoRight);
  db::Connection& c = g.requireDatabase();
  db::Transaction t(c);
  if (!c.queryOne("SELECT id FROM userinfo WHERE id = ?", {userId})) throw RequestError(kind::Method, kFailed);
  c.exec("UPDATE userinfo SET store = ?, sell = ?, customer = ? WHERE id = ?", {store, sell, customer, userId});
  t.commit();
  return {};
}

// One's own password; the old one is checked here and counts as a password try.
QCborMap changepassword(HostContext& g, const QCborMap& request) {
  const QString oldPassword = textField(request, QStringLiteral("old"));
  const QString newPassword = textField(request, QStringLiteral("new"));
  db::Connection& c = g.requireDatabase();
  const auto user = userByName(c, g.UserName);
  if (!user || !CheckPassword(user->text("f_password"), oldPassword)) {
    g.passwordRejected();
    throw RequestError(kind::Refused, kWrongOldPassword);
  }
  g.passwordAccepted();
  storePassword(g, c, user->integer("id"), newPassword);
  return {};
}

std::optional<QString> setparam(registry::CallContext& g, const QStringList& args) {
  const QStringList items = common::SplitString(args.at(0), QStringLiteral("|"));
  if (items.size() < 2) throw RequestError(kind::Method, QStringLiteral("setparam 需要操作员和日期两项。"));
  // The operator is whoever logged in on this connection, never a name the client picks.
  if (items.at(0) != g.UserName) throw RequestError(kind::Refused, common::reply::kNoRight);
  g.WorkDate = items.at(1);
  try {
    if (const auto row = g.requireDatabase().queryOne(
            "SELECT newsid FROM userinfo WHERE name = ? ORDER BY id LIMIT 1", {g.UserName}))
      g.NewsId = row->integer("newsid");
  } catch (const std::exception&) {
    g.NewsId = 1;  // the notice poll then offers the notices again rather than none
  }
  return common::reply::LoginText({g.DatabaseFile, g.AccountSetName});
}

}  // namespace

QString textField(const QCborMap& request, const QString& name) {
  const QCborValue v = request.value(name);
  if (!v.isString()) throw RequestError(kind::Invalid, QStringLiteral("\"%1\" must be a text").arg(name));
  return v.toString();
}

void registerLogin() {
  registry::registerHostOp(QStringLiteral("usernames"), usernames);
  registry::registerHostOp(QStringLiteral("login"), login);
  registry::registerHostOp(QStringLiteral("setpassword"), setpassword);
  registry::registerHostOp(QStringLiteral("setusername"), setusername);
  registry::registerHostOp(QStringLiteral("setuserscope"), setuserscope);
  registry::registerHostOp(QStringLiteral("changepassword"), changepassword);
  registry::registerMethod(QStringLiteral("setparam"), setparam);
}

}  // namespace admin
