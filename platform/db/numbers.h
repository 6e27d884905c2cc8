// Numbers as text, always in the C locale, as both programs read and write them.
#pragma once

#include <QString>
#include <optional>

namespace db {

// Shortest decimal text that reads back as the same double, never in exponent form: 0.1 -> "0.1",
// 100000 -> "100000", 2.5e-7 -> "0.00000025". Negative zero prints as "0".
QString formatNumber(double value);

// A decimal number typed or stored as text; blanks around it are allowed. Empty, partial
// ("12abc"), infinite and NaN texts give nothing.
std::optional<double> parseNumber(const QString& text);

// A whole number as text ("12", "-3"); anything else, "1.5" included, gives nothing.
std::optional<qint64> parseInteger(const QString& text);

}  // namespace db
