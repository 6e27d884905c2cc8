/*
 * Compares amounts on two scales, whole cents and float noise; a gap of exactly kAmountNoise still
 * counts as noise.
 */
#include "money.h"

#include <cmath>

namespace posting {

qint64 Cents(double amount) { return std::llround(amount * 100.0); }

bool SameInCents(double a, double b) { return Cents(a) == Cents(b); }

bool Negligible(double amount) { return std::fabs(amount) <= kAmountNoise; }

bool Differ(double a, double b) { return !Negligible(a - b); }

}  // namespace posting
