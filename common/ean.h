// EAN goods numbers: the check digit, the test of a stored number, and the conversion that turns a
// goods code into an EAN-8 or EAN-13 number by zeros in front and the check digit at the end. The
// goods lists and the purchase document share it, and the server tests a number before storing it.
#pragma once

#include <QString>

namespace common {

inline const QString kEanDigitsOnly = QStringLiteral("请使用数字进行编码。");
inline const QString kEanSevenOrTwelve =
    QStringLiteral("商品编码只能输入7位或12位，最后一位由系统自动生成，请保证自己输入的前7位或前12位不重码。");

// The GS1 check digit of 7 or 12 digits (weights 3 and 1 from the right, the same digit as 7/9 and
// 9/7 from the left); -1 when the text is empty or not all digits.
int EanCheckDigit(const QString& digits);

// An EAN-8 or EAN-13 number: 8 or 13 digits ending in the check digit of the others.
bool IsEanNumber(const QString& number);

struct EanConversion {
  enum class Outcome {
    Valid,      // already an EAN number: keep it
    Converted,  // number is the new EAN number, to be stored
    Refused,    // message says why; nothing is to be stored
  };
  Outcome outcome = Outcome::Refused;
  QString number;
  QString message;
};

// A goods code shorter than 7 characters is padded with zeros to 7, one of 9 to 11 to 12; 7 and 12
// digits get their check digit; 8 and 13 must carry theirs; 14 and more are refused.
EanConversion ConvertToEan(const QString& code);

}  // namespace common
