/*
 * Sends one text down a grid's rows and adds up the counts of each row's sending, which
 * SmsCountsText then words for the user. The walk moves the grid's own current row, so a second
 * walk begins where the first left it.
 */
#include "gridsms.h"

#include "client/widgets/stringgrid.h"
#include "common/strings.h"

#include <algorithm>

namespace dialogs {

client::SmsSending SendSmsDownGrid(widgets::StringGrid& grid, const QString& text, const SmsGridColumns& columns,
                                   const QString& way) {
  client::SmsSending total;
  // A column of -1 reads as empty, so without a mobile column each row walked counts as an empty
  // number.
  const auto cellOf = [&grid](int col, int row) { return col < 0 ? QString() : grid.cell(col, row); };
  for (int r = std::max(1, grid.row()); r < grid.rowCount(); ++r) {
    grid.setCurrent(grid.col(), r);
    if (grid.cell(0, r).isEmpty()) break;
    const QString numbers = cellOf(columns.mobile, r);
    if (numbers.isEmpty()) {
      ++total.empty;
      continue;
    }
    QList<client::SmsRecipient> to;
    for (const QString& mobile : common::SplitString(numbers, QStringLiteral(",")))
      to.append({mobile, cellOf(columns.name, r), cellOf(columns.customer, r)});
    // Each row's parts go out before the next row's.
    const client::SmsSending row = client::SendSmsToAll(text, to, way);
    total.accepted += row.accepted;
    total.refused += row.refused;
    total.empty += row.empty;
    // A row whose sending leaves no text here must not wipe out that of an earlier row.
    if (!row.last.isEmpty()) total.last = row.last;
  }
  return total;
}

QString SmsCountsText(const client::SmsSending& sent) {
  return QStringLiteral("成功发送条数：") + QString::number(sent.accepted) + QStringLiteral("   \n发送失败条数：") +
         QString::number(sent.refused) + QStringLiteral("   \n手机号码为空或不正确条数：") + QString::number(sent.empty) +
         QStringLiteral("    ");
}

}  // namespace dialogs
