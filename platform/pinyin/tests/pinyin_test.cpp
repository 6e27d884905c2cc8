#include "platform/pinyin/pinyin.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

using pinyin::Text;

namespace {

// As std::string, so that a failure prints the letters.
std::string words(const char* text) { return pinyin::initials(QString::fromUtf8(text)).toStdString(); }
std::string person(const char* text) { return pinyin::initials(QString::fromUtf8(text), Text::PersonName).toStdString(); }

// The rows of a table file as (text, value).
std::vector<std::pair<QString, QString>> rows(const char* path) {
  QFile f(QString::fromUtf8(path));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
  std::vector<std::pair<QString, QString>> out;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() == 2) out.emplace_back(fields[0], fields[1]);
  }
  return out;
}

}  // namespace

// Words clerks type by their everyday reading, where a character alone reads otherwise.
TEST(PinyinInitials, WordsAsClerksTypeThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"长度", "CD"},     {"加长", "JC"},     {"调节", "TJ"},       {"调光", "TG"},
      {"银行", "YH"},     {"音乐", "YY"},     {"便宜", "PY"},       {"弹簧", "TH"},
      {"藏青", "ZQ"},     {"藏蓝", "ZL"},     {"唐晟", "TS"},       {"重庆", "CQ"},
      {"银行卡", "YHK"},  {"调光镜片", "TGJP"},  // a word inside a longer name
      {"长度加长", "CDJC"},                      // two words back to back
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(words(in), out) << in;
}

// Latin letters, digits and signs are kept as typed around the words.
TEST(PinyinInitials, OtherCharactersKept) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABC调光-1.56", "ABCTG-1.56"},
      {"Ray-Ban 藏青 rb3025", "Ray-Ban ZQ rb3025"},
      {"1.67加长（银行）", "1.67JC（YH）"},
      {"长 度", "C D"},  // a blank breaks the word: each character is read alone
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(words(in), out) << in;
}

// A person's first Han character is read as a surname; the same text as words reads otherwise.
TEST(PinyinInitials, SurnamesOfPersons) {
  struct Case {
    const char* name;
    const char* asPerson;
    const char* asWords;
  };
  const Case cases[] = {
      {"曾慧朝", "ZHC", "CHC"}, {"覃超雨", "QCY", "QCY"}, {"单丽", "SL", "DL"},     {"区伟", "OW", "QW"},
      {"解敏", "XM", "JM"},     {"仇刚", "QG", "CG"},     {"翟亮", "ZL", "ZL"},     {"查文", "ZW", "CW"},
      {"朴志", "PZ", "PZ"},     {"尉迟恭", "YCG", "WCG"}, {"长孙无忌", "ZSWJ", "ZSWJ"},
      {"唐晟", "TS", "TS"},     {"晟伟", "CW", "SW"},     // 晟 as a given name and as a surname
      {"张三", "ZS", "ZS"},     // a surname read like the character
      {"VIP曾慧朝", "VIPZHC", "VIPCHC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(person(c.name), c.asPerson) << c.name;
    EXPECT_EQ(words(c.name), c.asWords) << c.name;
  }
}

// Only the first Han character of a name is a surname; the given name never joins it into a word.
TEST(PinyinInitials, GivenNameReadOnItsOwn) {
  EXPECT_EQ(person("曾曾"), "ZC");
  EXPECT_EQ(person("单 单"), "S D");
  EXPECT_EQ(person("长度"), "CD");  // 长 is a surname read chang, not the start of the word
  // 长 of a given name: the word table's reading of the character alone.
  EXPECT_EQ(person("董磊长"), "DLC");
  EXPECT_EQ(person("王银行"), "WYH");
}

// Every row of the shipped word table reads back as written: none is lost in loading.
TEST(PinyinInitials, EveryWordOfTheTable) {
  const auto table = rows(PINYIN_WORDS_TSV);
  ASSERT_GT(table.size(), 40000u);
  int wrong = 0;
  for (const auto& [word, letters] : table) {
    ASSERT_EQ(letters.size(), word.toUcs4().size()) << word.toStdString();
    if (pinyin::initials(word) != letters && ++wrong <= 10) ADD_FAILURE() << word.toStdString();
  }
  EXPECT_EQ(wrong, 0);
}

// Every surname of the table gives the first letters of its syllables.
TEST(PinyinInitials, EverySurnameOfTheTable) {
  const auto table = rows(PINYIN_SURNAMES_TSV);
  ASSERT_GT(table.size(), 30u);
  for (const auto& [surname, syllables] : table) {
    QString letters;
    for (const QString& s : syllables.split(QLatin1Char(' '))) letters += s.front().toUpper();
    EXPECT_EQ(pinyin::initials(surname + QStringLiteral("一"), Text::PersonName), letters + QLatin1Char('Y'))
        << surname.toStdString();
  }
}
