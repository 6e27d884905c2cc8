#include "subjects.h"

namespace records {

const QStringList& SystemSubjects() {
  static const QStringList names{
      "现金",           "应收款",     "借出商品",       "应付款",         "借进商品",         "库存商品",
      "销售收入",       "商品报溢收入", "商品获赠收入",   "成本调价收入",   "变价调拨差价",     "商品拆装/生产差价",
      "借转进货结算与成本差", "销售成本", "商品报损",     "商品赠出",       "固定资产折旧",     "进货打折收入",
      "进货退货打折亏损", "进货退货差价", "销售打折亏损", "销售退货打折收入", "期初资本",         "利润"};
  return names;
}

bool IsSystemSubject(const QString& name) { return SystemSubjects().contains(name); }

std::optional<qint64> SubjectIdByName(db::Connection& c, const QString& name) {
  const QVariant id = c.scalar("SELECT id FROM subject WHERE name = ? ORDER BY id LIMIT 1", {name});
  if (!id.isValid() || id.isNull()) return std::nullopt;
  return id.toLongLong();
}

void MoveOpeningSubject(db::Connection& c, const QString& name, double d) {
  const std::optional<qint64> id = SubjectIdByName(c, name);
  if (!id) return;
  c.exec("UPDATE subject SET qcmoney = ifnull(qcmoney, 0) + ?, ljmoney = ifnull(ljmoney, 0) + ? WHERE id = ?",
         {d, d, *id});
}

void RecomputeOpeningCapital(db::Connection& c) {
  const double assets = c.scalar("SELECT total(qcmoney) FROM subject WHERE class LIKE '%资产类%'").toDouble();
  const double liabilities = c.scalar("SELECT total(qcmoney) FROM subject WHERE class LIKE '%负债类%'").toDouble();
  const std::optional<qint64> id = SubjectIdByName(c, QStringLiteral("期初资本"));
  if (!id) return;
  const double capital = assets - liabilities;
  c.exec("UPDATE subject SET ljmoney = ifnull(ljmoney, 0) - ifnull(qcmoney, 0) + ?, qcmoney = ? WHERE id = ?",
         {capital, capital, *id});
}

}  // namespace records
