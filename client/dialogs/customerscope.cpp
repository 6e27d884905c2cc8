/*
 * Builds the SQL condition that narrows a customer list to one user's scope, turning the
 * "|"-separated fragments of the user's row into like tests joined by or.
 */
#include "customerscope.h"

#include "client/dialogs/sqltext.h"
#include "client/session/connection.h"
#include "common/rights.h"
#include "common/strings.h"
#include "platform/db/numbers.h"

#include <QStringList>

namespace dialogs {

QString customerScope(const QString& userName) {
  if (userName == common::kSuperUser) return {};
  const transport::OpenResult r =
      client::connection().open(2, QStringLiteral("select customer from userinfo where name=?"), {userName});
  const QString scope = r.rows.isEmpty() ? QString() : db::valueText(r.rows.at(0).value(0));
  QStringList alternatives;
  // Empty fragments, as in "A||B", are passed over, since a like on nothing would admit each
  // class.
  for (const QString& fragment : common::SplitString(scope, QStringLiteral("|")))
    if (!fragment.isEmpty()) alternatives << QStringLiteral("customer.class like ") + containing(fragment);
  if (alternatives.isEmpty()) return {};
  return QLatin1Char('(') + alternatives.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

}  // namespace dialogs
