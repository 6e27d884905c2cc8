// Posting and reversal from the entry window: the rights, the confirmations, the two questions the
// posting engine may ask, the refusals, and what the window does afterwards.
#include "client/documents/entryhelpers.h"
#include "client/session/connection.h"
#include "client/documents/tfwcheck.h"
#include "client/session/session.h"
#include "client/session/sms.h"
#include "common/replies.h"
#include "platform/transport/client.h"
#include "platform/ui/messages.h"

#include <QLabel>
#include <QLineEdit>

using namespace documents::entry;

namespace {

const QString kTrue = QStringLiteral("true");

QString postingRight(const QString& type) { return documentRight(type, QStringLiteral("审核")); }

}  // namespace

void TFwcheck::SpeedButton4Click() {
  const QString type = WriteName.chopped(2);
  if (client::sessionRefuses(postingRight(type), true)) return;
  if (!ui::confirm(QStringLiteral("请再次确认是否让此单据过帐？"), this)) return;
  if (!SaveDocument()) return;
  // From here on the document is stored: whatever the outcome, further saves change it.
  const auto reopenStored = [this] {
    ClearBuilt();
    DoType = QStringLiteral("修改");
    FormShow();
  };
  QString reply = shcheck(type, DocId, QStringLiteral("审核"), QString());
  bool showRefusal = true;
  if (reply.contains(kOverLimitQuestion)) {
    if (client::sessionRefuses(QStringLiteral("允许审核有超额应收款的批发单"), false)) {
      ui::information(QStringLiteral("对不起，您不能审核有超额应收款的批发单。"), this);
      reopenStored();  // a new document kept in 添加 would be stored a second time by the next save
      return;
    }
    if (ui::confirm(reply, this)) reply = shcheck(type, DocId, QStringLiteral("审核"), QStringLiteral("yes"));
    else showRefusal = false;
  }
  if (reply.contains(kOpeningQuestion)) {
    if (ui::confirm(reply, this)) reply = shcheck(type, DocId, QStringLiteral("审核"), QStringLiteral("yes"));
    else showRefusal = false;
  }
  if (reply != kTrue) {
    if (showRefusal) {
      if (WriteName == kRetail || WriteName == kWholesale) {
        for (const QString& piece : reply.split(QLatin1Char('|')))
          if (!piece.isEmpty()) ui::information(posting().refusalAsShown(piece), this);
      } else {
        ui::information(posting().refusalAsShown(reply), this);
      }
    }
    reopenStored();
    return;
  }
  Changed = true;
  if (SmsAfterPosting && !posting().SendAfterSale()) {
    close();
    return;
  }
  if (WriteName == QStringLiteral("加工检测单录入")) {
    // The retail document the processing document was made from is posted with it.
    const qint64 linked = db::valueInteger(Qmcheck.value(QStringLiteral("pjdid")));
    const transport::OpenResult r = client::connection().open(1, QStringLiteral("select ifcheck from maincheck where id=?"), {linked});
    FailedRetailId = 0;
    if (!r.rows.isEmpty() && db::valueText(r.rows.at(0).value(0)) != kTrue &&
        shcheck(QStringLiteral("零售单"), linked, QStringLiteral("审核"), QString()) != kTrue) {
      FailedRetailId = linked;
      ui::information(QStringLiteral("本单对应的零售单审核失败，请修改后重新审核。"), this);
    }
    close();
    return;
  }
  if (CashierMode && DoType == QStringLiteral("添加")) {
    // The cashier goes straight on to the next sale.
    ClearBuilt();
    FormShow();
    return;
  }
  close();
}

QString documents::DocumentPosting::refusalAsShown(const QString& piece) const {
  namespace reply = common::reply;
  if (piece != reply::EnterStore(reply::kShippingStore) || !w_.Layout) return piece;
  const forms::LayoutItem* store = w_.Layout->headByEfname(QStringLiteral("name,chstoreid,id"));
  return store && !store->cfname.isEmpty() ? reply::EnterStore(store->cfname) : piece;
}

bool documents::DocumentPosting::SendAfterSale() {
  // The text of the control after the last label with one of the captions, in creation order.
  const auto after = [this](const QStringList& captions) {
    QString text;
    const QList<QWidget*>& built = w_.builtControls();
    for (qsizetype i = 0; i < built.size(); ++i) {
      const auto* label = qobject_cast<const QLabel*>(built.at(i));
      if (!label || !captions.contains(label->text())) continue;
      const auto* edit = i + 1 < built.size() ? qobject_cast<const QLineEdit*>(built.at(i + 1)) : nullptr;
      text = edit ? edit->text() : QString();
    }
    return text;
  };
  const QString name = after({QStringLiteral("客户全名"), QStringLiteral("往来客商"), QStringLiteral("客商全名")});
  // A customer taken by card or number leaves the field empty: the sale stored the customer's number.
  QString mobile = after({QStringLiteral("手机")}).trimmed();
  if (mobile.isEmpty()) mobile = w_.Qmcheck.text(QStringLiteral("khsj")).trimmed();
  const client::SmsOutcome o = client::SmsRequest(
      QStringLiteral("aftersale"),
      {QStringLiteral("document"), QString::number(w_.DocId), QStringLiteral("mobile"), mobile, QStringLiteral("name"), name});
  if (o.result == QLatin1String("noaccount")) {
    ui::information(QStringLiteral("请先注册短信用户。"), &w_);
    return false;
  }
  if (o.reason == QLatin1String("nonumber")) {
    // A walk-in sale has nobody to write to: only a customer without a number is worth a word.
    if (w_.Qmcheck.value(QStringLiteral("customerid")).toLongLong() != 0 || !name.trimmed().isEmpty())
      ui::information(QStringLiteral("本单没有客户的手机号码，短信没有发送。"), &w_);
  }
  else if (o.reason == QLatin1String("notext"))
    ui::information(QStringLiteral("没有设置零售单审核后的发送内容，短信没有发送。"), &w_);
  else if (o.result != QLatin1String("done"))
    ui::information(QStringLiteral("短信发送失败，请手动发送。"), &w_);
  return true;
}

void TFwcheck::SpeedButton9Click() {
  if (WriteName.contains(QStringLiteral("订单")) || builtControls().isEmpty()) return;
  const QString type = WriteName.chopped(2);
  if (client::sessionRefuses(postingRight(type), true)) return;
  if (Qmcheck.text(QStringLiteral("ifrollback")) == kTrue) {
    ui::information(QStringLiteral("此单据已经被冲帐，不能再进行反冲。"), this);
    return;
  }
  if (Qmcheck.text(QStringLiteral("ifcheck")) != kTrue) {
    ui::information(QStringLiteral("此单据还没有审核，不能再进行反冲。"), this);
    return;
  }
  if (!ui::confirm(QStringLiteral("红字反冲将反算此张单据，是否真的反冲？"), this)) return;
  if (!ui::confirm(QStringLiteral("请再次确认是否真的反冲？"), this)) return;
  const QString reply = shcheck(type, DocId, QStringLiteral("反冲"), QString());
  if (reply != kTrue) {
    ui::information(reply, this);
    return;
  }
  Changed = true;
  close();
}
