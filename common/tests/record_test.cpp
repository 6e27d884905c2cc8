/*
 * Exercises record text, a string of name=^=value items joined by |^|, by applying it to rows of a
 * small goods table and by inserting, loading and updating such rows. Each test has its own
 * database file and starts from a row whose columns are null. Applying text changes only the row
 * in memory; the table sees the values once insert or update is called.
 */
#include "common/record.h"
#include "common/textformats.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

using namespace common;

namespace {

class RecordTest : public ::testing::Test {
 protected:
  // Must stay above the connection: its path is needed to open the file, and members are destroyed
  // in reverse order, so the connection goes first.
  testsupport::TempDir dir;
  db::Connection c{dir.file("a.gdb"), db::OpenMode::Create};

  void SetUp() override {
    c.execScript(
        "CREATE TABLE goods (id INTEGER, number VARCHAR(20), name VARCHAR(60), jhprice DOUBLE PRECISION, "
        "kcnumber NUMERIC(15,4), storeid INTEGER, memo TEXT)");
  }
  RecordRow fresh() { return RecordRow::newRow(c, "goods"); }
};

TEST_F(RecordTest, AppliesKnownFieldsIgnoringCaseAndUnknownNames) {
  RecordRow row = fresh();
  ApplyRecordText(row, BuildRecordText({{"name", "钛架"}, {"jhprice", "12.5"}, {"nosuch", "1"}, {"NUMBER", "007"}}));
  EXPECT_EQ(row.value("name"), QString::fromUtf8("钛架"));
  EXPECT_EQ(row.value("jhprice"), 12.5);
  EXPECT_EQ(row.value("number"), "007");  // a text column takes the text unchanged
  EXPECT_TRUE(row.isNull("storeid"));     // not named: keeps its value
  EXPECT_FALSE(row.has("nosuch"));
}

TEST_F(RecordTest, ItemsThatAreNotNameAndValueAreSkipped) {
  RecordRow row = fresh();
  // An item counts only when =^= splits it into exactly two pieces: name=^=a=^=b gives three and
  // memo one, so both columns stay null.
  ApplyRecordText(row, "name=^=a=^=b|^|memo|^|number=^=|^|storeid=^=3|^|storeid=^=4");
  EXPECT_TRUE(row.isNull("name"));
  EXPECT_TRUE(row.isNull("memo"));
  EXPECT_EQ(row.value("number"), "");  // "number=^=" is a name and an empty value
  EXPECT_EQ(row.value("storeid"), qint64(4));  // the later item wins
}

TEST_F(RecordTest, ConversionFailuresFailTheCallAndLeaveTheRow) {
  // The column's type decides: 1e2 suits jhprice but 1.5 does not suit the integer storeid, and an
  // empty value fails for numbers yet suits the text column memo.
  struct {
    const char* item;
    bool fails;
  } cases[] = {
      {"jhprice=^=", true},      {"jhprice=^=abc", true},  {"jhprice=^=12,5", true},
      {"jhprice=^=1e2", false},  {"jhprice=^=-0.25", false}, {"kcnumber=^=", true},
      {"storeid=^=1.5", true},   {"storeid=^=", true},     {"storeid=^=x", true},
      {"storeid=^=-7", false},   {"memo=^=", false},       {"nosuch=^=abc", false},
  };
  // This c hides the fixture's connection inside the loop; fresh() still uses the connection,
  // being a member function.
  for (const auto& c : cases) {
    RecordRow row = fresh();
    row.set("name", "before");
    // The valid name item comes first, so a row changed item by item would already hold "after"
    // when the second item throws.
    const QString text = QStringLiteral("name=^=after|^|") + c.item;
    if (c.fails) {
      EXPECT_THROW(ApplyRecordText(row, text), RecordTextError) << c.item;
      EXPECT_EQ(row.value("name"), "before") << c.item;
    } else {
      EXPECT_NO_THROW(ApplyRecordText(row, text)) << c.item;
      EXPECT_EQ(row.value("name"), "after") << c.item;
    }
  }
}

TEST_F(RecordTest, EmptyTextChangesNothing) {
  RecordRow row = fresh();
  row.set("jhprice", 3.0);
  const QVariantList before = row.values();
  ApplyRecordText(row, "");
  EXPECT_EQ(row.values(), before);
}

TEST_F(RecordTest, FilterSkipsItemsAndSeesUnknownNames) {
  RecordRow row = fresh();
  QString khname;
  // The filter is called for khname although goods has no such column; returning false keeps
  // jhprice off the row.
  ApplyRecordText(row, "name=^=a|^|jhprice=^=9|^|khname=^=顾客甲", [&](const QString& name, const QString& value) {
    if (name == "khname") khname = value;
    return name.toLower() != "jhprice";
  });
  EXPECT_EQ(row.value("name"), "a");
  EXPECT_TRUE(row.isNull("jhprice"));
  EXPECT_EQ(khname, QString::fromUtf8("顾客甲"));
}

TEST_F(RecordTest, EmptyFloatsBecomeZeroOthersStayNull) {
  RecordRow row = fresh();
  row.set("jhprice", 2.5);
  row.zeroEmptyFloats();
  EXPECT_EQ(row.value("jhprice"), 2.5);
  EXPECT_EQ(row.value("kcnumber"), 0.0);
  EXPECT_TRUE(row.isNull("storeid"));
  EXPECT_TRUE(row.isNull("memo"));
}

TEST_F(RecordTest, InsertLoadUpdateWithBoundValues) {
  RecordRow row = fresh();
  ApplyRecordText(row, "id=^=5|^|name=^=it's \"quoted\"|^|jhprice=^=1.25");
  row.insert(c, "goods");
  auto loaded = RecordRow::load(c, "goods", 5);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->value("name"), "it's \"quoted\"");
  EXPECT_EQ(loaded->value("jhprice"), 1.25);
  EXPECT_EQ(loaded->value("id"), qint64(5));
  EXPECT_TRUE(loaded->isNull("memo"));

  // Only jhprice and id are named, so the name written back is the one that was loaded.
  ApplyRecordText(*loaded, "jhprice=^=2|^|id=^=5");
  EXPECT_EQ(loaded->update(c, "goods"), 1);
  EXPECT_EQ(c.scalar("SELECT jhprice FROM goods WHERE id = 5").toDouble(), 2.0);
  EXPECT_EQ(c.scalar("SELECT name FROM goods WHERE id = 5").toString(), "it's \"quoted\"");
  EXPECT_FALSE(RecordRow::load(c, "goods", 6));
}

TEST_F(RecordTest, TableNamesAreQuotedNotSpliced) {
  EXPECT_EQ(QuoteIdentifier("goods"), "\"goods\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  // The whole string is taken as one table name, which does not exist, hence the error.
  EXPECT_THROW(RecordRow::newRow(c, "goods; DROP TABLE goods"), db::Error);
  EXPECT_TRUE(c.hasTable("goods"));
}

}  // namespace
