// 打印(&P) of the query window: the kind's print layout brought in line with what the window shows
// (the last run's conditions above the table, the status bar's totals below it, the grid's columns,
// the footer), the shown rows written into the print table, then the print window.
#include "client/printing/gridprint.h"
#include "client/printing/layout.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/query/stockmatrix.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "common/strings.h"
#include "platform/db/database.h"

#include <QFrame>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The kinds whose layout keeps the whole kind name.
const QStringList kWholeNameKinds{"职员销售统计", "客户销售统计", "库存盘点", "进货订单统计", "销售订单统计", "其它收入查询", "固定资产查询"};
// Key columns a query print always shows.
const QStringList kKeyCaptions{"商品编号", "商品全名", "商品类别", "客商类别", "客商编号", "客商全名"};

QString conditionValue(const QString& caption, const QString& content) {
  if (!content.isEmpty()) return content;
  if (caption == QStringLiteral("起始日期")) return QStringLiteral("期初");
  if (caption == QStringLiteral("终止日期")) return QStringLiteral("今天");
  static const QStringList times{"上午上班时间", "上午下班时间", "下午上班时间", "下午下班时间"};
  if (times.contains(caption)) return {};
  return QStringLiteral("全部");
}

// The field number of a table item: the number after "AB" in its data column; 0 when it has none.
int fieldNumber(const QString& efname) {
  static const QRegularExpression ab(QStringLiteral("^AB(\\d+)\\z"), QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = ab.match(efname.trimmed());
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A matrix's table item found by its data column (case ignored): updated to the caption and place,
// or created chosen.
void provideMatrixColumn(db::Connection& c, const QString& layout, int n, const QString& caption, bool switchOn) {
  const QString field = QStringLiteral("AB%1").arg(n);
  const QVariant id = c.scalar(
      "SELECT rowid FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE AND efname = ? COLLATE NOCASE "
      "ORDER BY rowid LIMIT 1",
      {layout, printing::kTable, field});
  if (id.isValid()) {
    c.exec("UPDATE printset SET cfname = ?, ord = ? WHERE rowid = ?", {caption, n, id});
    if (switchOn) c.exec("UPDATE printset SET ifp = 'true' WHERE rowid = ?", {id});
    return;
  }
  c.exec("INSERT INTO printset (pname, setname, ord, cfname, efname, idstring, ifp) VALUES (?, ?, ?, ?, ?, ?, 'true')",
         {layout, printing::kTable, n, caption, field, field});
}

}  // namespace

QString TFquery::printLayoutName(const QString& kind) {
  if (kWholeNameKinds.contains(kind)) return kind + QStringLiteral("打印");
  return kind.left(kind.size() - 2) + QStringLiteral("打印");
}

void TFquery::PrintClick(QObject*) {
  if (QueryKind == QStringLiteral("往来客商查询") && client::sessionRefuses(QStringLiteral("客商打印权限"), true)) return;
  widgets::StringGrid* g = StringGrid1;
  const bool matrix = isMatrixKind(QueryKind);
  const int numberColumn = matrix ? 0 : g->fixedCols() - 1;
  if (numberColumn < 0 || g->rowCount() < 2 || g->cell(numberColumn, 1).isEmpty()) return;

  printing::PrintStore& store = printing::sessionStore();
  db::Connection& layouts = store.layouts();
  const QString layout = printLayoutName(QueryKind);
  printing::LayoutUpdater L(layouts, layout);
  {
    db::Transaction t(layouts);
    // Above the table: the conditions of the last run.
    QStringList conditions;
    {
      db::Connection readset(readsetPath(), db::OpenMode::ReadOnly);
      for (const db::Row& r : readset.query(QStringLiteral("select ord, cfname, content from readset where rname=? and setname='查询条件' "
                                                           "and ifr='true' and wobject='edit' and coalesce(cfname,'')<>'' order by ord, rowid"),
                                            {QueryKind})) {
        const QString caption = r.text("cfname");
        conditions << caption;
        L.provide(printing::kTop, {caption, conditionValue(caption, r.text("content")), printing::kind::NameValue, {}, {}, r.integer("ord"), 50});
      }
    }
    L.retireOthers(printing::kTop, conditions, false, printing::kind::NameValue);
    // Custom conditions are not the panel's fields: the items keep their places, empty.
    if (QueryMode.contains(QStringLiteral("自定义"))) L.emptyContents(printing::kTop);

    // Below the table: the totals of the status bar, "label：value" each.
    QStringList labels;
    const QStringList panels = statusTexts();
    for (int i = 0; i < panels.size(); ++i) {
      const QStringList pieces = common::SplitString(panels[i], QStringLiteral("："));
      if (pieces.size() < 2) continue;
      const QString first = pieces[0];
      QString label = first;
      label.remove(QRegularExpression(QStringLiteral("^\\s+")));
      labels << label;
      if (StatusBar1->isHidden()) continue;
      const bool known = L.has(printing::kBottom, label);
      L.provide(printing::kBottom, {label, pieces[1], printing::kind::NameValue, {}, known ? QString() : first, i + 1, 50});
    }
    L.retireOthers(printing::kBottom, labels, false, printing::kind::NameValue);
    t.commit();
  }

  printing::DataTableGuard guard;
  if (!matrix) {
    printing::GridPrint how;
    how.layoutName = layout;
    how.renumber = true;
    how.switchedOn = kKeyCaptions;
    how.footerUser = client::sessionUserName();
    if (!printing::prepareGridPrint(layouts, store.tables(), printing::printedColumns(*g, numberColumn), how)) return;
  } else {
    query::StockMatrix(*this).printMatrix(layout);
  }

  TFprintset w(this);
  w.LayoutName = layout;
  w.DataTable = printing::kDataTable;
  w.exec();
}

void query::StockMatrix::printMatrix(const QString& layout) {
  widgets::StringGrid* g = q_.StringGrid1;
  printing::PrintStore& store = printing::sessionStore();
  db::Connection& layouts = store.layouts();
  const bool lens = q_.isLensKind(q_.QueryKind);
  const int cols = g->colCount();
  const std::optional<widgets::StringGrid::Block> block = g->selectedBlock();
  const bool wholeBlock = block && !block->singleCell();

  db::Transaction t(layouts);
  if (lens) {
    // The sphere label and the 25 cylinders; the totals column never prints.
    for (int n = 1; n <= 26 && n <= cols; ++n) provideMatrixColumn(layouts, layout, n, g->cell(n - 1, 0), false);
  } else {
    for (int c = 0; c < cols; ++c) provideMatrixColumn(layouts, layout, c + 1, g->cell(c, 0), true);
  }
  const std::vector<db::Row> items = layouts.query(
      "SELECT rowid AS rid, efname FROM printset WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE", {layout, printing::kTable});
  for (const db::Row& r : items) {
    const int k = fieldNumber(r.text("efname"));
    // A block prints exactly its own columns (and the label column, below).
    if (wholeBlock)
      layouts.exec("UPDATE printset SET ifp = ? WHERE rowid = ?",
                   {k >= 1 && k - 1 >= block->left && k - 1 <= block->right ? printing::kTrue : printing::kFalse, r.integer("rid")});
    if (!lens && k > cols) layouts.exec("UPDATE printset SET ifp = 'false' WHERE rowid = ?", {r.integer("rid")});
  }
  layouts.exec("UPDATE printset SET ord = 0, ifp = 'true' WHERE pname = ? COLLATE NOCASE AND setname = ? COLLATE NOCASE "
               "AND efname = 'AB1' COLLATE NOCASE",
               {layout, printing::kTable});
  printing::LayoutUpdater(layouts, layout).provideListFooter(client::sessionUserName());
  t.commit();

  // The rows: a block's own rows; else the frame matrix whole, a lens matrix's spheres that hold a value.
  int first = 1, last = g->rowCount() - 1;
  if (wholeBlock) {
    first = block->top;
    last = block->bottom;
  } else if (lens) {
    last = std::min(last, 121);
  }
  db::Connection& tables = store.tables();
  printing::createDataTable(tables, printing::kDataTable, cols);
  db::Transaction d(tables);
  for (int r = first; r <= last; ++r) {
    QStringList cells;
    bool filled = false;
    for (int c = 0; c < cols; ++c) {
      cells << g->cell(c, r);
      filled = filled || (c > 0 && !cells.last().isEmpty());
    }
    if (lens && !wholeBlock && !filled) continue;
    printing::appendDataRow(tables, printing::kDataTable, cells);
  }
  d.commit();
}
