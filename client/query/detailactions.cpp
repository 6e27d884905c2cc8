// The detail window's bar actions beyond viewing and display settings: the print through the kind's
// layout, the chart, the nested ledger and the sort of the two collection details, the stock limits
// of 单仓库上下限设置 and the supplier's record of 进货渠道查询.
#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/tfdialog.h"
#include "client/printing/gridprint.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/query/busywindow.h"
#include "client/query/computedledgers.h"
#include "client/query/detailactions.h"
#include "client/query/querysql.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfchart.h"
#include "client/query/tfqdetail.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QFrame>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The kind names are compared whole, so they must match DetailKind character for character; they
// choose the layout name, the chart's data and the direction of the nested ledger.
const QString kSpreadKind = QStringLiteral("商品分布查询");
const QString kStaffCollections = QStringLiteral("职员回款详情");
const QString kCustomerCollections = QStringLiteral("客户回款详情");
// Key columns a detail print always shows, at their place in the grid.
const QStringList kDetailKeyCaptions{"商品编号", "商品全名", "商品类别", "客商类别", "客商编号", "客商全名"};

// A condition left empty is printed as the range it stands for: an empty 起始日期 as 期初, an empty 终止日期
// as 今天, every other one as 全部.
QString printedHeaderValue(const QString& caption, const QString& content) {
  if (!content.isEmpty()) return content;
  if (caption == QStringLiteral("起始日期")) return QStringLiteral("期初");
  if (caption == QStringLiteral("终止日期")) return QStringLiteral("今天");
  return QStringLiteral("全部");
}

}  // namespace

// The two collection kinds keep their full name, so 职员回款详情 gives 职员回款详情打印. Other kinds lose their
// last two characters: 商品分布查询 gives 商品分布打印. The lower bound of 0 matters for a one-character kind,
// because left() with a negative count returns the whole string.
QString TFqdetail::printLayoutName(const QString& kind) {
  if (kind == kStaffCollections || kind == kCustomerCollections) return kind + QStringLiteral("打印");
  return kind.left(std::max<qsizetype>(0, kind.size() - 2)) + QStringLiteral("打印");
}

// Works in three steps whose order matters: the layout's items are brought in line with the
// window's header and footer, the grid is made ready as the print data, and only then the print
// window opens on both.
void query::DetailActions::PrintClick() {
  widgets::StringGrid* g = d_.StringGrid1;
  // The last fixed column carries the row number. If it is empty in row 1 the grid lists no
  // result, and the layout is left untouched.
  const int numberColumn = g->fixedCols() - 1;
  if (numberColumn < 0 || g->rowCount() < 2 || g->cell(numberColumn, 1).isEmpty()) return;

  printing::PrintStore& store = printing::sessionStore();
  db::Connection& layouts = store.layouts();
  const QString layout = TFqdetail::printLayoutName(d_.DetailKind);
  printing::LayoutUpdater L(layouts, layout);
  {
    // The items above and below the table are committed together; an exception on the way leaves
    // before the commit is reached.
    db::Transaction t(layouts);
    // Above the table: the header's values.
    QStringList conditions;
    {
      db::Connection readset(client::readsetPath(), db::OpenMode::ReadOnly);
      for (const db::Row& r : readset.query(QStringLiteral("select ord, cfname, content from readset where rname=? and setname='查询条件' "
                                                           "and ifr='true' and wobject='edit' and coalesce(cfname,'')<>'' order by ord, rowid"),
                                            {d_.DetailKind})) {
        const QString caption = r.text("cfname");
        conditions << caption;
        L.provide(printing::kTop, {caption, printedHeaderValue(caption, r.text("content")), printing::kind::NameValue, {}, {}, r.integer("ord"), 50});
      }
    }
    // The list must hold every caption provided above, as it is what separates the current
    // conditions from the others.
    L.retireOthers(printing::kTop, conditions, false, printing::kind::NameValue);

    // Below the table: the footer's panels, "name：value" each; without a footer every such item goes off.
    QStringList labels;
    if (!d_.StatusBar1->isHidden()) {
      const QStringList panels = d_.statusTexts();
      for (int i = 0; i < panels.size(); ++i) {
        // Only the first full-width colon splits a panel, so 备注：甲：乙 gives the name 备注 and the
        // value 甲：乙. A panel without one is left out of the print.
        const qsizetype colon = panels[i].indexOf(QStringLiteral("："));
        if (colon < 0) continue;
        const QString written = panels[i].left(colon);
        // The item is looked up by its name without leading blanks, while the text as written,
        // blanks included, is handed over only for an item the layout does not have yet.
        QString name = written;
        name.remove(QRegularExpression(QStringLiteral("^\\s+")));
        labels << name;
        // Has to be asked before provide, which deals with the same name.
        const bool known = L.has(printing::kBottom, name);
        L.provide(printing::kBottom, {name, panels[i].mid(colon + 1), printing::kind::NameValue, {}, known ? QString() : written, i + 1, 50});
      }
    }
    L.retireOthers(printing::kBottom, labels, false, printing::kind::NameValue);
    t.commit();
  }

  // Declared ahead of the preparation so that it lives until the print window has closed.
  printing::DataTableGuard guard;
  printing::GridPrint how;
  how.layoutName = layout;
  how.switchedOn = kDetailKeyCaptions;
  how.placeSwitchedOn = true;
  how.emptyDataColumns = true;
  how.footerUser = client::sessionUserName();
  // The layout items are already committed here, so they stay even when the preparation fails and
  // no window opens.
  if (!printing::prepareGridPrint(layouts, store.tables(), printing::printedColumns(*g, numberColumn), how)) return;

  TFprintset w(&d_);
  w.LayoutName = layout;
  w.DataTable = printing::kDataTable;
  w.exec();
}

void query::DetailActions::ShowRecordClick() {
  const std::optional<qint64> id = query::currentId(*d_.StringGrid1);
  if (!id) return;
  const transport::OpenResult r = client::connection().open(1, QStringLiteral("select class from customer where id=?"), {*id});
  if (r.rows.isEmpty()) return;
  const QString cls = db::valueText(r.rows.at(0).value(0));
  QString kind;
  // The class only has to contain one of the names. The loop does not stop at a match, so with
  // several the later name in this list decides; with none, kind stays empty and nothing opens.
  for (const char* base : {"零售客户", "批发客户", "供货商"})
    if (cls.contains(QString::fromUtf8(base))) kind = QString::fromUtf8(base) + QStringLiteral("录入");
  if (kind.isEmpty()) return;
  client::WindowRequest view{.parent = &d_, .kind = kind, .mode = QStringLiteral("查看"), .id = *id};
  client::openWindow(QStringLiteral("TFwbaseinfo"), view);
}

// Sets up the chart for a monthly amount first and then overwrites the parts that differ for two
// kinds. Titles holds one entry more than ValueFields, the first being the chart's own heading, so
// both lists have to change together.
void query::DetailActions::ChartClick() {
  TFchart chart(&d_);
  chart.LabelField = QStringLiteral("yf");
  chart.ValueFields = QStringList{QStringLiteral("bymoney")};
  chart.Titles = QStringList{d_.TitlePrefix + QStringLiteral("每月发生额比较"), QStringLiteral("本月发生额")};
  chart.SeriesCount = 1;
  if (d_.DetailKind == QStringLiteral("商品销售每月比较查询")) {
    chart.ValueFields = QStringList{QStringLiteral("byxsnumber"), QStringLiteral("byxsmoney")};
    chart.Titles = QStringList{d_.TitlePrefix + QStringLiteral("每月销售情况比较"), QStringLiteral("销售量"), QStringLiteral("销售额")};
    chart.SeriesCount = 2;
  }
  if (d_.DetailKind == kSpreadKind) {
    QString goods;
    {
      db::Connection readset(client::readsetPath(), db::OpenMode::ReadOnly);
      // Without such a condition row goods stays empty and the heading is just 库存分布图.
      if (const auto r = readset.queryOne(QStringLiteral("select content from readset where rname=? and setname='查询条件' and ifr='true' "
                                                         "and cfname='商品全名' order by rowid"),
                                          {d_.DetailKind}))
        goods = r->text("content");
    }
    chart.LabelField = QStringLiteral("storename");
    chart.ValueFields = QStringList{QStringLiteral("kcnumber")};
    chart.Titles = QStringList{goods + QStringLiteral("库存分布图"), QStringLiteral("本月发生额")};
    // The total row would dwarf the stores: the statement runs once more without it, the grid stays.
    const QString kept = d_.DetailWhere;
    // DetailSql takes no argument, so the extra term has to pass through the window's own
    // DetailWhere. It is put back on both ways out; otherwise a failed read would leave the total
    // row excluded from the window's later statements.
    QString where = d_.DetailWhere;
    query::appendTerm(where, QStringLiteral("storename not like '%全部仓库合计%'"));
    d_.DetailWhere = where;
    try {
      chart.DataSet = d_.ReadDetail(d_.DetailSql());
    } catch (...) {
      d_.DetailWhere = kept;
      throw;
    }
    d_.DetailWhere = kept;
  } else {
    chart.DataSet = d_.ReadDetail(d_.LastSql);
  }
  chart.exec();
}

void query::DetailActions::SetLimitsToTotalClick() {
  if (!ui::confirm(QStringLiteral("请确认是否把各分仓库商品的上下限合计值作为商品全部仓库的上下限值？"), &d_)) return;
  // toLongLong gives 0 for text that is not a number, and the update would then be aimed at id 0.
  if (!query::isWholeNumber(d_.GoodsId.trimmed())) return;
  widgets::StringGrid* g = d_.StringGrid1;
  const int number = g->fixedCols() - 1;
  // Adds up one column over the rows that have a row number. A cell that cannot be read as a
  // number counts as 0, so 10, blank and 5 give 15; a missing column gives no value at all.
  auto total = [&](const QString& caption) -> std::optional<double> {
    const int col = g->columnHeaded(caption);
    if (col < 0) return std::nullopt;
    double sum = 0;
    for (int r = 1; r < g->rowCount(); ++r)
      if (number >= 0 && !g->cell(number, r).isEmpty()) sum += db::parseNumber(g->cell(col, r)).value_or(0);
    return sum;
  };
  // A limit whose column the grid does not show is left as it is: its sum is unknown, not 0.
  QStringList sets;
  // Assignments and values grow in step, because the placeholders are filled by position; the
  // goods id comes last. With sums 15 and 4 the statement sets uplimit=?,downlimit=? and receives
  // 15, 4 and the id.
  QVariantList values;
  if (const auto up = total(QStringLiteral("库存上限"))) {
    sets << QStringLiteral("uplimit=?");
    values << *up;
  }
  if (const auto down = total(QStringLiteral("库存下限"))) {
    sets << QStringLiteral("downlimit=?");
    values << *down;
  }
  if (sets.isEmpty()) return;
  values << d_.GoodsId.trimmed().toLongLong();
  client::connection().execute(2, QStringLiteral("update goods set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where id=?"), values);
  ui::information(QStringLiteral("设置完毕。"), &d_);
}

// The key of the selected row is an id in storegoods, not a goods id. Id and row are both taken
// before the dialog opens, so the update and the cells written afterwards concern the same store.
void query::DetailActions::SetStoreLimitsClick() {
  widgets::StringGrid* g = d_.StringGrid1;
  const std::optional<qint64> id = query::currentId(*g);
  if (!id) return;
  const int row = g->row();
  const int upCol = g->columnHeaded(QStringLiteral("库存上限"));
  const int downCol = g->columnHeaded(QStringLiteral("库存下限"));
  QStringList limits;
  {
    TFdialog dialog(&d_);
    dialog.DialogKind = QStringLiteral("设置库存上下限");
    // Upper limit first, lower limit second; the results are read back in the same order. A limit
    // whose column is not shown starts out empty.
    dialog.Inputs = QStringList{upCol >= 0 ? g->cell(upCol, row) : QString(), downCol >= 0 ? g->cell(downCol, row) : QString()};
    dialog.exec();
    limits = dialog.Results;
  }
  // Fewer than two results means there is no pair to store, and neither the database nor the grid
  // is changed.
  if (limits.size() < 2) return;
  // An entry that is not a number is stored as 0. The cells receive the text as entered, and only
  // after the update has gone through.
  const double up = db::parseNumber(limits.at(0)).value_or(0), down = db::parseNumber(limits.at(1)).value_or(0);
  client::connection().execute(2, QStringLiteral("update storegoods set uplimit=?, downlimit=? where id=?"), {up, down, *id});
  if (upCol >= 0) g->setCell(upCol, row, limits.at(0));
  if (downCol >= 0) g->setCell(downCol, row, limits.at(1));
  // On to the next store, so that the limits of all are set one after the other.
  if (row + 1 < g->rowCount() && !g->cell(g->fixedCols() - 1, row + 1).isEmpty()) g->setCurrent(g->col(), row + 1);
}

// The choice is not passed to the query directly: it is written to the 排序 row of this kind's
// definition, and the detail query is then run again.
void query::DetailActions::SortClick() {
  QString order;
  {
    TFdialog dialog(&d_);
    dialog.DialogKind = QStringLiteral("职员客户回款详情");
    dialog.exec();
    if (dialog.Results.isEmpty()) return;
    order = dialog.Results.at(0);
  }
  // Every answer other than 从大到小排行 sorts ascending.
  const QString qstring = QStringLiteral("order by sfmoney") + (order == QStringLiteral("从大到小排行") ? QStringLiteral(" desc") : QString());
  {
    // The block closes this connection before the query runs. If the kind has several 排序 rows,
    // only the one with the lowest rowid is changed; if it has none, one is inserted.
    db::Connection local(client::readsetPath());
    const auto row = local.queryOne(QStringLiteral("select rowid as rid from readset where rname=? and setname='排序' order by rowid"), {d_.DetailKind});
    if (row)
      local.exec(QStringLiteral("update readset set qstring=? where rowid=?"), {qstring, row->integer("rid")});
    else
      local.exec(QStringLiteral("insert into readset (rname, setname, ord, ifr, qstring) values (?, '排序', 0, 'true', ?)"), {d_.DetailKind, qstring});
  }
  const query::BusyWindow busy(&d_);
  d_.RunDetailQuery();
}

// Opens the ledger for the pair of this window's subject and the selected row. The nested window's
// header is filled in the local definition first, then its condition is built from this window's
// own plus the row's key.
void query::DetailActions::LedgerClick() {
  widgets::StringGrid* g = d_.StringGrid1;
  const std::optional<qint64> key = query::currentId(*g);
  if (!key) return;
  const int row = g->row();
  const bool staff = d_.DetailKind == kStaffCollections;
  if (!staff && d_.DetailKind != kCustomerCollections) return;
  // Swaps the last two characters for the ledger's ending: 职员回款详情 becomes 职员回款明细查询.
  const QString nested = d_.DetailKind.chopped(2) + QStringLiteral("明细查询");
  {
    db::Connection local(client::readsetPath());
    const std::vector<db::Row> own = local.query(
        QStringLiteral("select cfname, content from readset where rname=? and setname='查询条件' and ifr='true' order by rowid"), {d_.DetailKind});
    const std::vector<db::Row> rows = local.query(
        QStringLiteral("select rowid as rid, cfname from readset where rname=? and setname='查询条件' and ifr='true' order by rowid"), {nested});
    for (const db::Row& r : rows) {
      const QString caption = r.text("cfname");
      // This window's own condition of the same caption comes first and is copied even when empty.
      // Only without one is the selected row's cell under that heading used. A caption found in
      // neither place keeps the content it had.
      const auto same = std::find_if(own.cbegin(), own.cend(),
                                     [&](const db::Row& o) { return o.text("cfname").compare(caption, Qt::CaseInsensitive) == 0; });
      if (same != own.cend()) {
        local.exec(QStringLiteral("update readset set content=? where rowid=?"), {same->text("content"), r.integer("rid")});
        continue;
      }
      for (int c = 0; c < g->colCount(); ++c) {
        if (g->cell(c, 0) != caption) continue;
        const QString cell = g->cell(c, row);
        // A value the nested header needs is missing: nothing opens.
        if (cell.isEmpty()) return;
        local.exec(QStringLiteral("update readset set content=? where rowid=?"), {cell, r.integer("rid")});
      }
    }
  }
  QString where = query::conditionPart(d_.DetailWhere);
  // The selected row is the other side of the pair: a staff member's collections list customers, a
  // customer's list employees. Key 17 in the staff window adds customer.id=17.
  query::appendTerm(where, (staff ? QStringLiteral("customer.id=") : QStringLiteral("employee.id=")) + QString::number(*key));
  TFqdetail detail(&d_);
  detail.DetailKind = nested;
  detail.DetailWhere = where;
  detail.exec();
}

namespace {

// The picker's 库存分布 opens a detail kind through this link: the kind, and the price basis as the argument.
const client::WindowLink kDetailLink(QStringLiteral("TFqdetail"), [](client::WindowRequest& r) {
  // Unlike the nested ledger, no DetailWhere is handed over here.
  TFqdetail detail(r.parent);
  detail.DetailKind = r.kind;
  detail.PriceBasis = r.arg;
  detail.exec();
});

}  // namespace
