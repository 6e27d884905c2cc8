// The server killed while it writes a file a user or a later step trusts (a snapshot, the snapshot a
// restore keeps, the table copy, an export's tables, the key pair of its first start): after a restart
// no file under the root but the live set holds the gateway password, nothing unfinished is left, no
// set of tables in outtemp lacks a member, so nothing half-written passes for finished, and the start
// logs each file it removed with the operation that left it. A key pair that cannot be read is never
// silently replaced.
#include "adminfixture.h"

#include "server/admin/exchange.h"
#include "server/admin/tablecopy.h"
#include "server/files/snapshot.h"
#include "server/files/unfinished.h"
#include "server/host/tlsidentity.h"

#include <QDirIterator>
#include <QFileInfo>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace admintest;

namespace {

const QByteArray kLivePassword("gateway-secret-77");

class StoppedWritesTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    auto db = database();
    db::Transaction t(*db);
    seedRetailDrafts(*db, 20);
    // Where this system keeps the gateway's password, and where an older set kept it.
    db->exec("INSERT INTO smsaccount (slot, f_password) VALUES (1, ?)", {QString::fromLatin1(kLivePassword)});
    common::WriteSetting(*db, "短信管理", "密码", QString::fromLatin1(kLivePassword));
    t.commit();
  }
  void TearDown() override {
    files::setWriteFault({});
    admin::setRestoreFault({});
  }
  QString folder(const QString& word) const { return QDir(root.path()).filePath(word); }
  QString live() const { return QDir(data).filePath("darevar.gdb"); }

  // Every file under the root that holds the password or is unfinished, the live set aside.
  QStringList leftovers() const {
    QStringList out;
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString name = QFileInfo(path).fileName();
      if (path == live() || path == live() + "-wal" || path == live() + "-shm") continue;
      if (name.startsWith(files::kUnfinishedPrefix) || name.startsWith(files::kRestoreStagingPrefix) || name.endsWith("-journal"))
        out << "unfinished " + name;
      QFile f(path);
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(kLivePassword)) out << "password in " + name;
    }
    return out;
  }
};

// Runs op in a child process that kills itself with SIGKILL at the step given (a writer's step of a
// file whose final name holds part, or the restore's own point "copied"). Answers whether it died there.
bool killedAt(const QString& step, const QString& part, const std::function<void()>& op) {
  const pid_t child = ::fork();
  if (child == 0) {
    files::setWriteFault([&](const QString& at, const QString& name) {
      if (!part.isEmpty() && at == step && name.contains(part)) ::raise(SIGKILL);
    });
    admin::setRestoreFault([&](const QString& at) {
      if (part.isEmpty() && at == step) ::raise(SIGKILL);
    });
    try {
      op();
    } catch (...) {
    }
    ::_exit(3);  // the step was never reached
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(StoppedWritesTest, AKillAtAnyStepLeavesNoSecretAndNothingUnfinishedAfterARestart) {
  {
    auto db = database();
    const files::SnapshotFile s = files::writeSnapshot(*db, folder("backup"), "darevar");
    ASSERT_TRUE(QFile::rename(QDir(folder("backup")).filePath(s.name), QDir(folder("backup")).filePath("good.gdb")));
  }
  const QString templatePath = QDir(data).filePath("darevar_backup.gdb");
  const auto dbsnapshot = [&] {
    db::Connection c(live());
    files::writeSnapshot(c, folder("backup"), "darevar");
  };
  const auto restore = [&] {
    db::Connection c(live());
    admin::restore(c, templatePath, folder("backup"), "darevar", "good.gdb");
  };
  const auto backup = [&] {
    db::Connection c(live());
    admin::backup(c, folder("outtemp"));
  };
  const QString headRequest = "CheckBox5=true|CheckBox1=true|RadioButton1=true|RadioButton10=true";
  const auto dcalldata = [&] {
    db::Connection c(live());
    admin::dcalldata(c, folder("outtemp"), headRequest);
  };
  const auto fdtozb = [&] {
    db::Connection c(live());
    // A branch exports only while no draft waits.
    c.exec("UPDATE maincheck SET ifcheck = 'true' WHERE ifcheck = 'false'");
    admin::fdtozb(c, folder("outtemp"), "|CheckBox1=true|RadioButton4=true|RadioButton2=true");
  };
  // The table files of outtemp, and those of each whole set.
  const auto tablesOut = [&] { return QDir(folder("outtemp")).entryList(QDir::Files, QDir::Name); };
  const auto clearOut = [&] {
    for (const QString& name : QDir(folder("outtemp")).entryList(QDir::Files | QDir::Hidden | QDir::System))
      QFile::remove(QDir(folder("outtemp")).filePath(name));
  };
  QStringList wholeBackup;
  for (const auto& [table, file] : admin::TableCopyFiles()) wholeBackup << file;
  wholeBackup.sort();
  dcalldata();
  const QStringList wholeHeadExport = tablesOut();
  ASSERT_TRUE(wholeHeadExport.contains("t_blob.db")) << wholeHeadExport.join(',').toStdString();
  clearOut();
  // The first start's: no pair yet.
  const auto keyPair = [&] {
    QFile::remove(QDir(root.path()).filePath(host::kMadeCertificateFile));
    QFile::remove(QDir(root.path()).filePath(host::kMadeKeyFile));
    host::serverIdentity(root.path(), {}, {}, nullptr);
  };
  struct KillPoint {
    const char* what;
    const char* step;
    const char* part;  // of the file's final name; empty: the restore's own point
    std::function<void()> op;
    const char* left;  // the operation the start names for what it removed; empty: nothing was left
    const QStringList* whole = nullptr;  // the set of tables the operation writes into outtemp
  };
  const std::vector<KillPoint> points{
      {"dbsnapshot, pages copied, secrets still there", "copied", "darevar-", dbsnapshot, "snapshot"},
      {"dbsnapshot, free pages zeroed", "zeroed", "darevar-", dbsnapshot, "snapshot"},
      {"dbsnapshot, finished", "finished", "darevar-", dbsnapshot, "snapshot"},
      {"dbsnapshot, synced", "synced", "darevar-", dbsnapshot, "snapshot"},
      {"dbsnapshot, renamed", "renamed", "darevar-", dbsnapshot, ""},
      {"restore's kept snapshot, pages copied", "copied", "-before-restore-", restore, "restore"},
      {"restore's kept snapshot, synced", "synced", "-before-restore-", restore, "restore"},
      {"restore, the candidate copied in", "copied", "", restore, "restore"},
      {"backup, the settings table written", "written", "systemset.DB", backup, "backup", &wholeBackup},
      {"backup, the first table finished", "finished", "customer.db", backup, "backup", &wholeBackup},
      {"backup, the first table named", "renamed", "customer.db", backup, "backup", &wholeBackup},
      {"backup, the last table named", "renamed", "userright.DB", backup, "", &wholeBackup},
      {"head-office export, the users written", "written", "userinfo.db", dcalldata, "export", &wholeHeadExport},
      {"head-office export, the first table named", "renamed", "customer.db", dcalldata, "export", &wholeHeadExport},
      {"head-office export, the last table named", "renamed", "t_blob.db", dcalldata, "", &wholeHeadExport},
      {"branch export, the documents written", "written", "maincheck.db", fdtozb, "export"},
      {"key pair, the key finished", "finished", "server-key.pem", keyPair, "key pair"},
      {"key pair, the key renamed", "renamed", "server-key.pem", keyPair, ""},
      {"key pair, the certificate synced", "synced", "server-cert.pem", keyPair, "key pair"},
  };
  server.reset();  // the children work on the files alone
  for (const KillPoint& k : points) {
    SCOPED_TRACE(k.what);
    clearOut();
    ASSERT_TRUE(killedAt(k.step, k.part, k.op));
    // The restart: the server's start-up, and the key pair it reads or makes.
    ServerLog log;
    QString error;
    EXPECT_TRUE(host::serverIdentity(root.path(), {}, {}, &error)) << error.toStdString();
    server = std::make_unique<servertest::InProcessServer>(root.path());
    ASSERT_TRUE(server->ready());
    EXPECT_EQ(leftovers(), QStringList());
    // One line per file removed, naming the operation it was left by; none when nothing was left.
    const QStringList removed = log.lines({"lumora.files", "start-up removed"});
    if (std::string(k.left).empty()) {
      EXPECT_EQ(removed, QStringList());
    } else {
      EXPECT_FALSE(removed.isEmpty()) << log.lines().join('\n').toStdString();
      for (const QString& line : removed) {
        EXPECT_TRUE(line.endsWith(QStringLiteral("left by a cut ") + k.left)) << line.toStdString();
        // A temporary name is one word, whatever operation it tells of.
        EXPECT_FALSE(line.section(QStringLiteral("removed "), 1).section(QLatin1Char(','), 0, 0).contains(' ')) << line.toStdString();
      }
    }
    // outtemp holds a whole set or nothing of it.
    const QStringList out = tablesOut();
    EXPECT_EQ(out, k.whole && !out.isEmpty() ? *k.whole : QStringList());
    // The live set still opens whole, with its password.
    auto db = database();
    EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db->scalar("SELECT f_password FROM smsaccount").toByteArray(), kLivePassword);
    server.reset();
  }
}

// A key pair cut on a first start by an earlier version left its temporary name with a space: the
// start removes it all the same, and names it as a cut key pair.
TEST_F(StoppedWritesTest, TheStartRemovesAKeyPairCutUnderItsEarlierTemporaryName) {
  server.reset();
  const QString earlier = ".unfinished-key pair~server-key.pem-0";
  {
    QFile f(QDir(root.path()).filePath(earlier));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("-----BEGIN PRIVATE KEY-----\n");
  }
  ServerLog log;
  server = std::make_unique<servertest::InProcessServer>(root.path());
  ASSERT_TRUE(server->ready());
  EXPECT_FALSE(QFile::exists(QDir(root.path()).filePath(earlier)));
  EXPECT_EQ(log.lines({"lumora.files", "start-up removed", earlier, "left by a cut key pair"}).size(), 1)
      << log.lines().join('\n').toStdString();
}

// An import cut by a kill: its unfinished upload goes and its package stays in intemp, each named in
// the start's log with its size, so the operator learns that an import was cut and what it left.
TEST_F(StoppedWritesTest, TheStartNamesWhatACutImportLeft) {
  server.reset();
  const QString incoming = folder("intemp");
  ASSERT_TRUE(QDir().mkpath(QDir(incoming).filePath(".upload")));
  const auto place = [](const QString& path, qsizetype size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'p'));
  };
  place(QDir(incoming).filePath(".upload/7-package.bck"), 3000);
  place(QDir(incoming).filePath("maincheck.db"), 8192);
  ServerLog log;
  server = std::make_unique<servertest::InProcessServer>(root.path());
  ASSERT_TRUE(server->ready());
  EXPECT_EQ(log.lines({"lumora.files"}),
            (QStringList{"lumora.files: start-up removed intemp/.upload/7-package.bck, 3000 bytes, left by a cut import",
                         "lumora.files: start-up found intemp/maincheck.db, 8192 bytes, left by an unfinished import; kept"}));
  EXPECT_FALSE(QFileInfo::exists(QDir(incoming).filePath(".upload/7-package.bck")));
  EXPECT_TRUE(QFileInfo::exists(QDir(incoming).filePath("maincheck.db")));
}

// A key pair cut short or half gone stops the start with both files named and the advice to move both
// away; the files stay as they were, since a new pair would change the fingerprint the clients trust.
TEST_F(StoppedWritesTest, AnUnreadableKeyPairIsNamedAndNeverReplacedSilently) {
  QString error;
  ASSERT_TRUE(host::serverIdentity(root.path(), {}, {}, &error)) << error.toStdString();
  const QString cert = QDir(root.path()).filePath(host::kMadeCertificateFile);
  const QString key = QDir(root.path()).filePath(host::kMadeKeyFile);
  const auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  const QByteArray goodCert = bytes(cert), goodKey = bytes(key);
  // A second start reads the same pair.
  ASSERT_TRUE(host::serverIdentity(root.path(), {}, {}, &error));
  EXPECT_EQ(bytes(cert), goodCert);

  struct Damage {
    const char* what;
    std::function<void()> make;
  };
  const auto cut = [](const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.resize(f.size() / 2));
  };
  const std::vector<Damage> cases{
      {"certificate cut short", [&] { cut(cert); }},
      {"key cut short", [&] { cut(key); }},
      {"key gone", [&] { ASSERT_TRUE(QFile::remove(key)); }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    for (const auto& [path, good] : {std::pair{cert, goodCert}, std::pair{key, goodKey}}) {
      QFile::remove(path);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(good);
    }
    d.make();
    const QByteArray certBefore = bytes(cert), keyBefore = bytes(key);
    error.clear();
    EXPECT_FALSE(host::serverIdentity(root.path(), {}, {}, &error));
    EXPECT_TRUE(error.contains(cert) && error.contains(key) && error.contains("move both")) << error.toStdString();
    EXPECT_EQ(bytes(cert), certBefore);
    EXPECT_EQ(bytes(key), keyBefore);
  }
}

}  // namespace

namespace {

// A snapshot takes the first free name and never replaces a file, however the file system lets it:
// with RENAME_NOREPLACE, by a hard link and an unlink where that is refused (NFS), by an exclusive
// create renamed over where links are refused too (CIFS).
TEST(UnfinishedFiles, PublishingUnderAFreeNameNeverReplacesAFileWhateverWayTheRenameGoes) {
  const auto bytesOf = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  const struct {
    const char* what;
    files::RenameWay way;
  } ways[] = {{"rename without replacing", files::RenameWay::Native},
              {"hard link, then unlink", files::RenameWay::Link},
              {"exclusive create, then rename over it", files::RenameWay::ExclusiveCreate}};
  for (const auto& w : ways) {
    SCOPED_TRACE(w.what);
    testsupport::TempDir dir;
    write(dir.file("shop.gdb"), "kept");
    write(dir.file("shop-1.gdb"), "kept too");
    files::forceRenameWay(w.way);
    QString taken;
    {
      files::UnfinishedFile file(dir.path(), "shop.gdb");
      write(file.path(), "new");
      taken = file.publishUnder([](int n) { return n ? QStringLiteral("shop-%1.gdb").arg(n) : QStringLiteral("shop.gdb"); });
    }
    files::forceRenameWay(files::RenameWay::Native);
    EXPECT_EQ(taken, "shop-2.gdb");
    EXPECT_EQ(bytesOf(dir.file("shop.gdb")), "kept");
    EXPECT_EQ(bytesOf(dir.file("shop-1.gdb")), "kept too");
    EXPECT_EQ(bytesOf(dir.file("shop-2.gdb")), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"shop-1.gdb", "shop-2.gdb", "shop.gdb"}));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("shop-2.gdb")).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}


// A set named in part is no set: whatever step fails after some of its names were given (a member's
// rename, a fault just after one, a folder's sync), every name it gave goes again and the error
// stands; a folder's sync refused as unsupported (some network file systems) is said once in the log
// and names the set all the same.
TEST(UnfinishedFiles, ASetNamedInPartTakesBackEveryNameWhateverStepFails) {
  const QStringList members{"customer.db", "goods.DB", "userright.DB"};
  const struct {
    const char* what;
    const char* step;      // the fault's step; empty: none
    const char* member;    // of the member reaching it
    int folderSyncError;   // what every folder's sync answers; 0: the real one
    bool named;            // the set named whole
  } cases[] = {
      {"a fault after the first member's rename", "renamed", "customer.db", 0, false},
      {"a fault after the last member's rename", "renamed", "userright.DB", 0, false},
      {"a fault before the second member's rename", "synced", "goods.DB", 0, false},
      {"the folder's sync failing", "", "", EIO, false},
      {"the folder's sync refused as unsupported", "", "", EINVAL, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    ServerLog log;
    bool threw = false;
    {
      files::UnfinishedSet set(dir.path(), files::operation::kBackup);
      for (const QString& name : members) {
        QFile f(set.add(name).path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name.toUtf8());
      }
      files::setWriteFault([&](const QString& step, const QString& name) {
        if (step == c.step && name == c.member) throw std::runtime_error("stopped");
      });
      files::forceFolderSyncError(c.folderSyncError);
      try {
        set.publish();
      } catch (const std::exception&) {
        threw = true;
      }
      files::setWriteFault({});
      files::forceFolderSyncError(0);
    }
    EXPECT_EQ(threw, !c.named);
    QStringList whole = members;
    whole.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), c.named ? whole : QStringList());
    if (c.folderSyncError == EINVAL) {
      EXPECT_EQ(log.lines({"lumora.files", "cannot sync a folder"}).size(), 1) << log.lines().join('\n').toStdString();
    }
  }
}

// The hard-link way of naming a file without replacing one: when the temporary name cannot be
// removed after the link gave the final one, the file is named all the same, and the log names the
// temporary name left for the start-up's clean-up.
TEST(UnfinishedFiles, ALinkThatGaveTheNameIsASuccessWhateverBecomesOfTheTemporaryName) {
  testsupport::TempDir dir;
  ServerLog log;
  files::forceRenameWay(files::RenameWay::Link);
  QString temporary;
  files::setWriteFault([&](const QString& step, const QString&) {
    // A folder in the temporary name's place: unlink refuses it.
    if (step != "linked") return;
    ASSERT_TRUE(QFile::remove(temporary));
    ASSERT_TRUE(QDir().mkdir(temporary));
  });
  QString taken;
  {
    files::UnfinishedFile file(dir.path(), "shop.gdb", files::operation::kSnapshot);
    temporary = file.path();
    QFile f(temporary);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("new");
    f.close();
    EXPECT_NO_THROW(taken = file.publishUnder([](int n) { return n ? QStringLiteral("shop-%1.gdb").arg(n) : QStringLiteral("shop.gdb"); }));
  }
  files::setWriteFault({});
  files::forceRenameWay(files::RenameWay::Native);
  EXPECT_EQ(taken, "shop.gdb");
  QFile named(dir.file("shop.gdb"));
  ASSERT_TRUE(named.open(QIODevice::ReadOnly));
  EXPECT_EQ(named.readAll(), "new");
  EXPECT_EQ(log.lines({"lumora.files", "shop.gdb is named, but its temporary name", QFileInfo(temporary).fileName(),
                       "the next start-up removes it"}).size(), 1)
      << log.lines().join('\n').toStdString();
  QDir().rmdir(temporary);
}

}  // namespace
