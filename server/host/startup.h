// Start-up of the server program on <root>/data: the local settings, the active account set, the
// start-up check of its database, the account-set list and the newest notice ids.
#pragma once

#include "localtables.h"
#include "serverstate.h"

#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

namespace host {


// Built-in values of the database connection group, used while its rows are missing.
struct ConnectionDefaults {
  QString address = QStringLiteral("127.0.0.1");
  QString adminUser;
  QString adminPassword;
};

struct StartupResult {
  enum class Outcome {
    Ready,            // the active account set opened
    DatabaseFailed,   // started, but the account-set database could not be opened
    AlreadyRunning,   // another server holds this root
    SettingsFailed,   // the local settings could not be read, even from the recovery copy
  };
  Outcome outcome = Outcome::Ready;
  QString message;  // what the operator is told
  // The connection group's values as the window shows them.
  QString address, adminUser, adminPassword;
  std::unique_ptr<QLockFile> instanceLock;  // held while the program runs
  std::unique_ptr<LocalTables> localTables;
};

// The message shown when the account-set database cannot be opened.
QString databaseFailureMessage();

// prepareDataDir runs after the single-instance check and may create missing local tables and the
// template (the generator); it must never overwrite existing files.
StartupResult startServer(const QString& root, ServerState& state, const ConnectionDefaults& defaults,
                          const std::function<void(const QString& dataDir)>& prepareDataDir = {});

// Rows of the group 帐套设置 in table order.
std::vector<AccountSet> readAccountSets(LocalTables& local);

}  // namespace host
