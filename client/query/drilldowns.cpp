// 回款详情, 商品分布 and 进货渠道 of a result row: the detail kind's header carried over from the query
// window, the condition tail or the stock spread in readtemp, the detail window.
#include "client/query/drilldowns.h"
#include "client/session/connection.h"

#include "client/dialogs/stockspread.h"
#include "client/query/computedledgers.h"
#include "client/query/headerrows.h"
#include "client/query/querysql.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfqdetail.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"

#include <QTreeWidgetItem>

#include <functional>

namespace query {

namespace {

// Kinds whose purchase channel tail purchaseChannelWhere narrows to the row's goods or category. A
// kind missing from this list still drills down, but with its statement's tail left as it stands.
const QStringList& goodsRestrictedKinds() {
  static const QStringList kinds{"进货查询",       "商品销售查询", "同价调拨查询",   "变价调拨查询",     "报损查询",     "报溢查询",
                                 "赠送查询",       "获赠查询",     "借进查询",       "借进还出查询",     "借进转进货查询", "借出查询",
                                 "借出还回查询",   "借转商品销售查询", "商品调价查询", "拆装/生产查询"};
  return kinds;
}

}  // namespace

// The key goes into the SQL text without quotes, which is why the whole-number test stands before
// anything is composed. Spaces around it are tolerated: " 12 " for 职员回款统计 appends a term ending in
// employee.id=12.
std::optional<QString> paymentDetailWhere(const QString& kind, const QString& currentSql, const QString& key) {
  if (!isWholeNumber(key.trimmed())) return std::nullopt;
  QString where = conditionPart(currentSql);
  // Each kind fixes one party by the key and joins the other through maincheck: the employee's
  // collections bring in the customer by customerid, the customer's bring in the employee by
  // agentid. Both keep only documents with sfmoney above 0.
  if (kind == QStringLiteral("职员回款统计"))
    appendTerm(where, QStringLiteral("maincheck.sfmoney>0 and maincheck.customerid=customer.id and employee.id=") + key.trimmed());
  else if (kind == QStringLiteral("客户回款统计"))
    appendTerm(where, QStringLiteral("maincheck.sfmoney>0 and maincheck.agentid=employee.id and customer.id=") + key.trimmed());
  else
    return std::nullopt;
  return where;
}

// Composes the tail in three steps: cut it out of the current statement, turn its join, then
// narrow it by mode. In a by-category mode the key is not looked at, only categoryPath; in the
// other modes a key of 35 appends goods.id=35.
std::optional<QString> purchaseChannelWhere(const QString& kind, const QString& mode, const QString& currentSql, const QString& key,
                                            const QString& categoryPath) {
  QString where = conditionPart(currentSql);
  // Cutting at the LEFT keeps the joins together with the WHERE that follows them, since mid takes
  // everything to the end. Without such a join the tail stays what conditionPart gave.
  if (const qsizetype left = topLevelWord(currentSql, QStringLiteral("left")); left >= 0) where = currentSql.mid(left);
  where = rightToLeft(where);
  // This return comes before the key test, so a kind outside the list may have a key that is not a
  // number.
  if (!goodsRestrictedKinds().contains(kind)) return where;
  if (mode.contains(QStringLiteral("按类"))) {
    // The path may stand anywhere in goods.class, so goods filed in categories below it match too.
    appendTerm(where, QStringLiteral("goods.class like ") + literal(QStringLiteral("%") + categoryPath + QStringLiteral("%")));
    return where;
  }
  if (!isWholeNumber(key.trimmed())) return std::nullopt;
  appendTerm(where, QStringLiteral("goods.id=") + key.trimmed());
  return where;
}

}  // namespace query

namespace {

using TakenRow = query::HeaderRow;

// Passing false reads the rows in rowid order instead of their ord order.
QList<TakenRow> takenRows(db::Connection& local, const QString& rname) { return query::headerRows(local, rname, false); }

// How the header of a detail kind takes the query window's values.
struct DrillTransfer {
  // Empties the content first, so that a caption found neither in the source nor in the grid ends
  // up blank; otherwise it keeps the value stored before.
  bool clearFirst = false;
  // Takes the value of the query kind's own condition row with the same caption, ignoring case.
  bool copySource = false;
  // Stops at the first grid column with the caption. When it is off, a later column with the same
  // caption overwrites an earlier one, and an empty cell in either of them ends the transfer.
  bool firstColumnOnly = false;
};

// Carries the values over row by row, each saved at once; false when a grid cell a condition needs
// is empty (the rows before it stay written).
bool transferDrillHeader(db::Connection& local, QList<TakenRow>& rows, const QList<TakenRow>& source, const widgets::StringGrid& g, int row,
                    const DrillTransfer& how, const std::function<bool(TakenRow&)>& special = {}) {
  // The later step wins for each row: the cleared value, then the source's condition, then the
  // grid cell. If the source says A and the selected row's cell says B, B is saved.
  for (TakenRow& r : rows) {
    if (how.clearFirst) r.content.clear();
    // A row that special has settled is saved at once and takes nothing from the source or the
    // grid.
    if (special && special(r)) {
      query::saveHeaderRow(local, r);
      continue;
    }
    if (how.copySource)
      if (const TakenRow* s = query::rowCaptioned(source, r.cfname)) r.content = s->content;
    for (int c = 0; c < g.colCount(); ++c) {
      // Row 0 of the grid holds the captions. This comparison is exact, unlike the one for the
      // source rows.
      if (g.cell(c, 0) != r.cfname) continue;
      const QString cell = g.cell(c, row);
      if (cell.isEmpty()) return false;
      r.content = cell;
      if (how.firstColumnOnly) break;
    }
    query::saveHeaderRow(local, r);
  }
  return true;
}

}  // namespace

// Checks key, mode and kind before the readset is touched, so a row that cannot be drilled into
// leaves the detail's stored header as it was.
void query::DrillDowns::PaymentDetailClick() {
  const query::KeepFquery keep;
  widgets::StringGrid& g = *q_.StringGrid1;
  const int row = g.row();
  const std::optional<QString> key = query::rowKey(g, row);
  if (!key || !q_.QueryMode.contains(QStringLiteral("一般"))) return;
  const std::optional<QString> where = query::paymentDetailWhere(q_.QueryKind, q_.CurrentSql, *key);
  if (!where) return;
  const QString detailKind = q_.QueryKind == QStringLiteral("职员回款统计") ? QStringLiteral("职员回款详情") : QStringLiteral("客户回款详情");
  {
    // The header is written inside this block, so the local connection is gone before the detail
    // window opens.
    db::Connection local(q_.readsetPath());
    QList<TakenRow> rows = takenRows(local, detailKind);
    // Contents are not cleared here: a condition that neither the source nor the grid knows keeps
    // its stored value.
    if (!transferDrillHeader(local, rows, takenRows(local, q_.QueryKind), g, row, DrillTransfer{false, true, false})) return;
  }
  TFqdetail detail(&q_);
  detail.DetailKind = detailKind;
  detail.DetailWhere = *where;
  detail.exec();
}

// Unlike the other two drill-downs this one hands over no condition tail. The goods id goes to
// FillStockSpread, and the header comes from the grid alone, with the window's price mode put in.
void query::DrillDowns::GoodsDistributionClick() {
  const query::KeepFquery keep;
  widgets::StringGrid& g = *q_.StringGrid1;
  const int row = g.row();
  const std::optional<qint64> id = query::rowId(g, row);
  if (!id || !q_.QueryMode.contains(QStringLiteral("一般"))) return;
  const QString detailKind = QStringLiteral("商品分布查询");
  {
    db::Connection local(q_.readsetPath());
    QList<TakenRow> rows = takenRows(local, detailKind);
    // 价格方式 takes the window's setting directly, so it needs no grid column of that caption.
    const auto priceMode = [this](TakenRow& r) {
      if (r.cfname != QStringLiteral("价格方式")) return false;
      r.content = q_.PriceMode;
      return true;
    };
    if (!transferDrillHeader(local, rows, {}, g, row, DrillTransfer{true, false, true}, priceMode)) return;
  }
  db::Connection& work = query::workTables();
  // The spread has to be in the work tables before the detail window runs.
  dialogs::FillStockSpread(client::connection(), work, *id);
  {
    TFqdetail detail(&q_);
    detail.DetailKind = detailKind;
    detail.PriceBasis = q_.PriceMode;
    detail.exec();
  }
  // Dropped only after the window's block has ended, because the detail reads this table while it
  // is open.
  work.exec(QStringLiteral("drop table if exists ") + query::kReadTemp);
}

// Works for a goods row or a category row. By category the path must be known before the tail is
// composed, and the header captions must be switched before the values are carried over, since
// values are matched by caption.
void query::DrillDowns::PurchaseChannelClick() {
  const query::KeepFquery keep;
  widgets::StringGrid& g = *q_.StringGrid1;
  const int row = g.row();
  // An empty cell in the last fixed column marks a grid line without a result.
  if (row < 1 || g.fixedCols() < 1 || g.cell(g.fixedCols() - 1, row).isEmpty()) return;
  const QString key = g.cell(0, row);
  const bool byCategory = q_.QueryMode.contains(QStringLiteral("按类"));
  // By category: the path from the root down to the row's category.
  QString path, categoryCaption;
  if (byCategory) {
    for (int c = 0; c < g.colCount(); ++c)
      if (g.cell(c, 0).contains(QStringLiteral("类别"))) {
        categoryCaption = g.cell(c, 0);
        QStringList steps;
        // Walking up from the node and prepending puts the root first. With the node 镜架 under 商品
        // and the cell 金属, the path becomes /商品/镜架/金属.
        for (const QTreeWidgetItem* n = q_.CategoryNode; n; n = n->parent()) steps.prepend(n->text(0));
        for (const QString& s : steps) path += QLatin1Char('/') + s;
        path += QLatin1Char('/') + g.cell(c, row);
        break;
      }
    // Without a category column there is no path to restrict by, so nothing opens.
    if (categoryCaption.isEmpty()) return;
  }
  const std::optional<QString> where = query::purchaseChannelWhere(q_.QueryKind, q_.QueryMode, q_.CurrentSql, key, path);
  if (!where) return;
  const QString detailKind = QStringLiteral("进货渠道查询");
  {
    db::Connection local(q_.readsetPath());
    QList<TakenRow> rows = takenRows(local, detailKind);
    auto rename = [&](const QString& from, const QString& to) {
      for (TakenRow& r : rows)
        if (r.cfname.compare(from, Qt::CaseInsensitive) == 0) {
          r.cfname = to;
          break;
        }
    };
    // Saving a row writes its caption too, so an earlier by-category run may have left the
    // category captions in the readset. They are set back to the general ones first, then switched
    // again if this row needs it.
    rename(QStringLiteral("商品类别"), QStringLiteral("商品全名"));
    rename(QStringLiteral("客商类别"), QStringLiteral("客商全名"));
    if (categoryCaption.contains(QStringLiteral("商品"))) rename(QStringLiteral("商品全名"), QStringLiteral("商品类别"));
    if (categoryCaption.contains(QStringLiteral("客商"))) rename(QStringLiteral("客商全名"), QStringLiteral("客商类别"));
    if (!transferDrillHeader(local, rows, takenRows(local, q_.QueryKind), g, row, DrillTransfer{true, true, false})) return;
    // A second pass, after the grid values, for the conditions whose value differs from the cell
    // text.
    for (TakenRow& r : rows) {
      bool changed = false;
      if (key.contains(QStringLiteral("类别")) && r.cfname == QStringLiteral("科目全名")) {
        r.cfname = QStringLiteral("科目类别");
        // Drops the first two characters of the key: 类别/费用 leaves /费用.
        r.content = key.mid(2);
        changed = true;
      } else if (byCategory && (r.cfname == QStringLiteral("商品类别") || r.cfname == QStringLiteral("客商类别"))) {
        // The grid cell holds only the last step; the condition shows the whole path.
        r.content = path;
        changed = true;
      }
      if (changed) query::saveHeaderRow(local, r);
    }
  }
  TFqdetail detail(&q_);
  detail.DetailKind = detailKind;
  detail.DetailWhere = *where;
  detail.exec();
}
