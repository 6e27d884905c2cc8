// Account subjects as the record writers touch them: the system subjects that are never deleted,
// opening amounts moved by name, and the opening capital that balances the opening sheet.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace records {

// The 24 subjects the posting engine finds by name.
const QStringList& SystemSubjects();
bool IsSystemSubject(const QString& name);

// The id of the first subject of that name; nothing when there is none.
std::optional<qint64> SubjectIdByName(db::Connection& c, const QString& name);

// Opening amount and running balance of the named subject both move by d; a missing subject is
// skipped. Inside the caller's transaction.
void MoveOpeningSubject(db::Connection& c, const QString& name, double d);

// 期初资本 := opening assets − opening liabilities (subjects whose class contains 资产类 / 负债类),
// its running balance moving by the same change; skipped when the subject is missing.
void RecomputeOpeningCapital(db::Connection& c);

}  // namespace records
