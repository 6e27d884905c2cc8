#include "documentrows.h"

#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/documentactions.h"
#include "client/query/busywindow.h"
#include "client/query/rowkey.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "platform/ui/messages.h"

#include <algorithm>

namespace query {

namespace {

const QString kGeneralCommon = QStringLiteral("常用一般查询");
const QString kGeneralCustom = QStringLiteral("自定义一般查询");

// The last row that shows a result row (its row number filled); 1 when none does.
int lastListedRow(const widgets::StringGrid& g) {
  for (int r = g.rowCount() - 1; r > 1; --r)
    if (!g.cell(g.fixedCols() - 1, r).isEmpty()) return r;
  return 1;
}

void selectRow(TFquery& q, int row, int col) {
  widgets::StringGrid* g = q.StringGrid1;
  g->setCurrent(std::max(col, g->fixedCols()), std::clamp(row, 1, lastListedRow(*g)));
}

// The query again in its mode with its totals, the selected row kept.
void rerunInFull(TFquery& q) {
  const int row = q.StringGrid1->row(), col = q.StringGrid1->col();
  {
    const BusyWindow busy(&q);
    q.RunInCurrentMode(true);
    q.ShowTotals();
  }
  selectRow(q, row, col);
}

// The draft list again: only its two general modes, without totals; keepRow selects the remembered
// row, or the last of a shorter list.
void rerunDraftList(TFquery& q, bool keepRow) {
  if (q.QueryMode != kGeneralCommon && q.QueryMode != kGeneralCustom) return;
  const int row = q.StringGrid1->row(), col = q.StringGrid1->col();
  {
    const BusyWindow busy(&q);
    if (q.QueryMode == kGeneralCommon) q.RunCommonQuery(QStringLiteral("一般查询"));
    else q.RunCustomQuery(QStringLiteral("一般查询"));
  }
  if (keepRow) selectRow(q, row, col);
}

}  // namespace

QString documentType(TFquery& q, int row, qint64 id) {
  const widgets::StringGrid& g = *q.StringGrid1;
  for (int col = 1; col < g.colCount(); ++col)
    if (g.cell(col, 0) == QStringLiteral("单据名称")) return g.cell(col, row);
  const transport::OpenResult r = client::connection().open(1, QStringLiteral("select djtype from maincheck where id=?"), {id});
  return r.rows.isEmpty() ? QString() : r.rows.at(0).value(0).toString();
}

void EditDocument(TFquery& q) {
  const std::optional<qint64> id = currentId(*q.StringGrid1);
  if (!id) return;
  const KeepFquery kept;
  // The glasses state is not listed here either, but the result is run again after every change.
  if (dialogs::correctDocument(&q, *id) != dialogs::Correction::None) rerunInFull(q);
}

void ReverseDocument(TFquery& q) {
  const std::optional<qint64> id = currentId(*q.StringGrid1);
  if (!id) return;
  const int row = q.StringGrid1->row();
  const QString type = documentType(q, row, *id);
  if (client::sessionRefuses(dialogs::entry::documentRight(type, QStringLiteral("审核")), true)) return;
  // Column 1 of 经营历程查询 is the reversed flag.
  const bool reversed = q.StringGrid1->cell(1, row) == QLatin1String("true");
  if (dialogs::reverseDocument(&q, {type, *id}, reversed)) rerunInFull(q);
}

void MakeTemplate(TFquery& q) {
  const std::optional<qint64> id = currentId(*q.StringGrid1);
  if (!id) return;
  if (client::sessionRefuses(QStringLiteral("业务模板管理权限"), true)) return;
  dialogs::makeTemplate(&q, *id);
}

void EditDraft(TFquery& q) {
  const std::optional<qint64> id = currentId(*q.StringGrid1);
  if (!id) return;
  const QString type = documentType(q, q.StringGrid1->row(), *id);
  if (client::sessionRefuses(dialogs::entry::documentRight(type, QStringLiteral("录入")), true)) return;
  bool changed = false;
  {
    const KeepFquery kept;
    client::WindowRequest entry{.parent = &q, .kind = type + QStringLiteral("录入"), .mode = QStringLiteral("修改"), .id = *id};
    client::openWindow(QStringLiteral("TFwcheck"), entry);
    changed = entry.saved;
  }
  if (changed) rerunDraftList(q, true);
}

void DeleteDraft(TFquery& q) {
  const std::optional<qint64> id = currentId(*q.StringGrid1);
  if (!id) return;
  const QString type = documentType(q, q.StringGrid1->row(), *id);
  // The list is run again once the server was asked, whatever it answered (a refusal is shown).
  if (dialogs::deleteDraft(&q, type, *id) != dialogs::Deletion::NotAsked) rerunDraftList(q, true);
}

void ApproveAllDrafts(TFquery& q) {
  widgets::StringGrid* g = q.StringGrid1;
  if (g->rowCount() < 2 || g->cell(g->fixedCols() - 1, 1).isEmpty()) return;
  if (client::sessionRefuses(QStringLiteral("批量审核权限"), true)) return;
  if (!ui::confirm(QStringLiteral("全部审核将一次审核所有单据，是否真的审核？"), &q)) return;
  if (!ui::confirm(QStringLiteral("请再次确认是否真的全部审核？"), &q)) return;
  QList<dialogs::ListedDocument> drafts;
  QList<int> rows;
  for (int r = 1; r < g->rowCount(); ++r) {
    const std::optional<qint64> id = rowId(*g, r);
    if (!id) continue;
    drafts << dialogs::ListedDocument{documentType(q, r, *id), *id};
    rows << r;
  }
  // The selection walks down the list; the window is painted, but takes no input until the end.
  dialogs::postEach(
      &q, drafts,
      [&](int k) {
        g->setCurrent(g->fixedCols(), rows.at(k));
        q.repaint();
      },
      dialogs::OverLimit::AskWithRight);
  rerunDraftList(q, false);
}

}  // namespace query
