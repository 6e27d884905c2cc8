// The stock actions of the query window: the price basis of 库存查询, the whole-stock and per-store
// limits of 全部仓库上下限设置, and the stocktake sheet of 库存盘点 (frozen, counted by hand, by barcode
// or through the lens power grid, cleared). Each write is a statement of its own through provider 2
// (the server holds the limits to 库存上下限设置权限 and the sheet to 库存盘点权限); the cells follow.
#include "client/dialogs/tfdialog.h"
#include "client/session/connection.h"
#include "client/dialogs/tfjpchoose.h"
#include "client/query/busywindow.h"
#include "client/query/celltext.h"
#include "client/query/headerrows.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfqdetail.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/session/failures.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

const QString kUpLimit = QStringLiteral("库存上限");
const QString kDownLimit = QStringLiteral("库存下限");
const QString kStockNumber = QStringLiteral("库存数量");
const QString kSheetNumber = QStringLiteral("盘点数量");
const QString kCounted = QStringLiteral("实际数量");
const QString kChecked = QStringLiteral("已盘点");
const QString kCheckMark = QStringLiteral("√");

// The column of a caption; where it occurs twice the last counts. Column 0 (the key) never does.
int stockColumn(const widgets::StringGrid& g, const QString& caption) {
  int found = -1;
  for (int c = 1; c < g.colCount(); ++c)
    if (g.cell(c, 0) == caption) found = c;
  return found;
}

// The list: rows from 1 down to the first whose key is empty.
QList<int> stockListRows(const widgets::StringGrid& g) {
  QList<int> rows;
  for (int r = 1; r < g.rowCount() && !g.cell(0, r).isEmpty(); ++r) rows << r;
  return rows;
}

void setStockCell(widgets::StringGrid& g, int col, int row, const QString& text) {
  if (col >= 0) g.setCell(col, row, text);
}

void selectStockRow(widgets::StringGrid& g, int row) { g.setCurrent(std::max(g.col(), g.fixedCols()), row); }

// On to the next listed row, so that a clerk sets one row after the other; the last one stays.
void nextStockRow(widgets::StringGrid& g, int row) {
  if (row + 1 < g.rowCount() && !g.cell(0, row + 1).isEmpty()) selectStockRow(g, row + 1);
}

// A number as the grid shows it after a run.
QString shownNumber(double v) { return query::floatText(v); }

bool stockQuestion(QWidget* parent, const QString& text) { return ui::messages().question(parent, QStringLiteral("提示"), text); }

// The dialog's answers; empty when cancelled.
QStringList stockDialog(QWidget* parent, const QString& kind, const QStringList& inputs = {}) {
  TFdialog d(parent);
  d.DialogKind = kind;
  d.Inputs = inputs;
  d.exec();
  return d.Results;
}

// The selected row's limits as the limit dialogs take them (an empty cell gives "0").
QStringList shownLimits(const widgets::StringGrid& g, int row) {
  QStringList out;
  for (const QString& caption : {kUpLimit, kDownLimit}) {
    const int c = stockColumn(g, caption);
    const QString text = c >= 0 ? g.cell(c, row) : QString();
    out << (text.isEmpty() ? QStringLiteral("0") : text);
  }
  return out;
}

// The condition of the result for a statement on another table: the goods it lists, reached from
// that table by its goods column; empty when the result has no condition.
QString goodsScope(const QString& goodsColumn, const QString& currentSql) {
  const QString key = QStringLiteral("goods.id");
  const QString scope = query::resultScope(key, currentSql);
  return scope.isEmpty() ? scope : goodsColumn + scope.mid(key.size());
}

void writeCounted(qint64 id, double quantity) {
  client::connection().execute(2, QStringLiteral("update storegoods set reallynumber=?, ifcheck=? where id=?"), {quantity, kCheckMark, id});
}

}  // namespace

void query::StockActions::PriceModeClick() {
  if (q_.QueryKind != QStringLiteral("库存查询") || q_.QueryMode.contains(QStringLiteral("按类"))) return;
  const QStringList answer = stockDialog(&q_, QStringLiteral("价格方式"));
  if (answer.isEmpty() || answer.at(0) == q_.PriceMode) return;
  q_.PriceMode = answer.at(0);
  // The average cost comes from the stock itself: the query runs again.
  if (q_.PriceMode == QStringLiteral("成本均价")) {
    q_.SpeedButton1Click();
    return;
  }
  q_.ApplyPriceMode();
  q_.ShowTotals();
}

void query::StockActions::SetTotalLimitsClick() {
  widgets::StringGrid& g = *q_.StringGrid1;
  const std::optional<qint64> id = query::currentId(g);
  if (!id) return;
  const int row = g.row();
  const QStringList limits = stockDialog(&q_, QStringLiteral("设置库存上下限"), shownLimits(g, row));
  if (limits.size() < 2) return;
  const double up = db::parseNumber(limits.at(0)).value_or(0), down = db::parseNumber(limits.at(1)).value_or(0);
  client::connection().execute(2, QStringLiteral("update goods set uplimit=?, downlimit=? where id=?"), {up, down, *id});
  setStockCell(g, stockColumn(g, kUpLimit), row, shownNumber(up));
  setStockCell(g, stockColumn(g, kDownLimit), row, shownNumber(down));
  nextStockRow(g, row);
}

void query::StockActions::BatchTotalLimitsClick() {
  widgets::StringGrid& g = *q_.StringGrid1;
  if (!query::currentId(g) || q_.CurrentSql.isEmpty()) return;
  const int row = g.row();
  const QStringList limits = stockDialog(&q_, QStringLiteral("设置库存上下限"), shownLimits(g, row));
  if (limits.size() < 2) return;
  const double up = db::parseNumber(limits.at(0)).value_or(0), down = db::parseNumber(limits.at(1)).value_or(0);
  QString sql = QStringLiteral("update goods set uplimit=?, downlimit=?");
  // The goods the result lists, also when its condition names other tables; none: every goods.
  if (const QString scope = query::resultScope(QStringLiteral("goods.id"), q_.CurrentSql); !scope.isEmpty()) sql += QStringLiteral(" where ") + scope;
  {
    const query::BusyWindow busy(&q_);
    client::connection().execute(2, sql, {up, down});
  }
  const int upCol = stockColumn(g, kUpLimit), downCol = stockColumn(g, kDownLimit);
  for (int r : stockListRows(g)) {
    setStockCell(g, upCol, r, shownNumber(up));
    setStockCell(g, downCol, r, shownNumber(down));
  }
  nextStockRow(g, row);
}

void query::StockActions::BatchStoreLimitsClick() {
  widgets::StringGrid& g = *q_.StringGrid1;
  if (!query::currentId(g) || q_.CurrentSql.isEmpty()) return;
  const QStringList shown = shownLimits(g, g.row());
  const QStringList answer = stockDialog(&q_, QStringLiteral("设置单个仓库上下限"), shown);
  if (answer.size() < 3) return;
  const transport::OpenResult store =
      client::connection().open(1, QStringLiteral("select id from store where name=?"), {answer.at(0)});
  const std::optional<qint64> storeId = store.rows.isEmpty() ? std::nullopt : db::parseInteger(db::valueText(store.rows.at(0).value(0)));
  // A name that is no store would write nothing; saying it was done would mislead the clerk.
  if (!storeId) {
    ui::information(QStringLiteral("请选择仓库"), &q_);
    return;
  }
  const double up = db::parseNumber(answer.at(1)).value_or(0), down = db::parseNumber(answer.at(2)).value_or(0);
  QString sql = QStringLiteral("update storegoods set uplimit=?, downlimit=? where storeid=?");
  if (const QString scope = goodsScope(QStringLiteral("storegoods.goodsid"), q_.CurrentSql); !scope.isEmpty()) sql += QStringLiteral(" and ") + scope;
  {
    const query::BusyWindow busy(&q_);
    client::connection().execute(2, sql, {up, down, *storeId});
  }
  ui::information(QStringLiteral("单个仓库上下限批量设置完毕。"), &q_);
}

void query::StockActions::SetStoreLimitsClick() {
  const query::KeepFquery keep;
  widgets::StringGrid& g = *q_.StringGrid1;
  const std::optional<qint64> id = query::currentId(g);
  if (!id) return;
  const int row = g.row();
  const int col = g.col();
  const QString detailKind = QStringLiteral("单仓库上下限设置");
  {
    // The detail's header takes the query's condition values, then the row's cells of the same captions.
    db::Connection local(q_.readsetPath());
    const QList<query::HeaderRow> source = query::headerRows(local, q_.QueryKind, false);
    QList<query::HeaderRow> rows = query::headerRows(local, detailKind, false);
    for (query::HeaderRow& r : rows) {
      if (const query::HeaderRow* s = query::rowCaptioned(source, r.cfname)) r.content = s->content;
      for (int c = 0; c < g.colCount(); ++c)
        if (g.cell(c, 0).compare(r.cfname, Qt::CaseInsensitive) == 0) r.content = g.cell(c, row);
      query::saveHeaderRow(local, r);
    }
  }
  {
    TFqdetail detail(&q_);
    detail.DetailKind = detailKind;
    detail.GoodsId = QString::number(*id);
    detail.DetailWhere = QStringLiteral("where storeid=store.id and goodsid=") + QString::number(*id);
    detail.exec();
  }
  // The detail may have set the goods' limits to the stores' sums: the result again, by mode.
  {
    const query::BusyWindow busy(&q_);
    if (q_.QueryMode == QStringLiteral("自定义一般查询")) {
      q_.RunCustomQuery(QStringLiteral("一般查询"));
    } else if (q_.QueryMode == QStringLiteral("常用一般查询")) {
      if (q_.isComputedKind(q_.QueryKind)) q_.RunSpecialQuery(QStringLiteral("一般查询"));
      else q_.RunCommonQuery(QStringLiteral("一般查询"));
    } else {
      return;
    }
    q_.ShowTotals();
  }
  if (row < g.rowCount()) g.setCurrent(std::max(col, g.fixedCols()), row);
}

void query::StockActions::MakeStocktakeSheetClick() {
  widgets::StringGrid& g = *q_.StringGrid1;
  const QList<int> listed = stockListRows(g);
  if (listed.isEmpty()) {
    if (!stockQuestion(&q_, QStringLiteral("是否生成所有的盘点数据？"))) return;
    {
      const query::BusyWindow busy(&q_);
      client::connection().execute(2, QStringLiteral("update storegoods set pdnumber=kcnumber, pdmoney=kcmoney"));
    }
    ui::information(QStringLiteral("盘点表已生成。"), &q_);
    return;
  }
  if (!stockQuestion(&q_, QStringLiteral("请确认是否生成当前所选的盘点数据？"))) return;
  // The listed keys as one value: a long list stays one statement and reaches no other store's rows.
  QStringList keys;
  for (int r : listed) keys << g.cell(0, r);
  {
    const query::BusyWindow busy(&q_);
    client::connection().execute(2, QStringLiteral("update storegoods set pdnumber=kcnumber, pdmoney=kcmoney where ") + query::listedKeysTerm(QStringLiteral("id")),
                                      {query::listedKeysValue(keys)});
  }
  const int stock = stockColumn(g, kStockNumber), sheet = stockColumn(g, kSheetNumber);
  if (stock < 0) return;
  for (int r : listed) setStockCell(g, sheet, r, g.cell(stock, r));
}

void query::StockActions::ClearStocktakeClick() {
  widgets::StringGrid& g = *q_.StringGrid1;
  const QString reset = QStringLiteral("update storegoods set reallynumber=0, pdnumber=0, pdmoney=0, ifcheck=' '");
  const QList<int> listed = stockListRows(g);
  if (listed.isEmpty()) {
    if (!stockQuestion(&q_, QStringLiteral("是否清空所有的盘点数据？"))) return;
    const query::BusyWindow busy(&q_);
    client::connection().execute(2, reset);
    return;
  }
  if (!stockQuestion(&q_, QStringLiteral("请确认是否清空当前所选的盘点数据？"))) return;
  const int counted = stockColumn(g, kCounted), checked = stockColumn(g, kChecked), sheet = stockColumn(g, kSheetNumber);
  const query::BusyWindow busy(&q_);
  // Row by row, so that on a refusal the cells show what each row holds.
  for (int r : listed) {
    const std::optional<qint64> id = query::rowId(g, r);
    if (!id) continue;
    client::connection().execute(2, reset + QStringLiteral(" where id=?"), {*id});
    setStockCell(g, counted, r, QString());
    setStockCell(g, checked, r, QString());
    setStockCell(g, sheet, r, QString());
  }
}

void query::StockActions::CountedQuantityClick(QObject* sender) {
  auto* button = qobject_cast<QToolButton*>(sender);
  if (button) button->setDown(false);
  if (!q_.PopupMenu1) {
    q_.PopupMenu1 = new QMenu(&q_);
    q_.PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* n1 = q_.PopupMenu1->addAction(QStringLiteral("单个输入"));
    n1->setObjectName(QStringLiteral("N1"));
    TFquery* q = &q_;  // the menu lives on the window; each choice makes its own actions
    QObject::connect(n1, &QAction::triggered, q, [q] { client::guarded([q] { StockActions(*q).N1Click(); }); });
    QAction* n2 = q_.PopupMenu1->addAction(QStringLiteral("批量输入"));
    n2->setObjectName(QStringLiteral("N2"));
    QObject::connect(n2, &QAction::triggered, q, [q] { client::guarded([q] { StockActions(*q).N2Click(); }); });
  }
  // At the middle of the button's top edge.
  const QPoint at = button ? button->mapToGlobal(QPoint(button->width() / 2, 0)) : q_.mapToGlobal(q_.StringGrid1->geometry().center());
  q_.PopupMenu1->popup(at);
}

void query::StockActions::N1Click() { EnterCountedQuantity(QStringLiteral("单个输入")); }

void query::StockActions::N2Click() { EnterCountedQuantity(QStringLiteral("批量输入")); }

void query::StockActions::EnterCountedQuantity(const QString& mode) {
  widgets::StringGrid& g = *q_.StringGrid1;
  const std::optional<qint64> id = query::currentId(g);
  if (!id) return;
  const int row = g.row();
  const int counted = stockColumn(g, kCounted), checked = stockColumn(g, kChecked);
  const QStringList answer = stockDialog(&q_, QStringLiteral("盘点数量"), {counted >= 0 ? g.cell(counted, row) : QString()});
  if (answer.isEmpty()) return;
  const double quantity = db::parseNumber(answer.at(0)).value_or(0);
  const auto write = [&](int r, qint64 key) {
    writeCounted(key, quantity);
    setStockCell(g, counted, r, shownNumber(quantity));
    setStockCell(g, checked, r, kCheckMark);
  };
  if (mode == QStringLiteral("批量输入")) {
    const query::BusyWindow busy(&q_);
    for (int r : stockListRows(g))
      if (const std::optional<qint64> key = query::rowId(g, r)) write(r, *key);
    return;
  }
  write(row, *id);
  nextStockRow(g, row);
}

void query::StockActions::BarcodeStocktakeClick() {
  widgets::StringGrid& g = *q_.StringGrid1;
  const int number = stockColumn(g, QStringLiteral("商品编号"));
  if (number < 0) return;
  const int counted = stockColumn(g, kCounted), checked = stockColumn(g, kChecked);
  for (;;) {
    const QStringList answer = stockDialog(&q_, QStringLiteral("条码盘点"));
    if (answer.isEmpty()) return;
    // A code not in the list changes nothing; the next scan follows at once.
    for (int r : stockListRows(g)) {
      if (g.cell(number, r).compare(answer.at(0), Qt::CaseInsensitive) != 0) continue;
      const std::optional<qint64> id = query::rowId(g, r);
      if (!id) break;
      selectStockRow(g, r);
      client::connection().execute(2, QStringLiteral("update storegoods set reallynumber=coalesce(reallynumber,0)+1, ifcheck=? where id=?"),
                                        {kCheckMark, *id});
      const double before = counted >= 0 ? db::parseNumber(g.cell(counted, r)).value_or(0) : 0;
      setStockCell(g, counted, r, shownNumber(before + 1));
      setStockCell(g, checked, r, kCheckMark);
      break;
    }
  }
}

void query::StockActions::LensStocktakeClick() {
  const query::KeepFquery keep;
  widgets::StringGrid& g = *q_.StringGrid1;
  TFjpchoose lenses(&q_);
  lenses.BatchMode = QStringLiteral("镜片盘点");
  lenses.StoreName = q_.StocktakeStore;
  lenses.exec();
  if (!lenses.Confirmed) return;
  const int name = stockColumn(g, QStringLiteral("商品全名"));
  if (name < 0) return;
  const int counted = stockColumn(g, kCounted), checked = stockColumn(g, kChecked);
  const QList<int> listed = stockListRows(g);
  const query::BusyWindow busy(&q_);
  for (int i = 0; i < lenses.ResultSet.rowCount(); ++i) {
    const QString goodsName = lenses.ResultSet.text(i, QStringLiteral("name"));
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](int r) { return g.cell(name, r).compare(goodsName, Qt::CaseInsensitive) == 0; });
    if (found == listed.end()) continue;
    const int r = *found;
    const std::optional<qint64> id = query::rowId(g, r);
    if (!id) continue;
    const QString key = TFjpchoose::PowerKey(lenses.ResultSet.text(i, QStringLiteral("qgd")), lenses.ResultSet.text(i, QStringLiteral("sgd")));
    std::optional<double> quantity;
    for (const QString& item : std::as_const(lenses.CellValues))
      if (item.startsWith(key + QLatin1Char('='))) quantity = db::parseNumber(item.mid(key.size() + 1));
    if (!quantity) continue;
    selectStockRow(g, r);
    writeCounted(*id, *quantity);
    setStockCell(g, counted, r, shownNumber(*quantity));
    setStockCell(g, checked, r, kCheckMark);
  }
}
