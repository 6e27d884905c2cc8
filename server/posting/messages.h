// The texts the posting engine answers; clients recognise several of them by their words.
#pragma once

#include "common/displaycut.h"
#include "common/replies.h"

#include <QString>

namespace posting::text {

inline const QString kPost = QStringLiteral("审核");
inline const QString kReverse = QStringLiteral("反冲");

inline const QString kFailed = QStringLiteral("操作失败。");
inline const QString kAlreadyPosted = QStringLiteral("此单据已经审核，请审核别的单据。");
inline const QString kAlreadyReversed = QStringLiteral("此单据已经被冲帐，不能再进行反冲。");
inline const QString kNotPosted = QStringLiteral("此单据还没有审核，不能再进行反冲。");
inline const QString kSweepRecordNotReversible = QStringLiteral("此单据记的是红字反冲时库存清零带走的余值，不能反冲。");
// Another document of the number carries a sweep record's text and moves no quantity: the reversal
// would make it read as the record of its rests.
inline QString SweepTextOnOtherDocument(const QString& number) {
  return QStringLiteral("编号为【") + number +
         QStringLiteral("】的另一张同类单据的说明是红字反冲时库存清零带走的余值的记录专用的，反冲本单据后它会被当作这样的记录，"
                        "请先修改它的说明再反冲。");
}
inline const QString kBeforeMonthStart =
    QStringLiteral("本单据的日期小于本月的起始日期，不能进行审核，请调整单据的日期后再审核。本月的起始日期是：");
inline const QString kReverseBeforeMonthStart = QStringLiteral("本单据的日期小于本月的起始日期，不能进行红字反冲。");

inline QString OpeningQuestion(const QString& businessDate) {
  return QStringLiteral("本单据审核后，就意味着您已经进入了正轨，当前日期：【") + businessDate +
         QStringLiteral("】将作为开帐日期，以后单据的日期必须大于开帐日期，是否真的审核？");
}

inline const QString kNegativeQuantity = QStringLiteral("数量不允许为负数。");
inline const QString kEnterReceivingStore = QStringLiteral("请录入收货仓库。");
inline const QString kEnterShippingStore = common::reply::EnterStore(common::reply::kShippingStore);
inline const QString kEnterPartner = QStringLiteral("请录入往来客商。");
inline const QString kPartnerMissing = QStringLiteral("此往来客商尚未录入，请先录入再审核。");
inline const QString kPartnerUnitMissing = QStringLiteral("此往来单位尚未录入，请先录入再审核。");
inline const QString kEnterPaymentSubject = QStringLiteral("请录入付款帐户。");
inline const QString kEnterReceiptSubject = QStringLiteral("请录入收款帐户。");
inline const QString kEnterExpenses = QStringLiteral("请录入费用项目。");
inline const QString kGoodsNotEntered = QStringLiteral("有些商品尚未在商品信息中录入，请先在商品信息里录入再审核。");
inline QString AdjustCostFirst(const QString& goods) {
  return QStringLiteral("请先用商品调价单调整【") + goods + QStringLiteral("】的成本单价。");
}
inline QString EnterPurchasePriceFirst(const QString& goods) {
  return QStringLiteral("请先在物价管理中录入【") + goods + QStringLiteral("】的最近进价。");
}
inline QString NegativeStock(const QString& goods) {
  return QStringLiteral("此操作后【") + goods + QStringLiteral("】将会出现负库存，请先审核别的单据。");
}
// A step that would leave a store's stock value below 0 with its quantity not below 0 (a reversal,
// or a purchase into a row that a give-back of earlier versions left below 0): the negative-stock
// text would speak of stock that is not negative. The value is cut to cents as the windows show it; a
// value that cut shows as 0 is named as what it is, a negative under a cent. action: 审核 or 反冲.
inline QString NegativeValue(const QString& goods, const QString& store, double value, const QString& action) {
  const QString shown = common::CutToCents(value) == 0 ? QStringLiteral("负数（小于0.01）") : common::CutCentsText(value);
  return QStringLiteral("此操作后【") + goods + QStringLiteral("】在【") + store + QStringLiteral("】的库存金额将会变成") + shown +
         QStringLiteral("，请先用商品调价单调高此商品在该仓库的成本后再") + action + QStringLiteral("。");
}
// A give-back of more pieces than the store holds, where negative stock is not allowed.
inline QString GiveBackBeyondStock(const QString& goods, const QString& store, const QString& held, const QString& asked) {
  return QStringLiteral("【") + goods + QStringLiteral("】在【") + store + QStringLiteral("】的库存数量只有") + held +
         QStringLiteral("，不够还出") + asked + QStringLiteral("，请先审核别的单据。");
}
// A loan pair a posting or a reversal would leave with money of the other sign than its pieces. A
// 商品调价单 cannot touch a loan row: a reversal names the documents that took from the pair since
// (reversed first, they give the pair back what the reversed one counts on); a lending names the
// stock row its cost comes from.
inline QString LoanPairBelowNothing(const QString& partner, const QString& goods, bool borrowed, double pieces, double value,
                                    bool reversal) {
  const QString side = borrowed ? QStringLiteral("借进") : QStringLiteral("借出");
  const QString shown = common::CutToCents(value) == 0 ? (value < 0 ? QStringLiteral("负数（小于0.01）") : QStringLiteral("正数（小于0.01）"))
                                                       : common::CutCentsText(value);
  const QString advice =
      !reversal ? QStringLiteral("请先用商品调价单调高此商品在该仓库的成本后再审核。")
      : borrowed ? QStringLiteral("请先红字反冲此后此往来客商此商品的借进还出单、借进转进货单，再反冲本单据。")
                 : QStringLiteral("请先红字反冲此后此往来客商此商品的借出还回单、借转销售单，再反冲本单据。");
  return QStringLiteral("此操作后往来客商【") + partner + QStringLiteral("】的【") + goods + QStringLiteral("】") + side +
         QStringLiteral("数量为") + common::CutCentsText(pieces) + QStringLiteral("，") + side + QStringLiteral("金额将会变成") + shown +
         QStringLiteral("，") + advice;
}
inline QString NegativeCost(const QString& goods) {
  return QStringLiteral("此操作后【") + goods +
         QStringLiteral("】的成本单价将会变成负数，请先用商品调价单调整此商品的成本单价后再进行此项操作。");
}

// A branch whose document type is not carried out yet: an error naming the type, never "true".
inline QString BranchNotBuilt(const QString& type, const QString& action) {
  return QStringLiteral("服务器尚未提供此功能：") + type + action;
}

}  // namespace posting::text
