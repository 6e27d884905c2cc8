// The goods distributions over the stores (商品销售分布查询, 商品库存分布查询): the store columns the
// definition keeps in step with the store table, and the pivot of the server's detail rows into one
// row per goods (or per category) with a column per store. Pure functions: no window, no connection.
#pragma once

#include "platform/transport/client.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace query {

// "t" and the store's name: the work-table column and the result row of a store.
QString storeColumn(const QString& store);
// A column name as an SQL identifier: in double quotes, a double quote doubled.
QString quotedIdentifier(const QString& name);

// The result rows of a definition that are not store columns, by efname.
QStringList fixedDistributionColumns(bool sales, bool general);

// A store-column result row of the definition as it stands.
struct StoreColumnRow {
  qint64 rowid = 0;
  QString efname;
  QString cfname;
  QString idstring;
};

struct StoreColumnAppend {
  int ord = 0;
  QString store;  // efname "t" + store, cfname store
};

// What keeps the store rows in step with the stores: rows for new stores (numbered from firstOrd,
// one up per appended row), the rows whose idstring takes their caption (fillIdstrings), and the
// rows of stores that no longer exist. Names compare without regard to case.
struct StoreColumnPlan {
  QList<StoreColumnAppend> appends;
  QList<qint64> idstringFromCaption;
  QList<qint64> deletes;
};
StoreColumnPlan planStoreColumns(const QStringList& stores, const QList<StoreColumnRow>& rows, int firstOrd, bool fillIdstrings);

// One report row: the goods (id, number, name; empty by category), the total and a cell per store
// in the order of the store list (none: nothing was added to it).
struct DistributionRow {
  QVariant id, number, name;
  double total = 0;
  std::vector<std::optional<double>> cells;
};

// The detail rows (goodsid, goodsnumber, goodsname, storename and the value field) pivoted: a new
// row whenever goodsid changes from the previous row's, so the rows must come ordered by goods. A
// row without a store name adds nothing; a store name outside the list stops with an error naming
// its column.
QList<DistributionRow> pivotByGoods(const transport::OpenResult& detail, const QStringList& stores, const QString& valueField);
// All detail rows summed into one row (a category).
DistributionRow sumByStore(const transport::OpenResult& detail, const QStringList& stores, const QString& valueField);

// The sales detail statement sent grouped by goods and store name, ordered by goods: the same pivot
// from one row per goods and store instead of one per document line.
QString groupedSalesDetailSql(const QString& detailSql);

}  // namespace query
