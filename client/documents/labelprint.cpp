#include "client/documents/labelprint.h"
#include "client/session/connection.h"

#include "client/documents/entryhelpers.h"
#include "client/printing/layoutrows.h"
#include "client/documents/printdocument.h"
#include "client/documents/tfwcheck.h"
#include "client/printing/goodslabels.h"
#include "client/printing/labels.h"
#include "client/printing/printtables.h"
#include "client/printing/tmprintset.h"
#include "client/session/failures.h"
#include "client/widgets/stringgrid.h"
#include "platform/ui/messages.h"

#include <QPushButton>

using namespace documents::entry;

namespace {

// The goods columns whose values the label items take, with the captions of new items.
const printing::LabelItem kPurchaseLabelItems[] = {{"number", "编号"},    {"name", "全名"}, {"unit", "单位"},
                                                   {"lsprice", "价格"},  {"dbprice", "调拨价"}, {"cd", "产地"},
                                                   {"ghs", "供货商"}};

// The column captioned so in row 0; the last of several, 0 when none.
int captionColumn(const widgets::StringGrid* g, const QString& caption) {
  int found = 0;
  for (int c = 0; c < g->colCount(); ++c)
    if (g->cell(c, 0) == caption) found = c;
  return found;
}

// The rows that hold a goods: from row 1 up to the first without one.
int lineCount(const widgets::StringGrid* g) {
  int r = 1;
  while (r < g->rowCount() && !g->cell(0, r).isEmpty()) ++r;
  return r - 1;
}

// The label table: every goods column as text and sl, the quantity of the goods' first line ("1"
// when that cell is empty).
void fillLabelTable(const transport::ClientDataset& goods, const widgets::StringGrid* g, int qtyCol) {
  db::Connection& scratch = printing::store().tables();
  printing::dropTable(scratch, documents::kLabelDataTable);
  QStringList columns;
  for (const transport::ResultColumn& c : goods.columns()) columns << QLatin1Char('"') + QString(c.name).replace('"', "\"\"") + "\" TEXT";
  columns << QStringLiteral("sl TEXT");
  scratch.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(documents::kLabelDataTable, columns.join(QStringLiteral(", "))));
  const int lines = lineCount(g);
  for (int r = 0; r < goods.rowCount(); ++r) {
    QStringList cells;
    for (const transport::ResultColumn& c : goods.columns()) cells << goods.text(r, c.name);
    QString count;
    for (int line = 1; line <= lines; ++line)
      if (g->cell(0, line) == goods.text(r, QStringLiteral("id"))) {
        count = g->cell(qtyCol, line);
        break;
      }
    cells << (count.isEmpty() ? QStringLiteral("1") : count);
    printing::appendDataRow(scratch, documents::kLabelDataTable, cells);
  }
}

}  // namespace

namespace documents {

void wireLabels(TFwcheck* w) {
  QObject::connect(w->SpeedButton12, &QPushButton::clicked, w, [w] { client::guarded([w] { w->SpeedButton12Click(); }); });
  w->SpeedButton12->setEnabled(true);
}

}  // namespace documents

void TFwcheck::SpeedButton12Click() {
  widgets::StringGrid* g = grid();
  if (!g) return;
  // The agent's name goes on the labels.
  QString agent;
  if (const QString agentId = Qmcheck.text(QStringLiteral("agentid")); !agentId.isEmpty()) {
    transport::ClientDataset employee;
    employee.open(client::connection(), 3, QStringLiteral("select * from employee where id=?"), {agentId});
    if (employee.rowCount() > 0) agent = employee.text(0, QStringLiteral("name"));
  }
  // A line with a goods is selected.
  const int selected = g->row();
  if (selected < 1 || g->cell(0, selected).isEmpty()) {
    ui::messages().message(this, QStringLiteral("提示"), QStringLiteral("请先选中一行商品。"), ui::Icon::Question);
    return;
  }
  // Goods numbers a barcode cannot carry are converted when the user asks twice.
  const int codeCol = captionColumn(g, QStringLiteral("商品编号"));
  const int qtyCol = captionColumn(g, QStringLiteral("数量"));
  const bool convert =
      ui::confirm(QStringLiteral("标签是否包含条码,如果包含条码，系统将会把不符合条码编码规范的商品编码转换为规范的编码？"), this) &&
      ui::confirm(QStringLiteral("请再次确认是否让系统自动转换商品编号？"), this);
  if (convert && !printing::convertGoodsNumbers(this, *g, codeCol)) return;
  // The goods of every line, in one query.
  QStringList marks;
  QVariantList ids;
  for (int r = 1; r <= lineCount(g); ++r)
    if (!ids.contains(g->cell(0, r).toLongLong())) {
      ids << g->cell(0, r).toLongLong();
      marks << QStringLiteral("?");
    }
  transport::ClientDataset goods;
  goods.open(client::connection(), 3, QStringLiteral("select * from goods where id in (%1)").arg(marks.join(',')), ids);
  // The label table and the items of the selected goods, dropped after the print.
  documents::ensurePrintStore();
  fillLabelTable(goods, g, qtyCol);
  struct DropTable {
    ~DropTable() { printing::dropTable(printing::store().tables(), documents::kLabelDataTable); }
  } drop;
  int current = 0;
  for (int r = 0; r < goods.rowCount(); ++r)
    if (goods.text(r, QStringLiteral("id")) == g->cell(0, selected)) current = r;
  if (goods.rowCount() > 0) printing::writeLabelItems(goods, current, kPurchaseLabelItems, agent);
  // The label window prints the purchase labels.
  TFtmprintset labels(this);
  labels.LayoutName = printing::kGoodsLabelLayout;
  labels.PrintMode = printing::kPurchaseLabels;
  labels.CodeLength = int(g->cell(codeCol, selected).size());
  labels.LabelTable = documents::kLabelDataTable;
  labels.exec();
}
