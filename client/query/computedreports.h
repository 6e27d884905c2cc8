// The reports the query window computes on the client instead of running one SELECT (the kinds
// `computed` in querytables.inc). An object made on the window for one run: it reads the window's
// condition panel and definition, writes the work tables and fills the window's grid. Each report
// keeps its run in its own file.
#pragma once

#include "client/query/querysql.h"
#include "client/query/reportconditions.h"

#include <QString>
#include <QStringList>

class TFquery;

namespace query {

class ComputedReports {
 public:
  explicit ComputedReports(TFquery& q) : q_(q) {}

  // The run of the window's kind in mode "一般查询" or "按类查询"; a kind with no run lists nothing.
  void Run(const QString& mode);

  // 迟到早退查询 (attendance.cpp), 回访客户查询 (revisits.cpp) and 平均可销天数查询 (daysofstock.cpp).
  void RunAttendance();
  void RunRevisits();
  void RunDaysOfStock();
  // 进销存变动表 by goods ("一般查询") or by category ("按类查询") (tfquerystockmovement.cpp).
  void RunStockMovement(const QString& mode);
  // 经营情况查询 and the two balance sheets: the subject tree walks into readtemp, then the grid
  // (tfquerysubjects.cpp).
  void RunSubjectReport();
  // 商品销售分布查询 and 商品库存分布查询 by goods or by category; the definition's store columns
  // follow the store table first (answers the stores, the work table's columns)
  // (tfquerydistribution.cpp).
  void RunGoodsDistribution(const QString& mode);
  QStringList SyncStoreColumns(const QString& definition, bool general);
  // 职员销售统计, 客户销售统计 and 职员应收应付款统计 (tfquerystaffstats.cpp).
  void RunPersonStatistics(const QString& mode);

 private:
  // A report's statement begun: the kind's definition read into definition, its FROM list appended
  // to sql; answers the condition rows whose terms appendReportConditions adds.
  query::ReportConditionInput beginReportStatement(QString& sql, query::ComposeInput& definition) const;
  // The condition terms appended and the values typed kept in the definition.
  void appendReportConditions(QString& text, const query::ReportConditionInput& in);

  TFquery& q_;
};

}  // namespace query
