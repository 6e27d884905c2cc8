// How the sessions read their account set: "open" through a memory map of the set that stays for the
// next reads, the session's writes through read calls, right while another connection grows and shrinks the file; and with the lines'
// covering index and the movement sums, which a set made before them takes at its first session.
#include "adminfixture.h"
#include "common/movementsums.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "platform/db/mapping.h"
#include "server/admin/login.h"
#include "server/testing/inprocessserver.h"
#include "testsupport/tempdir.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class SessionReading : public ::testing::Test {
 protected:
  // The columns of an index of the file, in order; none when it lacks the index.
  static QStringList indexColumns(const QString& file, const QString& index) {
    db::Connection c(file, db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : c.query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {index})) out << r.text("name");
    return out;
  }

  testsupport::TempDir root;
  QString data = QDir(root.path()).filePath("data");
  std::unique_ptr<servertest::InProcessServer> server;

  void SetUp() override {
    rootgen::ensureRoot(root.path());
    QFile::copy(QDir(data).filePath("darevar_backup.gdb"), QDir(data).filePath("branch.gdb"));
    {
      db::Connection c(QDir(data).filePath("systemset.db"));
      c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (90, '帐套设置', '默认帐套', 'darevar', '√'),"
             "(91, '帐套设置', '分店', 'branch', '')");
    }
    admin::registerLogin();
    // The size of the map the session's own connection asks for, whatever set it has open.
    host::Tglasses::registerOp("test.mapsize", [](host::Tglasses& s, const QCborMap&) {
      // Asked without a statement, which would drop a read's map first.
      sqlite3_int64 bytes = -1;
      sqlite3_file_control(s.requireDatabase().raw(), "main", SQLITE_FCNTL_MMAP_SIZE, &bytes);
      QCborMap reply;
      reply.insert(QStringLiteral("bytes"), qint64(bytes));
      return reply;
    });
    server = std::make_unique<servertest::InProcessServer>(root.path(), servertest::superUserOn("2024-06-30"));
    ASSERT_TRUE(server->ready()) << server->started.message.toStdString();
  }
};

// The map an "open" made stays for the session's next "open"; the session's methods drop it first
// and read through read calls, as its write transactions do; a set opened anew starts unmapped.
TEST_F(SessionReading, TheSessionsMapStaysBetweenReadsAndGoesBeforeItsMethods) {
  host::Tglasses::registerOp("test.write", [](host::Tglasses& s, const QCborMap&) {
    db::Connection& c = s.requireDatabase();
    db::Transaction t(c);
    QCborMap reply;
    reply.insert(QStringLiteral("bytes"), c.scalar("PRAGMA mmap_size").toLongLong());
    c.exec("UPDATE systemset SET f_value = f_value WHERE id = 90");
    t.commit();
    return reply;
  });
  auto c = server->connect();
  auto mapped = [&] { return c->request("test.mapsize").value(QStringLiteral("bytes")).toInteger(); };
  auto read = [&] { return c->open(1, "SELECT count(*) FROM goods").rows.size(); };
  auto write = [&] { return c->request("test.write").value(QStringLiteral("bytes")).toInteger(); };
  EXPECT_EQ(mapped(), 0);
  EXPECT_EQ(read(), 1);
  EXPECT_GT(mapped(), 0);
  EXPECT_EQ(read(), 1);
  EXPECT_GT(mapped(), 0);
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(mapped(), 0);
  EXPECT_EQ(read(), 1);
  EXPECT_GT(mapped(), 0);
  // Logging in again reads the users of the set.
  c->request("login", QCborMap{{QStringLiteral("name"), QStringLiteral("超级用户")}, {QStringLiteral("password"), QString()}});
  EXPECT_EQ(mapped(), 0);
  EXPECT_EQ(read(), 1);
  ASSERT_EQ(c->call("setzt", {"分店"}).value_or(QString()), "true");
  c->request("login", QCborMap{{QStringLiteral("name"), QStringLiteral("超级用户")}, {QStringLiteral("password"), QString()}});
  EXPECT_EQ(mapped(), 0);
  EXPECT_EQ(read(), 1);
  EXPECT_GT(mapped(), 0);
}

TEST_F(SessionReading, ReadsFollowTheFileAsAnotherConnectionGrowsAndShrinksIt) {
  const QString file = QDir(data).filePath("darevar.gdb");
  db::Connection writer(file);
  writer.exec("CREATE TABLE mapprobe (id INTEGER PRIMARY KEY, x TEXT)");
  auto c = server->connect();
  auto read = [&] {
    const QVariantList row = c->open(1, "SELECT count(*), coalesce(sum(length(x)), 0), coalesce(max(id), 0) FROM mapprobe").rows.value(0);
    return QList<qint64>{row.value(0).toLongLong(), row.value(1).toLongLong(), row.value(2).toLongLong()};
  };
  EXPECT_EQ(read(), (QList<qint64>{0, 0, 0}));
  const qint64 before = QFileInfo(file).size();

  // Grown by about 8 MB past what the session read before, and the pages moved into the file.
  {
    db::Transaction t(writer);
    for (int i = 1; i <= 4000; ++i) writer.exec("INSERT INTO mapprobe (id, x) VALUES (?, ?)", {i, QString(2000, QChar('a' + i % 26))});
    t.commit();
  }
  writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  const qint64 grown = QFileInfo(file).size();
  EXPECT_GT(grown, before + 4000 * 2000);
  EXPECT_EQ(read(), (QList<qint64>{4000, 4000 * 2000, 4000}));

  // Most of it gone and the file cut short below the pages the session's map last covered.
  writer.exec("DELETE FROM mapprobe WHERE id > 10");
  writer.exec("VACUUM");
  writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  EXPECT_LT(QFileInfo(file).size(), grown / 2);
  EXPECT_EQ(read(), (QList<qint64>{10, 10 * 2000, 10}));

  // And grown again: the rows past the old end read as written.
  writer.exec("INSERT INTO mapprobe (id, x) VALUES (11, 'tail')");
  EXPECT_EQ(read(), (QList<qint64>{11, 10 * 2000 + 4, 11}));
}

TEST_F(SessionReading, ASetWithoutTheLinesIndexTakesItAsTheTemplateHasIt) {
  auto columns = [](const QString& file) { return indexColumns(file, "detailcheck_lines"); };
  const QString set = QDir(data).filePath("darevar.gdb");
  const QStringList shipped = columns(QDir(data).filePath("darevar_backup.gdb"));
  EXPECT_EQ(shipped, QStringList({"checkid", "goodsid", "number", "rknumber", "rkmoney", "cknumber", "ckmoney"}));
  {
    db::Connection older(set);
    older.exec("DROP INDEX detailcheck_lines");
  }
  ASSERT_TRUE(columns(set).isEmpty());
  auto c = server->connect();
  c->ping();
  EXPECT_EQ(columns(set), shipped);
  // A later session finds it there and changes nothing.
  auto again = server->connect();
  again->ping();
  EXPECT_EQ(columns(set), shipped);
}

// A new document number's search reads the numbers through their index, and counting a returning
// customer's figures reads the introducers through theirs: a set made before either takes it.
TEST_F(SessionReading, ASetWithoutTheDocumentNumbersOrIntroducersIndexTakesIt) {
  const struct {
    const char* index;
    QStringList columns;
  } cases[] = {{"maincheck_number", {"number"}}, {"maincheck_introducer", {"jsrid"}}};
  const QString set = QDir(data).filePath("darevar.gdb");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    EXPECT_EQ(indexColumns(QDir(data).filePath("darevar_backup.gdb"), k.index), k.columns);
    {
      db::Connection older(set);
      older.exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(k.index)));
    }
    ASSERT_TRUE(indexColumns(set, k.index).isEmpty());
    auto c = server->connect();
    c->ping();
    EXPECT_EQ(indexColumns(set, k.index), k.columns);
  }
}

// A set from before customers' keys takes the column at its opening; its customers keep none (an
// upgrade mints no key: the imports' rules for keyless rows serve them).
TEST_F(SessionReading, ASetFromBeforeCustomersKeysTakesTheColumnAndItsCustomersKeepNone) {
  auto keyed = [](const QString& file) {
    db::Connection c(file, db::OpenMode::ReadOnly);
    return c.queryOne("SELECT type FROM pragma_table_info('customer') WHERE name = 'khkey'").has_value();
  };
  const QString set = QDir(data).filePath("darevar.gdb");
  EXPECT_TRUE(keyed(QDir(data).filePath("darevar_backup.gdb")));
  {
    db::Connection older(set);
    older.exec("ALTER TABLE customer DROP COLUMN khkey");
    older.exec("INSERT INTO customer (id, number, name) VALUES (902, 'K902', '老会员')");
  }
  ASSERT_FALSE(keyed(set));
  auto c = server->connect();
  c->ping();
  EXPECT_TRUE(keyed(set));
  db::Connection after(set, db::OpenMode::ReadOnly);
  EXPECT_EQ(db::valueText(after.scalar("SELECT name || '|' || coalesce(khkey, '') FROM customer WHERE id = 902")), "老会员|");
}

TEST_F(SessionReading, ASetWithoutThePostcodeColumnTakesItAndKeepsItsCustomers) {
  auto postcode = [](const QString& file) {
    db::Connection c(file, db::OpenMode::ReadOnly);
    return c.queryOne("SELECT type FROM pragma_table_info('customer') WHERE name = 'yb'").has_value();
  };
  const QString set = QDir(data).filePath("darevar.gdb");
  EXPECT_TRUE(postcode(QDir(data).filePath("darevar_backup.gdb")));
  {
    db::Connection older(set);
    older.exec("ALTER TABLE customer DROP COLUMN yb");
    older.exec("INSERT INTO customer (id, number, name, txaddress) VALUES (901, 'K901', '老客户', '北京路1号')");
  }
  ASSERT_FALSE(postcode(set));
  auto c = server->connect();
  c->ping();
  EXPECT_TRUE(postcode(set));
  db::Connection after(set, db::OpenMode::ReadOnly);
  const auto row = after.queryOne("SELECT name, txaddress, yb FROM customer WHERE id = 901");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->text("name"), "老客户");
  EXPECT_EQ(row->text("txaddress"), "北京路1号");
  EXPECT_EQ(row->text("yb"), "");
  // A later session finds it there.
  auto again = server->connect();
  again->ping();
  EXPECT_TRUE(postcode(set));
}

// Posted documents of two months and two years as an older server left them: a purchase, a sale of a
// lens from the lens store, a reversed purchase with its red copy, a draft. Their sums: months (span
// 1), quarters (3, keyed by their first month) and years (12).
void writeOlderLines(db::Connection& older) {
  older.exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, jhstoreid, chstoreid, jpstoreid) VALUES "
             "(1, '进货单', '2023-12-30', 'true', 'false', 1, NULL, NULL), (2, '零售单', '2024-01-03', 'true', 'false', NULL, 1, 2), "
             "(3, '进货单', '2024-01-05', 'true', 'true', 1, NULL, NULL), (4, '进货单', '2024-01-05', 'true', 'true', 1, NULL, NULL), "
             "(5, '零售单', '2024-01-06', 'false', 'false', NULL, 1, NULL)");
  older.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, rknumber, rkmoney, cknumber, ckmoney) VALUES "
             "(1, 1, 7, 3, 3, 30.333, 0, 0), (2, 1, 8, 1, 1, 5, 0, 0), (3, 2, 7, 1, 0, 0, 1, 10.111), (4, 2, 7, 1, 0, 0, 1, 10.111), "
             "(5, 3, 7, 9, 9, 90, 0, 0), (6, 4, 7, 9, 9, 90, 0, 0), (7, 5, 8, 1, 0, 0, 0, 0)");
}
const QStringList kOlderSums{"12|2023|7|进货单|-1|1|-1|3|3|30.333|0|0|1|1|0",   "12|2023|8|进货单|-1|1|-1|1|1|5|0|0|1|1|0",
                             "12|2024|7|零售单|1|-1|2|2|0|0|2|20.222|2|0|2",    "1|2023-12|7|进货单|-1|1|-1|3|3|30.333|0|0|1|1|0",
                             "1|2023-12|8|进货单|-1|1|-1|1|1|5|0|0|1|1|0",      "1|2024-01|7|零售单|1|-1|2|2|0|0|2|20.222|2|0|2",
                             "3|2023-10|7|进货单|-1|1|-1|3|3|30.333|0|0|1|1|0", "3|2023-10|8|进货单|-1|1|-1|1|1|5|0|0|1|1|0",
                             "3|2024-01|7|零售单|1|-1|2|2|0|0|2|20.222|2|0|2"};

// A set without the sums, and one with their earlier form (month and year rows) that a posting left
// behind its lines, both take the present form at the first session, filled from the lines.
TEST_F(SessionReading, ASetWithoutTheMovementSumsOrWithTheirEarlierFormTakesThemFilledFromItsLines) {
  const QString set = QDir(data).filePath("darevar.gdb");
  const auto rows = [&](const QString& sql) {
    db::Connection c(set, db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : c.query(sql)) {
      QStringList values;
      for (const QVariant& v : r.values()) values << v.toString();
      out << values.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
  };
  const QString earlierForm = common::MovementSumsEarlierCreateSql();
  const struct {
    const char* what;
    QString sql;  // the sums' definition; none without them
  } forms[] = {
      {"no sums", QString()},
      {"the earlier form", earlierForm},
      // Known by its columns: a text naming span elsewhere is the earlier form all the same.
      {"the earlier form naming span in comments", QString(earlierForm).replace("yearly ", "/* span */ yearly -- span\n ")},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.what);
    {
      db::Connection older(set);
      older.exec("DELETE FROM detailcheck");
      older.exec("DELETE FROM maincheck");
      older.exec("DROP TABLE movesum");
      if (!form.sql.isEmpty()) {
        older.exec(form.sql);
        older.exec("INSERT INTO movesum VALUES (0, '2023-12', 7, '进货单', -1, 1, -1, 1, 1, 10, 0, 0, 1, 1, 0)");
      }
      writeOlderLines(older);
    }
    auto c = server->connect();  // each session opens the set anew
    c->ping();
    const QStringList kept = rows("SELECT * FROM movesum");
    EXPECT_EQ(kept, rows(common::MovementSumsFromLinesSql()));
    EXPECT_EQ(kept, kOlderSums);
    EXPECT_EQ(rows("SELECT count(*) FROM pragma_table_list WHERE name = 'movesum' AND wr = 1"), QStringList{"1"});
    // A later session finds them there and changes nothing.
    auto again = server->connect();
    again->ping();
    EXPECT_EQ(rows("SELECT * FROM movesum"), kept);
  }
}

// Building the sums of a large set takes seconds: the server's start builds them for the active set,
// a login for a set chosen before it, and a peer that has not logged in (pinging, reading the user
// names, choosing a set) never makes the server build them. The log tells the start with the lines
// read, and the end with the rows and how long it took.
TEST_F(SessionReading, TheMovementSumsAreBuiltAtTheStartOrAtALoginNeverForAPeerNotLoggedIn) {
  server.reset();  // started on the sets as shipped
  const QString active = QDir(data).filePath("darevar.gdb"), branch = QDir(data).filePath("branch.gdb");
  const auto sums = [](const QString& file) {
    db::Connection c(file, db::OpenMode::ReadOnly);
    QStringList out;
    for (const db::Row& r : c.query(common::HasMovementSums(c) ? "SELECT * FROM movesum" : "SELECT 'the earlier form'")) {
      QStringList values;
      for (const QVariant& v : r.values()) values << v.toString();
      out << values.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
  };
  for (const QString& file : {active, branch}) {
    db::Connection older(file);
    older.exec("DELETE FROM detailcheck");
    older.exec("DELETE FROM maincheck");
    older.exec("DROP TABLE movesum");
    older.exec(common::MovementSumsEarlierCreateSql());
    writeOlderLines(older);
  }
  admintest::ServerLog log;
  servertest::InProcessServer started(root.path());  // its sessions log in as a workstation does
  ASSERT_TRUE(started.ready()) << started.started.message.toStdString();
  EXPECT_EQ(sums(active), kOlderSums);  // before any session
  const auto building = [&](const QString& file) { return log.lines({"lumora.opening", file, "takes the movement sums", "from its 7 lines"}); };
  const auto built = [&](const QString& file) { return log.lines({"lumora.opening", file, "took the movement sums: 9 rows built in", " ms"}); };
  EXPECT_EQ(building("darevar.gdb").size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_EQ(built("darevar.gdb").size(), 1) << log.lines().join('\n').toStdString();

  auto peer = started.connect();
  peer->ping();
  EXPECT_EQ(peer->call("setzt", {"分店"}).value_or(""), "true");
  peer->ping();
  EXPECT_FALSE(peer->request("usernames").value(QStringLiteral("rows")).toArray().isEmpty());
  EXPECT_EQ(peer->call("Isactive", {}), std::nullopt);
  EXPECT_EQ(sums(branch), QStringList{"the earlier form"});
  EXPECT_TRUE(log.lines({"branch.gdb"}).isEmpty()) << log.lines().join('\n').toStdString();

  QCborMap super;
  super.insert(QStringLiteral("name"), common::kSuperUser);
  super.insert(QStringLiteral("password"), QString());
  peer->request("login", super);
  EXPECT_EQ(sums(branch), kOlderSums);
  EXPECT_EQ(building("branch.gdb").size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_EQ(built("branch.gdb").size(), 1) << log.lines().join('\n').toStdString();
  // A later login finds them there and says nothing.
  auto again = started.connect();
  again->request("login", super);
  EXPECT_EQ(log.lines({"lumora.opening"}).size(), 4) << log.lines().join('\n').toStdString();
}

// A set that cannot take them (the lines lack a column both name) is read without them, and the log
// says why once, however many sessions open it.
TEST_F(SessionReading, ASetThatCannotTakeTheIndexOrTheSumsSaysWhyOnce) {
  {
    db::Connection older(QDir(data).filePath("darevar.gdb"));
    older.exec("DROP INDEX detailcheck_lines");
    older.exec("DROP TABLE movesum");
    older.exec("ALTER TABLE detailcheck DROP COLUMN rkmoney");
  }
  admintest::ServerLog log;
  for (int i = 0; i < 3; ++i) {
    auto c = server->connect();
    c->ping();
    EXPECT_EQ(c->open(1, "SELECT count(*) FROM goods").rows.size(), 1u);
  }
  EXPECT_EQ(log.lines({"lumora.opening"}).size(), 3) << log.lines().join('\n').toStdString();
  EXPECT_EQ(log.lines({"lumora.opening", "darevar.gdb", "detailcheck_lines", "rkmoney"}).size(), 1);
  EXPECT_EQ(log.lines({"lumora.opening", "darevar.gdb", "takes the movement sums"}).size(), 1);
  EXPECT_EQ(log.lines({"lumora.opening", "darevar.gdb", "is read without the movement sums", "rkmoney", " ms)"}).size(), 1);
}

}  // namespace
