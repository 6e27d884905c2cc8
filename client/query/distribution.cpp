/*
 * Turns detail rows with one store each into report rows with one cell per store, and works out
 * which store columns a definition has to gain or lose. Both pivots look up the result fields by
 * name once and then pass each detail row to a shared adding step, which finds the cell through
 * the store's place in the list. The same store list must therefore size the cells and serve the
 * lookup. Store names are matched without regard to case throughout.
 */
#include "client/query/distribution.h"

#include <stdexcept>

namespace query {

namespace {

// A missing field gives -1, and QVariantList::value(-1) yields an invalid value, so callers can
// read such a field as empty without a check.
int fieldIndex(const transport::OpenResult& r, const QString& name) {
  for (int i = 0; i < r.columns.size(); ++i)
    if (r.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int storeIndex(const QStringList& stores, const QString& name) {
  for (int i = 0; i < stores.size(); ++i)
    if (stores.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  throw std::runtime_error(QStringLiteral("Field '%1' not found").arg(storeColumn(name)).toStdString());
}

bool isEmpty(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().isEmpty(); }

// Adds a detail row to a report row; the store list gives the cells.
void addDetail(DistributionRow& row, const QVariantList& detail, int storeField, int valueField, const QStringList& stores) {
  const QVariant store = detail.value(storeField);
  if (isEmpty(store)) return;
  // A missing value field counts as 0, which still turns an untouched cell into 0. Likewise 3 and
  // -3 leave 0, not an empty cell.
  const double value = valueField < 0 ? 0 : detail.value(valueField).toDouble();
  std::optional<double>& cell = row.cells[size_t(storeIndex(stores, store.toString()))];
  cell = cell.value_or(0) + value;
  row.total += value;
}

}  // namespace

QString storeColumn(const QString& store) { return QLatin1Char('t') + store; }

QString quotedIdentifier(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

QStringList fixedDistributionColumns(bool sales, bool general) {
  if (sales) return general ? QStringList{"id", "goodsnumber", "goodsname", "hjnumber"} : QStringList{"class", "id", "hjnumber"};
  return general ? QStringList{"id", "goodsnumber", "goodsname", "kcnumber"} : QStringList{"goodsclass", "id", "kcnumber"};
}

// Expects store-column rows only: the first character of each efname is cut off as the prefix, so
// a fixed column such as goodsname would be looked up as oodsname and planned for deletion.
StoreColumnPlan planStoreColumns(const QStringList& stores, const QList<StoreColumnRow>& rows, int firstOrd, bool fillIdstrings) {
  StoreColumnPlan plan;
  auto hasColumn = [&rows](const QString& column) {
    return std::any_of(rows.begin(), rows.end(), [&](const StoreColumnRow& r) { return r.efname.compare(column, Qt::CaseInsensitive) == 0; });
  };
  int ord = firstOrd;
  // Keeps a store listed twice, or in different case, from being appended twice. The number moves
  // on only with an append: from 5, with stores A, B, C and an existing tB, A gets 5 and C gets 6.
  QStringList added;
  for (const QString& store : stores) {
    const QString column = storeColumn(store);
    if (hasColumn(column) || added.contains(column, Qt::CaseInsensitive)) continue;
    plan.appends.append({ord++, store});
    added << column;
  }
  for (const StoreColumnRow& r : rows) {
    if (fillIdstrings && r.idstring.isEmpty()) plan.idstringFromCaption << r.rowid;
    const QString store = r.efname.mid(1);
    if (!stores.contains(store, Qt::CaseInsensitive)) plan.deletes << r.rowid;
  }
  return plan;
}

QList<DistributionRow> pivotByGoods(const transport::OpenResult& detail, const QStringList& stores, const QString& valueField) {
  const int goods = fieldIndex(detail, QStringLiteral("goodsid")), number = fieldIndex(detail, QStringLiteral("goodsnumber")),
            name = fieldIndex(detail, QStringLiteral("goodsname")), store = fieldIndex(detail, QStringLiteral("storename")),
            value = fieldIndex(detail, valueField);
  QList<DistributionRow> out;
  QVariant previous;
  // An invalid first id would equal the still invalid previous one, and out.last() would then be
  // called on an empty list.
  bool first = true;
  for (const QVariantList& r : detail.rows) {
    const QVariant id = r.value(goods);
    if (first || id != previous) {
      DistributionRow row;
      row.id = id;
      row.number = r.value(number);
      row.name = r.value(name);
      row.cells.resize(size_t(stores.size()));
      out.append(row);
      previous = id;
      first = false;
    }
    // The row already exists at this point, so a goods whose details name no store is still
    // listed, with total 0.
    addDetail(out.last(), r, store, value, stores);
  }
  return out;
}

DistributionRow sumByStore(const transport::OpenResult& detail, const QStringList& stores, const QString& valueField) {
  DistributionRow row;
  row.cells.resize(size_t(stores.size()));
  const int store = fieldIndex(detail, QStringLiteral("storename")), value = fieldIndex(detail, valueField);
  for (const QVariantList& r : detail.rows) addDetail(row, r, store, value, stores);
  return row;
}

// The sum keeps the name xsnumber, so the pivot reads it like the ungrouped field.
QString groupedSalesDetailSql(const QString& detailSql) {
  return QStringLiteral("select goodsid,goodsnumber,goodsname,storename,sum(xsnumber) as xsnumber from (") + detailSql +
         QStringLiteral(") group by goodsid,goodsnumber,goodsname,storename order by goodsid");
}

}  // namespace query
