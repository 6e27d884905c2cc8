// The rights test of the account set: whether an operator holds a right, and the grant's parameter.
// The server tests with it before it acts; the client's own test follows the same rules.
#pragma once

#include "platform/db/database.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace common {

inline const QString kSuperUser = QStringLiteral("超级用户");

struct RightGrant {
  bool held = false;
  QString param;  // the grant's f_param, given back whether the right is held or not
};

// The super user holds every right (parameter "0"); anyone else holds a right when the first of
// their userright rows for it says exactly "true". No row: not held, empty parameter.
RightGrant RightOf(db::Connection& c, const QString& user, const QString& right);
inline bool HasRight(db::Connection& c, const QString& user, const QString& right) { return RightOf(c, user, right).held; }

// The right an entry kind of master data asks for ("镜片录入": 商品录入权限); empty for kinds that need
// none (the dictionary kinds). The server's writer and the record picker read this one table.
const QHash<QString, QString>& MasterDataEntryRights();
inline QString MasterDataEntryRight(const QString& wname) { return MasterDataEntryRights().value(wname); }

// The master-data writer's table: every kind writeBaseinfo accepts, with the rights that admit each
// operation (holding any one of them suffices). An empty list is the mark of an operation that asks
// no right. A kind in no row is refused, for the super user too.
struct MasterDataWriteRow {
  QString kind{};
  QStringList add{};
  QStringList modify{};
  QStringList remove{};
};
const QList<MasterDataWriteRow>& MasterDataWriteRows();
// The row of a kind; nullptr for a kind writeBaseinfo refuses.
const MasterDataWriteRow* MasterDataWriteRowOf(const QString& wname);

// Kinds of the shipped layouts whose tables only another request writes (opening balances, users,
// settings): the request that writes each. writeBaseinfo refuses them for everyone.
const QHash<QString, QString>& KindsWrittenElsewhere();

}  // namespace common
