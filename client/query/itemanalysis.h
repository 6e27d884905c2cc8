// The single-item analysis (单品分析) of 商品销售查询: one goods item's posted sales month by month,
// their profit and margin, each month's share of the year, and the item's share of its own goods
// category and of all goods. The monthly sums go through temptable, the analysis grid (a row per
// measure, a column "t" + label per month) through readtemp.
#pragma once

#include "client/query/subjectreports.h"
#include "client/query/worktables.h"

#include <QString>
#include <QStringList>

namespace query {

inline const QString kItemAnalysisKind = QStringLiteral("商品销售单品分析查询");

// Fills temptable and readtemp for the goods item; answers the month labels in the order the
// months were opened (the readtemp columns "t" + label). Without the cost right the profit and the
// margin read 0.
QStringList writeItemAnalysis(const ServerRead& server, db::Connection& work, const QString& goodsId, const QString& workDate,
                              bool canSeeCost);

// The month columns of the analysis definition follow the months: one "t" + label row per month,
// numbered after 分析项目 and 全年合计 in month order so that they stand as readtemp's fields do; the
// rows of months that are gone are removed.
void syncItemAnalysisColumns(db::Connection& readset, const QStringList& labels);

}  // namespace query
