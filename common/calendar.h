// The Chinese lunar calendar for 1901 to 2050, used to find customers whose lunar birthday is today.
#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>

namespace common {

inline constexpr int kLunarFirstYear = 1901;
inline constexpr int kLunarLastYear = 2050;

// The table row of a Gregorian year (kLunarFirstYear..kLunarLastYear): byte 0 = bit 7 set when the
// month in progress on 1 January is the 12th (else the 11th), bits 0-6 the day of that month on
// 1 January; bytes 1-2 = a 16-bit number whose bit 15 - i is set when month i of the run is 30 days
// long (29 otherwise); byte 3 = the month followed by a leap month in the run, 0 for none.
std::array<std::uint8_t, 4> LunarYearRow(int year);

// 1 for 1 January.
int DayOfYear(const QDate& date);

// The lunar date as month * 100 + day, negative in a leap month (month * 100 - day); 0 outside
// 1901 to 2050 and for an invalid date.
int SolarToLunar(const QDate& date);

// "MM-" for the lunar month (a leap month gives the month it repeats); empty outside the table.
QString LunarMonthText(const QDate& date);
// "DD" for the lunar day; empty outside the table.
QString LunarDayText(const QDate& date);
// "MM-DD", the form of the customers' lunar birthdays (nlsr); empty outside the table.
QString LunarDateText(const QDate& date);

}  // namespace common
