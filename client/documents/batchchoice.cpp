// 批量选择(&B): lenses are kept as one goods record per power, so the lens power grid hands back many
// goods at once. A new or changed document gets them as new lines; an order being changed takes the
// quantities received or shipped of the lines it already has.
#include "client/dialogs/tfjpchoose.h"
#include "client/session/connection.h"
#include "client/forms/builtcontrols.h"
#include "client/forms/entrylayout.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/widgets/stringgrid.h"

#include <QLabel>
#include <QRegularExpression>

#include <optional>

using namespace documents::entry;

namespace {

const QString kRetailOrder = QStringLiteral("零售订单录入");
const QStringList kBatchKinds = {"进货单录入", "进货订单录入", "销售订单录入", "零售订单录入", "进货退货单录入",
                                 "零售单录入", "批发单录入", "同价调拨单录入", "变价调拨单录入", "销售退货单录入"};
const QStringList kOrderKinds = {"进货订单录入", "零售订单录入", "销售订单录入"};
const QStringList kTrackedKinds = {"批发单录入", "销售退货单录入", "销售订单录入"};

// The grid's header keys by the captions of the head labels.
const QList<std::pair<QString, QString>> kHeaderKeys = {
    {"日期", "rq"},     {"单据编号", "djbh"}, {"客户全名", "ksqm"}, {"往来客商", "ksqm"}, {"客商全名", "ksqm"},
    {"联系电话", "lxdh"}, {"经手人", "jsr"},    {"收货仓库", "fdck"}, {"发货仓库", "fdck"}, {"说明", "sm"},
    {"收款帐户", "sfzh"}, {"付款帐户", "sfzh"}, {"成交金额", "cjje"}, {"实收金额", "sfje"}, {"实付金额", "sfje"}};

// The phone of the head's partner, or else its mobile: the head's copies in a retail sale, the
// partner's record otherwise.
QString partnerPhone(const forms::RecordBuffer& head) {
  const QString phone = QStringLiteral("khdh"), mobile = QStringLiteral("khsj");
  if (head.has(phone) && head.has(mobile)) {
    const QString p = head.text(phone).trimmed(), m = head.text(mobile).trimmed();
    if (!p.isEmpty() || !m.isEmpty()) return p.isEmpty() ? m : p;
  }
  const qint64 customer = head.has(QStringLiteral("customerid")) ? head.value(QStringLiteral("customerid")).toLongLong() : 0;
  if (customer == 0) return {};
  transport::ClientDataset c;
  c.open(client::connection(), 3, QStringLiteral("select coalesce(nullif(lxphone,''),bp) as phone from customer where id=?"), {customer});
  return c.rowCount() == 1 ? c.text(0, QStringLiteral("phone")).trimmed() : QString();
}

QString batchMode(const QString& kind) {
  if (kind == QStringLiteral("进货单录入") || kind == QStringLiteral("进货订单录入") || kind == QStringLiteral("销售退货单录入"))
    return QStringLiteral("进货");
  if (kind == QStringLiteral("批发单录入") || kind == QStringLiteral("销售订单录入") || kind == QStringLiteral("进货退货单录入"))
    return QStringLiteral("批发");
  return QString();
}

// The price a batch line starts from, by kind; nullopt leaves the price cell alone.
std::optional<QString> defaultPrice(const QString& kind, const transport::ClientDataset& goods, int k) {
  auto t = [&](const char* column) { return goods.text(k, QString::fromLatin1(column)); };
  auto unlessZero = [](const QString& p) { return p == QLatin1String("0") ? std::nullopt : std::optional<QString>(p); };
  if (kind == QStringLiteral("进货单录入") || kind == QStringLiteral("进货退货单录入") || kind == QStringLiteral("进货订单录入"))
    return unlessZero(t("jhprice"));
  if (kind == kRetail) return t("lsprice");
  if (kind == kRetailOrder) return unlessZero(t("lsprice"));
  if (kind == kWholesale || kind == QStringLiteral("销售订单录入")) return t("price2");
  if (kind == QStringLiteral("销售退货单录入")) return unlessZero(t("price2"));
  return std::nullopt;
}

// The cell the user filled for the powers of goods row k, split at "*" into quantity and price.
std::optional<QStringList> cellOf(const TFjpchoose& picker, int k) {
  const QString key = TFjpchoose::PowerKey(picker.ResultSet.text(k, QStringLiteral("qgd")), picker.ResultSet.text(k, QStringLiteral("sgd")));
  const QString prefix = key + QLatin1Char('=');
  for (const QString& item : picker.CellValues)
    if (item.startsWith(prefix)) return item.mid(prefix.size()).split(QLatin1Char('*'));
  return std::nullopt;
}

// The first free row (no goods) from row on, the grid grown by a numbered row when there is none.
int freeRowFrom(widgets::StringGrid* g, int row) {
  while (row < g->rowCount() && !g->cell(0, row).isEmpty()) ++row;
  if (row >= g->rowCount()) {
    g->setRowCount(row + 1);
    g->setCell(1, row, QString::number(row));
  }
  return row;
}

// ksqm for the editor of the head's customer field, fdck for that of its store (the receiving one of
// a purchase, else the issuing one); empty for any other control.
QString headerKeyOfField(const QList<QWidget*>& built, const forms::EntryLayout& layout, QWidget* editor,
                         const QString& batchMode) {
  const int ord = forms::builtTag(editor);
  if (ord == 0 || forms::builtByTag(built, ord) != editor) return QString();
  const forms::LayoutItem* item = layout.headByOrd(ord);
  if (!item) return QString();
  const QStringList l = item->lookup();
  if (l.size() != 3 || l.at(0).compare(QLatin1String("name"), Qt::CaseInsensitive) != 0) return QString();
  const QString target = l.at(1).toLower();
  if (target == QLatin1String("customerid")) return QStringLiteral("ksqm");
  const QString store = batchMode == QStringLiteral("进货") ? QStringLiteral("jhstoreid") : QStringLiteral("chstoreid");
  if (target == store) return QStringLiteral("fdck");
  return QString();
}

}  // namespace

void TFwcheck::SpeedButton6Click() {
  if (!kBatchKinds.contains(WriteName)) {
    N3Click();
    return;
  }
  widgets::StringGrid* g = grid();
  if (!g || !Layout) return;
  const int row = freeRowFrom(g, 1);
  g->setCurrent(g->col(), row);

  TFjpchoose picker(this);
  if (WriteName != kRetailOrder) {
    picker.BatchMode = batchMode(WriteName);
    bool partner = false, store = false;
    for (int i = 0; i + 1 < built_.size(); ++i) {
      auto* label = qobject_cast<QLabel*>(built_.at(i));
      if (!label) continue;
      QWidget* editor = built_.at(i + 1);
      QString key;
      for (const auto& [caption, k] : kHeaderKeys)
        if (label->text() == caption) key = k;
      // The layouts caption the partner and the store as they like (供货商, 入库仓库 …): the head
      // fields themselves name them.
      if (key.isEmpty()) key = headerKeyOfField(built_, *Layout, editor, picker.BatchMode);
      if (key.isEmpty()) continue;
      bool& once = key == QLatin1String("ksqm") ? partner : store;
      if ((key == QLatin1String("ksqm") || key == QLatin1String("fdck")) && once) continue;
      if (key == QLatin1String("ksqm") || key == QLatin1String("fdck")) once = true;
      picker.HeaderValues << key + QLatin1Char('=') + forms::builtText(editor);
    }
    // 联系电话: the partner's phone, or else the mobile, as the envelopes take them, also when the
    // head shows neither.
    const QString phoneKey = QStringLiteral("lxdh=");
    const qsizetype shown = picker.HeaderValues.indexOf(QRegularExpression(QStringLiteral("^lxdh=")));
    if (shown < 0 || picker.HeaderValues.at(shown) == phoneKey) {
      const QString phone = partnerPhone(Qmcheck);
      if (!phone.isEmpty()) {
        if (shown < 0) picker.HeaderValues << phoneKey + phone;
        else picker.HeaderValues[shown] = phoneKey + phone;
      }
    }
  }
  picker.exec();

  if (kOrderKinds.contains(WriteName) && DoType == QStringLiteral("修改")) {
    if (picker.Confirmed) lines().batchOrderQuantities(g, picker);
    g->setCurrent(2, 1);
    return;
  }
  if (picker.Confirmed) lines().batchNewLines(g, picker, row);
}

void documents::GridLines::batchOrderQuantities(widgets::StringGrid* g, const TFjpchoose& picker) {
  int taken = 0;
  for (int c = 2; c < g->colCount() && !taken; ++c)
    if (g->cell(c, 0) == QStringLiteral("收货数量") || g->cell(c, 0) == QStringLiteral("发货数量")) taken = c;
  if (!taken) return;
  const transport::ClientDataset& goods = picker.ResultSet;
  for (int k = 0; k < goods.rowCount(); ++k) {
    const QString id = goods.text(k, QStringLiteral("id"));
    int row = 1;
    while (row < g->rowCount() && g->cell(0, row) != id) ++row;
    if (row >= g->rowCount()) continue;  // only the order's own lines take quantities
    const auto cell = cellOf(picker, k);
    if (!cell) continue;
    g->setCell(taken, row, cell->at(0));
    if (cell->size() > 1 && w_.PriceCol) g->setCell(w_.PriceCol, row, cell->at(1));
  }
}

void documents::GridLines::batchNewLines(widgets::StringGrid* g, const TFjpchoose& picker, int row) {
  const qint64 customer = w_.Qmcheck.value(QStringLiteral("customerid")).toLongLong();
  const bool tracked = kTrackedKinds.contains(w_.WriteName) && w_.TrackCustomerPrices && customer != 0;
  if (tracked) customerPrices_.open(client::connection(), 3, QStringLiteral("select * from customergoods where customerid=?"), {customer});
  const transport::ClientDataset& goods = picker.ResultSet;
  const int first = row;
  for (int k = 0; k < goods.rowCount(); ++k) {
    if (w_.PriceCol)
      if (const auto price = defaultPrice(w_.WriteName, goods, k)) g->setCell(w_.PriceCol, row, *price);
    numberLineOfGoods(g, goods, k, row);
    if (tracked) customerPrice(g, goods, k, row, customerPrices_);
    if (const auto cell = cellOf(picker, k)) {
      if (w_.QtyCol) g->setCell(w_.QtyCol, row, cell->at(0));
      if (cell->size() > 1 && w_.PriceCol) g->setCell(w_.PriceCol, row, cell->at(1));
    }
    memberLevelDiscount(g, goods, k, row);
    lookupColumns(g, goods, k, row, true, QString());
    // A deleted line leaves its row empty among lines in use: the next goods goes to the next free
    // row below, never over a line.
    row = freeRowFrom(g, row + 1);
    g->setCurrent(g->col(), row);
  }
  g->setCurrent(g->col(), first);
  g->setFocus();
}
