#include "listactions.h"

#include "client/documents/documentcommands.h"
#include "client/session/connection.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfcheckinfo.h"
#include "client/widgets/stringgrid.h"
#include "client/session/session.h"
#include "platform/transport/client.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QCborMap>

using namespace documents::entry;

namespace documents {

bool markOrderExecuted(QWidget* parent, qint64 id) {
  if (!ui::confirm(QStringLiteral("是否真的将当前订单标记为已执行？"), parent)) return false;
  QCborMap request;
  request.insert(QStringLiteral("orderid"), id);
  QString reply;
  try {
    reply = client::connection().request(QStringLiteral("markorder"), request).value(QStringLiteral("reply")).toString();
  } catch (const transport::ServerError& e) {
    if (e.kind() != QLatin1String(transport::kind::Refused)) throw;
    ui::information(e.message(), parent);
    return false;
  }
  if (reply != QLatin1String("true")) ui::information(QStringLiteral("操作失败。"), parent);
  return true;
}

}  // namespace documents

// The list window's buttons on these actions.
namespace {

const QString kTypeHeading = QStringLiteral("单据名称");
const QString kTemplateHeading = QStringLiteral("模板名称");

}  // namespace

void TFcheckinfo::SpeedButton4Click() {
  if (List.rowCount() == 0) return;
  if (client::sessionRefuses(QStringLiteral("批量审核权限"), true)) return;
  if (!ui::confirm(QStringLiteral("全部审核将一次审核所有单据，是否真的审核？"), this)) return;
  if (!ui::confirm(QStringLiteral("请再次确认是否真的全部审核？"), this)) return;
  // The drafts as they stand on the server: deleted or posted meanwhile (here or elsewhere), a draft
  // is no longer one to post.
  Rebuild();
  QList<dialogs::ListedDocument> drafts;
  for (int r = 0; r < List.rowCount(); ++r)
    drafts << dialogs::ListedDocument{List.text(r, QStringLiteral("djtype")), db::valueInteger(List.value(r, QStringLiteral("id"))),
                                        List.text(r, QStringLiteral("number"))};
  // The selection walks down the list; the window is painted, but takes no input until the end.
  const dialogs::PostingTally tally = dialogs::postEach(
      this, drafts,
      [this](int k) {
        StringGrid1->setCurrent(StringGrid1->fixedCols(), k + 1);
        repaint();
      },
      dialogs::OverLimit::Ask, dialogs::Refusals::Kept);
  FormShow();
  StringGrid1->setCurrent(StringGrid1->fixedCols(), 1);  // on the first draft left, not below the list
  ui::information(dialogs::postingSummary(tally), this);
}

void TFcheckinfo::SpeedButton8Click() {
  const QString type = SelectedText(kTypeHeading);
  if (client::sessionRefuses(documentRight(type, QStringLiteral("审核")), true)) return;
  const QString id = SelectedId();
  if (noRowChosen()) return;
  const bool reversed = StringGrid1->cell(1, StringGrid1->row()) == QLatin1String("true");
  if (dialogs::reverseDocument(this, {type, id.toLongLong()}, reversed)) Rebuild();
}

void TFcheckinfo::SpeedButton28Click() {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  if (dialogs::correctDocument(this, id.toLongLong()) == dialogs::Correction::Rebuild) Rebuild();
}

void TFcheckinfo::SpeedButton27Click() {
  if (client::sessionRefuses(QStringLiteral("业务模板管理权限"), true)) return;
  const QString id = SelectedId();
  if (noRowChosen()) return;
  dialogs::makeTemplate(this, id.toLongLong());
}

void TFcheckinfo::SpeedButton11Click() {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  // The server makes a 进货单 of the received quantities only: without any it would store an empty
  // draft nobody asked for.
  const transport::OpenResult received =
      client::connection().open(1, QStringLiteral("select count(*) from detailcheck where checkid=? and sfnumber>0"), {id.toLongLong()});
  if (received.rows.isEmpty() || received.rows.at(0).value(0).toLongLong() == 0) {
    ui::information(QStringLiteral("请先录入收货数量。"), this);
    return;
  }
  dialogs::generateDocument(this, QStringLiteral("是否真的根据当前订单的收货数量生成一张进货单？"), QStringLiteral("makejhd_checkinfo"),
                              {id}, QStringLiteral("进货单录入"));
}

void TFcheckinfo::SpeedButton15Click() {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  dialogs::generateDocument(this, QStringLiteral("是否真的根据当前订单的发货数量生成一张销售单？"), QStringLiteral("makexsd_checkinfo"),
                              {id}, Mode == QStringLiteral("未处理零售订单") ? kRetail : kWholesale);
}

void TFcheckinfo::SpeedButton24Click() {
  // The template's type without the word 模板.
  const QString name = SelectedText(kTemplateHeading);
  const QString type = name.left(std::max(0, int(name.size()) - 2));
  if (client::sessionRefuses(documentRight(type, QStringLiteral("录入")), true)) return;
  const QString id = SelectedId();
  if (noRowChosen()) return;
  dialogs::generateDocument(this, QStringLiteral("是否真的根据当前模板生成一张业务单据？"), QStringLiteral("makeywdj_checkinfo"),
                              {id}, type + QStringLiteral("录入"));
}

void TFcheckinfo::SpeedButton12Click() {
  const QString id = SelectedId();
  if (noRowChosen()) return;
  // Rebuild selects the remembered row again, or the last row of a shorter grid.
  if (documents::markOrderExecuted(this, id.toLongLong())) Rebuild();
}

void TFcheckinfo::SpeedButton16Click() { SpeedButton12Click(); }
