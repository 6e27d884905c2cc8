/*
 * Pins the exact wording of the text formats and the reply texts, and what their readers make of
 * irregular input. Most cases set a literal text against its parsed form, and some build a text
 * and read it back. The cases lean on the edges: empty text, a separator at the end, a separator
 * inside a value and repeated names. Because literals are compared, a change to a separator fails
 * here even if building and reading still agree with each other.
 */
#include "common/replies.h"
#include "common/textformats.h"

#include <gtest/gtest.h>

using namespace common;

namespace {

TEST(RecordText, BuildsItemsInOrder) {
  EXPECT_EQ(BuildRecordText({{"name", "钛架"}, {"jhprice", "12.5"}, {"memo", ""}}),
            QString::fromUtf8("name=^=钛架|^|jhprice=^=12.5|^|memo=^="));
  EXPECT_EQ(BuildRecordText({}), "");
}

TEST(RecordText, ReadsOnlyItemsOfTwoParts) {
  // The longest case splits at "|^|" into a=^=1, bad, b=^=2, an empty piece and a=^=3. The second
  // and fourth have no name and value and drop out, while the repeated name a is kept twice.
  struct {
    const char* text;
    TextItems items;
  } cases[] = {
      {"", {}},
      {"name=^=a", {{"name", "a"}}},
      {"name=^=", {{"name", ""}}},
      {"name", {}},                         // no value separator
      {"a=^=b=^=c", {}},                    // three parts
      {"=^=v", {{"", "v"}}},
      {"a=^=1|^|bad|^|b=^=2|^||^|a=^=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"p=^=x|y", {{"p", "x|y"}}},          // "|" alone is no field separator
  };
  // The input text is streamed so that a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(ReadRecordText(QString::fromUtf8(c.text)), c.items) << c.text;
}

TEST(RecordListText, EveryPieceIsARecord) {
  // Empty text means no records, so a list holding one empty record does not survive a round trip:
  // it builds "" and reads back as an empty list.
  EXPECT_EQ(ReadRecordListText(""), QStringList());
  EXPECT_EQ(ReadRecordListText("a=^=1"), QStringList({"a=^=1"}));
  EXPECT_EQ(ReadRecordListText("a=^=1&^&a=^=2&^&"), QStringList({"a=^=1", "a=^=2", ""}));
  EXPECT_EQ(ReadRecordListText("&^&"), QStringList({"", ""}));
  const QStringList lines{"a=^=1|^|b=^=2", "a=^=3"};
  EXPECT_EQ(ReadRecordListText(BuildRecordListText(lines)), lines);
}

TEST(PipeText, PositionsKeepEmptyValues) {
  EXPECT_EQ(ReadPipeText("进货单|12|审核|"), QStringList({"进货单", "12", "审核", ""}));
  EXPECT_EQ(ReadPipeText("a|b|c").size(), 3);
  // A value holding "|" becomes two positions: the format has no escape.
  EXPECT_EQ(ReadPipeText(BuildPipeText({"x|y", "z"})), QStringList({"x", "y", "z"}));
  // A character is never split: 珅 (whose GBK trail byte is "|") stays whole.
  EXPECT_EQ(ReadPipeText(QString::fromUtf8("和珅|2")), QStringList({QString::fromUtf8("和珅"), "2"}));
}

TEST(NameValueText, LookupIgnoresCaseAndFirstWins) {
  // Five of the six pieces become items, novalue being dropped. Both a and A find the value 1; a=2
  // stays in items() but no lookup by name reaches it.
  const NameValueText t("A=1|a=2|b=x=y|novalue|c=|=lonely");
  struct {
    const char* name;
    const char* value;
    // Separates an empty value from an absent name: c and novalue both give empty text, and only
    // contains() tells them apart.
    bool present;
  } cases[] = {
      {"a", "1", true}, {"A", "1", true}, {"b", "x=y", true}, {"B", "x=y", true},
      {"c", "", true},  {"novalue", "", false}, {"missing", "", false}, {"", "lonely", true},
  };
  for (const auto& c : cases) {
    // Qt treats a null and an empty QString as equal, so the QString() returned for a missing name
    // matches the "" in the table.
    EXPECT_EQ(t.value(c.name), QString(c.value)) << c.name;
    EXPECT_EQ(t.contains(c.name), c.present) << c.name;
  }
  EXPECT_EQ(NameValueText("").items().size(), 0);
}

TEST(NameValueText, ChineseNamesAndRoundTrip) {
  const TextItems items{{"操作员", "超级用户"}, {"日期", "2024-05-01"}};
  const NameValueText t(NameValueText::build(items));
  EXPECT_EQ(t.items(), items);
  EXPECT_EQ(t.value("日期"), "2024-05-01");
}

TEST(Replies, StatusAndIdAreExact) {
  EXPECT_EQ(reply::Status(true), "true");
  EXPECT_EQ(reply::Status(false), "false");
  EXPECT_TRUE(reply::IsTrue("true"));
  EXPECT_FALSE(reply::IsTrue("True"));
  EXPECT_FALSE(reply::IsTrue("true "));
  EXPECT_EQ(reply::Id(42), "42");
  EXPECT_EQ(reply::ReadId("42"), 42);
  // The failure reply "false" is no number, so it reads as no id instead of as 0.
  EXPECT_EQ(reply::ReadId("false"), std::nullopt);
  EXPECT_EQ(reply::ReadId(""), std::nullopt);
  EXPECT_EQ(reply::ReadId("1.5"), std::nullopt);
}

TEST(Replies, ListsAndLogin) {
  // A message list puts "|" before every message, the first included, whereas the name list below
  // only puts it between names.
  EXPECT_EQ(reply::MessageList({"库存不足", "期间已结"}), QString::fromUtf8("|库存不足|期间已结"));
  EXPECT_EQ(reply::ReadMessageList(QString::fromUtf8("|库存不足|期间已结")),
            QStringList({QString::fromUtf8("库存不足"), QString::fromUtf8("期间已结")}));
  EXPECT_EQ(reply::NameList({"darevar", "分店"}), QString::fromUtf8("darevar|分店"));
  EXPECT_EQ(reply::ReadNameList(""), QStringList());
  EXPECT_EQ(reply::ReadNameList("a|b"), QStringList({"a", "b"}));
  const auto login = reply::ReadLogin(reply::LoginText({"darevar", "总店"}));
  // This must be an ASSERT: the lines below dereference login, which is undefined for an empty
  // optional.
  ASSERT_TRUE(login);
  EXPECT_EQ(login->databaseFile, "darevar");
  EXPECT_EQ(login->accountSetName, QString::fromUtf8("总店"));
  EXPECT_FALSE(reply::ReadLogin("false"));
  EXPECT_EQ(reply::News(7), "7");
  EXPECT_EQ(reply::News(std::nullopt), "false");
}

}  // namespace
