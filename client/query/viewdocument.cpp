/*
 * Leads from a grid row to an entry window: the row yields an id, its cells or the stored head
 * yield the entry kind, and the kind must pass the rights check. A step that yields nothing ends
 * the call before a window is requested.
 */
#include "viewdocument.h"

#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/query/rowkey.h"
#include "client/query/tfquery.h"
#include "client/session/entryrights.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"

namespace query {

QString documentEntryKind(const widgets::StringGrid& grid, int row, qint64 id) {
  QString type;
  // Row 0 holds the captions. The loop does not stop at a match, so a later matching column wins.
  for (int col = 0; col < grid.colCount(); ++col)
    if (grid.cell(col, 0) == QStringLiteral("单据名称") && grid.cell(col, row).contains(QStringLiteral("单"))) type = grid.cell(col, row);
  if (type.isEmpty()) {
    const transport::OpenResult r = client::connection().open(2, QStringLiteral("select djtype from maincheck where id=?"), {id});
    if (r.rows.isEmpty()) return {};
    type = r.rows.at(0).value(0).toString();
    if (type.isEmpty()) return {};
  }
  return type + QStringLiteral("录入");
}

void ViewDocument(QWidget* parent, const widgets::StringGrid& grid) {
  const std::optional<qint64> id = currentId(grid);
  if (!id) return;
  const QString kind = documentEntryKind(grid, grid.row(), *id);
  if (kind.isEmpty() || !client::EntryAllowed(kind, parent)) return;
  // Stays in scope until openWindow has returned, so it spans the whole opening.
  const KeepFquery kept;
  client::WindowRequest request{.parent = parent, .kind = kind, .mode = QStringLiteral("查看"), .id = *id};
  client::openWindow(QStringLiteral("TFwcheck"), request);
}

}  // namespace query
