/*
 * Gives a goods its EAN number, checking the number's form before a transaction is opened and the
 * stored rows inside it.
 */
#include "goodsnumber.h"

#include "common/ean.h"

namespace records {

GoodsNumberOutcome setGoodsNumber(db::Connection& c, qint64 goodsId, const QString& number) {
  if (!common::IsEanNumber(number)) return GoodsNumberOutcome::NotEan;
  db::Transaction t(c);
  if (!c.queryOne("SELECT id FROM goods WHERE id = ?", {goodsId})) return GoodsNumberOutcome::NoGoods;
  // Leaving out the goods' own id lets it store again the number it already holds.
  if (c.queryOne("SELECT id FROM goods WHERE number = ? AND id <> ? LIMIT 1", {number, goodsId}))
    return GoodsNumberOutcome::Taken;
  c.exec("UPDATE goods SET number = ? WHERE id = ?", {number, goodsId});
  t.commit();
  return GoodsNumberOutcome::Stored;
}

}  // namespace records
