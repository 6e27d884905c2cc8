// Numbers as text, always in the C locale, as both programs read and write them.
#pragma once

#include <QString>
#include <optional>

namespace db {

// Shortest decimal text that reads back as the same double, never in exponent form: 0.1 -> "0.1",
// 100000 -> "100000", 2.5e-7 -> "0.00000025". Negative zero prints as "0".
QString formatNumber(double value);
// The number as a user reads it: at most 15 significant digits, C locale, no exponent (3 x 10.10
// reads 30.3, not 30.299999999999997). For display only; storage and the wire keep formatNumber.
QString formatReadable(double value);

// A decimal number typed or stored as text; blanks around it are allowed. Empty, partial
// ("12abc"), infinite and NaN texts give nothing.
std::optional<double> parseNumber(const QString& text);

// A whole number as text ("12", "-3"); anything else, "1.5" included, gives nothing.
std::optional<qint64> parseInteger(const QString& text);

}  // namespace db
