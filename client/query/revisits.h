// Customers due for a revisit (回访客户查询): the fitting dates the intervals name and the terms of
// the filters. Pure functions: no window, no connection.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace query {

// Whether a condition caption is one of the five intervals ("第一次回访间隔(天)" …).
bool isRevisitInterval(const QString& caption);
// The date the given number of days before the business date (yyyy-MM-dd); a negative number
// looks ahead.
QString revisitDate(const QString& workDate, int days);

// A lookup: the value of sourceColumn in the first row of table whose shownColumn equals value,
// nothing when no row does.
using RevisitLookup = std::function<std::optional<QString>(const QString& table, const QString& shownColumn, const QString& value,
                                                           const QString& sourceColumn)>;
// The term a filter row adds, without its " and ". A LookupSpec (efname of three comma-separated
// parts) left empty adds none, matches nothing when its value finds no row and compares with the
// found value as a literal; any other column is a containment test, also when left empty.
QString revisitFilterTerm(const QString& efname, const QString& table, const QString& value, const RevisitLookup& lookup);

}  // namespace query
