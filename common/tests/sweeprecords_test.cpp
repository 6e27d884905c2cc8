// A sweep record is one thing everywhere: the test on a head's facts, on a head of the database and
// as a statement's term answer alike, and only a posted, unreversed head of a type whose reversal
// sweeps, without quantities, the sweep text and a reversed head of its number and type is one.
#include "common/sweeprecords.h"
#include "platform/db/database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kText = common::SweepRecordDescription(QStringLiteral("2024-03-05"), QStringLiteral("同价调拨单"));
const QString kRedText = QStringLiteral("红字反冲【2024-03-05】的【同价调拨单】");

class SweepRecordTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::unique_ptr<db::Connection> c;

  void SetUp() override {
    c = std::make_unique<db::Connection>(dir.filePath("books.db"), db::OpenMode::Create);
    c->execScript(
        "CREATE TABLE maincheck (id INTEGER PRIMARY KEY, djtype TEXT, number TEXT, rq TEXT, ifcheck TEXT, ifrollback TEXT, "
        "description TEXT, hcdjid INTEGER);"
        "CREATE TABLE detailcheck (id INTEGER PRIMARY KEY, checkid INTEGER, number REAL, rknumber REAL, cknumber REAL, rkmoney REAL);");
    // T1 was reversed: the document and its red copy; so was the receipt SK1.
    head(1, "同价调拨单", "T1", "true", "true", "");
    head(2, "同价调拨单", "T1", "true", "true", kRedText);
    head(6, "收款单", "SK1", "true", "true", "");
  }
  void head(qint64 id, const QString& type, const QString& number, const QString& posted, const QString& reversed,
            const QString& description) {
    c->exec("INSERT INTO maincheck VALUES (?, ?, ?, '2024-03-05', ?, ?, ?, NULL)", {id, type, number, posted, reversed, description});
  }
  void line(qint64 head, double number, double rknumber, double cknumber) {
    c->exec("INSERT INTO detailcheck (checkid, number, rknumber, cknumber, rkmoney) VALUES (?, ?, ?, ?, -3.5)",
            {head, number, rknumber, cknumber});
  }
};

TEST_F(SweepRecordTest, TheThreeFormsAgreeAndARealDocumentIsNeverOne) {
  struct Case {
    const char* what;
    QString type, number, posted, reversed, description;
    QList<std::array<double, 3>> lines;
    bool sweep;
  };
  const Case cases[] = {
      {"the record a reversal wrote", "同价调拨单", "T1", "true", "false", kText, {{0, 0, 0}, {0, 0, 0}}, true},
      {"the same without lines", "同价调拨单", "T1", "true", "false", kText, {}, true},
      {"a real transfer given the text and the number", "同价调拨单", "T1", "true", "false", kText, {{0, 0, 0}, {3, 3, 3}}, false},
      {"a line taking goods in", "同价调拨单", "T1", "true", "false", kText, {{0, 1, 0}}, false},
      {"a line sending goods out", "同价调拨单", "T1", "true", "false", kText, {{0, 0, 1}}, false},
      {"a draft", "同价调拨单", "T1", "false", "false", kText, {{0, 0, 0}}, false},
      {"a head reversed itself", "同价调拨单", "T1", "true", "true", kText, {{0, 0, 0}}, false},
      {"a number nobody reversed", "同价调拨单", "T9", "true", "false", kText, {{0, 0, 0}}, false},
      {"a reversed number of another type", "变价调拨单", "T1", "true", "false", kText, {{0, 0, 0}}, false},
      {"a clerk's remark of the text with more", "同价调拨单", "T1", "true", "false", QString(kText + "（已核对）"), {{0, 0, 0}}, false},
      // The statements read a text up to its first NUL: so do the other two forms.
      {"the text followed by a NUL and more", "同价调拨单", "T1", "true", "false", QString(kText + QChar(0) + "（已核对）"), {{0, 0, 0}}, true},
      {"a NUL inside the text", "同价调拨单", "T1", "true", "false", QString(kText).insert(5, QChar(0)), {{0, 0, 0}}, false},
      {"the red copy's text", "同价调拨单", "T1", "true", "false", kRedText, {{0, 0, 0}}, false},
      {"no text", "同价调拨单", "T1", "true", "false", "", {{0, 0, 0}}, false},
      {"a receipt given the text and a reversed receipt's number", "收款单", "SK1", "true", "false",
       common::SweepRecordDescription("2024-03-05", "收款单"), {}, false},
      {"a receipt given a transfer's text and number", "收款单", "T1", "true", "false", kText, {}, false},
  };
  qint64 id = 10;
  QList<qint64> expected;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ++id;
    head(id, k.type, k.number, k.posted, k.reversed, k.description);
    bool moves = false;
    for (const auto& q : k.lines) {
      line(id, q[0], q[1], q[2]);
      moves = moves || q[0] != 0 || q[1] != 0 || q[2] != 0;
    }
    const bool reversedHead = (k.number == "T1" && k.type == "同价调拨单") || (k.number == "SK1" && k.type == "收款单");
    EXPECT_EQ(common::IsSweepRecord(
                  common::SweepRecordFacts{k.description, k.type, k.posted == "true", k.reversed == "true", moves, reversedHead}),
              k.sweep);
    EXPECT_EQ(common::IsSweepRecord(*c, id), k.sweep);
    if (k.sweep) expected << id;
  }
  // The list term and its negation part every head between them.
  QList<qint64> listed, leftIn;
  for (const db::Row& r : c->query("SELECT id FROM maincheck WHERE " + common::SweepRecordTerm("maincheck") + " ORDER BY id"))
    listed << r.integer("id");
  for (const db::Row& r : c->query("SELECT id FROM maincheck m WHERE " + common::NoSweepRecordTerm("m") + " ORDER BY id"))
    leftIn << r.integer("id");
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(leftIn.size() + listed.size(), db::valueInteger(c->scalar("SELECT count(*) FROM maincheck")));
  // A head without any text or state is kept by the negation, not lost to a NULL.
  c->exec("INSERT INTO maincheck (id) VALUES (99)");
  EXPECT_TRUE(c->queryOne("SELECT 1 FROM maincheck WHERE id = 99 AND " + common::NoSweepRecordTerm("maincheck")).has_value());
}

// What a direct write must leave as it found: each marked head's number and text, each reversed
// original's number, and the set of them; no head, reversed or not, is given a sweep record's or a red
// copy's text.
TEST_F(SweepRecordTest, AMarkedHeadKeepsItsNumberAndTextAndNoHeadBecomesOne) {
  using Kind = common::MarkedHead::Kind;
  head(3, "同价调拨单", "T1", "true", "false", kText);
  line(3, 0, 0, 0);
  head(4, "同价调拨单", "T2", "true", "false", "");
  line(4, 0, 0, 0);
  head(5, "同价调拨单", "T3", "true", "true", "");
  // Texts a clerk's documents carry from before the writers refused them.
  head(7, "收款单", "SK1", "true", "false", common::SweepRecordDescription("2024-03-05", "收款单"));
  head(8, "收款单", "SK2", "true", "false", QStringLiteral("红字反冲【2024-03-05】的【收款单】"));
  const common::MarkedHeads before = common::ReadMarkedHeads(*c);
  const QMap<qint64, Kind> kinds{{1, Kind::ReversedOriginal}, {2, Kind::RedCopy},   {3, Kind::SweepRecord},
                                 {5, Kind::ReversedOriginal}, {6, Kind::ReversedOriginal}, {7, Kind::SweepText},
                                 {8, Kind::RedCopyText}};
  EXPECT_EQ(before.size(), kinds.size());
  for (auto it = kinds.begin(); it != kinds.end(); ++it) EXPECT_EQ(before.value(it.key()).kind, it.value()) << it.key();
  struct Case {
    const char* what;
    const char* sql;
    QVariantList params;
    QString refusal;
  };
  const QString receiptText = common::SweepRecordDescription("2024-03-05", "收款单");
  const Case cases[] = {
      {"the sweep record's number written back as it was", "UPDATE maincheck SET number = number WHERE id = 3", {}, ""},
      {"the sweep record's remark", "UPDATE maincheck SET description = description || '（已核对）' WHERE id = 3", {}, common::kSweepRecordKept},
      {"the sweep record's number", "UPDATE maincheck SET number = 'T2' WHERE id = 3", {}, common::kSweepRecordKept},
      {"the red copy's number", "UPDATE maincheck SET number = 'T4' WHERE id = 2", {}, common::kRedCopyKept},
      {"the red copy's text", "UPDATE maincheck SET description = '' WHERE id = 2", {}, common::kRedCopyKept},
      {"the reversed original's number", "UPDATE maincheck SET number = 'T1X' WHERE id = 1", {}, common::kReversedNumberKept},
      {"a reversed receipt's number", "UPDATE maincheck SET number = 'SK9' WHERE id = 6", {}, common::kReversedNumberKept},
      {"the reversed original's remark", "UPDATE maincheck SET description = '已退回' WHERE id = 5", {}, ""},
      // Read beside its sweep record, the original would say what the record says.
      {"the reversed original given its sweep record's text", "UPDATE maincheck SET description = ? WHERE id = 1", {kText},
       common::kSweepTextReserved},
      {"a reversed original given the text", "UPDATE maincheck SET description = ? WHERE id = 5", {kText}, common::kSweepTextReserved},
      {"a reversed receipt given the text", "UPDATE maincheck SET description = ? WHERE id = 6", {receiptText}, common::kSweepTextReserved},
      {"a document without quantities given the text and a reversed number", "UPDATE maincheck SET number = 'T3', description = ? WHERE id = 4",
       {kText}, common::kNotMadeSweepRecord},
      {"a reversed document given the red copy's text", "UPDATE maincheck SET description = ? WHERE id = 5", {kRedText},
       common::kNotMadeRedCopy},
      {"a posted document given the red copy's text of its date", "UPDATE maincheck SET description = ? WHERE id = 4", {kRedText},
       common::kNotMadeRedCopy},
      {"a document given the text on a number nobody reversed", "UPDATE maincheck SET number = 'T7', description = ? WHERE id = 4",
       {kText}, common::kSweepTextReserved},
      {"a receipt given the text", "UPDATE maincheck SET description = ? WHERE id = 8", {receiptText}, common::kSweepTextReserved},
      {"a receipt that carries the text renumbered", "UPDATE maincheck SET number = 'SK5' WHERE id = 7", {}, ""},
      {"a receipt that carries the text cleared of it", "UPDATE maincheck SET description = '' WHERE id = 7", {}, ""},
      {"a receipt that carries a red copy's text renumbered", "UPDATE maincheck SET number = 'SK6' WHERE id = 8", {}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    db::Transaction t(*c);
    c->exec(k.sql, k.params);
    EXPECT_EQ(common::MarkChangeRefusal(before, common::ReadMarkedHeads(*c)), k.refusal);
    t.rollback();
  }
  EXPECT_EQ(common::SweepTextRefusal("", kText), common::kSweepTextReserved);
  EXPECT_EQ(common::SweepTextRefusal(kText, kText), "");
  EXPECT_EQ(common::SweepTextRefusal(kText, ""), "");
  EXPECT_EQ(common::SweepTextRefusal("", kRedText), "");
  // What the lists and posting would take for the text is refused as the text.
  EXPECT_EQ(common::SweepTextRefusal("", kText + QChar(0) + "x"), common::kSweepTextReserved);
  EXPECT_TRUE(common::WriteReachesMarks("MAINCHECK", "Number"));
  EXPECT_TRUE(common::WriteReachesMarks("detailcheck", ""));
  EXPECT_FALSE(common::WriteReachesMarks("maincheck", "zy"));
  EXPECT_FALSE(common::WriteReachesMarks("goods", "number"));
}

}  // namespace
