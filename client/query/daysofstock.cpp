// 平均可销天数查询: the window's branch and the pure steps it is built from.
#include "client/query/computedreports.h"
#include "client/query/daysofstock.h"
#include "client/session/connection.h"

#include "client/query/conditionrows.h"
#include "client/query/querysql.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QDate>
#include <QHash>

#include <cmath>
#include <stdexcept>

namespace query {

QString daysOfStockSalesSql(const QString& from, const QString& to, const QString& store) {
  QString sql = QStringLiteral(
      "select goods.id,sum(detailcheck.number) as xsnumber "
      " from maincheck left outer join detailcheck on (maincheck.id=detailcheck.checkid)"
      " left outer join store on (maincheck.jhstoreid=store.id or maincheck.chstoreid=store.id)"
      " right outer join goods on (detailcheck.goodsid=goods.id)"
      " where (maincheck.djtype='零售单' or maincheck.djtype='批发单' or maincheck.djtype='销售退货单' or maincheck.djtype='借转销售单')");
  // Both bounds are inclusive, which matches the day count of daysOfPeriod.
  if (!from.isEmpty()) sql += QStringLiteral(" and maincheck.rq>=") + literal(from);
  if (!to.isEmpty()) sql += QStringLiteral(" and maincheck.rq<=") + literal(to);
  if (!store.isEmpty()) sql += QStringLiteral(" and store.name=") + literal(store);
  return sql + QStringLiteral(" and maincheck.ifcheck='true' and maincheck.ifrollback='false' group by goods.id order by goods.id");
}

// Without a store the sum runs over all stores. writeStockDays reads these columns by position, so
// their order must not change.
QString daysOfStockStockSql(const QString& store) {
  QString sql = QStringLiteral(
      "select goods.id,goods.number,goods.name,sum(kcnumber) as kcnumber from storegoods,goods,store"
      " where storegoods.goodsid=goods.id and storegoods.storeid=store.id");
  if (!store.isEmpty()) sql += QStringLiteral(" and store.name=") + literal(store);
  return sql + QStringLiteral(" group by goods.id,goods.number,goods.name order by goods.id,goods.number,goods.name");
}

// Average daily sales, then stock divided by it and rounded up: 30 sold in 10 days is 3 a day, so
// a stock of 10 lasts 3.33, shown as 4, while 12 gives exactly 4. days must be at least 1;
// RunDaysOfStock ensures it before calling.
StockDays stockDays(double kcnumber, std::optional<double> sold, int days) {
  StockDays out;
  out.pjxsnumber = sold ? *sold / days : 0;
  if (out.pjxsnumber > 0) {
    const double q = kcnumber / out.pjxsnumber;
    const double t = std::trunc(q);
    out.kxdays = q - t > 0 ? t + 1 : t;
  } else {
    // Stands for "no sales to run it down", also when the period's sum is negative. It is not a
    // ceiling: slow goods can compute to more than 365.
    out.kxdays = 365;
  }
  // Comes last so that empty stock gives 0 even where the branch above set 365.
  if (kcnumber == 0) out.kxdays = 0;
  return out;
}

// With only a lower bound, 365 passes whatever the bound, so goods without sales are kept even for
// 400. With an upper bound it is compared as a plain number: 10 to 100 leaves such goods out.
bool keepsStockDays(double kxdays, std::optional<qint64> lower, std::optional<qint64> upper) {
  if (lower && upper) return double(*lower) <= kxdays && kxdays <= double(*upper);
  if (lower) return kxdays == 365 || double(*lower) <= kxdays;
  if (upper) return kxdays <= double(*upper);
  return true;
}

}  // namespace query

namespace {

// Throws because daysTo answers 0 for an invalid date, which would otherwise pass as a one-day
// period.
QDate dateOf(const QString& text) {
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) throw std::runtime_error(QString(QLatin1Char('\'') + text + QStringLiteral("' is not a valid date")).toStdString());
  return d;
}

// The days of the period, both ends counted. The defaults serve only the day count: the sales keep
// no term for an empty date. No start: the account set's first day; no end: the business date.
qint64 daysOfPeriod(transport::ClientConnection& c, const QString& from, const QString& to) {
  const QString workDate = client::sessionWorkDate();
  QString start = from;
  if (start.isEmpty()) {
    const transport::OpenResult months = c.open(2, QStringLiteral("select * from monthtable"));
    int qsdate = -1;
    for (int i = 0; i < months.columns.size(); ++i)
      if (months.columns.at(i).name.compare(QLatin1String("qsdate"), Qt::CaseInsensitive) == 0) qsdate = i;
    // With no row or no qsdate column the business date serves as the start, which makes one day
    // if the end is empty too.
    start = months.rows.isEmpty() || qsdate < 0 ? workDate : db::valueText(months.rows.at(0).value(qsdate));
  }
  // The same day at both ends gives 1; a start one day after the end gives 0, which the caller
  // refuses.
  return dateOf(start).daysTo(dateOf(to.isEmpty() ? workDate : to)) + 1;
}

// readtemp: each goods in stock with its average daily sales and days of stock, within the bounds.
void writeStockDays(db::Connection& work, const transport::OpenResult& stock, const QHash<qint64, double>& sold, qint64 days,
                    std::optional<qint64> lower, std::optional<qint64> upper) {
  // The values passed to appendWorkRow follow this order, so change the two together.
  const QStringList fields{"goodsid", "goodsnumber", "goodsname", "kcnumber", "pjxsnumber", "kxdays"};
  db::Transaction t(work);
  query::createWorkTable(work, query::kReadTemp,
                         {{"goodsid", query::WorkField::Integer},
                          {"goodsnumber", query::WorkField::Text, 50},
                          {"goodsname", query::WorkField::Text, 50},
                          {"kcnumber"},
                          {"pjxsnumber"},
                          {"kxdays"}});
  for (const QVariantList& r : stock.rows) {
    const qint64 goods = r.value(0).toLongLong();
    const double kcnumber = r.value(3).toDouble();
    const auto found = sold.constFind(goods);
    // Goods absent from the sales result are passed as nullopt and end up with an average of 0.
    const query::StockDays d = query::stockDays(kcnumber, found == sold.cend() ? std::nullopt : std::optional<double>(*found), int(days));
    if (!query::keepsStockDays(d.kxdays, lower, upper)) continue;
    query::appendWorkRow(work, query::kReadTemp, fields, {goods, db::valueText(r.value(1)), db::valueText(r.value(2)), kcnumber, d.pjxsnumber, d.kxdays});
  }
  t.commit();
}

}  // namespace

// Conditions are read and saved first, then sales and stock are fetched separately and joined by
// goods id on the client into readtemp, from which the grid is filled.
void query::ComputedReports::RunDaysOfStock() {
  const QList<query::ResultColumnDef> results = q_.resultRows(q_.QueryKind);
  q_.clearGridRows();
  q_.SetupResultColumns(results);

  QString from, to, store;
  std::optional<qint64> lower, upper;
  query::ConditionWrites writes;
  for (const query::PanelCondition& row : query::panelConditions(q_, q_.QueryKind)) {
    if (!row.qstring.isEmpty()) continue;
    const QString text = row.text();
    if (text.isEmpty()) {
      // An emptied field is saved as well, otherwise its former value would return as the next
      // default.
      writes.set(row, QStringLiteral("content"), QString());
      continue;
    }
    const bool isLower = row.cfname == QStringLiteral("平均可销天数大于等于");
    if (row.cfname == QStringLiteral("起始日期")) from = text;
    else if (row.cfname == QStringLiteral("终止日期")) to = text;
    else if (row.cfname == QStringLiteral("分店仓库")) store = text;
    else if (!isLower && row.cfname != QStringLiteral("平均可销天数小于等于")) continue;
    // Saved before the bound is parsed, so even a rejected text is kept. Rows with an unknown
    // caption have already been skipped and stay untouched.
    writes.set(row, QStringLiteral("content"), text);
    if (row.cfname.startsWith(QStringLiteral("平均可销天数"))) {
      const std::optional<qint64> bound = db::parseInteger(text);
      if (!bound) {
        // The early return would otherwise lose the values gathered so far.
        writes.store();
        ui::information(QStringLiteral("请输入整数。"), &q_);
        if (row.control) row.control->setFocus();
        return;
      }
      (isLower ? lower : upper) = bound;
    }
  }
  // Stored before the server is read, so a failing read or a refused period does not cost the user
  // the typed values.
  writes.store();

  transport::ClientConnection& c = client::connection();
  const qint64 days = daysOfPeriod(c, from, to);
  // Also keeps zero out of the division in stockDays.
  if (days < 1) {
    ui::information(QStringLiteral("起始日期不能大于终止日期。"), &q_);
    return;
  }

  db::Connection& work = query::workTables();
  QHash<qint64, double> sold;
  for (const QVariantList& r : c.open(2, query::daysOfStockSalesSql(from, to, store)).rows) sold.insert(r.value(0).toLongLong(), r.value(1).toDouble());
  writeStockDays(work, c.open(3, query::daysOfStockStockSql(store)), sold, days, lower, upper);

  // The shown columns in the definition's order, so that a column hidden in the display settings
  // takes its field along; then the order that sorting keeps.
  QString sql = query::selectList(results) + QStringLiteral(" from ") + query::kReadTemp;
  {
    db::Connection local(q_.readsetPath(), db::OpenMode::ReadOnly);
    // Only the first sort row is used, appended as it stands, so it must hold a whole order by
    // clause.
    if (const auto sort = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='排序' order by rowid"), {q_.QueryKind}))
      sql += QLatin1Char(' ') + sort->text("qstring");
  }
  const transport::OpenResult result = q_.readLocalResult(work, sql);
  q_.clearGridRows();
  q_.ResultRow = 1;
  q_.FillResultGrid(QString(), result);
}
