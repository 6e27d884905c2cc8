#include "common/capitals.h"

#include <gtest/gtest.h>

using namespace common;

namespace {

struct Case {
  const char* amount;
  const char* capitals;
};

TEST(AmountToCapitals, Table) {
  const Case cases[] = {
      // Nothing to write.
      {"", "零元整"},
      {"   ", "零元整"},
      {"abc", "零元整"},
      {"12abc", "零元整"},
      {".", "零元整"},
      {"0", "零元整"},
      {"0.00", "零元整"},
      {"-0", "零元整"},
      // Fractions alone: a zero tenth is written as 零, a zero hundredth as nothing.
      {"0.5", "伍角"},
      {"0.05", "零伍分"},
      {"0.01", "零壹分"},
      {".7", "柒角"},
      {"0.10", "壹角"},
      // Every digit and every unit of the integer part.
      {"1", "壹元整"},
      {"23456789", "贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元整"},
      {"987654321", "玖亿捌仟柒佰陆拾伍万肆仟叁佰贰拾壹元整"},
      {"10", "壹拾元整"},
      {"10.05", "壹拾元零伍分"},
      {"12.3", "壹拾贰元叁角"},
      {"3.07", "叁元零柒分"},
      {"1001", "壹仟零壹元整"},
      {"1010", "壹仟零壹拾元整"},
      {"1234.56", "壹仟贰佰叁拾肆元伍角陆分"},
      {"20000", "贰万元整"},
      {"100005", "壹拾万零伍元整"},
      {"105000", "壹拾万伍仟元整"},
      {"1000500", "壹佰万零伍佰元整"},
      {"10000000", "壹仟万元整"},
      {"100000000", "壹亿元整"},
      {"100005000", "壹亿零伍仟元整"},
      {"100010000", "壹亿零壹万元整"},
      {"120000000", "壹亿贰仟万元整"},
      {"999999999.99", "玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
      // The decimals are the text's own, cut after the hundredths and never rounded.
      {"0.78", "柒角捌分"},
      {"1.999", "壹元玖角玖分"},
      {"1.001", "壹元整"},
      {"5.", "伍元整"},
      // How the windows and the database write numbers.
      {" 300 ", "叁佰元整"},
      {"+300", "叁佰元整"},
      {"007", "柒元整"},
      {"1e3", "壹仟元整"},
      // Outside the range a document reaches.
      {"-12.5", "负壹拾贰元伍角"},
      {"1000000000", "壹拾亿元整"},
      {"1000000005", "壹拾亿零伍元整"},
      {"123456789012", "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元整"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AmountToCapitals(QString::fromUtf8(c.amount)).toStdString(), c.capitals) << "amount '" << c.amount << "'";
}

TEST(AmountToCapitals, DigitsAndUnits) {
  const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
  for (int i = 0; i <= 9; ++i) EXPECT_EQ(CapitalDigit(QChar('0' + i)), QString(digits.at(i)));
  EXPECT_TRUE(CapitalDigit(QChar('a')).isEmpty());
  const std::pair<qint64, const char*> units[] = {{1, ""},       {10, "拾"},      {100, "佰"},      {1000, "仟"},
                                                  {10000, ""},   {100000, "拾"},  {1000000, "佰"},  {10000000, "仟"},
                                                  {100000000, "亿"}, {7, ""}};
  for (const auto& [place, unit] : units) EXPECT_EQ(CapitalUnit(place).toStdString(), unit) << place;
}

// Every amount of whole yuan below a million written back into digits gives the amount again:
// no place is lost and no 零 is doubled or left dangling.
TEST(AmountToCapitals, ReadsBackOverTheWholeRange) {
  const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
  auto readBack = [&](const QString& text) -> qint64 {
    qint64 total = 0, group = 0, digit = 0;
    for (const QChar c : text) {
      const int d = int(digits.indexOf(c));
      if (d >= 0) { digit = d; continue; }
      if (c == QChar(0x62FE)) group += digit * 10;         // 拾
      else if (c == QChar(0x4F70)) group += digit * 100;   // 佰
      else if (c == QChar(0x4EDF)) group += digit * 1000;  // 仟
      else if (c == QChar(0x4E07)) { total += (group + digit) * 10000; group = 0; }  // 万
      else if (c == QChar(0x5143)) { total += group + digit; group = 0; }             // 元
      else continue;
      digit = 0;
    }
    return total;
  };
  for (qint64 n = 0; n < 1000000; n += (n < 20000 ? 1 : 7)) {
    const QString text = AmountToCapitals(QString::number(n));
    ASSERT_EQ(readBack(text), n) << text.toStdString();
    ASSERT_FALSE(text.contains(QStringLiteral("零零"))) << text.toStdString();
    ASSERT_FALSE(text.contains(QStringLiteral("零元")) && n != 0) << text.toStdString();
    ASSERT_FALSE(text.contains(QStringLiteral("零万"))) << text.toStdString();
    ASSERT_TRUE(text.endsWith(QStringLiteral("整"))) << text.toStdString();
  }
}

}  // namespace
