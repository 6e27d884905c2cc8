// The list window's printing: the listed rows as a table, envelopes to the partners, and the goods
// labels of the last search.
#include "tfbaseinfo.h"

#include "client/printing/envelopes.h"
#include "client/printing/goodslabels.h"
#include "client/printing/gridprint.h"
#include "client/printing/printtables.h"
#include "client/printing/tfprintset.h"
#include "client/printing/tmprintset.h"
#include "client/session/session.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

namespace {

bool isPartnerList(const QString& kind) {
  return kind == QStringLiteral("零售客户录入") || kind == QStringLiteral("批发客户录入") || kind == QStringLiteral("供货商录入");
}

// The label items of a goods list, in the order new rows are added.
const printing::LabelItem kGoodsLabelItems[] = {
    {"number", "编号"}, {"name", "全名"},   {"pm", "品名"},      {"xh", "型号"},     {"gg", "规格"},     {"color", "颜色"},
    {"mcqk", "膜层情况"}, {"zsl", "折射率"}, {"hsl", "含水量"},    {"hd", "弧度"},     {"qgd", "屈光度"},  {"sgd", "散光度"},
    {"jplx", "镜片类型"}, {"unit", "单位"},  {"lsprice", "价格"}, {"dbprice", "调拨价"}, {"cd", "产地"}, {"ghs", "供货商"}};

// The statement's FROM part on: the same table, conditions and order under another select list.
QString fromPart(const QString& sql) {
  const qsizetype at = sql.indexOf(QStringLiteral(" from "), 0, Qt::CaseInsensitive);
  return at < 0 ? QString() : sql.mid(at + 1);
}

}  // namespace

void TFbaseinfo::SpeedButton5Click() {
  if (isPartnerList(WriteName) && client::sessionRefuses(QStringLiteral("客商打印权限"), true)) return;
  if (StringGrid1->rowCount() < 2 || StringGrid1->cell(1, 1).isEmpty()) return;
  const QString layoutName = WriteName.chopped(2) + QStringLiteral("打印");
  printing::printShownList(*StringGrid1, layoutName, [&] {
    TFprintset w(this);
    w.LayoutName = layoutName;
    w.DataTable = printing::kDataTable;
    w.exec();
  });
}

void TFbaseinfo::PrintEnvelopes() {
  const QString layoutName = WriteName.chopped(2) + QStringLiteral("信封打印");
  if (const QString continuous = printing::printEnvelopes(this, *StringGrid1, 1, layoutName); !continuous.isEmpty())
    ContinuousEnvelopes = continuous == QLatin1String("true");
}

void TFbaseinfo::PrintGoodsLabels() {
  const int current = StringGrid1->row();
  const QString id = current > 0 ? StringGrid1->cell(0, current) : QString();
  if (id.isEmpty()) return;
  if (GoodsQuerySql.isEmpty()) {
    ui::information(QStringLiteral("请先查询出需要打印标签的商品后再进行此项操作。"), this);
    return;
  }
  const bool convert =
      ui::confirm(QStringLiteral("标签是否包含条码,如果包含条码，系统将会把不符合条码编码规范的商品编码转换为规范的编码？"), this) &&
      ui::confirm(QStringLiteral("请再次确认是否让系统自动转换商品编号？"), this);
  if (convert) {
    // Numbers come from the goods number column only; without it nothing is converted.
    int codeColumn = -1;
    for (int c = 0; c < StringGrid1->colCount() && codeColumn < 0; ++c)
      if (StringGrid1->cell(c, 0) == QStringLiteral("商品编号") && StringGrid1->colWidth(c) >= 0) codeColumn = c;
    if (codeColumn < 0) {
      ui::information(QStringLiteral("请点击设置按钮，然后选中商品编号项目。"), this);
      return;
    }
    if (!printing::convertGoodsNumbers(this, *StringGrid1, codeColumn)) return;
  }
  transport::ClientConnection& server = client::connection();
  transport::ClientDataset goods;
  goods.open(server, 1, QStringLiteral("select * from goods where id=?"), {db::parseInteger(id).value_or(0)});
  if (goods.rowCount() == 0) return;
  printing::sessionStore();
  printing::writeLabelItems(goods, 0, kGoodsLabelItems, std::nullopt);
  // The goods of the last search, every column, in the search's order.
  transport::ClientDataset found;
  found.open(server, 1, QStringLiteral("select * ") + fromPart(GoodsQuerySql));
  printing::DataSet data;
  for (const transport::ResultColumn& c : found.columns()) data.columns << c.name;
  data.rows.reserve(size_t(found.rowCount()));
  for (int r = 0; r < found.rowCount(); ++r) {
    QStringList cells;
    for (const transport::ResultColumn& c : found.columns()) cells << found.text(r, c.name);
    data.rows.push_back(std::move(cells));
  }
  TFtmprintset labels(this);
  labels.LayoutName = printing::kGoodsLabelLayout;
  labels.CodeLength = int(goods.text(0, QStringLiteral("number")).size());
  labels.GoodsData = std::move(data);
  labels.exec();
}
