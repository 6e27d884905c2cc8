// The one cut of a shown figure to a number of decimals (two for amounts): toward zero, never rounded,
// except that a value within kCutNoise of a whole step is that step. Sums such as 422.4 + 211.2 - 633
// store 2.9999999999998863 for 3; cutting the binary noise would show a whole cent one cent low, where
// a real fraction (2.999) is still cut to 2.99. Every window, print and export that cuts uses this.
#pragma once

#include <QString>

#include <algorithm>
#include <cmath>

namespace common {

// Binary noise: a few units in the last place of the amounts a value was summed from. Within 1e-9 of
// a whole step (in the value's own units), or 1e-12 of the value when that is larger, a value is that
// step; a real fraction of a millionth of a cent or more is still cut.
inline constexpr double kCutNoise = 1e-9;
inline constexpr double kCutNoiseRelative = 1e-12;

inline double CutToPlaces(double v, int places) {
  if (!std::isfinite(v)) return v;
  const double f = std::pow(10.0, places);
  const double steps = v * f;
  const double nearest = std::round(steps);
  const double noise = std::max(kCutNoise, kCutNoiseRelative * std::fabs(v)) * f;
  const double cut = std::fabs(steps - nearest) <= noise ? nearest : std::trunc(steps);
  return cut == 0 ? 0.0 : cut / f;  // never "-0"
}

inline double CutToCents(double v) { return CutToPlaces(v, 2); }

// The cut value in the general form: up to 15 significant digits, unpadded ("3", "1.4", "2.99").
inline QString CutCentsText(double v) {
  const double c = CutToCents(v);
  return c == 0 ? QStringLiteral("0") : QString::number(c, 'g', 15);
}

// A number's text cut to two decimals, for callers that hold only the text; a caller that holds the
// number cuts the number (CutCentsText). A text with an exponent that is a number: its value by
// CutToCents ("-3.5527136788005009e-15" shows 0, not "-3.55"). A plain decimal text with one point: its
// value by CutToCents, in the general form, unless the cut value would need an exponent. A text that
// is no number: everything after the second digit behind its point dropped, as the plain cut always
// did. Any other text without exactly one point stays as it is.
inline QString CutCentsOfText(const QString& text) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (ok && text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) return CutCentsText(v);
  if (text.count(QLatin1Char('.')) != 1) return text;
  const QString literal = text.left(text.indexOf(QLatin1Char('.')) + 3);
  if (!ok) return literal;
  const QString cut = CutCentsText(v);
  return cut.contains(QLatin1Char('e')) ? literal : cut;
}

}  // namespace common
