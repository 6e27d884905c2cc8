// 销售月报查询: the server answers one row per day; the window adds the days up by month.
#pragma once

#include "platform/transport/client.h"

namespace query {

// The days (fields rq, xsnumber, xsje, xscb and xsml, found by name) summed per month, in month
// order, as the fields yf, yf, xsnumber, xsje, xscb, xsml. Months are keyed by year and month, so a
// period that reaches the same month of two years gives two rows; the label is the two month digits
// while every row lies within one year, "yyyy-mm" otherwise.
transport::OpenResult sumByMonth(const transport::OpenResult& days);

}  // namespace query
