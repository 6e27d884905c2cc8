// The per-person statistics (职员销售统计, 客户销售统计, 职员应收应付款统计): the fixed start of the
// server statement, the amounts a row of a document type gives, the fold of the receivable and
// payable rows by employee and the local statement over the work table. Pure functions.
#pragma once

#include "client/query/worktables.h"
#include "platform/transport/client.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace query {

bool isPersonStatistics(const QString& kind);
// The select list the server statement starts with.
QString personStatisticsSelect(const QString& kind);
// The fields of the kind's work table, in order.
QList<WorkField> personStatisticsFields(const QString& kind);

// Sales income, gross profit, other income and expenses of a row of one document type; a type
// outside the table gives empty amounts.
struct SalesAmounts {
  QVariant xssr, xsml, qtsr, fyhj;
};
SalesAmounts salesAmounts(const QString& djtype, const QVariant& je, const QVariant& ml);

// The rows (id, employeenumber, employeename, subjectname, zjmoney, jsmoney) folded: a new row
// whenever the employee changes from the previous row's; 应收款 and 应付款 add increase less
// settlement, other subjects nothing.
struct BalanceRow {
  QVariant number, name;
  double receivable = 0, payable = 0;
};
QList<BalanceRow> foldBalances(const transport::OpenResult& rows);

// The statement over the work table: the shown result expressions, the kind's grouping, the sort.
QString personStatisticsDisplaySql(const QString& kind, const QStringList& expressions, const QString& sorting);

}  // namespace query
