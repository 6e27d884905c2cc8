#include "serverroot.h"
#include "server/host/accountsets.h"
#include "server/host/tglasses.h"

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <thread>

using host::CreateOutcome;
using host::DeleteOutcome;

namespace {

using AccountSets = ServerRoot;

TEST_F(AccountSets, DatabaseNamesAreFileNamesInTheDataFolder) {
  for (const char* ok : {"branch", "Shop_2", "a-b", "X9"}) EXPECT_TRUE(host::isValidDatabaseName(ok)) << ok;
  for (const char* bad : {"", "../evil", "a/b", "a\\b", "a.b", "分店", "a b", "/abs", "..", "a\nb"})
    EXPECT_FALSE(host::isValidDatabaseName(QString::fromUtf8(bad))) << bad;
}

TEST_F(AccountSets, CreateCopiesTheTemplateAndAddsAnInactiveRow) {
  start();
  ASSERT_EQ(host::createAccountSet(local(), state, "分店", "branch"), CreateOutcome::Created);
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√", "分店=branch="}));
  EXPECT_EQ(stateSets(), QStringList({"默认帐套=darevar", "分店=branch"}));
  // The new file is a copy of the template, and the row's id came from the table's own counter.
  EXPECT_EQ(db::Connection(file("branch.gdb")).scalar("SELECT f_value FROM systemset WHERE name = 'news'").toString(), "7");
  // Its users' password hashes will live there: closed to others from the first moment.
  EXPECT_EQ(QFileInfo(file("branch.gdb")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  EXPECT_EQ(local().with([](db::Connection& c) {
    return c.scalar("SELECT id FROM systemset WHERE name = '分店'").toLongLong();
  }), 3);
}

TEST_F(AccountSets, CreateRefusesDuplicatesExistingFilesAndUnsafeNames) {
  start();
  QFile(file("taken.gdb")).open(QIODevice::WriteOnly);
  QFile(file("stale.gdb-wal")).open(QIODevice::WriteOnly);
  struct Case {
    const char* name;
    const char* file;
    CreateOutcome outcome;
  } cases[] = {
      {"默认帐套", "other", CreateOutcome::Duplicate},
      {"另一个", "darevar", CreateOutcome::Duplicate},
      {"另一个", "DAREVAR", CreateOutcome::Duplicate},  // one file on a case-blind disk
      {"另一个", "taken", CreateOutcome::Failed},        // never copied over an existing file
      {"另一个", "stale", CreateOutcome::Failed},        // a leftover -wal would be replayed into it
      {"另一个", "../outside", CreateOutcome::Failed},
      {"另一个", "darevar_backup", CreateOutcome::Failed},  // the template itself
  };
  const QByteArray takenBefore = [&] { QFile f(file("taken.gdb")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
  for (const Case& c : cases)
    EXPECT_EQ(host::createAccountSet(local(), state, QString::fromUtf8(c.name), c.file), c.outcome) << c.file;
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√"}));
  EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath("outside.gdb")));
  EXPECT_FALSE(QFileInfo::exists(file("stale.gdb")));
  QFile taken(file("taken.gdb"));
  taken.open(QIODevice::ReadOnly);
  EXPECT_EQ(taken.readAll(), takenBefore);
}

TEST_F(AccountSets, ActivateMovesTheMark) {
  start();
  ASSERT_EQ(host::createAccountSet(local(), state, "分店", "branch"), CreateOutcome::Created);
  EXPECT_FALSE(host::activateAccountSet(local(), "没有"));
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√", "分店=branch="}));
  EXPECT_TRUE(host::activateAccountSet(local(), "分店"));
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=", "分店=branch=√"}));
}

TEST_F(AccountSets, DeleteRemovesRowFileAndItsCompanions) {
  start();
  ASSERT_EQ(host::createAccountSet(local(), state, "分店", "branch"), CreateOutcome::Created);
  {
    db::Connection c(file("branch.gdb"));
    c.exec("INSERT INTO systemset VALUES (9, 'x', 'y', 'z', '')");
  }
  QFile(file("branch.gdb-wal")).open(QIODevice::WriteOnly);
  QFile(file("branch.gdb-shm")).open(QIODevice::WriteOnly);
  EXPECT_EQ(host::deleteAccountSet(local(), state, "分店"), DeleteOutcome::Deleted);
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√"}));
  EXPECT_EQ(stateSets(), QStringList({"默认帐套=darevar"}));
  for (const char* f : {"branch.gdb", "branch.gdb-wal", "branch.gdb-shm"}) EXPECT_FALSE(QFileInfo::exists(file(f))) << f;
  // The same database name can be used again.
  EXPECT_EQ(host::createAccountSet(local(), state, "分店", "branch"), CreateOutcome::Created);
}

TEST_F(AccountSets, DeleteKeepsFilesThatMustStay) {
  // Rows written by hand or by an older program: one shares the active file, one points outside.
  start("INSERT INTO systemset VALUES (10, '帐套设置', '别名', 'darevar', ''),"
        "(11, '帐套设置', '越界', '../victim', ''),"
        "(12, '帐套设置', '在用', 'inuse', '')");
  QFile(QDir(root.path()).filePath("victim.gdb")).open(QIODevice::WriteOnly);
  QFile::copy(file("darevar_backup.gdb"), file("inuse.gdb"));
  state.fileOpened("inuse");

  EXPECT_EQ(host::deleteAccountSet(local(), state, "默认帐套"), DeleteOutcome::ActiveSet);
  EXPECT_EQ(host::deleteAccountSet(local(), state, "没有"), DeleteOutcome::NotFound);
  EXPECT_EQ(host::deleteAccountSet(local(), state, "别名"), DeleteOutcome::RowOnly);
  EXPECT_EQ(host::deleteAccountSet(local(), state, "越界"), DeleteOutcome::RowOnly);
  // A session has it open: the row goes, so no new session can switch to it, the file stays.
  EXPECT_EQ(host::deleteAccountSet(local(), state, "在用"), DeleteOutcome::RowOnly);
  EXPECT_EQ(group("帐套设置"), QStringList({"默认帐套=darevar=√"}));
  EXPECT_FALSE(state.accountSetFile("在用").has_value());
  EXPECT_TRUE(QFileInfo::exists(file("darevar.gdb")));
  EXPECT_TRUE(QFileInfo::exists(QDir(root.path()).filePath("victim.gdb")));
  EXPECT_TRUE(QFileInfo::exists(file("inuse.gdb")));
}

// A session switching to a set while the window deletes it, many times over: the session never holds
// a file the delete removed, and a file kept because a session had it stays on disk.
TEST_F(AccountSets, SwitchAndDeleteRacingNeverLeaveASessionOnARemovedFile) {
  start();
  host::Tglasses session(state, local(), {});
  std::atomic<bool> done{false};
  std::atomic<int> switched{0}, lost{0};
  std::thread switcher([&] {
    while (!done) {
      if (session.setzt("竞速") != "true") continue;
      ++switched;
      if (!QFileInfo::exists(state.databaseFilePath(session.DatabaseFile))) ++lost;
      session.closedatabase();
      // A moment with the file closed, so that some deletes find it free however the threads run.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  QStringList kept;
  int deleted = 0;
  for (int i = 0; i < 300; ++i) {
    const QString f = QString("race%1").arg(i);
    if (host::createAccountSet(local(), state, "竞速", f) != CreateOutcome::Created) {
      ADD_FAILURE() << "create " << f.toStdString();
      break;
    }
    const DeleteOutcome outcome = host::deleteAccountSet(local(), state, "竞速");
    if (outcome == DeleteOutcome::RowOnly) kept << f;
    else if (outcome == DeleteOutcome::Deleted) ++deleted;
    else ADD_FAILURE() << "delete " << f.toStdString();
  }
  done = true;
  switcher.join();
  EXPECT_EQ(lost, 0) << "of " << switched << " switches";
  EXPECT_GT(switched, 0);
  EXPECT_GT(deleted, 0);
  for (const QString& f : kept) EXPECT_TRUE(QFileInfo::exists(file(f + ".gdb"))) << f.toStdString();
  // Every switch, the failed ones too, gave its count back.
  for (int i = 0; i < 300; ++i) EXPECT_FALSE(state.isFileOpen(QString("race%1").arg(i))) << i;
}

TEST_F(AccountSets, ConnectionSettingsAreWrittenOnceEachAndKeptPrivate) {
  start("INSERT INTO systemset VALUES (5, '数据库连接设置', '系统管理员名称', 'OLD', '')");
  host::saveConnectionSettings(local(), data, "10.1.1.1", "ADMIN", "pw1");
  host::saveConnectionSettings(local(), data, "10.1.1.2", "ADMIN", "pw2");
  QStringList rows = group("数据库连接设置");
  rows.sort();
  QStringList expected{"系统管理员名称=ADMIN=", "数据库服务器的IP地址=10.1.1.2=", "系统管理员密码=pw2="};
  expected.sort();
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(QFileInfo(file("systemset.db")).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
  // The next start reads them.
  started = {};
  host::ServerState again;
  host::StartupResult r = host::startServer(root.path(), again, {"127.0.0.1", "SYSDBA", "default-pw"});
  EXPECT_EQ(r.address, "10.1.1.2");
  EXPECT_EQ(r.adminUser, "ADMIN");
  EXPECT_EQ(r.adminPassword, "pw2");
}

}  // namespace
