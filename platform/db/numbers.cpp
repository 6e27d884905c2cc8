/*
 * Turns doubles and whole numbers into locale-free text and back with std::to_chars and
 * std::from_chars. The parsers trim the text, step over one leading plus and succeed only if the
 * rest is used up; formatReadable goes through both directions to round.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>

namespace db {

QString formatNumber(double value) {
  if (value == 0.0) return QStringLiteral("0");
  if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString formatReadable(double value) {
  if (!std::isfinite(value)) return formatNumber(value);
  // Rounding to 15 digits may give an exponent, which the second pass writes out: 1e+20 becomes
  // 100000000000000000000. The largest double rounds up past the range and fails to parse, so
  // value itself is kept.
  return formatNumber(parseNumber(QString::number(value, 'g', 15)).value_or(value));
}

std::optional<double> parseNumber(const QString& text) {
  const QByteArray s = text.trimmed().toLatin1();
  if (s.isEmpty() || text.trimmed().size() != s.size()) return std::nullopt;
  const char* b = s.constData();
  const char* e = b + s.size();
  // from_chars does not take a leading plus; a sign comes once, so "+-1" is no number.
  if (*b == '+' && ++b != e && *b == '-') return std::nullopt;
  double d = 0;
  auto res = std::from_chars(b, e, d, std::chars_format::general);
  // "12abc" stops at the a, short of e; from_chars accepts "inf" and "nan", so the finite test
  // turns them away.
  if (res.ec != std::errc() || res.ptr != e || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<qint64> parseInteger(const QString& text) {
  const QByteArray s = text.trimmed().toLatin1();
  if (s.isEmpty()) return std::nullopt;
  const char* b = s.constData();
  const char* e = b + s.size();
  // A lone "+" leaves an empty range, which from_chars rejects below.
  if (*b == '+' && ++b != e && *b == '-') return std::nullopt;
  long long v = 0;
  auto res = std::from_chars(b, e, v);
  if (res.ec != std::errc() || res.ptr != e) return std::nullopt;
  return qint64(v);
}

}  // namespace db
