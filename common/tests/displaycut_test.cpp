#include "common/displaycut.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Sums stored with binary noise show the whole cent they are; a real fraction is still cut, never
// rounded; nothing shows as "-0".
TEST(DisplayCut, NoiseIsTheWholeCentAndFractionsAreCut) {
  struct Row {
    double value;
    const char* shown;
  };
  const Row rows[] = {
      {2.9999999999998863, "3"},   {1.3999999999998636, "1.4"}, {12.499999999999773, "12.5"}, {422.4 + 211.2 - 633, "0.6"},
      {2.999, "2.99"},             {-2.999, "-2.99"},           {-0.0000000001, "0"},          {0.0000000001, "0"},
      {2.3, "2.3"},                {0.29, "0.29"},              {-0.29, "-0.29"},              {100.004, "100"},
      {99.996, "99.99"},           {-1.3999999999998636, "-1.4"}, {0.009999999999999, "0.01"}, {1234567.891, "1234567.89"},
      {0, "0"},                    {-0.0, "0"},                 {2.5e16, "2.5e+16"},
  };
  for (const Row& r : rows) EXPECT_EQ(common::CutCentsText(r.value), QString::fromLatin1(r.shown)) << r.value;
  EXPECT_EQ(common::CutToPlaces(33.3333, 3), 33.333);
  EXPECT_EQ(common::CutToPlaces(2.9999999999998863, 0), 3);
  EXPECT_EQ(common::CutToPlaces(2.999, 0), 2);
  EXPECT_FALSE(std::signbit(common::CutToCents(-0.001)));
}

// The texts the windows cut: numbers by their value, exponent texts included (a sum that is 0 with
// binary noise shows 0, not the digits before its exponent); a text that is no number keeps the
// literal cut.
TEST(DisplayCut, TextsOfNumbers) {
  const std::pair<const char*, const char*> rows[] = {
      {"2.9999999999998863", "3"},       {"1.3999999999998636", "1.4"}, {"2.999", "2.99"},     {"-0.0000000001", "0"},
      {"12.3456", "12.34"},              {"-0.129", "-0.12"},           {"12.3", "12.3"},      {"12", "12"},
      {"-3.5527136788005009e-15", "0"},  {"5.55e-17", "0"},             {"-1.42e-14", "0"},    {"1.5e-05", "0"},
      {"1.5e-06", "0"},                  {"1.23e+05", "123000"},        {"-1.23456E+02", "-123.45"}, {"1e-05", "0"},
      {"1e+20", "1e+20"},                {"abc.defg", "abc.de"},        {"1.2.3", "1.2.3"},    {"1.5e-0x", "1.5e"},
  };
  for (const auto& [text, shown] : rows) EXPECT_EQ(common::CutCentsOfText(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;
}

}  // namespace
