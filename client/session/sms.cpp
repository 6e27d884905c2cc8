/*
 * Sends the sms requests to the server and turns replies into outcomes for the windows.
 * SendSmsToAll prepares the parts for each recipient, passes them singly to SendSms and may store
 * the text through KeepSmsText. SendSms turns a ServerError into "false", while other exceptions
 * leave it and break off a mass sending midway.
 */
#include "sms.h"

#include "session.h"
#include "connection.h"

#include "common/strings.h"

#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QCborMap>
#include <QStringList>

namespace client {

namespace {

const QString kTitle = QStringLiteral("短信平台");

// Codes are zero or negative and index the list by their negated value: 0 gives 正常!, -7 gives
// 费用不足. Positive codes and those below -19 give 未知错误.
QString resultText(int code) {
  static const QStringList texts{
      QStringLiteral("正常!"), QStringLiteral("EPID错误"), QStringLiteral("无该用户"), QStringLiteral("注册码错"),
      QStringLiteral("用户被停用"), QStringLiteral("未注册成功"), QStringLiteral("超出使用日期"), QStringLiteral("费用不足"),
      QStringLiteral("源手机错误"), QStringLiteral("目的手机错误"), QStringLiteral("信息内容错误"), QStringLiteral("连接失败"),
      QStringLiteral("系统内部错误或者无效的客户状态"), QStringLiteral("客户权限不对"),
      QStringLiteral("不是从指定的IP处登录"), QStringLiteral("帐号已经登录(TCP)"), QStringLiteral("内部通讯错误"),
      QStringLiteral("无可用的MT通道"), QStringLiteral("不支持该功能"), QStringLiteral("未定义错误")};
  return code <= 0 && -code < texts.size() ? texts.at(-code) : QStringLiteral("未知错误");
}

}  // namespace

SmsOutcome SmsRequest(const QString& action, const QStringList& fields) {
  QCborMap request;
  request.insert(QStringLiteral("action"), action);
  // fields alternates name and value; a last name without a value is left out.
  for (int i = 0; i + 1 < fields.size(); i += 2) request.insert(fields.at(i), fields.at(i + 1));
  const QCborMap reply = client::connection().request(QStringLiteral("sms"), request);
  SmsOutcome out;
  out.result = reply.value(QStringLiteral("result")).toString();
  // A field absent from the reply reads as zero, so code 0 alone does not prove success; result
  // tells that.
  out.code = int(reply.value(QStringLiteral("code")).toInteger());
  out.price = reply.value(QStringLiteral("price")).toDouble();
  out.balance = reply.value(QStringLiteral("balance")).toDouble();
  out.count = reply.value(QStringLiteral("count")).toInteger();
  out.accepted = reply.value(QStringLiteral("accepted")).toInteger();
  out.refused = reply.value(QStringLiteral("refused")).toInteger();
  out.invalid = reply.value(QStringLiteral("invalid")).toInteger();
  out.reason = reply.value(QStringLiteral("reason")).toString();
  return out;
}

bool SmsReady() {
  QCborMap request;
  request.insert(QStringLiteral("action"), QStringLiteral("ready"));
  return client::connection().request(QStringLiteral("sms"), request).value(QStringLiteral("ready")).toBool();
}

QString SendSms(const QString& mobile, const QString& part, const QString& way, const QString& customerId) {
  try {
    const SmsOutcome r =
        SmsRequest(QStringLiteral("send"), {QStringLiteral("mobile"), mobile, QStringLiteral("text"), part,
                                            QStringLiteral("way"), way, QStringLiteral("customer"), customerId});
    return r.result == QLatin1String("done") ? QStringLiteral(":ok") : QStringLiteral("false");
  } catch (const transport::ServerError&) {
    // A refusal of the server counts as a message not sent, as the gateway's own failures do.
    return QStringLiteral("false");
  }
}

SmsSending SendSmsToAll(const QString& text, const QList<SmsRecipient>& recipients, const QString& way,
                        const QString& keepAs) {
  SmsSending out;
  QList<QStringList> parts;  // per recipient
  qsizetype rounds = 0;
  // parts must stay in step with recipients, so one without a number still adds an empty list. The
  // name goes in before the split because its length moves the borders between parts.
  for (const SmsRecipient& r : recipients) {
    QStringList own;
    if (r.mobile.isEmpty()) ++out.empty;
    else common::SplitSmsText(common::ReplaceAll(text, QStringLiteral("<xm>"), r.name), own);
    rounds = std::max(rounds, own.size());
    parts << own;
  }
  // With two parts for A and one for B the order is A1, B1, A2; B is skipped in the second round.
  for (qsizetype i = 0; i < rounds; ++i) {
    for (qsizetype k = 0; k < recipients.size(); ++k) {
      if (i >= parts.at(k).size()) continue;
      out.last = SendSms(recipients.at(k).mobile, parts.at(k).at(i), way, recipients.at(k).customerId);
      if (out.lastAccepted()) ++out.accepted;
      else ++out.refused;
    }
  }
  // Only the last send decides: earlier refusals do not stop the storing, and when nothing was
  // sent last is empty and nothing is stored. The text is kept with <xm> still in it.
  if (!keepAs.isEmpty() && out.lastAccepted()) KeepSmsText(keepAs, text);
  return out;
}

// A name that common::IsWriteinfoSetting does not admit for this group fails without a request.
bool KeepSmsText(const QString& name, const QString& text) { return KeepSetting(QStringLiteral("短信管理"), name, text); }

void SmsResultText(int code, QWidget* parent) {
  ui::messages().message(parent, kTitle, resultText(code), code == 0 ? ui::Icon::Information : ui::Icon::Critical);
}

}  // namespace client
