// Comparing a sum of line amounts with an amount the user typed. In doubles 10.10 + 20.20 is not
// 30.30, so "paid in full", "settled" and "balanced" are decided in whole cents. Amounts themselves
// stay unrounded; only the comparison rounds.
#pragma once

#include <QtGlobal>

namespace posting {

// The amount in whole cents, rounded half away from zero.
qint64 Cents(double amount);

// Whether two amounts are the same to the cent.
bool SameInCents(double a, double b);

}  // namespace posting
