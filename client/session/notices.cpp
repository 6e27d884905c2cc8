/*
 * Finds the nearest notice for a user: NearestNotice reads candidate rows from news in order of
 * distance from the start id, and the first whose jsr passes NoticeReaches wins.
 */
#include "notices.h"

#include "platform/db/numbers.h"
#include "platform/transport/dataset.h"

#include <QRegularExpression>

namespace client {

bool NoticeReaches(const QString& jsr, const QString& user) {
  if (jsr.trimmed().isEmpty()) return true;
  static const QRegularExpression separators(QStringLiteral("[,，]"));
  const QString name = user.trimmed();
  for (const QString& item : jsr.split(separators))
    if (item.trimmed() == name) return true;
  return false;
}

std::optional<qint64> NearestNotice(transport::ClientConnection& server, const QString& user, const NoticeSearch& search) {
  // The LIKE only narrows the rows read; NoticeReaches decides.
  QString sql = QStringLiteral("select id, jsr from news where id") + (search.backwards ? QStringLiteral("<?") : QStringLiteral(">?"));
  // Parameters are positional: each must be appended in the order its question mark enters the
  // SQL.
  QVariantList params{search.from};
  if (search.bound) {
    sql += search.backwards ? QStringLiteral(" and id>=?") : QStringLiteral(" and id<=?");
    params << *search.bound;
  }
  if (search.skipOwn) {
    // In SQL a null fsr never satisfies <>, so the null test keeps notices without a sender.
    sql += QStringLiteral(" and (fsr is null or fsr<>?)");
    params << user;
  }
  sql += QStringLiteral(" and (jsr is null or jsr='' or jsr like ?) order by id");
  params << QVariant(QStringLiteral("%") + user.trimmed() + QStringLiteral("%"));
  // Searching backwards from 10 over ids 3, 7 and 12 tries 7, then 3.
  if (search.backwards) sql += QStringLiteral(" desc");
  transport::ClientDataset rows;
  rows.open(server, 1, sql, params);
  for (int r = 0; r < rows.rowCount(); ++r)
    if (NoticeReaches(rows.text(r, QStringLiteral("jsr")), user)) return db::parseInteger(rows.text(r, QStringLiteral("id")));
  return std::nullopt;
}

}  // namespace client
