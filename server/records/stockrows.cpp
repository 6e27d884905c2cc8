/*
 * Fills storegoods with zero rows along one axis of the store and goods grid: a new goods item
 * walks the stores, a new store walks the goods. Both share one insert helper and draw ids from a
 * single run per call.
 */
#include "stockrows.h"

#include "common/settings.h"

namespace records {

namespace {

void addStockRow(db::Connection& c, common::IdRun& ids, qint64 storeId, qint64 goodsId) {
  c.exec("INSERT INTO storegoods (id, storeid, goodsid, qckcnumber, kcnumber, qckcmoney, kcmoney, reallynumber, ifcheck) "
         "VALUES (?, ?, ?, 0, 0, 0, 0, 0, ' ')",
         {ids.next(), storeId, goodsId});
}

}  // namespace

void AddStockRowsForGoods(db::Connection& c, qint64 goodsId) {
  common::IdRun ids(c, QStringLiteral("storegoods"));
  for (const db::Row& store : c.query("SELECT id FROM store ORDER BY id")) addStockRow(c, ids, store.integer("id"), goodsId);
}

// A goods item whose class is NULL gets no row either, since NOT LIKE yields NULL for it.
void AddStockRowsForStore(db::Connection& c, qint64 storeId) {
  common::IdRun ids(c, QStringLiteral("storegoods"));
  // Services keep no stock.
  for (const db::Row& goods : c.query("SELECT id FROM goods WHERE class NOT LIKE '/服务项目%' ORDER BY id"))
    addStockRow(c, ids, storeId, goods.integer("id"));
}

}  // namespace records
