/*
 * Builds month-by-month comparisons for a subject, a class of subjects, the equity classes or sold
 * goods, and shows them in the detail window. A click handler takes the key from the selected grid
 * row, a write function reads sums through a ServerRead and appends rows to the local work table
 * kReadTemp, and HeaderRows puts the matching captions and values into the readset. The order
 * matters: the table is filled and the header set before showDetail runs, and the work tables are
 * dropped only after it returns. Subject balances start from an opening amount, while goods totals
 * start from zero.
 */
#include "monthlycompare.h"

#include "client/query/tfqdetail.h"
#include "client/session/connection.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "common/replies.h"
#include "platform/ui/messages.h"

#include <QTreeWidgetItem>

namespace query {

// Named rather than anonymous: the client library is compiled in batches of files.
namespace monthly {

// The order has to match the value lists passed to appendWorkRow in writeMonthRows: month,
// movement, running balance.
const QStringList kSubjectMonthFields{"yf", "bymoney", "ljmoney"};
// Seven names for the seven values writeGoodsMonths appends, with each month's figure directly
// before its running total.
const QStringList kGoodsMonthFields{"yf", "qsdate", "zzdate", "byxsnumber", "ljxsnumber", "byxsmoney", "ljxsmoney"};

// A sum over no rows comes back as null and reads as 0 here, as do a missing row and a missing
// column, so callers can add and subtract without checking.
double numberAt(const transport::OpenResult& r, int row, int col) {
  return row < r.rows.size() ? r.rows.at(row).value(col).toDouble() : 0;
}

// A zero is not empty: 0 turns into the text "0", so a month that moved nothing still counts as
// content.
bool emptyValue(const QVariant& v) { return !v.isValid() || v.isNull() || v.toString().isEmpty(); }

// A subject id is bound as a number where it is one, so that it meets the integer column as such.
QVariant keyValue(const QString& key) {
  bool whole = false;
  // Text such as "12a", an empty key or a number too large for 64 bits leaves whole false, and the
  // key is then bound as text.
  const qint64 id = key.toLongLong(&whole);
  return whole ? QVariant(id) : QVariant(key);
}

// A where condition with its bound values. The term is spliced into several statements, so it may
// name only the table subject, and params must hold one value for each ? in it.
struct Subjects {
  QString term;  // on table subject
  QVariantList params;
};

// The subjects a key sums: the profit subject, every subject whose class holds the path, or one id.
Subjects chosenSubjects(const QString& key) {
  if (key == QStringLiteral("利润")) return {QStringLiteral("subject.name=?"), {key}};
  // The first two characters are cut off to leave the path: 类别/资产类 becomes /资产类. The instr test
  // matches the path anywhere in the class, so subjects of deeper classes are summed too.
  if (key.contains(QStringLiteral("类别"))) return {QStringLiteral("instr(subject.class, ?)>0"), {key.mid(2)}};
  return {QStringLiteral("subject.id=?"), {keyValue(key)}};
}

// Opening amount, movement of the month and accumulated balance. subjectTotals fills them by
// position, so the members must stay in the order of the columns it selects.
struct Totals {
  double qc = 0, by = 0, lj = 0;
};

Totals subjectTotals(const ServerRead& server, const Subjects& s) {
  const transport::OpenResult r = server(
      2, QStringLiteral("select sum(qcmoney) as qcmoney, sum(bymoney) as bymoney, sum(ljmoney) as ljmoney from subject where ") + s.term,
      s.params);
  return {numberAt(r, 0, 0), numberAt(r, 0, 1), numberAt(r, 0, 2)};
}

// 期初, the months with their running balance, then 本月 as the caller gives it.
void writeMonthRows(const ServerRead& server, db::Connection& work, const Subjects& s, double opening, double monthMoved,
                    double monthBalance) {
  createWorkTable(work, kReadTemp, subjectMonthLayout());
  // The opening row has a balance but no movement, hence the empty value in the middle.
  appendWorkRow(work, kReadTemp, kSubjectMonthFields, {QStringLiteral("期初"), QVariant(), opening});
  // Grouping by id as well as by name keeps two months with the same yf apart, and ordering by id
  // gives the sequence the running balance depends on.
  const transport::OpenResult months =
      server(2,
             QStringLiteral("select monthtable.yf as yf, sum(submonth.bymoney) as bymoney from monthtable "
                            "join submonth on submonth.monthid=monthtable.id join subject on subject.id=submonth.subjectid where ") +
                 s.term + QStringLiteral(" group by monthtable.id, monthtable.yf order by monthtable.id"),
             s.params);
  // Only the first row is examined: if all its values are empty, no month rows are written and the
  // table holds just 期初 and 本月.
  bool content = false;
  if (!months.rows.isEmpty())
    for (const QVariant& v : months.rows.first()) content = content || !emptyValue(v);
  // Each month adds its movement to the balance so far: an opening of 100 with movements 30 and
  // -10 gives the balances 130 and 120.
  double balance = opening;
  if (content) {
    for (int i = 0; i < months.rows.size(); ++i) {
      const double moved = numberAt(months, i, 1);
      balance += moved;
      appendWorkRow(work, kReadTemp, kSubjectMonthFields, {months.rows.at(i).value(0).toString(), moved, balance});
    }
  }
  // The closing balance is the caller's figure and not the loop's running balance, because for
  // profit and equity it is worked out from other classes.
  appendWorkRow(work, kReadTemp, kSubjectMonthFields, {QStringLiteral("本月"), monthMoved, monthBalance});
}

// Sums of one class's subjects (class containing the path).
Totals classTotals(const ServerRead& server, const QString& path) { return subjectTotals(server, {QStringLiteral("instr(subject.class, ?)>0"), {path}}); }

}  // namespace monthly

QList<WorkField> subjectMonthLayout() { return workFields(common::subjectMonthLayout()); }

QList<WorkField> goodsMonthLayout() { return workFields(common::goodsMonthLayout()); }

// Replaces the last two characters: 商品销售查询 becomes 商品销售每月比较查询. The min keeps chopped within its
// precondition when the kind is shorter than two characters.
QString monthlyDetailKind(const QString& queryKind) { return queryKind.chopped(std::min<qsizetype>(2, queryKind.size())) + QStringLiteral("每月比较查询"); }

// Condition for sales documents that are checked, not rolled back and not orders. The outer
// brackets around the or must stay, since callers append further and conditions. coalesce is
// needed because comparing a null ifrollback with 'true' would otherwise drop the row.
QString postedSalesTerm() {
  return QStringLiteral("(instr(maincheck.djtype, '销售')>0 or maincheck.djtype in ('零售单', '批发单')) and instr(maincheck.djtype, '订单')=0 "
                        "and maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true'");
}

// Fills the work table for one key and returns the caption and content for the header: the class
// path for a class key, otherwise the subject's name, which is empty when no subject matches.
SubjectHeader writeSubjectMonths(const ServerRead& server, db::Connection& work, const QString& key) {
  const monthly::Subjects s = monthly::chosenSubjects(key);
  const monthly::Totals t = monthly::subjectTotals(server, s);
  double moved = t.by, balance = t.lj;
  if (key == QStringLiteral("利润")) {
    // The profit of the open month is income less expense, whatever the profit subject holds yet.
    const monthly::Totals income = monthly::classTotals(server, QStringLiteral("/收入成果类"));
    const monthly::Totals expense = monthly::classTotals(server, QStringLiteral("/费用成本类"));
    // With income of 500 and expense of 300 in the month, 本月 shows 200; the accumulated balance is
    // formed the same way. The opening amount still comes from the profit subject itself.
    moved = income.by - expense.by;
    balance = income.lj - expense.lj;
  }
  monthly::writeMonthRows(server, work, s, t.qc, moved, balance);
  if (key.contains(QStringLiteral("类别")) && key != QStringLiteral("利润")) return {QStringLiteral("科目类别"), key.mid(2)};
  const transport::OpenResult name = server(2, QStringLiteral("select name from subject where ") + s.term + QStringLiteral(" order by id"), s.params);
  return {QStringLiteral("科目全名"), name.rows.isEmpty() ? QString() : name.rows.first().value(0).toString()};
}

// The opening and the past months come from the equity subjects, but 本月 is assets less
// liabilities: 900 against 400 gives 500.
void writeEquityMonths(const ServerRead& server, db::Connection& work) {
  const monthly::Subjects equity{QStringLiteral("instr(subject.class, ?)>0"), {QStringLiteral("/所有者权益类")}};
  const monthly::Totals t = monthly::subjectTotals(server, equity);
  const monthly::Totals assets = monthly::classTotals(server, QStringLiteral("/资产类"));
  const monthly::Totals liabilities = monthly::classTotals(server, QStringLiteral("/负债类"));
  monthly::writeMonthRows(server, work, equity, t.qc, assets.by - liabilities.by, assets.lj - liabilities.lj);
}

void writeGoodsMonths(const ServerRead& server, db::Connection& work, const QString& goodsId, const QString& categoryPath,
                      const QString& workDate) {
  createWorkTable(work, kReadTemp, goodsMonthLayout());
  const transport::OpenResult months = server(2, QStringLiteral("select yf, qsdate, zzdate from monthtable order by id"), {});
  // Both forms of the term hold exactly one ?, so the same three parameters fit whether one goods
  // id or a whole category is summed.
  const QString goodsTerm = categoryPath.isEmpty() ? QStringLiteral("goods.id=?") : QStringLiteral("instr(goods.class, ?)>0");
  const QVariant goodsValue = categoryPath.isEmpty() ? monthly::keyValue(goodsId) : QVariant(categoryPath);
  // There is no group by, so a month without sales still returns one row of nulls, which numberAt
  // turns into zeros.
  const QString sql = QStringLiteral("select sum(detailcheck.number) as number, sum(detailcheck.je) as je from maincheck "
                                     "join detailcheck on detailcheck.checkid=maincheck.id join goods on goods.id=detailcheck.goodsid "
                                     "where ") +
                      postedSalesTerm() + QStringLiteral(" and maincheck.rq>=? and maincheck.rq<=? and ") + goodsTerm;
  // Running totals across all months read, in id order: monthly numbers 5 and 3 give 5 and 8 in
  // ljxsnumber.
  double number = 0, money = 0;
  for (const QVariantList& m : months.rows) {
    // A missing date is replaced by the work date, so a month that has a start but no end is
    // summed up to that day. The row shows the replaced dates too.
    const QString start = m.value(1).toString().isEmpty() ? workDate : m.value(1).toString();
    const QString end = m.value(2).toString().isEmpty() ? workDate : m.value(2).toString();
    const transport::OpenResult sums = server(2, sql, {start, end, goodsValue});
    const double n = monthly::numberAt(sums, 0, 0), a = monthly::numberAt(sums, 0, 1);
    number += n;
    money += a;
    appendWorkRow(work, kReadTemp, monthly::kGoodsMonthFields, {m.value(0).toString(), start, end, n, number, a, money});
  }
}

}  // namespace query

namespace monthlyui {

// Looks up the client connection at each call instead of holding on to one.
query::ServerRead providerRead() {
  return [](int provider, const QString& sql, const QVariantList& params) { return client::connection().open(provider, sql, params); };
}

// The row's number column is filled: a data row.
bool onDataRow(const widgets::StringGrid& g) {
  // The last fixed column is taken as the number column; a grid without fixed columns gives -1 and
  // counts as having no data row. Row 0 holds the captions.
  const int row = g.row(), numberCol = g.fixedCols() - 1;
  return row >= 1 && numberCol >= 0 && !g.cell(numberCol, row).trimmed().isEmpty();
}

// Searches the caption row from the left and returns the first match, or -1, which callers must
// check before using it as a column.
int firstColumnContaining(const widgets::StringGrid& g, const QString& word) {
  for (int c = 0; c < g.colCount(); ++c)
    if (g.cell(c, 0).contains(word)) return c;
  return -1;
}

void showDetail(QWidget* parent, const QString& kind) {
  // A named local, so that it lives until exec has returned.
  const query::KeepFquery keep;
  TFqdetail w(parent);
  w.DetailKind = kind;
  // No condition tail is passed, as the rows have already been computed into the work table.
  w.DetailWhere.clear();
  w.exec();
}

// The condition rows of a detail kind shown in its header, by caption (letter case ignored).
struct HeaderRows {
  // Opens its own connection to the readset file. Its updates stay there after the window closes,
  // which is why the handlers turn renamed captions back before using them.
  explicit HeaderRows(const QString& kind) : kind_(kind), local_(TFquery::readsetPath()) {}
  std::vector<db::Row> rows() {
    return local_.query(QStringLiteral("select rowid as rid, cfname from readset where rname=? and setname='查询条件' and ifr='true' order by ord, rowid"),
                        {kind_});
  }
  void rename(const QString& from, const QString& to) {
    local_.exec(QStringLiteral("update readset set cfname=? where rname=? and setname='查询条件' and ifr='true' and lower(cfname)=lower(?)"),
                {to, kind_, from});
  }
  bool has(const QString& caption) {
    return local_.queryOne(QStringLiteral("select 1 from readset where rname=? and setname='查询条件' and ifr='true' and lower(cfname)=lower(?)"),
                           {kind_, caption})
        .has_value();
  }
  // Finds the row by its current caption, so any rename has to come first; without a matching row
  // nothing is written.
  void setContent(const QString& caption, const QString& content) {
    local_.exec(QStringLiteral("update readset set content=? where rname=? and setname='查询条件' and ifr='true' and lower(cfname)=lower(?)"),
                {content, kind_, caption});
  }
  void setContentOf(qint64 rid, const QString& content) { local_.exec(QStringLiteral("update readset set content=? where rowid=?"), {content, rid}); }

 private:
  QString kind_;
  db::Connection local_;
};

}  // namespace monthlyui

void query::AnalysisActions::MonthlyCompareClick() {
  widgets::StringGrid* g = q_.StringGrid1;
  if (!monthlyui::onDataRow(*g)) return;
  // Checked after the row test, so a click on a blank row stays silent instead of showing the
  // message.
  if (q_.TodayOnly) {
    ui::information(common::reply::kNoRight, &q_);
    return;
  }
  const int row = g->row();
  const QString key = g->cell(0, row).trimmed();
  const bool byCategory = q_.QueryMode.contains(QStringLiteral("按类"));
  QString categoryPath;
  const int categoryCol = monthlyui::firstColumnContaining(*g, QStringLiteral("类别"));
  // The tree node's path and the row's category cell are joined with a slash; without a category
  // column the path ends in that slash.
  if (byCategory) categoryPath = widgets::CategoryPath(q_.CategoryNode) + QLatin1Char('/') + (categoryCol >= 0 ? g->cell(categoryCol, row) : QString());
  const QString kind = query::monthlyDetailKind(q_.QueryKind);
  db::Connection& work = query::workTables();

  if (q_.QueryKind != QStringLiteral("商品销售查询")) {
    monthlyui::HeaderRows header(kind);
    // The caption of the last class comparison is turned back first.
    header.rename(QStringLiteral("科目类别"), QStringLiteral("科目全名"));
    // Placed after the rename, so the caption is restored even when the row has no key.
    if (key.isEmpty()) return;
    const query::SubjectHeader shown = query::writeSubjectMonths(monthlyui::providerRead(), work, key);
    // Must precede setContent, which looks for the caption returned in shown.
    if (shown.caption == QStringLiteral("科目类别")) header.rename(QStringLiteral("科目全名"), shown.caption);
    header.setContent(shown.caption, shown.content);
    monthlyui::showDetail(&q_, kind);
    query::dropWorkTables(work);
    return;
  }

  // By category the path identifies the goods, so an empty key is accepted there.
  if (!byCategory && key.isEmpty()) return;
  query::writeGoodsMonths(monthlyui::providerRead(), work, key, categoryPath, client::session()->WorkDate);
  monthlyui::HeaderRows header(kind);
  header.rename(QStringLiteral("商品类别"), QStringLiteral("商品全名"));
  // The caption changes only when the grid's category column is itself one of goods, judged by 商品
  // in its heading.
  if (byCategory && header.has(QStringLiteral("商品全名")) && categoryCol >= 0 && g->cell(categoryCol, 0).contains(QStringLiteral("商品")))
    header.rename(QStringLiteral("商品全名"), QStringLiteral("商品类别"));
  for (const db::Row& r : header.rows()) {
    // Cleared first, so a header row whose caption matches no grid column does not keep the value
    // of an earlier comparison.
    header.setContentOf(r.integer("rid"), QString());
    for (int c = 0; c < g->colCount(); ++c) {
      if (g->cell(c, 0) != r.text("cfname")) continue;
      const QString cell = g->cell(c, row);
      // A header value the row does not have: nothing to compare; readtemp goes with the window.
      if (cell.isEmpty()) return;
      header.setContentOf(r.integer("rid"), cell);
    }
  }
  // Runs after the loop because the loop may have cleared this row or given it the bare cell text;
  // the full path replaces that.
  if (byCategory) header.setContent(QStringLiteral("商品类别"), categoryPath);
  monthlyui::showDetail(&q_, kind);
  query::dropWorkTables(work);
}

// Needs no selected row, since the figures cover the equity class as a whole; for other query
// kinds the click does nothing.
void query::AnalysisActions::EquityMonthlyClick() {
  if (q_.QueryKind != QStringLiteral("资产负债表(平衡表)查询")) return;
  db::Connection& work = query::workTables();
  query::writeEquityMonths(monthlyui::providerRead(), work);
  const QString kind = query::monthlyDetailKind(q_.QueryKind);
  monthlyui::HeaderRows(kind).setContent(QStringLiteral("科目类别"), QStringLiteral("/所有者权益类"));
  monthlyui::showDetail(&q_, kind);
  query::dropWorkTables(work);
}
