// The server's table copy into outtemp and the restore of an account set from a snapshot or a data
// backup archive in <root>/backup: what lands where, what a refused or failed restore leaves, and
// sales posted while a restore runs.
#include "adminfixture.h"
#include "common/movementsums.h"

#include "common/record.h"
#include "common/settings.h"
#include "platform/archive/archive.h"
#include "server/admin/package.h"
#include "server/admin/tablecopy.h"
#include "server/files/snapshot.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace admintest;

namespace {

// A refused restore answers the cause its one log line gives (never "true", never a bare "false").
void expectCauseInReply(const QString& reply, const ServerLog& log) {
  EXPECT_NE(reply, "true");
  EXPECT_NE(reply, "false");
  const QStringList lines = log.lines({"lumora.methods", "restore"});
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.at(0).endsWith("failed: " + reply)) << lines.at(0).toStdString() << "\n" << reply.toStdString();
}

const QString kGatewayPassword = QStringLiteral("gateway-secret-42");

class TableCopyTest : public AdminTest {
 protected:
  static constexpr int kDrafts = 300;

  void SetUp() override {
    AdminTest::SetUp();
    posting::registerMethods();
    auto db = database();
    db::Transaction t(*db);
    seedRetailDrafts(*db, kDrafts);
    // The gateway's password, where this system keeps it and where an older set kept it.
    db->exec("INSERT INTO smsaccount (slot, f_password) VALUES (1, ?)", {kGatewayPassword});
    common::WriteSetting(*db, "短信管理", "密码", kGatewayPassword);
    t.commit();
  }
  void TearDown() override { admin::setRestoreFault({}); }

  QString folder(const QString& word) const { return QDir(root.path()).filePath(word); }
  QString backupPath(const QString& name) const { return QDir(folder("backup")).filePath(name); }

  QString post(transport::ClientConnection& c, int id) { return call(c, "shcheck", {"零售单", QString::number(id), "审核", ""}); }
  qint64 posted() { return database()->scalar("SELECT count(*) FROM maincheck WHERE ifcheck = 'true'").toLongLong(); }

  // A snapshot of the account set as it is now, in the backup folder under name.
  void snapshot(const QString& name) {
    auto db = database();
    const files::SnapshotFile s = files::writeSnapshot(*db, folder("backup"), "darevar");
    ASSERT_TRUE(QFile::rename(backupPath(s.name), backupPath(name)));
  }

  std::string dump() { return dumpTables(*database()); }
};

QStringList filesIn(const QString& path) { return QDir(path).entryList(QDir::Files, QDir::Name); }

// Runs sql on a file opened alone (no WAL switch, as db::Connection would make).
void rawExec(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  const std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close_v2(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

TEST_F(TableCopyTest, BackupWritesTheTwentyTwoTablesUnderTheirNamesWithoutTheGatewayPassword) {
  {
    auto db = database();
    db->exec("DELETE FROM pay");
    db->exec("INSERT INTO timebook (id, rq, employeeid, bsmc) VALUES (1, '2024-03-05', 1, '上班')");
  }
  ASSERT_TRUE(QDir().mkpath(folder("outtemp")));
  QFile stale(QDir(folder("outtemp")).filePath("goods.DB"));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("an older copy");
  stale.close();
  auto c = session();
  ASSERT_EQ(call(*c, "backup"), "true");

  QStringList expected;
  for (const auto& [table, file] : admin::TableCopyFiles()) expected << file;
  EXPECT_EQ(expected.size(), 22);
  EXPECT_TRUE(expected.contains("T_BLOB.DB") && expected.contains("customer.db") && expected.contains("goods.DB"));
  QStringList sorted = expected;
  sorted.sort();
  EXPECT_EQ(filesIn(folder("outtemp")), sorted);

  auto db = database();
  for (const auto& [table, file] : admin::TableCopyFiles()) {
    SCOPED_TRACE(file.toStdString());
    // Each file opens alone, through the package reader, and holds every row and column.
    auto t = package::Table::openAnyCase(folder("outtemp"), table);
    ASSERT_TRUE(t);
    const QList<db::Column> local = db->tableColumns(table);
    ASSERT_EQ(t->sharedColumns(local).size(), local.size());
    EXPECT_EQ(qint64(t->rows({local.at(0).name}).size()), db->scalar("SELECT count(*) FROM " + table).toLongLong());
    QFile f(QDir(folder("outtemp")).filePath(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains(kGatewayPassword.toUtf8()));
  }
  EXPECT_TRUE(package::Table::openAnyCase(folder("outtemp"), "pay")->rows({"id"}).empty());
  // The hashes stay, as in a database backup; the older set's gateway row stays, emptied.
  auto users = package::Table::openAnyCase(folder("outtemp"), "userinfo");
  EXPECT_EQ(users->rows({"f_password"}).size(), size_t(db->scalar("SELECT count(*) FROM userinfo").toLongLong()));
  auto settings = package::Table::openAnyCase(folder("outtemp"), "systemset");
  bool found = false;
  for (const db::Row& r : settings->rows({"mkey", "name", "f_value"}))
    if (r.text("mkey") == "短信管理" && r.text("name") == "密码") {
      found = true;
      EXPECT_EQ(r.text("f_value"), "");
    }
  EXPECT_TRUE(found);
  // The live set keeps its password.
  EXPECT_EQ(db->scalar("SELECT f_password FROM smsaccount").toString(), kGatewayPassword);
}

TEST_F(TableCopyTest, RestoreFromASnapshotOrAnArchiveGivesBackItsDataAndKeepsTheReplacedOne) {
  auto c = session();
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(post(*c, i), "true");
  // The exports' marks of documents as the last 新增 exports left them.
  const QString marks = "SELECT group_concat(f_value, '/') FROM (SELECT f_value FROM systemset WHERE name = '最后一张业务单据的标识' ORDER BY mkey)";
  {
    auto db = database();
    db::Transaction t(*db);
    common::WriteSetting(*db, "导出公司数据", "最后一张业务单据的标识", "3");
    common::WriteSetting(*db, "分店导出数据到总部", "最后一张业务单据的标识", "4");
    t.commit();
  }
  snapshot("darevar-good.gdb");
  const std::string atSnapshot = dump();
  // The 数据备份 archive: the one database file under the set's name.
  ASSERT_TRUE(archive::pack({backupPath("darevar-good.gdb")}, backupPath("backup2024-03-05.bck"), 0));

  for (const QString name : {"darevar-good.gdb", "backup2024-03-05.bck"}) {
    SCOPED_TRACE(name.toStdString());
    for (int i = 6; i <= 10; ++i) post(*c, i);
    {
      auto db = database();
      db->exec("UPDATE smsaccount SET f_password = 'changed-since'");
    }
    ASSERT_EQ(posted(), 10);
    const QStringList filesBefore = filesIn(folder("backup"));
    ASSERT_EQ(call(*c, "restore", {name}), "true");

    // The later sales are gone, the books agree, the gateway account is the live one.
    EXPECT_EQ(posted(), 5);
    auto db = database();
    EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(posting::ledger::CheckLedger(*db), QStringList());
    EXPECT_EQ(db->scalar("SELECT f_password FROM smsaccount").toString(), "changed-since");
    db->exec("UPDATE smsaccount SET f_password = ?", {kGatewayPassword});
    // What the copy held may have travelled since in another form: the next 新增 exports send every document.
    EXPECT_EQ(db->scalar(marks).toString(), "0/0");
    db->exec("UPDATE systemset SET f_value = CASE mkey WHEN '导出公司数据' THEN '3' ELSE '4' END WHERE name = '最后一张业务单据的标识'");
    EXPECT_EQ(dumpDifference(dump(), atSnapshot), "");
    // The replaced data is kept as a snapshot saying so; no staging file is left.
    QStringList added = filesIn(folder("backup"));
    for (const QString& f : filesBefore) added.removeAll(f);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.at(0).startsWith("darevar-before-restore-")) << added.at(0).toStdString();
    db::Connection kept(backupPath(added.at(0)), db::OpenMode::ReadOnly);
    EXPECT_EQ(kept.scalar("SELECT count(*) FROM maincheck WHERE ifcheck = 'true'").toLongLong(), 10);
    EXPECT_TRUE(filesIn(folder("backup")).filter("staging").isEmpty());
    // The connection goes on working on the restored data.
    EXPECT_EQ(post(*c, 6), "true");
    EXPECT_EQ(posted(), 6);
    db->exec("UPDATE maincheck SET ifcheck = 'false' WHERE id = 6");
  }
}

struct BadCandidate {
  const char* what;
  const char* name;                           // the file name asked for
  std::function<void(const QString&)> make;   // makes the file at its path in backup, from a good snapshot there
};

TEST_F(TableCopyTest, ARestoreRefusedOrFailingLeavesTheAccountSetAsItWas) {
  snapshot("good.gdb");
  const QString good = backupPath("good.gdb");
  auto copyGood = [&](const QString& path) { ASSERT_TRUE(QFile::copy(good, path)); };
  const std::vector<BadCandidate> cases{
      {"truncated", "truncated.gdb", [&](const QString& p) {
         copyGood(p);
         QFile f(p);
         ASSERT_TRUE(f.resize(f.size() / 2));
       }},
      {"a damaged page", "damaged.gdb", [&](const QString& p) {
         copyGood(p);
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         for (qint64 at = 8192; at + 4096 < f.size(); at += 8 * 4096) {
           f.seek(at + 100);
           f.write(QByteArray(600, '\x5a'));
         }
       }},
      {"not SQLite", "text.gdb", [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray("这不是数据库").repeated(1000));
       }},
      {"no account set", "other.gdb", [](const QString& p) { rawExec(p, "CREATE TABLE userinfo (id INTEGER, name TEXT); "
                                                                     "INSERT INTO userinfo VALUES (1, '超级用户')"); }},
      {"no super user", "nosuper.gdb", [&](const QString& p) {
         copyGood(p);
         rawExec(p, "DELETE FROM userinfo WHERE id = 1");
       }},
      {"another page size", "pagesize.gdb", [&](const QString& p) {
         copyGood(p);
         rawExec(p, "PRAGMA page_size = 1024; VACUUM");
       }},
      // Code of the candidate's own would run in the live set: refused before anything is copied.
      {"a trigger", "trigger.gdb", [&](const QString& p) {
         copyGood(p);
         rawExec(p, "CREATE TRIGGER grant_all AFTER INSERT ON maincheck BEGIN UPDATE userright SET ifhave = 'true'; END");
       }},
      {"a view", "view.gdb", [&](const QString& p) {
         copyGood(p);
         rawExec(p, "CREATE VIEW hashes AS SELECT name, f_password FROM userinfo");
       }},
      {"a virtual table", "virtual.gdb", [&](const QString& p) {
         copyGood(p);
         rawExec(p, "CREATE VIRTUAL TABLE places USING rtree(id, x0, x1)");
       }},
      {"a link", "link.gdb", [&](const QString& p) { ASSERT_TRUE(QFile::link(good, p)); }},
      {"an archive with another entry", "two.bck", [&](const QString& p) {
         const QString extra = backupPath("readme.txt");
         QFile f(extra);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("x");
         f.close();
         ASSERT_TRUE(archive::pack({good, extra}, p, 0));
       }},
      {"missing", "missing.gdb", [](const QString&) {}},
      {"not a backup's name", "good.txt", [&](const QString& p) { copyGood(p); }},
      {"/", "/", [](const QString&) {}},
      {"..", "..", [](const QString&) {}},
      {"a path", "../data/darevar_backup.gdb", [](const QString&) {}},
      {"empty", "", [](const QString&) {}},
  };
  // The causes in the operator's words, SQLite's own after them; never a statement.
  const QHash<QString, QString> causes{
      {"truncated", "damaged: "},
      {"a damaged page", "damaged: "},
      {"not SQLite", "not an account-set database: file is not a database"},
      {"no account set", "not an account-set database: no table systemset"},
      {"no super user", "no super user"},
      {"another page size", "another page size"},
      {"a link", "not a regular file"},
  };
  auto c = session();
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(post(*c, i), "true");
  const std::string live = dump();
  for (const BadCandidate& bad : cases) {
    SCOPED_TRACE(bad.what);
    if (QString(bad.name).count('/') == 0 && *bad.name) bad.make(backupPath(bad.name));
    const QStringList filesBefore = filesIn(folder("backup"));
    ServerLog log;
    expectCauseInReply(call(*c, "restore", {bad.name}), log);
    EXPECT_EQ(dumpDifference(dump(), live), "");
    EXPECT_EQ(filesIn(folder("backup")), filesBefore);
    // The operator's view: one line saying which method refused and why.
    EXPECT_EQ(log.lines({"lumora.methods", "restore", "failed:"}).size(), 1) << log.lines().join('\n').toStdString();
    if (causes.contains(bad.what)) {
      EXPECT_EQ(log.lines({"lumora.methods", "restore", "failed:", causes.value(bad.what)}).size(), 1) << log.lines().join('\n').toStdString();
    }
    for (const char* statement : {"SELECT", "PRAGMA", "sqlite_schema"})
      EXPECT_TRUE(log.lines({statement}).isEmpty()) << log.lines().join('\n').toStdString();
  }
  {
    ServerLog log;
    expectCauseInReply(call(*c, "restore", {"trigger.gdb"}), log);
    EXPECT_EQ(log.lines({"restore", "trigger.gdb", "trigger grant_all"}).size(), 1) << log.lines().join('\n').toStdString();
  }
  // Only the super user, with an error carrying the refusal.
  const qint64 zhang = addUser("张三");
  QStringList all;
  for (const db::Row& r : database()->query("SELECT name FROM rightinfo")) all << r.text("name") + "=true";
  ASSERT_EQ(call(*c, "userright", {QString::number(zhang), all.join('|'), "", ""}), "true");
  auto other = session("张三");
  const std::string withUser = dump();
  for (const char* method : {"restore", "backup", "drbeforedata"}) {
    SCOPED_TRACE(method);
    const QStringList args = QString(method) == "restore" ? QStringList{"good.gdb"}
                             : QString(method) == "backup" ? QStringList{} : QStringList{"", "paradox"};
    const auto [kind, message] = failure([&] { other->call(method, args); });
    EXPECT_EQ(kind, "refused");
    EXPECT_EQ(message, kNoRight);
  }
  EXPECT_EQ(dumpDifference(dump(), withUser), "");
}

// The same account set in another text encoding: its tables, rows and indexes written into a new file
// whose encoding is set before its first table.
void writeInEncoding(const QString& from, const QString& to, const char* encoding) {
  db::Connection source(from, db::OpenMode::ReadOnly);
  sqlite3* target = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(to).constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  const auto run = [&](const QString& sql, const QVariantList& values = {}) {
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    int rc = sqlite3_prepare_v2(target, text.constData(), int(text.size()), &st, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < values.size(); ++i) rc = db::bindValue(st, i + 1, values.at(i));
    if (rc == SQLITE_OK) rc = sqlite3_step(st);
    sqlite3_finalize(st);
    EXPECT_TRUE(rc == SQLITE_DONE || rc == SQLITE_ROW) << sql.toStdString() << ": " << sqlite3_errmsg(target);
  };
  run(QStringLiteral("PRAGMA encoding = '%1'").arg(encoding));
  run("PRAGMA page_size = " + source.scalar("PRAGMA page_size").toString());
  run("BEGIN");
  for (const db::Row& o : source.query("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite%' "
                                       "ORDER BY type <> 'table', name")) {
    run(o.text("sql"));
    if (o.text("type") != "table") continue;
    for (const db::Row& r : source.query("SELECT * FROM " + common::QuoteIdentifier(o.text("name")))) {
      QStringList marks;
      for (int i = 0; i < r.size(); ++i) marks << "?";
      run("INSERT INTO " + common::QuoteIdentifier(o.text("name")) + " VALUES (" + marks.join(',') + ")", r.values());
    }
  }
  run("COMMIT");
  sqlite3_close_v2(target);
}

// A copy that fails its check is put back, and the reply says so: also one the sessions cannot read
// (the staged file turned into another text encoding after its checks), which the connection that
// checks the copy and the one that puts the kept data back read as they are. The sessions open
// meanwhile go on.
TEST_F(TableCopyTest, AFailureAfterTheCopyPutsTheReplacedDataBack) {
  auto c = session();
  ASSERT_EQ(post(*c, 1), "true");
  snapshot("good.gdb");
  writeInEncoding(backupPath("good.gdb"), QDir(root.path()).filePath("utf16.gdb"), "UTF-16le");
  auto other = session();
  int next = 2;
  struct Fault {
    const char* what;
    std::function<void(const QString&)> hook;
    const char* cause;
  };
  const std::vector<Fault> faults{
      {"stopped after the copy", [](const QString& point) {
         if (point == "copied") throw std::runtime_error("stopped");
       },
       "stopped"},
      {"a copy in another encoding", [&](const QString& point) {
         if (point != "checked") return;
         const QStringList staged = filesIn(folder("backup")).filter(QRegularExpression("^restore-staging-.*\\.gdb$"));
         ASSERT_EQ(staged.size(), 1);
         ASSERT_TRUE(QFile::remove(backupPath(staged.at(0))));
         ASSERT_TRUE(QFile::copy(QDir(root.path()).filePath("utf16.gdb"), backupPath(staged.at(0))));
       },
       "another text encoding after the copy, UTF-16le"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(post(i ? *other : *c, next++), "true");
    const std::string live = dump();
    const QStringList keptBefore = filesIn(folder("backup")).filter("darevar-before-restore-");
    admin::setRestoreFault(f.hook);
    ServerLog log;
    expectCauseInReply(call(*c, "restore", {"good.gdb"}), log);
    admin::setRestoreFault({});
    EXPECT_EQ(log.lines({"lumora.methods", "restore good.gdb failed:", f.cause, "the account set put back from darevar-before-restore-"}).size(), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(dumpDifference(dump(), live), "");  // the gateway password too
    auto db = database();
    EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db->scalar("PRAGMA encoding").toString(), "UTF-8");
    EXPECT_TRUE(filesIn(folder("backup")).filter("staging").isEmpty());
    EXPECT_EQ(filesIn(folder("backup")).filter("darevar-before-restore-").size(), keptBefore.size() + 1);
    // Both sessions read and post as before.
    for (transport::ClientConnection* s : {c.get(), other.get()}) {
      EXPECT_EQ(s->open(1, "SELECT count(*) FROM maincheck WHERE ifcheck = 'true'").rows.value(0).value(0).toLongLong(), posted());
      EXPECT_EQ(post(*s, next++), "true");
    }
  }
}

TEST_F(TableCopyTest, SalesPostedDuringARestoreLandBeforeItAndAreReplacedOrLandAfterIt) {
  snapshot("drafts.gdb");
  using Clock = std::chrono::steady_clock;
  struct Post {
    int id{};
    Clock::time_point start{}, end{};
    QString reply{};
  };
  std::vector<Post> posts;
  std::mutex m;
  std::atomic<bool> restored{false};
  std::atomic<int> done{0};
  std::thread seller([&] {
    auto s = session();
    int afterRestore = 0;
    for (int i = 1; i <= kDrafts && afterRestore < 5; ++i) {
      const bool restoreOver = restored;
      Post p{i, Clock::now(), {}, {}};
      try {
        p.reply = post(*s, i);
      } catch (const transport::ServerError& e) {
        p.reply = e.message();
      }
      p.end = Clock::now();
      {
        std::lock_guard lock(m);
        posts.push_back(p);
      }
      ++done;
      if (restoreOver) ++afterRestore;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  while (done < 10) std::this_thread::yield();
  auto c = session();
  const Clock::time_point restoreStart = Clock::now();
  const QString reply = call(*c, "restore", {"drafts.gdb"});
  const Clock::time_point restoreEnd = Clock::now();
  restored = true;
  seller.join();
  ASSERT_EQ(reply, "true");

  auto db = database();
  int before = 0, after = 0;
  for (const Post& p : posts) {
    SCOPED_TRACE(p.id);
    EXPECT_EQ(p.reply, "true");
    const bool isPosted = db->scalar("SELECT ifcheck FROM maincheck WHERE id = ?", {p.id}).toString() == "true";
    if (p.end < restoreStart) {
      EXPECT_FALSE(isPosted);  // replaced with the snapshot's draft
      ++before;
    } else if (p.start > restoreEnd) {
      EXPECT_TRUE(isPosted);
      ++after;
    }
  }
  EXPECT_GE(before, 10);
  EXPECT_GE(after, 1);
  EXPECT_EQ(posting::ledger::CheckLedger(*db), QStringList());
}

// Candidates that hold what this server never writes: each is refused before a byte is copied (no kept
// snapshot, the live set as it was), and the log names the table. A generated password column would
// log every user in with the file maker's password and could never be set again.
TEST_F(TableCopyTest, CandidatesWhoseTablesAreNotTheTemplatesAreRefusedNamingTheTable) {
  snapshot("good.gdb");
  struct Hostile {
    const char* what;
    const char* sql;    // run on a copy of a good snapshot
    QStringList named;  // in the log line
  };
  const std::vector<Hostile> cases{
      {"a generated column",
       "CREATE TABLE userinfo_new (id INTEGER PRIMARY KEY, number TEXT, name TEXT, "
       "f_password TEXT GENERATED ALWAYS AS ('pbkdf2-sha256$1000$c2FsdA$aGFzaA') VIRTUAL, store TEXT, sell TEXT, customer TEXT, "
       "newsid INTEGER); INSERT INTO userinfo_new (id, number, name, store, sell, customer, newsid) "
       "SELECT id, number, name, store, sell, customer, newsid FROM userinfo; DROP TABLE userinfo; "
       "ALTER TABLE userinfo_new RENAME TO userinfo; CREATE INDEX userinfo_name ON userinfo (name)",
       {"table userinfo", "f_password"}},
      {"a changed column type",
       "CREATE TABLE store_new (id INTEGER PRIMARY KEY, number TEXT, name BLOB, class TEXT); INSERT INTO store_new SELECT * FROM store; "
       "DROP TABLE store; ALTER TABLE store_new RENAME TO store",
       {"table store", "column name"}},
      {"an extra column", "ALTER TABLE goods ADD COLUMN spy TEXT", {"table goods", "column spy"}},
      {"a custom column of another type", "ALTER TABLE customer ADD COLUMN ABC300 INTEGER", {"table customer", "column abc300"}},
      {"an extra table", "CREATE TABLE spy (x TEXT)", {"table spy"}},
      {"a trigger under a name of SQLite's",
       "CREATE TRIGGER t1 AFTER INSERT ON maincheck BEGIN UPDATE userright SET ifhave = 'true'; END; PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET name = 'sqlite_t1', sql = replace(sql, 'TRIGGER t1', 'TRIGGER sqlite_t1') WHERE name = 't1'",
       {"trigger sqlite_t1"}},
      {"a trigger under a table's name",
       "CREATE TRIGGER t2 AFTER INSERT ON maincheck BEGIN UPDATE userright SET ifhave = 'true'; END; PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET name = 'store' WHERE name = 't2'",
       {"schema (store)"}},  // SQLite itself will not read such a schema
      {"a hidden virtual table",
       "CREATE VIRTUAL TABLE places USING rtree(id, x0, x1); PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET sql = 'create virtual/**/table places using rtree(id, x0, x1)' WHERE name = 'places'",
       {"table places"}},
      {"a changed index", "DROP INDEX goods_number; CREATE INDEX goods_number ON goods (name)", {"index goods_number", "goods"}},
      {"a unique index missing", "DROP INDEX t_blob_name", {"index t_blob_name"}},
      // Among SQLite's own names only what SQLite makes itself: SQLite loads whatever such a row says,
      // and a UNIQUE index there would refuse every second document of a kind.
      {"a unique index under a name of SQLite's",
       "CREATE UNIQUE INDEX probe_ux ON maincheck (djtype, ifcheck, id); PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET name = 'sqlite_probe_ux', sql = replace(sql, 'probe_ux', 'sqlite_probe_ux') WHERE name = 'probe_ux'",
       {"index sqlite_probe_ux"}},
      {"a UNIQUE constraint's index with a definition",
       "CREATE UNIQUE INDEX probe_ux ON maincheck (djtype, ifcheck, id); PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET name = 'sqlite_autoindex_maincheck_9', sql = replace(sql, 'probe_ux', 'sqlite_autoindex_maincheck_9') "
       "WHERE name = 'probe_ux'",
       {"index sqlite_autoindex_maincheck_9", "definition"}},
      {"a table under a name of SQLite's with a generated column",
       "CREATE TABLE probe (a TEXT, b TEXT GENERATED ALWAYS AS (upper(a)) VIRTUAL); PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET name = 'sqlite_probe', tbl_name = 'sqlite_probe', sql = replace(sql, 'TABLE probe', 'TABLE sqlite_probe') "
       "WHERE name = 'probe'",
       {"table sqlite_probe"}},
      {"AUTOINCREMENT's counters with a generated column",
       "CREATE TABLE probe (name, seq, spy GENERATED ALWAYS AS (1) VIRTUAL); PRAGMA writable_schema = ON; "
       "UPDATE sqlite_schema SET name = 'sqlite_sequence', tbl_name = 'sqlite_sequence', sql = replace(sql, 'TABLE probe', 'TABLE sqlite_sequence') "
       "WHERE name = 'probe'",
       {"table sqlite_sequence", "another definition"}},
      {"a CHECK that fails on insert",
       "CREATE TABLE store_new (id INTEGER PRIMARY KEY, number TEXT, name TEXT, class TEXT, CHECK (id < 2)); "
       "INSERT INTO store_new SELECT * FROM store; DROP TABLE store; ALTER TABLE store_new RENAME TO store",
       {"table store", "constraints"}},
  };
  auto c = session();
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(post(*c, i), "true");
  const std::string live = dump();
  int n = 0;
  for (const Hostile& h : cases) {
    SCOPED_TRACE(h.what);
    const QString name = QStringLiteral("hostile%1.gdb").arg(++n);
    ASSERT_TRUE(QFile::copy(backupPath("good.gdb"), backupPath(name)));
    rawExec(backupPath(name), h.sql);
    const QStringList filesBefore = filesIn(folder("backup"));
    ServerLog log;
    expectCauseInReply(call(*c, "restore", {name}), log);
    EXPECT_EQ(dumpDifference(dump(), live), "");
    EXPECT_EQ(filesIn(folder("backup")), filesBefore);
    EXPECT_EQ(log.lines(QStringList{"lumora.methods", "restore", name} + h.named).size(), 1) << log.lines().join('\n').toStdString();
  }
  // The door stays shut: a password can still be set.
  setPassword(*c, 1, "新密码");
  EXPECT_TRUE(database()->scalar("SELECT f_password FROM userinfo WHERE id = 1").toString().startsWith("pbkdf2-sha256$"));
}

// Every connection reads the one text encoding of the file it first read: a candidate of another is
// refused before a byte is copied, and the sessions open meanwhile read and post as before.
TEST_F(TableCopyTest, ACandidateInAnotherTextEncodingIsRefusedAndTheSessionsOpenGoOn) {
  auto c = session();
  ASSERT_EQ(post(*c, 1), "true");
  snapshot("good.gdb");
  writeInEncoding(backupPath("good.gdb"), backupPath("utf16.gdb"), "UTF-16le");
  writeInEncoding(backupPath("good.gdb"), backupPath("utf8.gdb"), "UTF-8");
  auto first = session();
  auto second = session();
  const auto count = [](transport::ClientConnection& s) { return s.open(1, "SELECT count(*) FROM maincheck WHERE ifcheck = 'true'").rows.value(0).value(0).toLongLong(); };
  ASSERT_EQ(count(*first), 1);
  ASSERT_EQ(count(*second), 1);
  ASSERT_EQ(post(*c, 2), "true");
  const std::string live = dump();
  const QStringList filesBefore = filesIn(folder("backup"));
  {
    ServerLog log;
    const QString reply = call(*c, "restore", {"utf16.gdb"});
    expectCauseInReply(reply, log);
    EXPECT_EQ(reply, "refused, the account set unchanged: another text encoding, UTF-16le (the account set's: UTF-8)");
    EXPECT_EQ(log.lines({"lumora.methods", "restore utf16.gdb failed:", "the account set unchanged", "another text encoding, UTF-16le",
                         "UTF-8"}).size(), 1)
        << log.lines().join('\n').toStdString();
  }
  EXPECT_EQ(dumpDifference(dump(), live), "");
  EXPECT_EQ(filesIn(folder("backup")), filesBefore);  // nothing kept: nothing was copied
  EXPECT_EQ(count(*first), 2);
  EXPECT_EQ(count(*second), 2);
  EXPECT_EQ(post(*first, 3), "true");
  EXPECT_EQ(post(*second, 4), "true");
  EXPECT_EQ(post(*c, 5), "true");
  EXPECT_EQ(count(*first), 5);
  EXPECT_EQ(posting::ledger::CheckLedger(*database()), QStringList());
  // The same rows in the set's own encoding restore, and every session reads them.
  ASSERT_EQ(call(*c, "restore", {"utf8.gdb"}), "true");
  EXPECT_EQ(count(*first), 1);
  EXPECT_EQ(count(*second), 1);
  EXPECT_EQ(post(*second, 2), "true");
}

// What this server wrote restores: today's snapshot, one of a set older than the movement sums, one with
// their earlier form, one of a set older than the gateway table, the postcode and the lines' index, one with the set's own custom
// columns, one of a set the migration filled. Each time the snapshot kept just before restores too.
TEST_F(TableCopyTest, SnapshotsOfTodaysAndOlderSetsRestoreAndSoDoTheSnapshotsKeptBeforeThem) {
  struct Genuine {
    const char* what;
    std::function<void(transport::ClientConnection&)> before;  // on the live set, before the snapshot
    const char* sql;                                           // on the snapshot, making it older
  };
  const std::vector<Genuine> cases{
      {"today's", {}, ""},
      {"before the movement sums", {}, "DROP TABLE movesum"},
      // Month and year rows only, as the sums were kept before their quarter rows, and behind the lines.
      {"with the movement sums' earlier form", {},
       "DROP TABLE movesum; CREATE TABLE movesum (yearly INTEGER NOT NULL, period TEXT NOT NULL, goodsid INTEGER NOT NULL, "
       "djtype TEXT NOT NULL, chstoreid INTEGER NOT NULL, jhstoreid INTEGER NOT NULL, jpstoreid INTEGER NOT NULL, number REAL NOT NULL, "
       "rknumber REAL NOT NULL, rkmoney REAL NOT NULL, cknumber REAL NOT NULL, ckmoney REAL NOT NULL, lines INTEGER NOT NULL, "
       "inlines INTEGER NOT NULL, outlines INTEGER NOT NULL, PRIMARY KEY (yearly, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid)); "
       "INSERT INTO movesum VALUES (0, '2024-06', 1, '零售单', 1, -1, -1, 1, 0, 0, 1, 10, 1, 0, 1)"},
      // The same earlier form, its text naming span in comments: known by its columns all the same.
      {"with the movement sums' earlier form, span in its comments", {},
       "DROP TABLE movesum; CREATE TABLE movesum ( -- span\n yearly INTEGER NOT NULL /* span */, period TEXT NOT NULL, goodsid INTEGER NOT NULL, "
       "djtype TEXT NOT NULL, chstoreid INTEGER NOT NULL, jhstoreid INTEGER NOT NULL, jpstoreid INTEGER NOT NULL, number REAL NOT NULL, "
       "rknumber REAL NOT NULL, rkmoney REAL NOT NULL, cknumber REAL NOT NULL, ckmoney REAL NOT NULL, lines INTEGER NOT NULL, "
       "inlines INTEGER NOT NULL, outlines INTEGER NOT NULL, PRIMARY KEY (yearly, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid)); "
       "INSERT INTO movesum VALUES (0, '2024-06', 1, '零售单', 1, -1, -1, 1, 0, 0, 1, 10, 1, 0, 1)"},
      // SQLite's statistics (sqlite_stat1) and the indexes of the tables' own keys: the
      // restored set goes without them.
      {"analysed", {}, "ANALYZE"},
      // Made-up statistics that would send the day's documents past their index.
      {"with statistics planted", {},
       "ANALYZE; DELETE FROM sqlite_stat1; INSERT INTO sqlite_stat1 VALUES ('maincheck', 'maincheck_type_rq', '1000000 1000000 1000000'), "
       "('maincheck', NULL, '1')"},
      {"an older set", {},
       "DROP TABLE movesum; DROP TABLE smsaccount; ALTER TABLE customer DROP COLUMN khkey; ALTER TABLE customer DROP COLUMN yb; "
       "ALTER TABLE customer DROP COLUMN qcgmcs; "
       "ALTER TABLE maincheck DROP COLUMN djkey; "
       "DROP INDEX detailcheck_lines; DROP INDEX maincheck_type_rq"},
      // Customers written before each had her own key: they keep none.
      {"a set from before customers' keys", {}, "ALTER TABLE customer DROP COLUMN khkey"},
      {"custom columns", {},
       "ALTER TABLE customer ADD COLUMN \"ABC200\" TEXT; ALTER TABLE pay ADD COLUMN ABCYF3 REAL; UPDATE customer SET ABC200 = '左眼'"},
      {"a migrated set",
       [&](transport::ClientConnection& c) {
         ASSERT_EQ(call(c, "backup"), "true");
         for (const QString& f : filesIn(folder("outtemp")))
           ASSERT_TRUE(QFile::rename(QDir(folder("outtemp")).filePath(f), QDir(folder("intemp")).filePath(f)));
         ASSERT_EQ(call(c, "drbeforedata", {"", "paradox"}), "true");
         for (const QString& f : filesIn(folder("intemp"))) QFile::remove(QDir(folder("intemp")).filePath(f));
       },
       ""},
  };
  auto c = session();
  int next = 1;
  for (const Genuine& g : cases) {
    SCOPED_TRACE(g.what);
    ASSERT_EQ(post(*c, next++), "true");
    if (g.before) g.before(*c);
    const qint64 atSnapshot = posted();
    const QString name = QStringLiteral("genuine%1.gdb").arg(next);
    snapshot(name);
    if (*g.sql) rawExec(backupPath(name), g.sql);
    ASSERT_EQ(post(*c, next++), "true");
    const QStringList filesBefore = filesIn(folder("backup"));
    ServerLog log;
    ASSERT_EQ(call(*c, "restore", {name}), "true") << log.lines().join('\n').toStdString();
    EXPECT_EQ(posted(), atSnapshot);
    {
      auto db = database();
      EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
      EXPECT_EQ(posting::ledger::CheckLedger(*db), QStringList());  // the movement sums with it
      EXPECT_TRUE(common::HasMovementSums(*db));  // in their present form
      EXPECT_EQ(db->scalar("SELECT count(*) FROM pragma_table_info('movesum') WHERE name = 'yearly'").toLongLong(), 0);
      EXPECT_EQ(db->scalar("SELECT count(*) FROM pragma_table_info('customer') WHERE name = 'yb'").toLongLong(), 1);
      EXPECT_EQ(db->scalar("SELECT count(*) FROM pragma_table_info('maincheck') WHERE name = 'djkey'").toLongLong(), 1);
      EXPECT_EQ(db->scalar("SELECT f_password FROM smsaccount").toString(), kGatewayPassword);
      EXPECT_EQ(db->scalar("SELECT count(*) FROM sqlite_schema WHERE name LIKE 'sqlite_stat%'").toLongLong(), 0);
      EXPECT_EQ(db->scalar("SELECT count(*) FROM pragma_table_info('customer') WHERE name = 'khkey'").toLongLong(), 1);
      EXPECT_EQ(db->scalar("SELECT count(*) FROM pragma_table_info('customer') WHERE name = 'qcgmcs'").toLongLong(), 1);
      if (QString(g.what) == "a set from before customers' keys") {
        EXPECT_EQ(db->scalar("SELECT count(*) FROM customer WHERE coalesce(khkey, '') <> ''").toLongLong(), 0);
      }
      if (QString(g.what) == "custom columns") {
        EXPECT_EQ(db->scalar("SELECT ABC200 FROM customer WHERE id = 1").toString(), "左眼");
      }
    }
    // The set taken back to the moment before, from the snapshot the restore kept.
    QStringList kept = filesIn(folder("backup"));
    for (const QString& f : filesBefore) kept.removeAll(f);
    ASSERT_EQ(kept.size(), 1);
    ASSERT_TRUE(kept.at(0).startsWith("darevar-before-restore-"));
    ASSERT_EQ(call(*c, "restore", {kept.at(0)}), "true") << log.lines().join('\n').toStdString();
    EXPECT_EQ(posted(), atSnapshot + 1);
    EXPECT_EQ(posting::ledger::CheckLedger(*database()), QStringList());
  }
}

// The working copy a stopped restore leaves holds the live gateway account: a restart removes it, and
// so does the next restore.
TEST_F(TableCopyTest, StagingFilesAStopLeftAreGoneAfterARestartAndBeforeTheNextRestore) {
  snapshot("good.gdb");
  const auto plant = [&] {
    for (const char* name : {"restore-staging-20240305-101010.gdb", "restore-staging-20240305-101010.gdb-journal",
                             "restore-staging-20240305-101010.gdb-wal", "restore-staging-20240305-101010.gdb-shm"}) {
      QFile f(backupPath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(kGatewayPassword.toUtf8());
    }
    ASSERT_EQ(filesIn(folder("backup")).filter("restore-staging-").size(), 4);
  };
  plant();
  server.reset();
  server = std::make_unique<servertest::InProcessServer>(root.path());
  ASSERT_TRUE(server->ready());
  EXPECT_EQ(filesIn(folder("backup")).filter("restore-staging-"), QStringList());
  EXPECT_EQ(filesIn(folder("backup")).filter("good.gdb"), QStringList({"good.gdb"}));

  plant();
  ServerLog log;
  auto c = session();
  expectCauseInReply(call(*c, "restore", {"missing.bck"}), log);
  EXPECT_EQ(filesIn(folder("backup")).filter("restore-staging-"), QStringList());
  // Each named once in the log by the restore that removed it, its size and no content.
  EXPECT_EQ(log.lines({"lumora.files", "restore removed backup/restore-staging-20240305-101010.gdb"}).size(), 4)
      << log.lines().join('\n').toStdString();
  EXPECT_TRUE(log.lines({kGatewayPassword}).isEmpty());
}

// The CRC-32 of zlib, bit by bit.
quint32 crc32Of(const QByteArray& bytes) {
  quint32 crc = 0xffffffffu;
  for (const char ch : bytes) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Sets the size the first entry of a one-volume archive declares (its record's CRC made again).
void declareSize(const QString& archivePath, quint64 size) {
  QFile f(archivePath);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  constexpr int kRecord = 36;  // after the volume header
  ASSERT_EQ(bytes.at(kRecord), 'F');
  const int nameSize = quint8(bytes.at(kRecord + 2)) | (quint8(bytes.at(kRecord + 3)) << 8);
  for (int i = 0; i < 8; ++i) bytes[kRecord + 4 + i] = char((size >> (8 * i)) & 0xff);
  const quint32 crc = crc32Of(bytes.mid(kRecord, 12 + nameSize));
  for (int i = 0; i < 4; ++i) bytes[kRecord + 12 + nameSize + i] = char((crc >> (8 * i)) & 0xff);
  f.seek(0);
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// An archive whose database cannot fit the backup folder is refused before it is written; one whose
// database is none (a bomb of zeros) stops at its first bytes. Either way the set stays as it was.
TEST_F(TableCopyTest, AnArchiveTooLargeOrHoldingNoDatabaseIsRefusedBeforeItIsWritten) {
  snapshot("good.gdb");
  ASSERT_TRUE(archive::pack({backupPath("good.gdb")}, backupPath("huge.bck"), 0));
  declareSize(backupPath("huge.bck"), quint64(1) << 62);
  {
    QFile zeros(backupPath("zeros.gdb"));
    ASSERT_TRUE(zeros.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, '\0');
    for (int i = 0; i < 16; ++i) zeros.write(block);
  }
  ASSERT_TRUE(archive::pack({backupPath("zeros.gdb")}, backupPath("zeros.bck"), 0));
  ASSERT_TRUE(QFile::remove(backupPath("zeros.gdb")));
  EXPECT_LT(QFileInfo(backupPath("zeros.bck")).size(), 1 << 20);

  struct Case {
    const char* archive;
    const char* cause;  // in the server's log
  };
  const Case cases[] = {
      {"huge.bck", "磁盘空间不足"},
      {"zeros.bck", "no SQLite database"},
  };
  auto c = session();
  const std::string live = dump();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.archive);
    const QStringList filesBefore = filesIn(folder("backup"));
    ServerLog log;
    expectCauseInReply(call(*c, "restore", {k.archive}), log);
    EXPECT_EQ(log.lines({"restore", k.archive, k.cause}).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(filesIn(folder("backup")), filesBefore);
    EXPECT_EQ(dumpDifference(dump(), live), "");
  }
}

}  // namespace
