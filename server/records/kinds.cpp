/*
 * Sorts entry kinds and document types by fixed names, without reading the database. NumberKindOf
 * builds on IsStockedGoodsKind, so a kind added to that list also draws 商品 numbers.
 */
#include "kinds.h"

namespace records {

bool IsCustomerKind(const QString& wname) {
  static const QStringList kinds{"零售客户录入", "批发客户录入", "供货商录入"};
  return kinds.contains(wname);
}

bool IsStockedGoodsKind(const QString& wname) {
  static const QStringList kinds{"商品录入", "镜片录入", "镜架录入", "设备录入", "隐形眼镜录入", "其它商品录入"};
  return kinds.contains(wname);
}

// 服务项目录入 is tested apart from the stocked kinds: it shares the 商品 numbers, but adding a record of
// a stocked kind also creates stock rows, which a service must not get.
QString NumberKindOf(const QString& wname) {
  if (wname == QStringLiteral("零售客户录入")) return QStringLiteral("零售客户");
  if (wname == QStringLiteral("批发客户录入")) return QStringLiteral("批发客户");
  if (wname == QStringLiteral("供货商录入")) return QStringLiteral("供货商");
  if (IsStockedGoodsKind(wname) || wname == QStringLiteral("服务项目录入")) return QStringLiteral("商品");
  return QString();
}

// The list is built once and lives until the program ends, so the returned reference stays valid.
const QStringList& PostingTypes() {
  static const QStringList types{
      "进货单",         "进货退货单",   "零售单",       "批发单",       "销售退货单",       "同价调拨单",
      "变价调拨单",     "报损单",       "赠送单",       "获赠单",       "商品调价单",       "加工检测单",
      "报溢单",         "拆装/生产单",  "现金费用单",   "一般费用单",   "其它收入单",       "提现/存现/转帐单",
      "收款单",         "付款单",       "固定资产购置单", "固定资产变卖单", "固定资产折旧单", "待摊费用发生单",
      "待摊费用摊销单", "应收款减少单", "应收款增加单", "应付款增加单", "应付款减少单",     "资金减少单",
      "资金增加单",     "收入转期初单", "费用转期初单", "借出单",       "借出还回单",       "借转销售单",
      "借进单",         "借进还出单",   "借进转进货单", "会计凭证"};
  return types;
}

bool IsPostingType(const QString& djtype) { return PostingTypes().contains(djtype); }

// Matches part of the name, so 进货单模板 counts as a template although 进货单 itself is a posting type.
bool IsOrderOrTemplate(const QString& djtype) {
  // The document lists tell them apart the same way.
  return djtype.contains(QStringLiteral("订单")) || djtype.contains(QStringLiteral("模板"));
}

}  // namespace records
