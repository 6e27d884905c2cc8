/*
 * Builds the reconciliation statement of one customer row for a period and shows it in the detail
 * window. ReconcileClick takes the partner from the grid row, settles whether the statement is
 * receivable or payable, fills the readset conditions of that statement kind and asks for the
 * dates. statementOpening then gives the balance before the first day, and writeStatement passes
 * it to StatementWriter, which carries it from line to line into the readtemp work table. The
 * opening must therefore be known before the first line is written, and the work tables are
 * dropped only after the window has closed.
 */
#include "reconcile.h"

#include "client/dialogs/tfdialog.h"
#include "client/session/connection.h"
#include "client/query/celltext.h"
#include "client/query/tfqdetail.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/replies.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QHash>

#include <cmath>

namespace query {

// Named rather than anonymous: the client library is compiled in batches of files.
namespace reconcileparts {

enum class Side { None, Increase, Decrease };
// Decides how a document ends: the goods groups may get discount and settlement rows, None gets
// neither.
enum class Group { None, GoodsIn, GoodsOut };

// Grouped by the way the goods move, so a sales return stands with the purchases and a purchase
// return with the sales.
const QStringList kGoodsIn{"进货单", "借进转进货单", "销售退货单"};
const QStringList kGoodsOut{"进货退货单", "零售单", "批发单", "借转销售单"};

// Where a line amount goes on the statement; None: the type is not listed, its head values stand.
Side sideOf(const QString& type, bool receivable) {
  // The same movement falls on opposite sides of the two statements: a 零售单 raises a receivable and
  // lowers a payable, a 收款单 does the reverse.
  const bool in = kGoodsIn.contains(type) || type == QStringLiteral("收款单");
  const bool out = kGoodsOut.contains(type) || type == QStringLiteral("付款单");
  if (in) return receivable ? Side::Decrease : Side::Increase;
  if (out) return receivable ? Side::Increase : Side::Decrease;
  // The adjustment types are listed only on their own statement; an 应付款增加单 on a receivable
  // statement falls through to None.
  if (receivable && type == QStringLiteral("应收款减少单")) return Side::Decrease;
  if (receivable && type == QStringLiteral("应收款增加单")) return Side::Increase;
  if (!receivable && type == QStringLiteral("应付款增加单")) return Side::Increase;
  if (!receivable && type == QStringLiteral("应付款减少单")) return Side::Decrease;
  return Side::None;
}

Group groupOf(const QString& type) {
  if (kGoodsIn.contains(type)) return Group::GoodsIn;
  if (kGoodsOut.contains(type)) return Group::GoodsOut;
  return Group::None;
}

bool nullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }
// Null gives empty text, so a missing quantity or price stays blank instead of reading as 0.
QString valueText(const QVariant& v) {
  if (nullValue(v)) return {};
  if (v.typeId() == QMetaType::Double) return db::formatNumber(v.toDouble());
  return v.toString();
}

// Text that is a whole number within 64 bits is bound as an integer, "12" as 12; anything else,
// including empty text, is bound as the text itself.
QVariant boundKey(const QString& key) {
  bool whole = false;
  const qint64 id = key.toLongLong(&whole);
  return whole ? QVariant(id) : QVariant(key);
}

// The coalesce matters: a null ifrollback compared directly would give null and drop the document.
// Callers put their own "where" or "and" around this text.
const QString kPosted = QStringLiteral("maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true'");

}  // namespace reconcileparts

// The name serves both as the rname of the readset rows and as the DetailKind of the window, so
// the two must stay equal to what the definitions use.
QString statementKind(bool receivable, bool byCategory) {
  return QString(receivable ? QStringLiteral("应收") : QStringLiteral("应付")) +
         (byCategory ? QStringLiteral("对帐按类查询") : QStringLiteral("对帐查询"));
}

// Only the start of the class is tested, so subclasses count too. Any other class, including the
// empty one of a partner that was not found, makes the statement payable.
bool receivablePartner(const QString& partnerClass) {
  return partnerClass.startsWith(QStringLiteral("/零售客户")) || partnerClass.startsWith(QStringLiteral("/批发客户"));
}

QList<WorkField> statementLayout(bool byCategory) { return workFields(common::statementLayout(byCategory)); }

// The partner's initial balance plus the increases and minus the decreases of posted documents
// before the start: 1000 with 300 up and 200 down opens at 1100.
double statementOpening(const ServerRead& server, const Statement& s) {
  const QVariant key = reconcileparts::boundKey(s.partnerId);
  const transport::OpenResult q = server(
      2, QStringLiteral("select sum(") + (s.receivable ? QStringLiteral("qcysmoney") : QStringLiteral("qcyfmoney")) +
             QStringLiteral(") from customer where id=?"),
      {key});
  // Strictly before the start date, while the statement's lines begin on that date, so a document
  // of the first day is not counted twice.
  const transport::OpenResult moved = server(2,
                                             QStringLiteral("select sum(increase), sum(decrease) from maincheck where ") +
                                                 reconcileparts::kPosted +
                                                 QStringLiteral(" and maincheck.customerid=? and maincheck.rq<? group by customerid"),
                                             {key, s.start});
  const double opening = q.rows.isEmpty() ? 0 : q.rows.first().value(0).toDouble();
  // With "group by" a partner without earlier documents yields no row at all, not a row of nulls.
  if (moved.rows.isEmpty()) return opening;
  return opening + moved.rows.first().value(0).toDouble() - moved.rows.first().value(1).toDouble();
}

namespace {

// The statement's lines of the period: each document's head, or its goods lines (by category,
// summed by class and price), oldest first.
QString statementLinesSql(bool byCategory) {
  const QString goodsColumns = byCategory ? QStringLiteral("goods.class as goodsclass, sum(detailcheck.number) as number, "
                                                           "detailcheck.price as price, sum(detailcheck.je) as je")
                                          : QStringLiteral("goods.number as goodsnumber, goods.name as goodsname, detailcheck.number as number, "
                                                           "detailcheck.price as price, detailcheck.je as je");
  // The outer joins keep documents without goods lines as one row with null goods. The head
  // amounts come back on each line of a document, so they must not be added up over the lines.
  QString sql = QStringLiteral("select maincheck.id as id, maincheck.rq as rq, maincheck.number as djnumber, maincheck.djtype as djtype, ") +
                goodsColumns +
                QStringLiteral(", maincheck.sfmoney as sfmoney, maincheck.cjmoney as cjmoney, maincheck.increase as zjmoney, "
                               "maincheck.decrease as jsmoney from maincheck left outer join detailcheck on maincheck.id=detailcheck.checkid "
                               "left outer join goods on detailcheck.goodsid=goods.id where maincheck.djtype not in ('赠送单', '获赠单', "
                               "'借进单', '借进还出单', '借出单', '借出还回单') and instr(maincheck.djtype, '订单')=0 and ") +
                reconcileparts::kPosted + QStringLiteral(" and maincheck.customerid=? and maincheck.rq>=? and maincheck.rq<=?");
  // Both orders keep the lines of a document next to each other; StatementWriter relies on this,
  // since it closes a document as soon as the id changes.
  if (byCategory)
    sql += QStringLiteral(" group by maincheck.id, maincheck.rq, maincheck.number, maincheck.djtype, maincheck.sfmoney, maincheck.cjmoney, "
                          "maincheck.increase, maincheck.decrease, goods.class, detailcheck.price order by maincheck.rq, maincheck.id");
  else
    sql += QStringLiteral(" order by maincheck.rq, maincheck.id, detailcheck.id");
  return sql;
}

// Writes the statement into readtemp line by line with the running balance; a goods document ends
// with its discount and the amount settled with it.
class StatementWriter {
 public:
  // The statement and the result are held by reference and must outlive the writer. The running
  // balance starts at the opening.
  StatementWriter(db::Connection& work, const Statement& s, double opening, const transport::OpenResult& r)
      : work_(work), s_(s), r_(r), balance_(opening) {
    const ResultRowView head{r, 0};
    idF_ = head.index(QStringLiteral("id")), rqF_ = head.index(QStringLiteral("rq")), numberF_ = head.index(QStringLiteral("djnumber"));
    typeF_ = head.index(QStringLiteral("djtype")), goodsNumberF_ = head.index(QStringLiteral("goodsnumber"));
    goodsNameF_ = head.index(QStringLiteral("goodsname")), classF_ = head.index(QStringLiteral("goodsclass"));
    qtyF_ = head.index(QStringLiteral("number")), priceF_ = head.index(QStringLiteral("price")), jeF_ = head.index(QStringLiteral("je"));
    sfF_ = head.index(QStringLiteral("sfmoney")), cjF_ = head.index(QStringLiteral("cjmoney")), zjF_ = head.index(QStringLiteral("zjmoney"));
    jsF_ = head.index(QStringLiteral("jsmoney"));
    // The table and fields_ come from the same layout, so a value's place in a row matches its
    // column.
    createWorkTable(work, kReadTemp, statementLayout(s.byCategory));
    for (const WorkField& f : statementLayout(s.byCategory)) fields_ << f.name;
  }

  void writeAll() {
    for (int i = 0; i < r_.rows.size(); ++i) writeLine(ResultRowView{r_, i});
    // A change of id closes the earlier documents; the last one has no successor and is closed
    // here.
    endDocument();
  }

 private:
  // The field must be in the layout and the row sized to fields_: an unknown name gives index -1,
  // which is outside the row.
  void put(const QString& field, QVariantList& row, const QVariant& value) const { row[fields_.indexOf(field)] = value; }
  void append(QVariantList& row, double increase, double decrease);
  void endDocument();
  void writeLine(const ResultRowView& v);
  // A goods line's goods, price, quantity and amount into the row; answers the amount.
  double putGoods(QVariantList& row, const ResultRowView& v, const QString& type) const;

  db::Connection& work_;
  const Statement& s_;
  const transport::OpenResult& r_;
  int idF_, rqF_, numberF_, typeF_, goodsNumberF_, goodsNameF_, classF_, qtyF_, priceF_, jeF_, sfF_, cjF_, zjF_, jsF_;
  QStringList fields_;
  double balance_, goodsTotal_ = 0;
  // The document written last and what its end needs.
  qint64 open_ = 0;
  // True while a document is open. When false, the next line written is a document's first and
  // carries its date, type and number.
  bool any_ = false;
  QString openType_;
  double openDeal_ = 0, openSettled_ = 0;
};

// Each row passes through here, so the balance column follows the order of writing: 500 with 200
// up and 50 down leaves 650.
void StatementWriter::append(QVariantList& row, double increase, double decrease) {
  put(QStringLiteral("zjmoney"), row, increase);
  put(QStringLiteral("jsmoney"), row, decrease);
  balance_ = balance_ + increase - decrease;
  put(QStringLiteral("ljmoney"), row, balance_);
  appendWorkRow(work_, kReadTemp, fields_, row);
}

void StatementWriter::endDocument() {
  // Nothing is open at the start, after a close or when the lines so far were skipped, so a
  // repeated call writes nothing.
  if (!any_) return;
  any_ = false;
  const reconcileparts::Group group = reconcileparts::groupOf(openType_);
  if (group == reconcileparts::Group::None) return;
  // This is the column opposite to the goods lines. On a receivable statement the lines of a 零售单
  // are increases, so its discount and receipt are decreases.
  const bool intoIncrease = (group == reconcileparts::Group::GoodsIn) == s_.receivable;  // where both adjustments go
  // Lines of 60 and 50 with a deal amount of 100 give a discount of 10: the balance rises by 110,
  // then falls by 10. If 80 was settled with it, the next row leaves 20 of the document.
  const double discount = goodsTotal_ - openDeal_;
  // Sums of line amounts and the deal amount differ in the last binary places only when equal in cents.
  if (std::fabs(discount) > 0.0000001) {
    QVariantList row(fields_.size());
    put(QStringLiteral("id"), row, open_);
    put(QStringLiteral("djtype"), row, QStringLiteral("打折"));
    append(row, intoIncrease ? discount : 0, intoIncrease ? 0 : discount);
  }
  // A stored amount rather than a computed sum, so the exact comparison with zero is enough.
  if (openSettled_ != 0) {
    QVariantList row(fields_.size());
    put(QStringLiteral("id"), row, open_);
    put(QStringLiteral("djtype"), row, group == reconcileparts::Group::GoodsIn ? QStringLiteral("付款") : QStringLiteral("收款"));
    append(row, intoIncrease ? openSettled_ : 0, intoIncrease ? 0 : openSettled_);
  }
}

double StatementWriter::putGoods(QVariantList& row, const ResultRowView& v, const QString& type) const {
  if (s_.byCategory) {
    put(QStringLiteral("goodsclass"), row, v.text(classF_));
  } else {
    put(QStringLiteral("goodsnumber"), row, v.text(goodsNumberF_));
    put(QStringLiteral("goodsname"), row, v.text(goodsNameF_));
  }
  put(QStringLiteral("price"), row, reconcileparts::valueText(v.at(priceF_)));
  // A line stored as quantity -2 and amount -30 is shown as 2 and 30. The amount answered is
  // positive as well, because sideOf already puts returns in the opposite column. Null values stay
  // blank and count as 0.
  if (type.contains(QStringLiteral("退货"))) {
    // Returns are stored negative; the statement shows what came back.
    if (!reconcileparts::nullValue(v.at(qtyF_))) put(QStringLiteral("number"), row, db::formatNumber(-v.at(qtyF_).toDouble()));
    if (!reconcileparts::nullValue(v.at(jeF_))) put(QStringLiteral("je"), row, db::formatNumber(-v.at(jeF_).toDouble()));
    return -v.at(jeF_).toDouble();
  }
  put(QStringLiteral("number"), row, reconcileparts::valueText(v.at(qtyF_)));
  put(QStringLiteral("je"), row, reconcileparts::valueText(v.at(jeF_)));
  return v.at(jeF_).toDouble();
}

void StatementWriter::writeLine(const ResultRowView& v) {
  const qint64 id = v.at(idF_).toLongLong();
  // The previous document must be closed before this line is written, otherwise its discount and
  // settlement rows would land among the next document's lines.
  if (any_ && id != open_) endDocument();
  const double headIncrease = v.at(zjF_).toDouble(), headDecrease = v.at(jsF_).toDouble();
  // The head amounts are the same on each line of a document, so the whole document is skipped. It
  // is never opened and gets no closing rows either.
  if (headIncrease == 0 && headDecrease == 0 && !s_.showZero) return;
  QVariantList row(fields_.size());
  put(QStringLiteral("id"), row, id);
  const QString type = v.text(typeF_);
  // The goods total restarts with each document; it is compared with that document's deal amount
  // only.
  if (!any_) {
    put(QStringLiteral("rq"), row, v.text(rqF_));
    put(QStringLiteral("djtype"), row, type);
    put(QStringLiteral("djnumber"), row, v.text(numberF_));
    goodsTotal_ = 0;
  }
  double increase = headIncrease, decrease = headDecrease;
  const reconcileparts::Side side = reconcileparts::sideOf(type, s_.receivable);
  // Listed types take the line's own amount in place of the head amounts, which would otherwise be
  // repeated for each goods line.
  if (side != reconcileparts::Side::None) {
    const double amount = putGoods(row, v, type);
    increase = side == reconcileparts::Side::Increase ? amount : 0;
    decrease = side == reconcileparts::Side::Decrease ? amount : 0;
    goodsTotal_ += amount;
  }
  append(row, increase, decrease);
  // Kept for endDocument, which runs when the reader already stands on another document or past
  // the end.
  open_ = id;
  any_ = true;
  openType_ = type;
  openDeal_ = v.at(cjF_).toDouble();
  openSettled_ = v.at(sfF_).toDouble();
}

}  // namespace

// The values follow the order of the placeholders: partner, first day, last day. Both days are
// included.
void writeStatement(const ServerRead& server, db::Connection& work, const Statement& s, double opening) {
  const transport::OpenResult r = server(2, statementLinesSql(s.byCategory), {reconcileparts::boundKey(s.partnerId), s.start, s.end});
  StatementWriter(work, s, opening, r).writeAll();
}

}  // namespace query

namespace reconcileui {

// When several columns share the caption the last one wins. found is only ever set to true, so the
// caller must start it at false.
QString cellUnder(const widgets::StringGrid& g, const QString& caption, int row, bool* found) {
  QString out;
  for (int c = 0; c < g.colCount(); ++c)
    if (g.cell(c, 0) == caption) {
      out = g.cell(c, row);
      *found = true;
    }
  return out;
}

}  // namespace reconcileui

void query::AnalysisActions::ReconcileClick() {
  widgets::StringGrid* g = q_.StringGrid1;
  // The last fixed column must hold text for the row to count as a data row; the heading row and
  // blank rows end the click without effect.
  const int row = g->row(), numberCol = g->fixedCols() - 1;
  if (row < 1 || numberCol < 0 || g->cell(numberCol, row).trimmed().isEmpty()) return;
  // The first column holds the customer id used in the queries below.
  const QString key = g->cell(0, row).trimmed();
  if (key.isEmpty()) return;
  db::Connection local(q_.readsetPath());
  QHash<QString, QString> source;  // the 应收应付查询 conditions by caption, lower-cased
  for (const db::Row& r :
       local.query(QStringLiteral("select cfname, content from readset where rname='应收应付查询' and setname='查询条件' and ifr='true' order by ord")))
    source.insert(r.text("cfname").toLower(), r.text("content"));

  const query::ServerRead server = [](int provider, const QString& sql, const QVariantList& params) {
    return client::connection().open(provider, sql, params);
  };
  const transport::OpenResult partner =
      server(2, QStringLiteral("select name, class from customer where id=?"), {query::reconcileparts::boundKey(key)});
  const QString partnerName = partner.rows.isEmpty() ? QString() : partner.rows.first().value(0).toString();
  const bool receivable = query::receivablePartner(partner.rows.isEmpty() ? QString() : partner.rows.first().value(1).toString());
  // Tested before the first write, so a refused user leaves the stored conditions unchanged.
  if (!(receivable ? q_.CanQueryReceivable : q_.CanQueryPayable)) {
    ui::information(common::reply::kNoRight, &q_);
    return;
  }
  const bool byCategory = q_.ReconcileByCategory;
  const QString kind = query::statementKind(receivable, byCategory);

  // The rowid is read along because both update passes address exactly these rows by it.
  const std::vector<db::Row> rows = local.query(
      QStringLiteral("select rowid as rid, cfname from readset where rname=? and setname='查询条件' and ifr='true' order by ord, rowid"), {kind});
  for (const db::Row& r : rows) {
    const QString caption = r.text("cfname");
    // The value stored for 应收应付查询 is the fallback. A column of the clicked row with the same
    // caption overrides it, even with an empty cell, and a caption found in neither place is
    // cleared.
    QString content = source.value(caption.toLower());
    bool found = false;
    const QString cell = reconcileui::cellUnder(*g, caption, row, &found);
    if (found) content = cell;
    local.exec(QStringLiteral("update readset set content=? where rowid=?"), {content, r.integer("rid")});
  }

  QStringList dates;
  {
    const query::KeepFquery keep;
    TFdialog dialog(&q_);
    dialog.DialogKind = QStringLiteral("日期录入");
    dialog.exec();
    dates = dialog.Results;
  }
  // A dialog that answers fewer than two dates ends the click here; the conditions written above
  // stay stored.
  if (dates.size() < 2) return;
  query::Statement s;
  s.partnerId = key;
  s.receivable = receivable;
  s.byCategory = byCategory;
  s.showZero = q_.ShowZeroBalance;
  s.start = dates.at(0);
  s.end = dates.at(1);
  const double opening = query::statementOpening(server, s);
  // The second pass fills what was unknown before the dates were chosen: partner, opening balance
  // and period. Other captions keep the content of the first pass.
  for (const db::Row& r : rows) {
    const QString caption = r.text("cfname");
    QString content;
    if (caption == QStringLiteral("往来客商")) content = partnerName;
    else if (caption == QStringLiteral("此前应收余额") || caption == QStringLiteral("此前应付余额")) content = query::cutTwo(query::floatText(opening));
    else if (caption == QStringLiteral("起始日期")) content = s.start;
    else if (caption == QStringLiteral("终止日期")) content = s.end;
    else continue;
    local.exec(QStringLiteral("update readset set content=? where rowid=?"), {content, r.integer("rid")});
  }
  db::Connection& work = query::workTables();
  query::writeStatement(server, work, s, opening);
  {
    const query::KeepFquery keep;
    TFqdetail w(&q_);
    w.DetailKind = kind;
    w.DetailWhere.clear();
    w.exec();
  }
  // The window runs modally, so the tables last for as long as it is open and are gone before the
  // next statement creates them again.
  query::dropWorkTables(work);
}
