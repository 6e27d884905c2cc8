// The document actions on the rows of 经营历程查询 and 业务草稿查询, and the drafts the server generates
// from a result (库存报警, 商品销售查询, the order statistics, 成本异常报警, the receivable and payable
// documents). They call the actions the document lists share (client/dialogs/documentactions.h) with
// the window's own rows, and re-run the query after a change.
#pragma once

#include <QString>

class TFquery;

namespace query {

// 修改单据, 红字反冲 and 生成模板 of 经营历程查询.
void EditDocument(TFquery& q);
void ReverseDocument(TFquery& q);
void MakeTemplate(TFquery& q);
// 修改 (the drill-down too), 删除 and 全部审核 of 业务草稿查询.
void EditDraft(TFquery& q);
void DeleteDraft(TFquery& q);
void ApproveAllDrafts(TFquery& q);

// The drafts generated on the server: 生成进货单, 生成调拨单, 生成商品调价单 (put in 业务草稿), the two
// orders, the receipt and the payment (opened in the entry window).
void MakePurchase(TFquery& q);
void MakeTransfer(TFquery& q);
void MakePriceAdjust(TFquery& q);
void MakeSalesOrder(TFquery& q);
void MakePurchaseOrder(TFquery& q);
void MakeReceipt(TFquery& q);
void MakePayment(TFquery& q);

// The type of a document row: its cell in the first column headed "单据名称"; the stored head's
// djtype when the result shows no such column.
QString documentType(TFquery& q, int row, qint64 id);

}  // namespace query
