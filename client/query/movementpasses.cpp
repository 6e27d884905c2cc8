/*
 * Builds and runs the statements that read stock movements and opening stock, by one of two routes
 * chosen by a flag. The definition check compares the condition rows with the fixed clauses kept
 * here. On the shipped route the posted lines are grouped first, placed on stores next and joined
 * to store and goods last, and a single answer carries the columns of all blocks. On the other
 * route the caller's own statement runs once for each block. Both routes return their results in
 * the order of the blocks.
 */
#include "client/query/movementpasses.h"

#include "client/query/periodsums.h"
#include "client/query/querysql.h"
#include "platform/transport/client.h"

namespace query {

namespace {

// Spliced into the clause below, so it has to be defined first: these strings are initialised from
// top to bottom. It is also part of the text a definition is compared with, so changing the list
// makes definitions that hold the old one count as the shop's own.
const QString kMovingTypes = QStringLiteral(
    "('进货单','进货退货单','零售单','批发单','销售退货单','同价调拨单','变价调拨单','报损单','赠送单','获赠单','商品调价单','报溢单','拆装/生产单',"
    "'借出单','借出还回单','借进单','借进还出单')");

// The shipped FROM clause and state filter, word for word: anything else is the shop's own statement.
const QString kShippedJoin =
    QStringLiteral("join (select d.goodsid as goodsid,m.djtype as djtype,m.chstoreid as chstoreid,m.jhstoreid as jhstoreid,m.jhstoreid as sid,"
                   "d.rknumber as rknumber,d.rkmoney as rkmoney,0 as cknumber,0 as ckmoney,m.rq as rq,m.ifcheck as ifcheck,m.ifrollback as ifrollback "
                   "from detailcheck d,maincheck m where m.id=d.checkid and m.djtype in ") +
    kMovingTypes +
    QStringLiteral(" and (d.rknumber<>0 or d.rkmoney<>0) union all select d.goodsid,m.djtype,m.chstoreid,m.jhstoreid,case when m.djtype in "
                   "('零售单','批发单') and m.jpstoreid>0 and (g.class like '/镜片%' or g.class like '/隐形眼镜%') then m.jpstoreid when "
                   "m.djtype='商品调价单' then m.jhstoreid else m.chstoreid end,0,0,d.cknumber,d.ckmoney,m.rq,m.ifcheck,m.ifrollback from "
                   "detailcheck d,maincheck m,goods g where m.id=d.checkid and g.id=d.goodsid and m.djtype in ") +
    kMovingTypes + QStringLiteral(" and (d.cknumber<>0 or d.ckmoney<>0)) mv on mv.sid=store.id join goods on goods.id=mv.goodsid");
const QString kShippedState = QStringLiteral("where mv.ifcheck='true' and coalesce(mv.ifrollback,'')<>'true'");
const QString kDateColumn = QStringLiteral("mv.rq");

// One row per goods, type, both stores and lens store of the posted lines the line terms keep, each
// side summed once; then each side on the store it counts for, as the derived table places a line.
// With sums, a period of plain date bounds reads its whole months and years from the movement sums
// and only the days at its ends from the lines.
QString groupedLines(const QList<PassTerm>& terms, bool sums) {
  // Stays empty unless the sums can serve the period, and an empty text selects the reading from
  // the lines. A date term that is not a plain bound leads there too.
  QString l;
  if (sums) {
    // Without a date term this list stays empty, which gives bounds open at both ends, so the sums
    // serve an unlimited period as well.
    QStringList dates;
    for (const PassTerm& t : terms)
      if (t.onLine) dates << t.text;
    if (const std::optional<DateBounds> bounds = dateBounds(dates, kDateColumn))
      l = periodSumsSql(periodPieces(*bounds), kMovingTypes, {"rknumber", "rkmoney", "cknumber", "ckmoney", "inlines", "outlines"});
  }
  if (l.isEmpty()) {
    QString where = QStringLiteral(" where m.djtype in ") + kMovingTypes + QStringLiteral(" and m.ifcheck='true' and coalesce(m.ifrollback,'')<>'true'");
    // The first three characters are cut off, so an onLine term must begin with "mv.":
    // "mv.rq<'2024-04-01'" becomes "m.rq<'2024-04-01'".
    for (const PassTerm& t : terms)
      if (t.onLine) where += QStringLiteral(" and m.") + t.text.mid(3);  // "mv.rq<..." read on the head
    // jpstoreid stays in the key because the store of an outgoing line may depend on it in the
    // next step. The two counts use the same tests as the shipped clause, so they show that a side
    // had lines even where its amounts cancel out, as +5 and -5 do.
    l = QStringLiteral(
            "select d.goodsid as goodsid,m.djtype as djtype,m.chstoreid as chstoreid,m.jhstoreid as jhstoreid,m.jpstoreid as jpstoreid,"
            "sum(d.rknumber) as rknumber,sum(d.rkmoney) as rkmoney,sum(d.cknumber) as cknumber,sum(d.ckmoney) as ckmoney,"
            "sum(case when d.rknumber<>0 or d.rkmoney<>0 then 1 else 0 end) as inlines,"
            "sum(case when d.cknumber<>0 or d.ckmoney<>0 then 1 else 0 end) as outlines "
            "from maincheck m join detailcheck d on d.checkid=m.id") +
        where + QStringLiteral(" group by d.goodsid,m.djtype,m.chstoreid,m.jhstoreid,m.jpstoreid");
  }
  // A group with lines on both sides becomes two rows, one for each side's store. The halves test
  // the counts, not the amounts: a side whose amounts add up to 0 is kept, while one whose lines a
  // negative piece has taken off again is dropped. On the outgoing side a 零售单 with chstoreid 2 and
  // jpstoreid 5 counts for store 5 when the goods class starts with /镜片, and for store 2 when it
  // starts with neither lens class.
  return QStringLiteral("with l as (") + l +
         QStringLiteral(
             "),"
             " mv as (select goodsid,djtype,chstoreid,jhstoreid,jhstoreid as sid,rknumber,rkmoney,0.0 as cknumber,0.0 as ckmoney,inlines,0 as outlines "
             "from l where inlines>0 union all select l.goodsid,l.djtype,l.chstoreid,l.jhstoreid,case when l.djtype in ('零售单','批发单') and "
             "l.jpstoreid>0 and (g.class like '/镜片%' or g.class like '/隐形眼镜%') then l.jpstoreid when l.djtype='商品调价单' then l.jhstoreid "
             "else l.chstoreid end,0.0,0.0,l.cknumber,l.ckmoney,0,l.outlines from l join goods g on g.id=l.goodsid where l.outlines>0) ");
}

// Takes the terms groupedLines leaves out, so each term is applied once: date terms before the
// grouping, store and goods terms after the joins, where those tables can be named.
QString keyTerms(const QList<PassTerm>& terms) {
  QString out;
  for (const PassTerm& t : terms)
    if (!t.onLine) out += QStringLiteral(" and ") + t.text;
  return out;
}

// A second summing is needed because mv no longer carries jpstoreid: groups of l that differ in
// nothing else can land on the same store, and the two halves of mv can meet there as well.
const QString kSideSums = QStringLiteral(
    "sum(rknumber) as rknumber,sum(rkmoney) as rkmoney,sum(cknumber) as cknumber,sum(ckmoney) as ckmoney,"
    "sum(inlines) as inlines,sum(outlines) as outlines");
// The condition that always holds lets every key term follow as " and ...", and keeps the
// statement valid when there is none.
const QString kStoreGoodsJoin = QStringLiteral(" from store join mv on mv.sid=store.id join goods on goods.id=mv.goodsid where 1=1");

}  // namespace

// The first row that does not fit rejects the whole definition. A row with a qstring is a fixed
// clause and is judged by that text alone, in the final comparison.
bool shippedMovementDefinition(const QStringList& tables, const QList<MovementConditionRow>& rows) {
  if (tables != QStringList{QStringLiteral("store")}) return false;
  static const QStringList kContained{"store.name", "goods.number", "goods.name", "goods.class", "goods.spelling"};
  QStringList fixed;
  for (const MovementConditionRow& r : rows) {
    if (!r.qstring.isEmpty()) {
      fixed << r.qstring;
      continue;
    }
    const bool box = r.wobject == QStringLiteral("checkbox");
    // This box is accepted without adding a condition to the passes; any other checkbox rejects
    // the definition.
    if (box && r.cfname == QStringLiteral("不显示库存为零且库存无变化的商品")) continue;
    if (box) return false;
    // The passes read a date row as a bound on its column and any other row as containment.
    if (r.cfname == QStringLiteral("起始日期") || r.cfname == QStringLiteral("终止日期")) {
      if (r.efname != kDateColumn) return false;
    } else if (!kContained.contains(r.efname)) {
      return false;
    }
  }
  // An ordered comparison: a missing, repeated or swapped clause fails just as an altered one
  // does.
  return fixed == QStringList{kShippedJoin, kShippedState};
}

QString shippedMovementSql(const QList<PassTerm>& terms, bool sums) {
  return groupedLines(terms, sums) + QStringLiteral("select goodsid,djtype,chstoreid,jhstoreid,store.id as storeid,") + kSideSums + kStoreGoodsJoin + keyTerms(terms) +
         QStringLiteral(" group by goodsid,djtype,chstoreid,jhstoreid,store.id order by goodsid");
}

QString shippedMovementSql(const QList<PassTerm>& terms, const QString& kind, const QList<CategoryBlock>& blocks, bool sums) {
  QString flags;
  // The rows are grouped by goods.class, so a flag has one value per group only while the block's
  // term reads nothing but the class.
  for (int i = 0; i < blocks.size(); ++i)
    flags += QStringLiteral(",case when ") + blockTerm(kind, blocks.at(i)) + QStringLiteral(" then 1 else 0 end as b") + QString::number(i);
  return groupedLines(terms, sums) + QStringLiteral("select goods.class as goodsclass,djtype,chstoreid,jhstoreid,store.id as storeid,") + kSideSums + flags +
         kStoreGoodsJoin + keyTerms(terms) + QStringLiteral(" group by goods.class,djtype,chstoreid,jhstoreid,store.id");
}

std::vector<std::vector<Movement>> blockMovements(transport::ClientConnection& c, bool shipped, const QString& passSql,
                                                  const QList<PassTerm>& terms, const QString& kind, const QList<CategoryBlock>& blocks, bool sums) {
  std::vector<std::vector<Movement>> out(size_t(blocks.size()));
  if (blocks.isEmpty()) return out;
  // On this route passSql is the source and terms and sums are not used; the shipped route ignores
  // passSql and builds its statement from the terms.
  if (!shipped) {
    for (int i = 0; i < blocks.size(); ++i) out[size_t(i)] = movementsOf(c.open(1, groupedMovementSql(commonBlockSql(passSql, kind, blocks.at(i)), false)));
    return out;
  }
  return movementsByBlock(c.open(1, shippedMovementSql(terms, kind, blocks, sums)), blocks.size());
}

// Movement and answer row are paired by index, so movementsOf has to return one movement per row,
// in row order.
std::vector<std::vector<Movement>> movementsByBlock(const transport::OpenResult& r, qsizetype blocks) {
  std::vector<std::vector<Movement>> out(static_cast<size_t>(blocks));
  const std::vector<Movement> moves = movementsOf(r);
  QList<int> flagColumns;
  for (qsizetype i = 0; i < blocks; ++i) {
    // A flag column that is not found stays at -1; reading that position gives an invalid value,
    // which counts as 0, so the block ends up empty.
    int at = -1;
    for (int k = 0; k < r.columns.size(); ++k)
      if (r.columns.at(k).name == QStringLiteral("b") + QString::number(i)) at = k;
    flagColumns << at;
  }
  // Blocks may overlap: a row with b0=1, b1=0 and b2=1 is copied to the first and the third list.
  for (size_t row = 0; row < moves.size(); ++row)
    for (qsizetype i = 0; i < blocks; ++i)
      if (r.rows.at(qsizetype(row)).value(flagColumns.at(i)).toInt() == 1) out[size_t(i)].push_back(moves[row]);
  return out;
}

QString stockByGoodsFrom() {
  // CROSS JOIN keeps SQLite to that order: left to itself it scans every stock row and sorts them for
  // the grouping, twice the time on 199,800 rows.
  return QStringLiteral("from goods cross join storegoods join store where storegoods.storeid=store.id and storegoods.goodsid=goods.id");
}

QString blockStockSql(const QString& stockSql, const QString& kind, const QList<CategoryBlock>& blocks) {
  // Each block sums the stock rows its own term keeps, all in one reading of the stock.
  QStringList sums;
  // The case has no else, so a block that no stock row matches sums to NULL instead of 0.
  // blockOpeningStock reads these columns by position, so each block must keep its pair, quantity
  // before amount.
  for (int i = 0; i < blocks.size(); ++i) {
    const QString term = blockTerm(kind, blocks.at(i));
    const QString n = QString::number(i);
    sums << QStringLiteral("sum(case when ") + term + QStringLiteral(" then qckcnumber end) as n") + n + QStringLiteral(",sum(case when ") + term +
                QStringLiteral(" then qckcmoney end) as m") + n;
  }
  return QStringLiteral("select ") + sums.join(QLatin1Char(',')) + QLatin1Char(' ') + stockSql;
}

std::vector<std::pair<double, double>> blockOpeningStock(transport::ClientConnection& c, bool shipped, const QString& stockSql,
                                                         const QString& kind, const QList<CategoryBlock>& blocks) {
  std::vector<std::pair<double, double>> out(size_t(blocks.size()), {0.0, 0.0});
  // Turns the NULL sum of a block without stock into 0.
  auto value = [](const QVariant& v) { return v.isValid() ? v.toDouble() : 0.0; };
  if (!shipped) {
    for (int i = 0; i < blocks.size(); ++i) {
      const QString sql = commonBlockSql(QStringLiteral("select sum(qckcnumber) as qckcnumber,sum(qckcmoney) as qckcmoney ") + stockSql, kind, blocks.at(i));
      const transport::OpenResult stock = c.open(2, sql);
      if (!stock.rows.isEmpty()) out[size_t(i)] = {value(stock.rows.at(0).value(0)), value(stock.rows.at(0).value(1))};
    }
    return out;
  }
  // Must come before the statement is built, because without blocks its select list would be
  // empty, which is not valid SQL.
  if (blocks.isEmpty()) return out;
  const transport::OpenResult stock = c.open(2, blockStockSql(stockSql, kind, blocks));
  if (stock.rows.isEmpty()) return out;
  const QVariantList& row = stock.rows.at(0);
  // Block 1, for example, takes columns 2 (n1) and 3 (m1).
  for (int i = 0; i < blocks.size(); ++i) out[size_t(i)] = {value(row.value(2 * i)), value(row.value(2 * i + 1))};
  return out;
}

}  // namespace query
