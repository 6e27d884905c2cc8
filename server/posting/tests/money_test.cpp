// Amounts typed by the user against sums of doubles.
#include "server/posting/money.h"

#include <gtest/gtest.h>

namespace {

TEST(MoneyTest, SumsOfLineAmountsMatchTheTypedAmountToTheCent) {
  struct Case {
    double sum, typed;
    bool same;
  };
  const Case cases[] = {
      {10.10 + 20.20, 30.30, true},  // 30.299999999999997 in doubles
      {0.1 + 0.2, 0.3, true},
      {1.0, 1.01, false},
      {-10.10 - 20.20, -30.30, true},
      {100.0, 99.99, false},
      {0.0, -0.0, true},
      {1234567.89 + 0.01, 1234567.90, true},
  };
  for (const Case& c : cases) EXPECT_EQ(posting::SameInCents(c.sum, c.typed), c.same) << c.sum << " vs " << c.typed;
  // The doubles themselves differ: only the comparison rounds.
  EXPECT_NE(10.10 + 20.20, 30.30);
  EXPECT_EQ(posting::Cents(10.10 + 20.20), 3030);
}

}  // namespace
