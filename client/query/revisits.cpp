// 回访客户查询: the window's branch and the pure steps it is built from.
#include "client/query/computedreports.h"
#include "client/query/revisits.h"
#include "client/session/connection.h"

#include "client/query/conditionrows.h"
#include "client/query/querysql.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QDate>

#include <climits>
#include <stdexcept>

namespace query {

bool isRevisitInterval(const QString& caption) {
  static const QStringList intervals{"第一次回访间隔(天)", "第二次回访间隔(天)", "第三次回访间隔(天)", "第四次回访间隔(天)", "第五次回访间隔(天)"};
  return intervals.contains(caption);
}

// With a work date of 2024-03-10, 7 days give 2024-03-03 and -7 give 2024-03-17. An unreadable
// work date stays invalid through addDays, so the one check below catches it as well as a result
// out of range.
QString revisitDate(const QString& workDate, int days) {
  const QDate day = QDate::fromString(workDate, QStringLiteral("yyyy-MM-dd")).addDays(-days);
  if (!day.isValid()) throw std::runtime_error(QString(QLatin1Char('\'') + workDate + QStringLiteral("' is not a valid date")).toStdString());
  return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString revisitFilterTerm(const QString& efname, const QString& table, const QString& value, const ReportLookup& lookup) {
  const QStringList parts = efname.split(QLatin1Char(','));
  // An empty value gives the pattern %%, which still leaves out rows where the column is NULL.
  if (parts.size() != 3) return efname + QStringLiteral(" like ") + literal(QLatin1Char('%') + value + QLatin1Char('%'));
  if (value.isEmpty()) return {};
  return lookupTerm(lookup, table, parts, value);
}

}  // namespace query

// Builds the statement in two strings: interval dates go straight into the open OR group in sql,
// while filters wait in terms. The rows may thus come in any order without a filter landing inside
// the group. Intervals 7 and 30 with work date 2024-03-31 ask for pjrq equal to 2024-03-24 or
// 2024-03-01.
void query::ComputedReports::RunRevisits() {
  const QList<query::ResultColumnDef> results = q_.resultRows(q_.QueryKind);
  q_.clearGridRows();
  q_.SetupResultColumns(results);
  // The id=0 test gives the group a first member, so each interval can simply add " or "; with no
  // interval filled in, it is the group's only test.
  QString sql = query::selectList(results) + QStringLiteral(" from customer where (id=0");

  transport::ClientConnection& c = client::connection();
  const query::ReportLookup lookup = query::serverLookup(c);
  const QString workDate = client::sessionWorkDate();
  QString terms;
  query::ConditionWrites writes;
  for (const query::PanelCondition& row : query::panelConditions(q_, q_.QueryKind)) {
    const QString value = row.text();
    // Recorded before the value is checked, so a rejected entry is stored too.
    writes.set(row, QStringLiteral("content"), value);
    // Whatever fails while a row is handled ends the run with the one message of this kind.
    bool failed = false;
    try {
      if (query::isRevisitInterval(row.cfname)) {
        if (value.isEmpty()) continue;
        const std::optional<qint64> days = db::parseInteger(value);
        // The range is checked before the cast, which would otherwise cut a larger number down to
        // a different count of days.
        if (!days || *days < INT_MIN || *days > INT_MAX) failed = true;
        else sql += QStringLiteral(" or pjrq=") + query::literal(query::revisitDate(workDate, int(*days)));
      } else if (const QString term = query::revisitFilterTerm(row.efname, row.etname, value, lookup); !term.isEmpty()) {
        terms += QStringLiteral(" and ") + term;
      }
    } catch (const std::exception&) {
      failed = true;
    }
    if (failed) {
      writes.store();
      ui::information(QStringLiteral("回访间隔应为整数。"), &q_);
      return;
    }
  }
  writes.store();
  // The group is closed before the filters follow, because AND binds tighter than OR and would
  // otherwise apply only to the last date.
  sql += QStringLiteral(") and ifhf='是'") + QLatin1Char(' ') + terms + QStringLiteral(" order by number,name");
  q_.clearGridRows();
  q_.ResultRow = 1;
  q_.FillResultGridFrom(QString(), sql);
}
