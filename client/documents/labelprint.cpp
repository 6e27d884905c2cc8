#include "client/documents/labelprint.h"

#include "client/documents/entryhelpers.h"
#include "client/printing/layoutrows.h"
#include "client/documents/printdocument.h"
#include "client/documents/tfwcheck.h"
#include "client/printing/labels.h"
#include "client/printing/printtables.h"
#include "client/printing/tmprintset.h"
#include "client/session/failures.h"
#include "client/widgets/stringgrid.h"
#include "common/ean.h"
#include "platform/transport/errors.h"
#include "platform/ui/messages.h"

#include <QCborMap>
#include <QPushButton>

using namespace documents::entry;

namespace {

const QString kLabelLayout = QStringLiteral("商品标签打印");

// The goods columns whose values the label items take, with the captions of new items.
const std::pair<const char*, const char*> kLabelItems[] = {{"number", "编号"}, {"name", "全名"},   {"unit", "单位"},
                                                           {"lsprice", "价格"}, {"dbprice", "调拨价"}, {"cd", "产地"},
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

// Stores the new number through the server; false after telling the user why it was refused.
bool storeNumber(TFwcheck* w, const QString& goodsId, const QString& number) {
  QCborMap request;
  request.insert(QStringLiteral("goodsid"), goodsId.toLongLong());
  request.insert(QStringLiteral("number"), number);
  try {
    server().request(QStringLiteral("setgoodsnumber"), request);
  } catch (const transport::ServerError& e) {
    if (e.kind() != QLatin1String(transport::kind::Refused)) throw;
    ui::information(e.message(), w);
    return false;
  }
  return true;
}

// Turns the goods codes of the lines into EAN numbers, row after row; a refusal ends it with its row
// selected (numbers stored before stay stored).
bool convertCodes(TFwcheck* w, widgets::StringGrid* g, int codeCol) {
  const int lines = lineCount(g);
  for (int r = 1; r <= lines; ++r) {
    const common::EanConversion c = common::ConvertToEan(g->cell(codeCol, r));
    bool ok = c.outcome != common::EanConversion::Outcome::Refused;
    if (!ok) ui::information(c.message, w);
    else if (c.outcome == common::EanConversion::Outcome::Converted) ok = storeNumber(w, g->cell(0, r), c.number);
    if (!ok) {
      g->setCurrent(codeCol, r);
      return false;
    }
    if (c.outcome == common::EanConversion::Outcome::Converted) g->setCell(codeCol, r, c.number);
  }
  return true;
}

// The label layout's barcode and text items take the current goods' values.
void writeLabelItems(const transport::ClientDataset& goods, int current, const QString& agent) {
  using Values = QList<std::pair<QString, QVariant>>;
  db::Connection& printset = printing::store().layouts();
  db::Transaction t(printset);
  documents::LayoutRows L(printset, kLabelLayout);
  const QString number = goods.text(current, QStringLiteral("number"));
  if (const auto id = L.find(QStringLiteral("setname"), printing::kBarcodeBox))
    L.update(*id, {{QStringLiteral("content"), number}});
  else
    L.create({{QStringLiteral("ord"), 2}, {QStringLiteral("setname"), printing::kBarcodeBox}, {QStringLiteral("content"), number},
              {QStringLiteral("idstring"), printing::kBarcodeBox}, {QStringLiteral("ptype"), printing::kind::NameValue},
              {QStringLiteral("ifp"), printing::kTrue}, {QStringLiteral("lft"), 2}, {QStringLiteral("tp"), 2},
              {QStringLiteral("height"), 11}});
  auto item = [&](const QString& efname, const QString& cfname, const QString& content, const QString& ptype, bool renamed) {
    if (const auto id = L.find(QStringLiteral("efname"), efname)) {
      Values v{{QStringLiteral("content"), content}};
      if (renamed) v.append({QStringLiteral("cfname"), cfname});
      L.update(*id, v);
    } else {
      L.create({{QStringLiteral("ord"), 1}, {QStringLiteral("setname"), printing::kLabelItems}, {QStringLiteral("cfname"), cfname},
                {QStringLiteral("efname"), efname}, {QStringLiteral("content"), content}, {QStringLiteral("idstring"), efname},
                {QStringLiteral("ptype"), ptype}, {QStringLiteral("ifp"), printing::kTrue}});
    }
  };
  for (const auto& [efname, cfname] : kLabelItems) {
    const QString column = QString::fromLatin1(efname);
    item(column, QString::fromUtf8(cfname), goods.text(current, column), printing::kind::NameValue, false);
  }
  item(QStringLiteral("jsr"), QStringLiteral("经手人：") + agent, agent, printing::kind::Name, true);
  t.commit();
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
  // 1: the agent's name.
  QString agent;
  if (const QString agentId = Qmcheck.text(QStringLiteral("agentid")); !agentId.isEmpty()) {
    transport::ClientDataset employee;
    employee.open(server(), 3, QStringLiteral("select * from employee where id=?"), {agentId});
    if (employee.rowCount() > 0) agent = employee.text(0, QStringLiteral("name"));
  }
  // 2: a line with a goods.
  const int selected = g->row();
  if (selected < 1 || g->cell(0, selected).isEmpty()) {
    ui::messages().message(this, QStringLiteral("提示"), QStringLiteral("请先选中一行商品。"), ui::Icon::Question);
    return;
  }
  // 3 - 5
  const int codeCol = captionColumn(g, QStringLiteral("商品编号"));
  const int qtyCol = captionColumn(g, QStringLiteral("数量"));
  const bool convert =
      ui::confirm(QStringLiteral("标签是否包含条码,如果包含条码，系统将会把不符合条码编码规范的商品编码转换为规范的编码？"), this) &&
      ui::confirm(QStringLiteral("请再次确认是否让系统自动转换商品编号？"), this);
  if (convert && !convertCodes(this, g, codeCol)) return;
  // 6: the goods of every line, in one query.
  QStringList marks;
  QVariantList ids;
  for (int r = 1; r <= lineCount(g); ++r)
    if (!ids.contains(g->cell(0, r).toLongLong())) {
      ids << g->cell(0, r).toLongLong();
      marks << QStringLiteral("?");
    }
  transport::ClientDataset goods;
  goods.open(server(), 3, QStringLiteral("select * from goods where id in (%1)").arg(marks.join(',')), ids);
  // 7 - 9
  documents::ensurePrintStore();
  fillLabelTable(goods, g, qtyCol);
  struct DropTable {
    ~DropTable() { printing::dropTable(printing::store().tables(), documents::kLabelDataTable); }
  } drop;
  int current = 0;
  for (int r = 0; r < goods.rowCount(); ++r)
    if (goods.text(r, QStringLiteral("id")) == g->cell(0, selected)) current = r;
  if (goods.rowCount() > 0) writeLabelItems(goods, current, agent);
  // 10
  TFtmprintset labels(this);
  labels.LayoutName = kLabelLayout;
  labels.PrintMode = printing::kPurchaseLabels;
  labels.CodeLength = int(g->cell(codeCol, selected).size());
  labels.LabelTable = documents::kLabelDataTable;
  labels.exec();
}
