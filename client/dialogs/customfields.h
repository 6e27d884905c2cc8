// Custom fields of the layout item chooser: the column a field number gives and the number itself,
// kept in the workstation's systemset (新增字段/字段号, the last number given).
#pragma once

#include "platform/db/database.h"

#include <QString>

#include <functional>

namespace dialogs {

// "ABC<n>"; on the pay layout "工资录入" "ABCYF<n>" for 应发项目 and "ABCYK<n>" for 应扣项目.
QString customFieldColumn(int number, const QString& layout, const QString& kind);

// Takes the next field number in one transaction on the local systemset: the stored number raised
// by one, passing over each number whose column taken() says the table has already (the template's
// prescription columns ABC72 to ABC85 share the numbers). The numbers passed over stay used.
// A missing row starts at 1, its id from the local 标识/systemset counter (made with 2 when missing).
// Answers 0 when nothing could be taken; the store is then unchanged.
int takeCustomFieldNumber(db::Connection& local, const std::function<bool(int)>& taken);

// A custom column's name: "ABC<n>", "ABCYF<n>" or "ABCYK<n>", n from 1 without leading zeros.
bool isCustomColumnName(const QString& column);

// A name a local table made from a definition may have: a plain identifier (letters, digits, "_",
// not starting with a digit) that is none of the settings and layout tables (systemset and its
// recovery copy, writeset, readset, printset, databaseset) nor a scratch table.
bool isLocalTableName(const QString& name);
bool isReservedLocalTable(const QString& name);

enum class Rebuilt { Nothing, Done, Failed };

// The local table <dataDir>/<table>.db with the custom column added (add) or dropped, in one
// transaction: a failure leaves it as it was. Its indexes stay (one on a dropped column goes with
// it). Nothing when there is no such local table or the names are not allowed.
Rebuilt rebuildLocalTable(const QString& dataDir, const QString& table, const QString& column, bool add);

}  // namespace dialogs
