// The per-person statistics (职员销售统计, 客户销售统计, 职员应收应付款统计): the server sums per person
// and document type (or subject), the client folds them into the work table and shows it summed per
// person, in the order the kind's sort keeps.
#include "client/query/computedreports.h"
#include "client/query/reportconditions.h"
#include "client/session/connection.h"
#include "client/query/staffstats.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/tdata.h"
#include "platform/db/database.h"

void query::ComputedReports::RunPersonStatistics(const QString& mode) {
  const bool plain = mode == QStringLiteral("一般查询");
  const QList<query::ResultColumnDef> shown = q_.resultRows(q_.QueryKind);
  if (plain) {
    q_.clearGridRows();
    q_.SetupResultColumns(shown);
  }
  QString sql = query::personStatisticsSelect(q_.QueryKind);
  query::ComposeInput definitionRows;
  query::ReportConditionInput in = beginReportStatement(sql, definitionRows);
  const QString& grouping = definitionRows.grouping;
  const QString& sorting = definitionRows.sorting;
  // Only the staff sales open the document-type group with a placeholder: with no type ticked they
  // find nothing, the others every type.
  if (q_.QueryKind == QStringLiteral("职员销售统计")) in.placeholder = QStringLiteral("maincheck.djtype='truth'");
  appendReportConditions(sql, in);
  if (!plain) {
    q_.CurrentSql = sql;
    return;
  }
  if (!q_.CategoryFilter.isEmpty()) query::appendTerm(sql, q_.CategoryFilter.trimmed());
  q_.CurrentSql = sql;
  if (!grouping.isEmpty()) sql += QLatin1Char(' ') + grouping;
  q_.CurrentSql = sql;
  const transport::OpenResult rows = client::connection().open(1, sql);

  const QList<query::WorkField> fields = query::personStatisticsFields(q_.QueryKind);
  QStringList names;
  for (const query::WorkField& f : fields) names << f.name;
  db::Connection& work = query::workTables();
  {
    db::Transaction t(work);
    query::createWorkTable(work, query::kReadTemp, fields);
    bool content = false;
    if (!rows.rows.isEmpty())
      for (const QVariant& v : rows.rows.first()) content = content || !(v.isNull() || !v.isValid() || v.toString().isEmpty());
    if (content && q_.QueryKind == QStringLiteral("职员应收应付款统计")) {
      for (const query::BalanceRow& b : query::foldBalances(rows))
        query::appendWorkRow(work, query::kReadTemp, names, {QVariant(), b.number, b.name, b.receivable, b.payable});
    } else if (content) {
      for (const QVariantList& r : rows.rows) {
        const query::SalesAmounts a = query::salesAmounts(r.value(3).toString(), r.value(4), r.value(5));
        query::appendWorkRow(work, query::kReadTemp, names, {r.value(0), r.value(1), r.value(2), a.xssr, a.xsml, a.qtsr, a.fyhj});
      }
    }
    t.commit();
  }

  QStringList select;
  for (const query::ResultColumnDef& r : shown)
    if (!r.efname.contains(QStringLiteral("truth-"))) select << r.efname;
  const transport::OpenResult result = q_.readLocalResult(work, query::personStatisticsDisplaySql(q_.QueryKind, select, sorting));
  q_.clearGridRows();
  q_.ResultRow = 1;
  q_.FillResultGrid(QString(), result);
}
