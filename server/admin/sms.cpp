#include "sms.h"

#include "login.h"
#include "messagelog.h"

#include "common/calendar.h"
#include "common/replies.h"
#include "common/settings.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "platform/sms/gateway.h"
#include "platform/transport/errors.h"
#include "server/registry/hostcontext.h"

#include <QCborMap>
#include <QDate>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace admin {

namespace {

Q_LOGGING_CATEGORY(lcSms, "lumora.sms")

using registry::HostContext;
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

// A failure the clerk is told of: why nothing went out.
QCborMap unsent(const QString& reason) {
  QCborMap reply = outcome(kFailed);
  reply.insert(QStringLiteral("reason"), reason);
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

QCborMap registerAccount(HostContext& g, const QCborMap& request) {
  const Account a{textField(request, QStringLiteral("organisation")), textField(request, QStringLiteral("user")),
                  textField(request, QStringLiteral("password"))};
  sms::Gateway gateway(g.smsGateway());
  if (!login(gateway, a)) return outcome(kRefused);
  storeAccount(g.requireDatabase(), a.organisation, a.user, a.password);
  return outcome(kDone);
}

QCborMap changePassword(HostContext& g, const QCborMap& request) {
  const QString user = textField(request, QStringLiteral("user"));
  const QString oldPassword = textField(request, QStringLiteral("old"));
  const QString newPassword = textField(request, QStringLiteral("new"));
  db::Connection& c = g.requireDatabase();
  const Account a{common::SettingOr(c, kGroup, kOrganisationKey, QString()), user, oldPassword};
  sms::Gateway gateway(g.smsGateway());
  if (!login(gateway, a)) return outcome(kRefused);
  const sms::Reply r = gateway.changePassword(newPassword);
  if (r.done()) storeAccount(c, std::nullopt, user, newPassword);
  return outcome(r);
}

QCborMap balance(HostContext& g, const QCborMap&) {
  const Account a = storedAccount(g.requireDatabase());
  if (!a.complete()) return outcome(kFailed);
  sms::Gateway gateway(g.smsGateway());
  if (!login(gateway, a)) return outcome(kRefused);
  const sms::Reply r = gateway.balance();
  QCborMap reply = outcome(r);
  if (r.done()) {
    reply.insert(QStringLiteral("price"), r.fields.value("price").toDouble());
    reply.insert(QStringLiteral("balance"), r.fields.value("balance").toDouble());
  }
  return reply;
}

const QString kAuto = QStringLiteral("自动发送");
const QString kManual = QStringLiteral("手动发送");

// Sends parts for one call, logging in once; an accepted part is logged here, so the log holds what
// was sent and only that.
class PartSender {
 public:
  PartSender(HostContext& g, Account account) : g_(g), account_(std::move(account)), gateway_(g.smsGateway()) {}

  sms::Reply send(const QString& mobile, const QString& part, const QString& way, const QVariant& customer) {
    if (!loggedIn_) {
      loggedIn_ = true;
      loginDone_ = login(gateway_, account_);
    }
    if (!loginDone_) return {};
    const sms::Reply r = gateway_.send(mobile, part);
    if (r.done()) appendLogLine(g_, mobile, way, part, customer, g_.WorkDate, logTimeNow());
    return r;
  }
  bool loginRefused() const { return loggedIn_ && !loginDone_; }

 private:
  HostContext& g_;
  Account account_;
  sms::Gateway gateway_;
  bool loggedIn_ = false;
  bool loginDone_ = false;
};

// One part to one number.
QCborMap send(HostContext& g, const QCborMap& request) {
  const QString mobile = textField(request, QStringLiteral("mobile"));
  const QString text = textField(request, QStringLiteral("text"));
  const QString way = textField(request, QStringLiteral("way"));
  const QString customerText = textField(request, QStringLiteral("customer"));
  if (way != kAuto && way != kManual)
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
  PartSender sender(g, a);
  const sms::Reply r = sender.send(mobile, text, way, customer);
  return sender.loginRefused() ? outcome(kRefused) : outcome(r);
}

// One lock per account-set file: receives of one set take turns, so no message is fetched twice.
QMutex& receiveLock(const QString& key) {
  static QMutex guard;
  static QHash<QString, std::shared_ptr<QMutex>> locks;
  QMutexLocker lock(&guard);
  std::shared_ptr<QMutex>& m = locks[key];
  if (!m) m = std::make_shared<QMutex>();
  return *m;
}

// What the server keeps in the account set for the automatic runs: the id of the last message
// fetched, and per schedule kind the last business date claimed. No client path writes these rows.
const QString kRunGroup = QStringLiteral("短信运行记录");
const QString kLastReceivedKey = QStringLiteral("最后接收编号");

// Fetches the waiting messages and logs each with the gateway's date and time, in the same call.
QCborMap receive(HostContext& g, const QCborMap& request) {
  const QString way = textField(request, QStringLiteral("way"));
  if (way != QStringLiteral("自动接收") && way != QStringLiteral("手动接收"))
    throw RequestError(kind::Invalid, QStringLiteral("\"way\" must be 自动接收 or 手动接收"));
  db::Connection& c = g.requireDatabase();
  const Account a = storedAccount(c);
  if (!a.complete()) return outcome(kFailed);
  QMutexLocker lock(&receiveLock(g.databaseFilePath(g.DatabaseFile)));
  sms::Gateway gateway(g.smsGateway());
  if (!login(gateway, a)) return outcome(kRefused);
  const qint64 after = db::parseInteger(common::SettingOr(c, kRunGroup, kLastReceivedKey, QString())).value_or(0);
  const sms::Reply r = gateway.receive(after);
  if (!r.done()) return outcome(r);
  const QList<sms::ReceivedMessage> list = sms::Gateway::messages(r);
  qint64 last = after;
  {
    db::Transaction t(c);
    for (const sms::ReceivedMessage& m : list) {
      insertLogLine(g, m.from, way, m.content, QVariant(), m.time.left(10), m.time.mid(11, 8));
      last = std::max(last, m.id);
    }
    common::WriteSetting(c, kRunGroup, kLastReceivedKey, QString::number(last));
    t.commit();
  }
  QCborMap reply = outcome(kDone);
  reply.insert(QStringLiteral("count"), qint64(list.size()));
  return reply;
}

// A customer's day matches when it is "mm-dd" or ends with "-mm-dd" (the two forms the entry
// windows take); a plain "contains" would also find the month and day inside a year.
QString dayMatch(const QString& column) {
  return QStringLiteral("(%1 = ? OR substr(%1, -6) = ?)").arg(column);
}

bool usableMobile(const QString& bp) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]+\\z"));
  return digits.match(bp).hasMatch();
}

// The greetings of one kind for the business date: claimed first, so that of all the clients with
// the schedule armed only one sends, once per business date, also after a restart.
QCborMap schedule(HostContext& g, const QCborMap& request) {
  const QString which = textField(request, QStringLiteral("kind"));
  const bool birthday = which == QStringLiteral("生日");
  if (!birthday && which != QStringLiteral("复查"))
    throw RequestError(kind::Invalid, QStringLiteral("\"kind\" must be 生日 or 复查"));
  const QDate date = QDate::fromString(g.WorkDate, QStringLiteral("yyyy-MM-dd"));
  if (!date.isValid()) throw RequestError(kind::Invalid, QStringLiteral("no business date"));
  db::Connection& c = g.requireDatabase();
  const QString group = QStringLiteral("短信配置");
  const QString prefix = birthday ? QStringLiteral("客户生日") : QStringLiteral("客户复查");
  const std::optional<QString> text = common::Setting(c, group, prefix + QStringLiteral("定时发送内容"));
  const Account a = storedAccount(c);
  QCborMap reply;
  if (!common::SettingFlag(c, group, prefix + QStringLiteral("是否定时自动发送")) || !text || !a.complete()) {
    reply.insert(QStringLiteral("result"), QStringLiteral("off"));
    return reply;
  }
  {
    db::Transaction t(c);
    const QString key = which + QStringLiteral("短信日期");
    if (common::SettingOr(c, kRunGroup, key, QString()) == g.WorkDate) {
      reply.insert(QStringLiteral("result"), kDone);  // sent already, by this or another client
      return reply;
    }
    common::WriteSetting(c, kRunGroup, key, g.WorkDate);
    t.commit();
  }
  std::vector<db::Row> customers;
  if (birthday) {
    const QString day = g.WorkDate.mid(5, 5);
    const QString lunar = common::LunarDateText(date);
    QString where = dayMatch(QStringLiteral("birthday"));
    QVariantList params{day, QString(QStringLiteral("-") + day)};
    if (!lunar.isEmpty()) {
      where += QStringLiteral(" OR ") + dayMatch(QStringLiteral("nlsr"));
      params << lunar << QString(QStringLiteral("-") + lunar);
    }
    customers = c.query(QStringLiteral("SELECT id, name, bp FROM customer WHERE ") + where + QStringLiteral(" ORDER BY number"), params);
  } else {
    customers = c.query("SELECT id, name, bp FROM customer WHERE iffc = '是' AND fcrq = ? ORDER BY number", {g.WorkDate});
  }
  PartSender sender(g, a);
  qint64 accepted = 0, refused = 0, invalid = 0;
  for (const db::Row& customer : customers) {
    const QString bp = customer.text("bp");
    if (!usableMobile(bp)) {
      ++invalid;
      continue;
    }
    QStringList parts;
    common::SplitSmsText(common::ReplaceAll(*text, QStringLiteral("<xm>"), customer.text("name")), parts);
    for (const QString& part : parts) {
      if (sender.send(bp, part, kAuto, customer.integer("id")).done()) ++accepted;
      else ++refused;
    }
  }
  reply.insert(QStringLiteral("result"), QStringLiteral("sent"));
  reply.insert(QStringLiteral("accepted"), accepted);
  reply.insert(QStringLiteral("refused"), refused);
  reply.insert(QStringLiteral("invalid"), invalid);
  return reply;
}

// The message to the customer of a posted retail sale, composed here from the shop's text: the
// cashier's client never holds the gateway account. The answer is that of the last part.
QCborMap afterSale(HostContext& g, const QCborMap& request) {
  if (!g.HasRight(QStringLiteral("销售单审核权限")) && !g.HasRight(kRight))
    throw RequestError(kind::Refused, common::reply::kNoRight);
  const std::optional<qint64> id = db::parseInteger(textField(request, QStringLiteral("document")));
  if (!id) throw RequestError(kind::Invalid, QStringLiteral("\"document\" must be a document id"));
  QString mobile = textField(request, QStringLiteral("mobile"));
  const QString name = textField(request, QStringLiteral("name"));
  db::Connection& c = g.requireDatabase();
  const auto head = c.queryOne("SELECT djtype, ifcheck, customerid, khsj FROM maincheck WHERE id = ?", {*id});
  if (!head || head->text("djtype") != QStringLiteral("零售单") || head->text("ifcheck") != QStringLiteral("true"))
    throw RequestError(kind::Invalid, QStringLiteral("not a posted retail sale"));
  const Account a = storedAccount(c);
  if (!a.complete()) return outcome(QStringLiteral("noaccount"));
  // A customer taken by card or number leaves the screen's field empty; the sale stored the number.
  if (mobile.trimmed().isEmpty()) mobile = head->text("khsj").trimmed();
  // Nobody can receive a message without a number: nothing goes to the gateway.
  if (mobile.isEmpty()) {
    qCWarning(lcSms).noquote() << "the message after retail sale" << *id << "was not sent: the sale has no mobile number";
    return unsent(QStringLiteral("nonumber"));
  }
  // The shop's text keeps its line breaks (the gateway's JSON carries them): stored as two lines
  // ("…感谢惠顾。" and the shop's name) it arrives as two lines, not run together.
  QString text = common::ReplaceAll(common::SettingOr(c, QStringLiteral("短信配置"), QStringLiteral("零售单审核后的发送内容"), QString()),
                                    QStringLiteral("<xm>"), name);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList parts;
  common::SplitSmsText(text.trimmed().isEmpty() ? QString() : text, parts);
  if (parts.isEmpty()) {
    qCWarning(lcSms).noquote() << "the message after retail sale" << *id << "was not sent: the shop has no text for it";
    return unsent(QStringLiteral("notext"));
  }
  const QVariant customer = head->value("customerid");
  PartSender sender(g, a);
  sms::Reply last;
  for (const QString& part : parts) last = sender.send(mobile, part, kAuto, customer);
  return sender.loginRefused() ? outcome(kRefused) : outcome(last);
}

QCborMap smsOp(HostContext& g, const QCborMap& request) {
  const QString action = textField(request, QStringLiteral("action"));
  if (action == QLatin1String("ready")) {
    QCborMap reply;
    reply.insert(QStringLiteral("ready"), storedAccount(g.requireDatabase()).complete());
    return reply;
  }
  // The automatic runs of every client need no right (as the timers that start them); the after-sale
  // message tests its own.
  if (action == QLatin1String("schedule")) return schedule(g, request);
  if (action == QLatin1String("aftersale")) return afterSale(g, request);
  using Body = QCborMap (*)(HostContext&, const QCborMap&);
  Body body = nullptr;
  if (action == QLatin1String("register")) body = registerAccount;
  else if (action == QLatin1String("password")) body = changePassword;
  else if (action == QLatin1String("balance")) body = balance;
  else if (action == QLatin1String("send")) body = send;
  else if (action == QLatin1String("receive")) body = receive;
  if (!body) throw RequestError(kind::Invalid, QStringLiteral("unknown sms action: ") + action);
  const bool automaticReceive = body == receive && textField(request, QStringLiteral("way")) == QStringLiteral("自动接收");
  if (!automaticReceive && !g.HasRight(kRight)) throw RequestError(kind::Refused, common::reply::kNoRight);
  return body(g, request);
}

}  // namespace

void registerSms() { registry::registerHostOp(QStringLiteral("sms"), smsOp); }

}  // namespace admin
