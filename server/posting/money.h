// Two rules for amounts. A sum of line amounts compared with an amount the user typed: in doubles
// 10.10 + 20.20 is not 30.30, so "paid in full", "settled" and "balanced" are decided in whole cents.
// A computed amount (a cost, a stock value, a sum or difference of them) that moves a subject: it
// moves unless it is float noise, fractions of a cent included, so that the subjects follow the stock
// value. Amounts themselves stay unrounded; only the comparisons differ.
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

}  // namespace posting
