// The stock of one goods row in every store, as the local table readtemp.db that the detail
// definition "商品分布查询" shows: a row per store and a total row.
#pragma once

#include <QString>

namespace db {
class Connection;
}
namespace transport {
class ClientConnection;
}

namespace dialogs {

// Creates the table readtemp (id, storename, kcnumber, cbjj, kcmoney) in local and fills the
// per-store rows of the goods and the total row "全部仓库合计：". The average cost is the amount over
// the count cut toward zero to two decimals, left empty where the count is 0.
void FillStockSpread(transport::ClientConnection& server, db::Connection& local, qint64 goodsId);

// Prepares the header of "商品分布查询" in the readset: the shown conditions emptied, 价格方式
// "成本均价" and 商品全名 the goods' name (left as it is when name is null).
void PrepareStockSpreadHeader(db::Connection& readset, const QString& goodsName);

}  // namespace dialogs
