// The month by month comparisons (每月比较, 权益每月比较): a subject, a subject class, the profit, a
// goods item or a goods category, computed into readtemp for the detail window. Months are read in
// the order they were opened (monthtable.id), which is the order the running balance assumes.
#pragma once

#include "client/query/subjectreports.h"
#include "client/query/worktables.h"

#include <QList>
#include <QString>

namespace query {

// readtemp of the subject kinds and the equity: id (left empty), yf, bymoney, ljmoney.
QList<WorkField> subjectMonthLayout();
// readtemp of the goods: id, yf, qsdate, zzdate, byxsnumber, ljxsnumber, byxsmoney, ljxsmoney.
QList<WorkField> goodsMonthLayout();

// The detail kind of a query kind's comparison: the kind less "查询", then "每月比较查询".
QString monthlyDetailKind(const QString& queryKind);

// What the header shows of the compared subjects: the caption of the 科目全名 row (科目类别 for a
// class) and its value.
struct SubjectHeader {
  QString caption{};
  QString content{};
};

// The subject comparison of key K ("利润", "类别" and a class path, or a subject id) into a fresh
// readtemp: 期初, one row per month with movements, 本月.
SubjectHeader writeSubjectMonths(const ServerRead& server, db::Connection& work, const QString& key);
// The owners' equity by month; its 本月 is assets less liabilities.
void writeEquityMonths(const ServerRead& server, db::Connection& work);

// The goods comparison into a fresh readtemp: one row per month with the posted sales of the item
// (goodsId) or of the goods whose class contains categoryPath (when not empty). An open month runs
// to the business date.
void writeGoodsMonths(const ServerRead& server, db::Connection& work, const QString& goodsId, const QString& categoryPath,
                      const QString& workDate);

// The term that takes posted, unreversed sales lines: every type named with 销售 (returns with their
// stored sign) and the two sales, never an order (an executed order is marked ifcheck too).
QString postedSalesTerm();

}  // namespace query
