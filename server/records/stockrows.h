// The stock rows (storegoods) that a new goods item or a new store needs: one per store and
// stocked goods item, all amounts 0.
#pragma once

#include "platform/db/database.h"

namespace records {

// One row for the new goods item in every store, ids drawn as one run. Inside the caller's transaction.
void AddStockRowsForGoods(db::Connection& c, qint64 goodsId);
// One row for the new store for every goods item that is not a service.
void AddStockRowsForStore(db::Connection& c, qint64 storeId);

}  // namespace records
