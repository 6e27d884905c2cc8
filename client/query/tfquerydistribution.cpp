// The goods distributions over the stores (商品销售分布查询, 商品库存分布查询), by goods and by
// category, and the condition rows that the reports composed from a definition share.
#include "client/query/categorynavigation.h"
#include "client/query/categorysql.h"
#include "client/query/computedreports.h"
#include "client/session/connection.h"
#include "client/query/customtab.h"
#include "client/query/distribution.h"
#include "client/query/reportconditions.h"
#include "client/query/salesdistribution.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/tdata.h"
#include "platform/db/database.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace {

// The one query kind handled as sales. Both SyncStoreColumns and RunGoodsDistribution compare with
// it, and a kind that differs takes the stock path in both.
const QString kSalesKind = QStringLiteral("商品销售分布查询");

}  // namespace

// Reads the definition and appends only the from clause, so the caller must already have put the
// select list into sql. The returned input carries the definition's conditions and controls; the
// caller still sets the placeholder or the box rules before handing it to appendReportConditions.
query::ReportConditionInput query::ComputedReports::beginReportStatement(QString& sql, query::ComposeInput& definition) const {
  q_.readDefinition(definition);
  sql += QStringLiteral(" from ") + definition.tables.join(QLatin1Char(','));
  query::ReportConditionInput in;
  in.rows = definition.conditions;
  in.controls = definition.controls;
  in.lookup = query::serverLookup(client::connection());
  return in;
}

// Appends the conditions to text and passes the contents and states they were written with on to
// storeConditionValues. The other members of ComposeResult keep their defaults here.
void query::ComputedReports::appendReportConditions(QString& text, const query::ReportConditionInput& in) {
  const query::ReportConditionOutput written = query::appendReportConditions(text, in);
  query::ComposeResult values;
  values.contents = written.contents;
  values.states = written.states;
  q_.storeConditionValues(values);
}

// Brings the local readset rows of the definition in line with the server's stores: rows outside
// the fixed columns are compared with the store names, and the resulting plan is applied in one
// transaction. The returned names are what RunGoodsDistribution builds the work table from.
QStringList query::ComputedReports::SyncStoreColumns(const QString& definition, bool general) {
  const bool sales = q_.QueryKind == kSalesKind;
  QStringList stores;
  {
    const transport::OpenResult r = client::connection().open(2, QStringLiteral("select * from store"));
    // The column is searched by name because the select takes every column. Without a match the
    // index stays -1, for which QList::value gives an empty variant.
    int name = -1;
    for (int i = 0; i < r.columns.size(); ++i)
      if (r.columns.at(i).name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) name = i;
    for (const QVariantList& row : r.rows) stores << db::valueText(row.value(name));
  }
  const QStringList fixed = query::fixedDistributionColumns(sales, general);
  db::Connection local(q_.readsetPath());
  QList<query::StoreColumnRow> rows;
  // The rowid travels along because the update and the delete below address single rows by it.
  // Fixed columns are left out, so the plan never sees them as store columns.
  for (const db::Row& r : local.query(QStringLiteral("select rowid as rid, efname, cfname, idstring from readset where rname=? and setname='查询结果'"), {definition}))
    if (!fixed.contains(r.text("efname"))) rows.append({r.integer("rid"), r.text("efname"), r.text("cfname"), r.text("idstring")});
  const query::StoreColumnPlan plan = query::planStoreColumns(stores, rows, general ? 4 : 3, sales && !general);
  db::Transaction t(local);
  for (const query::StoreColumnAppend& a : plan.appends) {
    const bool shown = sales && general;
    // Stock by category is the one case where a new row gets no idstring. Only general sales
    // switches the new column on at once; the other three cases leave ifr null.
    const bool named = sales || general;
    // A width, so that a column switched on in the display settings can be seen.
    local.exec(QStringLiteral("insert into readset (rname, setname, ord, efname, cfname, idstring, ifr, width) values (?, '查询结果', ?, ?, ?, ?, ?, 70)"),
               {definition, a.ord, query::storeColumn(a.store), a.store, named ? QVariant(a.store) : QVariant(),
                shown ? QVariant(QStringLiteral("true")) : QVariant()});
  }
  for (qint64 rowid : plan.idstringFromCaption) local.exec(QStringLiteral("update readset set idstring=cfname where rowid=?"), {rowid});
  for (qint64 rowid : plan.deletes) local.exec(QStringLiteral("delete from readset where rowid=?"), {rowid});
  t.commit();
  // The work table has one column per store: names equal but for case share it.
  QStringList columns;
  // The first spelling wins and the server's order is kept: "Main", "MAIN", "East" give the two
  // columns "Main" and "East".
  for (const QString& s : stores)
    if (!columns.contains(s, Qt::CaseInsensitive)) columns << s;
  return columns;
}

namespace {

// readtemp's columns: the id, the goods or the category, the total and one column a store.
QList<query::WorkField> distributionWorkFields(bool general, bool sales, const QStringList& stores) {
  // The order here is binding: the caller builds each row's values as leading fields, total, then
  // stores, and counts the fields before the first store from this list.
  QList<query::WorkField> fields{{QStringLiteral("id"), query::WorkField::Integer}};
  if (general) fields << query::WorkField{QStringLiteral("goodsnumber"), query::WorkField::Text, 50} << query::WorkField{QStringLiteral("goodsname"), query::WorkField::Text, 50};
  else if (sales) fields << query::WorkField{QStringLiteral("class"), query::WorkField::Text, 50};
  else fields << query::WorkField{QStringLiteral("goodsclass"), query::WorkField::Text, 220};
  fields << query::WorkField{sales ? QStringLiteral("hjnumber") : QStringLiteral("kcnumber")};
  for (const QString& s : stores) fields << query::WorkField{query::storeColumn(s)};
  return fields;
}

// The shown result rows read from readtemp; a store column is quoted, its name being the store's.
QString distributionSelect(const QList<query::ResultColumnDef>& shown, const QStringList& leading) {
  QStringList select;
  for (const query::ResultColumnDef& r : shown) {
    // distributionWorkFields makes no such column of its own, so these rows stay out of the select
    // on readtemp.
    if (r.efname.contains(QStringLiteral("truth-"))) continue;
    select << (leading.contains(r.efname) ? r.efname : query::quotedIdentifier(r.efname));
  }
  return QStringLiteral("select ") + select.join(QLatin1Char(',')) + QStringLiteral(" from ") + query::kReadTemp;
}

}  // namespace

// Composes the server statement from the definition, reads it, turns its lines into one row per
// goods or category with a column per store, writes those to readtemp and fills the grid from
// there. A mode other than 按类查询 counts as the general one.
void query::ComputedReports::RunGoodsDistribution(const QString& mode) {
  const bool sales = q_.QueryKind == kSalesKind;
  const bool general = mode != QStringLiteral("按类查询");
  const QString definition = general ? q_.QueryKind : query::resultDefinitionName(q_.QueryKind, QStringLiteral("常用按类查询"));
  transport::ClientConnection& c = client::connection();

  // Comes before resultRows, so that the definition is matched to the current stores before its
  // columns are read.
  const QStringList stores = SyncStoreColumns(definition, general);
  const QList<query::ResultColumnDef> shown = q_.resultRows(definition);
  q_.clearGridRows();
  q_.SetupResultColumns(shown);

  QString sql;
  if (sales) sql = general ? QStringLiteral("select goods.id  as goodsid,goods.number as goodsnumber,goods.name as goodsname,store.name as storename,detailcheck.number as xsnumber")
                           : QStringLiteral("select store.name as storename,detailcheck.number as xsnumber");
  else sql = general ? QStringLiteral("select goods.id as goodsid,goods.number as goodsnumber,goods.name as goodsname,store.name as storename,kcnumber")
                     : QStringLiteral("select store.name as storename,kcnumber");
  query::ComposeInput definitionRows;
  query::ReportConditionInput in = beginReportStatement(sql, definitionRows);
  const QString& grouping = definitionRows.grouping;
  const QString& sorting = definitionRows.sorting;
  // Sales and stock differ here only in how the conditions are written. The input must be complete
  // at this point, since shippedSalesDistribution and salesTerms judge the same object later.
  if (sales) in.placeholder = QStringLiteral("maincheck.djtype='truth'");
  else in.boxes = query::BoxRules::Stock;
  appendReportConditions(sql, in);
  if (!q_.CategoryFilter.isEmpty()) query::appendTerm(sql, q_.CategoryFilter.trimmed());
  // Kept without grouping and sorting, because the category branch builds each block's statement
  // from it. The general branch overwrites it with the full statement.
  q_.CurrentSql = sql;
  // The shipped sales definition reads its lines grouped where they are stored (salesdistribution.h).
  const bool shippedSales = sales && query::shippedSalesDistribution(definitionRows.tables, in);
  const query::SalesTerms split = shippedSales ? query::salesTerms(in) : query::SalesTerms{};
  // Whole months from the movement sums where the set keeps them and the head terms allow it.
  const bool sums = shippedSales && split.dates && query::hasMovementSums(c);

  const QString value = sales ? QStringLiteral("xsnumber") : QStringLiteral("kcnumber");
  const QList<query::WorkField> fields = distributionWorkFields(general, sales, stores);
  QStringList names;
  for (const query::WorkField& f : fields) names << f.name;
  // General rows have four fields before the first store (id, number, name, total), category rows
  // three. With two stores a general row thus has six fields and firstStore is 4.
  const int firstStore = int(fields.size() - stores.size());
  auto values = [&](const query::DistributionRow& row, const QVariantList& leading) {
    QVariantList v = leading;
    v << row.total;
    // A store without a value is written as null, not as 0.
    for (const std::optional<double>& cell : row.cells) v << (cell ? QVariant(*cell) : QVariant());
    Q_ASSERT(v.size() == firstStore + stores.size());
    return v;
  };

  db::Connection& work = query::workTables();
  if (general) {
    // Saved before grouping and sorting are added, since groupedSalesDetailSql takes the plain
    // detail statement.
    const QString detail = sql;
    if (!grouping.isEmpty()) sql += QLatin1Char(' ') + grouping;
    if (!sorting.isEmpty()) sql += QLatin1Char(' ') + sorting;
    q_.CurrentSql = sql;
    // One row per goods and store instead of one per document line, in the shipped order by goods.
    const bool grouped = sales && grouping.isEmpty() && sorting == QStringLiteral("order by goods.id");
    // The grouped forms apply only when the sorting matches the text exactly; with another sorting
    // or a grouping the definition's own statement is read as it stands.
    const QString read = !grouped ? sql : shippedSales ? query::shippedSalesSql(split, q_.CategoryFilter, sums) : query::groupedSalesDetailSql(detail);
    // The server is read before readtemp is recreated, so a reading that throws leaves the old
    // work table in place.
    const QList<query::DistributionRow> rows = query::pivotByGoods(c.open(1, read), stores, value);
    db::Transaction t(work);
    query::createWorkTable(work, query::kReadTemp, fields);
    for (const query::DistributionRow& r : rows) query::appendWorkRow(work, query::kReadTemp, names, values(r, {r.id, r.number, r.name}));
    t.commit();
  } else {
    db::Transaction t(work);
    // Created even when there are no blocks, so that the final select finds an empty table.
    query::createWorkTable(work, query::kReadTemp, fields);
    const QList<query::CategoryBlock> blocks = query::CategoryNavigation(q_).currentBlocks();
    // The shipped sales definition: every block from one grouped reading of the lines.
    const QList<transport::OpenResult> grouped =
        shippedSales && !blocks.isEmpty() ? query::salesByBlock(c.open(1, query::shippedSalesBlockSql(split, q_.CategoryFilter, q_.QueryKind, blocks, sums)), blocks.size())
                                          : QList<transport::OpenResult>{};
    for (qsizetype i = 0; i < blocks.size(); ++i) {
      const query::CategoryBlock& b = blocks.at(i);
      const query::DistributionRow row =
          query::sumByStore(grouped.isEmpty() ? c.open(1, query::commonBlockSql(q_.CurrentSql, q_.QueryKind, b)) : grouped.at(i), stores, value);
      // A category row has no goods id, so the id stays null and the label fills the class column.
      query::appendWorkRow(work, query::kReadTemp, names, values(row, {QVariant(), b.label}));
    }
    t.commit();
  }

  const transport::OpenResult result = q_.readLocalResult(work, distributionSelect(shown, names.mid(0, firstStore)));
  q_.clearGridRows();
  // FillResultGrid writes from ResultRow on, and row 0 holds the captions.
  q_.ResultRow = 1;
  q_.FillResultGrid(QString(), result);
}
