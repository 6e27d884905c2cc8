// Customers due for a revisit (回访客户查询): the fitting dates the intervals name and the terms of
// the filters. Pure functions: no window, no connection.
#pragma once

#include "client/query/reportconditions.h"

#include <QString>

namespace query {

// Whether a condition caption is one of the five intervals ("第一次回访间隔(天)" …).
bool isRevisitInterval(const QString& caption);
// The date the given number of days before the business date (yyyy-MM-dd); a negative number
// looks ahead.
QString revisitDate(const QString& workDate, int days);

// The term a filter row adds, without its " and ". A three-part row (shown, target and source
// column) left empty adds none, else takes `lookupTerm`; any other column is a containment test,
// also when left empty.
QString revisitFilterTerm(const QString& efname, const QString& table, const QString& value, const ReportLookup& lookup);

}  // namespace query
