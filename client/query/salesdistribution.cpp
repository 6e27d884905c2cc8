/*
 * Recognises the shipped sales distribution, splits its condition rows into head and goods terms,
 * and writes statements that sum quantities by goods and store before names are joined. The check
 * has to come first, because the split and the statements assume the shipped join. The terms then
 * feed either the plain statement or the block statement, and both take their lines from the same
 * inner query. The block statement's result is finally dealt out to the blocks by its flag
 * columns.
 */
#include "client/query/salesdistribution.h"

#include "client/query/querysql.h"
#include "common/movementsums.h"

namespace query {

namespace {

// Compared word for word with the definition's fixed row, so any edit here, even a space, makes
// the check fail. The two constants below restate its state and store conditions for the grouped
// statements and must stay in step with it.
const QString kSalesJoin = QStringLiteral(
    "where maincheck.id=detailcheck.checkid and goods.id=detailcheck.goodsid and store.id=(case when maincheck.djtype='销售退货单' then "
    "maincheck.jhstoreid else maincheck.chstoreid end) and maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true'");
const QString kSalesHeadState = QStringLiteral("maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true'");
const QString kSalesLineStore = QStringLiteral("case when maincheck.djtype='销售退货单' then maincheck.jhstoreid else maincheck.chstoreid end");

bool onSalesHead(const ConditionDef& row) { return row.efname.startsWith(QStringLiteral("maincheck.")); }

// The lines the head terms keep, summed by goods and the store they count for, joined to the goods
// and the store as the shipped join does (a line of no goods or no store counts nowhere).
QString salesLines(const SalesTerms& terms, bool sums) {
  // The sums are read only when the caller allows them and the head came down to date bounds and
  // at least one ticked type; otherwise the document lines are read.
  if (sums && terms.dates && !terms.types.isEmpty()) {
    QStringList types;
    for (const QString& t : terms.types) types << literal(t);
    const QString rows = periodSumsSql(periodPieces(*terms.dates), QLatin1Char('(') + types.join(QLatin1Char(',')) + QLatin1Char(')'),
                                       {QStringLiteral("number"), QStringLiteral("lines")});
    // Testing the line count and not the quantity keeps a group whose quantities cancel to 0, just
    // as grouping the lines themselves does. A group left with no lines drops out.
    return QStringLiteral(" from (select goodsid,case when djtype='销售退货单' then jhstoreid else chstoreid end as sid,sum(number) as xsnumber from (") +
           rows +
           QStringLiteral(") group by 1,2 having sum(lines)>0) l join goods on goods.id=l.goodsid join store on store.id=l.sid where 1=1") +
           terms.goods;
  }
  // Both term strings begin with " and ", so each must follow a condition: the head terms follow
  // the checked state, the goods terms follow 1=1.
  return QStringLiteral(
             " from (select detailcheck.goodsid as goodsid,") +
         kSalesLineStore +
         QStringLiteral(" as sid,sum(detailcheck.number) as xsnumber from maincheck join detailcheck on detailcheck.checkid=maincheck.id where ") +
         kSalesHeadState + terms.head +
         QStringLiteral(" group by detailcheck.goodsid,sid) l join goods on goods.id=l.goodsid join store on store.id=l.sid where 1=1") + terms.goods;
}

// The extra term comes without its "and"; a blank one adds nothing.
QString salesGoodsTerms(const SalesTerms& terms, const QString& extra) {
  SalesTerms t = terms;
  if (!extra.trimmed().isEmpty()) t.goods += QStringLiteral(" and ") + extra.trimmed();
  return t.goods;
}

}  // namespace

bool shippedSalesDistribution(const QStringList& tables, const ReportConditionInput& in) {
  // The order of the tables counts too, since the lists are compared element by element.
  if (tables != QStringList{QStringLiteral("maincheck"), QStringLiteral("detailcheck"), QStringLiteral("goods"), QStringLiteral("store")}) return false;
  if (in.placeholder != QStringLiteral("maincheck.djtype='truth'") || in.boxes != BoxRules::DocumentTypes) return false;
  QStringList fixed;
  for (const ConditionDef& row : in.rows) {
    // Rows with fixed text are only collected here and judged together at the end.
    if (!row.qstring.isEmpty()) {
      fixed << row.qstring;
      continue;
    }
    if (!onSalesHead(row) && !row.efname.startsWith(QStringLiteral("goods."))) return false;
    if (row.efname.contains(QLatin1Char(','))) return false;  // looked up: its term is the lookup's
    if (row.wobject == QStringLiteral("checkbox") && !onSalesHead(row)) return false;
    // The composed statement ticks a box after the first "truth'" of its text, wherever it stands.
    if (row.content.contains(QStringLiteral("truth"))) return false;
    // A row without a control reads as empty text and passes.
    if (in.controls.value(row.ord).text.contains(QStringLiteral("truth"))) return false;
  }
  // A missing join, a changed one or a second fixed row each gives false.
  return fixed == QStringList{kSalesJoin};
}

// The head rows as date bounds and ticked types, when they are nothing else (as the composed
// statement reads them: a row without a value adds no term, a ticked box its content).
void plainHead(SalesTerms& out, const ReportConditionInput& head) {
  // Each early return leaves the dates and types of the result unset, which sends the statement to
  // the document lines instead of the sums.
  QStringList dateTerms, types;
  for (const ConditionDef& row : head.rows) {
    const auto control = head.controls.constFind(row.ord);
    if (control == head.controls.constEnd() || control->text.isEmpty()) continue;
    if (row.cfname == QStringLiteral("起始日期") || row.cfname == QStringLiteral("终止日期")) {
      if (row.efname != QStringLiteral("maincheck.rq")) return;
      dateTerms << row.efname + (row.cfname == QStringLiteral("起始日期") ? QStringLiteral(">=") : QStringLiteral("<=")) + literal(control->text);
    } else if (row.wobject == QStringLiteral("checkbox") && row.efname == QStringLiteral("maincheck.djtype")) {
      if (control->checked) {
        // One ticked type that the movement sums do not keep rules them out for the whole query,
        // as its lines would be missing.
        if (!common::MovementTypes().contains(row.content)) return;
        types << row.content;
      }
    } else {
      return;
    }
  }
  out.dates = dateBounds(dateTerms, QStringLiteral("maincheck.rq"));
  out.types = types;
}

SalesTerms salesTerms(const ReportConditionInput& in) {
  // The copies keep the controls, placeholder and box rule; only the rows are divided.
  ReportConditionInput head = in, goods = in;
  head.rows.clear();
  goods.rows.clear();
  for (const ConditionDef& row : in.rows) {
    // The fixed join is left out because the inner query writes that join itself.
    if (!row.qstring.isEmpty()) continue;
    (onSalesHead(row) ? head : goods).rows << row;
  }
  // Each side composed after a WHERE of its own, so that its terms all join with " and ".
  QString h = QStringLiteral("where 1=1"), g = QStringLiteral("where 1=1");
  appendReportConditions(h, head);
  appendReportConditions(g, goods);
  // "where 1=1" is 9 characters long, so what remains is just the added terms, or nothing when no
  // row has a value.
  SalesTerms out{h.mid(9), g.mid(9)};
  plainHead(out, head);
  return out;
}

QString shippedSalesSql(const SalesTerms& terms, const QString& extraGoodsTerm, bool sums) {
  SalesTerms t = terms;
  t.goods = salesGoodsTerms(terms, extraGoodsTerm);
  // The inner rows are per store id while this groups by store name, hence the second sum: two
  // stores sharing a name, with 3 and 4 pieces of one goods, give one row of 7.
  return QStringLiteral("select goods.id as goodsid,goods.number as goodsnumber,goods.name as goodsname,store.name as storename,"
                        "sum(l.xsnumber) as xsnumber") +
         salesLines(t, sums) + QStringLiteral(" group by goods.id,goods.number,goods.name,store.name order by goods.id");
}

QString shippedSalesBlockSql(const SalesTerms& terms, const QString& extraGoodsTerm, const QString& kind, const QList<CategoryBlock>& blocks,
                             bool sums) {
  SalesTerms t = terms;
  t.goods = salesGoodsTerms(terms, extraGoodsTerm);
  QString flags;
  // Two blocks add the columns b0 and b1. They stand outside the sum, so they hold for a whole
  // group only because a block term depends on the goods class alone, which is in the grouping.
  for (int i = 0; i < blocks.size(); ++i)
    flags += QStringLiteral(",case when ") + blockTerm(kind, blocks.at(i)) + QStringLiteral(" then 1 else 0 end as b") + QString::number(i);
  return QStringLiteral("select store.name as storename,sum(l.xsnumber) as xsnumber") + flags + salesLines(t, sums) +
         QStringLiteral(" group by goods.class,store.name");
}

QList<transport::OpenResult> salesByBlock(const transport::OpenResult& rows, qsizetype blocks) {
  QList<transport::OpenResult> out;
  for (qsizetype i = 0; i < blocks; ++i) {
    transport::OpenResult block;
    block.columns = rows.columns;
    // If the column is missing the index stays -1, each row then reads as 0 and the block stays
    // empty. It is still appended, so position i in the result always means block i.
    int flag = -1;
    for (int k = 0; k < rows.columns.size(); ++k)
      if (rows.columns.at(k).name == QStringLiteral("b") + QString::number(i)) flag = k;
    // A row goes to every block that flags it, so it may appear in several or in none.
    for (const QVariantList& r : rows.rows)
      if (r.value(flag).toInt() == 1) block.rows.append(r);
    out.append(block);
  }
  return out;
}

}  // namespace query
