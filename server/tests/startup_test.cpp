#include "server/host/localtables.h"
#include "server/host/serverconfig.h"
#include "server/host/startup.h"
#include "server/host/tlsidentity.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

using host::ServerState;
using host::StartupResult;
using Outcome = host::StartupResult::Outcome;

namespace {

const char* kSettingsSchema = "CREATE TABLE systemset (id INTEGER, mkey TEXT, name TEXT, f_value TEXT, f_param TEXT)";

class StartupTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  QString data = QDir(root.path()).filePath("data");
  host::ConnectionDefaults defaults{"127.0.0.1", "SYSDBA", "secret-default"};

  void SetUp() override {
    QDir().mkpath(data);
    db::Connection(file("systemset.db"), db::OpenMode::Create).execScript(kSettingsSchema);
    db::Connection tpl(file("darevar_backup.gdb"), db::OpenMode::Create);
    tpl.execScript(kSettingsSchema);
    tpl.exec("INSERT INTO systemset VALUES (1, '标识', 'systemset', '2', ''), (2, '标识', 'news', '7', '')");
  }
  QString file(const QString& name) const { return QDir(data).filePath(name); }
  void settingsRows(const char* sql) { db::Connection(file("systemset.db")).execScript(sql); }
};

TEST_F(StartupTest, EmptySettingsMakeTheDefaultAccountSetFromTheTemplate) {
  ServerState state;
  StartupResult r = host::startServer(root.path(), state, defaults);
  ASSERT_EQ(r.outcome, Outcome::Ready) << r.message.toStdString();
  EXPECT_EQ(r.address, "127.0.0.1");
  EXPECT_EQ(r.adminUser, "SYSDBA");
  EXPECT_EQ(r.adminPassword, "secret-default");
  EXPECT_TRUE(QFile::exists(file("darevar.gdb")));
  EXPECT_EQ(state.accountSetName, "默认帐套");
  EXPECT_EQ(state.databaseFile, "darevar");
  EXPECT_EQ(state.databasePath, data);
  EXPECT_EQ(state.newsId("默认帐套"), QString("7"));
  ASSERT_EQ(state.accountSets().size(), 1u);
  EXPECT_EQ(state.accountSets()[0].name, "默认帐套");
  // The new row took its id from the settings table's own counter, which it created.
  db::Connection c(file("systemset.db"));
  EXPECT_EQ(c.scalar("SELECT id FROM systemset WHERE mkey = '帐套设置'").toLongLong(), 2);
  EXPECT_EQ(c.scalar("SELECT f_param FROM systemset WHERE mkey = '帐套设置'").toString(), "√");
  EXPECT_TRUE(QFile::exists(file("systemset_temp.db")));
}

TEST_F(StartupTest, ActiveSetAndConnectionRowsAreRead) {
  settingsRows(
      "INSERT INTO systemset VALUES (1, '标识', 'systemset', '5', ''),"
      "(2, '数据库连接设置', '数据库服务器的IP地址', '10.0.0.9', ''),"
      "(3, '帐套设置', '默认帐套', 'darevar', ''),"
      "(4, '帐套设置', '分店', 'branch', '√'),"
      "(5, '数据库连接设置', '系统管理员名称', 'ADMIN', '')");
  QFile::copy(file("darevar_backup.gdb"), file("branch.gdb"));
  ServerState state;
  StartupResult r = host::startServer(root.path(), state, defaults);
  ASSERT_EQ(r.outcome, Outcome::Ready);
  EXPECT_EQ(r.address, "10.0.0.9");
  EXPECT_EQ(r.adminUser, "ADMIN");
  EXPECT_EQ(r.adminPassword, "secret-default");  // row missing: the default stays
  EXPECT_EQ(state.accountSetName, "分店");
  EXPECT_EQ(state.databaseFile, "branch");
  // The file is local whatever address the settings name.
  EXPECT_EQ(state.databasePath, data);
  EXPECT_FALSE(QFile::exists(file("darevar.gdb")));
  ASSERT_EQ(state.accountSets().size(), 2u);
  EXPECT_EQ(state.accountSets()[0].name, "默认帐套");
  EXPECT_EQ(state.accountSetFile("分店"), QString("branch"));
}

TEST_F(StartupTest, MissingDatabaseStartsWithoutLoginValues) {
  settingsRows("INSERT INTO systemset VALUES (1, '帐套设置', '分店', 'gone', '√')");
  ServerState state;
  StartupResult r = host::startServer(root.path(), state, defaults);
  EXPECT_EQ(r.outcome, Outcome::DatabaseFailed);
  EXPECT_EQ(r.message, host::databaseFailureMessage());
  EXPECT_FALSE(state.databaseReady);
  EXPECT_TRUE(state.adminUser.isEmpty());
  EXPECT_EQ(state.accountSets().size(), 1u);  // the list is still filled
}

TEST_F(StartupTest, DamagedSettingsTableIsRestoredFromTheRecoveryCopy) {
  {
    ServerState state;
    ASSERT_EQ(host::startServer(root.path(), state, defaults).outcome, Outcome::Ready);
  }
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file("systemset.db") + suffix);
  QFile damaged(file("systemset.db"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write(QByteArray(4096, '\x5a'));
  damaged.close();

  ServerState state;
  StartupResult r = host::startServer(root.path(), state, defaults);
  ASSERT_EQ(r.outcome, Outcome::Ready) << r.message.toStdString();
  EXPECT_EQ(state.accountSetName, "默认帐套");
  EXPECT_EQ(state.accountSets().size(), 1u);  // no second default row
}

TEST_F(StartupTest, SecondServerOnTheSameRootEndsAtOnce) {
  ServerState first;
  StartupResult r1 = host::startServer(root.path(), first, defaults);
  ASSERT_EQ(r1.outcome, Outcome::Ready);
  // Make the settings unreadable: the second start must not get as far as reading them.
  QFile::remove(file("systemset_temp.db"));
  ServerState second;
  StartupResult r2 = host::startServer(root.path(), second, defaults);
  EXPECT_EQ(r2.outcome, Outcome::AlreadyRunning);
  EXPECT_FALSE(QFile::exists(file("systemset_temp.db")));
  r1.instanceLock.reset();
  ServerState third;
  EXPECT_EQ(host::startServer(root.path(), third, defaults).outcome, Outcome::Ready);
}

// Files holding the database login or users' password hashes, left open by a copy or an older program,
// are closed to others again at the next start; -wal and -shm with them.
TEST_F(StartupTest, FilesWithSecretsAreOwnerOnlyAfterEveryStart) {
  settingsRows(
      "INSERT INTO systemset VALUES (1, '帐套设置', '默认帐套', 'darevar', '√'),"
      "(2, '帐套设置', '分店', 'branch', ''), (3, '数据库连接设置', '系统管理员密码', 'pw', '')");
  QFile::copy(file("darevar_backup.gdb"), file("darevar.gdb"));
  QFile::copy(file("darevar_backup.gdb"), file("branch.gdb"));
  QFile ini(QDir(root.path()).filePath("server.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[connection_defaults]\nadmin_password=secret\n");
  ini.close();
  {
    ServerState state;
    ASSERT_EQ(host::startServer(root.path(), state, defaults).outcome, Outcome::Ready);
  }
  const char* secrets[] = {"data/systemset.db", "data/systemset_temp.db", "server.ini", "data/darevar.gdb",
                           "data/darevar.gdb-wal", "data/darevar.gdb-shm", "data/branch.gdb"};
  auto mode = [&](const char* f) {
    struct stat st {};
    return ::stat(QDir(root.path()).filePath(f).toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  // A session of an older program holds the set open, so its -wal and -shm exist, open to all.
  for (const char* f : secrets)
    if (!QString(f).contains('-')) ::chmod(QDir(root.path()).filePath(f).toLocal8Bit().constData(), 0644);
  db::Connection older(file("darevar.gdb"));
  older.exec("INSERT INTO systemset VALUES (9, 'x', 'y', 'z', '')");
  for (const char* f : secrets) ASSERT_EQ(mode(f), 0644) << f;

  ServerState state;
  ASSERT_EQ(host::startServer(root.path(), state, defaults).outcome, Outcome::Ready);
  for (const char* f : secrets) EXPECT_EQ(mode(f), 0600) << f;
}

TEST(ServerConfig, OptionsOverrideTheIniFileAndBadValuesAreRefused) {
  testsupport::TempDir root;
  QString error;
  auto cfg = host::loadServerConfig({"server", "--root", root.path(), "--port", "21100", "--idle-ms", "500"}, &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(cfg.network.port, 21100);
  EXPECT_EQ(cfg.network.idleMs, 500);
  EXPECT_EQ(cfg.network.listen, "0.0.0.0");  // from the shipped server.ini
  EXPECT_EQ(cfg.connectionDefaults.adminUser, "SYSDBA");  // from the shipped server.ini
  EXPECT_TRUE(QFile::exists(QDir(root.path()).filePath("server.ini")));
  EXPECT_EQ(cfg.passwordIterations, 600000);  // the shipped count of password rounds
  {
    QSettings ini(QDir(root.path()).filePath("server.ini"), QSettings::IniFormat);
    for (const char* bad : {"0", "-5", "many", "20000000"}) {
      ini.setValue("password-iterations", bad);
      ini.sync();
      QString e;
      host::loadServerConfig({"server", "--root", root.path()}, &e);
      EXPECT_TRUE(e.contains("password-iterations")) << bad;
    }
    ini.setValue("password-iterations", "1000");
    ini.sync();
    EXPECT_EQ(host::loadServerConfig({"server", "--root", root.path()}, &error).passwordIterations, 1000);
  }

  for (QStringList bad : {QStringList{"--port", "70000"}, QStringList{"--port", "x"}, QStringList{"--idle-ms"},
                          QStringList{"--bogus"}}) {
    QString e;
    host::loadServerConfig(QStringList{"server", "--root", root.path()} + bad, &e);
    EXPECT_FALSE(e.isEmpty()) << bad.join(' ').toStdString();
  }
}

// The certificate every connection is encrypted with: made once and kept, or the shop's own pair
// named in server.ini; plain TCP only when the settings say so.
TEST(ServerConfig, TheCertificateIsMadeOnceOrTheShopsOwnAndPlainTcpIsOffUnlessSet) {
  testsupport::TempDir root;
  QString error;
  auto cfg = host::loadServerConfig({"server", "--root", root.path()}, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_TRUE(cfg.network.identity);
  EXPECT_FALSE(cfg.network.allowPlain);
  const QString made = transport::certificateFingerprint(cfg.network.identity->certificate);
  for (const QString& f : {host::kMadeKeyFile, host::kMadeCertificateFile}) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(root.file(f)).constData(), &st), 0) << f.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
  }
  EXPECT_EQ(transport::certificateFingerprint(host::loadServerConfig({"server", "--root", root.path()}, &error).network.identity->certificate), made);

  // The shop's own pair, by paths from the root.
  const transport::PemPair own = transport::makeSelfSignedPem("眼镜店服务器");
  const transport::PemPair stranger = transport::makeSelfSignedPem("别人");
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(root.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write("shop.crt", own.certificate);
  write("shop.key", own.key);
  write("stranger.key", stranger.key);
  struct Case {
    const char* certificate;
    const char* key;
    bool starts;
  };
  for (const Case& c : {Case{"shop.crt", "shop.key", true}, Case{"shop.crt", "", false},
                        Case{"shop.crt", "stranger.key", false}, Case{"missing.crt", "shop.key", false}}) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.key);
    {
      QSettings ini(root.file("server.ini"), QSettings::IniFormat);
      ini.setValue("tls-certificate", c.certificate);
      ini.setValue("tls-key", c.key);
    }
    QString e;
    cfg = host::loadServerConfig({"server", "--root", root.path()}, &e);
    EXPECT_EQ(e.isEmpty(), c.starts) << e.toStdString();
    if (c.starts)
      EXPECT_EQ(cfg.network.identity->certificate, transport::identityFromPem(own.certificate, own.key).certificate);
    else
      EXPECT_TRUE(e.startsWith("the server's certificate: ")) << e.toStdString();
  }

  {
    QSettings ini(root.file("server.ini"), QSettings::IniFormat);
    ini.setValue("tls-certificate", "");
    ini.setValue("tls-key", "");
    ini.setValue("allow-plain", "true");
  }
  EXPECT_TRUE(host::loadServerConfig({"server", "--root", root.path()}, &error).network.allowPlain);
  QSettings(root.file("server.ini"), QSettings::IniFormat).setValue("allow-plain", "yes");
  QString e;
  host::loadServerConfig({"server", "--root", root.path()}, &e);
  EXPECT_TRUE(e.contains("allow-plain")) << e.toStdString();
  QSettings(root.file("server.ini"), QSettings::IniFormat).setValue("allow-plain", "false");
  EXPECT_TRUE(host::loadServerConfig({"server", "--root", root.path(), "--allow-plain"}, &error).network.allowPlain);
}

TEST(ServerConfig, TheGatewayTakesHttpsOrLoopbackAndKeepsItsAccessCode) {
  testsupport::TempDir root;
  QString error;
  auto cfg = host::loadServerConfig({"server", "--root", root.path()}, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(cfg.sms.address.isEmpty());  // none configured: every gateway action fails
  EXPECT_EQ(cfg.sms.accessCode, "40617259");
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {{"https://sms.example.com/gw", true}, {"http://127.0.0.1:8080", true}, {"http://sms.example.com/gw", false},
               {"http://10.1.2.3:80", false}};
  for (const auto& c : cases) {
    QSettings ini(QDir(root.path()).filePath("server.ini"), QSettings::IniFormat);
    ini.setValue("sms/address", QString::fromLatin1(c.address));
    ini.sync();
    QString e;
    cfg = host::loadServerConfig({"server", "--root", root.path()}, &e);
    EXPECT_EQ(e.isEmpty(), c.accepted) << c.address << " " << e.toStdString();
  }
}

}  // namespace
