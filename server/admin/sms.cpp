#include "sms.h"

#include "login.h"
#include "messagelog.h"

#include "common/replies.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "platform/sms/gateway.h"
#include "platform/transport/errors.h"
#include "server/host/tglasses.h"

#include <QCborMap>

namespace admin {

namespace {

using host::Tglasses;
using transport::RequestError;
namespace kind = transport::kind;

const QString kGroup = QStringLiteral("短信管理");
const QString kUserKey = QStringLiteral("用户名");
const QString kOrganisationKey = QStringLiteral("机构标识");
const QString kPasswordKey = QStringLiteral("密码");
const QString kRight = QStringLiteral("短信管理权限");

// What the client tells apart.
const QString kDone = QStringLiteral("done");
const QString kRefused = QStringLiteral("refused");  // the gateway refused the login (or did not answer it)
const QString kCode = QStringLiteral("code");        // the gateway answered a result code
const QString kFailed = QStringLiteral("failed");    // no gateway, no account, no answer

QCborMap outcome(const QString& result, int code = 0) {
  QCborMap reply;
  reply.insert(QStringLiteral("result"), result);
  if (result == kCode) reply.insert(QStringLiteral("code"), code);
  return reply;
}

// The outcome of a call after the login: done, a code, or no answer.
QCborMap outcome(const sms::Reply& r) {
  if (!r.answered) return outcome(kFailed);
  return r.result == 0 ? outcome(kDone) : outcome(kCode, r.result);
}

struct Account {
  QString organisation, user, password;
  bool complete() const { return !user.isEmpty() && !password.isEmpty(); }
};

Account storedAccount(db::Connection& c) {
  Account a;
  a.user = common::SettingOr(c, kGroup, kUserKey, QString());
  a.organisation = common::SettingOr(c, kGroup, kOrganisationKey, QString());
  if (const auto row = c.queryOne("SELECT f_password FROM smsaccount WHERE slot = 1")) a.password = row->text("f_password");
  return a;
}

// In one transaction: the names as settings, the password in the server's own table. A password an
// earlier version kept among the settings is emptied.
void storeAccount(db::Connection& c, const std::optional<QString>& organisation, const QString& user,
                  const QString& password) {
  db::Transaction t(c);
  common::WriteSetting(c, kGroup, kUserKey, user);
  if (organisation) common::WriteSetting(c, kGroup, kOrganisationKey, *organisation);
  c.exec("INSERT INTO smsaccount (slot, f_password) VALUES (1, ?) ON CONFLICT (slot) DO UPDATE SET f_password = excluded.f_password",
         {password});
  c.exec("UPDATE systemset SET f_value = '' WHERE mkey = ? AND name = ?", {kGroup, kPasswordKey});
  t.commit();
}

bool login(sms::Gateway& gateway, const Account& a) {
  return gateway.login(sms::accountName(a.organisation, a.user), a.password).done();
}

QCborMap registerAccount(Tglasses& g, const QCborMap& request) {
  const Account a{textField(request, QStringLiteral("organisation")), textField(request, QStringLiteral("user")),
                  textField(request, QStringLiteral("password"))};
  sms::Gateway gateway(g.server().sms);
  if (!login(gateway, a)) return outcome(kRefused);
  storeAccount(g.requireDatabase(), a.organisation, a.user, a.password);
  return outcome(kDone);
}

QCborMap changePassword(Tglasses& g, const QCborMap& request) {
  const QString user = textField(request, QStringLiteral("user"));
  const QString oldPassword = textField(request, QStringLiteral("old"));
  const QString newPassword = textField(request, QStringLiteral("new"));
  db::Connection& c = g.requireDatabase();
  const Account a{common::SettingOr(c, kGroup, kOrganisationKey, QString()), user, oldPassword};
  sms::Gateway gateway(g.server().sms);
  if (!login(gateway, a)) return outcome(kRefused);
  const sms::Reply r = gateway.changePassword(newPassword);
  if (r.done()) storeAccount(c, std::nullopt, user, newPassword);
  return outcome(r);
}

QCborMap balance(Tglasses& g, const QCborMap&) {
  const Account a = storedAccount(g.requireDatabase());
  if (!a.complete()) return outcome(kFailed);
  sms::Gateway gateway(g.server().sms);
  if (!login(gateway, a)) return outcome(kRefused);
  const sms::Reply r = gateway.balance();
  QCborMap reply = outcome(r);
  if (r.done()) {
    reply.insert(QStringLiteral("price"), r.fields.value("price").toDouble());
    reply.insert(QStringLiteral("balance"), r.fields.value("balance").toDouble());
  }
  return reply;
}

// One part to one number; an accepted part is logged here, so the log holds what was sent and only that.
QCborMap send(Tglasses& g, const QCborMap& request) {
  const QString mobile = textField(request, QStringLiteral("mobile"));
  const QString text = textField(request, QStringLiteral("text"));
  const QString way = textField(request, QStringLiteral("way"));
  const QString customerText = textField(request, QStringLiteral("customer"));
  if (way != QStringLiteral("自动发送") && way != QStringLiteral("手动发送"))
    throw RequestError(kind::Invalid, QStringLiteral("\"way\" must be 自动发送 or 手动发送"));
  QVariant customer;  // NULL when the sender does not know the customer
  if (!customerText.isEmpty()) {
    const std::optional<qint64> id = db::parseInteger(customerText);
    if (!id) throw RequestError(kind::Invalid, QStringLiteral("\"customer\" must be a customer id"));
    customer = *id;
  }
  db::Connection& c = g.requireDatabase();
  const Account a = storedAccount(c);
  if (!a.complete()) return outcome(kFailed);
  sms::Gateway gateway(g.server().sms);
  if (!login(gateway, a)) return outcome(kRefused);
  const sms::Reply r = gateway.send(mobile, text);
  if (r.done()) appendLogLine(g, mobile, way, text, customer, g.WorkDate, logTimeNow());
  return outcome(r);
}

QCborMap smsOp(Tglasses& g, const QCborMap& request) {
  const QString action = textField(request, QStringLiteral("action"));
  if (action == QLatin1String("ready")) {
    QCborMap reply;
    reply.insert(QStringLiteral("ready"), storedAccount(g.requireDatabase()).complete());
    return reply;
  }
  using Body = QCborMap (*)(Tglasses&, const QCborMap&);
  Body body = nullptr;
  if (action == QLatin1String("register")) body = registerAccount;
  else if (action == QLatin1String("password")) body = changePassword;
  else if (action == QLatin1String("balance")) body = balance;
  else if (action == QLatin1String("send")) body = send;
  if (!body) throw RequestError(kind::Invalid, QStringLiteral("unknown sms action: ") + action);
  if (!g.HasRight(kRight)) throw RequestError(kind::Refused, common::reply::kNoRight);
  return body(g, request);
}

}  // namespace

void registerSms() { Tglasses::registerOp(QStringLiteral("sms"), smsOp); }

}  // namespace admin
