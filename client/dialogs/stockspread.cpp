/*
 * Copies one goods' stock per store from the server into a fresh local table, adding up counts and
 * amounts on the way for a closing total row. Separately, it resets the header conditions that go
 * with that view. The two functions share no state.
 */
#include "stockspread.h"

#include "common/displaycut.h"
#include "platform/db/database.h"
#include "platform/transport/client.h"

#include <cmath>

namespace dialogs {

namespace {

// The quotient cut toward zero to two decimals.
QVariant averageCost(double money, double count) {
  // An invalid QVariant leaves the cell empty and avoids dividing by zero. Otherwise 200 over 3
  // gives 66.66, not 66.67.
  if (count == 0) return QVariant();
  return common::CutToCents(money / count);
}

// A null from the server counts as 0, so it neither spoils the sums nor reaches the table.
double number(const QVariant& v) { return v.isNull() ? 0 : v.toDouble(); }

}  // namespace

void FillStockSpread(transport::ClientConnection& server, db::Connection& local, qint64 goodsId) {
  // Dropped first, so that a repeated call starts empty.
  local.exec(QStringLiteral("DROP TABLE IF EXISTS readtemp"));
  local.exec(QStringLiteral(
      "CREATE TABLE readtemp (id INTEGER, storename VARCHAR(50), kcnumber DOUBLE, cbjj DOUBLE, kcmoney DOUBLE)"));
  const transport::OpenResult rows = server.open(
      1,
      QStringLiteral("select storegoods.goodsid,store.name as storename,storegoods.kcnumber,storegoods.kcmoney "
                     "from storegoods,store where storegoods.storeid=store.id and storegoods.goodsid=? order by store.id"),
      {goodsId});
  const QString insert = QStringLiteral("INSERT INTO readtemp (id, storename, kcnumber, cbjj, kcmoney) VALUES (?,?,?,?,?)");
  double count = 0, money = 0;
  for (const QVariantList& r : rows.rows) {
    const double n = number(r.value(2)), m = number(r.value(3));
    local.exec(insert, {r.value(0), r.value(1), n, averageCost(m, n), m});
    count += n;
    money += m;
  }
  // The average comes from the totals, not from the stores' averages: 2 for 10 and 1 for 8 give 18
  // / 3 = 6, not 6.5. Without any store row the id is 0 and the average empty.
  local.exec(insert, {rows.rows.isEmpty() ? 0 : goodsId, QStringLiteral("全部仓库合计："), count, averageCost(money, count), money});
}

void PrepareStockSpreadHeader(db::Connection& readset, const QString& goodsName) {
  const QString kind = QStringLiteral("商品分布查询");
  const QString where = QStringLiteral(" WHERE rname=? AND setname='查询条件' AND ifr='true'");
  // Runs before the other updates, which would otherwise be wiped. With a null name the goods
  // condition stays as emptied here.
  readset.exec(QStringLiteral("UPDATE readset SET content=''") + where, {kind});
  // The content's placeholder precedes the one inside where, so the value is bound before the
  // kind.
  readset.exec(QStringLiteral("UPDATE readset SET content=?") + where + QStringLiteral(" AND cfname='价格方式'"),
               {QStringLiteral("成本均价"), kind});
  if (!goodsName.isNull())
    readset.exec(QStringLiteral("UPDATE readset SET content=?") + where + QStringLiteral(" AND cfname='商品全名'"),
                 {goodsName, kind});
}

}  // namespace dialogs
