/*
 * Turns a picker kind's rows in the local readset into a select statement and a column list, lays
 * a grid out from them, and writes changed widths back. read comes first; addStockColumn may then
 * replace the statement and add a column before layOut applies the result. layOut and layOutPrices
 * set hidden_, which tells where the row number stands. noteWidths has to run once the widths are
 * set, because keepResizedWidths compares against the sum it stored.
 */
#include "pickercolumns.h"

#include "sqltext.h"

#include "client/session/connection.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "common/strings.h"
#include "platform/db/database.h"

namespace dialogs {

namespace {

const QString kPickerRowNumberCaption = QStringLiteral("行号");
// A definition row with this caption is selected but counted neither as hidden nor as shown.
const QString kPickerCountCaption = QStringLiteral("选择次数");
const QString kPickerStockCaption = QStringLiteral("库存余量");
constexpr int kPickerRowNumberWidth = 37;
constexpr int kPickerStockWidth = 57;

}  // namespace

bool otherSettingHolds(const QString& key) {
  // A missing row counts as false, and so does any spelling other than lower-case "true".
  const transport::OpenResult r = client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"), {QStringLiteral("其它配置"), key});
  return !r.rows.isEmpty() && r.rows.at(0).value(0).toString() == QLatin1String("true");
}

PickerColumns::Definition PickerColumns::read(const QString& kind) {
  Definition definition;
  QStringList items;
  db::Connection local(client::readsetPath(), db::OpenMode::ReadOnly);
  const auto table = local.queryOne(QStringLiteral("SELECT etname FROM readset WHERE rname=? AND setname=? ORDER BY rowid"),
                                    {kind, QStringLiteral("查询表名")});
  if (table) definition.table = table->text("etname");
  // The same order drives the select list and the grid. Hidden columns are only counted, not
  // located, and layOut puts them leftmost, so the rows without a caption must come first.
  for (const db::Row& r : local.query(QStringLiteral("SELECT efname, cfname, width FROM readset WHERE rname=? AND "
                                                     "setname=? ORDER BY ord, rowid"),
                                      {kind, QStringLiteral("查询结果")})) {
    const QString efname = r.text("efname");
    const QStringList parts = common::SplitString(efname, QStringLiteral(","));
    // An entry of exactly three comma-separated parts gives only its first: "a,b,c" selects a. Any
    // other entry goes in whole, so "a,b" adds two columns.
    items << (parts.size() == 3 ? parts[0] : efname);
    const QString caption = r.text("cfname");
    if (caption.isEmpty())
      ++definition.hiddenColumns;
    else if (caption != kPickerCountCaption)
      definition.shown.append({caption, int(r.integer("width"))});
  }
  definition.sql = QStringLiteral("select ") + items.join(QLatin1Char(',')) + QStringLiteral(" from ") + definition.table;
  return definition;
}

// Replaces the whole statement but keeps the definition's hidden count and captions, so those must
// still fit the fixed select list here.
void PickerColumns::addStockColumn(Definition& definition, const QString& storeId) {
  definition.shown.append({kPickerStockCaption, kPickerStockWidth});
  // The id becomes part of the SQL text instead of a bound parameter, hence the quoting.
  const QString store = quoted(storeId);
  // With the setting on, the inner join drops goods without a row for the store, and <>0 drops
  // zero counts but keeps negative ones. Otherwise the store test stands in the join condition: in
  // a where clause it would lose the goods that have no row there.
  if (otherSettingHolds(QStringLiteral("选择商品时不显示库存数量为零的商品")))
    definition.sql =
        QStringLiteral("select goods.id,goods.ifc,goods.number,goods.name,storegoods.kcnumber,goods.xzcs from goods,storegoods "
                       "where goods.id=storegoods.goodsid and storegoods.storeid=") +
        store + QStringLiteral(" and storegoods.kcnumber<>0");
  else
    definition.sql =
        QStringLiteral("select goods.id,goods.ifc,goods.number,goods.name,storegoods.kcnumber,goods.xzcs from goods "
                       "left outer join storegoods on (goods.id=storegoods.goodsid and storegoods.storeid=") +
        store + QLatin1Char(')');
}

int PickerColumns::layOut(widgets::StringGrid* grid, const Definition& definition) {
  hidden_ = definition.hiddenColumns;
  // With 2 hidden and 3 shown columns this gives 6: hidden 0 and 1, the row number at 2, shown 3
  // to 5. The first 3 are fixed.
  grid->setColCount(hidden_ + 1 + int(definition.shown.size()));
  grid->setFixedCols(hidden_ + 1);
  for (int c = 0; c < hidden_; ++c) {
    grid->setCell(c, 0, QString());
    grid->setColWidth(c, -1);
  }
  grid->setCell(hidden_, 0, kPickerRowNumberCaption);
  grid->setColWidth(hidden_, kPickerRowNumberWidth);
  int shownWidth = 0;
  for (int i = 0; i < definition.shown.size(); ++i) {
    grid->setCell(hidden_ + 1 + i, 0, definition.shown[i].first);
    // The grid may answer another width than the stored one, so the sum takes its answer. The row
    // number's width is not included.
    const int width = grid->openingWidth(definition.shown[i].first, definition.shown[i].second);
    grid->setColWidth(hidden_ + 1 + i, width);
    shownWidth += width;
  }
  return shownWidth;
}

void PickerColumns::layOutPrices(widgets::StringGrid* grid) {
  // Clears the count a former layOut may have left, since hidden() is read after either layout.
  hidden_ = 0;
  grid->setColCount(2);
  grid->setFixedCols(1);
  grid->setCell(0, 0, kPickerRowNumberCaption);
  grid->setColWidth(0, kPickerRowNumberWidth);
  grid->setCell(1, 0, QStringLiteral("价格"));
  grid->setColWidth(1, 170);
}

void PickerColumns::noteWidths(const widgets::StringGrid* grid) { widthSum_ = grid->colWidthSum(); }

void PickerColumns::keepResizedWidths(const widgets::StringGrid* grid, const QString& kind) {
  if (grid->colWidthSum() == widthSum_) return;
  db::Connection local(client::readsetPath());
  db::Transaction t(local);
  // Starting at fixedCols skips the hidden columns and the row number. Rows are found by caption,
  // so a column whose caption is not in the definition updates nothing.
  for (int c = grid->fixedCols(); c < grid->colCount(); ++c)
    local.exec(QStringLiteral("UPDATE readset SET width=? WHERE rname=? AND setname=? AND ord>0 AND cfname=?"),
               {grid->colWidth(c), kind, QStringLiteral("查询结果"), grid->cell(c, 0)});
  t.commit();
  // Taken after the commit, so a second call without another resize writes nothing.
  widthSum_ = grid->colWidthSum();
}

}  // namespace dialogs
