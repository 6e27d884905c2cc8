/*
 * Keeps three things in step: the account-set rows of the settings table, the database files in
 * the data folder and the list of sets held in the server's state. Creating a set makes the file
 * first and the row second, while deleting removes the row first and the file last, so that a
 * failure between the two steps does not leave a row without its file. Each change of the rows
 * runs in a transaction, and after a set is added or deleted the list is rebuilt from the table.
 * Activating only moves a mark in the table and leaves the running state alone.
 */
#include "accountsets.h"

#include "common/settings.h"
#include "ownerfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace host {

namespace {

const QString kAccountSetGroup = QStringLiteral("帐套设置");
const QString kConnectionGroup = QStringLiteral("数据库连接设置");
const QString kActiveMark = QStringLiteral("√");
const QString kTemplateFile = QStringLiteral("darevar_backup.gdb");
// SQLite appends these to the whole file name, so the companions of shop.gdb are shop.gdb-wal,
// shop.gdb-shm and shop.gdb-journal.
const char* const kCompanions[] = {"-wal", "-shm", "-journal"};

// A stale -wal beside a missing file would be replayed into a new file of that name.
bool fileOrCompanionExists(const QString& path) {
  if (QFileInfo::exists(path)) return true;
  for (const char* suffix : kCompanions)
    if (QFileInfo::exists(path + suffix)) return true;
  return false;
}

}  // namespace

std::vector<AccountSetRow> accountSetRows(LocalTables& local) {
  return local.with([&](db::Connection& c) {
    std::vector<AccountSetRow> rows;
    for (const auto& r :
         c.query("SELECT name, f_value, f_param FROM systemset WHERE mkey = ? ORDER BY id", {kAccountSetGroup}))
      rows.push_back({r.text("name"), r.text("f_value"), r.text("f_param")});
    return rows;
  });
}

namespace {
std::vector<AccountSet> listedSets(LocalTables& local) {
  std::vector<AccountSet> sets;
  for (const AccountSetRow& r : accountSetRows(local)) sets.push_back({r.name, r.file});
  return sets;
}
}  // namespace

void refreshAccountSets(LocalTables& local, ServerState& state) { state.setAccountSets(listedSets(local)); }

// Without dots and slashes a name cannot leave the data folder or bring its own extension:
// "shop_2" passes, "../x" fails at its first character and "a.b" at its second. An empty name
// fails too.
bool isValidDatabaseName(const QString& file) {
  if (file.isEmpty()) return false;
  for (const QChar ch : file) {
    const char16_t u = ch.unicode();
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

CreateOutcome createAccountSet(LocalTables& local, ServerState& state, const QString& name, const QString& file) {
  // Either match is enough: with a set "Shop" on file "main", both "shop" on "other" and "Branch"
  // on "MAIN" are duplicates. SQLite's lower() folds ASCII letters only.
  const bool duplicate = local.with([&](db::Connection& c) {
    return c.queryOne("SELECT 1 FROM systemset WHERE mkey = ? AND (lower(name) = lower(?) OR lower(f_value) = lower(?))",
                      {kAccountSetGroup, name, file})
        .has_value();
  });
  if (duplicate) return CreateOutcome::Duplicate;
  if (!isValidDatabaseName(file)) return CreateOutcome::Failed;

  const QString target = QDir(state.dataDir).filePath(file + QStringLiteral(".gdb"));
  if (fileOrCompanionExists(target)) return CreateOutcome::Failed;
  // QFile::copy refuses an existing target, so a file that appears after the check above is not
  // overwritten either.
  if (!QFile::copy(QDir(state.dataDir).filePath(kTemplateFile), target)) return CreateOutcome::Failed;
  keepOwnerOnly(target);  // its users' password hashes will live here
  try {
    local.with([&](db::Connection& c) {
      // The new id is drawn in the same transaction that inserts the row, so both stand or fall
      // together.
      db::Transaction t(c);
      c.exec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES (?, ?, ?, ?, ?)",
             {common::NextId(c, QStringLiteral("systemset")), kAccountSetGroup, name, file, QString()});
      t.commit();
      return 0;
    });
  } catch (const std::exception&) {
    // The file belongs to no set: leaving it would block the same database name for good.
    QFile::remove(target);
    return CreateOutcome::Failed;
  }
  // Only after the commit, since the list is read from the table: sessions learn of the set once
  // its row and its file both exist.
  refreshAccountSets(local, state);
  return CreateOutcome::Created;
}

bool activateAccountSet(LocalTables& local, const QString& name) {
  return local.with([&](db::Connection& c) {
    db::Transaction t(c);
    // The name is checked before the old mark is cleared; an unknown name would otherwise leave
    // the table with no active set.
    if (!c.queryOne("SELECT 1 FROM systemset WHERE mkey = ? AND name = ?", {kAccountSetGroup, name})) return false;
    // Clears the marks of the whole group and then sets one. With A marked, activating B ends with
    // B alone marked, and the shared transaction keeps the state between the two updates from
    // being stored.
    c.exec("UPDATE systemset SET f_param = '' WHERE mkey = ?", {kAccountSetGroup});
    c.exec("UPDATE systemset SET f_param = ? WHERE mkey = ? AND name = ?", {kActiveMark, kAccountSetGroup, name});
    t.commit();
    return true;
  });
}

DeleteOutcome deleteAccountSet(LocalTables& local, ServerState& state, const QString& name) {
  // Carries the findings out of the transaction, because the file is dealt with only after the
  // row's deletion is committed.
  struct Removed {
    DeleteOutcome outcome = DeleteOutcome::Deleted;
    QString file;
    bool fileStillNamed = false;
  };
  const Removed removed = local.with([&](db::Connection& c) {
    Removed r;
    db::Transaction t(c);
    const auto row = c.queryOne("SELECT f_value, f_param FROM systemset WHERE mkey = ? AND name = ?",
                                {kAccountSetGroup, name});
    if (!row) {
      r.outcome = DeleteOutcome::NotFound;
      return r;
    }
    if (row->text("f_param") == kActiveMark) {
      r.outcome = DeleteOutcome::ActiveSet;
      return r;
    }
    r.file = row->text("f_value");
    c.exec("DELETE FROM systemset WHERE mkey = ? AND name = ?", {kAccountSetGroup, name});
    // Asked after the DELETE, so that the deleted row does not count itself. Another row naming
    // the same file in other letter case still keeps the file.
    r.fileStillNamed = c.queryOne("SELECT 1 FROM systemset WHERE mkey = ? AND lower(f_value) = lower(?)",
                                  {kAccountSetGroup, r.file})
                           .has_value();
    t.commit();
    return r;
  });
  if (removed.outcome != DeleteOutcome::Deleted) return removed.outcome;
  // New sessions can no longer switch to the set before its file goes, and one that switched before
  // has counted the file open by now.
  const bool inUse = state.setAccountSetsCheckingOpen(listedSets(local), removed.file);

  // Any one of these keeps the file: another row names it, its name is not a plain database name,
  // a session has it open, or it is the database the server is set to. Letter case is ignored in
  // the last test, so "Main" also protects "main".
  if (removed.fileStillNamed || !isValidDatabaseName(removed.file) || inUse ||
      removed.file.compare(state.databaseFile, Qt::CaseInsensitive) == 0)
    return DeleteOutcome::RowOnly;
  const QString path = QDir(state.dataDir).filePath(removed.file + QStringLiteral(".gdb"));
  if (!QFile::remove(path)) return DeleteOutcome::RowOnly;
  // The companions go only once the main file is gone, since a database that stays may still need
  // its -wal. Results are ignored because a companion is often absent.
  for (const char* suffix : kCompanions) QFile::remove(path + suffix);
  return DeleteOutcome::Deleted;
}

void saveConnectionSettings(LocalTables& local, const QString& dataDir, const QString& address,
                            const QString& adminUser, const QString& adminPassword) {
  // One transaction, so that a failure midway does not leave a new address beside an old user name
  // or password.
  local.with([&](db::Connection& c) {
    db::Transaction t(c);
    common::WriteSetting(c, kConnectionGroup, QStringLiteral("数据库服务器的IP地址"), address);
    common::WriteSetting(c, kConnectionGroup, QStringLiteral("系统管理员名称"), adminUser);
    common::WriteSetting(c, kConnectionGroup, QStringLiteral("系统管理员密码"), adminPassword);
    t.commit();
    return 0;
  });
  for (const char* base : {"systemset.db", "systemset_temp.db"}) keepOwnerOnly(QDir(dataDir).filePath(base));
}

}  // namespace host
