/*
 * Finds account subjects by name and adjusts their opening and running amounts together. The
 * capital is computed from the stored opening amounts, so it has to be recomputed after those have
 * been moved.
 */
#include "subjects.h"

#include "common/subjects.h"

namespace records {

const QStringList& SystemSubjects() { return common::SystemSubjects(); }

bool IsSystemSubject(const QString& name) { return common::IsSystemSubject(name); }

// Where several subjects share a name, the lowest id wins, so repeated calls pick the same row.
std::optional<qint64> SubjectIdByName(db::Connection& c, const QString& name) {
  const QVariant id = c.scalar("SELECT id FROM subject WHERE name = ? ORDER BY id LIMIT 1", {name});
  if (!id.isValid() || id.isNull()) return std::nullopt;
  return id.toLongLong();
}

void MoveOpeningSubject(db::Connection& c, const QString& name, double d) {
  const std::optional<qint64> id = SubjectIdByName(c, name);
  if (!id) return;
  c.exec("UPDATE subject SET qcmoney = ifnull(qcmoney, 0) + ?, ljmoney = ifnull(ljmoney, 0) + ? WHERE id = ?",
         {d, d, *id});
}

void RecomputeOpeningCapital(db::Connection& c) {
  const double assets = c.scalar("SELECT total(qcmoney) FROM subject WHERE class LIKE '%资产类%'").toDouble();
  const double liabilities = c.scalar("SELECT total(qcmoney) FROM subject WHERE class LIKE '%负债类%'").toDouble();
  const std::optional<qint64> id = SubjectIdByName(c, QStringLiteral("期初资本"));
  if (!id) return;
  const double capital = assets - liabilities;
  // Both right-hand sides read the row as it was before the update, so ljmoney still subtracts the
  // old qcmoney: with qcmoney 100, ljmoney 150 and a capital of 130, ljmoney becomes 180.
  c.exec("UPDATE subject SET ljmoney = ifnull(ljmoney, 0) - ifnull(qcmoney, 0) + ?, qcmoney = ? WHERE id = ?",
         {capital, capital, *id});
}

}  // namespace records
