// The server's folders over the connection: hostile file requests, the exchange lease, uploads,
// database snapshots under load, and a client that has its own root.
#include "adminfixture.h"
#include "serverprocess.h"

#include "common/settings.h"
#include "platform/archive/archive.h"
#include "platform/transport/filetransfer.h"
#include "platform/transport/tls.h"
#include "server/host/fileops.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {

using admintest::kNoRight;
using admintest::kSuper;
using transport::ClientConnection;

const QString kBusy = QStringLiteral("其他用户正在进行数据交换，请稍候再试。");

QCborMap fields(std::initializer_list<std::pair<QString, QCborValue>> items) {
  QCborMap m;
  for (const auto& [k, v] : items) m.insert(k, v);
  return m;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
QByteArray randomBytes(qint64 size) {
  QByteArray b(size, Qt::Uninitialized);
  QRandomGenerator gen(7);
  gen.fillRange(reinterpret_cast<quint32*>(b.data()), size / 4);
  return b;
}

// Every entry under a folder with what shows a change: size, time of change to the nanosecond, link
// target. Write-ahead files of live databases are left out: readers touch them.
std::map<QString, QString> picture(const QString& folder) {
  std::map<QString, QString> out;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.endsWith("-wal") || path.endsWith("-shm")) continue;
    const QFileInfo fi(path);
    out[path] = QStringLiteral("%1 %2 %3")
                    .arg(fi.size())
                    .arg(fi.lastModified().toMSecsSinceEpoch())
                    .arg(fi.isSymLink() ? fi.symLinkTarget() : QString());
  }
  return out;
}

class FolderTest : public admintest::AdminTest {
 protected:
  QString folder(const QString& word) { return QDir(root.path()).filePath(word); }

  void SetUp() override {
    host::registerFolderOps();
    posting::registerMethods();
    AdminTest::SetUp();
  }
  // A server whose silent sessions are closed after idleMs.
  void restartWithIdle(int idleMs) {
    server.reset();
    server = std::make_unique<servertest::InProcessServer>(root.path(), servertest::InProcessServer::SessionSetup{}, idleMs);
    ASSERT_TRUE(server->ready());
  }
  static void begin(ClientConnection& c) { c.request("exchangebegin"); }
  // The lease for c, asked again until the server has let go of the previous holder's.
  static bool beginWithin(ClientConnection& c, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      try {
        begin(c);
        return true;
      } catch (const transport::ServerError& e) {
        if (e.message() != kBusy || std::chrono::steady_clock::now() > end) return false;
      }
      QThread::msleep(10);
    }
  }
  qint64 userWithRights(const QString& name, const QString& rights) {
    const qint64 id = addUser(name);
    if (!rights.isEmpty()) {
      auto c = session();
      EXPECT_EQ(call(*c, "userright", {QString::number(id), rights, "", ""}), "true");
    }
    return id;
  }
};

TEST_F(FolderTest, HostileRequestsAreRefusedWithNothingReadWrittenOrRemoved) {
  userWithRights("店员", "");
  auto holder = session();  // holds the lease: only the name and folder rules stand in its way
  begin(*holder);
  auto other = session();
  const QString othersSnapshot = transport::databaseSnapshot(*other).name;
  auto withoutLease = session();
  auto anonymous = connect();
  auto clerk = session("店员");

  const QString setFile = QDir(data).filePath("darevar.gdb");
  writeFile(QDir(folder("outtemp")).filePath("outgoing.db"), "package");
  ASSERT_TRUE(QFile::link(setFile, QDir(folder("intemp")).filePath("customer.db")));
  ASSERT_TRUE(QFile::link(setFile, QDir(folder("outtemp")).filePath("goods.db")));
  ASSERT_TRUE(QDir(folder("outtemp")).mkdir("sub"));

  const QString longName = QString(256, QLatin1Char('x'));
  auto named = [](const char* folderWord, const QString& name) {
    return fields({{"folder", QString::fromLatin1(folderWord)}, {"name", name}});
  };
  auto reading = [](const char* folderWord, const QString& name) {
    return fields({{"folder", QString::fromLatin1(folderWord)}, {"name", name}, {"offset", 0}, {"length", 1000}});
  };
  auto writing = [](const char* folderWord, const QString& name) {
    return fields({{"folder", QString::fromLatin1(folderWord)}, {"name", name}, {"offset", 0}, {"data", QByteArray("x")}});
  };
  struct Case {
    const char* what;
    ClientConnection* c;
    QString op;
    QCborMap request;
  };
  const std::vector<Case> cases{
      {"empty name", holder.get(), "file.read", reading("outtemp", "")},
      {"dot", holder.get(), "file.read", reading("outtemp", ".")},
      {"dot dot", holder.get(), "file.remove", named("outtemp", "..")},
      {"slash", holder.get(), "file.read", reading("outtemp", "sub/outgoing.db")},
      {"backslash", holder.get(), "file.read", reading("outtemp", "..\\data\\darevar.gdb")},
      {"NUL", holder.get(), "file.read", reading("outtemp", QStringLiteral("outgoing.db") + QChar(0) + "x")},
      {"control character", holder.get(), "file.remove", named("outtemp", "outgoing\x01.db")},
      {"name over 255 bytes", holder.get(), "file.read", reading("outtemp", longName)},
      {"into the data folder", holder.get(), "file.read", reading("outtemp", "../data/darevar.gdb")},
      {"remove in the data folder", holder.get(), "file.remove", named("intemp", "../data/darevar.gdb")},
      {"absolute path", holder.get(), "file.read", reading("outtemp", "/etc/passwd")},
      {"folder word data", holder.get(), "file.read", reading("data", "darevar.gdb")},
      {"folder word with a path", holder.get(), "file.list", fields({{"folder", "../data"}})},
      {"folder word in capitals", holder.get(), "file.list", fields({{"folder", "OUTTEMP"}})},
      {"read a planted link", holder.get(), "file.read", reading("outtemp", "goods.db")},
      {"remove a planted link", holder.get(), "file.remove", named("intemp", "customer.db")},
      {"write through a planted link", holder.get(), "file.write", writing("intemp", "customer.db")},
      {"remove a subfolder", holder.get(), "file.remove", named("outtemp", "sub")},
      {"read in intemp", holder.get(), "file.read", reading("intemp", "customer.db")},
      {"write a name that is no package table", holder.get(), "file.write", writing("intemp", "notes.txt")},
      {"write into outtemp", holder.get(), "file.write", writing("outtemp", "customer.db")},
      {"write into backup", holder.get(), "file.write", writing("backup", "darevar.gdb")},
      {"commit in outtemp", holder.get(), "file.commit", named("outtemp", "outgoing.db")},
      {"list backup", holder.get(), "file.list", fields({{"folder", "backup"}})},
      {"clear backup", holder.get(), "file.clear", fields({{"folder", "backup"}})},
      {"read another connection's snapshot", holder.get(), "file.read", reading("backup", othersSnapshot)},
      {"remove another connection's snapshot", holder.get(), "file.remove", named("backup", othersSnapshot)},
      {"list outtemp without the lease", withoutLease.get(), "file.list", fields({{"folder", "outtemp"}})},
      {"read outtemp without the lease", withoutLease.get(), "file.read", reading("outtemp", "outgoing.db")},
      {"remove in outtemp without the lease", withoutLease.get(), "file.remove", named("outtemp", "outgoing.db")},
      {"write intemp without the lease", withoutLease.get(), "file.write", writing("intemp", "goods.db")},
      {"clear intemp without the lease", withoutLease.get(), "file.clear", fields({{"folder", "intemp"}})},
      {"list before login", anonymous.get(), "file.list", fields({{"folder", "outtemp"}})},
      {"read before login", anonymous.get(), "file.read", reading("backup", othersSnapshot)},
      {"lease before login", anonymous.get(), "exchangebegin", {}},
      {"snapshot before login", anonymous.get(), "dbsnapshot", {}},
      {"snapshot without its right", clerk.get(), "dbsnapshot", {}},
      {"lease without an exchange right", clerk.get(), "exchangebegin", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const auto before = picture(root.path());
    const auto [kind, message] = failure([&] { k.c->request(k.op, k.request); });
    EXPECT_EQ(kind, "refused") << message.toStdString();
    EXPECT_EQ(picture(root.path()), before);
  }
  // The planted link was neither listed nor removed by a clear, and what it points at is whole.
  QStringList listed;
  for (const auto& f : transport::listFiles(*holder, "intemp")) listed << f.name;
  EXPECT_EQ(listed, QStringList());
  EXPECT_EQ(transport::clearFolder(*holder, "intemp"), 0);
  EXPECT_TRUE(QFileInfo(QDir(folder("intemp")).filePath("customer.db")).isSymLink());
  EXPECT_EQ(database()->scalar("PRAGMA quick_check").toString(), "ok");
  // The clerk was refused the lease, so the holder still has it.
  EXPECT_EQ(failure([&] { begin(*withoutLease); }).second, kBusy);
}

TEST_F(FolderTest, TheLeaseHasOneHolderAndEndsByEndCloseOrSetzt) {
  userWithRights("分店员", "导入总部的数据=true");
  struct Way {
    const char* what;
    std::function<void(std::unique_ptr<ClientConnection>&)> end;
  };
  const std::vector<Way> ways{
      {"exchangeend", [](auto& c) { c->request("exchangeend"); }},
      {"closed connection", [](auto& c) { c->close(); }},
      {"setzt to another account set", [](auto& c) { EXPECT_EQ(call(*c, "setzt", {"分店"}), "true"); }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    auto first = session("分店员");  // one of the four rights is enough
    auto second = session();
    begin(*first);
    begin(*first);  // its holder may ask again
    EXPECT_EQ(failure([&] { begin(*second); }), std::make_pair(QStringLiteral("refused"), kBusy));
    EXPECT_NO_THROW(transport::listFiles(*first, "intemp"));
    EXPECT_EQ(failure([&] { transport::listFiles(*second, "intemp"); }).first, "refused");
    w.end(first);
    EXPECT_TRUE(beginWithin(*second, std::chrono::seconds(10)));
    EXPECT_NO_THROW(transport::listFiles(*second, "outtemp"));
    second->request("exchangeend");
    if (first->isConnected()) {
      EXPECT_EQ(failure([&] { transport::listFiles(*first, "intemp"); }).first, "refused");
    }
  }
}

// outtemp holds what an export wrote, and after backup every table with the password hashes and the
// salaries: an import right reaches intemp only, an export right reads an export, and the table copy
// is 超级用户's alone until outtemp is emptied, a restart in between too.
TEST_F(FolderTest, OuttempIsAnExportersAndTheTableCopyTheSuperUsersAlone) {
  userWithRights("总部导入", "导入总部的数据=true");
  userWithRights("分店导入", "导入分店的数据=true");
  userWithRights("总部导出", "导出数据给分店=true");
  const auto reading = [](const QString& name) {
    return fields({{"folder", "outtemp"}, {"name", name}, {"offset", 0}, {"length", 1000}});
  };
  // What each user may do with outtemp under the lease: list and read it, or neither.
  const auto mayRead = [&](const QString& user, const QString& file) {
    auto c = session(user);
    begin(*c);
    EXPECT_NO_THROW(transport::listFiles(*c, "intemp"));  // the lease is taken either way
    const auto listed = failure([&] { transport::listFiles(*c, "outtemp"); });
    const auto read = failure([&] { c->request("file.read", reading(file)); });
    c->request("exchangeend");
    EXPECT_EQ(listed.first, read.first) << user.toStdString();
    if (listed.first == "refused") {
      EXPECT_EQ(listed.second, kNoRight);
    }
    return listed.first == "answered";
  };
  struct Case {
    const char* user;
    bool readsExport;
    bool readsTableCopy;
  };
  const Case cases[] = {
      {"总部导入", false, false},
      {"分店导入", false, false},
      {"总部导出", true, false},
      {"超级用户", true, true},
  };
  auto super = session();
  ASSERT_EQ(call(*super, "dcalldata", {"CheckBox5=true"}), "true");
  for (const Case& k : cases) EXPECT_EQ(mayRead(k.user, "userinfo.db"), k.readsExport) << k.user;

  // backup empties outtemp first: nothing of the export stays beside its copy.
  ASSERT_EQ(call(*super, "backup"), "true");
  EXPECT_FALSE(QFile::exists(QDir(folder("outtemp")).filePath("userinfo.db")));
  EXPECT_TRUE(QFile::exists(QDir(folder("outtemp")).filePath("userinfo.DB")));
  for (const Case& k : cases) EXPECT_EQ(mayRead(k.user, "userinfo.DB"), k.readsTableCopy) << k.user;
  // A stopped server does not forget it.
  server.reset();
  server = std::make_unique<servertest::InProcessServer>(root.path());
  ASSERT_TRUE(server->ready());
  super = session();
  for (const Case& k : cases) EXPECT_EQ(mayRead(k.user, "pay.DB"), k.readsTableCopy) << k.user;
  // Once emptied (by anyone under the lease, as the export window does first), exports are read again.
  {
    auto exporter = session("总部导出");
    begin(*exporter);
    EXPECT_EQ(transport::clearFolder(*exporter, "outtemp"), 22);
    exporter->request("exchangeend");
  }
  ASSERT_EQ(call(*super, "dcalldata", {"CheckBox5=true"}), "true");
  for (const Case& k : cases) EXPECT_EQ(mayRead(k.user, "userinfo.db"), k.readsExport) << k.user;
}

// What the super user held on a connection is not the next user's: a login (or setzt) there ends the
// lease and removes the snapshots, which hold every password hash.
TEST_F(FolderTest, ASecondLoginOrSetztOnOneConnectionStartsClean) {
  userWithRights("店员", "");
  struct Way {
    const char* what;
    std::function<void(ClientConnection&)> next;
  };
  const std::vector<Way> ways{
      {"login as a clerk", [](ClientConnection& c) { login(c, "店员"); }},
      {"login as the super user again", [](ClientConnection& c) { login(c, kSuper); }},
      {"setzt, then login as a clerk",
       [](ClientConnection& c) {
         EXPECT_EQ(call(c, "setzt", {"默认帐套"}), "true");
         login(c, "店员");
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    auto c = session();
    begin(*c);
    writeFile(QDir(folder("outtemp")).filePath("outgoing.db"), "package");
    const QString snapshot = transport::databaseSnapshot(*c).name;
    ASSERT_TRUE(QFileInfo::exists(QDir(folder("backup")).filePath(snapshot)));
    w.next(*c);
    EXPECT_EQ(failure([&] { transport::listFiles(*c, "outtemp"); }).first, "refused");
    EXPECT_EQ(failure([&] { c->request("file.read", fields({{"folder", "backup"}, {"name", snapshot}, {"offset", 0}, {"length", 100}})); }).first,
              "refused");
    EXPECT_EQ(QDir(folder("backup")).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The lease is free for anyone.
    auto other = session();
    EXPECT_NO_THROW(begin(*other));
    other->request("exchangeend");
  }
}

// A refusal quotes what it was sent only as printable text: no escape sequence reaches a terminal or
// a log, no bell rings.
TEST_F(FolderTest, RefusalsQuoteTheClientsTextPrintably) {
  auto c = session();
  begin(*c);
  struct Case {
    const char* op;
    QCborMap request;
    QString message;
  };
  const QString raw = QStringLiteral("\x1b[2J\x07\u202e");
  const std::vector<Case> cases{
      {"file.list", fields({{"folder", QString("outtemp" + raw)}}), "没有这个文件夹：outtemp\\u001b[2J\\u0007\\u202e"},
      {"file.write", fields({{"folder", "intemp"}, {"name", QString("goods.db" + raw)}, {"offset", 0}, {"data", QByteArray("x")}}),
       "不是数据交换包中的表文件：goods.db\\u001b[2J\\u0007\\u202e"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.op);
    EXPECT_EQ(failure([&] { c->request(k.op, k.request); }).second, k.message);
  }
  // SQLite's own messages quote the statement: they go out the same way.
  const QString sqlMessage = failure([&] { c->open(1, "SELECT 1 \x1b[2J"); }).second;
  EXPECT_TRUE(sqlMessage.contains("\\u001b")) << sqlMessage.toStdString();
  EXPECT_FALSE(sqlMessage.contains(QChar(0x1b))) << sqlMessage.toStdString();
}

TEST_F(FolderTest, SignsOfLifeKeepTheLeaseThroughLocalWorkAndTheReaperEndsIt) {
  constexpr int kIdleMs = 300;
  constexpr int kKeepAliveMs = 60;
  restartWithIdle(kIdleMs);
  auto first = session();
  auto second = session();
  begin(*first);
  // Local work (packing) for four idle periods: no request but the signs of life.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * kIdleMs);
  while (std::chrono::steady_clock::now() < end) {
    QThread::msleep(5);
    first->keepAlive(kKeepAliveMs);
    second->keepAlive(kKeepAliveMs);
  }
  EXPECT_NO_THROW(transport::listFiles(*first, "outtemp"));
  EXPECT_EQ(failure([&] { begin(*second); }).second, kBusy);
  // Silent from now on: the reaper closes the connection and the lease goes with it.
  EXPECT_TRUE(beginWithin(*second, std::chrono::seconds(10)));
  EXPECT_THROW(first->ping(), transport::ConnectionLostError);
}

TEST_F(FolderTest, UnderTheLeaseAMethodRunsOnceNobodyElseHoldsIt) {
  std::atomic<quint64> holderDuringCall{0};
  registry::registerMethod("drfddata", [&](registry::CallContext& g, const QStringList&) {
    return g.underExchangeLease([&] {
             holderDuringCall = server->state.exchangeHolder().value_or(0);
             return QStringLiteral("true");
           })
        .value_or(QStringLiteral("false"));
  });
  auto first = session();
  auto second = session();
  EXPECT_EQ(call(*second, "drfddata"), "true");  // a lease for the call alone
  EXPECT_NE(holderDuringCall.load(), 0u);
  EXPECT_FALSE(server->state.exchangeHolder().has_value());
  begin(*first);
  holderDuringCall = 0;
  EXPECT_EQ(call(*second, "drfddata"), "false");  // another connection holds it: nothing runs
  EXPECT_EQ(holderDuringCall.load(), 0u);
  EXPECT_EQ(call(*first, "drfddata"), "true");  // under the caller's own lease, which it keeps
  EXPECT_EQ(holderDuringCall.load(), server->state.exchangeHolder().value_or(0));
  EXPECT_NE(holderDuringCall.load(), 0u);
}

TEST_F(FolderTest, AnUploadIsWholeUnderItsNameOrNowhere) {
  testsupport::TempDir local;
  const QString sent = QDir(local.path()).filePath("customer.db");
  const QByteArray bytes = randomBytes(50 << 20);
  writeFile(sent, bytes);
  const QString stored = QDir(folder("intemp")).filePath("customer.db");
  const QString partial = QDir(folder("intemp")).filePath(".upload");
  auto leftovers = [&] { return QDir(partial).entryList(QDir::Files | QDir::Hidden); };

  {  // cut off halfway by a closed connection
    auto c = session();
    begin(*c);
    EXPECT_THROW(transport::uploadFile(*c, sent, "intemp", "customer.db",
                                       [&](qint64 done, qint64 total) {
                                         if (done > total / 2) c->close();
                                       }),
                 transport::ConnectionLostError);
    for (int i = 0; i < 1000 && server->sessionCount() > 0; ++i) QThread::msleep(10);
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_EQ(leftovers(), QStringList());
  }
  auto c = session();
  begin(*c);
  {  // over the server's limit: refused, nothing kept
    server->state.maxUploadBytes = 3 << 20;
    EXPECT_THROW(transport::uploadFile(*c, sent, "intemp", "customer.db"), transport::ServerError);
    server->state.maxUploadBytes = host::ServerState::kDefaultMaxUploadBytes;
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_EQ(leftovers(), QStringList());
  }
  qint64 lastReported = 0;
  const transport::RemoteFile r =
      transport::uploadFile(*c, sent, "intemp", "customer.db", [&](qint64 done, qint64) { lastReported = done; });
  EXPECT_EQ(r.size, bytes.size());
  EXPECT_EQ(lastReported, bytes.size());
  EXPECT_EQ(r.sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
  EXPECT_TRUE(readFile(stored) == bytes);
  EXPECT_EQ(leftovers(), QStringList());
  // An empty table file is a file too.
  writeFile(sent, {});
  EXPECT_EQ(transport::uploadFile(*c, sent, "intemp", "store.db").size, 0);
  EXPECT_TRUE(QFileInfo(QDir(folder("intemp")).filePath("store.db")).isFile());
}

TEST_F(FolderTest, ClearingAFolderKeepsArchivesAndRemovingTakesOneFile) {
  for (const char* name : {"customer.db", "goods.db", "总部导出的数据2024-03-05.bck", "old.bck.part", "notes"})
    writeFile(QDir(folder("outtemp")).filePath(QString::fromUtf8(name)), "x");
  auto c = session();
  begin(*c);
  transport::removeFile(*c, "outtemp", "goods.db");
  EXPECT_EQ(failure([&] { transport::removeFile(*c, "outtemp", "goods.db"); }).first, "method");
  EXPECT_EQ(transport::clearFolder(*c, "outtemp"), 2);
  QStringList left;
  for (const auto& f : transport::listFiles(*c, "outtemp")) left << f.name;
  left.sort();
  EXPECT_EQ(left, QStringList({"old.bck.part", "总部导出的数据2024-03-05.bck"}));
}

TEST_F(FolderTest, AFolderSomeoneRemovedIsMadeAgain) {
  ASSERT_TRUE(QDir(folder("outtemp")).removeRecursively());
  auto c = session();
  begin(*c);
  EXPECT_EQ(transport::listFiles(*c, "outtemp").size(), 0);
  EXPECT_TRUE(QFileInfo(folder("outtemp")).isDir());
}

TEST_F(FolderTest, ASnapshotKeepsPasswordHashesDropsServerSecretsAndGoesWithItsConnection) {
  const qint64 user = userWithRights("会计", "数据备份权限=true");
  {
    auto admin = session();
    setPassword(*admin, user, "月底");
  }
  {
    // The gateway password in the server's table, and as an earlier version kept it among the settings.
    auto live = database();
    db::Transaction t(*live);
    common::WriteSetting(*live, "短信管理", "密码", "gateway-secret");
    live->exec("INSERT INTO smsaccount (slot, f_password) VALUES (1, 'gateway-secret')");
    t.commit();
  }
  auto c = session("会计", "月底");
  const transport::RemoteFile snap = transport::databaseSnapshot(*c);
  const QString path = QDir(folder("backup")).filePath(snap.name);
  ASSERT_TRUE(QFileInfo::exists(path));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // owner-only, whatever the umask
  EXPECT_EQ(QFileInfo(path).size(), snap.size);
  EXPECT_EQ(transport::fileSha256(path), snap.sha256);
  {
    db::Connection copy(path);
    const QString live = database()->scalar("SELECT f_password FROM userinfo WHERE id = ?", {user}).toString();
    EXPECT_FALSE(live.isEmpty());
    EXPECT_EQ(copy.scalar("SELECT f_password FROM userinfo WHERE id = ?", {user}).toString(), live);
    EXPECT_EQ(copy.scalar("SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = '密码'").toString(), "");
    EXPECT_EQ(copy.scalar("SELECT f_password FROM smsaccount WHERE slot = 1").toString(), "");
  }
  EXPECT_EQ(database()->scalar("SELECT f_password FROM smsaccount WHERE slot = 1").toString(), "gateway-secret");
  EXPECT_EQ(database()->scalar("SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = '密码'").toString(),
            "gateway-secret");
  // A second one gets a name of its own; removing one leaves the other to the connection's end.
  const transport::RemoteFile second = transport::databaseSnapshot(*c);
  EXPECT_NE(second.name, snap.name);
  transport::removeFile(*c, "backup", snap.name);
  EXPECT_FALSE(QFileInfo::exists(path));
  c->close();
  for (int i = 0; i < 1000 && QFileInfo::exists(QDir(folder("backup")).filePath(second.name)); ++i) QThread::msleep(10);
  EXPECT_EQ(QDir(folder("backup")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The year-end frees the pages of the year's documents without zeroing them, for its speed; a snapshot
// made afterwards carries none of their bytes out of the server: neither the name, the phone nor the
// address of a customer that only the closed year's document heads held.
TEST_F(FolderTest, ASnapshotAfterTheYearEndHoldsNoByteOfTheClosedYear) {
  const QList<QByteArray> traces{QStringLiteral("欧阳测试顾客").toUtf8(), QByteArray("13987654321"),
                                 QStringLiteral("幸福路八十八号").toUtf8()};
  {
    auto db = database();
    db::Transaction t(*db);
    admintest::seedRetailDrafts(*db, 400);
    db->exec("UPDATE maincheck SET khname = ?, khdh = ?, khdz = ?",
             {QString::fromUtf8(traces[0]), QString::fromUtf8(traces[1]), QString::fromUtf8(traces[2])});
    t.commit();
  }
  const auto bytesOf = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  auto c = session();
  ASSERT_EQ(call(*c, "njc"), QStringLiteral("年结存完成，现在系统进入期初建帐阶段。"));
  {
    // What the test stands on: a copy of every page, free ones as they are, still holds them.
    const QString plain = QDir(root.path()).filePath("plain-copy.gdb");
    database()->backupTo(plain);
    const QByteArray copied = bytesOf(plain);
    for (const QByteArray& trace : traces) ASSERT_TRUE(copied.contains(trace)) << trace.toStdString();
    QFile::remove(plain);
  }
  const transport::RemoteFile snap = transport::databaseSnapshot(*c);
  const QString path = QDir(folder("backup")).filePath(snap.name);
  const QByteArray bytes = bytesOf(path);
  ASSERT_EQ(bytes.size(), snap.size);
  for (const QByteArray& trace : traces) EXPECT_FALSE(bytes.contains(trace)) << trace.toStdString();
  // A whole account set still, with its free pages listed as before.
  db::Connection copy(path);
  EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), "ok");
  EXPECT_GT(copy.scalar("PRAGMA freelist_count").toLongLong(), 0);
  EXPECT_EQ(copy.scalar("SELECT count(*) FROM maincheck").toLongLong(), 0);
  EXPECT_EQ(copy.scalar("SELECT qckcnumber FROM storegoods WHERE id = 1").toDouble(), 1000);
}

TEST_F(FolderTest, ASnapshotTakenWhileSalesArePostedHoldsEverySaleAcknowledgedBefore) {
  constexpr int kDrafts = 3000;
  {
    auto c = database();
    db::Transaction t(*c);
    common::WriteSetting(*c, "期初建帐", "是否为期初建帐阶段", "false");
    c->exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (1, '本月', '2024-03-01')");
    c->exec("INSERT INTO store (id, name) VALUES (1, '总店')");
    c->exec("INSERT INTO goods (id, name, jhprice, class) VALUES (1, '镜架', 10, '/镜架')");
    c->exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) "
            "VALUES (1, 1, 1, 100000, 1000000, 100000, 1000000)");
    c->exec("INSERT INTO customer (id, name, class, ysmoney, jf, xfmoney, gmcs) VALUES (1, '会员', '/零售客户', 0, 0, 0, 0)");
    for (int i = 1; i <= kDrafts; ++i) {
      c->exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, chstoreid, customerid, cjmoney, sfmoney, subjectid) "
              "VALUES (?, '零售单', '2024-03-01', 'false', 'false', 1, 1, 100, 100, 1)",
              {i});
      c->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, je, zk, jf) VALUES (?, ?, 1, 1, 100, 1, 0)", {i, i});
    }
    c->exec("UPDATE systemset SET f_value = '1' WHERE mkey = '标识' AND name IN ('store', 'goods', 'storegoods', "
            "'customer', 'monthtable')");
    c->exec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name IN ('maincheck', 'detailcheck')", {kDrafts});
    t.commit();
  }
  std::mutex mutex;
  std::vector<int> acknowledged;
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    auto c = session();  // sockets belong to the thread that made them
    for (int id = 1; id <= kDrafts && !stop; ++id) {
      const QString reply = call(*c, "shcheck", {"零售单", QString::number(id), "审核", ""});
      if (reply != "true") {
        ADD_FAILURE() << "sale " << id << ": " << reply.toStdString();
        return;
      }
      std::lock_guard lock(mutex);
      acknowledged.push_back(id);
    }
  });
  auto waitFor = [&](size_t count) {
    for (int i = 0; i < 3000; ++i) {
      {
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= count) return;
      }
      QThread::msleep(5);
    }
  };
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      if (t.joinable()) t.join();
    }
  } join{stop, poster};
  waitFor(20);
  std::vector<int> before;
  {
    std::lock_guard lock(mutex);
    before = acknowledged;
  }
  auto c = session();
  const transport::RemoteFile snap = transport::databaseSnapshot(*c);
  testsupport::TempDir elsewhere;  // empty: no journal or write-ahead file can come along
  const QString copyPath = QDir(elsewhere.path()).filePath("copy.gdb");
  transport::downloadFile(*c, "backup", snap.name, copyPath, {}, snap.sha256);
  size_t postedMeanwhile = 0;
  {
    std::lock_guard lock(mutex);
    postedMeanwhile = acknowledged.size() - before.size();
  }
  stop = true;
  poster.join();
  std::cout << "snapshot of " << snap.size << " bytes; " << postedMeanwhile << " sales posted during it" << std::endl;

  EXPECT_EQ(readFile(copyPath).mid(18, 2), QByteArray("\x01\x01"));  // rollback journal: one file alone
  db::Connection copy(copyPath);
  EXPECT_EQ(copy.scalar("PRAGMA integrity_check").toString(), "ok");
  const QStringList findings = posting::ledger::CheckLedger(copy);
  EXPECT_TRUE(findings.isEmpty()) << findings.join('\n').toStdString();
  for (int id : before)
    EXPECT_EQ(copy.scalar("SELECT ifcheck FROM maincheck WHERE id = ?", {id}).toString(), "true") << "sale " << id;
  const qint64 postedInCopy = copy.scalar("SELECT count(*) FROM maincheck WHERE ifcheck = 'true'").toLongLong();
  EXPECT_GE(postedInCopy, qint64(before.size()));
  // The stock of the copy is that of the sales it holds.
  EXPECT_EQ(copy.scalar("SELECT kcnumber FROM storegoods WHERE id = 1").toDouble(), 100000.0 - postedInCopy);

  c->close();
  const QString left = QDir(folder("backup")).filePath(snap.name);
  for (int i = 0; i < 1000 && QFileInfo::exists(left); ++i) QThread::msleep(10);
  EXPECT_FALSE(QFileInfo::exists(left));
}

TEST_F(FolderTest, AClientOnItsOwnRootWritesNothingIntoItsOwnExchangeFolders) {
  testsupport::TempDir clientRoot;
  for (const char* f : {"outtemp", "intemp", "backup", "work"}) ASSERT_TRUE(QDir(clientRoot.path()).mkpath(f));
  const QString work = QDir(clientRoot.path()).filePath("work");
  writeFile(QDir(work).filePath("maincheck.db"), "incoming package table");
  const QByteArray outgoing = randomBytes((9 << 20) + 12345);  // several pieces, the last one short
  writeFile(QDir(folder("outtemp")).filePath("customer.db"), outgoing);

  auto c = session();
  begin(*c);
  EXPECT_EQ(transport::clearFolder(*c, "intemp"), 0);
  transport::uploadFile(*c, QDir(work).filePath("maincheck.db"), "intemp", "maincheck.db");
  std::vector<qint64> steps;
  transport::downloadFile(*c, "outtemp", "customer.db", QDir(work).filePath("customer.db"),
                          [&](qint64 done, qint64 total) {
                            EXPECT_EQ(total, outgoing.size());
                            steps.push_back(done);
                          });
  std::vector<qint64> expected;
  for (qint64 at = transport::kFileDownloadPieceBytes; at < outgoing.size(); at += transport::kFileDownloadPieceBytes)
    expected.push_back(at);
  expected.push_back(outgoing.size());
  EXPECT_EQ(steps, expected);
  const transport::RemoteFile snap = transport::databaseSnapshot(*c);
  transport::downloadFile(*c, "backup", snap.name, QDir(work).filePath("backup.gdb"), {}, snap.sha256);
  // Bytes that do not hash as the server said never land under the local name.
  EXPECT_THROW(transport::downloadFile(*c, "backup", snap.name, QDir(work).filePath("bad.gdb"), {}, QByteArray(32, 'x')),
               transport::TransferError);
  EXPECT_FALSE(QFileInfo::exists(QDir(work).filePath("bad.gdb")));
  c->request("exchangeend");

  EXPECT_EQ(readFile(QDir(folder("intemp")).filePath("maincheck.db")), "incoming package table");
  EXPECT_TRUE(readFile(QDir(work).filePath("customer.db")) == outgoing);
  for (const char* f : {"outtemp", "intemp", "backup"})
    EXPECT_EQ(QDir(QDir(clientRoot.path()).filePath(f)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << f;
}

}  // namespace

namespace {

// The program itself: its ops are there, its upload limit comes from server.ini, and an upload cut
// off by its death is swept away when the lease is next taken.
TEST(FolderProgram, ServesTheFoldersWithTheLimitOfItsSettingsAndSweepsUploadsItDiedWith) {
  testsupport::TempDir root;
  writeFile(QDir(root.path()).filePath("server.ini"), "[General]\nmax-upload-bytes=3000\n");
  testsupport::TempDir local;
  const QString small = QDir(local.path()).filePath("small"), large = QDir(local.path()).filePath("large");
  writeFile(small, QByteArray(2000, 'a'));
  writeFile(large, QByteArray(4000, 'b'));
  const QString intemp = QDir(root.path()).filePath("intemp");
  const QString partial = QDir(intemp).filePath(".upload");

  servertest::ServerProcess server(root.path());
  ASSERT_TRUE(server.start()) << server.output().toStdString();
  {
    auto c = server.session(kSuper, {}, "2024-03-05");
    c->request("exchangebegin");
    EXPECT_EQ(transport::uploadFile(*c, small, "intemp", "customer.db").size, 2000);
    try {
      transport::uploadFile(*c, large, "intemp", "goods.db");
      ADD_FAILURE() << "an upload over max-upload-bytes was taken";
    } catch (const transport::ServerError& e) {
      EXPECT_EQ(e.kind(), "refused");
    }
    c->request("file.write", fields({{"folder", "intemp"}, {"name", "store.db"}, {"offset", 0}, {"data", QByteArray(1000, 'c')}}));
    EXPECT_EQ(QDir(partial).entryList(QDir::Files).size(), 1);
    server.kill();
  }
  ASSERT_TRUE(server.start()) << server.output().toStdString();
  auto c = server.session(kSuper, {}, "2024-03-05");
  c->request("exchangebegin");
  EXPECT_EQ(QDir(partial).entryList(QDir::Files), QStringList());
  QStringList names;
  for (const auto& f : transport::listFiles(*c, "intemp")) names << f.name;
  EXPECT_EQ(names, QStringList{"customer.db"});
}

// The key the server makes at its first start: owner-only in its root, shown as the fingerprint a
// client sees, kept at the next start, and in none of the files a snapshot, a backup archive or an
// exchange package is made of.
TEST(FolderProgram, TheServersKeyIsOwnerOnlyAndNeverLeavesItsRoot) {
  testsupport::TempDir root;
  servertest::ServerProcess server(root.path());
  ASSERT_TRUE(server.start()) << server.output().toStdString();
  const QRegularExpression printed(QStringLiteral("certificate fingerprint ([0-9A-F-]{24})"));
  const QString shown = printed.match(server.output()).captured(1);
  ASSERT_FALSE(shown.isEmpty()) << server.output().toStdString();
  const QString keyPath = QDir(root.path()).filePath("server-key.pem");
  const QString certPath = QDir(root.path()).filePath("server-cert.pem");
  for (const QString& path : {keyPath, certPath}) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path.toStdString();
  }
  // What would betray the key: its PEM text, any line of its base64 body, and its DER bytes.
  const QByteArray pem = readFile(keyPath);
  QByteArray body;
  QList<QByteArray> secrets{pem};
  for (const QByteArray& line : pem.split('\n')) {
    if (line.startsWith("-----")) continue;
    body += line;
    if (line.size() > 20) secrets << line;
  }
  secrets << QByteArray::fromBase64(body);
  ASSERT_GT(secrets.size(), 3);
  ASSERT_GT(secrets.last().size(), 60);

  QStringList made;
  {
    auto c = server.session(kSuper, {}, "2024-03-05");
    EXPECT_EQ(transport::shortFingerprint(c->serverFingerprint()), shown);
    const transport::RemoteFile snap = transport::databaseSnapshot(*c);
    made << QDir(root.path()).filePath("backup/" + snap.name);
    c->request("exchangebegin");
    QString everything;
    for (const char* box : {"CheckBox1", "RadioButton2", "CheckBox2", "RadioButton4", "CheckBox3", "RadioButton6",
                               "CheckBox4", "RadioButton8", "CheckBox5", "RadioButton9", "CheckBox6", "RadioButton13"})
      everything += QString::fromLatin1(box) + "=true|";
    ASSERT_EQ(c->call("dcalldata", {everything + "edit1=|edit2=|edit3=|edit4="}), std::optional<QString>("true"));
    for (const auto& f : transport::listFiles(*c, "outtemp")) made << QDir(root.path()).filePath("outtemp/" + f.name);
    ASSERT_GT(made.size(), 5);
    // The archives the client makes of them: the backup of the snapshot and the package of the tables.
    testsupport::TempDir out;
    const QString backup = out.file("backup20240305.bck"), package = out.file("package.bck");
    ASSERT_TRUE(archive::pack({made.first()}, backup, 0));
    ASSERT_TRUE(archive::pack(made.mid(1), package, 0));
    QStringList names;
    for (const QString& f : made) names << QFileInfo(f).fileName();
    for (const QString& a : {backup, package}) {
      const QString into = out.file(QFileInfo(a).baseName());
      QDir().mkpath(into);
      ASSERT_TRUE(archive::restore(a, into, names)) << a.toStdString();
      for (const QString& f : QDir(into).entryList(QDir::Files)) made << QDir(into).filePath(f);
    }
    for (const QString& f : made) {
      EXPECT_FALSE(f.endsWith(".pem")) << f.toStdString();
      const QByteArray bytes = readFile(f);
      for (const QByteArray& secret : secrets) EXPECT_FALSE(bytes.contains(secret)) << f.toStdString();
    }
    c->request("exchangeend");
  }
  // The next start keeps the key: clients that met the server know it again.
  ASSERT_TRUE(server.stop());
  ASSERT_TRUE(server.start()) << server.output().toStdString();
  EXPECT_EQ(printed.match(server.output()).captured(1), shown);
  EXPECT_EQ(readFile(keyPath), pem);
}

}  // namespace
