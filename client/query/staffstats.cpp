/*
 * Supplies the fixed pieces of a per-person statistic, each chosen by the kind's name: the
 * server's select list, the work table's fields and the local statement that reads that table. For
 * the two sales kinds, a row's amounts are sorted by document type and the local statement adds
 * them up per person. For the balances kind, the rows are folded in memory to one per run of an
 * employee, so the local statement does no grouping.
 */
#include "client/query/staffstats.h"

namespace query {

namespace {

const QString kStaffSales = QStringLiteral("职员销售统计");
const QString kCustomerSales = QStringLiteral("客户销售统计");
const QString kStaffBalances = QStringLiteral("职员应收应付款统计");

// A missing column gives -1, and reading a row at -1 yields an empty value instead of failing.
int fieldIndex(const transport::OpenResult& r, const char* name) {
  for (int i = 0; i < r.columns.size(); ++i)
    if (r.columns.at(i).name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace

bool isPersonStatistics(const QString& kind) { return kind == kStaffSales || kind == kCustomerSales || kind == kStaffBalances; }

// The text stops before FROM; whoever completes it must also group by the plain columns beside the
// sums. Any kind other than the two tested gets the staff sales list.
QString personStatisticsSelect(const QString& kind) {
  if (kind == kCustomerSales)
    return QStringLiteral("select customer.id as id,customer.number as customernumber,customer.name as customername,maincheck.djtype as djtype,"
                          "sum(detailcheck.je) as je,sum(detailcheck.ml) as ml");
  if (kind == kStaffBalances)
    return QStringLiteral("select employee.id as id,employee.number as employeenumber,employee.name as employeename,subject.name as subjectname,"
                          "sum(subchange.zjmoney) as zjmoney,sum(subchange.jsmoney) as jsmoney");
  return QStringLiteral("select employee.id as id,employee.number as employeenumber,employee.name as employeename,maincheck.djtype as djtype,"
                        "sum(detailcheck.je) as je,sum(detailcheck.ml) as ml");
}

QList<WorkField> personStatisticsFields(const QString& kind) {
  const QString person = kind == kCustomerSales ? QStringLiteral("customer") : QStringLiteral("employee");
  QList<WorkField> fields{{QStringLiteral("id"), WorkField::Integer},
                          {person + QStringLiteral("number"), WorkField::Text, 50},
                          {person + QStringLiteral("name"), WorkField::Text, 50}};
  // These are the folded receivable and payable, not the increase and settlement columns that the
  // server statement returns.
  if (kind == kStaffBalances) return fields << WorkField{QStringLiteral("ysmoney")} << WorkField{QStringLiteral("yfmoney")};
  return fields << WorkField{QStringLiteral("xssr")} << WorkField{QStringLiteral("xsml")} << WorkField{QStringLiteral("qtsr")}
                << WorkField{QStringLiteral("fyhj")};
}

// The order of the four values is that of the struct. With je 100 and ml 30, a 零售单 gives 100, 30,
// 0, 0, a 其它收入单 gives 0, 0, 100, 0 and a 现金费用单 gives 0, 0, 0, 100. An unlisted type gives invalid
// values, not zeros.
SalesAmounts salesAmounts(const QString& djtype, const QVariant& je, const QVariant& ml) {
  static const QStringList sales{"零售单", "批发单", "销售退货单", "借转销售单"};
  static const QStringList expenses{"现金费用单", "一般费用单"};
  if (sales.contains(djtype)) return {je, ml, 0.0, 0.0};
  if (djtype == QStringLiteral("其它收入单")) return {0.0, 0.0, je, 0.0};
  if (expenses.contains(djtype)) return {0.0, 0.0, 0.0, je};
  return {};
}

QList<BalanceRow> foldBalances(const transport::OpenResult& rows) {
  const int id = fieldIndex(rows, "id"), number = fieldIndex(rows, "employeenumber"), name = fieldIndex(rows, "employeename"),
            subject = fieldIndex(rows, "subjectname"), increase = fieldIndex(rows, "zjmoney"), settled = fieldIndex(rows, "jsmoney");
  QList<BalanceRow> out;
  QVariant previous;
  bool first = true;
  for (const QVariantList& r : rows.rows) {
    // Only the previous row is compared, so the rows must arrive sorted by employee or one person
    // appears twice. The first flag is needed because an empty id could equal the initial empty
    // value, leaving no row for last() to return.
    if (first || r.value(id) != previous) {
      out.append({r.value(number), r.value(name)});
      first = false;
    }
    previous = r.value(id);
    // An 应收款 row with increase 500 and settlement 200 adds 300; an empty amount counts as 0.
    const double change = r.value(increase).toDouble() - r.value(settled).toDouble();
    const QString s = r.value(subject).toString();
    if (s == QStringLiteral("应收款")) out.last().receivable += change;
    else if (s == QStringLiteral("应付款")) out.last().payable += change;
  }
  return out;
}

QString personStatisticsDisplaySql(const QString& kind, const QStringList& expressions, const QString& sorting) {
  QString sql = QStringLiteral("select ") + expressions.join(QLatin1Char(',')) + QStringLiteral(" from readtemp");
  if (kind == kStaffSales) sql += QStringLiteral(" group by id,employeenumber,employeename ");
  else if (kind == kCustomerSales) sql += QStringLiteral(" group by id,customernumber,customername ");
  // The sort is added as it stands, so it must bring its own "order by".
  if (!sorting.isEmpty()) sql += QLatin1Char(' ') + sorting;
  return sql;
}

}  // namespace query
