/*
 * Runs client SQL and client row changes against a small SQLite shop database and checks what
 * comes back, what is turned away and what stays in the tables. Reads go through GuardedReader;
 * writes go through executeClientSql or applyClientRows, which also take a WriteDecision. A
 * request that fails throws RequestError, and the tests compare its kind: refused, invalid, sql,
 * conflict or busy. State is then checked through the bare connection, which the client guards do
 * not restrict. The expected numbers rest on three goods: id 1 with price 12.5 and qty 3, id 2
 * with qty 10, id 3 with a NULL price and qty 0.
 */
#include "fixture.h"

#include "platform/transport/errors.h"
#include "platform/transport/frame.h"
#include "platform/transport/providersql.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

using namespace transport;

namespace {

// Permits every write, so a refusal in a test that passes it comes from the guards and not from
// the decision.
const WriteDecision kAll = WriteDecision::allowAll();

// GoogleTest builds a new fixture for each test, so a test may change or delete goods without the
// next one seeing it.
class ProviderSql : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::makeShopDatabase(dir.file("shop.gdb"));
    c = std::make_unique<db::Connection>(dir.file("shop.gdb"));
  }
  // Gives the kind of the RequestError that f throws, or "(none)" when f returns normally. Another
  // exception type is not caught and fails the test.
  QString kindOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const RequestError& e) {
      return e.kind();
    }
    return QStringLiteral("(none)");
  }
  // Declared before the connection, so it is destroyed after it: the database is closed before its
  // directory goes.
  testsupport::TempDir dir;
  std::unique_ptr<db::Connection> c;
};

}  // namespace

TEST_F(ProviderSql, ColumnsAreTypedByDeclarationOrByFirstNonNullValue) {
  // Plain columns report their declared type. The expressions have none and go by their values:
  // qty * 2 gives INTEGER, price + 0 gives REAL, and the column that is NULL in every row ends as
  // TEXT.
  const QueryResult r = GuardedReader(*c).read(
      "SELECT name, price, qty * 2 AS twice, price + 0 AS p, NULL AS empty, x'00' AS b FROM goods ORDER BY id DESC");
  ASSERT_EQ(r.columns.size(), 6);
  const QStringList types{r.columns[0].type, r.columns[1].type, r.columns[2].type,
                          r.columns[3].type, r.columns[4].type, r.columns[5].type};
  // The first row (id 3) has a NULL price: the expression takes the class of the next row's value.
  EXPECT_EQ(types, (QStringList{"VARCHAR(40)", "DOUBLE PRECISION", "INTEGER", "REAL", "TEXT", "BLOB"}));
  EXPECT_EQ(r.rows.size(), 3);
  // Rows come in descending id, so row 0 is id 3 with its NULL price, read as an invalid QVariant,
  // and row 1 below is id 2.
  EXPECT_FALSE(r.rows[0][1].isValid());
  EXPECT_EQ(r.rows[1][0].toString(), QStringLiteral("镜片"));
}

// No row has id 99, so price * 1 has no value to take a type from and falls back to TEXT, while
// the plain columns keep their declared types.
TEST_F(ProviderSql, EmptyResultStillHasTypedColumns) {
  const QueryResult r = GuardedReader(*c).read("SELECT id, name, price * 1 AS x FROM goods WHERE id = ?", {99});
  EXPECT_TRUE(r.rows.isEmpty());
  ASSERT_EQ(r.columns.size(), 3);
  EXPECT_EQ(r.columns[0].name, QStringLiteral("id"));
  EXPECT_EQ(r.columns[0].type, QStringLiteral("INTEGER"));
  EXPECT_EQ(r.columns[1].type, QStringLiteral("VARCHAR(40)"));
  EXPECT_EQ(r.columns[2].type, QStringLiteral("TEXT"));
}

TEST_F(ProviderSql, GuardsRefuseWhatAClientMustNotRun) {
  struct Case {
    const char* sql;
    const char* kind;
  };
  // "refused" is for statements a client may not run, "invalid" for a malformed request and "sql"
  // for SQLite's own errors. Two statements in one text are invalid even where the second, DROP
  // TABLE goods, would be refused alone. The commented, lower-case reindex must be recognised like
  // the plain one.
  const Case cases[] = {
      {"ATTACH DATABASE '/tmp/other.db' AS other", "refused"},
      {"DETACH DATABASE main", "refused"},
      {"PRAGMA journal_mode=DELETE", "refused"},
      {"SELECT * FROM pragma_table_info('goods')", "refused"},
      {"BEGIN IMMEDIATE", "refused"},
      {"COMMIT", "refused"},
      {"SAVEPOINT a", "refused"},
      {"CREATE TABLE t (a)", "refused"},
      {"CREATE TEMP VIEW v AS SELECT 1", "refused"},
      {"DROP TABLE goods", "refused"},
      {"ALTER TABLE goods ADD COLUMN x", "refused"},
      {"CREATE INDEX i ON goods(name)", "refused"},
      {"VACUUM INTO '/tmp/copy.db'", "refused"},
      {"SELECT load_extension('x')", "refused"},
      {"SELECT fts3_tokenizer('simple')", "refused"},
      {"SELECT hex(fts3_tokenizer('evil', x'4141414141414141'))", "refused"},
      {"SELECT fts5(NULL)", "refused"},
      {"REINDEX", "refused"},
      {"REINDEX goods", "refused"},
      {"/* x */ -- y\n reindex nocase", "refused"},
      {"UPDATE userinfo SET f_password = 'x' WHERE id = 2", "refused"},
      {"INSERT INTO userinfo (id, name) VALUES (9, 'x')", "refused"},
      {"DELETE FROM goods WHERE id = 3; DROP TABLE goods", "invalid"},
      {"UPDATE goods SET qty = 0; SELECT 1", "invalid"},
      {"   ", "invalid"},
      {"SELEC 1", "sql"},
      {"SELECT nope FROM goods", "sql"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(kindOf([&] { executeClientSql(*c, k.sql, {}, kAll); }), QString::fromLatin1(k.kind)) << k.sql;
  // Nothing of it took effect.
  EXPECT_EQ(c->scalar("SELECT count(*) FROM goods").toInt(), 3);
  EXPECT_EQ(c->scalar("SELECT f_password FROM userinfo WHERE id = 2").toString(), QString());
  EXPECT_FALSE(QFile::exists("/tmp/copy.db"));
}

// A statement reaches the server whole or not at all: text after a NUL is not silently dropped, and a
// write hidden behind one does not run.
TEST_F(ProviderSql, AStatementWithANulIsInvalidNotCut) {
  // The NUL is added as a QChar so the string's length covers the text after it. Were the text cut
  // there, a plain SELECT 1 would run and kindOf would give "(none)".
  const QString sql = QStringLiteral("SELECT 1") + QChar(0) + QStringLiteral("; DELETE FROM goods");
  EXPECT_EQ(kindOf([&] { executeClientSql(*c, sql, {}, kAll); }), "invalid");
  EXPECT_EQ(kindOf([&] { GuardedReader(*c).read(sql); }), "invalid");
  EXPECT_EQ(c->scalar("SELECT count(*) FROM goods").toInt(), 3);
}

// Beneath the guard, every connection has the registering form switched off.
TEST_F(ProviderSql, ConnectionsRegisterNoTokenizerByAddress) {
  // This goes through the bare connection, past the guards of executeClientSql, so the error has
  // to come from the connection's own setup.
  EXPECT_ANY_THROW(c->scalar("SELECT fts3_tokenizer('evil', fts3_tokenizer('simple'))"));
}

// "affected" counts the rows this statement changed, never those of the write before it.
TEST_F(ProviderSql, AStatementThatChangesNothingAffectsNoRow) {
  // The order matters. SQLite's change counter keeps its last value through statements that change
  // no rows, so the DROP after a three-row UPDATE must still report 0, and so must the SELECT
  // after the one-row DELETE. The DROP is not refused here because there is no such table to drop.
  struct Case {
    const char* sql;
    qint64 affected;
  } cases[] = {
      {"UPDATE goods SET qty = qty + 1", 3},
      {"DROP TABLE IF EXISTS nothing_here", 0},
      {"UPDATE goods SET qty = 1 WHERE id = 99", 0},
      {"DELETE FROM goods WHERE id = 3", 1},
      {"SELECT 1", 0},
  };
  for (const Case& k : cases) EXPECT_EQ(executeClientSql(*c, k.sql, {}, kAll), k.affected) << k.sql;
}

TEST_F(ProviderSql, TrailingBlanksCommentsAndSemicolonsAreOneStatement) {
  // What follows the first semicolon is only blanks, comments and another semicolon, so it does
  // not count as a second statement. The quantity of id 1 goes from 3 to 4.
  EXPECT_EQ(executeClientSql(*c, "UPDATE goods SET qty = qty + 1 WHERE id = ? ; -- done\n ; /* end */", {1}, kAll), 1);
  EXPECT_EQ(c->scalar("SELECT qty FROM goods WHERE id = 1").toInt(), 4);
}

TEST_F(ProviderSql, WritesOutsideTheDecisionAreRefusedWholeAfterTheFormOfTheRequest) {
  // Only goods.price may change; nothing may be deleted or inserted.
  QStringList asked;
  // The decision is asked with operation, table and column. Each question is also recorded in
  // asked, so the test can show that the qty column was really put to it.
  const WriteDecision priceOnly{[&](WriteOp op, const QString& table, const QString& column) {
                                  asked << table + QLatin1Char('.') + column;
                                  return op == WriteOp::Update && table == QLatin1String("goods") &&
                                         column == QLatin1String("price");
                                },
                                QStringLiteral("没有权限")};
  struct Case {
    const char* sql;
    QVariantList params;
    const char* outcome;  // rows changed, or the error kind
  };
  // One permitted column does not carry a forbidden one along: setting price and qty together is
  // refused whole. In the write that reads other tables, json_each yields 2 and 3, so two rows get
  // the joined maximum, 10, as their price.
  const Case cases[] = {
      {"UPDATE goods SET price = 1 WHERE id = 1", {}, "1"},
      {"UPDATE goods SET price = price, qty = 0 WHERE id = 1", {}, "refused"},
      {"UPDATE goods SET qty = 0", {}, "refused"},
      {"WITH x AS (SELECT 1) UPDATE goods SET qty = 0", {}, "refused"},
      {"UPDATE OR REPLACE goods SET id = 7 WHERE id = 2", {}, "refused"},
      {"DELETE FROM goods", {}, "refused"},
      {"INSERT INTO goods (id, name) VALUES (9, 'x')", {}, "refused"},
      {"REPLACE INTO goods (id, name, price, qty) SELECT id, name, 0, 0 FROM goods", {}, "refused"},
      // Reads inside an allowed write follow the readers' guards.
      {"UPDATE goods SET price = (SELECT max(qty) FROM goods g JOIN userinfo u ON u.id = g.id) "
       "WHERE id IN (SELECT value FROM json_each(?))",
       {"[2, 3]"},
       "2"},
      {"SELECT count(*) FROM goods", {}, "0"},
      // What SQLite asks about the schema table passes the decision; SQLite itself keeps it read-only.
      {"UPDATE sqlite_master SET sql = '' WHERE name = 'goods'", {}, "sql"},
      // The form of the request is judged before its writes.
      {"DELETE FROM goods WHERE id = ?", {1, 2}, "invalid"},
      {"DELETE FROM goods; SELECT 1", {}, "invalid"},
  };
  // Price is left out of this fingerprint because the permitted updates change it; id, name and
  // qty must come through every case unchanged.
  const QString before = c->scalar("SELECT group_concat(id || name || qty, ',') FROM goods").toString();
  for (const Case& k : cases) {
    QString outcome;
    try {
      // A success and a failure end up in the same string, the number of changed rows or the error
      // kind, so one table can hold both.
      outcome = QString::number(executeClientSql(*c, k.sql, k.params, priceOnly));
    } catch (const RequestError& e) {
      outcome = e.kind();
      if (outcome == QLatin1String("refused")) {
        EXPECT_EQ(e.message(), QStringLiteral("没有权限")) << k.sql;
      }
    }
    EXPECT_EQ(outcome, QString::fromLatin1(k.outcome)) << k.sql;
  }
  EXPECT_TRUE(asked.contains("goods.qty"));
  EXPECT_EQ(c->scalar("SELECT group_concat(id || name || qty, ',') FROM goods").toString(), before);
  EXPECT_DOUBLE_EQ(c->scalar("SELECT price FROM goods WHERE id = 3").toDouble(), 10.0);  // the joined goods' max(qty)

  // apply goes the same way, and a refused row undoes the rows before it.
  EXPECT_EQ(kindOf([&] {
              // The first row's original, 1.0, is what the first case above wrote, so that row
              // matches and its change is allowed. Only the second row's qty stops the call, and
              // the price must then be back at 1.0, not 9.0.
              applyClientRows(*c, "goods",
                              {ApplyRow{{{"id", 1}}, {{"price", 9.0}}, {{"price", 1.0}}},
                               ApplyRow{{{"id", 2}}, {{"qty", 0}}, {{"qty", 10}}}},
                              priceOnly);
            }),
            QStringLiteral("refused"));
  EXPECT_DOUBLE_EQ(c->scalar("SELECT price FROM goods WHERE id = 1").toDouble(), 1.0);
  // The same first row sent alone is applied, which shows that its refusal above came from its
  // neighbour.
  EXPECT_EQ(applyClientRows(*c, "goods", {ApplyRow{{{"id", 1}}, {{"price", 9.0}}, {{"price", 1.0}}}}, priceOnly), 1);
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "goods", {ApplyRow{{}, {{"id", 4}, {"name", "眼镜布"}}, {}}}, priceOnly); }),
            QStringLiteral("refused"));
  // A decision left empty refuses every write.
  EXPECT_EQ(kindOf([&] { executeClientSql(*c, "UPDATE goods SET price = 2 WHERE id = 1", {}, WriteDecision{}); }),
            QStringLiteral("refused"));
  // Still the 9.0 applied above, not the 2 of the refused update.
  EXPECT_DOUBLE_EQ(c->scalar("SELECT price FROM goods WHERE id = 1").toDouble(), 9.0);
}

TEST_F(ProviderSql, PasswordHashesNeverLeaveAndCannotBeProbed) {
  // Reading every column of the table is not refused; the password hash simply arrives as NULL.
  const QueryResult all = GuardedReader(*c).read("SELECT * FROM userinfo ORDER BY id");
  ASSERT_EQ(all.rows.size(), 2);
  EXPECT_FALSE(all.rows[0][2].isValid());
  // A condition on the column sees NULL too, so the hash cannot be guessed letter by letter.
  EXPECT_TRUE(GuardedReader(*c).read("SELECT id FROM userinfo WHERE f_password LIKE 's%'").rows.isEmpty());
  // Table and column names in capitals get the same treatment. The length of NULL is NULL, which
  // is not greater than 0, so no row matches.
  EXPECT_TRUE(GuardedReader(*c).read("SELECT id FROM USERINFO WHERE length(F_PASSWORD) > 0").rows.isEmpty());
  // Other columns of the table stay readable and writable.
  EXPECT_EQ(executeClientSql(*c, "UPDATE userinfo SET newsid = 5 WHERE id = 2", {}, kAll), 1);
}

TEST_F(ProviderSql, GuardsHoldOnlyWhileClientSqlRuns) {
  // The guards have to be lifted on the way out of a failed call too, or the server's own
  // statements below would be refused.
  EXPECT_THROW(executeClientSql(*c, "BEGIN", {}, kAll), RequestError);
  // The server's own writers on the same connection are not restricted afterwards.
  db::Transaction tx(*c);
  // The same kind of password write that is refused when it comes from a client.
  EXPECT_EQ(c->exec("UPDATE userinfo SET f_password = 'new' WHERE id = 2"), 1);
  tx.commit();
  EXPECT_EQ(c->scalar("SELECT f_password FROM userinfo WHERE id = 2").toString(), QStringLiteral("new"));
  EXPECT_EQ(c->scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
}

TEST_F(ProviderSql, ReaderTakesOnlyOneReadOnlyStatementWithColumns) {
  GuardedReader reader(*c);
  EXPECT_EQ(kindOf([&] { reader.read("UPDATE goods SET qty = 0"); }), QStringLiteral("invalid"));
  EXPECT_EQ(kindOf([&] { reader.read("SELECT 1; SELECT 2"); }), QStringLiteral("invalid"));
  // One placeholder and no value: the number of parameters has to match the statement.
  EXPECT_EQ(kindOf([&] { reader.read("SELECT ?", {}); }), QStringLiteral("invalid"));
  EXPECT_EQ(c->scalar("SELECT sum(qty) FROM goods").toInt(), 13);
  // The named parameter takes its value from the positional list. Id 1 costs 12.5 and id 3 has a
  // NULL price, which no comparison matches, so only id 2 is left.
  const auto rows = reader.rows("SELECT id, NAME FROM goods WHERE price > :low ORDER BY id", {20});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text("name"), QStringLiteral("镜片"));
}

TEST_F(ProviderSql, ApplyComparesOnlyTheChangedColumns) {
  // Someone else changed qty since our read; we change only price, so that is no conflict.
  c->exec("UPDATE goods SET qty = 99 WHERE id = 1");
  // An ApplyRow holds the key, the new values and the values as the client read them. The original
  // qty of 3 no longer matches the stored 99, but qty is not among the new values, so it is not
  // compared.
  EXPECT_EQ(applyClientRows(*c, "goods", {ApplyRow{{{"id", 1}}, {{"price", 13.0}}, {{"price", 12.5}, {"qty", 3}}}}, kAll), 1);
  EXPECT_DOUBLE_EQ(c->scalar("SELECT price FROM goods WHERE id = 1").toDouble(), 13.0);
  // NULL originals compare as NULL.
  EXPECT_EQ(applyClientRows(*c, "GOODS", {ApplyRow{{{"ID", 3}}, {{"Price", 1.5}}, {{"price", QVariant()}}}}, kAll), 1);
}

TEST_F(ProviderSql, ApplyConflictLeavesEveryRowAsItWas) {
  c->exec("UPDATE goods SET name = '新名' WHERE id = 2");
  // The first row still matches and would set qty to 4. The second expects the old name, which has
  // just been changed, so the call fails and the first row's qty must return to 3.
  const QList<ApplyRow> rows{
      ApplyRow{{{"id", 1}}, {{"qty", 4}}, {{"qty", 3}}},
      ApplyRow{{{"id", 2}}, {{"name", "我的"}}, {{"name", "镜片"}}},
  };
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "goods", rows, kAll); }), QStringLiteral("conflict"));
  EXPECT_EQ(c->scalar("SELECT qty FROM goods WHERE id = 1").toInt(), 3);
  // A transaction left open here would swallow the later statements on this connection.
  EXPECT_FALSE(c->inTransaction());
  // A deleted row is a conflict too.
  c->exec("DELETE FROM goods WHERE id = 3");
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "goods", {ApplyRow{{{"id", 3}}, {{"qty", 1}}, {{"qty", 0}}}}, kAll); }),
            QStringLiteral("conflict"));
}

TEST_F(ProviderSql, ApplyInsertsRowsWithoutKeyAndRefusesWhatTheGuardsRefuse) {
  // An empty key means insert; the new values supply the id themselves.
  EXPECT_EQ(applyClientRows(*c, "goods", {ApplyRow{{}, {{"id", 4}, {"name", "眼镜布"}}, {}}}, kAll), 1);
  EXPECT_EQ(c->scalar("SELECT name FROM goods WHERE id = 4").toString(), QStringLiteral("眼镜布"));
  // The password column is refused although the decision allows every write, so the guards hold
  // for apply as well.
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "userinfo", {ApplyRow{{{"id", 2}}, {{"f_password", "x"}}, {{"f_password", ""}}}}, kAll); }),
            QStringLiteral("refused"));
  // The quote in this column name would end a quoted identifier and the dashes would comment out
  // the rest of the statement. It has to be rejected as a name that is no column of the table.
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "goods", {ApplyRow{{{"id", 1}}, {{"nope\" = 1 --", 1}}, {{"nope\" = 1 --", 0}}}}, kAll); }),
            QStringLiteral("invalid"));
  // The table is checked even when there are no rows to apply: an unknown one is invalid, the
  // schema table refused.
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "nosuch", {}, kAll); }), QStringLiteral("invalid"));
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "sqlite_master", {}, kAll); }), QStringLiteral("refused"));
  // A new value without its original is invalid, since there would be nothing to compare the
  // stored value with.
  EXPECT_EQ(kindOf([&] { applyClientRows(*c, "goods", {ApplyRow{{{"id", 1}}, {{"qty", 1}}, {}}}, kAll); }),
            QStringLiteral("invalid"));
}

TEST_F(ProviderSql, LockedDatabaseAnswersBusy) {
  db::Connection other(dir.file("shop.gdb"));
  // Never committed, so the write lock taken by the update below lasts through both attempts.
  // SQLite allows one writer per database, so changing a different row does not help.
  db::Transaction hold(other);
  other.exec("UPDATE goods SET qty = 0 WHERE id = 1");
  db::Connection impatient(dir.file("shop.gdb"), db::OpenMode::ReadWrite, 50);
  EXPECT_EQ(kindOf([&] { executeClientSql(impatient, "UPDATE goods SET qty = 1 WHERE id = 2", {}, kAll); }), QStringLiteral("busy"));
  EXPECT_EQ(kindOf([&] { applyClientRows(impatient, "goods", {ApplyRow{{{"id", 2}}, {{"qty", 1}}, {{"qty", 10}}}}, kAll); }),
            QStringLiteral("busy"));
}

TEST_F(ProviderSql, EncodedRowsCarryTheSameValuesAndColumnsAsTheRead) {
  // Every storage class, NULLs before the first value of an expression, text that is not UTF-8.
  const QString sql = QStringLiteral(
      "SELECT g.name, g.price, v.column1 AS n, v.column2 AS r, v.column3 AS t, v.column4 AS b FROM goods g, "
      "(VALUES (NULL, NULL, NULL, NULL), (-9007199254740993, 0.1, '镜片', x''), "
      "(4294967296, -2.5e300, CAST(x'41ff42' AS TEXT), x'00ff'), (0, 3.0, '', NULL)) v ORDER BY g.id, n");
  const QueryResult read = GuardedReader(*c).read(sql);
  // Both limits lie well above the twelve rows, so everything lands in a single batch.
  const EncodedResult encoded = GuardedReader(*c).readEncoded(sql, {}, 1000, 1 << 20);
  ASSERT_EQ(encoded.batches.size(), 1);
  ASSERT_EQ(encoded.columns.size(), read.columns.size());
  for (qsizetype i = 0; i < read.columns.size(); ++i) {
    EXPECT_EQ(encoded.columns[i].name, read.columns[i].name);
    EXPECT_EQ(encoded.columns[i].type, read.columns[i].type);
  }
  // Builds the message around the batch by hand: a CBOR map with one pair, then the four-letter
  // text key "rows". The array header with the row count follows, because a batch holds only its
  // rows, one after another, with no header of its own.
  QByteArray body("\xa1\x64rows", 6);
  transport::CborWriter(&body).startArray(quint64(encoded.batches[0].rows));
  body += encoded.batches[0].cbor;
  QCborMap message;
  QList<QVariantList> rows;
  ASSERT_TRUE(decodeRowsMessage(body, &message, &rows));
  ASSERT_EQ(rows.size(), read.rows.size());
  // Three goods, each joined with the four rows of values.
  ASSERT_EQ(rows.size(), 12);
  for (qsizetype r = 0; r < rows.size(); ++r)
    for (qsizetype col = 0; col < read.columns.size(); ++col) {
      // Types are compared separately because QVariant's equality may convert between numeric
      // types, so an integer that came back as a double could pass the value check.
      EXPECT_EQ(rows[r][col].typeId(), read.rows[r][col].typeId()) << r << " " << col;
      EXPECT_EQ(rows[r][col], read.rows[r][col]) << r << " " << col;
    }
  // NULL sorts first, so for the first good row 0 is the NULL row, row 1 the negative number and
  // row 3 the 4294967296 one. This integer is one beyond 2^53 in size, so a detour through a
  // double would change it.
  EXPECT_EQ(rows[1][2], QVariant(qint64(-9007199254740993)));
  EXPECT_EQ(rows[1][3], QVariant(0.1));
  // The bytes 41 ff 42 are not valid UTF-8; the middle one becomes the replacement character.
  EXPECT_EQ(rows[3][4], QVariant(QStringLiteral("A\ufffdB")));
}

TEST_F(ProviderSql, EncodedRowsAreCutIntoBatches) {
  // With 4 rows and a limit of 2, the second batch closes exactly at the last row and an empty one
  // follows, giving 2, 2, 0. With 5 rows the last batch holds the odd one. A byte limit of 1 is
  // reached by any row, so each gets its own batch.
  struct Case {
    int rows;
    qsizetype batchRows;
    qsizetype batchBytes;
    QList<qsizetype> batches;
  };
  // A batch ends after the row that reaches either limit; the last one may be empty.
  const QList<Case> cases{
      {0, 2, 1 << 20, {0}},
      {1, 2, 1 << 20, {1}},
      {4, 2, 1 << 20, {2, 2, 0}},
      {5, 2, 1 << 20, {2, 2, 1}},
      {3, 1000, 1, {1, 1, 1, 0}},
  };
  for (const Case& t : cases) {
    // The recursive query always produces 1, so for no rows the first parameter stays 1 and the
    // outer condition i <= 0 drops that row.
    const EncodedResult r = GuardedReader(*c).readEncoded(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT i FROM n WHERE i <= ?",
        {t.rows > 0 ? t.rows : 1, t.rows}, t.batchRows, t.batchBytes);
    QList<qsizetype> sizes;
    // Runs on across the batches, so a row lost, repeated or out of order at a cut shows up as
    // different bytes.
    qint64 next = 1;
    for (const EncodedBatch& b : r.batches) {
      sizes << b.rows;
      QByteArray expected;
      transport::CborWriter w(&expected);
      for (qsizetype i = 0; i < b.rows; ++i) {
        w.startArray(1);
        w.append(next++);
      }
      w.finish();
      EXPECT_EQ(b.cbor, expected) << t.rows << " rows";
    }
    EXPECT_EQ(sizes, t.batches) << t.rows << " rows by " << t.batchRows;
  }
}
