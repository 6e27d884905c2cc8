// The server's table copy of an account set into outtemp (backup) and the restore of an account set
// from a snapshot or a data backup archive placed in <root>/backup (restore). server/admin/README.md
// describes both.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace admin {

// The tables the copy writes, in its order, each with its file name.
const std::vector<std::pair<QString, QString>>& TableCopyFiles();

// Writes every table of TableCopyFiles into folder from one read transaction, the server's secrets
// emptied. False on any failure, with its cause in why (the file it stopped at) and, for a full disk,
// its text (common::reply::kDiskFull) in reply, which the method answers in place of "false"; the
// caller removes what was written.
bool backup(db::Connection& c, const QString& folder, QString* why = nullptr, QString* reply = nullptr);

// Restores the account set of live from the file name in backupFolder (a snapshot ".gdb" or a data
// backup archive ".bck"); keeps the replaced data there as a snapshot "<stem>-before-restore-…".
// False, the account set as it was, on any failure, with its cause in why. A candidate whose tables
// and indexes are not those of the template at templatePath (with the allowances of
// server/admin/README.md), or that holds a trigger, a view or a virtual table, is refused before
// anything is copied, the cause naming the table; a database that does not fit the backup folder with
// what the restore writes beyond it is refused before it is written, and an archive's entry stopped at
// its first bytes when they are no SQLite database's.
bool restore(db::Connection& live, const QString& templatePath, const QString& backupFolder, const QString& stem,
             const QString& name, QString* why = nullptr);

// Tests stop a restore part-way: the hook runs at "checked" (the candidate checked and the live set
// kept, nothing copied yet) and at "copied" (after the candidate was copied in), and may throw.
// Empty in the program.
void setRestoreFault(std::function<void(const QString& point)> hook);

void registerTableCopy();

}  // namespace admin
