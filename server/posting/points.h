// Member points and levels of the sales: what a posted sale credits the buyer and the customer who
// introduced him, and what its reversal takes back. Runs inside the sale branch's transaction.
#pragma once

#include "context.h"

namespace posting {

// The points settings of a sale (打折配置), read once per posting.
struct SalePointsSettings {
  double introducerShare = 0;  // 介绍人的积分比率, retail sales only
  bool byAmount = false;       // 销售时按成交金额积分
  double amountFactor = 0;     // its f_param
};
SalePointsSettings ReadSalePointsSettings(db::Connection& c, const QString& documentType);

// Credits the points of the sale (the lines' points plus the purchase bonus, or the deal amount times
// the factor) to the introducer and the buyer, counts the purchase, and records on the head what
// was credited (jfchange, jsrjfchange), so that the reversal takes back exactly that.
void PostSalePoints(PostingContext& ctx, double linePoints, const SalePointsSettings& settings);

// Takes back what PostSalePoints recorded on the head.
void ReverseSalePoints(PostingContext& ctx);

// The member level (hyjb) of the customer from the number of level rows his points reach; without
// any level row the stored level stays.
void RecountMemberLevel(db::Connection& c, qint64 customerId);

}  // namespace posting
