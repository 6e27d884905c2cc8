// The condition language: the grammar, the two fragments and every form a value can take, with texts
// that try to leave their literal, their group or the caller's scope.
#include "client/query/translatecondition.h"
#include "testsupport/qtprint.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using query::ConditionDef;
using query::TranslateCondition;

// Callers write the caption before the column, but the aggregate takes column and table ahead of
// the caption. All of these are QString, so a swapped pair would still compile.
ConditionDef field(int ord, const QString& caption, const QString& efname, const QString& etname = {}) {
  return {ord, efname, etname, caption, "edit", "", "", ""};
}

// Each row sets up one kind of case: A and B are plain columns, S is an aggregate bound for
// HAVING, 客户 goes through the lookup, 颜色 has a column ending in "or", and 大写 shows that SUM in
// capitals stays in WHERE. The ord given first is the key under which the contents are read back
// below.
const QList<ConditionDef> kFields{field(1, "A", "a"),
                                  field(2, "B", "b"),
                                  field(3, "S", "sum(x)"),
                                  field(4, "客户", "name,customer.id,id", "customer"),
                                  field(5, "颜色", "goods.color"),
                                  field(6, "大写", "SUM(y)")};

// The lookup table: customer names to ids; "%" is a real customer name.
std::optional<QString> lookup(const QString& table, const QString& shown, const QString& value, const QString& source) {
  // These checks pin how the 客户 row is taken apart: from "name,customer.id,id" the lookup receives
  // name as the shown column and id as the source, while customer.id is what appears in the
  // fragment.
  EXPECT_EQ(table, "customer");
  EXPECT_EQ(shown, "name");
  EXPECT_EQ(source, "id");
  if (value == "张三") return QString("17");
  // The id itself holds a wildcard, so a test can tell whether escaping reaches the looked-up id
  // and not just the typed text.
  if (value == "%") return QString("a%b");
  // An unknown name is no error: the condition compares with NULL, which matches no row, and ok
  // stays true.
  return std::nullopt;
}

// The expected fragments are compared to the letter, blanks included. Dropping the aggregate
// between A and B, for instance, leaves two blanks in " a=1  and b=3".
TEST(TranslateCondition, ReadsTheGrammarIntoTwoFragments) {
  struct Case {
    const char* name;
    QString text;
    QString where;
    QString having;
  } cases[] = {
      {"empty text", "", "", ""},
      {"number bare", "A [等于] 5", " a=5", ""},
      {"contains and or", "A [包含] 'k' [或者] B [大于] 3", " a like '%k%' or b>3", ""},
      {"group and aggregate", "(A [等于] 1 [或者] B [等于] 2) [并且] S [大于] 10", "( a=1 or b=2) ", " sum(x)>10"},
      {"caption as value compares columns", "A [大于] B", " a>b", ""},
      {"quoted caption compares columns", "A [等于] 'b'", " a=b", ""},
      {"caption case ignored", "a [等于] 1", " a=1", ""},
      {"line breaks and blanks", "\r\n  A \r\n[ 等于 ]\r\n 5 \r\n[ 并且 ]\r\n B [小于] 2", " a=5 and b<2", ""},
      {"no value for is null", "A [为空或为零] [并且] S [为空或为零] ", " a is null  ", " sum(x) is null"},
      {"not null", "A [不为空] ", " a is not null ", ""},
      {"quoted bracket inside stays", "A [等于] 'a(b)'", " a='a(b)'", ""},
      {"plain and aggregate split, join dropped", "A [等于] 1 [或者] S [大于] 2", " a=1 ", " sum(x)>2"},
      {"capitals are no aggregate", "大写 [大于] 1", " SUM(y)>1", ""},
      {"a column ending in or keeps its letters", "A [等于] 颜色 [并且] B [等于] 1", " a=goods.color and b=1", ""},
      {"the last join word wins", "A [等于] 1 [或者] S [大于] 2 [并且] B [等于] 3", " a=1  and b=3", " sum(x)>2 "},
      {"unknown operator appends nothing", "A [约等于] 5", " a5", ""},
      {"lookup found", "客户 [等于] '张三'", " customer.id='17'", ""},
      {"lookup in like", "客户 [包含] '张三'", " customer.id like '%17%'", ""},
      {"lookup not found matches nothing", "客户 [等于] '李四'", " customer.id=NULL", ""},
      {"lookup not found in like matches nothing", "客户 [包含] '李四'", " customer.id like NULL", ""},
      {"decimal and signed numbers", "A [大于] -1.5 [并且] B [小于] .5", " a>-1.5 and b<.5", ""},
  };
  for (const Case& c : cases) {
    const auto t = TranslateCondition(c.text, kFields, lookup);
    EXPECT_TRUE(t.ok) << c.name;
    EXPECT_EQ(t.where, c.where) << c.name;
    EXPECT_EQ(t.having, c.having) << c.name;
  }
}

// Some of these differ by little from accepted texts. "A [不为空]" fails where the same text with a
// blank after it passes, and a group is refused when its members would land in different
// fragments, while a group of A and B joined to S outside it is accepted.
TEST(TranslateCondition, RejectsTextsOutsideTheGrammar) {
  const char* cases[] = {
      "   \r\n ",                      // blanks only
      "A [等于] 5 [并且]",             // ends with a join
      "A [等于] 5 [并且] ",            // join and nothing after
      "X [等于] 5",                    // not a condition field
      "( A [等于] 5)",                 // blank between ( and caption
      "A [等于",                       // no closing bracket
      "A [不为空]",                    // operator at the very end
      "A",                             // no operator
      "(A [等于] 1",                   // group never closed
      "A [等于] 1)",                   // closes what it did not open
      "A [等于] 1) [或者] (B [等于] 2", // escapes the caller's group
      "(A [等于] 1 [或者] S [大于] 2)", // group split over WHERE and HAVING
      "((A [等于] 1))",                // one "(" per condition
  };
  for (const char* text : cases) {
    // The cases are plain UTF-8 char arrays, so they must be decoded for the call but can be
    // printed as they are in the failure message.
    const auto t = TranslateCondition(QString::fromUtf8(text), kFields, lookup);
    EXPECT_FALSE(t.ok) << text;
    // A failed text must give back nothing of what was read before the error: "A [等于] 5 [并且] "
    // already has a complete first condition when it fails.
    EXPECT_TRUE(t.where.isEmpty() && t.having.isEmpty()) << text;
  }
}

// Whatever the user types as a value, it stays a literal, a number, a known column or NULL.
TEST(TranslateCondition, HostileValuesStayLiterals) {
  // The outer quotes are dropped and each quote left inside is doubled, so 'x' or 1=1 --' becomes
  // 'x'' or 1=1 --'. Pairs that are already doubled get no special reading: two quotes become
  // four. Unquoted text that is neither a plain number nor a known caption or column is wrapped as
  // a literal, as 1e5 is.
  struct Case {
    const char* name;
    QString text;
    QString where;
  } cases[] = {
      {"quote ends nothing", "A [等于] 'x' or 1=1 --'", " a='x'' or 1=1 --'"},
      {"bare or 1=1", "A [等于] 1 or 1=1", " a='1 or 1=1'"},
      {"semicolon and statement", "A [等于] 1; drop table goods", " a='1; drop table goods'"},
      {"comment", "A [等于] 1 --", " a='1 --'"},
      {"block comment", "A [等于] 1 /*", " a='1 /*'"},
      {"quote inside contains", "A [包含] 'k'') or (''1'", " a like '%k'''') or (''''1%'"},
      {"bare word is a literal", "A [等于] b2", " a='b2'"},
      {"column-looking word is a literal", "A [等于] store.name", " a='store.name'"},
      {"exponent is no number", "A [等于] 1e5", " a='1e5'"},
      {"full-width digits are no number", "A [等于] ５", " a='５'"},
      {"hex is no number", "A [等于] 0x10", " a='0x10'"},
      {"lone quote", "A [等于] '", " a=''"},
      {"lookup value with a quote is bound", "客户 [等于] '张'' or ''1'='1'", " customer.id=NULL"},
      {"percent stays a pattern", "A [包含] '%'", " a like '%%%'"},
  };
  for (const Case& c : cases) {
    const auto t = TranslateCondition(c.text, kFields, lookup);
    EXPECT_TRUE(t.ok) << c.name;
    EXPECT_EQ(t.where, c.where) << c.name;
    // No row here uses the aggregate S, so anything in HAVING would have come out of the value.
    EXPECT_TRUE(t.having.isEmpty()) << c.name;
  }
}

// With the fourth argument true, %, _ and the backslash itself are escaped, so a_b\c becomes
// a\_b\\c and an escape clause follows. The bare % is escaped but gets no wildcards around it,
// unlike the quoted one. An equals comparison has no patterns and stays as it was.
TEST(TranslateCondition, LiteralWildcardsMatchThemselves) {
  struct Case {
    QString text;
    QString where;
  } cases[] = {
      {"A [包含] '%'", " a like '%\\%%' escape '\\'"},
      {"A [包含] 'a_b\\c'", " a like '%a\\_b\\\\c%' escape '\\'"},
      {"A [包含] %", " a like '\\%' escape '\\'"},
      {"客户 [包含] '%'", " customer.id like '%a\\%b%' escape '\\'"},
      {"A [等于] '%'", " a='%'"},
  };
  for (const Case& c : cases) {
    const auto t = TranslateCondition(c.text, kFields, lookup, true);
    EXPECT_TRUE(t.ok) << c.text.toStdString();
    EXPECT_EQ(t.where, c.where);
  }
}

TEST(TranslateCondition, RecordsEachValueInItsOwnRowAndClearsTheRest) {
  const auto t = TranslateCondition("A [等于] 5 [并且] 客户 [等于] '张三' [并且] B [为空或为零] ", kFields, lookup);
  ASSERT_TRUE(t.ok);
  // The contents hold what was typed, not what went into the fragment: 客户 keeps the name 张三, not
  // the id 17.
  EXPECT_EQ(t.contents.value(1), "5");
  EXPECT_EQ(t.contents.value(4), "张三");
  EXPECT_EQ(t.contents.value(2), "");
  // value() also gives an empty text for a missing entry, so only the size shows that the unused
  // rows are present and cleared.
  EXPECT_EQ(t.contents.size(), kFields.size());
  const auto bad = TranslateCondition("A [等于] 5 [并且] X [等于] 1", kFields, lookup);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.contents.size(), kFields.size());
  // The 5 for A was in the text ahead of the failing X, yet it must not remain after the failure.
  EXPECT_EQ(bad.contents.value(1), "");
}

}  // namespace
