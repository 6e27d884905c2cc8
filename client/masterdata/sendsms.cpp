// Text messages from the master-data windows: one record's message (发送短信) and the staff mass
// message (短信群发). Both send through client::SendSmsToAll; the server holds the gateway's password
// and logs every part it sent, so neither window reads the account or writes the log.
#include "tfbaseinfo.h"
#include "tfwbaseinfo.h"

#include "client/dialogs/gridsms.h"
#include "client/dialogs/tfdialog.h"
#include "client/session/session.h"
#include "client/session/sms.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "common/strings.h"
#include "platform/transport/dataset.h"
#include "platform/ui/messages.h"

#include <QFrame>

namespace {

const QString kRight = QStringLiteral("短信管理权限");
const QString kWay = QStringLiteral("手动发送");
const QString kGeneral = QStringLiteral("一般短信");
const QString kNoAccount = QStringLiteral("请先注册用户。");

// The proposed text: the last general message sent.
QString generalText() {
  transport::ClientDataset group;
  group.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=?"), {QStringLiteral("短信管理")});
  for (int r = 0; r < group.rowCount(); ++r)
    if (group.text(r, QStringLiteral("name")) == kGeneral) return group.text(r, QStringLiteral("f_value"));
  return QString();
}

// The message typed into the dialog "短信群发内容"; nothing when cancelled.
std::optional<QString> askText(QWidget* parent) {
  TFdialog dialog(parent);
  dialog.DialogKind = QStringLiteral("短信群发内容");
  dialog.Inputs = {generalText()};
  dialog.exec();
  if (dialog.Results.isEmpty()) return std::nullopt;
  return dialog.Results.at(0);
}

// One recipient per number of a cell holding numbers separated by ",".
QList<client::SmsRecipient> recipientsOf(const QString& numbers, const QString& name, const QString& customerId) {
  QList<client::SmsRecipient> to;
  for (const QString& mobile : common::SplitString(numbers, QStringLiteral(","))) to.append({mobile, name, customerId});
  return to;
}

}  // namespace

void TFwbaseinfo::SendRecordSms() {
  Panel1->setFocus();  // the editor being typed in hands its text over
  if (client::sessionRefuses(kRight, true)) return;
  const std::optional<QString> text = askText(this);
  if (!text) return;
  if (!client::SmsReady()) {
    ui::information(kNoAccount, this);
    return;
  }
  const QString numbers = Qbaseinfo.text(QStringLiteral("bp"));
  if (numbers.isEmpty()) {
    ui::information(QStringLiteral("手机号码不正确。"), this);
    return;
  }
  // Staff are no customers: their messages are logged without one.
  const QString customer = WriteName == QStringLiteral("员工录入") ? QString() : Qbaseinfo.text(QStringLiteral("id"));
  const client::SmsSending sent =
      client::SendSmsToAll(*text, recipientsOf(numbers, Qbaseinfo.text(QStringLiteral("name")), customer), kWay, kGeneral);
  ui::information(sent.lastAccepted() ? QStringLiteral("短信发送成功。") : QStringLiteral("短信发送失败。"), this);
}

void TFbaseinfo::SendMassSms() {
  if (client::sessionRefuses(kRight, true)) return;
  if (StringGrid1->rowCount() < 2 || StringGrid1->cell(0, 1).isEmpty()) return;
  int mobileCol = -1;
  for (int c = 0; c < StringGrid1->colCount() && mobileCol < 0; ++c)
    if (StringGrid1->cell(c, 0) == QStringLiteral("手机")) mobileCol = c;
  if (mobileCol < 0) {
    ui::information(QStringLiteral("请先在显示设置中选中手机项目。"), this);
    return;
  }
  const std::optional<QString> text = askText(this);
  if (!text) return;
  if (!client::SmsReady()) {
    ui::information(kNoAccount, this);
    return;
  }
  // The tag has no name column to take here, so it is removed; staff are logged without a customer.
  const client::SmsSending total = dialogs::SendSmsDownGrid(*StringGrid1, *text, {.mobile = mobileCol}, kWay);
  if (total.lastAccepted()) client::KeepSmsText(kGeneral, *text);
  ui::information(dialogs::SmsCountsText(total), this);
}
