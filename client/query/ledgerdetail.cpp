// 明细帐, 签到明细 and 盘盈盘亏 of a result row: the detail kind, its header carried over from the
// source definition and the row, the computed ledgers or the condition tail, the detail window.
#include "client/query/ledgerdetail.h"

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
#include "client/query/tfquery.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QTreeWidgetItem>

namespace query {

namespace {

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
  return QStringLiteral("(") + table + QStringLiteral(".class=") + literal(path) + QStringLiteral(" or ") + table +
         QStringLiteral(".class like ") + literal(QStringLiteral("%") + path + QStringLiteral("/%")) + QLatin1Char(')');
}

}  // namespace

LedgerGroup ledgerGroup(const QString& kind) {
  if (kind == QStringLiteral("库存查询") || kind == QStringLiteral("进销存变动表")) return LedgerGroup::Stock;
  static const QStringList accounts{"现金银行查询", "经营情况查询", "费用支出查询", "其它收入查询", "固定资产查询", "资产负债表(树形表)查询"};
  if (accounts.contains(kind)) return LedgerGroup::Account;
  if (kind == QStringLiteral("应收应付查询")) return LedgerGroup::Partner;
  if (kind == QStringLiteral("迟到早退查询")) return LedgerGroup::SignIn;
  return LedgerGroup::None;
}

QString ledgerDetailKind(const QString& kind, const QString& partnerClass) {
  if (kind == QStringLiteral("迟到早退查询")) return QStringLiteral("职员签到明细查询");
  if (kind == QStringLiteral("应收应付查询"))
    return partnerClass.startsWith(QStringLiteral("/零售客户")) || partnerClass.startsWith(QStringLiteral("/批发客户")) ? kReceivableDetail
                                                                                                                      : kPayableDetail;
  if (kind == QStringLiteral("库存盘点")) return QStringLiteral("盘盈盘亏");
  if (kind == QStringLiteral("进销存变动表")) return kind + QStringLiteral("明细查询");
  return kind.left(kind.size() - 2) + QStringLiteral("明细查询");
}

QString ledgerSourceDefinition(const QString& kind, const QString& mode) {
  if (!mode.contains(QStringLiteral("自定义"))) return kind;
  if (kind == QStringLiteral("进销存变动表")) return kind + QStringLiteral("自定义查询");
  return customDefinitionName(kind);
}

bool ledgerDetailShips(const QString& kind, const QString& readsetPath) {
  QStringList kinds{ledgerDetailKind(kind)};
  if (kind == QStringLiteral("应收应付查询")) kinds = QStringList{kReceivableDetail, kPayableDetail};
  db::Connection local(readsetPath, db::OpenMode::ReadOnly);
  for (const QString& d : kinds)
    if (local.queryOne(QStringLiteral("select 1 from readset where rname=? and setname='查询结果' limit 1"), {d})) return true;
  return false;
}

std::optional<QString> ledgerDetailWhere(const LedgerTailInput& in) {
  const QString& kind = in.kind;
  const bool category = byCategory(in.mode);
  QString where = conditionPart(in.currentSql);
  if (const qsizetype left = topLevelWord(in.currentSql, QStringLiteral("left")); left >= 0) where = in.currentSql.mid(left);
  where = rightToLeft(where);

  const QString key = in.key.trimmed();
  auto keyed = [&](const QString& column) -> std::optional<QString> {
    if (!isWholeNumber(key)) return std::nullopt;
    appendTerm(where, column + QLatin1Char('=') + key);
    return where;
  };
  if (kind == QStringLiteral("库存盘点")) {
    QString tail = conditionPart(in.currentSql);
    appendTerm(tail, QStringLiteral("storegoods.ifcheck='√' and storegoods.reallynumber<>storegoods.pdnumber"));
    return tail + QStringLiteral(" order by goods.name");
  }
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
  if (kind == QStringLiteral("供货商收款统计")) {
    if (!isWholeNumber(key)) return std::nullopt;
    appendTerm(where, QStringLiteral("maincheck.sfmoney>0 and customer.id=") + key);
    return where;
  }
  if (kind == QStringLiteral("借进商品查询") || kind == QStringLiteral("借出商品查询")) {
    const QString types = kind == QStringLiteral("借进商品查询")
                              ? QStringLiteral(" and (maincheck.djtype='借进单' or maincheck.djtype='借进还出单' or maincheck.djtype='借进转进货单')")
                              : QStringLiteral(" and (maincheck.djtype='借出单' or maincheck.djtype='借出还回单' or maincheck.djtype='借转销售单')");
    return QStringLiteral("where maincheck.id=detailcheck.checkid and detailcheck.goodsid=goods.id and maincheck.customerid=customer.id") +
           QStringLiteral(" and customer.name=") + literal(in.partnerName) + QStringLiteral(" and goods.name=") + literal(in.goodsName) + types +
           QStringLiteral(" and maincheck.rq>=") + literal(in.start) + QStringLiteral(" and maincheck.rq<=") + literal(in.end) +
           QStringLiteral(" and maincheck.ifcheck='true' and coalesce(maincheck.ifrollback,'')<>'true'");
  }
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
  if (!category) {
    static const QStringList employeeKinds{"职员销售查询", "验光师销售查询", "职员验光次数查询", "职员制镜数量查询"};
    if (employeeKinds.contains(kind)) return keyed(QStringLiteral("employee.id"));
    if (kind == QStringLiteral("客户介绍人数查询")) return keyed(QStringLiteral("customer.id"));
    if (kind == QStringLiteral("仓库销售查询")) return keyed(QStringLiteral("store.id"));
    if (kind == QStringLiteral("销售成本查询")) return keyed(QStringLiteral("maincheck.id"));
  }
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

void setContent(QList<HeaderRow>& rows, const QString& caption, const QString& value) {
  for (HeaderRow& r : rows)
    if (r.cfname == caption) r.content = value;
}

// The text of the row's cell in the first (or last) column with that caption.
QString cellCaptioned(const widgets::StringGrid& g, int row, const QString& caption, bool last) {
  QString out;
  for (int c = 0; c < g.colCount(); ++c)
    if (g.cell(c, 0) == caption) {
      out = g.cell(c, row);
      if (!last) break;
    }
  return out;
}

}  // namespace

void TFquery::ShowLedgerDetail(QObject* sender) {
  Q_UNUSED(sender);
  const query::KeepFquery keep;
  widgets::StringGrid& g = *StringGrid1;
  const int row = g.row();
  const std::optional<QString> key = query::rowKey(g, row);
  if (!key) return;
  const QString& kind = QueryKind;
  if (*key == QStringLiteral("利润")) {
    ui::information(QStringLiteral("利润为自动计算科目，无明细可查，【利润=收入成果类-费用成本类】。"), this);
    return;
  }
  const bool byCategory = QueryMode.contains(QStringLiteral("按类"));
  QString path, categoryCaption;
  if (byCategory) {
    for (int c = 0; c < g.colCount(); ++c)
      if (g.cell(c, 0).contains(QStringLiteral("类别"))) {
        categoryCaption = g.cell(c, 0);
        const QString cell = g.cell(c, row);
        if (cell.contains(QLatin1Char('/'))) return;
        QStringList steps;
        for (const QTreeWidgetItem* n = CategoryNode; n; n = n->parent()) steps.prepend(n->text(0));
        path = QStringLiteral("/");
        for (const QString& s : steps) path += s + QLatin1Char('/');
        path += cell;
        break;
      }
  }

  db::Connection local(readsetPath());
  QList<HeaderRow> source = headerRows(local, query::ledgerSourceDefinition(kind, QueryMode));
  const query::LedgerGroup group = query::ledgerGroup(kind);
  transport::ClientConnection& server = ::data->SocketConnection1;
  const query::ServerRead read = [&server](int provider, const QString& sql, const QVariantList& params) {
    return server.open(provider, sql, params);
  };

  QString partnerName;
  QString detailKind = query::ledgerDetailKind(kind);
  if (group == query::LedgerGroup::Partner) {
    if (!query::isWholeNumber(*key)) return;
    const transport::OpenResult partner = server.open(2, QStringLiteral("select class, name from customer where id=?"), {key->toLongLong()});
    const QString cls = partner.rows.isEmpty() ? QString() : query::ResultRowView{partner, 0}.textOf(QStringLiteral("class"));
    partnerName = partner.rows.isEmpty() ? QString() : query::ResultRowView{partner, 0}.textOf(QStringLiteral("name"));
    detailKind = query::ledgerDetailKind(kind, cls);
    if (!(detailKind == QStringLiteral("应收明细查询") ? CanQueryReceivable : CanQueryPayable)) {
      ui::information(QStringLiteral("对不起，您没有此项操作的权限。"), this);
      return;
    }
  }

  // The detail's header: caption pairs reset, then the values of the source and of the row.
  QList<HeaderRow> rows = headerRows(local, detailKind);
  auto rename = [&](const QString& from, const QString& to) {
    if (HeaderRow* r = rowCaptioned(rows, from)) r->cfname = to;
  };
  rename(QStringLiteral("商品类别"), QStringLiteral("商品全名"));
  rename(QStringLiteral("客商类别"), QStringLiteral("客商全名"));
  rename(QStringLiteral("科目类别"), QStringLiteral("科目全名"));
  if (byCategory && categoryCaption.contains(QStringLiteral("商品"))) rename(QStringLiteral("商品全名"), QStringLiteral("商品类别"));
  if (byCategory && categoryCaption.contains(QStringLiteral("客商"))) rename(QStringLiteral("客商全名"), QStringLiteral("客商类别"));
  QString store;
  for (HeaderRow& r : rows) {
    r.content.clear();
    if (const HeaderRow* s = rowCaptioned(source, r.cfname)) {
      r.content = s->content;
      if (r.cfname == QStringLiteral("分店仓库")) store = s->content;
    }
    for (int c = 0; c < g.colCount(); ++c)
      if (g.cell(c, 0) == r.cfname) r.content = g.cell(c, row);
  }
  // The stock kinds caption their store condition 仓库: the ledger of one store follows it as well.
  if (group == query::LedgerGroup::Stock && store.isEmpty() && rowCaptioned(rows, QStringLiteral("分店仓库")) &&
      !rowCaptioned(source, QStringLiteral("分店仓库")))
    if (const HeaderRow* s = rowCaptioned(source, QStringLiteral("仓库"))) {
      store = s->content.trimmed();
      setContent(rows, QStringLiteral("分店仓库"), store);
    }
  if (key->contains(QStringLiteral("类别")))
    if (HeaderRow* r = rowCaptioned(rows, QStringLiteral("科目全名"))) {
      r->cfname = QStringLiteral("科目类别");
      r->content = key->mid(2);
    }
  if (byCategory) {
    setContent(rows, QStringLiteral("商品类别"), path);
    setContent(rows, QStringLiteral("客商类别"), path);
  }
  auto save = [&] {
    db::Transaction t(local);
    for (const HeaderRow& r : rows) query::saveHeaderRow(local, r);
    t.commit();
  };
  save();

  // The period, and the opening values of the computed ledgers.
  db::Connection& work = query::workTables();
  auto askPeriod = [this]() -> QStringList {
    TFdialog dialog(this);
    dialog.DialogKind = QStringLiteral("日期录入");
    dialog.exec();
    return dialog.Results.size() < 2 ? QStringList() : dialog.Results.mid(0, 2);
  };
  query::LedgerTailInput tail{kind, QueryMode, CurrentSql, *key, {}, path, {}, {}, {}, {}};
  if (kind == QStringLiteral("应收单据查询") || kind == QStringLiteral("应付单据查询")) tail.key2 = g.cell(g.fixedCols() - 2, row);
  query::StockScope stock;
  query::AccountScope account;
  query::PartnerScope partner;
  query::StockOpening stockOpen;
  double opening = 0;
  const bool computed = group == query::LedgerGroup::Stock || group == query::LedgerGroup::Account || group == query::LedgerGroup::Partner;
  if (kind == QStringLiteral("借进商品查询") || kind == QStringLiteral("借出商品查询")) {
    const QStringList period = askPeriod();
    if (period.isEmpty()) return;
    tail.start = period.at(0);
    tail.end = period.at(1);
    tail.partnerName = cellCaptioned(g, row, QStringLiteral("客商全名"), true);
    tail.goodsName = cellCaptioned(g, row, QStringLiteral("商品全名"), true);
    setContent(rows, QStringLiteral("客商全名"), cellCaptioned(g, row, QStringLiteral("客商全名"), false));
    setContent(rows, QStringLiteral("商品全名"), cellCaptioned(g, row, QStringLiteral("商品全名"), false));
    setContent(rows, QStringLiteral("起始日期"), tail.start);
    setContent(rows, QStringLiteral("终止日期"), tail.end);
    save();
  } else if (computed) {
    query::createLedgerTable(work, detailKind);
    const QStringList period = askPeriod();
    if (period.isEmpty()) return;
    const query::BusyWindow busy(this);
    setContent(rows, QStringLiteral("起始日期"), period.at(0));
    setContent(rows, QStringLiteral("终止日期"), period.at(1));
    if (group == query::LedgerGroup::Stock) {
      stock = {byCategory ? QString() : *key, path, store, period.at(0), period.at(1)};
      stockOpen = query::stockOpening(read, stock);
      setContent(rows, QStringLiteral("此前库存余量"), query::general(stockOpen.quantity));
      setContent(rows, QStringLiteral("此前库存余额"), CanSeeCost ? query::cutTwo(query::general(stockOpen.amount)) : query::kMask);
    } else if (group == query::LedgerGroup::Account) {
      account = {*key, StoreFilter, period.at(0), period.at(1)};
      opening = query::accountOpening(read, account);
      QString name;
      if (query::isWholeNumber(*key)) {
        const transport::OpenResult subject = server.open(2, QStringLiteral("select name from subject where id=?"), {key->toLongLong()});
        if (!subject.rows.isEmpty()) name = query::ResultRowView{subject, 0}.textOf(QStringLiteral("name"));
      }
      for (const char* caption : {"费用名称", "其它收入名称", "固定资产名称"}) setContent(rows, QString::fromUtf8(caption), name);
      setContent(rows, QStringLiteral("科目全名"), name);
      setContent(rows, QStringLiteral("此前余额"), query::cutTwo(query::general(opening)));
    } else {
      partner = {*key, detailKind == QStringLiteral("应收明细查询"), ShowZeroBalance, period.at(0), period.at(1)};
      opening = query::partnerOpening(read, partner);
      setContent(rows, QStringLiteral("往来客商"), partnerName);
      setContent(rows, QStringLiteral("此前应收余额"), query::cutTwo(query::general(opening)));
      setContent(rows, QStringLiteral("此前应付余额"), query::cutTwo(query::general(opening)));
    }
    save();
  }

  TFqdetail detail(this);
  detail.DetailKind = detailKind;
  if (group == query::LedgerGroup::SignIn) {
    query::fillSignInDetail(read, work, *key, AttendanceFrom, AttendanceTo);
  } else if (computed) {
    const query::BusyWindow busy(this);
    if (group == query::LedgerGroup::Stock) query::fillStockLedger(read, work, stock, stockOpen);
    else if (group == query::LedgerGroup::Account) query::fillAccountLedger(read, work, account, opening);
    else query::fillPartnerLedger(read, work, partner, opening);
  } else {
    const std::optional<QString> where = query::ledgerDetailWhere(tail);
    if (!where) return;
    detail.DetailWhere = *where;
  }
  detail.exec();

  static const QStringList dropped{"库存查询", "现金银行查询", "经营情况查询", "应收应付查询", "进销存变动表", "迟到早退查询"};
  if (dropped.contains(kind)) work.exec(QStringLiteral("drop table if exists ") + query::kReadTemp);
}

void TFqdetail::AutoStocktakeClick() {
  if (!ui::confirm(QStringLiteral("系统将根据本仓库的盘点情况自动生成报损单，报溢单。请确认是否真的进行自动盘盈盘亏？"), this)) return;
  // The statement the window ran last: the counted rows of the store with the generator's fields.
  const QString reply = ::data->SocketConnection1.call(QStringLiteral("pypk_qdetail"), {LastSql}).value_or(QStringLiteral("false"));
  if (reply != QStringLiteral("false")) ui::information(reply, this);
}
