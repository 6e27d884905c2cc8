// Changing opening values in the opening-balance window: one writebegininfo call per value, the
// grid row rewritten from what was entered once the server answered "true", the next row selected
// so that Enter walks down the list. Loan rows go through the entry window and are deleted here.
#include "tfbegininfo.h"

#include "client/dialogs/tfdialog.h"
#include "client/dialogs/tfjpchoose.h"
#include "client/masterdata/gridrows.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "common/replies.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

namespace {

// Serves both as the action sent with writebegininfo and as the DoType of the loan entry window.
const QString kModify = QStringLiteral("修改");
const QString kWholeStore = QStringLiteral("现为全部仓库合计值，请先选中某一仓库，再进行修改。");

// Empty or unreadable text counts as 0, so the arithmetic on grid cells and dialog results never
// fails.
double number(const QString& text) { return db::parseNumber(text).value_or(0); }
QString numberText(double v) { return db::formatReadable(v); }

// The dialog's results; empty when it was cancelled.
QStringList ask(QWidget* parent, const QString& kind, const QStringList& inputs) {
  TFdialog dialog(parent);
  dialog.DialogKind = kind;
  dialog.Inputs = inputs;
  dialog.exec();
  return dialog.Results;
}

}  // namespace

// Called before any cell of the refused row is rewritten, so the grid goes on showing the former
// values.
void TFbegininfo::failed() { ui::information(QStringLiteral("操作失败。"), this); }

// key is the id from column 0 of the grid, or a stock row's id from LensOpening; pstring holds the
// new values joined by "|" in the order the kind expects.
bool TFbegininfo::writeOpening(const QString& key, const QString& pstring) {
  QString reply;
  try {
    reply = client::connection().call(QStringLiteral("writebegininfo"), {BeginKind, kModify, key, QString(), pstring}).value_or(QString());
  } catch (const transport::ConnectionLostError&) {
    // A lost connection is passed on to the caller, while other errors count as a refusal. This
    // handler must stay ahead of the general one, since the first that matches is taken.
    throw;
  } catch (const std::exception&) {
    reply.clear();
  }
  // Nothing but the exact text "true" is success; an empty or different reply is a failure.
  return reply == QLatin1String("true");
}

// Gives a cell's value as dialog input. A column the grid does not have (-1) reads as "0"; text
// that is no number is returned unchanged.
QString TFbegininfo::inputOf(int col, int row) {
  if (col < 0) return QStringLiteral("0");
  // The zero is written into the grid itself and stays there even when the dialog is then
  // cancelled.
  if (StringGrid1->cell(col, row).isEmpty()) StringGrid1->setCell(col, row, QStringLiteral("0"));
  const QString text = StringGrid1->cell(col, row);
  const std::optional<double> v = db::parseNumber(text);
  return v ? numberText(*v) : text;
}

void TFbegininfo::selectNextRow() {
  const int row = StringGrid1->row();
  // On the last row the selection stays where it is.
  if (row < StringGrid1->rowCount() - 1) StringGrid1->setCurrent(StringGrid1->col(), row + 1);
}

// Returns the quantity and a second value, which is a unit cost or, with DirectMoney, the whole
// amount; an empty list means nothing is to be written.
QStringList TFbegininfo::askStock(int row) {
  const QString quantity = inputOf(columnOf(QStringLiteral("期初数量")), row);
  QString cost = inputOf(columnOf(QStringLiteral("期初成本价")), row);
  // A row without a cost offers the cost entered last in this window.
  if (number(cost) == 0) cost = numberText(LastCostPrice);
  const QStringList results = ask(this, QStringLiteral("期初库存商品"), {quantity, cost, common::reply::Status(DirectMoney)});
  if (results.size() < 2) return {};
  // With DirectMoney the second value is an amount, so it must not become the cost offered for the
  // next row.
  if (!DirectMoney) LastCostPrice = number(results.at(1));
  return results;
}

// Without DirectMoney, quantity 10 and cost 2.5 give the amount 25. With it, 25 is the amount as
// entered and CutCost derives the cost from 25 and 10.
void TFbegininfo::stockRowUpdate(int row, const QStringList& results) {
  const double quantity = number(results.at(0)), second = number(results.at(1));
  const bool byCost = !DirectMoney;
  StringGrid1->setCell(columnOf(QStringLiteral("期初数量")), row, numberText(quantity));
  StringGrid1->setCell(columnOf(QStringLiteral("期初成本价")), row, byCost ? numberText(second) : CutCost(second, quantity));
  StringGrid1->setCell(columnOf(QStringLiteral("期初金额")), row, numberText(byCost ? quantity * second : second));
  ShowTotals();
  // Selects the row just written before moving on, so that the step down starts from it and not
  // from wherever the selection stood; BatchModify relies on this.
  StringGrid1->setCurrent(StringGrid1->col(), row);
  selectNextRow();
}

void TFbegininfo::ModifyOpening() {
  const int row = StringGrid1->row();
  // Stock rows shown without a chosen store are totals over the stores, and a total cannot be
  // written back to one of them.
  if (isStockKind() && StoreId.isEmpty()) {
    ui::information(kWholeStore, this);
    return;
  }
  // Row 0 is the heading; column 0 holds the record's id, and an empty id marks an unused row.
  if (row < 1) return;
  const QString key = StringGrid1->cell(0, row);
  if (key.isEmpty()) return;
  if (isStockKind()) {
    const QStringList results = askStock(row);
    if (results.isEmpty()) return;
    // Sent as quantity, second value and the DirectMoney status, so the server can tell a cost
    // from an amount.
    if (!writeOpening(key, results.at(0) + QLatin1Char('|') + results.at(1) + QLatin1Char('|') + common::reply::Status(DirectMoney))) return failed();
    stockRowUpdate(row, results);
  } else if (isPartnerKind()) {
    const int receivableCol = columnOf(QStringLiteral("期初应收款")), payableCol = columnOf(QStringLiteral("期初应付款"));
    const QString cls = StringGrid1->cell(columnOf(QStringLiteral("客商类别")), row);
    const QStringList results =
        ask(this, QStringLiteral("期初应收应付款"), {inputOf(receivableCol, row), inputOf(payableCol, row)});
    if (results.size() < 2) return;
    if (!writeOpening(key, results.at(0) + QLatin1Char('|') + results.at(1))) return failed();
    // The server keeps one net balance: payable for suppliers, receivable for customers.
    const double r = number(results.at(0)), p = number(results.at(1));
    // Receivable 100 and payable 30 show as -70 payable for a supplier or 70 receivable for a
    // customer. The two tests are independent, so a class that names both gets both cells.
    if (cls.contains(QStringLiteral("供货商"))) StringGrid1->setCell(payableCol, row, numberText(p - r));
    if (cls.contains(QStringLiteral("客户"))) StringGrid1->setCell(receivableCol, row, numberText(r - p));
    ShowTotals();
    selectNextRow();
  } else if (isConsumptionKind()) {
    const int amountCol = columnOf(QStringLiteral("期初消费金额")), pointsCol = columnOf(QStringLiteral("期初消费积分"));
    const QStringList results = ask(this, QStringLiteral("期初客户消费金额"), {inputOf(amountCol, row), inputOf(pointsCol, row)});
    if (results.size() < 2) return;
    if (!writeOpening(key, results.at(0) + QLatin1Char('|') + results.at(1))) return failed();
    // The cells take the texts as the dialog returned them, without reformatting.
    StringGrid1->setCell(amountCol, row, results.at(0));
    StringGrid1->setCell(pointsCol, row, results.at(1));
    ShowTotals();
    selectNextRow();
  } else if (isAccountKind()) {
    const int amountCol = columnOf(QStringLiteral("期初金额"));
    const QStringList results = ask(this, QStringLiteral("其它科目期初"), {inputOf(amountCol, row)});
    // One value is asked for here, so a non-empty list is enough, unlike the pairs above.
    if (results.isEmpty()) return;
    if (!writeOpening(key, results.at(0))) return failed();
    StringGrid1->setCell(amountCol, row, results.at(0));
    ShowTotals();
    selectNextRow();
  } else if (isLoanKind()) {
    {
      // The block destroys the entry window before the grid is rebuilt.
      TFwbaseinfo entry(this);
      entry.WriteName = BeginKind;
      entry.DoType = kModify;
      entry.RecordId = db::parseInteger(key).value_or(0);
      entry.exec();
    }
    // Reloads whether or not the entry was saved. As the grid is filled anew, the row and a column
    // of at least 2 are selected again afterwards.
    reloadLoans(false);
    StringGrid1->setCurrent(StringGrid1->col() < 2 ? 2 : StringGrid1->col(), row);
    selectNextRow();
    ShowTotals();
  }
}

void TFbegininfo::BatchModify() {
  if (!isStockKind()) return;
  if (StoreId.isEmpty()) {
    ui::information(kWholeStore, this);
    return;
  }
  // The inputs offered come from the first data row, whatever row was selected before.
  StringGrid1->setCurrent(2, 1);
  if (StringGrid1->cell(0, 1).isEmpty()) return;
  const QStringList results = askStock(1);
  if (results.isEmpty()) return;
  const QString pstring = results.at(0) + QLatin1Char('|') + results.at(1) + QLatin1Char('|') + common::reply::Status(DirectMoney);
  // Every listed row gets the same values; the first refusal ends the run.
  for (int row = 1; row < StringGrid1->rowCount(); ++row) {
    const QString key = StringGrid1->cell(0, row);
    // The first row without an id ends the list.
    if (key.isEmpty()) break;
    // Each row is a call of its own, so rows written before a refusal keep their new values.
    if (!writeOpening(key, pstring)) return failed();
    stockRowUpdate(row, results);
    StringGrid1->viewport()->update();
  }
}

void TFbegininfo::BarcodeScan() {
  if (!isStockKind()) return;
  if (StoreId.isEmpty()) {
    ui::information(QStringLiteral("请先选中某一仓库，再进行扫描。"), this);
    return;
  }
  // Scans article after article until the scan dialog is cancelled, nothing is found or a write is
  // refused.
  for (;;) {
    const QStringList scanned = ask(this, QStringLiteral("期初条码扫描"), {});
    if (scanned.isEmpty()) return;
    const QString condition = QStringLiteral(" and ") + scanned.at(0);
    transport::ClientDataset found;
    found.open(client::connection(), 1, stockStatement(condition), {db::parseInteger(StoreId).value_or(0)});
    QueryCondition = condition;
    if (found.rowCount() == 0) {
      ui::information(QStringLiteral("对不起，此商品不存在。"), this);
      return;
    }
    StringGrid1->clearRows();
    StringGrid1->setRowCount(17);
    fill(Fill::StockQuery, found);
    ShowTotals();
    StringGrid1->setCurrent(2, 1);
    // Only row 1 is offered for entry, even if the scan found several rows.
    const QStringList results = askStock(1);
    // Cancelling the values skips this article and returns to the scan dialog.
    if (results.isEmpty()) continue;
    if (!writeOpening(StringGrid1->cell(0, 1), results.at(0) + QLatin1Char('|') + results.at(1) + QLatin1Char('|') + common::reply::Status(DirectMoney)))
      return failed();
    stockRowUpdate(1, results);
  }
}

void TFbegininfo::LensOpening() {
  if (!isStockKind()) return;
  if (StoreId.isEmpty()) {
    ui::information(kWholeStore, this);
    return;
  }
  const transport::ClientDataset stock(
      client::connection().open(2, QStringLiteral("select id,goodsid from storegoods where storeid=?"), {db::parseInteger(StoreId).value_or(0)}));
  // Maps a goods id to its stock row in this store, because the lens grid knows goods while
  // writeOpening needs the stock row's id. If an article has two rows, the later one read is used.
  QHash<QString, QString> stockRowOfGoods;
  for (int r = 0; r < stock.rowCount(); ++r)
    stockRowOfGoods.insert(stock.text(r, QStringLiteral("goodsid")), stock.text(r, QStringLiteral("id")));
  TFjpchoose grid(this);
  grid.BatchMode = QStringLiteral("镜片期初");
  grid.exec();
  if (!grid.Confirmed) return;
  for (int r = 0; r < grid.ResultSet.rowCount(); ++r) {
    // CellValues holds texts of the form key=quantity*cost. The "=" in the comparison keeps a key
    // from matching a longer one that begins with it, and the last match wins.
    const QString key = TFjpchoose::PowerKey(grid.ResultSet.text(r, QStringLiteral("qgd")), grid.ResultSet.text(r, QStringLiteral("sgd")));
    QString cell;
    for (const QString& item : std::as_const(grid.CellValues))
      if (item.startsWith(key + QLatin1Char('='))) cell = item.mid(key.size() + 1);
    // A lens without a stock row in this store is skipped.
    const QString stockRow = stockRowOfGoods.value(grid.ResultSet.text(r, QStringLiteral("id")));
    if (stockRow.isEmpty() || cell.isEmpty()) continue;
    // "10*25.5" gives quantity 10 and cost 25.5.
    const QString quantity = cell.section(QLatin1Char('*'), 0, 0), cost = cell.section(QLatin1Char('*'), 1, 1);
    // The lens grid always gives a unit cost, whatever DirectMoney says.
    if (!writeOpening(stockRow, quantity + QLatin1Char('|') + cost + QStringLiteral("|false"))) return failed();
  }
}

void TFbegininfo::reloadLoans(bool afterAdd) {
  // The columns are built before the rows are filled in; afterAdd chooses the statement the rows
  // come from.
  buildColumns(fields(false));
  fill(Fill::LoanReload, loanStatement(afterAdd));
}

void TFbegininfo::AddLoanRow() {
  if (!isLoanKind()) return;
  {
    TFwbaseinfo entry(this);
    entry.WriteName = BeginKind;
    entry.DoType = QStringLiteral("添加");
    entry.exec();
  }
  reloadLoans(true);
  // Finds the last row of the unbroken run of ids below the heading: ids in rows 1 to 3 give 3.
  // With none it stays 0 and the selection is left alone.
  int last = 0;
  while (last + 1 < StringGrid1->rowCount() && !StringGrid1->cell(0, last + 1).isEmpty()) ++last;
  if (last > 0) StringGrid1->setCurrent(2, last);
  ShowTotals();
}

void TFbegininfo::DeleteLoanRow() {
  if (!isLoanKind()) return;
  const int row = StringGrid1->row();
  // The heading row counts as no selection, so it can never be taken for a loan.
  const QString key = row > 0 ? StringGrid1->cell(0, row) : QString();
  if (key.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("数据删除后，将不可恢复，是否真的删除？"), this)) return;
  const qint64 id = db::parseInteger(key).value_or(0);
  // One statement: a loan posted since the row was read keeps it.
  const qint64 deleted = client::connection().execute(
      1,
      QStringLiteral("delete from goodsinout where id=? and ifnull(qcjjnumber,0)=0 and ifnull(qcjcnumber,0)=0 "
                     "and ifnull(jjnumber,0)=0 and ifnull(jcnumber,0)=0"),
      {id});
  // Nothing deleted has two possible causes, and the second query tells them apart: the row is
  // already gone, or one of its quantities is no longer zero. The grid row stays in both cases.
  if (deleted == 0) {
    const transport::OpenResult still = client::connection().open(1, QStringLiteral("select id from goodsinout where id=?"), {id});
    ui::information(still.rows.isEmpty() ? QStringLiteral("此数据已被删除。")
                                         : QStringLiteral("此商品的借进数量或借出数量不为零，不能被删除。"),
                    this);
    return;
  }
  // The row leaves the grid only after the server has deleted it.
  masterdata::removeKeyedRow(*StringGrid1, row);
}
