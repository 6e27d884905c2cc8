// The account sets and the connection settings as the server window changes them: rows of the
// local settings table, the account-set files in <root>/data, and the list the sessions read.
#pragma once

#include "localtables.h"
#include "serverstate.h"

#include <QString>

#include <vector>

namespace host {

// One row of the group 帐套设置 as the window's grid shows it.
struct AccountSetRow {
  QString name;    // 帐套名称
  QString file;    // 数据库名称, without ".gdb"
  QString active;  // "√" for the active set, else empty
};

// The group's rows in table order.
std::vector<AccountSetRow> accountSetRows(LocalTables& local);

// Rebuilds the sessions' list of account sets from the table.
void refreshAccountSets(LocalTables& local, ServerState& state);

// A database name becomes a file name in <root>/data: only ASCII letters, digits, "_" and "-".
bool isValidDatabaseName(const QString& file);

enum class CreateOutcome {
  Created,
  Duplicate,  // a set with that name or that database name exists
  Failed,     // the file could not be made (it exists already, say) or the row not added
};

// Copies the template to <file>.gdb, never over an existing file, and adds the row (not active).
// Names compare without regard to ASCII case, as the sessions look them up.
CreateOutcome createAccountSet(LocalTables& local, ServerState& state, const QString& name, const QString& file);

// Makes the set with that name the one opened at the next start. False when there is no such set.
bool activateAccountSet(LocalTables& local, const QString& name);

enum class DeleteOutcome {
  Deleted,      // row and file gone
  RowOnly,      // the file stayed: in use by a session, named by another set, outside the data folder,
                // or it could not be removed
  NotFound,     // no such set
  ActiveSet,    // the active set is never deleted
};

// Deletes the row of the set with that name, then its file with the file's -wal and -shm companions.
DeleteOutcome deleteAccountSet(LocalTables& local, ServerState& state, const QString& name);

// Writes the three rows of the group 数据库连接设置, adding missing rows, in one transaction.
// The settings table holds the password: it is kept readable by the server's user only.
void saveConnectionSettings(LocalTables& local, const QString& dataDir, const QString& address,
                            const QString& adminUser, const QString& adminPassword);

}  // namespace host
