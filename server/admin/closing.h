// Month-end closing and its undo, year-end closing, the rebuild of an account set and the two
// clean-ups. Each works on the account-set database alone, with the operator's business date where it
// needs one, and answers the text its method answers; the rights are tested by whoever calls.
#pragma once

#include "platform/db/database.h"

#include <QString>

#include <exception>

namespace admin {

// The replies of the message methods.
inline const QString kMonthClosed = QStringLiteral("月结存已完成,从现在开始进入下一个月。");
inline const QString kMonthReopened = QStringLiteral("反月结已完成。");
inline const QString kReopenInOpeningStage = QStringLiteral("现在是期初建帐阶段，不允许反月结。");
inline const QString kReopenNeverClosed = QStringLiteral("当前系统没有进行过月结存，不允许反月结。");
inline const QString kYearClosed = QStringLiteral("年结存完成，现在系统进入期初建帐阶段。");
// The year-end's refusal at a site that exchanges while documents wait for an export: 年结存 deletes
// the year's documents, and those would never reach the other sites.
inline QString YearEndExportFirst(qint64 documents) {
  return QStringLiteral("还有%1张单据是最后一次导出数据以后的，还没有导出。年结存将清除本年的单据，请先导出数据再进行年结存。").arg(documents);
}
inline const QString kRebuilt = QStringLiteral("系统重建完成，系统现在进入期初建帐阶段。");

// Closes the open month under the label pstring on the business date workDate: a snapshot of every
// subject's month movement (the month's profit for "利润"), the next month opened the day after,
// the month movements cleared. "false" without an open month, with a business date that is not a
// year-month-day date or lies before the open month's start, and on any failure (nothing changed).
// Whenever it does not close, why says what stopped it, for the server's log.
QString yjc(db::Connection& c, const QString& pstring, const QString& workDate, QString* why = nullptr);
// Reopens the last closed month and adds its snapshots back to the subjects; why as for yjc.
QString fyj(db::Connection& c, QString* why = nullptr);
// The current balances become the opening ones, the year's documents and period rows go, and the
// set is back in its opening stage. All or nothing. The new year begins the day after workDate (the
// business date, year-month-day): kept as common::YearStart, against which the first posting after
// it is checked and which every exchange package carries; a call without a date keeps the day an
// earlier year-end kept. At a site that has exported (common::DocumentsNotExported) it first refuses,
// changing nothing, while documents wait after the last export: YearEndExportFirst.
//
// These four, like yjc and fyj, fill why (for the server's log) whenever they fail: a full disk as
// common::reply::kDiskFull, anything else with the database's own message. A set another writer
// holds past the busy timeout is no failure of theirs: the db::Error goes to the caller, who answers
// with the transport's busy error.
QString njc(db::Connection& c, const QString& workDate = {}, QString* why = nullptr);
// Back to the opening balances entered (cleared too when pstring is exactly "true"), documents and
// period rows gone, the text-message log kept. All or nothing.
QString xtcj(db::Connection& c, const QString& pstring, QString* why = nullptr);
// Sets to 0 the floating-point values strictly between -0.00001 and 0.00001, column by column.
bool errorcl(db::Connection& c, QString* why = nullptr);
// Deletes the retail customers who neither owe nor are owed anything, with their case records,
// notes and tracked prices, one customer per transaction.
bool khclear(db::Connection& c, QString* why = nullptr);

// Whether a failure is a set held by another writer past the busy timeout.
bool isBusy(const std::exception& e);

}  // namespace admin
