/*
 * Holds the fixed subject names and tests a name against them.
 */
#include "subjects.h"

namespace common {

const QStringList& SystemSubjects() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QStringList names{
      "现金",           "应收款",     "借出商品",       "应付款",         "借进商品",         "库存商品",
      "销售收入",       "商品报溢收入", "商品获赠收入",   "成本调价收入",   "变价调拨差价",     "商品拆装/生产差价",
      "借转进货结算与成本差", "销售成本", "商品报损",     "商品赠出",       "固定资产折旧",     "进货打折收入",
      "进货退货打折亏损", "进货退货差价", "销售打折亏损", "销售退货打折收入", "期初资本",         "利润"};
  return names;
}

bool IsSystemSubject(const QString& name) { return SystemSubjects().contains(name); }

}  // namespace common
