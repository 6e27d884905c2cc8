/*
 * Computes EAN check digits, tests numbers against them and completes goods codes. The test and
 * the conversion both split off a final digit and compare it with what EanCheckDigit makes of the
 * rest. They rely on its -1 to recognise text that is not all digits.
 */
#include "ean.h"

namespace common {

namespace {

bool allDigits(const QString& text) {
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return !text.isEmpty();
}

EanConversion refused(const QString& message) { return {EanConversion::Outcome::Refused, {}, message}; }

}  // namespace

int EanCheckDigit(const QString& digits) {
  if (!allDigits(digits)) return -1;
  // Counted from the right, 1234567 sums to 3*(7+5+3+1) + (6+4+2) = 60; the outer % 10 turns the
  // resulting 10 into 0.
  int sum = 0;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    const int d = digits[digits.size() - 1 - i].digitValue();
    sum += i % 2 == 0 ? 3 * d : d;
  }
  return (10 - sum % 10) % 10;
}

bool IsEanNumber(const QString& number) {
  if (number.size() != 8 && number.size() != 13) return false;
  const int check = EanCheckDigit(number.left(number.size() - 1));
  return check >= 0 && number.back() == QChar(QLatin1Char(char('0' + check)));
}

EanConversion ConvertToEan(const QString& code) {
  QString number = code;
  if (number.size() < 7) number = number.rightJustified(7, QLatin1Char('0'));
  else if (number.size() >= 9 && number.size() <= 11) number = number.rightJustified(12, QLatin1Char('0'));
  if (number.size() > 13) return refused(kEanSevenOrTwelve);
  // The size is now 7, 8, 12 or 13; at 8 and 13 the last character is left out of the weighing.
  const qsizetype weighed = number.size() == 8 || number.size() == 13 ? number.size() - 1 : number.size();
  const int check = EanCheckDigit(number.left(weighed));
  if (check < 0) return refused(kEanDigitsOnly);
  if (weighed < number.size()) {
    // A letter in last place ends here too, as a mismatch, since the digit test above did not
    // cover it.
    if (number.back() != QChar(QLatin1Char(char('0' + check)))) return refused(kEanSevenOrTwelve);
    return {EanConversion::Outcome::Valid, number, {}};
  }
  return {EanConversion::Outcome::Converted, number + QChar(QLatin1Char(char('0' + check))), {}};
}

}  // namespace common
