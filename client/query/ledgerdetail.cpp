// 明细帐, 签到明细 and 盘盈盘亏 of a result row: the detail kind, its header carried over from the
// source definition and the row, the computed ledgers or the condition tail, the detail window.
#include "client/query/ledgerdetail.h"
#include "client/session/connection.h"

#include "client/dialogs/tfdialog.h"
#include "client/query/busywindow.h"
#include "client/query/celltext.h"
#include "client/query/computedledgers.h"
#include "client/query/customtab.h"
#include "client/query/headerrows.h"
#include "client/query/querysql.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfqdetail.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QTreeWidgetItem>

namespace query {

namespace {

// resolveDetailKind and readOpening compare with the receivable kind's text written out again, so
// a change here has to be made there as well.
const QString kReceivableDetail = QStringLiteral("应收明细查询");
const QString kPayableDetail = QStringLiteral("应付明细查询");

const QStringList& goodsTailKinds() {
  static const QStringList kinds{"进货查询",     "商品销售查询", "同价调拨查询",   "变价调拨查询", "报损查询",
                                 "报溢查询",     "赠送查询",     "获赠查询",       "借进查询",     "借进还出查询",
                                 "借进转进货查询", "借出查询",   "借出还回查询",   "借转商品销售查询", "商品调价查询",
                                 "拆装/生产查询"};
  return kinds;
}

bool byCategory(const QString& mode) { return mode.contains(QStringLiteral("按类")); }

// The category term of a table: the category itself and every category below it.
QString pathTerm(const QString& table, const QString& path) {
  // The slash before the last % keeps neighbours with a longer name out: for /商品/镜架 the term takes
  // /商品/镜架/金属 but not /商品/镜架配件.
  return QStringLiteral("(") + table + QStringLiteral(".class=") + literal(path) + QStringLiteral(" or ") + table +
         QStringLiteral(".class like ") + literal(QStringLiteral("%") + path + QStringLiteral("/%")) + QLatin1Char(')');
}

}  // namespace

// Decides how the detail gets its data. Stock, Account and Partner are ledgers computed for a
// period the user gives, SignIn is filled from the window's attendance dates, and None reads
// through a condition tail.
LedgerGroup ledgerGroup(const QString& kind) {
  if (kind == QStringLiteral("库存查询") || kind == QStringLiteral("进销存变动表")) return LedgerGroup::Stock;
  static const QStringList accounts{"现金银行查询", "经营情况查询", "费用支出查询", "其它收入查询", "固定资产查询", "资产负债表(树形表)查询"};
  if (accounts.contains(kind)) return LedgerGroup::Account;
  if (kind == QStringLiteral("应收应付查询")) return LedgerGroup::Partner;
  if (kind == QStringLiteral("迟到早退查询")) return LedgerGroup::SignIn;
  return LedgerGroup::None;
}

// Most names come from replacing the last two characters: 库存查询 becomes 库存明细查询, and 职员回款统计 becomes
// 职员回款明细查询. A partner whose class starts with neither of the two customer paths, an empty class
// included, counts as payable.
QString ledgerDetailKind(const QString& kind, const QString& partnerClass) {
  if (kind == QStringLiteral("迟到早退查询")) return QStringLiteral("职员签到明细查询");
  if (kind == QStringLiteral("应收应付查询"))
    return partnerClass.startsWith(QStringLiteral("/零售客户")) || partnerClass.startsWith(QStringLiteral("/批发客户")) ? kReceivableDetail
                                                                                                                      : kPayableDetail;
  if (kind == QStringLiteral("库存盘点")) return QStringLiteral("盘盈盘亏");
  // This name does not end in a two-character suffix to cut, so the whole of it is kept.
  if (kind == QStringLiteral("进销存变动表")) return kind + QStringLiteral("明细查询");
  return kind.left(kind.size() - 2) + QStringLiteral("明细查询");
}

// The definition whose condition values fill the detail's header. A custom mode has a definition
// of its own, and only 进销存变动表 is named here directly instead of through customDefinitionName.
QString ledgerSourceDefinition(const QString& kind, const QString& mode) {
  if (!mode.contains(QStringLiteral("自定义"))) return kind;
  if (kind == QStringLiteral("进销存变动表")) return kind + QStringLiteral("自定义查询");
  return customDefinitionName(kind);
}

// A detail counts as present once the readset has at least one result column for it. For the
// partner kind either of its two details is enough, because which one opens is known only when a
// row is chosen.
bool ledgerDetailShips(const QString& kind, const QString& readsetPath) {
  QStringList kinds{ledgerDetailKind(kind)};
  if (kind == QStringLiteral("应收应付查询")) kinds = QStringList{kReceivableDetail, kPayableDetail};
  db::Connection local(readsetPath, db::OpenMode::ReadOnly);
  for (const QString& d : kinds)
    if (local.queryOne(QStringLiteral("select 1 from readset where rname=? and setname='查询结果' limit 1"), {d})) return true;
  return false;
}

// Goes through the kinds from the special to the general; a kind that no branch claims gets the
// statement's own tail. Keys are put into the SQL as bare numbers, so each branch that uses one
// tests it first and answers nothing when it is not whole.
std::optional<QString> ledgerDetailWhere(const LedgerTailInput& in) {
  const QString& kind = in.kind;
  const bool category = byCategory(in.mode);
  QString where = conditionPart(in.currentSql);
  // From the first LEFT join on, the joins and the WHERE are kept together; otherwise only the
  // condition part is used.
  if (const qsizetype left = topLevelWord(in.currentSql, QStringLiteral("left")); left >= 0) where = in.currentSql.mid(left);
  where = rightToLeft(where);

  const QString key = in.key.trimmed();
  // Adds the term to the shared tail and returns it: the column goods.id with the key 35 appends
  // goods.id=35.
  auto keyed = [&](const QString& column) -> std::optional<QString> {
    if (!isWholeNumber(key)) return std::nullopt;
    appendTerm(where, column + QLatin1Char('=') + key);
    return where;
  };
  // Starts again from the condition part instead of the joined tail, and looks at no key, because
  // the detail covers the counted rows that differ and not one row. The order by is added last,
  // after the conditions.
  if (kind == QStringLiteral("库存盘点")) {
    QString tail = conditionPart(in.currentSql);
    appendTerm(tail, QStringLiteral("storegoods.ifcheck='√' and storegoods.reallynumber<>storegoods.pdnumber"));
    return tail + QStringLiteral(" order by goods.name");
  }
  // The key is the employee here, and the customer is tied to the document; the next branch has it
  // the other way round.
  if (kind == QStringLiteral("职员回款统计")) {
    if (!isWholeNumber(key)) return std::nullopt;
    appendTerm(where, QStringLiteral("maincheck.sfmoney>0 and maincheck.customerid=customer.id and employee.id=") + key);
    return where;
  }
  if (kind == QStringLiteral("客户回款统计")) {
    if (!isWholeNumber(key)) return std::nullopt;
    appendTerm(where, QStringLiteral("maincheck.sfmoney>0 and maincheck.agentid=employee.id and customer.id=") + key);
    return where;
  }
  // Only the customer is fixed; no employee is tied in, unlike in the two branches above.
  if (kind == QStringLiteral("供货商收款统计")) {
    if (!isWholeNumber(key)) return std::nullopt;
    appendTerm(where, QStringLiteral("maincheck.sfmoney>0 and customer.id=") + key);
    return where;
  }
  // Built from nothing instead of from the current statement, with partner and goods found by name
  // and the document types listed. Both dates are included, and the documents must have ifcheck
  // true and no rollback mark.
  if (kind == QStringLiteral("借进商品查询") || kind == QStringLiteral("借出商品查询")) {
    const QString types = kind == QStringLiteral("借进商品查询")
                              ? QStringLiteral(" and (maincheck.djtype='借进单' or maincheck.djtype='借进还出单' or maincheck.djtype='借进转进货单')")
                              : QStringLiteral(" and (maincheck.djtype='借出单' or maincheck.djtype='借出还回单' or maincheck.djtype='借转销售单')");
    return QStringLiteral("where maincheck.id=detailcheck.checkid and detailcheck.goodsid=goods.id and maincheck.customerid=customer.id") +
           QStringLiteral(" and customer.name=") + literal(in.partnerName) + QStringLiteral(" and goods.name=") + literal(in.goodsName) + types +
           QStringLiteral(" and maincheck.rq>=") + literal(in.start) + QStringLiteral(" and maincheck.rq<=") + literal(in.end) +
           QStringLiteral(" and maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true'");
  }
  // A single row is narrowed by its id, a category row by its path; only the first can fail on the
  // key.
  if (goodsTailKinds().contains(kind)) {
    if (!category) return keyed(QStringLiteral("goods.id"));
    appendTerm(where, pathTerm(QStringLiteral("goods"), in.categoryPath));
    return where;
  }
  if (kind == QStringLiteral("客户销售查询")) {
    if (!category) return keyed(QStringLiteral("customer.id"));
    appendTerm(where, pathTerm(QStringLiteral("customer"), in.categoryPath));
    return where;
  }
  // Each of these kinds has one table its key belongs to, so outside the by-category modes the key
  // only needs its column.
  if (!category) {
    static const QStringList employeeKinds{"职员销售查询", "验光师销售查询", "职员验光次数查询", "职员制镜数量查询"};
    if (employeeKinds.contains(kind)) return keyed(QStringLiteral("employee.id"));
    if (kind == QStringLiteral("客户介绍人数查询")) return keyed(QStringLiteral("customer.id"));
    if (kind == QStringLiteral("仓库销售查询")) return keyed(QStringLiteral("store.id"));
    if (kind == QStringLiteral("销售成本查询")) return keyed(QStringLiteral("maincheck.id"));
  }
  // Uses the second key, the document id, and not the row's key. For the id 57 the tail takes
  // document 57 itself and each document whose ysdjid is 57, which brings the settlements in
  // beside the document they belong to.
  if (kind == QStringLiteral("应收单据查询") || kind == QStringLiteral("应付单据查询")) {
    const QString id = in.key2.trimmed();
    if (!isWholeNumber(id)) return std::nullopt;
    const QString types = kind == QStringLiteral("应收单据查询")
                              ? QStringLiteral("(maincheck.djtype='批发单' or maincheck.djtype='收款单' or maincheck.djtype='零售单' or "
                                               "maincheck.djtype='借转销售单')")
                              : QStringLiteral("(maincheck.djtype='进货单' or maincheck.djtype='付款单' or maincheck.djtype='借进转进货单')");
    return QStringLiteral(" where maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true' and ") + types +
           QStringLiteral(" and (maincheck.ysdjid=") + id + QStringLiteral(" or maincheck.id=") + id + QStringLiteral(")");
  }
  return where;
}

}  // namespace query

namespace {

using query::HeaderRow;
using query::headerRows;
using query::rowCaptioned;

// Changes each row whose caption matches exactly, in memory only. A caption the header lacks is
// passed over, so callers may set values for several kinds of header without asking first.
void setContent(QList<HeaderRow>& rows, const QString& caption, const QString& value) {
  for (HeaderRow& r : rows)
    if (r.cfname == caption) r.content = value;
}

// The text of the row's cell in the first (or last) column with that caption.
QString cellCaptioned(const widgets::StringGrid& g, int row, const QString& caption, bool last) {
  // Stays empty when no column has the caption.
  QString out;
  for (int c = 0; c < g.colCount(); ++c)
    if (g.cell(c, 0) == caption) {
      out = g.cell(c, row);
      if (!last) break;
    }
  return out;
}

// One 明细帐 of a result row: the detail kind the row opens, its header carried over from the source
// definition and the row into the detail's definition, the period and opening figures where the
// detail asks for them, and what the detail window reads (a computed ledger or a condition tail).
class LedgerDetailRequest {
 public:
  // The row is fixed at construction, while the kind is a reference to the window's own. Members
  // are initialised in the order they are declared, so kind_ must stay declared before group_.
  // read_ captures this, so the object must stay where it was built.
  LedgerDetailRequest(TFquery& window, const QString& key)
      : w_(window),
        g_(*window.StringGrid1),
        row_(g_.row()),
        key_(key),
        kind_(window.QueryKind),
        byCategory_(window.QueryMode.contains(QStringLiteral("按类"))),
        local_(TFquery::readsetPath()),
        group_(query::ledgerGroup(kind_)),
        server_(client::connection()),
        read_([this](int provider, const QString& sql, const QVariantList& params) { return server_.open(provider, sql, params); }) {}

  // By category, the row's category as a path below the current node; false on a row of a deeper
  // level (its cell holds a path already), which opens nothing.
  bool readCategoryPath();
  // The detail kind; a partner's decides between receivable and payable, and needs its right.
  bool resolveDetailKind();
  // The detail's header: caption pairs reset, then the values of the source and of the row, saved.
  void carryHeader();
  // The period the borrow kinds and the computed ledgers ask for, with the computed ledgers' opening
  // figures into the header; false when the period is not given.
  bool askPeriod();
  // The detail window told what to read, the computed ledgers filled; false when the tail's key is
  // not a whole number.
  bool prepare(TFqdetail& detail);
  // The computed result the detail read goes once it is closed.
  void dropComputedResult();

 private:
  // The groups that need a period and an opening figure. SignIn fills a table too but asks for no
  // period, so it is not counted here.
  bool computed() const {
    return group_ == query::LedgerGroup::Stock || group_ == query::LedgerGroup::Account || group_ == query::LedgerGroup::Partner;
  }
  void save();
  QStringList askDates();
  void readBorrowPeriod(const QStringList& period);
  void readOpening(const QStringList& period);

  TFquery& w_;
  widgets::StringGrid& g_;
  const int row_;
  const QString key_;
  const QString& kind_;
  const bool byCategory_;
  db::Connection local_;
  const query::LedgerGroup group_;
  transport::ClientConnection& server_;
  const query::ServerRead read_;

  // Set by readCategoryPath; both stay empty outside the by-category modes.
  QString path_, categoryCaption_;
  // store_ comes out of the header in carryHeader and limits the stock ledger later, in
  // readOpening.
  QString detailKind_, partnerName_, store_;
  QList<HeaderRow> source_, rows_;
  // Filled by askPeriod and read by prepare, which therefore has to come second.
  query::LedgerTailInput tail_{};
  // The scope and opening figures that readOpening works out are kept, so that prepare fills the
  // ledger from the same figures the header shows.
  query::StockScope stock_;
  query::AccountScope account_;
  query::PartnerScope partner_;
  query::StockOpening stockOpen_;
  double opening_ = 0;
};

// With the node 镜架 under 商品 and the cell 金属 the path is /商品/镜架/金属; without a current node it is
// /金属. When no column is headed 类别 the path stays empty and the request goes on.
bool LedgerDetailRequest::readCategoryPath() {
  if (!byCategory_) return true;
  for (int c = 0; c < g_.colCount(); ++c)
    if (g_.cell(c, 0).contains(QStringLiteral("类别"))) {
      categoryCaption_ = g_.cell(c, 0);
      const QString cell = g_.cell(c, row_);
      if (cell.contains(QLatin1Char('/'))) return false;
      QStringList steps;
      for (const QTreeWidgetItem* n = w_.CategoryNode; n; n = n->parent()) steps.prepend(n->text(0));
      path_ = QStringLiteral("/");
      for (const QString& s : steps) path_ += s + QLatin1Char('/');
      path_ += cell;
      break;
    }
  return true;
}

// Also reads the source's conditions, which carryHeader needs next. Groups other than Partner are
// settled by the kind alone.
bool LedgerDetailRequest::resolveDetailKind() {
  source_ = headerRows(local_, query::ledgerSourceDefinition(kind_, w_.QueryMode));
  detailKind_ = query::ledgerDetailKind(kind_);
  if (group_ != query::LedgerGroup::Partner) return true;
  // Tested before the server is asked, since the key is bound as a number.
  if (!query::isWholeNumber(key_)) return false;
  const transport::OpenResult partner = server_.open(2, QStringLiteral("select class, name from customer where id=?"), {key_.toLongLong()});
  // A partner that is not found leaves class and name empty, which leads to the payable detail and
  // its right.
  const QString cls = partner.rows.isEmpty() ? QString() : query::ResultRowView{partner, 0}.textOf(QStringLiteral("class"));
  partnerName_ = partner.rows.isEmpty() ? QString() : query::ResultRowView{partner, 0}.textOf(QStringLiteral("name"));
  detailKind_ = query::ledgerDetailKind(kind_, cls);
  // The right tested follows the kind just resolved: someone allowed to see only receivables can
  // open a customer's ledger but not a supplier's.
  if (!(detailKind_ == QStringLiteral("应收明细查询") ? w_.CanQueryReceivable : w_.CanQueryPayable)) {
    ui::information(QStringLiteral("对不起，您没有此项操作的权限。"), &w_);
    return false;
  }
  return true;
}

// Needs the detail kind and the category caption, so it runs after the two methods above. Captions
// are settled first, because the values are then found by caption.
void LedgerDetailRequest::carryHeader() {
  rows_ = headerRows(local_, detailKind_);
  auto rename = [&](const QString& from, const QString& to) {
    if (HeaderRow* r = rowCaptioned(rows_, from)) r->cfname = to;
  };
  // save writes the captions back as well, so an earlier request may have left category captions
  // in the definition. They are reset before this request's own are set.
  rename(QStringLiteral("商品类别"), QStringLiteral("商品全名"));
  rename(QStringLiteral("客商类别"), QStringLiteral("客商全名"));
  rename(QStringLiteral("科目类别"), QStringLiteral("科目全名"));
  if (byCategory_ && categoryCaption_.contains(QStringLiteral("商品"))) rename(QStringLiteral("商品全名"), QStringLiteral("商品类别"));
  if (byCategory_ && categoryCaption_.contains(QStringLiteral("客商"))) rename(QStringLiteral("客商全名"), QStringLiteral("客商类别"));
  for (HeaderRow& r : rows_) {
    // The last value found wins: blank, then the source's condition, then the grid cell. An empty
    // cell also overwrites the source's value, and of several columns with one caption the last
    // one counts.
    r.content.clear();
    if (const HeaderRow* s = rowCaptioned(source_, r.cfname)) {
      r.content = s->content;
      // The store is taken from the source's condition, before a grid column of the same caption
      // can replace the shown text.
      if (r.cfname == QStringLiteral("分店仓库")) store_ = s->content;
    }
    for (int c = 0; c < g_.colCount(); ++c)
      if (g_.cell(c, 0) == r.cfname) r.content = g_.cell(c, row_);
  }
  // The stock kinds caption their store condition 仓库: the ledger of one store follows it as well.
  if (group_ == query::LedgerGroup::Stock && store_.isEmpty() && rowCaptioned(rows_, QStringLiteral("分店仓库")) &&
      !rowCaptioned(source_, QStringLiteral("分店仓库")))
    if (const HeaderRow* s = rowCaptioned(source_, QStringLiteral("仓库"))) {
      // Only reached when the source has no 分店仓库 condition of its own. The header is given the
      // same trimmed value the ledger is limited by.
      store_ = s->content.trimmed();
      setContent(rows_, QStringLiteral("分店仓库"), store_);
    }
  if (key_.contains(QStringLiteral("类别")))
    if (HeaderRow* r = rowCaptioned(rows_, QStringLiteral("科目全名"))) {
      r->cfname = QStringLiteral("科目类别");
      // Cuts the first two characters off the key, so 类别/费用 is shown as /费用.
      r->content = key_.mid(2);
    }
  // Done after the loop, which put in the grid cell and thus only the last step of the path.
  if (byCategory_) {
    setContent(rows_, QStringLiteral("商品类别"), path_);
    setContent(rows_, QStringLiteral("客商类别"), path_);
  }
  save();
}

// Writes the whole header in one transaction. It runs once when the values are carried over and
// again when the dates and opening figures are known.
void LedgerDetailRequest::save() {
  db::Transaction t(local_);
  for (const HeaderRow& r : std::as_const(rows_)) query::saveHeaderRow(local_, r);
  t.commit();
}

// Fewer than two results, as when the dialog is left without an answer, give an empty list.
// Callers can therefore test for empty and then use both positions.
QStringList LedgerDetailRequest::askDates() {
  TFdialog dialog(&w_);
  dialog.DialogKind = QStringLiteral("日期录入");
  dialog.exec();
  return dialog.Results.size() < 2 ? QStringList() : dialog.Results.mid(0, 2);
}

// Three cases: the borrow kinds need dates for their tail, the computed ledgers need dates and
// opening figures, and the others go on without a question.
bool LedgerDetailRequest::askPeriod() {
  // Filled by position, so the values must follow the order of the fields in LedgerTailInput. The
  // empty ones are set afterwards by the kinds that use them.
  tail_ = {kind_, w_.QueryMode, w_.CurrentSql, key_, {}, path_, {}, {}, {}, {}};
  // The document id stands in the column just before the last fixed one.
  if (kind_ == QStringLiteral("应收单据查询") || kind_ == QStringLiteral("应付单据查询")) tail_.key2 = g_.cell(g_.fixedCols() - 2, row_);
  if (kind_ == QStringLiteral("借进商品查询") || kind_ == QStringLiteral("借出商品查询")) {
    const QStringList period = askDates();
    if (period.isEmpty()) return false;
    readBorrowPeriod(period);
  } else if (computed()) {
    query::createLedgerTable(query::workTables(), detailKind_);
    const QStringList period = askDates();
    if (period.isEmpty()) return false;
    // Shown only after the date dialog has closed, for the time the server reads take.
    const query::BusyWindow busy(&w_);
    readOpening(period);
  }
  return true;
}

// The borrow kinds: the period, and the partner and goods of the row, into the tail and the header.
void LedgerDetailRequest::readBorrowPeriod(const QStringList& period) {
  tail_.start = period.at(0);
  tail_.end = period.at(1);
  // The tail takes the last column with the caption, while the header below takes the first; they
  // differ only when the result shows a caption twice.
  tail_.partnerName = cellCaptioned(g_, row_, QStringLiteral("客商全名"), true);
  tail_.goodsName = cellCaptioned(g_, row_, QStringLiteral("商品全名"), true);
  setContent(rows_, QStringLiteral("客商全名"), cellCaptioned(g_, row_, QStringLiteral("客商全名"), false));
  setContent(rows_, QStringLiteral("商品全名"), cellCaptioned(g_, row_, QStringLiteral("商品全名"), false));
  setContent(rows_, QStringLiteral("起始日期"), tail_.start);
  setContent(rows_, QStringLiteral("终止日期"), tail_.end);
  save();
}

// The computed ledgers: the period and the figures before it into the header.
void LedgerDetailRequest::readOpening(const QStringList& period) {
  // The dates go into the header for all three groups; each branch then stores its scope, reads
  // the figure before the period and shows it.
  setContent(rows_, QStringLiteral("起始日期"), period.at(0));
  setContent(rows_, QStringLiteral("终止日期"), period.at(1));
  if (group_ == query::LedgerGroup::Stock) {
    // By category the goods id stays empty and the path selects the goods; for a single row it is
    // the other way round.
    stock_ = {byCategory_ ? QString() : key_, path_, store_, period.at(0), period.at(1)};
    stockOpen_ = query::stockOpening(read_, stock_);
    setContent(rows_, QStringLiteral("此前库存余量"), query::general(stockOpen_.quantity));
    // Without the cost right the amount is masked while the quantity stays visible. Only the shown
    // text is masked; stockOpen_ keeps the figure for the ledger.
    setContent(rows_, QStringLiteral("此前库存余额"), w_.CanSeeCost ? common::CutCentsText(stockOpen_.amount) : query::kMask);
  } else if (group_ == query::LedgerGroup::Account) {
    account_ = {key_, w_.StoreFilter, period.at(0), period.at(1)};
    opening_ = query::accountOpening(read_, account_);
    QString name;
    // An account key may also be a category text, which has no subject to look up; the name then
    // stays empty.
    if (query::isWholeNumber(key_)) {
      const transport::OpenResult subject = server_.open(2, QStringLiteral("select name from subject where id=?"), {key_.toLongLong()});
      if (!subject.rows.isEmpty()) name = query::ResultRowView{subject, 0}.textOf(QStringLiteral("name"));
    }
    // The account details caption the name differently. Setting all of the captions works because
    // setContent passes over those the header lacks.
    for (const char* caption : {"费用名称", "其它收入名称", "固定资产名称"}) setContent(rows_, QString::fromUtf8(caption), name);
    setContent(rows_, QStringLiteral("科目全名"), name);
    setContent(rows_, QStringLiteral("此前余额"), common::CutCentsText(opening_));
  } else {
    // The second value tells receivable from payable, taken from the kind resolveDetailKind chose.
    partner_ = {key_, detailKind_ == QStringLiteral("应收明细查询"), w_.ShowZeroBalance, period.at(0), period.at(1)};
    opening_ = query::partnerOpening(read_, partner_);
    setContent(rows_, QStringLiteral("往来客商"), partnerName_);
    // The same figure goes to both captions, so the code need not know which one the detail's
    // header has.
    setContent(rows_, QStringLiteral("此前应收余额"), common::CutCentsText(opening_));
    setContent(rows_, QStringLiteral("此前应付余额"), common::CutCentsText(opening_));
  }
  save();
}

// Must follow askPeriod, which supplies the scopes, the opening figures and the tail. Only the
// tail kinds set DetailWhere; the others leave their data in the work tables.
bool LedgerDetailRequest::prepare(TFqdetail& detail) {
  detail.DetailKind = detailKind_;
  db::Connection& work = query::workTables();
  if (group_ == query::LedgerGroup::SignIn) {
    // The period is the window's own attendance range, so the user is not asked for one.
    query::fillSignInDetail(read_, work, key_, w_.AttendanceFrom, w_.AttendanceTo);
  } else if (computed()) {
    const query::BusyWindow busy(&w_);
    if (group_ == query::LedgerGroup::Stock) query::fillStockLedger(read_, work, stock_, stockOpen_);
    else if (group_ == query::LedgerGroup::Account) query::fillAccountLedger(read_, work, account_, opening_);
    else query::fillPartnerLedger(read_, work, partner_, opening_);
  } else {
    const std::optional<QString> where = query::ledgerDetailWhere(tail_);
    if (!where) return false;
    detail.DetailWhere = *where;
  }
  return true;
}

// Called after the detail window has returned, since it reads this table while open. Kinds outside
// the list leave the table alone, and if exists lets a missing one pass.
void LedgerDetailRequest::dropComputedResult() {
  static const QStringList dropped{"库存查询", "现金银行查询", "经营情况查询", "应收应付查询", "进销存变动表", "迟到早退查询"};
  if (dropped.contains(kind_)) query::workTables().exec(QStringLiteral("drop table if exists ") + query::kReadTemp);
}

}  // namespace

// Runs the steps of a request in their fixed order and stops at the first that answers false. The
// header is already saved when the period is asked, so leaving the dialog keeps the carried values
// but opens nothing.
void query::AnalysisActions::ShowLedgerDetail(QObject* sender) {
  Q_UNUSED(sender);
  const query::KeepFquery keep;
  const std::optional<QString> key = query::rowKey(*q_.StringGrid1, q_.StringGrid1->row());
  if (!key) return;
  // The profit row is worked out from the other accounts and has no entries to list, so the user
  // gets an explanation instead of an empty ledger.
  if (*key == QStringLiteral("利润")) {
    ui::information(QStringLiteral("利润为自动计算科目，无明细可查，【利润=收入成果类-费用成本类】。"), &q_);
    return;
  }
  LedgerDetailRequest request(q_, *key);
  if (!request.readCategoryPath() || !request.resolveDetailKind()) return;
  request.carryHeader();
  if (!request.askPeriod()) return;
  // Built only once the period is known, and still not shown if prepare finds no usable key.
  TFqdetail detail(&q_);
  if (!request.prepare(detail)) return;
  detail.exec();
  request.dropComputedResult();
}

// Asks first, because the server then creates loss and overflow documents from the counted rows.
// It sends the window's last statement as text, so the documents follow what that statement
// selects.
void TFqdetail::AutoStocktakeClick() {
  if (!ui::confirm(QStringLiteral("系统将根据本仓库的盘点情况自动生成报损单，报溢单。请确认是否真的进行自动盘盈盘亏？"), this)) return;
  // The statement the window ran last: the counted rows of the store with the generator's fields.
  const QString reply = client::connection().call(QStringLiteral("pypk_qdetail"), {LastSql}).value_or(QStringLiteral("false"));
  // A call without a result is turned into false above, so it is treated like that reply and shows
  // no message; other replies are shown as they come.
  if (reply != QStringLiteral("false")) ui::information(reply, this);
}
