// Days the stock lasts (平均可销天数查询): the sales and stock statements, the figures of one goods
// and the bounds on its days. Pure functions: no window, no connection.
#pragma once

#include <QString>

#include <optional>

namespace query {

// The sums of sold quantity per goods over the four sales types, posted and not reversed, within
// the dates and store given (each left out when empty); the values enter as quoted literals.
QString daysOfStockSalesSql(const QString& from, const QString& to, const QString& store);
// The stock quantity per goods, of one store when one is given.
QString daysOfStockStockSql(const QString& store);

struct StockDays {
  double pjxsnumber = 0;  // sold per day
  double kxdays = 0;      // days the stock lasts: whole days, a part day counting as one; 365 without sales
};
// sold: the goods' sales sum, none when it has no sales row; days: the day count of the period.
StockDays stockDays(double kcnumber, std::optional<double> sold, int days);
// Whether a goods is listed with the lower and upper bounds given. With only a lower bound the
// goods without sales (365) stay; with both they are held to the bounds like any other.
bool keepsStockDays(double kxdays, std::optional<qint64> lower, std::optional<qint64> upper);

}  // namespace query
