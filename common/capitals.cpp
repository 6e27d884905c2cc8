#include "common/capitals.h"

#include "platform/db/numbers.h"

#include <QRegularExpression>

namespace common {

namespace {

// The integer digits (no leading zeros, possibly empty) and the first two decimals (padded with
// "0") of a plain decimal text; false when the text is no such number.
bool splitDecimal(const QString& text, bool& negative, QString& whole, QString& cents) {
  static const QRegularExpression plain(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?\\z"));
  const auto m = plain.match(text);
  if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty())) return false;
  negative = m.captured(1) == QLatin1String("-");
  whole = m.captured(2);
  while (whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
  cents = QString(m.captured(3) + QStringLiteral("00")).left(2);
  return true;
}

void dropTrailingZero(QString& r) {
  if (r.endsWith(QStringLiteral("零"))) r.chop(1);
}

// The places of one group of at most nine digits, from 亿 down to the ones, appended to r.
// Places above the first one given are skipped (the eight places below a 亿 written before).
void writeNine(QString& r, const QString& digits, int first = 0) {
  const QString d = digits.rightJustified(9, QLatin1Char('0'));
  qint64 place = 100000000;
  for (int i = 0; i < first; ++i) place /= 10;
  for (int i = first; i < 9; ++i, place /= 10) {
    const QChar c = d.at(i);
    if (c != QLatin1Char('0')) {
      r += CapitalDigit(c) + CapitalUnit(place);
    } else if (!r.isEmpty() && !r.endsWith(QStringLiteral("零"))) {
      r += QStringLiteral("零");
    }
    // The 万 of the group 千万 ... 万, once, when any of those places is set.
    if (place == 10000 && d.mid(1, 4) != QLatin1String("0000")) {
      dropTrailingZero(r);
      r += QStringLiteral("万");
    }
  }
}

// Digits of any length: the part above 亿 is written as a number of its own followed by 亿.
QString writeWhole(const QString& digits) {
  QString r;
  if (digits.size() > 9) {
    r = writeWhole(digits.left(digits.size() - 8));
    r += QStringLiteral("亿");
    writeNine(r, digits.right(8), 1);
  } else {
    writeNine(r, digits);
  }
  dropTrailingZero(r);
  return r;
}

}  // namespace

QString CapitalDigit(QChar digit) {
  static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
  if (digit < QLatin1Char('0') || digit > QLatin1Char('9')) return {};
  return digits.at(digit.unicode() - '0');
}

QString CapitalUnit(qint64 place) {
  switch (place) {
    case 10: case 100000: return QStringLiteral("拾");
    case 100: case 1000000: return QStringLiteral("佰");
    case 1000: case 10000000: return QStringLiteral("仟");
    case 100000000: return QStringLiteral("亿");
    default: return {};
  }
}

QString AmountToCapitals(const QString& amount) {
  const QString zero = QStringLiteral("零元整");
  const QString text = amount.trimmed();
  bool negative = false;
  QString whole, cents;
  if (!splitDecimal(text, negative, whole, cents)) {
    // Other number forms (an exponent) are read as numbers and written out plainly first.
    const auto n = db::parseNumber(text);
    if (!n || !splitDecimal(db::formatNumber(*n), negative, whole, cents)) return zero;
  }
  QString r = writeWhole(whole);
  if (!r.isEmpty()) r += QStringLiteral("元");
  if (cents != QLatin1String("00")) {
    r += cents.at(0) != QLatin1Char('0') ? CapitalDigit(cents.at(0)) + QStringLiteral("角") : QStringLiteral("零");
    if (cents.at(1) != QLatin1Char('0')) r += CapitalDigit(cents.at(1)) + QStringLiteral("分");
  } else {
    r = r.isEmpty() ? zero : r + QStringLiteral("整");
  }
  if (negative && r != zero) r.prepend(QStringLiteral("负"));
  return r;
}

}  // namespace common
