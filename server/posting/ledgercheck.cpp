/*
 * Recomputes what the books should hold from document lines and journal rows, and returns each
 * difference as a line of text. The checks share one pattern: signed moves are summed per key,
 * their absolute amounts are gathered beside them as a scale, and Agree compares stored with
 * computed values within a tolerance that grows with that scale. Constant type lists and the
 * subject table decide which documents count and on which side. CheckLedger runs the six checks on
 * the books as they stand. TakeSnapshot and CompareRestored form a pair: one runs before a
 * posting, the other after its reversal.
 */
#include "ledgercheck.h"
#include "money.h"

#include "common/movementsums.h"
#include "common/sweeprecords.h"
#include "platform/db/numbers.h"

#include <QSet>
#include <cmath>
#include <utility>
#include <vector>

namespace posting::ledger {

namespace {

// Document types whose lines move stock: goods in (rknumber, rkmoney) at the head's receiving store
// jhstoreid, goods out (cknumber, ckmoney) from its issuing store chstoreid, apart from the rules
// in outStoreSql. The other types move no stock, whatever their lines carry.
const char* const kStockTypes =
    "'进货单','进货退货单','零售单','批发单','销售退货单','同价调拨单','变价调拨单','报损单','赠送单','获赠单',"
    "'商品调价单','报溢单','拆装/生产单','借出单','借出还回单','借进单','借进还出单'";

// A sale takes lens goods from jpstoreid when it names one; a cost price adjustment records its
// fall in value as ckmoney of its one store jhstoreid.
const char* const kOutStoreSql =
    "CASE WHEN m.djtype IN ('零售单','批发单') AND m.jpstoreid > 0 AND "
    "(g.class LIKE '/镜片%' OR g.class LIKE '/隐形眼镜%') THEN m.jpstoreid "
    "WHEN m.djtype = '商品调价单' THEN m.jhstoreid ELSE m.chstoreid END";

// The loan ledger: the types that add to a partner's lent (jc) or borrowed (jj) goods on zj*, and
// those that take off on js*. A reversal that sweeps a stock row's rest onto a loan row leaves a
// sweep record (common/sweeprecords.h) whose line carries it on the same columns.
const char* const kLentAdd = "'借出单'";
// 借转销售单 and 借进转进货单 take goods off the loan ledger but are absent from kStockTypes, because those
// goods change status without passing through a store.
const char* const kLentTake = "'借出还回单','借转销售单'";
const char* const kBorrowedAdd = "'借进单'";
const char* const kBorrowedTake = "'借进还出单','借进转进货单'";

// The subjects a type's journal may name, besides the head's own account (subjectid) where the
// type pays or receives through it. A type not listed here is not checked. Each posting type adds
// its row when it is built.
struct TypeSubjects {
  // UTF-8 text, so it has to go through QString::fromUtf8 before it is bound or shown.
  const char* type;
  bool account;
  QStringList names;
  bool lineSubjects = false;  // the subjects the document's own lines name
};
// Built on the first call and kept. CheckSubjects runs one query for each row here. An entry with
// nothing in it, such as 加工检测单, is not the same as a missing one: it makes every journal row of
// that type a finding, apart from what a sweep record may move.
const std::vector<TypeSubjects>& journalSubjects() {
  static const std::vector<TypeSubjects> rows{
      {"进货单", true, {"应付款", "进货打折收入", "库存商品", "成本调价收入"}},
      {"进货退货单", true, {"应付款", "进货退货打折亏损", "库存商品", "进货退货差价"}},
      {"零售单", true, {"应收款", "销售打折亏损", "库存商品", "销售收入", "销售成本"}},
      {"批发单", true, {"应收款", "销售打折亏损", "库存商品", "销售收入", "销售成本"}},
      {"销售退货单", true, {"应收款", "销售退货打折收入", "库存商品", "销售收入", "销售成本"}},
      {"同价调拨单", false, {"库存商品", "成本调价收入"}},
      {"变价调拨单", false, {"库存商品", "变价调拨差价"}},
      {"借出单", false, {"借出商品", "库存商品"}},
      {"借出还回单", false, {"借出商品", "库存商品", "成本调价收入"}},
      {"借转销售单", true, {"应收款", "销售打折亏损", "借出商品", "销售收入", "销售成本"}},
      {"借进单", false, {"借进商品", "库存商品", "成本调价收入"}},
      {"借进还出单", false, {"借进商品", "库存商品", "成本调价收入"}},
      {"借进转进货单", true, {"应付款", "进货打折收入", "借进商品", "借转进货结算与成本差"}},
      {"报损单", false, {"库存商品", "商品报损"}},
      {"赠送单", false, {"库存商品", "商品赠出"}},
      {"获赠单", false, {"库存商品", "商品获赠收入"}},
      {"报溢单", false, {"库存商品", "商品报溢收入"}},
      {"商品调价单", false, {"库存商品", "成本调价收入"}},
      {"加工检测单", false, {}},
      {"拆装/生产单", false, {"库存商品", "商品拆装/生产差价"}},
      {"固定资产折旧单", false, {"固定资产折旧"}, true},
      {"待摊费用发生单", true, {}, true},
      {"待摊费用摊销单", true, {}, true},
      {"资金减少单", true, {}, true},
      {"资金增加单", true, {}, true},
      {"收入转期初单", false, {"期初资本"}, true},
      {"费用转期初单", false, {"期初资本"}, true},
      {"会计凭证", false, {}, true},
      {"收款单", false, {"应收款"}, true},
      {"付款单", false, {"应付款"}, true},
      {"现金费用单", false, {"现金"}, true},
      {"一般费用单", true, {"应付款"}, true},
      {"其它收入单", true, {"应收款"}, true},
      {"提现/存现/转帐单", true, {}, true},
      {"应收款减少单", false, {"应收款"}, true},
      {"应收款增加单", false, {"应收款"}, true},
      {"应付款增加单", false, {"应付款"}, true},
      {"应付款减少单", false, {"应付款"}, true},
      {"固定资产购置单", true, {"应付款"}, true},
      {"固定资产变卖单", true, {"应收款"}, true},
  };
  return rows;
}

// Posted and not reversed. The queries that use it must join maincheck under the alias m. COALESCE
// is needed because a head never reversed may hold NULL in ifrollback, and a bare comparison with
// NULL would drop that document from the sums.
const char* const kLive = "m.ifcheck = 'true' AND COALESCE(m.ifrollback, '') <> 'true'";

// What any sweep record may move: the goods subjects of the rows it empties and 成本调价收入, where a
// rest is booked as a change of valuation.
const QStringList kSweepNames{"库存商品", "成本调价收入", "借出商品", "借进商品"};

// Also used for partner and goods in the loan ledger. The slash keeps 1 and 23 ("1/23") apart from
// 12 and 3 ("12/3").
QString pairKey(qint64 store, qint64 goods) { return QString::number(store) + '/' + QString::number(goods); }

// q and a are the net quantity and amount, with the sign applied; scaleQ and scaleA add up the
// absolute values. Goods received for 1000 and issued for 1000 leave a near 0 but scaleA at 2000,
// so the tolerance follows the size of the sums that made the noise and not the small remainder.
struct Moves {
  double q = 0, a = 0, scaleQ = 0, scaleA = 0;
};

QString num(double v) { return db::formatNumber(v); }

}  // namespace

// The floor of 1 keeps a tolerance for values near zero: 0 and 0.0000000005 agree, since the limit
// is then 1e-9. At a scale of 1,000,000 the limit grows to 0.001. A NaN on either side fails the
// comparison and so shows up as a finding.
bool Agree(double a, double b, double scale) {
  const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(scale), 1.0});
  return std::fabs(a - b) <= kAmountNoise * m;
}

// Sums receipts and issues per store and goods, then compares in both directions: each stock row
// against its opening plus moves, and each moved pair against the existence of a row. A transfer
// line counts twice, as goods in at jhstoreid and as goods out at the issuing store.
QStringList CheckStock(db::Connection& c) {
  QHash<QString, Moves> moves;
  // The sign goes on the net sums only. The scales always grow, so that an issue widens the
  // tolerance just as a receipt does.
  auto collect = [&](const QString& sql, double sign) {
    for (const db::Row& r : c.query(sql)) {
      Moves& m = moves[pairKey(r.integer("storeid"), r.integer("goodsid"))];
      m.q += sign * r.real("q");
      m.a += sign * r.real("a");
      m.scaleQ += r.real("sq");
      m.scaleA += r.real("sa");
    }
  };
  // Shared by both directions. The goods table is joined for the class test in kOutStoreSql, and
  // by LEFT JOIN, so that a line whose goods record is gone still counts; its class is then NULL,
  // the lens case does not match, and a sale's line falls to chstoreid.
  const QString from = QStringLiteral(" FROM detailcheck d JOIN maincheck m ON m.id = d.checkid "
                                      "LEFT JOIN goods g ON g.id = d.goodsid WHERE ") +
                       kLive + QStringLiteral(" AND m.djtype IN (") + kStockTypes + QStringLiteral(")");
  collect(QStringLiteral("SELECT m.jhstoreid AS storeid, d.goodsid AS goodsid, SUM(d.rknumber) AS q, SUM(d.rkmoney) AS a, "
                         "SUM(abs(d.rknumber)) AS sq, SUM(abs(d.rkmoney)) AS sa") +
              from + QStringLiteral(" GROUP BY 1, 2"),
          1);
  // The issuing store is computed per line by the CASE expression, so one sale can take its lenses
  // from jpstoreid and its other goods from chstoreid. GROUP BY 1 groups by the result of that
  // expression.
  collect(QStringLiteral("SELECT ") + kOutStoreSql +
              QStringLiteral(" AS storeid, d.goodsid AS goodsid, SUM(d.cknumber) AS q, SUM(d.ckmoney) AS a, "
                             "SUM(abs(d.cknumber)) AS sq, SUM(abs(d.ckmoney)) AS sa") +
              from + QStringLiteral(" GROUP BY 1, 2"),
          -1);

  QStringList findings;
  QSet<QString> seen;
  for (const db::Row& r : c.query("SELECT id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney FROM storegoods")) {
    const QString key = pairKey(r.integer("storeid"), r.integer("goodsid"));
    seen.insert(key);
    // value() yields zeros for a pair without moves, and the row must then still equal its opening
    // stock. With an opening of 10, receipts of 5 and issues of 3, the expected kcnumber is 12 and
    // the scale is 10 + 8 = 18. Each row is held against all moves of its pair, which presumes one
    // row per store and goods.
    const Moves m = moves.value(key);
    const double q = r.real("qckcnumber") + m.q;
    const double a = r.real("qckcmoney") + m.a;
    const QString where = QStringLiteral("库存 仓库%1 商品%2").arg(r.integer("storeid")).arg(r.integer("goodsid"));
    if (!Agree(r.real("kcnumber"), q, std::fabs(r.real("qckcnumber")) + m.scaleQ))
      findings << where + QStringLiteral(": kcnumber %1, 期初加单据 %2").arg(num(r.real("kcnumber")), num(q));
    if (!Agree(r.real("kcmoney"), a, std::fabs(r.real("qckcmoney")) + m.scaleA))
      findings << where + QStringLiteral(": kcmoney %1, 期初加单据 %2").arg(num(r.real("kcmoney")), num(a));
  }
  // The reverse direction: moves whose pair has no stock row at all. Goods that came in and went
  // out again in full, 5 pieces for 50 both ways, net to zero and are not reported.
  for (auto it = moves.cbegin(); it != moves.cend(); ++it)
    if (!seen.contains(it.key()) && (it.value().q != 0 || it.value().a != 0))
      findings << QStringLiteral("库存 %1: 单据移动了没有库存行的商品").arg(it.key());
  return findings;
}

// Works in three passes: each subject's balance against its journal, journal rows that hang on no
// live document, and journal rows on a subject their document type may not move. The passes are
// independent, so one bad row can appear in more than one finding.
QStringList CheckSubjects(db::Connection& c) {
  QStringList findings;
  // The two subqueries differ on purpose in what they cover: moved takes live documents only,
  // while scale takes every journal row of the subject and serves only to size the tolerance.
  // COALESCE is needed in moved because a row with one side NULL would make the whole difference
  // NULL and drop out of the sum.
  const auto rows = c.query(
      QStringLiteral("SELECT s.id, s.name, s.qcmoney, s.ljmoney, "
                     "(SELECT SUM(COALESCE(j.zjmoney, 0) - COALESCE(j.jsmoney, 0)) FROM subchange j JOIN maincheck m "
                     " ON m.id = j.checkid WHERE j.subjectid = s.id AND ") +
      kLive +
      QStringLiteral(") AS moved, (SELECT SUM(abs(COALESCE(j.zjmoney, 0)) + abs(COALESCE(j.jsmoney, 0))) FROM subchange j "
                     "WHERE j.subjectid = s.id) AS scale FROM subject s"));
  for (const db::Row& r : rows) {
    // An opening of 500, zjmoney of 200 and jsmoney of 50 give an expected ljmoney of 650.
    const double expected = r.real("qcmoney") + r.real("moved");
    if (!Agree(r.real("ljmoney"), expected, std::fabs(r.real("qcmoney")) + r.real("scale")))
      findings << QStringLiteral("科目 %1 %2: ljmoney %3, 期初加流水 %4")
                      .arg(r.integer("id"))
                      .arg(r.text("name"), num(r.real("ljmoney")), num(expected));
  }
  // A reversal deletes its document's journal; what remains belongs to posted documents only.
  for (const db::Row& r : c.query(QStringLiteral("SELECT j.id, j.checkid FROM subchange j LEFT JOIN maincheck m ON m.id = j.checkid "
                                                 "WHERE m.id IS NULL OR NOT (") +
                                  kLive + QStringLiteral(")")))
    findings << QStringLiteral("流水 %1: 单据 %2 没有审核或已经冲帐").arg(r.integer("id")).arg(r.integer("checkid"));
  for (const TypeSubjects& t : journalSubjects()) {
    // The column online tells whether a line of the same document names the journal row's subject,
    // and sweep whether the head is a sweep record. The SQL term for sweep is written for the
    // alias m, which the join must therefore keep. Documents are chosen by type alone, without
    // kLive.
    const auto rows = c.query(
        QStringLiteral("SELECT j.id, j.subjectid, m.subjectid AS account, s.name, EXISTS (SELECT 1 FROM detailcheck d WHERE "
                       "d.checkid = j.checkid AND d.subjectid = j.subjectid) AS online, %1 AS sweep FROM subchange j "
                       "JOIN maincheck m ON m.id = j.checkid LEFT JOIN subject s ON s.id = j.subjectid WHERE m.djtype = ?")
            .arg(common::SweepRecordTerm(QStringLiteral("m"))),
        {QString::fromUtf8(t.type)});
    for (const db::Row& r : rows) {
      // Any one of four grounds is enough: the type's fixed names, the head's own account, a
      // subject on the document's lines, or a sweep record moving a sweep subject. A 收款单 row on
      // 应收款 passes by name; on another subject it needs a line of that document naming it, since
      // the type has no account ground.
      if (t.names.contains(r.text("name")) || (t.account && r.integer("subjectid") == r.integer("account")) ||
          (t.lineSubjects && r.integer("online") != 0) ||
          (r.integer("sweep") != 0 && kSweepNames.contains(r.text("name"))))
        continue;
      findings << QStringLiteral("流水 %1: %2 不应移动科目 %3 %4")
                      .arg(r.integer("id"))
                      .arg(QString::fromUtf8(t.type))
                      .arg(r.integer("subjectid"))
                      .arg(r.text("name"));
    }
  }
  return findings;
}

// Compares each table's counter, kept in systemset under 标识, with the table's largest id. With a
// largest id of 120, a counter of 119 is a finding, while 120 and 125 both pass: a counter may run
// ahead, leaving gaps, but may not fall behind.
QStringList CheckIds(db::Connection& c) {
  QStringList findings;
  // The writers number these tables: a missing counter is a finding of its own.
  QStringList tables{"maincheck", "detailcheck", "subchange", "monthtable", "submonth", "systemset", "customergoods",
                     "goodsinout", "storegoods", "customer", "goods", "store"};
  // Every other table that has a counter is held to it too; names come from the schema itself.
  for (const db::Row& r :
       c.query("SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS (SELECT 1 FROM systemset s "
               "WHERE s.mkey = '标识' AND s.name = m.name COLLATE NOCASE) "
               "AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE name = 'id') ORDER BY m.name"))
    if (!tables.contains(r.text("name"), Qt::CaseInsensitive)) tables << r.text("name");
  for (const QString& t : tables) {
    const auto counters =
        c.query("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = ? COLLATE NOCASE", {t});
    // A table name is an identifier and cannot be bound as a parameter, so it is placed in the SQL
    // inside double quotes, with any quote in the name doubled.
    QString quoted = t;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    const qint64 maxId =
        db::valueInteger(c.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM \"%1\"").arg(quoted)));
    // Several counters are a finding by themselves, and the check then goes on with the first row
    // returned.
    if (counters.size() > 1) findings << QStringLiteral("标识 %1: %2 个计数器").arg(t).arg(counters.size());
    if (counters.empty()) {
      // A table that is still empty may lack its counter, as COALESCE gives it a largest id of 0.
      // Either way there is no value left to compare.
      if (maxId > 0) findings << QStringLiteral("标识 %1: 没有计数器，最大 id %2").arg(t).arg(maxId);
      continue;
    }
    // The counter is stored as text, so a value that does not parse gets its own finding and is
    // not treated as 0.
    const auto value = db::parseInteger(counters.front().text("f_value"));
    if (!value)
      findings << QStringLiteral("标识 %1: 计数器不是整数").arg(t);
    else if (*value < maxId)
      findings << QStringLiteral("标识 %1: 计数器 %2 小于最大 id %3").arg(t).arg(*value).arg(maxId);
  }
  return findings;
}

// Gathers all four kinds of loan move first, since a pair's net is complete only after the last of
// them, and then compares with goodsinout in both directions, as CheckStock does. Unlike stock,
// the rows of a pair are summed before the comparison.
QStringList CheckLoans(db::Connection& c) {
  struct Pair {
    // Lent and borrowed goods are kept apart and never netted: a partner can hold 5 pieces of ours
    // while we hold 3 of the same goods of his.
    Moves lent, borrowed;
    bool hasRow = false;
  };
  QHash<QString, Pair> pairs;
  // side is the column prefix, so "zj" reads zjnumber and zjmoney and "js" reads jsnumber and
  // jsmoney. It must match the type list passed with it, as additions are recorded on zj and
  // deductions on js.
  auto collect = [&](const char* types, const char* side, bool lent, double sign) {
    const QString sql = QStringLiteral("SELECT m.customerid AS partner, d.goodsid AS goodsid, SUM(d.%1number) AS q, "
                                       "SUM(d.%1money) AS a, SUM(abs(d.%1number)) AS sq, SUM(abs(d.%1money)) AS sa "
                                       "FROM detailcheck d JOIN maincheck m ON m.id = d.checkid WHERE ")
                            .arg(QString::fromLatin1(side)) +
                        kLive + QStringLiteral(" AND m.djtype IN (") + types + QStringLiteral(") GROUP BY 1, 2");
    for (const db::Row& r : c.query(sql)) {
      Moves& m = lent ? pairs[pairKey(r.integer("partner"), r.integer("goodsid"))].lent
                      : pairs[pairKey(r.integer("partner"), r.integer("goodsid"))].borrowed;
      m.q += sign * r.real("q");
      m.a += sign * r.real("a");
      m.scaleQ += r.real("sq");
      m.scaleA += r.real("sa");
    }
  };
  collect(kLentAdd, "zj", true, 1);
  collect(kLentTake, "js", true, -1);
  collect(kBorrowedAdd, "zj", false, 1);
  collect(kBorrowedTake, "js", false, -1);

  QStringList findings;
  // A pair's rows are summed: an opening entry may have added a second one.
  const auto rows = c.query(
      "SELECT customerid, goodsid, SUM(COALESCE(jcnumber, 0)) AS jcnumber, SUM(COALESCE(jcmoney, 0)) AS jcmoney, "
      "SUM(COALESCE(jjnumber, 0)) AS jjnumber, SUM(COALESCE(jjmoney, 0)) AS jjmoney, "
      "SUM(COALESCE(qcjcnumber, 0)) AS qcjcnumber, SUM(COALESCE(qcjcmoney, 0)) AS qcjcmoney, "
      "SUM(COALESCE(qcjjnumber, 0)) AS qcjjnumber, SUM(COALESCE(qcjjmoney, 0)) AS qcjjmoney "
      "FROM goodsinout GROUP BY customerid, goodsid");
  for (const db::Row& r : rows) {
    // The subscript inserts an empty pair when no document touched this row, so the row is still
    // checked, against its opening alone. The reference is used only until the next turn of the
    // loop, because a later insertion may move the entries.
    Pair& p = pairs[pairKey(r.integer("customerid"), r.integer("goodsid"))];
    p.hasRow = true;
    const QString where = QStringLiteral("借进借出 客商%1 商品%2").arg(r.integer("customerid")).arg(r.integer("goodsid"));
    // With an opening of 4 lent pieces, 6 more on a 借出单 and 3 back on a 借出还回单, moved is 3 and
    // jcnumber must be 7. The scale is then 4 + 9 = 13.
    auto check = [&](const char* column, const char* opening, double moved, double scale) {
      const double expected = r.real(opening) + moved;
      if (Agree(r.real(column), expected, std::fabs(r.real(opening)) + scale)) return;
      findings << where + QStringLiteral(": %1 %2, 期初加单据 %3").arg(QString::fromLatin1(column), num(r.real(column)), num(expected));
    };
    check("jcnumber", "qcjcnumber", p.lent.q, p.lent.scaleQ);
    check("jcmoney", "qcjcmoney", p.lent.a, p.lent.scaleA);
    check("jjnumber", "qcjjnumber", p.borrowed.q, p.borrowed.scaleQ);
    check("jjmoney", "qcjjmoney", p.borrowed.a, p.borrowed.scaleA);
  }
  // Here hasRow separates pairs known only from documents. They are reported when something is
  // left on either side; a loan fully returned nets to zero and passes.
  for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
    const Pair& p = it.value();
    if (!p.hasRow && (p.lent.q != 0 || p.lent.a != 0 || p.borrowed.q != 0 || p.borrowed.a != 0))
      findings << QStringLiteral("借进借出 %1: 单据移动了没有借进借出行的商品").arg(it.key());
  }
  return findings;
}

// Compares movements since the opening and not the balances, so a difference between the two
// opening amounts does not count. A subject that went from 1000 to 1300 agrees with stock that
// went from 950 to 1250, as both moved 300.
QStringList CheckStockValue(db::Connection& c) {
  // The scale: every amount that moved stock or the subject, reversed documents included, since
  // their noise stays behind in the sums.
  const auto subject = c.queryOne(
      "SELECT id, COALESCE(qcmoney, 0) AS qc, COALESCE(ljmoney, 0) AS lj, (SELECT total(abs(COALESCE(j.zjmoney, 0)) + "
      "abs(COALESCE(j.jsmoney, 0))) FROM subchange j WHERE j.subjectid = subject.id) AS scale FROM subject "
      "WHERE name = '库存商品' ORDER BY id LIMIT 1");
  // Without a subject named 库存商品 there is no second side to compare, and the check returns no
  // finding. If several carry the name, the query takes the one with the lowest id.
  if (!subject) return {};
  // An aggregate without GROUP BY returns exactly one row even for an empty table, which is why
  // stock is used below without a test. SQLite's total() gives 0.0 there, where SUM would give
  // NULL.
  const auto stock = c.queryOne("SELECT total(COALESCE(kcmoney, 0) - COALESCE(qckcmoney, 0)) AS moved, "
                                "total(abs(COALESCE(kcmoney, 0)) + abs(COALESCE(qckcmoney, 0))) AS scale FROM storegoods");
  const double lines = c.scalar(QStringLiteral("SELECT total(abs(COALESCE(d.rkmoney, 0)) + abs(COALESCE(d.ckmoney, 0))) "
                                               "FROM detailcheck d JOIN maincheck m ON m.id = d.checkid WHERE m.djtype IN (") +
                                kStockTypes + QStringLiteral(")"))
                           .toDouble();
  const double subjectMoved = subject->real("lj") - subject->real("qc");
  const double stockMoved = stock->real("moved");
  const double scale = std::fabs(subject->real("qc")) + std::fabs(subject->real("lj")) + subject->real("scale") +
                       stock->real("scale") + lines;
  if (Agree(subjectMoved, stockMoved, scale)) return {};
  return {QStringLiteral("科目 %1 库存商品: 期初以来移动 %2, 库存金额移动 %3")
              .arg(subject->integer("id"))
              .arg(num(subjectMoved), num(stockMoved))};
}

// Adds the stored sums and subtracts the sums computed from the lines under the same key, so every
// value left over is the difference itself. The work runs on column positions: 0 to 6 form the key
// and 7 to 14 are the values, and both queries have to deliver them in that order.
QStringList CheckMovementSums(db::Connection& c) {
  // Without them, or in the earlier form the next start or login replaces, there is nothing to hold.
  if (!common::HasMovementSums(c)) return {};
  // In the order of columns 7 to 14, because the index of a differing value picks its name here
  // for the finding.
  static const char* const kValues[] = {"number", "rknumber", "rkmoney", "cknumber", "ckmoney", "lines", "inlines", "outlines"};
  struct Sums {
    double v[8] = {};
    // These record which side delivered the key, so that a finding can say whether the stored sums
    // or the documents lack it altogether.
    bool stored = false, fromLines = false;
  };
  QHash<QString, Sums> rows;
  // Joins span, period, goodsid, djtype and the three store ids into one text. Both sides must
  // render them alike, or a matching group would show up as two one-sided ones.
  const auto keyOf = [](const db::Row& r) {
    QStringList parts;
    for (int i = 0; i < 7; ++i) parts << r.values().at(i).toString();
    return parts.join(QLatin1Char('|'));
  };
  const auto collect = [&](const QString& sql, bool stored) {
    for (const db::Row& r : c.query(sql)) {
      Sums& s = rows[keyOf(r)];
      (stored ? s.stored : s.fromLines) = true;
      // A stored quantity of 12 against lines adding up to 12 leaves 0. A stored line count of 4
      // against 3 real lines leaves 1, which is reported.
      for (int i = 0; i < 8; ++i) s.v[i] += (stored ? 1 : -1) * r.values().at(7 + i).toDouble();
    }
  };
  collect(QStringLiteral("SELECT span, period, goodsid, djtype, chstoreid, jhstoreid, jpstoreid, number, rknumber, rkmoney, cknumber, "
                         "ckmoney, lines, inlines, outlines FROM movesum"),
          true);
  // The lines' sums are taken off the stored ones: what is left must be float noise, counts exactly 0.
  QHash<QString, Sums> scale;
  // The absolute sums are kept in a separate table, since rows holds only the difference, which
  // says nothing about how large the compared amounts were.
  for (const db::Row& r : c.query(common::MovementSumsFromLinesSql())) {
    Sums& s = scale[keyOf(r)];
    for (int i = 0; i < 8; ++i) s.v[i] += std::fabs(r.values().at(7 + i).toDouble());
  }
  collect(common::MovementSumsFromLinesSql(), false);
  QStringList findings;
  QStringList keys = rows.keys();
  // A QHash has no dependable order, so sorting the keys makes the findings come out in the same
  // order on each run.
  keys.sort();
  for (const QString& key : keys) {
    const Sums& s = rows.value(key);
    // A key found only in the stored sums gets zeros here. Agree then measures against the
    // left-over value itself, or against 1, so a real amount still fails.
    const Sums big = scale.value(key);
    for (int i = 0; i < 8; ++i) {
      // Indexes 5 to 7 are lines, inlines and outlines. They are whole numbers, which a double
      // adds exactly, so no tolerance applies to them.
      const bool count = i >= 5;
      if (count ? s.v[i] == 0 : Agree(s.v[i], 0, big.v[i])) continue;
      findings << QStringLiteral("变动汇总 %1 %2: 汇总与单据明细相差 %3%4")
                      .arg(key, QLatin1String(kValues[i]), num(s.v[i]),
                           s.stored ? (s.fromLines ? QString() : QStringLiteral(" (单据中没有)")) : QStringLiteral(" (汇总中没有)"));
    }
  }
  return findings;
}

QStringList CheckLedger(db::Connection& c) {
  return CheckStock(c) + CheckSubjects(c) + CheckIds(c) + CheckLoans(c) + CheckStockValue(c) + CheckMovementSums(c);
}

// Must run before the posting whose effect is to be tested, because the largest ids it records
// mark off the older documents and lines from those the posting and reversal add.
Snapshot TakeSnapshot(db::Connection& c) {
  Snapshot s;
  for (const db::Row& r : c.query("SELECT id, kcnumber, kcmoney FROM storegoods"))
    s.stock.insert(r.integer("id"), {r.real("kcnumber"), r.real("kcmoney")});
  for (const db::Row& r : c.query("SELECT id, ysmoney, yfmoney, jf, xfmoney, gmcs, hyjb FROM customer"))
    s.customers.insert(r.integer("id"), {r.real("ysmoney"), r.real("yfmoney"), r.real("jf"), r.real("xfmoney"),
                                         r.real("gmcs"), r.text("hyjb")});
  for (const db::Row& r : c.query("SELECT id, ljmoney, bymoney FROM subject"))
    s.subjects.insert(r.integer("id"), {r.real("ljmoney"), r.real("bymoney")});
  // Only non-zero progress is stored, so a line missing from the map means 0. CompareRestored
  // relies on this, and the same holds for skje in settled below.
  for (const db::Row& r : c.query("SELECT id, sfnumberhj FROM detailcheck WHERE sfnumberhj IS NOT NULL AND sfnumberhj <> 0"))
    s.orderProgress.insert(r.integer("id"), r.real("sfnumberhj"));
  for (const db::Row& r : c.query("SELECT customerid, goodsid, total(jcnumber) AS jcnumber, total(jcmoney) AS jcmoney, "
                                   "total(jjnumber) AS jjnumber, total(jjmoney) AS jjmoney FROM goodsinout GROUP BY customerid, goodsid"))
    s.loans.insert(pairKey(r.integer("customerid"), r.integer("goodsid")),
                   {r.real("jcnumber"), r.real("jcmoney"), r.real("jjnumber"), r.real("jjmoney")});
  for (const db::Row& r : c.query("SELECT id, skje FROM maincheck WHERE skje IS NOT NULL AND skje <> 0"))
    s.settled.insert(r.integer("id"), r.real("skje"));
  s.lastDocumentId = db::valueInteger(c.scalar("SELECT COALESCE(MAX(id), 0) FROM maincheck"));
  s.lastLineId = db::valueInteger(c.scalar("SELECT COALESCE(MAX(id), 0) FROM detailcheck"));
  return s;
}

// Takes a second snapshot and compares it value by value with the first. Departures that the
// points rules allow are worked out from the document's head before the customers are compared.
// documentId must name the original document and not its red copy, as its head and journal are
// read by that id.
QStringList CompareRestored(db::Connection& c, const Snapshot& before, qint64 documentId) {
  QStringList findings;
  const Snapshot after = TakeSnapshot(c);
  auto same = [&](const QString& what, double was, double now) {
    // No scale is passed, so the tolerance rests on the two values alone, with the usual floor of
    // 1.
    if (!Agree(was, now)) findings << QStringLiteral("%1: 之前 %2, 之后 %3").arg(what, num(was), num(now));
  };
  // Walks the rows that existed before, so a stock row created by the posting is not compared. A
  // row that has vanished reads as zeros and is reported if it held anything.
  for (auto it = before.stock.cbegin(); it != before.stock.cend(); ++it) {
    const auto now = after.stock.value(it.key());
    same(QStringLiteral("库存行 %1 kcnumber").arg(it.key()), it->kcnumber, now.kcnumber);
    same(QStringLiteral("库存行 %1 kcmoney").arg(it.key()), it->kcmoney, now.kcmoney);
  }

  // The sales' points: gmcs and hyjb follow the points rules, which recount rather than undo.
  const auto head = c.queryOne("SELECT djtype, customerid, jsrid, sfmoney, jfchange, jsrjfchange FROM maincheck WHERE id = ?",
                               {documentId});
  const bool sale = head && (head->text("djtype") == QStringLiteral("零售单") || head->text("djtype") == QStringLiteral("批发单"));
  QSet<qint64> recounted;  // customers whose level a sale's points recount may leave elsewhere
  qint64 uncountedBuyer = 0;  // a buyer counted on posting that the reversal cannot see
  if (sale) {
    // Either change of points triggers a recount, so both the buyer and the introducer on the head
    // are excused from the comparison of hyjb, though not from that of their points (jf).
    if (head->real("jfchange") != 0 || head->real("jsrjfchange") != 0) {
      recounted.insert(head->integer("customerid"));
      recounted.insert(head->integer("jsrid"));
    }
    // Without money received and without points on the head, the reversal has no sign that the
    // buyer's purchase was counted, so this one customer gets an allowance on gmcs.
    if (head->real("sfmoney") == 0 && head->real("jfchange") == 0) uncountedBuyer = head->integer("customerid");
  }
  for (auto it = before.customers.cbegin(); it != before.customers.cend(); ++it) {
    const auto now = after.customers.value(it.key());
    const QString who = QStringLiteral("客商 %1 ").arg(it.key());
    same(who + "ysmoney", it->ysmoney, now.ysmoney);
    same(who + "yfmoney", it->yfmoney, now.yfmoney);
    same(who + "jf", it->jf, now.jf);
    same(who + "xfmoney", it->xfmoney, now.xfmoney);
    // The allowance is exactly one purchase: for the uncounted buyer 3 before and 4 after passes,
    // but 5 after is reported, and so is 4 for any other customer.
    if (!(it.key() == uncountedBuyer && now.gmcs == it->gmcs + 1)) same(who + "gmcs", it->gmcs, now.gmcs);
    if (it->hyjb != now.hyjb && !recounted.contains(it.key()))
      findings << who + QStringLiteral("hyjb: 之前 %1, 之后 %2").arg(it->hyjb, now.hyjb);
  }
  for (auto it = before.subjects.cbegin(); it != before.subjects.cend(); ++it) {
    const auto now = after.subjects.value(it.key());
    same(QStringLiteral("科目 %1 ljmoney").arg(it.key()), it->ljmoney, now.ljmoney);
    same(QStringLiteral("科目 %1 bymoney").arg(it.key()), it->bymoney, now.bymoney);
  }
  // Loan pairs a posting created stay, at zero.
  for (auto it = after.loans.cbegin(); it != after.loans.cend(); ++it) {
    // Walks the pairs present afterwards, since a posting may add some. A pair unknown before
    // reads as zeros, so its new row must be back at zero.
    const auto was = before.loans.value(it.key());
    const QString row = QStringLiteral("借进借出 %1 ").arg(it.key());
    same(row + "jcnumber", was.jcnumber, it->jcnumber);
    same(row + "jcmoney", was.jcmoney, it->jcmoney);
    same(row + "jjnumber", was.jjnumber, it->jjnumber);
    same(row + "jjmoney", was.jjmoney, it->jjmoney);
  }
  QHash<qint64, double> progress = before.orderProgress;
  for (auto it = after.orderProgress.cbegin(); it != after.orderProgress.cend(); ++it)
    if (it.key() <= before.lastLineId && !progress.contains(it.key())) progress.insert(it.key(), 0);
  for (auto it = progress.cbegin(); it != progress.cend(); ++it)
    same(QStringLiteral("订单细目 %1 sfnumberhj").arg(it.key()), it.value(), after.orderProgress.value(it.key()));
  // The amounts settled on documents; the posted document's own head keeps what its posting set.
  QHash<qint64, double> settled = before.settled;
  // The same completion for skje, with the posted document left out both here and in the
  // comparison, since the first map may already contain it.
  for (auto it = after.settled.cbegin(); it != after.settled.cend(); ++it)
    if (it.key() <= before.lastDocumentId && it.key() != documentId && !settled.contains(it.key())) settled.insert(it.key(), 0);
  for (auto it = settled.cbegin(); it != settled.cend(); ++it)
    if (it.key() != documentId)
      same(QStringLiteral("单据 %1 skje").arg(it.key()), it.value(), after.settled.value(it.key()));
  // A reversal has to delete the document's journal rows. Counting them catches leftovers that
  // cancel each other out and so leave the subject balances unchanged.
  const qint64 journal = db::valueInteger(c.scalar("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {documentId}));
  if (journal != 0) findings << QStringLiteral("单据 %1 还有 %2 条流水").arg(documentId).arg(journal);
  return findings;
}

// Text for readers; the checks in this code do not consult it. The exceptions they honour are
// written into kStockTypes, kOutStoreSql, kSweepNames and the points rules of CompareRestored, so
// a change to one of those rules has to be made there and described here.
QStringList Exceptions() {
  return {
      QStringLiteral("Stock moves only for the goods documents; money, fixed-asset, voucher, processing notes and the "
                     "loan conversions move none, whatever their lines carry."),
      QStringLiteral("A sale takes lens goods (class under /镜片 or /隐形眼镜) from jpstoreid when the head names one."),
      QStringLiteral("A cost price adjustment records a fall in value as ckmoney of its store jhstoreid."),
      QStringLiteral("Reversals of ") + common::SweepingTypes().join(QStringLiteral(", ")) +
          QStringLiteral(" sweep an "
                     "emptied row's remaining value r into a sweep record: a posted head of the type under the reversed "
                     "one's number and date, no amounts and no partner but a loan's, lines of quantity 0 and rkmoney -r "
                     "for a row goods were taken out of (同价调拨单 also ckmoney -r; 借出还回单 jsmoney -r, the loan row's "
                     "share), ckmoney r for a row goods were put back into, zjmoney -r for a loan pair left without "
                     "pieces (借进单, 借出单), its subjects journalled under it (库存商品, the loan subjects and "
                     "成本调价收入 beside the type's own). The reversal itself takes back what the posting moved. A head "
                     "of another type is never a sweep record, whatever its text."),
      QStringLiteral("A posting that brings a stock row to 0 pieces from below keeps the row's rest on its line: "
                     "rkmoney is what entered the row, which may differ from the line's amount (进货单, 同价调拨单: "
                     "the difference on 成本调价收入) or from what the loan row moved (借进单 zjmoney, 借出还回单 jsmoney)."),
      QStringLiteral("A 借进还出单 takes off the stock row what a sale would (ckmoney: its average, its rest when it "
                     "empties) and off the loan row what was borrowed for the quantity (jsmoney: its average, the whole "
                     "row when all goes back); the difference is booked on 成本调价收入. Give-backs posted before that "
                     "emptied no row have the two equal."),
      QStringLiteral("A 赠送单 line whose goods have no stock row in the sending store (a service) is passed over: it "
                     "moves nothing and is not written."),
      QStringLiteral("A purchase's reversal leaves the goods' jhprice and lsprice as its posting set them, and a "
                     "变价调拨单 reversal leaves dbprice; the lines keep what posting wrote on them."),
      QStringLiteral("A sale's member level (hyjb) is recounted from the points on posting and reversal, not restored: when "
                     "the sale moved points, the buyer's and the introducer's levels may differ afterwards."),
      QStringLiteral("A sale without money received and without points stored on the head (jfchange) may count a "
                     "purchase (gmcs) that its reversal does not take back."),
      QStringLiteral("A sale's reversal leaves what its posting recorded outside the books: the buyer's last purchase "
                     "date (pjrq), the wholesale customer's tracked price and discount (customergoods), and the lines' "
                     "cknumber, ckmoney and ml."),
      QStringLiteral("The money, adjustment and fixed-asset documents' reversals take the partner's side from its current class: a partner moved to "
                     "another class between posting and reversal leaves a balance behind. They leave the head's "
                     "increase, decrease and (收款单, 付款单) sfmoney as the posting set them."),
      QStringLiteral("A purchase's own skje is set by its posting and kept by its reversal; post-then-reverse compares "
                     "the skje of every other document."),
  };
}

}  // namespace posting::ledger
