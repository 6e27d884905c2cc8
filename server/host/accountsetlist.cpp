/*
 * Shows the account sets in a grid and turns the user's choice there into a call that creates,
 * activates or deletes one. The chosen set is read back from the cells of the current row, and the
 * name in column 1 is the key handed on. Every attempt to activate or delete that gets past its
 * questions ends with the grid filled again, so that rows and table agree.
 */
#include "accountsetlist.h"

#include "accountsets.h"
#include "platform/ui/messages.h"
#include "tfdialog.h"

#include <QTableWidget>

namespace host {

namespace {

const QString kActiveSetMark = QStringLiteral("√");

}  // namespace

AccountSetList::AccountSetList(ServerState& state, LocalTables& local, QTableWidget* grid, QWidget* window)
    : state_(state), local_(local), grid_(grid), window_(window) {
  askNewAccountSet_ = [this] {
    TFdialog dialog(window_);
    dialog.DialogKind = QStringLiteral("创建帐套");
    dialog.exec();
    return dialog.Results;
  };
}

QString AccountSetList::cell(int row, int column) const {
  const QTableWidgetItem* item = row >= 0 ? grid_->item(row, column) : nullptr;
  return item ? item->text() : QString();
}

void AccountSetList::fill() {
  const std::vector<AccountSetRow> rows = accountSetRows(local_);
  grid_->clearContents();
  // The row count only grows, and clearContents keeps it: 3 sets need at least 4 rows, and a grid
  // that has 10 keeps 10, the rest empty.
  if (grid_->rowCount() < int(rows.size()) + 1) grid_->setRowCount(int(rows.size()) + 1);
  for (int n = 0; n < int(rows.size()); ++n) {
    const QString texts[] = {QString::number(n + 1), rows[n].name, rows[n].file, rows[n].active};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      if (c == 0 || c == 3) item->setTextAlignment(Qt::AlignCenter);
      grid_->setItem(n, c, item);
    }
  }
}

void AccountSetList::create() {
  const QStringList results = askNewAccountSet_();
  // Only an answer of exactly two texts, name and then database name, counts; any other number
  // means that nothing is created.
  if (results.size() != 2) return;
  switch (createAccountSet(local_, state_, results[0], results[1])) {
    case CreateOutcome::Duplicate:
      ui::information(QStringLiteral("已经存在相同的帐套。"), window_);
      return;
    case CreateOutcome::Failed:
      ui::information(QStringLiteral("帐套创建失败，可能已存在相同名称的数据库，请换个数据库名称再试一次。"), window_);
      return;
    case CreateOutcome::Created:
      fill();
      return;
  }
}

bool AccountSetList::activate() {
  const int row = grid_->currentRow();
  // The number cell is empty on the spare rows and when no row is current (-1), so there is no set
  // to activate.
  if (cell(row, 0).isEmpty() || cell(row, 3) == kActiveSetMark) return false;
  if (!ui::confirm(QStringLiteral("是否真的启用当前选中的帐套？。"), window_)) return false;
  const bool done = activateAccountSet(local_, cell(row, 1));
  // Filled after a failure too: false means that the name is no longer in the table.
  fill();
  if (!done) return false;
  ui::notice(QStringLiteral("当前选中的帐套已被启用，系统将自动关闭，请重新运行系统即可。"), window_);
  return true;
}

void AccountSetList::remove() {
  const int row = grid_->currentRow();
  if (cell(row, 0).isEmpty()) return;
  const QString activeMessage = QStringLiteral("当前启用的帐套不能被删除。");
  if (cell(row, 3) == kActiveSetMark) {
    ui::notice(activeMessage, window_);
    return;
  }
  if (!ui::confirm(QStringLiteral("删除帐套后，帐套里的数据也将被删除，是否真的删除当前选中的帐套？"), window_)) return;
  if (!ui::confirm(QStringLiteral("请再次确认，是否真的删除当前选中的帐套？"), window_)) return;
  // The grid's mark may be older than the table, so deleteAccountSet checks again and its answer
  // leads to the same message.
  if (deleteAccountSet(local_, state_, cell(row, 1)) == DeleteOutcome::ActiveSet) ui::notice(activeMessage, window_);
  fill();
}

}  // namespace host
