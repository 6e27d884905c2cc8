// 销售月报查询 adds the days of its result up by month on the client.
#include "client/query/monthreport.h"

#include <gtest/gtest.h>

namespace {

transport::OpenResult days(const QList<QVariantList>& rows) {
  transport::OpenResult r;
  r.columns = {{"rq", "TEXT"}, {"xsnumber", "REAL"}, {"xsje", "REAL"}, {"xscb", "REAL"}, {"xsml", "REAL"}};
  r.rows = rows;
  return r;
}

QStringList texts(const transport::OpenResult& r) {
  QStringList out;
  for (const QVariantList& row : r.rows) {
    QStringList cells;
    for (const QVariant& v : row) cells << v.toString();
    out << cells.join('|');
  }
  return out;
}

TEST(SumByMonth, OneRowPerMonthWithThatMonthsSums) {
  // Days out of order, a return day with negative figures, two months of one year.
  const auto r = query::sumByMonth(days({{"2024-04-02", 1, 100, 40, 60},
                                         {"2024-03-04", 3, 500, 200, 300},
                                         {"2024-03-20", -1, -100, -40, -60},
                                         {"2024-04-30", 2, 50.5, 20, 30.5}}));
  ASSERT_EQ(r.columns.size(), 6);
  EXPECT_EQ(r.columns.at(3).name, "xsje");
  EXPECT_EQ(r.columns.at(5).name, "xsml");
  EXPECT_EQ(texts(r), (QStringList{"03|03|2|400|160|240", "04|04|3|150.5|60|90.5"}));
  EXPECT_TRUE(query::sumByMonth(days({})).rows.isEmpty());
}

// The same month of two years stays two rows, keyed and labelled by year and month.
TEST(SumByMonth, SameMonthOfTwoYearsGivesTwoRows) {
  const auto r = query::sumByMonth(days({{"2024-03-31", 1, 20, 5, 15}, {"2023-03-01", 2, 10, 4, 6}, {"2023-12-05", 1, 1, 1, 0}}));
  EXPECT_EQ(texts(r), (QStringList{"2023-03|2023-03|2|10|4|6", "2023-12|2023-12|1|1|1|0", "2024-03|2024-03|1|20|5|15"}));
}

}  // namespace
