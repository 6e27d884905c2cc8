// Which computed report runs for a kind; the runs themselves live in the report's own file.
#include "client/query/computedreports.h"

#include "client/query/staffstats.h"
#include "client/query/tfquery.h"

void query::ComputedReports::Run(const QString& mode) {
  const QString& kind = q_.QueryKind;
  if (kind == QStringLiteral("迟到早退查询")) RunAttendance();
  else if (kind == QStringLiteral("回访客户查询")) RunRevisits();
  else if (kind == QStringLiteral("平均可销天数查询")) RunDaysOfStock();
  else if (kind == QStringLiteral("进销存变动表")) RunStockMovement(mode);
  else if (kind == QStringLiteral("经营情况查询") || kind == QStringLiteral("资产负债表(树形表)查询") || kind == QStringLiteral("资产负债表(平衡表)查询"))
    RunSubjectReport();
  else if (kind == QStringLiteral("商品销售分布查询") || kind == QStringLiteral("商品库存分布查询")) RunGoodsDistribution(mode);
  else if (query::isPersonStatistics(kind)) RunPersonStatistics(mode);
}
