// Text messages for every window: the server reaches the gateway (op "sms", docs/wire-protocol.md);
// the client never holds the gateway's password. These are the main window's SmsReady, SendSms and
// SmsResultText.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace client {

// An account is registered (user name and password stored on the server).
bool SmsReady();
// Sends one message part to one number and, when the gateway accepted it, has the server log it
// with the way ("自动发送", "手动发送") and the customer id (empty when unknown). ":ok" or "false".
QString SendSms(const QString& mobile, const QString& part, const QString& way, const QString& customerId);
// Shows the text of a gateway result code.
void SmsResultText(int code, QWidget* parent = nullptr);

// The op "sms" with an action and its fields; the reply's fields. Throws the transport's errors.
struct SmsOutcome {
  QString result;  // "done", "refused" (gateway login), "code", "failed"
  int code = 0;
  double price = 0;
  double balance = 0;
};
SmsOutcome SmsRequest(const QString& action, const QStringList& fields = {});

}  // namespace client
