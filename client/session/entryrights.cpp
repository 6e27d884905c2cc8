/*
 * Decides in two steps whether the operator may open documents of an entry kind: first the entry
 * right through sessionRefuses, then, for the two sales kinds, the sell value in the operator's
 * userinfo row.
 */
#include "entryrights.h"

#include "session.h"
#include "connection.h"

#include "common/rights.h"
#include "platform/ui/messages.h"

namespace client {

namespace {
const QString kRetailEntry = QStringLiteral("零售单录入");
const QString kWholesaleEntry = QStringLiteral("批发单录入");
}  // namespace

QString entryRight(const QString& writeName) {
  if (writeName == kRetailEntry || writeName == kWholesaleEntry) return QStringLiteral("销售单录入权限");
  return writeName + QStringLiteral("权限");
}

bool EntryAllowed(const QString& writeName, QWidget* parent) {
  if (!session()) return true;
  if (sessionRefuses(entryRight(writeName), true)) return false;
  const bool retail = writeName == kRetailEntry;
  // Other kinds, such as 进货单录入, are settled by the right alone.
  if ((!retail && writeName != kWholesaleEntry) || sessionUserName() == common::kSuperUser || !hasConnection()) return true;
  const transport::OpenResult r =
      client::connection().open(2, QStringLiteral("select sell from userinfo where name = ? order by id"), {sessionUserName()});
  // A missing row gives an empty scope. Only the opposite scope refuses: 批发 blocks retail, 零售
  // blocks wholesale.
  const QString sell = r.rows.isEmpty() ? QString() : r.rows.at(0).value(0).toString();
  if (retail && sell == QStringLiteral("批发")) {
    ui::information(QStringLiteral("对不起，您没有零售的权限。"), parent);
    return false;
  }
  if (!retail && sell == QStringLiteral("零售")) {
    ui::information(QStringLiteral("对不起，您没有批发的权限。"), parent);
    return false;
  }
  return true;
}

}  // namespace client
