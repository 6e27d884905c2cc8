// The drill-downs of a result row into the detail window (drilldowns.cpp): 回款详情 of the collection
// statistics, 商品分布 of the stock kinds and 进货渠道 of the purchases. The condition tails they hand
// over are composed here, so that tests read them without a window.
#pragma once

#include <QString>

#include <optional>

namespace query {

// The tail of 回款详情 for a collection statistics kind and the row's key; nothing for another kind
// or a key that is not a whole number.
std::optional<QString> paymentDetailWhere(const QString& kind, const QString& currentSql, const QString& key);

// The tail of 进货渠道: the current statement from its first LEFT join (else its WHERE), its first
// RIGHT join made LEFT, restricted to the goods (a general mode) or the category path (by category).
// Nothing when a general mode's key is not a whole number.
std::optional<QString> purchaseChannelWhere(const QString& kind, const QString& mode, const QString& currentSql, const QString& key,
                                            const QString& categoryPath);

}  // namespace query
