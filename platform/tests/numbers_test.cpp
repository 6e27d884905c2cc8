/*
 * Pins down how numbers become text and are read back, independent of locale: formatting never
 * uses an exponent, and malformed text is refused whole instead of being read up to the first bad
 * character.
 */
#include "platform/db/numbers.h"

#include <gtest/gtest.h>

using db::formatNumber;
using db::parseInteger;
using db::parseNumber;

TEST(Numbers, FormatIsShortestDecimalWithoutExponent) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0"},          {-0.0, "0"},          {1.0, "1"},           {-3.0, "-3"},
      {0.1, "0.1"},        {12.35, "12.35"},     {100000.0, "100000"}, {1234567.5, "1234567.5"},
      {2.5e-7, "0.00000025"}, {1e20, "100000000000000000000"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  // Negative zero loses its sign, while 0.1 + 0.2 keeps all 17 digits, as fewer would read back as
  // another double.
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v), QString::fromLatin1(c.text)) << c.v;
}

TEST(Numbers, ParseAcceptsCLocaleDecimalsOnly) {
  EXPECT_EQ(parseNumber("12.5"), 12.5);
  EXPECT_EQ(parseNumber(" -0.25 "), -0.25);
  EXPECT_EQ(parseNumber("+3"), 3.0);
  EXPECT_EQ(parseNumber("1e3"), 1000.0);
  for (const char* bad : {"", " ", "12,5", "12abc", "abc", "inf", "nan", "1.2.3", "１２",
                          "+-1", "-+1", "--1", "++1", "+", "0x10", "1,000"})
    EXPECT_FALSE(parseNumber(QString::fromUtf8(bad))) << bad;
}

TEST(Numbers, ParseIntegerRejectsFractions) {
  EXPECT_EQ(parseInteger("42"), 42);
  EXPECT_EQ(parseInteger(" -7"), -7);
  EXPECT_EQ(parseInteger("999999999999"), 999999999999LL);
  EXPECT_EQ(parseInteger("+8"), 8);
  // 1e3 is refused here though parseNumber takes it; the twenty-digit value exceeds 64 bits and
  // must fail, not wrap.
  for (const char* bad : {"", "1.5", "1e3", "x", "99999999999999999999", "+-1", "-+1", "--1", "++1", "+"}) EXPECT_FALSE(parseInteger(bad)) << bad;
}
