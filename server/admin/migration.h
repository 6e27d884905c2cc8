// The migration of an earlier database into the caller's account set (drbeforedata): the source's
// tables replace the set's in one transaction, converted as the earlier versions stored them.
// server/admin/README.md describes the sources and the steps.
#pragma once

#include "platform/db/database.h"

#include <QString>

#include <functional>

namespace admin {

struct MigrationSource {
  QString kind{};         // "interbase", "paradox", "sqlserver"
  QString pstring{};      // as the caller gave it
  QString incoming{};     // <root>/intemp
  int iterations{};       // rounds of new password hashes
  QString helper{};       // the reader program of earlier table files; empty: none
  int helperTimeoutMs{};  // its time limit
};

// True when every table was migrated; false, the account set unchanged, otherwise.
// False on any failure, its cause in why.
bool drbeforedata(db::Connection& c, const MigrationSource& source, QString* why = nullptr);

// The reader program of earlier table files (default: tablereader beside the server program, 300 s);
// tests set it.
void setMigrationHelper(const QString& path, int timeoutMs);

// Tests stop a migration part-way: the hook runs at "trees" and may throw. Empty in the program.
void setMigrationFault(std::function<void(const QString& point)> hook);

void registerMigration();

}  // namespace admin
