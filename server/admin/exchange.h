// The exports of exchange packages: the head-office package for the branches (dcalldata), the branch
// package for the head office (fdtozb) and the attendance table (dckqdata), written into outtemp, and
// the op exportdone that advances the last-id rows once the client has packed a package.
#pragma once

#include "common/exchangemarks.h"
#include "platform/db/database.h"
#include "server/registry/registry.h"

#include <QString>

#include <functional>

namespace admin {

// The mkey groups of the last-id rows.
using common::kBranchExportGroup;
using common::kHeadOfficeExportGroup;

struct ExportOutcome {
  bool written{};  // the package is complete in the folder
  // The last-id rows the kinds written whole or "added since" advance to: the id counters read in the
  // same snapshot as the rows.
  std::vector<registry::ExportMarks::Row> marks{};
  QString failure{};  // why it was not written (common::reply::kDiskFull for a full disk)
  // The reply instead of "false": a check's refusal before anything was written, or the full disk's or
  // the busy text (common::reply::kDiskFull, kBusy) when the writing failed for that cause.
  QString refusal{};
};

// pstring: the window's choices as a NameValueText. Creates the missing last-id rows with "0" (one
// transaction), then writes the package tables into folder from one read transaction.
ExportOutcome dcalldata(db::Connection& c, const QString& folder, const QString& pstring);
// fdtozb refuses with the export window's text while drafts wait for posting, before it writes or
// keeps anything, also a draft stored after its first look, up to the snapshot it writes from: a
// package made then would move the marks past documents that never travel.
ExportOutcome fdtozb(db::Connection& c, const QString& folder, const QString& pstring);
// Tests act at a named point of fdtozb: "snapshot", after its first look for drafts and before the
// snapshot it writes from. Empty in the program.
void setExportPoint(std::function<void(const QString& point)> hook);
// pstring: a PipeText, item 1 the first and item 2 the last date. Writes timebook.db.
bool dckqdata(db::Connection& c, const QString& folder, const QString& pstring, QString* why = nullptr);

// Registers the three methods and the op exportdone.
void registerExchange();

}  // namespace admin
