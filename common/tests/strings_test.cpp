#include "common/strings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace common;

namespace {

struct SplitCase {
  const char* text;
  const char* separator;
  QStringList pieces;
};

TEST(SplitString, Cases) {
  const SplitCase cases[] = {
      {"", "|", {}},
      {"abc", "|", {"abc"}},
      {"abc", "", {"abc"}},
      {"a|b|", "|", {"a", "b", ""}},
      {"|a", "|", {"", "a"}},
      {"a||b", "|", {"a", "", "b"}},
      {"|", "|", {"", ""}},
      {"a=^=b=^=c", "=^=", {"a", "b", "c"}},
      {"x|^|y", "|^|", {"x", "y"}},
      {"aXbxc", "x", {"aXb", "c"}},  // case respected
      // Characters, not bytes: 珅's GBK trail byte is the byte of "|", yet it does not split.
      {"和珅|1", "|", {"和珅", "1"}},
      {"钛架|^|镜片", "|^|", {"钛架", "镜片"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitString(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)), c.pieces) << c.text;
}

TEST(ReplaceAll, Cases) {
  struct {
    const char* text;
    const char* oldText;
    const char* newText;
    const char* result;
  } cases[] = {
      {"", "a", "b", ""},
      {"abc", "", "x", "abc"},
      {"aAa", "a", "b", "bAb"},
      {"aaa", "aa", "a", "aa"},  // left to right, the replacement is not searched again
      {"ab", "b", "bb", "abb"},
      {"镜片-镜片", "镜片", "镜架", "镜架-镜架"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceAll(QString::fromUtf8(c.text), QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)),
              QString::fromUtf8(c.result))
        << c.text;
}

TEST(FormatTwoDecimals, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"5", "5.00"},   {"5.1", "5.10"},   {"5.129", "5.12"}, {"5.999", "5.99"},  // cut, not rounded
      {"-3.5", "-3.50"}, {"5.12", "5.12"}, {"5.", "5."},       {"", ""},
      {"1.2.3", "1.2.3"}, {".5", ".50"},   {"0", "0.00"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(FormatTwoDecimals(in), QString(out)) << in;
}

TEST(GetPinyinInitials, Cases) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"钛架", "TJ"},
      {"李四", "LS"},
      {"顾客甲", "GKJ"},
      {"阿", "A"},     // tone marks do not reach the initials
      {"绿", "L"},     // nor does ü
      {"Ray-Ban 雷朋 RB3025", "Ray-Ban LP RB3025"},  // other characters kept as they are
      {"和珅，（甲）", "HS，（J）"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(GetPinyinInitials(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(GetPinyinInitials, KeepsAtMost101Characters) {
  EXPECT_EQ(GetPinyinInitials(QString(150, QChar(u'李'))), QString(101, QLatin1Char('L')));
  EXPECT_EQ(GetPinyinInitials(QString(101, QChar(u'李'))).size(), 101);
  // Words are read over the whole text before the cut, which may fall inside a word.
  EXPECT_EQ(GetPinyinInitials(QString::fromUtf8("银行").repeated(60)), QStringLiteral("YH").repeated(50) + "Y");
  EXPECT_EQ(GetPinyinInitials(QChar(u'曾') + QString(120, QChar(u'李')), pinyin::Text::PersonName),
            QLatin1Char('Z') + QString(100, QLatin1Char('L')));
  // A character outside the basic plane counts once and is never cut in half.
  const QString wide = QString(100, QLatin1Char('a')) + QString::fromUtf8("😀😀");
  EXPECT_EQ(GetPinyinInitials(wide), QString(100, QLatin1Char('a')) + QString::fromUtf8("😀"));
}

TEST(GetPinyinInitials, SameResultFromSeveralThreads) {
  QString results[4];
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r] { r = GetPinyinInitials(QString::fromUtf8("零售客户")); });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, "LSKH");
}

QString chinese(int n) { return QString(n, QChar(u'镜')); }

TEST(SplitSmsText, Cases) {
  struct {
    QString text;
    QList<int> partLengths;
  } cases[] = {
      {"", {}},
      {"\r\n\r\n", {}},
      {"ab", {2}},
      {chinese(61), {61}},
      {chinese(62), {62}},
      {chinese(63), {62, 1}},
      {chinese(124), {62, 62}},
      {chinese(130), {62, 62, 6}},
      {QString(60, QLatin1Char('a')) + chinese(3), {62, 1}},
      {chinese(31) + "\r\n" + chinese(31), {62}},  // CR LF pairs do not count
  };
  for (const auto& c : cases) {
    QStringList parts;
    SplitSmsText(c.text, parts);
    QList<int> lengths;
    for (const QString& p : parts) lengths.append(SmsTextLength(p));
    EXPECT_EQ(lengths, c.partLengths) << c.text.size();
    EXPECT_EQ(parts.join(QString()), QString(c.text).remove("\r\n"));
  }
}

TEST(SplitSmsText, AppendsWithoutClearing) {
  QStringList parts{"earlier"};
  SplitSmsText("hi", parts);
  EXPECT_EQ(parts, QStringList({"earlier", "hi"}));
}

TEST(SmsTextLength, Cases) {
  const std::pair<QString, int> cases[] = {
      {"", 0},
      {QString::fromUtf8("ab\r\n镜"), 3},
      {"\r\n", 0},
      {"a\nb\r", 4},  // only CR LF pairs are removed
      {chinese(70), 70},
      {QString::fromUtf8("😀"), 1},
  };
  for (const auto& [text, n] : cases) EXPECT_EQ(SmsTextLength(text), n) << text.toStdString();
}

}  // namespace
