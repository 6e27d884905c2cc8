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
// emptied. False on any failure; files written before it stay.
bool backup(db::Connection& c, const QString& folder);

// Restores the account set of live from the file name in backupFolder (a snapshot ".gdb" or a data
// backup archive ".bck"); keeps the replaced data there as a snapshot "<stem>-before-restore-…".
// False, the account set as it was, on any failure.
bool restore(db::Connection& live, const QString& backupFolder, const QString& stem, const QString& name);

// Tests stop a restore part-way: the hook runs at "copied" (after the candidate was copied in) and
// may throw. Empty in the program.
void setRestoreFault(std::function<void(const QString& point)> hook);

void registerTableCopy();

}  // namespace admin
