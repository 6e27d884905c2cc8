// One rule for amounts: a difference moves its subjects unless it is float noise (Negligible). A sum
// of line amounts compared with an amount the user typed (10.10 + 20.20 against 30.30, 3 x 33.333
// against 100) differs when it differs by more than noise, fractions of a cent included, so that
// "paid in full", "settled" and "balanced" leave the books balanced exactly; a computed amount (a
// cost, a stock value) moves unless it is noise, so that the subjects follow the stock value.
// Amounts stay unrounded. Documents posted before sub-cent differences counted compared typed
// amounts in whole cents (Cents, SameInCents): their reversal reads what they moved from their
// journal (steps.h, MovedDifference).
#pragma once

#include <QtGlobal>

namespace posting {

// The amount in whole cents, rounded half away from zero.
qint64 Cents(double amount);

// Whether two amounts are the same to the cent.
bool SameInCents(double a, double b);

// The float noise of sums of amounts: what the ledger checker allows at its smallest scale
// (ledger::Agree).
inline constexpr double kAmountNoise = 1e-9;

// Whether a computed amount is float noise, and its subject move is skipped.
bool Negligible(double amount);

// Whether two amounts differ by more than float noise.
bool Differ(double a, double b);

}  // namespace posting
