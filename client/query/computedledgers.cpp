/*
 * Computes ledgers with a running balance for stock, accounts and partners, and a day-by-day
 * sign-in sheet. For a ledger the opening function adds the movements before the start date to the
 * stored opening figure, and the fill function carries that balance through the period's rows into
 * the work table kReadTemp. The caller passes the opening from one to the other and needs
 * createLedgerTable to have run before a ledger is filled; the sign-in sheet creates its table
 * itself. A scope without a usable key gives a zero opening and no rows.
 */
#include "client/query/computedledgers.h"

#include "client/query/celltext.h"
#include "client/query/querysql.h"
#include "common/worklayouts.h"

#include <QDate>
#include <QRegularExpression>

namespace query {

namespace {

// Posted and not reversed, as the shipped definitions write it: a reversal marks the document and
// appends a red copy, both posted and marked.
const QString kLedgerPosted = QStringLiteral(" and maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true'");
const QString kLensClass = QStringLiteral("(goods.class like '/镜片%' or goods.class like '/隐形眼镜%')");
// The opposite of kLensClass for a class that is set. The two have to change together, or
// storeRouting would give a line to two stores or to none.
const QString kNotLensClass = QStringLiteral("(goods.class not like '/镜片%' and goods.class not like '/隐形眼镜%')");

// The names come out in layout order, and the value lists handed to appendWorkRow below are
// written in that same order. A column added to a layout needs its value at the same place there.
QStringList fieldNames(const QList<common::WorkColumn>& layout) {
  QStringList out;
  for (const common::WorkColumn& c : layout) out << c.name;
  return out;
}

// The first row's field as a number; no row or NULL reads 0.
double firstNumber(const transport::OpenResult& r, const QString& name) {
  if (r.rows.isEmpty()) return 0;
  return ResultRowView{r, 0}.number(name);
}

// The line's store routing: its receiving and sending store, except that lens and contact-lens
// lines of a document with a lens store belong to the lens store only.
QString storeRouting(const QString& store) {
  // Without a store name the term still ties store to the document, so the join yields one row per
  // store concerned. A transfer from store A to store B appears twice, once with each store, which
  // is why the sides are told apart later.
  if (store.isEmpty())
    return QStringLiteral(" and (((maincheck.jhstoreid=store.id or maincheck.chstoreid=store.id) and (maincheck.jpstoreid is null or "
                          "maincheck.jpstoreid=0 or ") +
           kNotLensClass + QStringLiteral(")) or (maincheck.jpstoreid=store.id and (maincheck.jpstoreid>0 and ") + kLensClass +
           QStringLiteral(")))");
  const QString name = literal(store);
  // The same routing narrowed to one store by name. The name is repeated in each branch, so no
  // branch can bring in the row of another store.
  return QStringLiteral(" and ((((maincheck.jhstoreid=store.id and store.name=") + name +
         QStringLiteral(") or (maincheck.chstoreid=store.id and store.name=") + name +
         QStringLiteral(")) and (maincheck.jpstoreid is null or maincheck.jpstoreid=0 or ") + kNotLensClass +
         QStringLiteral(")) or ((maincheck.jpstoreid=store.id and store.name=") + name +
         QStringLiteral(") and (maincheck.jpstoreid>0 and ") + kLensClass + QStringLiteral(")))");
}

QString periodTerm(const QString& start, const QString& end) {
  // Both ends are included. The openings take dates strictly before the start, so the documents of
  // the first day count once, in the period.
  return QStringLiteral(" and maincheck.rq>=") + literal(start) + QStringLiteral(" and maincheck.rq<=") + literal(end);
}

// Transfers and assembly count each side at its own store only.
bool sidesByStore(const QString& djtype) {
  // Matching on a part of the name covers 同价调拨单 as well as 变价调拨单. The byStore text in
  // stockBeforeSql states the same rule in SQL and has to follow any change here.
  return djtype.contains(QStringLiteral("调拨单")) || djtype == QStringLiteral("拆装/生产单");
}

}  // namespace

// Decides whether an id may be joined to a statement without quotes, so nothing but an optional
// minus sign and digits passes. Eighteen digits always fit a signed 64-bit integer. Surrounding
// blanks are accepted, and the callers trim them before use.
bool isWholeNumber(const QString& text) {
  static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}\\z"));
  return whole.match(text.trimmed()).hasMatch();
}

void createLedgerTable(db::Connection& work, const QString& detailKind) {
  // The kind picks the layout, so it has to be the one whose fill function runs next; otherwise
  // the field names of the appended rows would not match the table.
  createWorkTable(work, kReadTemp, workFields(common::workLayoutOf(detailKind)));
}

// A category path takes precedence over a goods id. An empty result means that nothing is chosen,
// and stockOpening and fillStockLedger stop on it rather than sum over all goods.
QString goodsTerm(const StockScope& s) {
  if (!s.categoryPath.isEmpty())
    return QStringLiteral(" and (goods.class=") + literal(s.categoryPath) + QStringLiteral(" or goods.class like ") +
           literal(QStringLiteral("%") + s.categoryPath + QStringLiteral("/%")) + QLatin1Char(')');
  if (!isWholeNumber(s.goodsId)) return {};
  return QStringLiteral(" and goods.id=") + s.goodsId.trimmed();
}

QString stockOpeningSql(const StockScope& s) {
  QString sql = QStringLiteral("select sum(qckcnumber) as qckcnumber,sum(qckcmoney) as qckcmoney from storegoods,store,goods where "
                               "storegoods.storeid=store.id and storegoods.goodsid=goods.id");
  // Without a store name the opening stock of all stores is summed.
  if (!s.store.isEmpty()) sql += QStringLiteral(" and store.name=") + literal(s.store);
  return sql + goodsTerm(s);
}

QString stockBeforeSql(const StockScope& s) {
  // The same rows the period lists, each side counted as the period's rows count it.
  const QString byStore = QStringLiteral("(maincheck.djtype like '%调拨单%' or maincheck.djtype='拆装/生产单')");
  // For transfers and assembly a side counts only in the join row of its own store. With 5 pieces
  // moved from A to B and both quantities filled in, A's row gives 0 in and 5 out and B's row 5 in
  // and 0 out, so over both stores the stock is unchanged. The coalesce turns a missing store into
  // 0, since a comparison with NULL would not be true and the side would be counted.
  return QStringLiteral("select sum(case when ") + byStore +
         QStringLiteral(" and coalesce(maincheck.jhstoreid,0)<>store.id then 0 else coalesce(detailcheck.rknumber,0) end) as rknumber,"
                        "sum(case when ") +
         byStore +
         QStringLiteral(" and coalesce(maincheck.jhstoreid,0)<>store.id then 0 else coalesce(detailcheck.rkmoney,0) end) as rkmoney,"
                        "sum(case when ") +
         byStore +
         QStringLiteral(" and coalesce(maincheck.chstoreid,0)<>store.id then 0 else coalesce(detailcheck.cknumber,0) end) as cknumber,"
                        "sum(case when ") +
         byStore +
         QStringLiteral(" and coalesce(maincheck.chstoreid,0)<>store.id then 0 else coalesce(detailcheck.ckmoney,0) end) as ckmoney"
                        " from maincheck,detailcheck,store,goods where maincheck.id=detailcheck.checkid and detailcheck.goodsid=goods.id") +
         storeRouting(s.store) + goodsTerm(s) + QStringLiteral(" and maincheck.rq<") + literal(s.start) + kLedgerPosted;
}

QString stockPeriodSql(const StockScope& s) {
  // The store ids of both sides are selected next to the joined store's id so that fillStockLedger
  // can tell which side a row stands for.
  return QStringLiteral("select maincheck.jhstoreid,maincheck.chstoreid,store.id as storeid,maincheck.id as id,maincheck.rq,"
                        "maincheck.djtype,store.name as storename,maincheck.number,maincheck.description,detailcheck.rknumber,"
                        "detailcheck.rkmoney,detailcheck.cknumber,detailcheck.ckmoney from maincheck,detailcheck,store,goods where "
                        "maincheck.id=detailcheck.checkid and detailcheck.goodsid=goods.id") +
         storeRouting(s.store) + goodsTerm(s) + periodTerm(s.start, s.end) + kLedgerPosted +
         QStringLiteral(" order by maincheck.rq,maincheck.id");
}

StockOpening stockOpening(const ServerRead& server, const StockScope& s) {
  StockOpening o;
  if (goodsTerm(s).isEmpty()) return o;
  const transport::OpenResult stock = server(2, stockOpeningSql(s), {});
  const transport::OpenResult before = server(2, stockBeforeSql(s), {});
  // Stored opening plus receipts minus issues before the start: 10 in storegoods, 5 received and 3
  // issued give 12. With no earlier movements the sums are NULL and read as 0.
  o.quantity = firstNumber(stock, QStringLiteral("qckcnumber")) + firstNumber(before, QStringLiteral("rknumber")) -
               firstNumber(before, QStringLiteral("cknumber"));
  o.amount = firstNumber(stock, QStringLiteral("qckcmoney")) + firstNumber(before, QStringLiteral("rkmoney")) -
             firstNumber(before, QStringLiteral("ckmoney"));
  return o;
}

void fillStockLedger(const ServerRead& server, db::Connection& work, const StockScope& s, const StockOpening& opening) {
  if (goodsTerm(s).isEmpty()) return;
  const transport::OpenResult rows = server(1, stockPeriodSql(s), {});
  const QStringList fields = fieldNames(common::stockLedgerLayout());
  // The balance starts from the opening passed in and changes row by row, so the order by date and
  // document id in stockPeriodSql is part of the result.
  double quantity = opening.quantity, amount = opening.amount;
  db::Transaction t(work);
  for (int i = 0; i < rows.rows.size(); ++i) {
    const ResultRowView r{rows, i};
    const double rkn = r.number(QStringLiteral("rknumber")), rkm = r.number(QStringLiteral("rkmoney"));
    const double ckn = r.number(QStringLiteral("cknumber")), ckm = r.number(QStringLiteral("ckmoney"));
    // A line without any quantity or amount moves nothing and is left out of the ledger.
    if (rkn == 0 && rkm == 0 && ckn == 0 && ckm == 0) continue;
    const QString djtype = r.textOf(QStringLiteral("djtype"));
    // For ordinary documents a side is present as soon as its quantity or its amount is not zero,
    // so a line that changes only the amount still shows.
    bool in = rkn != 0 || rkm != 0, out = ckn != 0 || ckm != 0;
    // Here the store decides, not the figures. Starting at 12, a transfer of 5 lowers the balance
    // to 7 in the sending store's row and raises it back to 12 in the receiving store's row when
    // both are listed.
    if (sidesByStore(djtype)) {
      const QString store = r.textOf(QStringLiteral("storeid"));
      in = store == r.textOf(QStringLiteral("jhstoreid"));
      out = store == r.textOf(QStringLiteral("chstoreid"));
    }
    if (in) {
      quantity += rkn;
      amount += rkm;
    }
    if (out) {
      quantity -= ckn;
      amount -= ckm;
    }
    // A side that does not count is written as an empty value, not as 0, and the two balances
    // after this row close the list.
    appendWorkRow(work, kReadTemp, fields,
                  {r.at(r.index(QStringLiteral("id"))), r.textOf(QStringLiteral("rq")), djtype, r.textOf(QStringLiteral("number")),
                   r.textOf(QStringLiteral("description")), r.textOf(QStringLiteral("storename")), in ? QVariant(rkn) : QVariant(),
                   in ? QVariant(rkm) : QVariant(), out ? QVariant(ckn) : QVariant(), out ? QVariant(ckm) : QVariant(), quantity, amount});
  }
  t.commit();
}

// The key is either 类别 followed by a category path or a subject id. whereForm chooses the leading
// word, depending on whether the statement already has a condition. Any other key gives an empty
// text, which the callers take as no account chosen.
QString accountTerm(const QString& key, bool whereForm) {
  const QString lead = whereForm ? QStringLiteral(" where ") : QStringLiteral(" and ");
  if (key.contains(QStringLiteral("类别"))) {
    // Drops the two characters of 类别, so 类别/费用 becomes /费用. The marker has to stand at the start
    // of the key for the path to come out whole.
    const QString path = key.mid(2);
    return lead + QStringLiteral("(subject.class=") + literal(path) + QStringLiteral(" or subject.class like ") +
           literal(QStringLiteral("%") + path + QStringLiteral("/%")) + QLatin1Char(')');
  }
  if (!isWholeNumber(key)) return {};
  return lead + QStringLiteral("subject.id=") + key.trimmed();
}

namespace {

// A document counts for both its stores; a 变价调拨单 or 拆装/生产单 for its receiving store only.
QString accountStoreTerm(const QString& store) {
  // The term reads columns of store, so a statement using it must also name that table in its from
  // list. Sending and receiving store are alternatives within one join row, so a document with the
  // same store on both sides is not doubled.
  return QStringLiteral(" and (((maincheck.chstoreid=store.id or maincheck.jhstoreid=store.id) and maincheck.djtype<>'变价调拨单' and "
                        "maincheck.djtype<>'拆装/生产单') or ((maincheck.djtype='变价调拨单' or maincheck.djtype='拆装/生产单') and "
                        "maincheck.jhstoreid=store.id)) and store.name=") +
         literal(store);
}

}  // namespace

double accountOpening(const ServerRead& server, const AccountScope& s) {
  const QString term = accountTerm(s.key, false);
  if (term.isEmpty()) return 0;
  // The opening figures belong to the subjects, not to a store, so this part stays the same
  // whatever store is chosen.
  const transport::OpenResult opening = server(2, QStringLiteral("select sum(qcmoney) as qcmoney from subject") + accountTerm(s.key, true), {});
  QString sql = QStringLiteral("select sum(subchange.zjmoney) as zjmoney,sum(subchange.jsmoney) as jsmoney from subchange,maincheck,subject");
  // The store table joins only together with its term; without a condition on it each movement
  // would be repeated once per store.
  if (!s.store.isEmpty()) sql += QStringLiteral(",store");
  sql += QStringLiteral(" where maincheck.id=subchange.checkid and subchange.subjectid=subject.id and maincheck.rq<") + literal(s.start);
  if (!s.store.isEmpty()) sql += accountStoreTerm(s.store);
  const transport::OpenResult before = server(2, sql + term, {});
  // An opening of 1000 with 300 added and 120 taken off before the start gives 1180.
  return firstNumber(opening, QStringLiteral("qcmoney")) + firstNumber(before, QStringLiteral("zjmoney")) -
         firstNumber(before, QStringLiteral("jsmoney"));
}

void fillAccountLedger(const ServerRead& server, db::Connection& work, const AccountScope& s, double opening) {
  const QString term = accountTerm(s.key, false);
  if (term.isEmpty()) return;
  QString sql = QStringLiteral("select maincheck.id as id,maincheck.rq,maincheck.djtype,subject.name as subjectname,maincheck.number,"
                               "maincheck.description,subchange.zjmoney,subchange.jsmoney from maincheck,subchange,subject");
  if (!s.store.isEmpty()) sql += QStringLiteral(",store");
  sql += QStringLiteral(" where maincheck.id=subchange.checkid and subchange.subjectid=subject.id") + periodTerm(s.start, s.end);
  if (!s.store.isEmpty()) sql += accountStoreTerm(s.store);
  // The document id breaks ties within a day, so documents of one date keep a fixed order and
  // their running balances can be repeated.
  sql += term + QStringLiteral(" order by maincheck.rq,maincheck.id");
  const transport::OpenResult rows = server(1, sql, {});
  const QStringList fields = fieldNames(common::accountLedgerLayout());
  double balance = opening;
  db::Transaction t(work);
  for (int i = 0; i < rows.rows.size(); ++i) {
    const ResultRowView r{rows, i};
    const double zj = r.number(QStringLiteral("zjmoney")), js = r.number(QStringLiteral("jsmoney"));
    balance += zj - js;
    // The two amounts are passed on as read, so a NULL stays empty in the ledger although it
    // counted as 0 in the balance.
    appendWorkRow(work, kReadTemp, fields,
                  {r.at(r.index(QStringLiteral("id"))), r.textOf(QStringLiteral("rq")), r.textOf(QStringLiteral("djtype")),
                   r.textOf(QStringLiteral("number")), r.textOf(QStringLiteral("subjectname")), r.textOf(QStringLiteral("description")),
                   r.at(r.index(QStringLiteral("zjmoney"))), r.at(r.index(QStringLiteral("jsmoney"))), balance});
  }
  t.commit();
}

double partnerOpening(const ServerRead& server, const PartnerScope& s) {
  if (!isWholeNumber(s.partnerId)) return 0;
  const QString id = s.partnerId.trimmed();
  // The field name serves as column and as alias in the statement and again for reading the
  // result, so the receivable and the payable side share one path.
  const QString field = s.receivable ? QStringLiteral("qcysmoney") : QStringLiteral("qcyfmoney");
  const transport::OpenResult opening =
      server(2, QStringLiteral("select sum(%1) as %1 from customer where id=").arg(field) + id, {});
  // Because of the group by, a partner without earlier documents gives no row at all; firstNumber
  // turns that into 0.
  const transport::OpenResult before =
      server(2, QStringLiteral("select sum(increase) as zjmoney,sum(decrease) as jsmoney from maincheck where maincheck.ifcheck='true' and "
                               "coalesce(maincheck.ifrollback,'')<>'true' and maincheck.customerid=") +
                    id + QStringLiteral(" and maincheck.rq<") + literal(s.start) + QStringLiteral(" group by maincheck.customerid"),
             {});
  return firstNumber(opening, field) + firstNumber(before, QStringLiteral("zjmoney")) - firstNumber(before, QStringLiteral("jsmoney"));
}

void fillPartnerLedger(const ServerRead& server, db::Connection& work, const PartnerScope& s, double opening) {
  if (!isWholeNumber(s.partnerId)) return;
  const QString sql =
      QStringLiteral("select id,rq,djtype,number,ddbh,maincheck.description,zy,increase,decrease,cjmoney,sfmoney from maincheck where "
                     "djtype<>'赠送单' and djtype<>'获赠单' and djtype<>'借进单' and djtype<>'借进还出单' and djtype not like '%订单%' and "
                     "djtype<>'借出单' and djtype<>'借出还回单' and customerid=") +
      s.partnerId.trimmed() + QStringLiteral(" and rq>=") + literal(s.start) + QStringLiteral(" and rq<=") + literal(s.end) +
      kLedgerPosted + QStringLiteral(" order by rq,id");
  const transport::OpenResult rows = server(1, sql, {});
  const QStringList fields = fieldNames(common::partnerLedgerLayout());
  double balance = opening;
  db::Transaction t(work);
  for (int i = 0; i < rows.rows.size(); ++i) {
    const ResultRowView r{rows, i};
    const double increase = r.number(QStringLiteral("increase")), decrease = r.number(QStringLiteral("decrease"));
    const bool zero = increase == 0 && decrease == 0;
    // Documents that leave the partner's balance alone are listed only on request.
    if (zero && !s.showZeroDocuments) continue;
    const QString djtype = r.textOf(QStringLiteral("djtype"));
    double zj = increase, js = decrease;
    if (zero) {
      // Paid at once: the deal and the payment, the return's the other way round.
      const double deal = r.number(QStringLiteral("cjmoney")), paid = r.number(QStringLiteral("sfmoney"));
      // A sale with 80 for the deal and 80 paid shows 80 on both sides and leaves the balance as
      // it was. For a return type the two figures change places.
      zj = djtype.contains(QStringLiteral("退货")) ? paid : deal;
      js = djtype.contains(QStringLiteral("退货")) ? deal : paid;
    }
    balance += zj - js;
    appendWorkRow(work, kReadTemp, fields,
                  {r.at(r.index(QStringLiteral("id"))), r.textOf(QStringLiteral("rq")), djtype, r.textOf(QStringLiteral("number")),
                   r.textOf(QStringLiteral("ddbh")), r.textOf(QStringLiteral("description")), r.textOf(QStringLiteral("zy")), zj, js,
                   balance});
  }
  t.commit();
}

QString weekdayName(const QString& date) {
  static const QStringList names{"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
  const QDate d = QDate::fromString(date.trimmed(), QStringLiteral("yyyy-MM-dd"));
  // dayOfWeek counts from 1 for Monday to 7 for Sunday, hence the minus one. A text that is no
  // date in this form gives an empty name.
  return d.isValid() ? names.at(d.dayOfWeek() - 1) : QString();
}

void fillSignInDetail(const ServerRead& server, db::Connection& work, const QString& employeeId, const QString& from,
                      const QString& to) {
  // Created before the id is checked, so that an unusable id leaves an empty table and not the
  // rows of an earlier run.
  createLedgerTable(work, QStringLiteral("职员签到明细查询"));
  if (!isWholeNumber(employeeId)) return;
  // The id orders events of one date, so that of two with one label the later kept wins.
  const transport::OpenResult events =
      server(1, QStringLiteral("select * from timebook where rq>=") + literal(from) + QStringLiteral(" and rq<=") + literal(to) +
                    QStringLiteral(" and employeeid=") + employeeId.trimmed() + QStringLiteral(" order by rq,id"),
             {});
  // The position of a label is the position of its column after the first three cells, so this
  // order has to follow the sign-in layout.
  static const QStringList labels{"上午上班", "上午下班", "下午上班", "下午下班", "晚上上班", "晚上下班"};
  const QStringList fields = fieldNames(common::signInLayout());
  db::Transaction t(work);
  QString date;
  QVariantList row;
  // Writes the day gathered so far. An empty date means that no day has been started, so the first
  // call adds nothing.
  auto save = [&] {
    if (!date.isEmpty()) appendWorkRow(work, kReadTemp, fields, row);
  };
  for (int i = 0; i < events.rows.size(); ++i) {
    const ResultRowView e{events, i};
    const QString rq = e.textOf(QStringLiteral("rq"));
    // The test for an empty date makes the first event start a row even if its own date is empty;
    // otherwise the cells below would be set in an empty list.
    if (rq != date || date.isEmpty()) {
      save();
      date = rq;
      // Nine cells: an empty first one, the date, the weekday and one for each of the six events.
      // An event that did not take place stays empty.
      row = QVariantList{QVariant(), rq, weekdayName(rq), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
    }
    const qsizetype at = labels.indexOf(e.textOf(QStringLiteral("bsmc")));
    // 下午上班 has index 2 and goes to cell 5. An unknown label fills no cell, but its day still gets
    // a row.
    if (at >= 0) row[3 + int(at)] = e.textOf(QStringLiteral("qdtime"));
  }
  // The loop writes a day only when the next one begins, so the last day has to be written here.
  save();
  t.commit();
}

}  // namespace query
