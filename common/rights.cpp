#include "rights.h"

namespace common {

RightGrant RightOf(db::Connection& c, const QString& user, const QString& right) {
  if (user == kSuperUser) return {true, QStringLiteral("0")};
  const auto row = c.queryOne(
      "SELECT userright.ifhave, userright.f_param FROM userinfo "
      "JOIN userright ON userright.userid = userinfo.id JOIN rightinfo ON userright.rightid = rightinfo.id "
      "WHERE userinfo.name = ? AND rightinfo.name = ? ORDER BY userright.rowid LIMIT 1",
      {user, right});
  if (!row) return {};
  return {row->text("ifhave") == QLatin1String("true"), row->text("f_param")};
}

}  // namespace common
