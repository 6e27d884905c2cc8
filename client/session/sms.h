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

// One recipient of a message: a number and, for mass messages, the name that replaces "<xm>" and the
// customer the log ties the message to (empty when unknown).
struct SmsRecipient {
  QString mobile;
  QString name;
  QString customerId;
};

// What a sending to several recipients came to.
struct SmsSending {
  int accepted = 0;           // parts the gateway took
  int refused = 0;            // parts it did not
  int empty = 0;              // recipients without a number: nothing is sent to them
  QString last;               // the last send's result (":ok" or "false"); empty when nothing was sent
  bool lastAccepted() const { return last == QLatin1String(":ok"); }
};

// Sends text to every recipient, "<xm>" replaced by the recipient's name: part by part, and within a
// part recipient by recipient. When keepAs names a setting of the group 短信管理 and the last send was
// accepted, the text is stored there for the next time (KeepSmsText; a refusal says "操作失败。").
SmsSending SendSmsToAll(const QString& text, const QList<SmsRecipient>& recipients, const QString& way,
                        const QString& keepAs = {});
// Stores text under a name of the group 短信管理 (for a sender that calls SendSmsToAll more than once);
// a refusal shows "操作失败。" (KeepSetting). Answers whether it was stored.
bool KeepSmsText(const QString& name, const QString& text);

// The op "sms" with an action and its fields; the reply's fields. Throws the transport's errors.
struct SmsOutcome {
  QString result;  // "done", "refused" (gateway login), "code", "failed"; schedule: "sent", "done", "off"
  int code = 0;
  double price = 0;
  double balance = 0;
  qint64 count = 0;  // receive: messages fetched
  qint64 accepted = 0, refused = 0, invalid = 0;  // schedule: parts sent, parts refused, unusable numbers
  QString reason;  // aftersale, failed: "nonumber" (the sale has no mobile number), "notext" (no text set)
};
SmsOutcome SmsRequest(const QString& action, const QStringList& fields = {});

}  // namespace client
