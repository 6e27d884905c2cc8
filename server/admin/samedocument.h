// The same-document test of the exchange imports: a package head whose number a local document holds
// is that document when what it is agrees, whatever became of its customer at either site.
#pragma once

#include "platform/db/database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace admin::samedocument {

// The head columns compared, of those the package carries: type, date, time of entry, amount and
// the stores. The customer is none of them: a rename, a recode and 客户清理 change her, never the sale.
QStringList HeadColumns(const std::function<bool(const QString& column)>& carried);

// A head's values in those columns, as one key.
QString HeadKey(const db::Row& head, const QStringList& columns);

// The lines as the test compares them: the sorted multiset of (goods, quantity, amount).
QStringList LineKeys(const std::vector<db::Row>& lines);

}  // namespace admin::samedocument
