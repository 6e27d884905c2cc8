#include "common/calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace common;

namespace {

QDate d(const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); }

TEST(LunarTable, PublishedSampleRows) {
  using Row = std::array<std::uint8_t, 4>;
  const std::pair<int, Row> rows[] = {
      {1901, {0x0b, 0x52, 0xba, 0x00}}, {2000, {0x19, 0xb2, 0x5b, 0x00}}, {2001, {0x87, 0x6a, 0x57, 0x04}},
      {2033, {0x81, 0xa5, 0x75, 0x0b}}, {2034, {0x0b, 0x52, 0xb6, 0x00}}, {2050, {0x88, 0x2a, 0xd8, 0x03}},
  };
  for (const auto& [year, row] : rows) EXPECT_EQ(LunarYearRow(year), row) << year;
}

TEST(SolarToLunar, Examples) {
  const std::pair<const char*, int> cases[] = {
      {"2000-01-01", 1125}, {"2000-02-05", 101},  {"2023-03-22", -201}, {"2024-09-17", 815},
      {"2034-01-01", -1111}, {"1901-01-01", 1111}, {"2050-12-31", 1118},
      // Dates where the published calendar and an astronomical computation (ICU's) part ways.
      {"1954-02-03", 101},  {"1954-02-02", 1229}, {"2027-02-06", 101},  {"2030-02-03", 101},
      {"2030-02-02", 1230}, {"1987-07-26", -601}, {"1987-08-24", 701},  {"2012-08-17", 701},
      {"2018-11-08", 1001}, {"2033-12-22", -1101}, {"1900-12-31", 0},   {"2051-01-01", 0},
      {"1900-06-15", 0},    {"2051-06-15", 0},
  };
  for (const auto& [date, lunar] : cases) EXPECT_EQ(SolarToLunar(d(date)), lunar) << date;
  EXPECT_EQ(SolarToLunar(QDate()), 0);
}

// Every day from 1901 to 2050 follows the one before it: the next day of the same month, or the
// first day of the following month after a month of 29 or 30 days. This checks the whole table:
// each year's start must continue where the year before ended.
TEST(SolarToLunar, DaysFollowEachOtherThroughTheWholeTable) {
  int previous = SolarToLunar(QDate(kLunarFirstYear, 1, 1));
  int leapMonths = 0;
  for (QDate day = QDate(kLunarFirstYear, 1, 2); day.year() <= kLunarLastYear; day = day.addDays(1)) {
    const int lunar = SolarToLunar(day);
    const int pm = previous / 100, pd = std::abs(previous % 100);
    const int m = lunar / 100, dd = std::abs(lunar % 100);
    if (m == pm) {
      ASSERT_EQ(dd, pd + 1) << day.toString(Qt::ISODate).toStdString();
    } else {
      ASSERT_EQ(dd, 1) << day.toString(Qt::ISODate).toStdString();
      ASSERT_TRUE(pd == 29 || pd == 30) << day.toString(Qt::ISODate).toStdString();
      const int after = std::abs(pm) % 12 + 1;
      ASSERT_TRUE(m == after || (pm > 0 && m == -pm)) << day.toString(Qt::ISODate).toStdString();
      if (m < 0) ++leapMonths;
    }
    previous = lunar;
  }
  // Seven leap months in every 19 years.
  EXPECT_EQ(leapMonths, 55);
}

TEST(LunarTexts, MonthAndDay) {
  struct {
    const char* date;
    const char* month;
    const char* day;
    const char* both;
  } cases[] = {
      {"2024-09-17", "08-", "15", "08-15"},
      {"2023-03-22", "02-", "01", "02-01"},  // a leap month reads as the month it repeats
      {"2000-01-01", "11-", "25", "11-25"},
      {"2051-01-01", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LunarMonthText(d(c.date)), c.month) << c.date;
    EXPECT_EQ(LunarDayText(d(c.date)), c.day) << c.date;
    EXPECT_EQ(LunarDateText(d(c.date)), c.both) << c.date;
  }
}

TEST(DayOfYear, GregorianLeapYears) {
  const std::pair<const char*, int> cases[] = {
      {"2001-01-01", 1}, {"2001-03-01", 60}, {"2000-03-01", 61}, {"2000-12-31", 366}, {"1900-03-01", 60},
  };
  for (const auto& [date, n] : cases) EXPECT_EQ(DayOfYear(d(date)), n) << date;
}

}  // namespace
