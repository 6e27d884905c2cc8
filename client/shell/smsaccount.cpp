/*
 * Carries out the five text-message commands, each registered under its menu caption and run on a
 * short-lived SmsAccount. A command reads the settings it needs, asks the user where input is
 * needed, sends a request through the client session and turns the result word into a message.
 * Balance, sending and receiving first pass isReady; registering does not, and changing the
 * password checks the stored user name instead. Each body runs inside client::guarded.
 */
#include "smsaccount.h"

#include "prompts.h"

#include "client/commands/commandtable.h"

#include "client/session/failures.h"
#include "client/session/programend.h"
#include "client/session/sms.h"
#include "common/strings.h"
#include "client/session/shell.h"
#include "platform/ui/messages.h"

namespace {

const QString kGroup = QStringLiteral("短信管理");
const QString kRegisterKind = QStringLiteral("短信用户注册");
const QString kPasswordKind = QStringLiteral("短信用户密码修改");
const QString kDone = QStringLiteral("done");
const QString kRefused = QStringLiteral("refused");
const QString kCode = QStringLiteral("code");
const QString kSystemError = QStringLiteral("系统出错，请重新登录。");

// Fixed notation with two decimals, so 0.1 is shown as 0.10 and 5 as 5.00.
QString money(double v) { return QString::number(v, 'f', 2); }

}  // namespace

namespace shell {

void registerSmsAccountCommands() {
  using Item = void (SmsAccount::*)();
  // Wraps a member function as a command flow. Each run makes a new SmsAccount on the main window,
  // so nothing is kept from one command to the next. The item is captured by value because the
  // registered flow is called after this function has returned.
  const auto flow = [](Item item) {
    return [item](client::Shell& main, const client::Command&) {
      SmsAccount account(main.mainWidget());
      (account.*item)();
    };
  };
  client::registerCommandFlow(QStringLiteral("短信用户注册"), flow(&SmsAccount::registerAccount));
  client::registerCommandFlow(QStringLiteral("短信密码修改"), flow(&SmsAccount::changePassword));
  client::registerCommandFlow(QStringLiteral("短信余额查询"), flow(&SmsAccount::showBalance));
  client::registerCommandFlow(QStringLiteral("发送短信"), flow(&SmsAccount::sendToNumbers));
  client::registerCommandFlow(QStringLiteral("接收短信"), flow(&SmsAccount::receive));
}

bool SmsAccount::isReady() {
  if (client::SmsReady()) return true;
  ui::information(QStringLiteral("请先注册用户。"), parent_);
  return false;
}

void SmsAccount::registerAccount() {
  client::guarded([this] {
    // A setting that is missing becomes an empty field in the dialog, so a first registration
    // starts blank.
    const QString organisation = serverSetting(kGroup, QStringLiteral("机构标识")).value_or(QString());
    const QString user = serverSetting(kGroup, QStringLiteral("用户名")).value_or(QString());
    // The stored password never comes back to a client: the dialog starts with an empty one.
    const QStringList r = askDialog(parent_, kRegisterKind, {organisation, user, QString()});
    // A cancelled dialog gives an empty list. The size check also protects the at(0) to at(2)
    // below.
    if (client::programEnding() || r.size() < 3) return;
    // The arguments are one flat list of names and values in turn; a value left out would shift
    // all that follow.
    const client::SmsOutcome o = client::SmsRequest(
        QStringLiteral("register"),
        {QStringLiteral("organisation"), r.at(0), QStringLiteral("user"), r.at(1), QStringLiteral("password"), r.at(2)});
    ui::information(o.result == kDone ? QStringLiteral("恭喜！注册成功！")
                                      : QStringLiteral("注册失败，请检查用户名和密码，并确保计算机已连上互联网。"),
                    parent_);
  });
}

void SmsAccount::changePassword() {
  client::guarded([this] {
    const QString user = serverSetting(kGroup, QStringLiteral("用户名")).value_or(QString());
    if (user.isEmpty()) {
      ui::information(QStringLiteral("请您先注册。"), parent_);
      return;
    }
    // Only the user name is filled in beforehand. The results come back as user, old password, new
    // password, and the request relies on that order.
    const QStringList r = askDialog(parent_, kPasswordKind, {user});
    if (client::programEnding() || r.size() < 3) return;
    const client::SmsOutcome o = client::SmsRequest(
        QStringLiteral("password"),
        {QStringLiteral("user"), r.at(0), QStringLiteral("old"), r.at(1), QStringLiteral("new"), r.at(2)});
    // Done and refused have fixed texts, a code is left to SmsResultText to put into words, and
    // any other result counts as a system error.
    if (o.result == kDone)
      ui::information(QStringLiteral("密码修改成功！"), parent_);
    else if (o.result == kRefused)
      ui::information(QStringLiteral("原用户名或原密码不正确。"), parent_);
    else if (o.result == kCode)
      client::SmsResultText(o.code, parent_);
    else
      ui::information(kSystemError, parent_);
  });
}

void SmsAccount::showBalance() {
  client::guarded([this] {
    if (!isReady()) return;
    // This request takes no arguments. Price and balance are read only when the result is done.
    const client::SmsOutcome o = client::SmsRequest(QStringLiteral("balance"));
    if (o.result == kDone)
      ui::information(QStringLiteral("单价／条：") + money(o.price) + QStringLiteral(" 元     \n帐户余额：") + money(o.balance) +
                          QStringLiteral(" 元     "),
                      parent_);
    else if (o.result == kRefused)
      ui::information(QStringLiteral("注册短信的用户名或密码不正确。"), parent_);
    else
      ui::information(kSystemError, parent_);
  });
}

void SmsAccount::sendToNumbers() {
  client::guarded([this] {
    if (!isReady()) return;
    const QString general = serverSetting(kGroup, QStringLiteral("一般短信")).value_or(QString());
    // The first field, the numbers, starts empty; the second starts with the stored general text,
    // or empty when there is none.
    const QStringList r = askDialog(parent_, QStringLiteral("发送短信"), {QString(), general});
    if (client::programEnding() || r.size() < 2) return;
    // A message to typed numbers has no names to put in.
    const QString text = common::ReplaceAll(r.at(1), QStringLiteral("<xm>"), QString());
    QList<client::SmsRecipient> to;
    // Numbers are separated by the ASCII comma: "a,b" gives two recipients. Their other two fields
    // stay empty.
    for (const QString& mobile : common::SplitString(r.at(0), QStringLiteral(","))) to.append({mobile, {}, {}});
    const client::SmsSending sent = client::SendSmsToAll(text, to, QStringLiteral("手动发送"), QStringLiteral("一般短信"));
    ui::information(sent.lastAccepted() ? QStringLiteral("短信发送成功。") : QStringLiteral("短信发送失败。"), parent_);
  });
}

void SmsAccount::receive() {
  client::guarded([this] {
    if (!isReady()) return;
    const client::SmsOutcome o = client::SmsRequest(QStringLiteral("receive"), {QStringLiteral("way"), QStringLiteral("手动接收")});
    // A failed request and a successful one that brought nothing get the same message.
    if (o.result != kDone || o.count == 0) {
      ui::information(QStringLiteral("对不起，现在没有短信可接收。"), parent_);
      return;
    }
    ui::information(QStringLiteral("短信接收成功,共收到") + QString::number(o.count) + QStringLiteral("条短信。"), parent_);
  });
}

}  // namespace shell
