// The entry kinds and document types that the writers treat specially.
#pragma once

#include <QString>
#include <QStringList>

namespace records {

inline const QString kRetailCustomerKind = QStringLiteral("零售客户录入");
inline const QString kCustomerNoteKind = QStringLiteral("客户备注录入");
inline const QString kNoticeKind = QStringLiteral("消息录入");
inline const QString kRetailSaleKind = QStringLiteral("零售单录入");
inline const QString kWholesaleKind = QStringLiteral("批发单录入");

// 零售客户录入, 批发客户录入, 供货商录入.
bool IsCustomerKind(const QString& wname);
// The goods kinds that keep stock (every goods kind but 服务项目录入).
bool IsStockedGoodsKind(const QString& wname);
// The automatic-number kind of an entry kind (零售客户, 批发客户, 供货商, 商品); empty when it has none.
QString NumberKindOf(const QString& wname);

// The 40 document types that posting carries out (零售单 and 批发单 share one branch).
const QStringList& PostingTypes();
bool IsPostingType(const QString& djtype);
// Orders (进货订单, 销售订单, 零售订单) and templates (type + 模板) are stored but never posted.
bool IsOrderOrTemplate(const QString& djtype);

}  // namespace records
