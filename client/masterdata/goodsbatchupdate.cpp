// The goods batch update (批量修改): commission, points, unit or category of the selected goods in one
// statement, then the list's cells patched instead of read again.
#include "client/dialogs/tfdialog.h"
#include "client/masterdata/tfbaseinfo.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QItemSelectionModel>

namespace {

// The dialog's values in order: the column each sets, whether it is a number, the list column's title.
struct BatchColumn {
  const char* column;
  bool number;
  const char* title;
};
const BatchColumn kColumns[] = {
    {"tcl", true, "提成比率(0.00)"}, {"tcje", true, "提成金额"}, {"jfl", true, "每消费100所对应的积分"}, {"unit", false, "计量单位"},
    {"class", false, "类别"},
};

}  // namespace

void TFbaseinfo::SpeedButton17Click() {
  if (!IsGoodsKind(WriteName)) return;
  const auto [top, bottom] = selectedRange();
  if (bottom <= top) {
    ui::information(QStringLiteral("请先按住SHIFT键用鼠标选择多行商品后再进行此项操作。"), this);
    return;
  }
  TFdialog dialog(this);
  dialog.DialogKind = QStringLiteral("商品批量修改");
  dialog.exec();
  if (!dialog.Confirmed) return;

  // Values and ids are bound; the statement names only the columns given.
  QStringList assignments;
  QVariantList params;
  QList<std::pair<QString, QString>> patches;  // list title -> text shown
  for (int i = 0; i < int(std::size(kColumns)); ++i) {
    const QString value = dialog.Results.value(i);
    if (value.isEmpty()) continue;
    assignments << QLatin1String(kColumns[i].column) + QStringLiteral("=?");
    params << (kColumns[i].number ? QVariant(db::parseNumber(value).value_or(0)) : QVariant(value));
    patches.append({QString::fromUtf8(kColumns[i].title), value});
  }
  if (assignments.isEmpty()) return;
  QList<int> rows;
  QStringList ids;
  for (int r = top; r <= bottom && r < StringGrid1->rowCount() && !StringGrid1->cell(0, r).isEmpty(); ++r) {
    rows << r;
    ids << QStringLiteral("id=?");
    params << db::parseInteger(StringGrid1->cell(0, r)).value_or(0);
  }
  if (rows.isEmpty()) return;
  const QString sql = QStringLiteral("update goods set ") + assignments.join(QLatin1Char(',')) + QStringLiteral(" where ") +
                      ids.join(QStringLiteral(" or "));
  try {
    client::connection().execute(2, sql, params);
  } catch (const transport::ConnectionLostError&) {
    throw;
  } catch (const std::exception&) {
    // The server refuses a chain of ids too long for one statement.
    ui::information(QStringLiteral("您所选择的商品太多，不能一次性修改，请分多次修改。"), this);
    return;
  }
  for (const auto& [title, text] : patches)
    for (int c = 0; c < StringGrid1->colCount(); ++c)
      if (StringGrid1->cell(c, 0) == title)
        for (int r : std::as_const(rows)) StringGrid1->setCell(c, r, text);
}
