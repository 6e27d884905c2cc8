/*
 * Builds the month-by-month analysis of one goods item and shows it in the detail window. Sales
 * sums are read from the server per month into temptable, added up locally per group and month,
 * and turned into a grid of measures in readtemp. The local definition of the analysis is then
 * brought in line with the months, because the window takes its columns from there. The click
 * handler runs these steps in that order and drops the work tables once the window has closed.
 */
#include "itemanalysis.h"

#include "client/query/monthlycompare.h"
#include "client/session/connection.h"
#include "client/query/tfqdetail.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/replies.h"
#include "platform/ui/messages.h"

#include <QHash>
#include <QSet>

namespace query {

// Named rather than anonymous: the client library is compiled in batches of files.
namespace itemparts {

// The three values of temptable's goods column. readSums uses them as hash keys, so writing and
// looking up must use the same constants.
const QString kThis = QStringLiteral("本商品"), kAll = QStringLiteral("全部商品"), kCategory = QStringLiteral("本类商品");
// The order in which appendWorkRow gets its values: money stands before number here, while the
// server statement sums number first.
const QStringList kTempFields{"goods", "yf", "xsmoney", "xsnumber", "xsml"};

// The totals of one group, over a month or over the year; a fresh one starts at zero, so it can be
// added to directly.
struct Sums {
  double number = 0, money = 0, profit = 0;
};

// A percentage: 25 of 200 gives 12.5. A zero denominator gives 0 instead of a division by zero, as
// for a month without sales.
double ratio(double num, double den) { return den == 0 ? 0 : num / den * 100; }

// Binds a numeric key as an integer and anything else as the text it is.
QVariant boundId(const QString& key) {
  bool whole = false;
  const qint64 id = key.toLongLong(&whole);
  return whole ? QVariant(id) : QVariant(key);
}

// temptable: the sales of each month of the account set for the goods, all goods and the goods'
// category. Answers the month labels, each once (column names ignore letter case).
QStringList writeMonthSums(const ServerRead& server, db::Connection& work, const QString& goodsId, const QString& workDate, const QString& category) {
  createWorkTable(work, kTempTable,
                  {{QStringLiteral("goods"), WorkField::Text, 50},
                   {QStringLiteral("yf"), WorkField::Text, 50},
                   {QStringLiteral("xsmoney"), WorkField::Float, 0},
                   {QStringLiteral("xsnumber"), WorkField::Float, 0},
                   {QStringLiteral("xsml"), WorkField::Float, 0}});
  // The order by id decides the order of the labels, and through them the order of the readtemp
  // columns and of the definition rows.
  const transport::OpenResult months = server(2, QStringLiteral("select yf, qsdate, zzdate from monthtable order by id"), {});
  const QString sums = QStringLiteral("select sum(detailcheck.number), sum(detailcheck.je), sum(detailcheck.ml) from maincheck "
                                      "join detailcheck on detailcheck.checkid=maincheck.id ");
  // Both bounds are included, so a document dated on the last day of a month counts in that month.
  const QString period = QStringLiteral(" where ") + postedSalesTerm() + QStringLiteral(" and maincheck.rq>=? and maincheck.rq<=?");
  QStringList labels;
  QSet<QString> seen;
  for (const QVariantList& m : months.rows) {
    const QString label = m.value(0).toString();
    // A month without a start or end date takes the work date in its place, so a month still open
    // runs up to the work date.
    const QString start = m.value(1).toString().isEmpty() ? workDate : m.value(1).toString();
    const QString end = m.value(2).toString().isEmpty() ? workDate : m.value(2).toString();
    auto append = [&](const QString& who, const QString& sql, const QVariantList& params) {
      const transport::OpenResult r = server(2, sql, params);
      const QVariantList row = r.rows.isEmpty() ? QVariantList() : r.rows.first();
      appendWorkRow(work, kTempTable, kTempFields, {who, label, row.value(1).toDouble(), row.value(0).toDouble(), row.value(2).toDouble()});
    };
    append(kThis, sums + period + QStringLiteral(" and detailcheck.goodsid=?"), {start, end, boundId(goodsId)});
    append(kAll, sums + period, {start, end});
    // Without a category no rows are written for 本类商品, and its sums later read as zero.
    if (!category.isEmpty())
      append(kCategory, sums + QStringLiteral("join goods on goods.id=detailcheck.goodsid") + period + QStringLiteral(" and goods.class=?"),
             {start, end, category});
    // Only the label is skipped for a repeated month, not its sums. Two months both labelled 1月
    // leave two rows per group in temptable, which readSums adds together under one column.
    if (seen.contains(label.toLower())) continue;
    seen.insert(label.toLower());
    labels << label;
  }
  return labels;
}

// The sums per goods value, over the year and per month (label lower-cased), read back locally.
void readSums(db::Connection& work, QHash<QString, Sums>& year, QHash<QString, QHash<QString, Sums>>& perMonth) {
  for (const db::Row& r : work.query(QStringLiteral("select goods, yf, xsmoney, xsnumber, xsml from temptable"))) {
    // The hash creates a zeroed entry on first access, so one pass builds the year and the month
    // totals together.
    Sums& y = year[r.text("goods")];
    y.number += r.real("xsnumber");
    y.money += r.real("xsmoney");
    y.profit += r.real("xsml");
    // The label is lower-cased here, and the lookup in writeItemAnalysis lower-cases it the same
    // way; the two must stay in step.
    Sums& m = perMonth[r.text("goods")][r.text("yf").toLower()];
    m.number += r.real("xsnumber");
    m.money += r.real("xsmoney");
    m.profit += r.real("xsml");
  }
}

}  // namespace itemparts

// Order matters: the category is needed before the month sums, and the labels are needed before
// readtemp can be laid out.
QStringList writeItemAnalysis(const ServerRead& server, db::Connection& work, const QString& goodsId, const QString& workDate,
                              bool canSeeCost) {
  using itemparts::ratio;
  using itemparts::Sums;
  const transport::OpenResult item = server(2, QStringLiteral("select class from goods where id=?"), {itemparts::boundId(goodsId)});
  // A goods id that finds no row and a goods item without a class both leave the category empty.
  const QString category = item.rows.isEmpty() ? QString() : item.rows.first().value(0).toString();
  const QStringList labels = itemparts::writeMonthSums(server, work, goodsId, workDate, category);
  QHash<QString, Sums> year;
  QHash<QString, QHash<QString, Sums>> perMonth;
  itemparts::readSums(work, year, perMonth);

  // The fixed columns come from the shared layout, then one float column is added per month. For
  // the labels 1月 and 2月 these are t1月 and t2月.
  QList<WorkField> layout = workFields(common::itemAnalysisLayout());
  // The fields are named in the order each measure row is filled below: caption, year total, then
  // the months.
  QStringList fields{QStringLiteral("fxxm"), QStringLiteral("qnhj")};
  for (const QString& l : labels) {
    layout << WorkField{QLatin1Char('t') + l, WorkField::Float, 0};
    fields << QLatin1Char('t') + l;
  }
  createWorkTable(work, kReadTemp, layout);

  // value() gives zeroed sums for a group that has no rows, so the ratios below come out as 0.
  const Sums n = year.value(itemparts::kThis), c = year.value(itemparts::kCategory), a = year.value(itemparts::kAll);
  const bool noCategory = category.isEmpty();
  using Cell = std::function<QVariant(const Sums& own, const Sums& cat, const Sums& all, const Sums& yearOwn)>;
  // One line of the grid: its caption, the year total worked out now, and a function for the month
  // cells. That function gets the month's sums for the item, its category and all goods, and the
  // item's year.
  struct Measure {
    const char* caption;
    QVariant total;
    Cell month;
  };
  // An empty value for the total of the measures that are a share of the year, where a year total
  // has no meaning.
  const QVariant none;
  // Without the cost right the profit and the margin are replaced by 0 here, before they reach
  // readtemp. As an example of a share, 30 sold in a month out of 120 in the year gives 25. Goods
  // without a category count as the whole of their own category, so their month cells read 100.
  const QList<Measure> measures{
      {"销售数量", n.number, [](const Sums& o, const Sums&, const Sums&, const Sums&) { return QVariant(o.number); }},
      {"销售金额", n.money, [](const Sums& o, const Sums&, const Sums&, const Sums&) { return QVariant(o.money); }},
      {"销售毛利", canSeeCost ? n.profit : 0.0, [canSeeCost](const Sums& o, const Sums&, const Sums&, const Sums&) { return QVariant(canSeeCost ? o.profit : 0.0); }},
      {"销售毛利率(%)", canSeeCost ? ratio(n.profit, n.money) : 0.0,
       [canSeeCost](const Sums& o, const Sums&, const Sums&, const Sums&) { return QVariant(canSeeCost ? ratio(o.profit, o.money) : 0.0); }},
      {"当月销售量占全年销售量的百分比(%)", none, [](const Sums& o, const Sums&, const Sums&, const Sums& y) { return QVariant(ratio(o.number, y.number)); }},
      {"当月销售额占全年销售额的百分比(%)", none, [](const Sums& o, const Sums&, const Sums&, const Sums& y) { return QVariant(ratio(o.money, y.money)); }},
      {"当月销售毛利占全年销售毛利的百分比(%)", none, [](const Sums& o, const Sums&, const Sums&, const Sums& y) { return QVariant(ratio(o.profit, y.profit)); }},
      {"销售数量占本类商品的百分比(%)", ratio(n.number, c.number),
       [noCategory](const Sums& o, const Sums& k, const Sums&, const Sums&) { return QVariant(noCategory ? 100.0 : ratio(o.number, k.number)); }},
      {"销售金额占本类商品的百分比(%)", ratio(n.money, c.money),
       [noCategory](const Sums& o, const Sums& k, const Sums&, const Sums&) { return QVariant(noCategory ? 100.0 : ratio(o.money, k.money)); }},
      {"销售毛利占本类商品的百分比(%)", ratio(n.profit, c.profit),
       [noCategory](const Sums& o, const Sums& k, const Sums&, const Sums&) { return QVariant(noCategory ? 100.0 : ratio(o.profit, k.profit)); }},
      {"销售数量占全部商品的百分比(%)", ratio(n.number, a.number), [](const Sums& o, const Sums&, const Sums& x, const Sums&) { return QVariant(ratio(o.number, x.number)); }},
      {"销售金额占全部商品的百分比(%)", ratio(n.money, a.money), [](const Sums& o, const Sums&, const Sums& x, const Sums&) { return QVariant(ratio(o.money, x.money)); }},
      {"销售毛利占全部商品的百分比(%)", ratio(n.profit, a.profit), [](const Sums& o, const Sums&, const Sums& x, const Sums&) { return QVariant(ratio(o.profit, x.profit)); }},
  };
  for (const Measure& m : measures) {
    QVariantList row{QString::fromUtf8(m.caption), m.total};
    for (const QString& l : labels) {
      const QString key = l.toLower();
      const auto own = perMonth.value(itemparts::kThis).constFind(key);
      const auto cat = perMonth.value(itemparts::kCategory).constFind(key);
      const auto all = perMonth.value(itemparts::kAll).constFind(key);
      // The caption decides which sums a measure needs: 本类 stands for the category, 全部 for all
      // goods. Rewording a caption can therefore change which cells are left empty.
      const bool needsCategory = !noCategory && QString::fromUtf8(m.caption).contains(QStringLiteral("本类"));
      const bool needsAll = QString::fromUtf8(m.caption).contains(QStringLiteral("全部"));
      // A month row the measure needs and temptable lacks leaves the cell empty.
      if (own == perMonth.value(itemparts::kThis).constEnd() || (needsCategory && cat == perMonth.value(itemparts::kCategory).constEnd()) ||
          (needsAll && all == perMonth.value(itemparts::kAll).constEnd())) {
        row << QVariant();
        continue;
      }
      // Sums the measure does not need are passed as zeros, so a lambda that starts using another
      // group must also have a caption that asks for it.
      row << m.month(*own, needsCategory ? *cat : Sums{}, needsAll ? *all : Sums{}, n);
    }
    appendWorkRow(work, kReadTemp, fields, row);
  }
  return labels;
}

// Three steps in one transaction: the two fixed columns get places 1 and 2, each month is updated
// or added, and the rest is removed. With the labels 1月 and 2月, t1月 gets place 3 and t2月 place 4,
// and a leftover t3月 is deleted.
void syncItemAnalysisColumns(db::Connection& readset, const QStringList& labels) {
  db::Transaction t(readset);
  // Held in lower case, since the stored field names are compared without regard to case.
  QSet<QString> current;
  for (const QString& l : labels) current.insert(QStringLiteral("t") + l.toLower());
  // Leaves out the fixed fields and id, so neither the update of the months nor the removal at the
  // end can touch them.
  const QString kindTerm = QStringLiteral("rname=? and setname='查询结果' and lower(efname) not in ('fxxm', 'id', 'qnhj')");
  // The analysis reads readtemp whole: the columns stand in its field order, 分析项目 and 全年合计 first.
  readset.exec(QStringLiteral("update readset set ord=1 where rname=? and setname='查询结果' and lower(efname)='fxxm'"), {kItemAnalysisKind});
  readset.exec(QStringLiteral("update readset set ord=2 where rname=? and setname='查询结果' and lower(efname)='qnhj'"), {kItemAnalysisKind});
  int ord = 3;
  for (const QString& l : labels) {
    const QString field = QLatin1Char('t') + l;
    const auto kept = readset.queryOne(QStringLiteral("select rowid as rid from readset where ") + kindTerm + QStringLiteral(" and lower(efname)=lower(?)"),
                                       {kItemAnalysisKind, field});
    if (kept) {
      // Only the place changes for a month already listed; its width and caption stay as stored.
      readset.exec(QStringLiteral("update readset set ord=? where rowid=?"), {ord, kept->integer("rid")});
    } else {
      // Listed (ifr) and wide enough to read, which the added row would not be by the table's defaults.
      readset.exec(QStringLiteral("insert into readset (rname, setname, ord, efname, cfname, width, ifr, idstring) "
                                  "values (?, '查询结果', ?, ?, ?, 90, 'true', ?)"),
                   {kItemAnalysisKind, ord, field, l, field});
    }
    ++ord;
  }
  for (const db::Row& r : readset.query(QStringLiteral("select rowid as rid, efname from readset where ") + kindTerm, {kItemAnalysisKind}))
    if (!current.contains(r.text("efname").toLower())) readset.exec(QStringLiteral("delete from readset where rowid=?"), {r.integer("rid")});
  t.commit();
}

}  // namespace query

// Checks the row, the right and the kind before the server is asked anything, then fills the
// tables, adjusts the definition and opens the window.
void query::AnalysisActions::ItemAnalysisClick() {
  widgets::StringGrid* g = q_.StringGrid1;
  const int row = g->row(), numberCol = g->fixedCols() - 1;
  // The last fixed column is filled on result rows, so a blank there means an empty grid line; the
  // header row is ruled out by row < 1.
  if (row < 1 || numberCol < 0 || g->cell(numberCol, row).trimmed().isEmpty()) return;
  const QString key = g->cell(0, row).trimmed();
  if (key.isEmpty()) return;
  if (q_.TodayOnly) {
    ui::information(common::reply::kNoRight, &q_);
    return;
  }
  // The analysis is of one goods row: a category row of the by-category modes has no item.
  if (q_.QueryKind != QStringLiteral("商品销售查询") || q_.QueryMode.contains(QStringLiteral("按类"))) return;
  // Wraps the connection's open, so that the analysis itself depends only on a function it is
  // given.
  const query::ServerRead server = [](int provider, const QString& sql, const QVariantList& params) {
    return client::connection().open(provider, sql, params);
  };
  db::Connection& work = query::workTables();
  // The tables are filled before the definition is touched, because the definition needs the
  // labels this returns.
  const QStringList labels = query::writeItemAnalysis(server, work, key, client::session()->WorkDate, q_.CanSeeCost);
  {
    db::Connection local(q_.readsetPath());
    const int nameCol = g->columnHeaded(QStringLiteral("商品全名"));
    // Without a goods name column in the result the header keeps the name stored before.
    if (nameCol >= 0)
      local.exec(QStringLiteral("update readset set content=? where rname=? and setname='查询条件' and ifr='true' and lower(cfname)=lower('商品全名')"),
                 {g->cell(nameCol, row), query::kItemAnalysisKind});
    query::syncItemAnalysisColumns(local, labels);
  }
  {
    const query::KeepFquery keep;
    TFqdetail w(&q_);
    w.DetailKind = query::kItemAnalysisKind;
    // The handler passes no condition tail; the item was already chosen when the tables were
    // filled.
    w.DetailWhere.clear();
    w.exec();
  }
  // The block above has ended the window by now, so its tables are no longer being read.
  query::dropWorkTables(work);
}
