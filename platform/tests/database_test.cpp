#include "platform/db/database.h"
#include "platform/db/mapping.h"
#include "platform/db/writelog.h"
#include "testsupport/tempdir.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

using db::Connection;
using db::OpenMode;
using db::Transaction;

namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  QString path = dir.file("set.gdb");
  Connection c{path, OpenMode::Create};

  void SetUp() override {
    c.execScript(
        "CREATE TABLE goods (id INTEGER, number TEXT, name TEXT, jhprice REAL, lsprice DOUBLE PRECISION, class TEXT);"
        "CREATE TABLE note (Id INTEGER, Remark TEXT)");
  }
};

TEST_F(DatabaseTest, OpensWithDurableJournalAndCaseSensitiveLike) {
  EXPECT_EQ(c.scalar("PRAGMA journal_mode").toString(), "wal");
  EXPECT_EQ(c.scalar("PRAGMA synchronous").toLongLong(), 2);  // FULL
  c.exec("INSERT INTO goods (id, name) VALUES (1, 'Frame'), (2, 'frame')");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM goods WHERE name LIKE 'F%'").toLongLong(), 1);
}

TEST_F(DatabaseTest, RowsReadByNameIgnoringCaseAndNullsAsZeroOrEmpty) {
  c.exec("INSERT INTO goods (id, number, name, jhprice) VALUES (?, ?, ?, ?)", {7, "SP000007", "镜架", 12.5});
  auto r = c.queryOne("SELECT * FROM goods");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->integer("ID"), 7);
  EXPECT_EQ(r->text("Name"), "镜架");
  EXPECT_EQ(r->real("JHPRICE"), 12.5);
  EXPECT_EQ(r->text("jhprice"), "12.5");
  // NULL columns: numbers read as 0, texts as "", and the NULL itself is still visible.
  EXPECT_TRUE(r->isNull("lsprice"));
  EXPECT_EQ(r->real("lsprice"), 0.0);
  EXPECT_EQ(r->text("class"), "");
  // An absent column is not an error for the typed getters.
  EXPECT_FALSE(r->has("nosuch"));
  EXPECT_EQ(r->text("nosuch"), "");
}

TEST_F(DatabaseTest, BoundParametersNeverChangeTheStatement) {
  const QString hostile = "x'); DROP TABLE goods; --";
  c.exec("INSERT INTO goods (id, name) VALUES (?, ?)", {1, hostile});
  EXPECT_TRUE(c.hasTable("goods"));
  EXPECT_EQ(c.scalar("SELECT name FROM goods WHERE name = ?", {hostile}).toString(), hostile);
}

TEST_F(DatabaseTest, TableColumnsInDeclaredOrderWithTypes) {
  auto cols = c.tableColumns("GOODS");
  ASSERT_EQ(cols.size(), 6);
  EXPECT_EQ(cols[0].name, "id");
  EXPECT_TRUE(cols[0].isInteger());
  EXPECT_EQ(cols[3].declaredType, "REAL");
  EXPECT_TRUE(cols[4].isNumeric());
  EXPECT_FALSE(cols[5].isNumeric());
  EXPECT_TRUE(c.tableColumns("nosuch").isEmpty());
  EXPECT_TRUE(c.hasTable("Note"));
  EXPECT_FALSE(c.hasTable("nosuch"));
}

TEST_F(DatabaseTest, ResultColumnsKnownForEmptyResults) {
  EXPECT_EQ(c.resultColumns("SELECT id, name AS caption FROM goods WHERE 0"), QStringList({"id", "caption"}));
  db::Cursor cur(c, "SELECT id, name FROM goods");
  EXPECT_FALSE(cur.next());
  EXPECT_EQ(cur.columns()->size(), 2);
  EXPECT_EQ(cur.declaredType(0), "INTEGER");
}

TEST_F(DatabaseTest, TransactionRollsBackUnlessCommitted) {
  {
    Transaction t(c);
    c.exec("INSERT INTO goods (id) VALUES (1)");
  }
  EXPECT_EQ(c.scalar("SELECT count(*) FROM goods").toLongLong(), 0);
  {
    Transaction t(c);
    c.exec("INSERT INTO goods (id) VALUES (2)");
    t.commit();
  }
  EXPECT_EQ(c.scalar("SELECT count(*) FROM goods").toLongLong(), 1);
  EXPECT_FALSE(c.inTransaction());
}

// An "open"'s map stays for the next "open" and goes before the connection's own next call or
// transaction; a map made by mapReads stays.
TEST_F(DatabaseTest, AReadsMapStaysUntilTheConnectionsNextCallOrTransaction) {
  auto mapped = [&] {
    sqlite3_int64 bytes = -1;  // asks without a statement, which would drop the map
    sqlite3_file_control(c.raw(), "main", SQLITE_FCNTL_MMAP_SIZE, &bytes);
    return qint64(bytes);
  };
  c.exec("INSERT INTO goods (id) VALUES (1)");
  ASSERT_EQ(mapped(), 0);
  { const db::MappedRead read(c); }
  EXPECT_GT(mapped(), 0);
  { const db::MappedRead again(c); }
  EXPECT_GT(mapped(), 0);
  EXPECT_EQ(c.query("SELECT id FROM goods").size(), 1u);
  EXPECT_EQ(mapped(), 0);
  for (const Transaction::Kind kind : {Transaction::Kind::Immediate, Transaction::Kind::Deferred}) {
    { const db::MappedRead read(c); }
    ASSERT_GT(mapped(), 0);
    Transaction t(c, kind);
    EXPECT_EQ(mapped(), 0);
    const db::MappedRead read(c);  // inside a transaction: left as it is
    EXPECT_EQ(mapped(), 0);
    c.exec("INSERT INTO goods (id) VALUES (?)", {kind == Transaction::Kind::Immediate ? 2 : 3});
    t.commit();
  }
  db::mapReads(c);
  EXPECT_EQ(c.scalar("SELECT count(*) FROM goods").toLongLong(), 3);
  EXPECT_EQ(mapped(), db::kReadMapBytes);
}

// The connection keeps its statements prepared between calls: a column another connection adds is
// read by the same text, a failed call leaves nothing bound or half run behind, and the values of one
// call are not the next call's.
TEST_F(DatabaseTest, AKeptStatementFollowsTheSchemaAndForgetsEachCall) {
  c.exec("INSERT INTO goods (id, name) VALUES (1, 'frame')");
  const QString all = "SELECT * FROM goods WHERE id = ?";
  ASSERT_EQ(c.queryOne(all, {1})->size(), 6);
  {
    Connection other(path);
    other.exec("ALTER TABLE goods ADD COLUMN memo TEXT DEFAULT 'kept'");
  }
  for (const db::Row& r : {*c.queryOne(all, {1}), c.query(all, {1}).front()}) {
    EXPECT_EQ(r.size(), 7);
    EXPECT_EQ(r.text("memo"), "kept");
    EXPECT_EQ(r.text("name"), "frame");
  }
  c.exec("CREATE UNIQUE INDEX goods_id ON goods (id)");
  const QString insert = "INSERT INTO goods (id, name) VALUES (?, ?)";
  EXPECT_THROW(c.exec(insert, {1, "again"}), db::Error);
  EXPECT_EQ(c.exec(insert, {2, "lens"}), 1);
  EXPECT_EQ(c.exec(insert, {3}), 1);  // the name not given is NULL, not the last call's "lens"
  EXPECT_EQ(c.scalar("SELECT group_concat(x, ' ') FROM (SELECT id || ':' || coalesce(name, '-') AS x FROM goods ORDER BY id)").toString(), "1:frame 2:lens 3:-");
}

// A call with more values than its statement has places fails alone: the statement is finalized, not
// left open for the connection's close to find (SQLiteCpp asserts on a close that fails, which ends
// the process), and the next call of the same text is served.
TEST_F(DatabaseTest, AFailedBindFailsItsCallAndTheConnectionClosesCleanly) {
  const auto openStatements = [](sqlite3* db, const QString& sql) {
    int n = 0;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
      if (QString::fromUtf8(sqlite3_sql(st)) == sql) ++n;
    return n;
  };
  const QString insert = "INSERT INTO note (Id, Remark) VALUES (?, ?)";
  const QString select = "SELECT Remark FROM note WHERE Id = ?";
  c.exec(insert, {1, "kept"});
  ASSERT_EQ(openStatements(c.raw(), insert), 1);  // kept for the next call
  struct Case {
    const char* what;
    std::function<void()> call;
    QString sql;
  };
  const std::vector<Case> cases{
      {"exec of a kept text", [&] { c.exec(insert, {2, "a", 3}); }, insert},
      {"query of a new text", [&] { c.query(select, {1, 2}); }, select},
      {"queryOne", [&] { c.queryOne(select, {1, 2, 3}); }, select},
      {"scalar", [&] { c.scalar(select, {1, 2}); }, select},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      k.call();
      ADD_FAILURE() << "no error";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
    }
    EXPECT_EQ(openStatements(c.raw(), k.sql), 0);
  }
  EXPECT_EQ(c.exec(insert, {2, "second"}), 1);
  EXPECT_EQ(c.scalar(select, {2}).toString(), "second");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM note").toLongLong(), 2);
  // The close itself, in a child process: a failed close aborts it.
  EXPECT_EXIT(
      {
        {
          Connection other(path);
          try {
            other.exec(insert, {3, "c", 4});
          } catch (const db::Error&) {
          }
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DatabaseTest, StatementErrorsCarrySqliteMessage) {
  try {
    c.exec("SELECT nosuchcolumn FROM goods");
    FAIL();
  } catch (const db::Error& e) {
    EXPECT_NE(std::string(e.what()).find("no such column"), std::string::npos) << e.what();
  }
}

TEST_F(DatabaseTest, PinyinCollationOrdersChineseByReading) {
  // 阿 (a), 北 (bei), 张 (zhang), 赵 (zhao): byte order would put 张 before 阿.
  c.exec("INSERT INTO note (Id, Remark) VALUES (1,'赵'),(2,'张'),(3,'阿'),(4,'北')");
  QStringList names;
  for (const auto& r : c.query("SELECT Remark FROM note ORDER BY Remark COLLATE PINYIN")) names << r.text("remark");
  EXPECT_EQ(names, QStringList({"阿", "北", "张", "赵"}));
  // Plain comparisons stay binary.
  EXPECT_EQ(c.scalar("SELECT count(*) FROM note WHERE Remark = '张'").toLongLong(), 1);
}

TEST_F(DatabaseTest, SecondWriterWaitsInsteadOfFailing) {
  c.exec("INSERT INTO goods (id, jhprice) VALUES (1, 0)");
  constexpr int kThreads = 4, kEach = 25;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      try {
        Connection mine(path);
        for (int i = 0; i < kEach; ++i) {
          Transaction tx(mine);
          // Read what it changes inside its transaction, as every writer does.
          double v = mine.scalar("SELECT jhprice FROM goods WHERE id = 1").toDouble();
          mine.exec("UPDATE goods SET jhprice = ? WHERE id = 1", {v + 1});
          tx.commit();
        }
      } catch (...) {
        ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(c.scalar("SELECT jhprice FROM goods WHERE id = 1").toDouble(), kThreads * kEach);
}

// The writers' gate of a file: its holder passes again, nobody else does until it has left as often
// as it entered, and a writer that cannot get its turn is told so instead of waiting without end.
TEST_F(DatabaseTest, TheWritersGateIsHeldByOneThreadAtATime) {
  std::shared_ptr<db::WriterGate> gate = db::writerGateOf(path);
  ASSERT_TRUE(gate);
  EXPECT_EQ(db::writerGateOf(dir.file("./set.gdb")), gate);  // the file, however its path is spelt
  const std::thread::id me = std::this_thread::get_id();
  auto elsewhere = [&] {
    bool got = false;
    std::thread([&] {
      got = gate->enter(0);
      if (got) gate->leave(std::this_thread::get_id());
    }).join();
    return got;
  };
  ASSERT_TRUE(gate->enter(0));
  EXPECT_TRUE(gate->enter(0));
  EXPECT_FALSE(elsewhere());
  gate->leave(me);
  EXPECT_FALSE(elsewhere());
  gate->leave(me);
  EXPECT_TRUE(elsewhere());
  // A transaction takes its turn and gives it back however it ends.
  {
    Transaction t(c);
    EXPECT_FALSE(elsewhere());
  }
  EXPECT_TRUE(elsewhere());
  {
    Transaction t(c);
    t.commit();
  }
  EXPECT_TRUE(elsewhere());
  Connection second(path);
  {
    Transaction read(second, Transaction::Kind::Deferred);  // a reader's transaction takes no turn
    EXPECT_TRUE(elsewhere());
  }
}

// With the log's checkpoints on their own thread, a reader keeps the view it began with while
// writers go on, and everything committed is in the file once every connection has closed.
TEST_F(DatabaseTest, TheLogKeptSmallLosesNothingAndKeepsReadersViews) {
  db::keepLogSmall(c);
  EXPECT_EQ(c.scalar("PRAGMA journal_size_limit").toLongLong(), db::kLogKeptBytes);
  {
    Connection writer(path), reader(path);
    db::keepLogSmall(writer);
    reader.execScript("BEGIN");
    EXPECT_EQ(reader.scalar("SELECT count(*) FROM note").toLongLong(), 0);
    const QString blob(50000, QLatin1Char('x'));
    for (int i = 0; i < 120; ++i) {  // about 12 MB through the log
      Transaction t(i % 2 ? writer : c);
      (i % 2 ? writer : c).exec("INSERT INTO note (Id, Remark) VALUES (?, ?)", {i, blob});
      t.commit();
      if (i == 60) {
        EXPECT_EQ(reader.scalar("SELECT count(*) FROM note").toLongLong(), 0);
        reader.execScript("COMMIT");
      }
    }
    EXPECT_EQ(reader.scalar("SELECT count(*) FROM note").toLongLong(), 120);
  }
  EXPECT_EQ(c.scalar("PRAGMA integrity_check").toString(), "ok");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM note").toLongLong(), 120);
}

// A small set's log starts again once it passes 1 MiB, not only past 4 MiB, so that a small shop's
// log stays about its set's size. Each start of the log counts up the checkpoint sequence in the
// log file's header; the keeper works on its own thread, so the test waits for it (bounded).
TEST_F(DatabaseTest, ASmallSetsLogStartsAgainPastOneMebibyte) {
  db::keepLogSmall(c);
  auto logStarts = [&] {
    QFile wal(path + "-wal");
    const QByteArray head = wal.open(QIODevice::ReadOnly) ? wal.read(16) : QByteArray();
    return head.size() == 16 ? qFromBigEndian<quint32>(head.constData() + 12) : 0u;
  };
  const QString blob(40000, QLatin1Char('y'));
  auto write = [&](int id, const QString& text) {
    Transaction t(c);
    c.exec("INSERT INTO note (Id, Remark) VALUES (?, ?)", {id, text});
    t.commit();
  };
  write(0, QStringLiteral("first"));
  const quint32 before = logStarts();
  for (int i = 1; i <= 40; ++i) write(i, blob);  // about 1.6 MB through the log, beside a set far smaller
  bool startedAgain = false;
  for (int i = 0; i < 300 && !startedAgain; ++i) {
    write(100 + i, QStringLiteral("small"));
    startedAgain = logStarts() != before;
    if (!startedAgain) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(startedAgain) << "the log went on past " << QFileInfo(path + "-wal").size() << " bytes";
  EXPECT_EQ(c.scalar("SELECT count(*) FROM note WHERE Remark = ?", {blob}).toLongLong(), 40);
}
}  // namespace

namespace {
TEST_F(DatabaseTest, BackupIsAConsistentCopyEvenWithUncheckpointedWal) {
  c.exec("INSERT INTO goods (id, name) VALUES (1, '镜片'), (2, '镜架')");
  // Without a checkpoint the rows live only in the -wal file; a plain file copy would lose them.
  const QString copy = dir.file("copy.gdb");
  c.backupTo(copy);
  Connection back(copy);
  EXPECT_EQ(back.scalar("SELECT count(*) FROM goods").toLongLong(), 2);
  EXPECT_EQ(back.scalar("SELECT name FROM goods WHERE id = 1").toString(), "镜片");
}
}  // namespace
