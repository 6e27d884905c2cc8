#include "startup.h"

#include "accountsets.h"
#include "common/exchange.h"
#include "common/rootdir.h"
#include "common/settings.h"
#include "fileops.h"
#include "lineindex.h"
#include "localtables.h"
#include "ownerfiles.h"
#include "server/files/snapshot.h"
#include "server/files/unfinished.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace host {

namespace {

const QString kConnectionGroup = QStringLiteral("数据库连接设置");
const QString kAccountSetGroup = QStringLiteral("帐套设置");
const QString kActiveMark = QStringLiteral("√");

QString settingsFile(const QString& dataDir) { return QDir(dataDir).filePath("systemset.db"); }
QString recoveryFile(const QString& dataDir) { return QDir(dataDir).filePath("systemset_temp.db"); }

// Puts the recovery copy in place of a settings table that cannot be read.
bool restoreRecoveryCopy(const QString& dataDir) {
  const QString copy = recoveryFile(dataDir);
  if (!QFileInfo::exists(copy)) return false;
  const QString target = settingsFile(dataDir);
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(target + suffix);
  return QFile::copy(copy, target);
}

std::unique_ptr<LocalTables> openLocalTables(const QString& dataDir) {
  try {
    return std::make_unique<LocalTables>(dataDir);
  } catch (const std::exception&) {
    if (!restoreRecoveryCopy(dataDir)) throw;
    return std::make_unique<LocalTables>(dataDir);
  }
}

}  // namespace

QString databaseFailureMessage() {
  return QStringLiteral("请先安装并运行INTERBASE 6,并正确设置系统管理员名称和密码。");
}

std::vector<AccountSet> readAccountSets(LocalTables& local) {
  return local.with([&](db::Connection& c) {
    std::vector<AccountSet> sets;
    for (const auto& r : c.query("SELECT name, f_value FROM systemset WHERE mkey = ? ORDER BY id", {kAccountSetGroup}))
      sets.push_back({r.text("name"), r.text("f_value")});
    return sets;
  });
}

namespace {

// One server per root: a second start ends before it reads or changes anything.
bool lockInstance(const QString& root, const ServerState& state, StartupResult& result) {
  result.instanceLock = std::make_unique<QLockFile>(QDir(state.dataDir).filePath("server.lock"));
  result.instanceLock->setStaleLockTime(0);
  if (result.instanceLock->tryLock(0)) return true;
  result.outcome = StartupResult::Outcome::AlreadyRunning;
  result.message = QStringLiteral("另一个服务器程序已经在使用此目录：") + root;
  result.instanceLock.reset();
  return false;
}

// What a stopped server left: a restore's staging copies (they hold the gateway account), every file
// it had not finished (a snapshot, a restore's kept copy, the key pair), an export's or a backup's
// set of tables cut before all were named, and the uploads of an import that never ended. Each goes
// with one line in the log: its folder, name, size and the operation it was left by; a package still
// in intemp is named as found and kept.
// A finished table copy in outtemp stays 超级用户's.
void removeLeftovers(const QString& root, ServerState& state) {
  const QString backup = common::rootFolder(root, common::kBackupFolder);
  const QString outgoing = common::rootFolder(root, common::kOutgoingFolder);
  std::vector<files::RemovedFile> removed = files::removeRestoreStaging(backup);
  const auto add = [&](std::vector<files::RemovedFile> more) { removed.insert(removed.end(), more.begin(), more.end()); };
  add(files::removeCutSets(outgoing));
  for (const QString& folder : {backup, outgoing, root}) add(files::removeUnfinishedFiles(folder));
  add(removeUnfinishedUploads(state));
  files::logRemoved(removed, QStringLiteral("start-up"));
  // The set holds what the import committed before it was cut; the package stays for the operator.
  files::logKept(packageInIncoming(state), QStringLiteral("start-up"));
  markOutgoingAtStart(state);
}

// The database login lives in these three; set before the settings are opened, so the -wal and -shm
// files SQLite makes take the same rights.
void protectLoginFiles(const QString& root, const ServerState& state) {
  for (const QString& f : {settingsFile(state.dataDir), recoveryFile(state.dataDir), QDir(root).filePath("server.ini")})
    keepOwnerOnly(f);
}

// A till that logged in before the restart keeps its standing, and its network is still seen clean.
void rememberLogins(ServerState& state) {
  const QString file = QDir(state.dataDir).filePath("logins.txt");
  state.logins = std::make_shared<transport::LoginMemory>(file);
  for (const transport::LoginMemory::Login& login : state.logins->logins())
    state.loginThrottle.remember(login.address, login.age.count());
}

void readConnectionGroup(LocalTables& local, const ConnectionDefaults& defaults, StartupResult& result) {
  result.address = defaults.address;
  result.adminUser = defaults.adminUser;
  result.adminPassword = defaults.adminPassword;
  local.with([&](db::Connection& c) {
    for (const auto& r : c.query("SELECT name, f_value FROM systemset WHERE mkey = ?", {kConnectionGroup})) {
      const QString name = r.text("name");
      if (name.compare(QStringLiteral("数据库服务器的IP地址"), Qt::CaseInsensitive) == 0) result.address = r.text("f_value");
      else if (name.compare(QStringLiteral("系统管理员名称"), Qt::CaseInsensitive) == 0) result.adminUser = r.text("f_value");
      else if (name.compare(QStringLiteral("系统管理员密码"), Qt::CaseInsensitive) == 0) result.adminPassword = r.text("f_value");
    }
    return 0;
  });
}

// The set marked active; without one, 默认帐套 from the template becomes the active set.
void chooseActiveSet(LocalTables& local, ServerState& state) {
  auto active = local.with([&](db::Connection& c) {
    return c.queryOne("SELECT name, f_value FROM systemset WHERE mkey = ? AND f_param = ? ORDER BY id LIMIT 1",
                      {kAccountSetGroup, kActiveMark});
  });
  if (active) {
    state.databaseFile = active->text("f_value");
    state.accountSetName = active->text("name");
    return;
  }
  const QString target = state.databaseFilePath(QStringLiteral("darevar"));
  if (!QFileInfo::exists(target) && !QFile::copy(QDir(state.dataDir).filePath("darevar_backup.gdb"), target))
    throw db::Error("cannot copy the template darevar_backup.gdb");
  local.with([&](db::Connection& c) {
    db::Transaction t(c);
    c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, ?, ?, ?, ?)",
           {common::NextId(c, QStringLiteral("systemset")), kAccountSetGroup, QStringLiteral("默认帐套"),
            QStringLiteral("darevar"), kActiveMark});
    t.commit();
    return 0;
  });
  state.databaseFile = QStringLiteral("darevar");
  state.accountSetName = QStringLiteral("默认帐套");
}

// The start-up check: the active set opens and its notice counter can be read.
void checkActiveSet(ServerState& state) {
  const QString file = state.databaseFilePath(state.databaseFile);
  if (!QFileInfo::exists(file)) throw db::Error("missing account-set database " + file.toStdString());
  db::Connection check(file);
  const auto news = check.queryOne("SELECT f_value FROM systemset WHERE mkey = ? AND name = 'news'",
                                   {QString::fromUtf8(common::kCounterGroup)});
  state.setNewsId(state.accountSetName, news ? news->text("f_value") : QStringLiteral("0"));
  // The active set takes what the reports read beside the lines before the first session comes.
  ensureLineIndex(check);
}

void openActiveSet(LocalTables& local, ServerState& state, StartupResult& result) {
  // The account-set file is always local to this server: the address is kept for the window only.
  state.databasePath = state.dataDir;
  try {
    chooseActiveSet(local, state);
    checkActiveSet(state);
    state.adminUser = result.adminUser;
    state.adminPassword = result.adminPassword;
    state.databaseReady = true;
  } catch (const std::exception&) {
    result.outcome = StartupResult::Outcome::DatabaseFailed;
    result.message = databaseFailureMessage();
  }
}

void readAccountSetList(LocalTables& local, ServerState& state) {
  state.setAccountSets(readAccountSets(local));
  // Each set's userinfo holds its users' password hashes.
  for (const AccountSet& s : state.accountSets())
    if (isValidDatabaseName(s.file)) keepOwnerOnly(state.databaseFilePath(s.file));
}

// The recovery copy used when the settings table cannot be read at the next start.
void writeRecoveryCopy(LocalTables& local, const QString& dataDir) {
  try {
    local.with([&](db::Connection& c) {
      const QString tmp = recoveryFile(dataDir) + ".new";
      if (!createOwnerOnly(tmp)) return 0;
      // Only the settings table itself: the attached layout tables are not part of the copy.
      c.backupTo(tmp);
      QFile::remove(recoveryFile(dataDir));
      QFile::rename(tmp, recoveryFile(dataDir));
      return 0;
    });
  } catch (const std::exception&) {
    // A missing recovery copy only matters if the settings table is damaged later.
  }
}

}  // namespace

StartupResult startServer(const QString& root, ServerState& state, const ConnectionDefaults& defaults,
                          const std::function<void(const QString&)>& prepareDataDir) {
  StartupResult result;
  state.root = root;
  state.databaseKind = QStringLiteral("interbase");
  state.dataDir = QDir(root).filePath("data");
  QDir().mkpath(state.dataDir);
  if (!lockInstance(root, state, result)) return result;
  if (prepareDataDir) prepareDataDir(state.dataDir);
  removeLeftovers(root, state);
  protectLoginFiles(root, state);
  rememberLogins(state);

  // The connection group; a damaged settings table is replaced by the copy made at the last start.
  try {
    result.localTables = openLocalTables(state.dataDir);
  } catch (const std::exception& e) {
    result.outcome = StartupResult::Outcome::SettingsFailed;
    result.message = QStringLiteral("发生") + QString::fromUtf8(e.what()) + QStringLiteral("错误");
    return result;
  }
  LocalTables& local = *result.localTables;
  readConnectionGroup(local, defaults, result);
  openActiveSet(local, state, result);
  readAccountSetList(local, state);
  writeRecoveryCopy(local, state.dataDir);
  return result;
}

}  // namespace host
