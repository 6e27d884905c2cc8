#include "common/ean.h"

#include <gtest/gtest.h>

using namespace common;

namespace {

using Outcome = EanConversion::Outcome;

struct Case {
  const char* code;
  Outcome outcome;
  const char* result;  // the number kept or made; the message when refused
};

TEST(ConvertToEan, Table) {
  const QString digitsOnly = kEanDigitsOnly, sevenOrTwelve = kEanSevenOrTwelve;
  const Case cases[] = {
      // Short codes: zeros in front to 7, then the EAN-8 check digit.
      {"12345", Outcome::Converted, "00123457"},
      {"123", Outcome::Converted, "00001236"},
      {"", Outcome::Converted, "00000000"},
      {"0012345", Outcome::Converted, "00123457"},
      // An EAN-8 number passes as it is; any other last digit is refused.
      {"00123457", Outcome::Valid, "00123457"},
      {"00123450", Outcome::Refused, "7-or-12"},
      {"00123458", Outcome::Refused, "7-or-12"},
      {"0012345X", Outcome::Refused, "7-or-12"},
      // 12 digits get the 13th; 9 to 11 are padded to 12 first.
      {"690123456789", Outcome::Converted, "6901234567892"},
      {"1234567890", Outcome::Converted, "0012345678905"},
      {"123456789", Outcome::Converted, "0001234567895"},
      // A valid EAN-13 passes; a wrong check digit is refused.
      {"6901234567892", Outcome::Valid, "6901234567892"},
      {"6901234567893", Outcome::Refused, "7-or-12"},
      // Letters among the weighed digits.
      {"AB12345", Outcome::Refused, "digits"},
      {"A12", Outcome::Refused, "digits"},
      {"A012345X", Outcome::Refused, "digits"},
      {"69012345678X", Outcome::Refused, "digits"},
      {"１２３４５６７", Outcome::Refused, "digits"},  // full-width digits are not digits of a barcode
      // 14 characters and more.
      {"12345678901234", Outcome::Refused, "7-or-12"},
      {"ABCDEFGHIJKLMNOP", Outcome::Refused, "7-or-12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const EanConversion r = ConvertToEan(QString::fromUtf8(c.code));
    EXPECT_EQ(r.outcome, c.outcome);
    if (c.outcome == Outcome::Refused) {
      EXPECT_EQ(r.message, QString::fromUtf8(c.result) == "digits" ? digitsOnly : sevenOrTwelve);
      EXPECT_TRUE(r.number.isEmpty());
    } else {
      EXPECT_EQ(r.number, QString::fromUtf8(c.result));
      EXPECT_TRUE(IsEanNumber(r.number));
    }
  }
}

TEST(IsEanNumber, OnlyEightOrThirteenDigitsWithTheirCheckDigit) {
  for (const char* good : {"00123457", "6901234567892", "96385074", "4006381333931"})
    EXPECT_TRUE(IsEanNumber(QString::fromLatin1(good))) << good;
  for (const char* bad : {"0012345", "00123458", "690123456789", "6901234567890", "0001234567", "", "0012345a",
                          "00000000000000"})
    EXPECT_FALSE(IsEanNumber(QString::fromLatin1(bad))) << bad;
  EXPECT_EQ(EanCheckDigit("0000123"), 6);
  EXPECT_EQ(EanCheckDigit("12a"), -1);
}

}  // namespace
