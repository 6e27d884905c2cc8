// Staff sign-in by card and the copy of a month's salary rows. Both work on the account-set database
// alone; the rights are tested by whoever calls.
#pragma once

#include "platform/db/database.h"

#include <QString>

namespace admin {

inline const QString kWrongCard = QStringLiteral("签到卡号不正确，请重新输入。");
inline const QString kAlreadySigned = QStringLiteral("已刷卡。");

// pstring: date (yyyy-MM-dd), time (hh:nn:ss), card number, time slot, joined by "|". Records one
// sign-in per date, staff member and slot, and answers the confirmation, the repeated sign-in, the
// wrong card, or "false" for a malformed text or a failure.
QString zyqd(db::Connection& c, const QString& pstring);
// pstring: source year, source month, target year, target month. Replaces the target month's salary
// rows by copies of the source month's, every column of pay copied, under new consecutive ids.
// A source month without rows leaves the target as it is. "true" or "false" (nothing changed).
QString copygz(db::Connection& c, const QString& pstring);

}  // namespace admin
