// Amounts written in Chinese capital numerals (大写金额), as receipts and vouchers print them.
#pragma once

#include <QChar>
#include <QString>

namespace common {

// "0" ... "9" to 零 壹 贰 叁 肆 伍 陆 柒 捌 玖; any other character gives an empty text.
QString CapitalDigit(QChar digit);

// The unit of a place value: 10 拾, 100 佰, 1000 仟, 100000000 亿; 1 and 10000 give nothing (万 is
// written once for the whole group), 100000 ... 10000000 give 拾 佰 仟 again.
QString CapitalUnit(qint64 place);

// The amount text in capitals: 1234.56 -> 壹仟贰佰叁拾肆元伍角陆分, 20000 -> 贰万元整. Digits after
// the hundredths are cut, not rounded. Empty or non-numeric text gives 零元整. Beyond the nine places
// the amounts of a document reach, the places above 亿 are written the same way again (壹拾亿元整);
// a negative amount is written with 负 in front.
QString AmountToCapitals(const QString& amount);

}  // namespace common
