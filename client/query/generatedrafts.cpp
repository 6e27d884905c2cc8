// The drafts the server generates from what the result shows. Five generators read the rows of the
// statement that filled the grid, sent whole; two settle the selected receivable or payable document.
#include "client/dialogs/documentactions.h"
#include "client/query/documentrows.h"
#include "client/query/rowkey.h"
#include "client/query/tfquery.h"
#include "client/widgets/stringgrid.h"
#include "platform/ui/messages.h"

namespace query {

namespace {

// The statement the generators run again on the server; empty before the first run.
const QString& resultStatement(const TFquery& q) { return q.ResultSql; }

bool resultHasRows(const TFquery& q) {
  const widgets::StringGrid& g = *q.StringGrid1;
  return g.rowCount() > 1 && !g.cell(g.fixedCols() - 1, 1).isEmpty();
}

void settleDocument(TFquery& q, const QString& question, const QString& method, const QString& writeName) {
  const std::optional<qint64> id = currentId(*q.StringGrid1);
  if (!id) return;
  const KeepFquery kept;
  dialogs::generateDocument(&q, question, method, {QString::number(*id)}, writeName);
}

void makeOrder(TFquery& q, const QString& question, const QString& method, const QString& writeName) {
  const KeepFquery kept;
  dialogs::generateDocument(&q, question, method, {resultStatement(q)}, writeName);
}

}  // namespace

void MakePurchase(TFquery& q) {
  if (resultStatement(q).isEmpty()) return;
  // By category the rows are categories without a goods id: the server would write no line.
  if (q.QueryMode.endsWith(QStringLiteral("按类查询"))) {
    ui::information(QStringLiteral("按类查询的结果是商品类别，不能生成进货单。请在一般查询中查询后再生成进货单。"), &q);
    return;
  }
  QString question;
  if (q.QueryKind == QStringLiteral("库存下限报警"))
    question = QStringLiteral("系统将根据库存下限报警的商品及商品的类别自动生成进货单。请确认是否让系统自动生成进货单？");
  else if (q.QueryKind == QStringLiteral("商品销售查询"))
    question = QStringLiteral("系统将根据商品的销售数量自动生成进货单。请确认是否让系统自动生成进货单？");
  else
    return;
  dialogs::generateDrafts(&q, question, QStringLiteral("makejhd_query"), {resultStatement(q), q.QueryKind}, false);
}

void MakeTransfer(TFquery& q) {
  dialogs::generateDrafts(
      &q, QStringLiteral("系统将根据库存报警的商品及商品的类别自动生成同价调拨单。请确认是否让系统自动生成同价调拨单？"),
      QStringLiteral("makedbd_query"), {resultStatement(q)}, false);
}

void MakePriceAdjust(TFquery& q) {
  if (resultStatement(q).isEmpty() || !resultHasRows(q)) return;
  dialogs::generateDrafts(
      &q, QStringLiteral("系统将用成本异常报警的商品自动生成商品调价单，请确认是否让系统自动生成商品调价单？"),
      QStringLiteral("maketjd_query"), {resultStatement(q)}, true);
}

void MakeSalesOrder(TFquery& q) {
  makeOrder(q, QStringLiteral("系统将根据未给货数量生成销售订单。请确认是否让系统自动生成销售订单？"), QStringLiteral("makexsdd_query"),
            QStringLiteral("销售订单录入"));
}

void MakePurchaseOrder(TFquery& q) {
  makeOrder(q, QStringLiteral("系统将根据未到货数量生成进货订单。请确认是否让系统自动生成进货订单？"), QStringLiteral("makejhdd_query"),
            QStringLiteral("进货订单录入"));
}

void MakeReceipt(TFquery& q) {
  settleDocument(q, QStringLiteral("请确认是否让系统根据当前选中的应收单据自动生成相应的收款单？"), QStringLiteral("makeskd_query"),
                 QStringLiteral("收款单录入"));
}

void MakePayment(TFquery& q) {
  settleDocument(q, QStringLiteral("请确认是否让系统根据当前选中的应付单据自动生成相应的付款单？"), QStringLiteral("makefkd_query"),
                 QStringLiteral("付款单录入"));
}

}  // namespace query
