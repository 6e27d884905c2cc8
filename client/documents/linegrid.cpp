// The line grid: Enter navigation, typed codes, the goods picker, filling a line from goods,
// the recalculation of the line left, the prescription keys and the row buttons.
#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/tfchoose.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/session/failures.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"

#include <QApplication>
#include <cmath>
#include <optional>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

using namespace documents::entry;

namespace {

// The document kinds in which Enter on an empty price cell of a line that holds goods opens the
// price picker; GridEnter is where the list is used.
const QStringList kPriceChoiceKinds = {"零售单录入", "批发单录入", "零售订单录入", "销售订单录入", "借转销售单录入", "销售退货单录入"};
// These kinds take price2 as their entry price, and with TrackCustomerPrices on they take the
// partner's last price and discount instead. tracksPartnerPrices and pickGoods both test this
// list, so a kind added here changes the price source as well as the tracking.
const QStringList kWholesalePriceKinds = {"批发单录入", "销售退货单录入", "借转销售单录入", "销售订单录入"};
// The kinds whose price cell is filled from jhprice, provided FillLastPurchasePrice is on.
const QStringList kPurchaseKinds = {"进货单录入", "进货退货单录入", "借进转进货单录入", "进货订单录入"};

// A text comparison: "0" alone counts as zero. An empty text or "0.00" passes as a price.
bool notZero(const QString& text) { return text != QLatin1String("0"); }

}  // namespace

// Returns true when the key has been dealt with here, false to leave it to the grid. The keypad
// flag is masked out before modifiers are compared, so a key sent with it counts like the plain
// one.
bool TFwcheck::GridKeyDown(widgets::StringGrid* g, int key, Qt::KeyboardModifiers mods) {
  if ((key == Qt::Key_R || key == Qt::Key_L) && (mods & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    const bool right = key == Qt::Key_R;
    const QString sphere = Qmcheck.text(right ? QStringLiteral("ABC75") : QStringLiteral("ABC74"));
    QString cylinder = Qmcheck.text(right ? QStringLiteral("ABC77") : QStringLiteral("ABC76"));
    if (sphere.isEmpty() && cylinder.isEmpty()) return true;
    // A missing cylinder is written as zero with the sign of the sphere: "+1.50" alone is appended
    // as "：+1.50/+0.00", "-2.00" as "：-2.00/-0.00". A sphere without a sign leaves the part after
    // the slash empty.
    if (cylinder.isEmpty() && sphere.contains(QLatin1Char('+'))) cylinder = QStringLiteral("+0.00");
    else if (cylinder.isEmpty() && sphere.contains(QLatin1Char('-'))) cylinder = QStringLiteral("-0.00");
    const int c = g->col(), r = g->row();
    const QString powers = QStringLiteral("：") + sphere + QLatin1Char('/') + cylinder;
    // An open cell editor holds what has been typed so far, which the cell gets only when it is left.
    if (auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex())))
      editor->setText(editor->text() + powers);
    else if (r > 0)
      g->setCell(c, r, g->cell(c, r) + powers);
    return true;
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && DoType != QStringLiteral("查看")) {
    GridEnter(g);
    return true;
  }
  // The result is passed on: false means the text was not an unknown code, and Delete keeps its
  // ordinary effect.
  if (key == Qt::Key_Delete && (mods & ~Qt::KeypadModifier) == Qt::NoModifier && DoType != QStringLiteral("查看"))
    return lines().clearUnknownCode(g);
  return false;
}

// Ctrl+Tab and Ctrl+Shift+Tab between the line grid and the head fields. With the focus in a grid
// it moves to the next or previous head field a clerk can type into; with the focus in the head,
// Ctrl+Tab goes to the lines. False means the key was not used here.
bool TFwcheck::GridLeaveKey(QKeyEvent* event) {
  const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  if (!tab || !(event->modifiers() & Qt::ControlModifier)) return false;
  QWidget* focus = QApplication::focusWidget();
  widgets::StringGrid* g = nullptr;
  // An open cell editor is a descendant of its grid, so the ancestor test finds the grid both when
  // it has the focus itself and when one of its cells is being edited.
  for (QWidget* w : std::as_const(built_))
    if (auto* grid = qobject_cast<widgets::StringGrid*>(w); grid && focus && (focus == grid || grid->isAncestorOf(focus))) g = grid;
  if (!g) {
    // From any head field (a card, a remark, a date) Ctrl+Tab goes to the lines.
    if (event->key() != Qt::Key_Tab || (event->modifiers() & Qt::ShiftModifier)) return false;
    widgets::StringGrid* target = grid();
    if (!target || !focus || !content_ || !content_->isAncestorOf(focus) || !target->isVisibleTo(this) || !target->isEnabled()) return false;
    target->setFocus(Qt::TabFocusReason);
    // A grid never entered opens on the first line's first typed cell (the goods code), where a code
    // typed or scanned takes its goods; the fixed columns take nothing.
    if ((!target->currentIndex().isValid() || target->col() < 2) && target->rowCount() > 1 && target->colCount() > 2) target->setCurrent(2, 1);
    return true;
  }
  const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
  // Along the tab order, past the grid and whatever a clerk cannot type into, round the window once.
  auto isHeadField = [this, g](QWidget* w) {
    // The tag must lead back to this very widget through controlByTag, so another control that
    // merely carries the same tag is not taken for the field.
    const forms::LayoutItem* item = tagOf(w) > 0 ? Layout->headByOrd(tagOf(w)) : nullptr;
    return item && w != g && !g->isAncestorOf(w) && built_.contains(w) && controlByTag(item->ord) == w && !item->isReadOnly() &&
           w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
  };
  QWidget* w = g;
  // The focus chain is a ring, so the walk normally ends on coming back to the grid. The step
  // limit ends it should the grid not be met again.
  for (int steps = 0; steps < 10000; ++steps) {
    w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == g) break;
    if (isHeadField(w)) {
      w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      // From an open cell the grid itself never had the focus to lose: its line is recalculated here.
      if (focus != g) client::guarded([&] { GridExit(g); });
      return true;
    }
  }
  // No head field could take the focus: the key still counts as used, and the focus stays in the
  // grid.
  return true;
}

void documents::GridLines::stepGrid(widgets::StringGrid* g) {
  // Moves right; past the last column to column 2 of the next line, adding the line when needed.
  // Read-only columns are passed over; a full round without an editable column stops.
  int c = g->col(), r = g->row();
  for (int steps = 0; steps <= g->colCount(); ++steps) {
    ++c;
    if (c >= g->colCount()) {
      c = 2;
      if (r + 1 >= g->rowCount()) {
        g->setRowCount(g->rowCount() + 1);
        g->setCell(1, r + 1, QString::number(r + 1));
      }
      ++r;
    }
    const forms::LayoutItem* item = w_.Layout->lineByOrd(c - 1);
    // A column unknown to the layout ends the walk just as an editable one does.
    if (!item || !item->isReadOnly()) break;
  }
  g->setCurrent(c, r);
}

// Enter on a cell of the lines. An empty price may first be chosen in a picker; a typed column
// then steps on. A chosen column looks its text up exactly: one record fills the line, while no
// record, several records or an empty cell lead to the picker in pickGoods.
void TFwcheck::GridEnter(widgets::StringGrid* g) {
  const int c = g->col(), r = g->row();
  if (r < 1) return;
  const forms::LayoutItem* item = Layout->lineByOrd(c - 1);
  if (!item) return;
  if (sameText(item->efname, "price") && kPriceChoiceKinds.contains(WriteName) && !g->cell(0, r).isEmpty() &&
      PriceCol && g->cell(PriceCol, r).isEmpty()) {
    TFchoose picker(this);
    picker.ChooseKind = QStringLiteral("价格选择");
    picker.setWindowTitle(QStringLiteral("价格选择"));
    picker.GoodsId = g->cell(0, r);
    picker.exec();
    if (picker.Chosen) g->setCell(PriceCol, r, picker.ChosenPrice);
  }
  if (item->typed()) {
    lines().stepGrid(g);
    return;
  }
  if (!item->chosen()) return;
  const QString text = g->cell(c, r);
  // Of the three lookup parts, the first is the column shown and searched, the third the column
  // whose value goes into column 0. With any other number of parts the exact lookup is skipped and
  // the picker opens.
  const QStringList parts = item->lookup();
  if (!text.isEmpty() && parts.size() == 3) {
    ClientDataSet4.open(client::connection(), 3, QStringLiteral("select * from ") + item->etname + QStringLiteral(" where ") + parts.at(0) + QStringLiteral("=?"), {text});
    // Exactly one record is required. When two records share the code, the clerk has to choose, so
    // that case goes to the picker too.
    if (ClientDataSet4.rowCount() == 1) {
      const transport::ClientDataset goods = ClientDataSet4;
      lines().FillLineFromGoods(g, goods, 0, r, 'T');
      // FillLineFromGoods has filled the chosen columns by now, so the cursor goes to the first
      // column of another sort, where typing continues.
      for (int col = 2; col < g->colCount(); ++col) {
        const forms::LayoutItem* i = Layout->lineByOrd(col - 1);
        if (i && !i->chosen()) {
          g->setCurrent(col, r);
          // A read-only column there (库存数量) would swallow the quantity typed next: on, as Enter goes.
          if (i->isReadOnly()) lines().stepGrid(g);
          break;
        }
      }
      // Must follow the filling: scannerStep compares the id now in column 0 with the other lines.
      if (CashierMode || ScannerMode) lines().scannerStep(g, goods);
      return;
    }
  }
  lines().pickGoods(g, *item, text);
}

// Delete on a code that no record has: the line's own record text comes back, or the cell is
// emptied when there is none to restore. Returns false, changing nothing, for an empty or
// read-only cell, a column without a three-part lookup, or a text some record shows exactly.
bool documents::GridLines::clearUnknownCode(widgets::StringGrid* g) {
  const int c = g->col(), r = g->row();
  const forms::LayoutItem* item = w_.Layout->lineByOrd(c - 1);
  if (r < 1 || !item || !item->chosen() || item->isReadOnly() || item->lookup().size() != 3 || g->cell(c, r).isEmpty()) return false;
  if (anyRecordShowing(*item, g->cell(c, r), false)) return false;
  if (!restoreOwnLookupText(g, c, r)) g->setCell(c, r, QString());
  return true;
}

// Puts the text of the record in column 0 back into a chosen cell, read afresh from the table.
// Returns true only when the cell changed; a line without a record, an id no longer found and a
// text already right all give false.
bool documents::GridLines::restoreOwnLookupText(widgets::StringGrid* g, int col, int row) {
  const forms::LayoutItem* item = w_.Layout->lineByOrd(col - 1);
  if (row < 1 || row >= g->rowCount() || !item || !item->chosen() || item->lookup().size() != 3 || g->cell(0, row).isEmpty()) return false;
  const QStringList parts = item->lookup();
  const QString id = g->cell(0, row).trimmed();
  // The id is bound as an integer when it parses as one, otherwise as text.
  const transport::OpenResult own =
      client::connection().open(1, QStringLiteral("select ") + parts.at(0) + QStringLiteral(" from ") + item->etname + QStringLiteral(" where ") +
                                       parts.at(2) + QStringLiteral("=?"),
                                {db::parseInteger(id) ? QVariant(*db::parseInteger(id)) : QVariant(id)});
  if (own.rows.isEmpty()) return false;
  const QString text = db::valueText(own.rows.at(0).value(0));
  if (g->cell(col, row) == text) return false;
  g->setCell(col, row, text);
  return true;
}

void documents::GridLines::scannerStep(widgets::StringGrid* g, const transport::ClientDataset& goods) {
  const QString id = goods.text(0, QStringLiteral("id"));
  const int current = g->row();
  for (int m = 1; m < g->rowCount() && !g->cell(0, m).isEmpty(); ++m) {
    if (m == current || g->cell(0, m) != id) continue;
    if (w_.QtyCol) {
      const auto q = number(g->cell(w_.QtyCol, m));
      // A quantity that is empty or no number becomes 1 rather than being counted up.
      g->setCell(w_.QtyCol, m, q ? general(*q + 1) : QStringLiteral("1"));
      g->setCurrent(w_.QtyCol, m);
    }
    g->setCurrent(2, current);
    // The line number is saved across clearRow because the per-line lists are keyed by it; a line
    // without one could not find its entries again.
    const QString lineNo = g->cell(1, current);
    g->clearRow(current);
    g->setCell(1, current, lineNo);
    // One row back, so that the common step below lands on the line just emptied instead of
    // leaving a gap.
    g->setCurrent(2, current - 1);
    break;
  }
  if (g->row() + 1 >= g->rowCount()) {
    g->setRowCount(g->rowCount() + 1);
    g->setCell(1, g->row() + 1, QString::number(g->row() + 1));
  }
  g->setCurrent(2, g->row() + 1);
}

// Whether a record of the lookup column's table shows the text: exactly, or (part) holding it, as the
// picker narrowed by it lists.
bool documents::GridLines::anyRecordShowing(const forms::LayoutItem& item, const QString& text, bool part) {
  // Table and column names come from the layout and are joined into the statement; the text is
  // bound. The lookup must have at least one part, which the callers check beforehand.
  const QString sql = QStringLiteral("select 1 from ") + item.etname + QStringLiteral(" where ") + item.lookup().at(0) +
                      (part ? QStringLiteral(" like ? limit 1") : QStringLiteral("=? limit 1"));
  const QVariantList params{part ? QString(QStringLiteral("%") + text + QStringLiteral("%")) : text};
  return !client::connection().open(1, sql, params).rows.isEmpty();
}

// Opens the picker and writes what was chosen into the lines from the current one downwards,
// adding rows as needed. Customer prices are loaded once before the filling, so a choice of many
// goods costs one query for them instead of one per line.
void documents::GridLines::pickGoods(widgets::StringGrid* g, const forms::LayoutItem& item, const QString& text) {
  const QStringList parts = item.lookup();
  TFchoose picker(&w_);
  // The layout's own parameter is the starting filter; a typed text replaces it. With column
  // number and text 12 the picker gets number like '%12%', quotes in the text being doubled
  // because it is joined into the condition.
  if (!item.xzparam.isEmpty()) picker.ChooseParam = item.xzparam;
  // The typed text is a "like" filter on the shown column.
  if (!text.isEmpty() && !parts.isEmpty())
    picker.ChooseParam = parts.at(0) + QStringLiteral(" like '%") + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QStringLiteral("%'");
  picker.ChooseKind = item.xzname;
  picker.setWindowTitle(item.xzname);
  if (!w_.Qmcheck.text(QStringLiteral("chstoreid")).isEmpty()) picker.StoreId = w_.Qmcheck.text(QStringLiteral("chstoreid"));
  // A scanned code of no goods would open an empty list without a word.
  if (!text.isEmpty() && parts.size() == 3 && picker.kind().isGoods() && !anyRecordShowing(item, text, true))
    tellUnknownCode(picker, QStringLiteral("商品"), text, &w_);
  picker.exec();
  // Closed without a choice: a text typed over a line's record would no longer match column 0, so
  // the record's own text is restored.
  if (!picker.Chosen) {
    restoreOwnLookupText(g, g->col(), g->row());
    return;
  }
  const qint64 customer = w_.Qmcheck.value(QStringLiteral("customerid")).toLongLong();
  // Emptied first, so prices loaded for an earlier customer cannot reach these lines when nothing
  // is loaded this time.
  customerPrices_ = transport::ClientDataset();
  if (kWholesalePriceKinds.contains(w_.WriteName) && w_.TrackCustomerPrices && customer != 0)
    w_.ClientDataSet3.open(client::connection(), 3, QStringLiteral("select * from customergoods where customerid=?"), {customer}), customerPrices_ = w_.ClientDataSet3;
  // fill moves the current row down after every line; the starting row is kept so that the cursor
  // can return to it at the end.
  const int start = g->row();
  const QString returned = picker.ChooseParam;
  // Variant 'K' marks goods picked by id, 'S' a whole result set taken over, 'T' (from GridEnter)
  // a typed code. FillLineFromGoods and entryPrice choose prices and columns by it.
  auto fill = [&](int row, char variant) {
    FillLineFromGoods(g, picker.ResultSet, row, g->row(), variant, returned);
    if (g->row() + 1 >= g->rowCount()) {
      g->setRowCount(g->rowCount() + 1);
      g->setCell(1, g->row() + 1, QString::number(g->row() + 1));
    }
    g->setCurrent(g->col(), g->row() + 1);
  };
  if (!picker.SelectedIds.isEmpty()) {
    // The lines follow the order of SelectedIds, not that of the result set. An id the result set
    // lacks adds no line.
    for (const QString& id : std::as_const(picker.SelectedIds))
      for (int k = 0; k < picker.ResultSet.rowCount(); ++k)
        if (picker.ResultSet.text(k, QStringLiteral("id")) == id) {
          fill(k, 'K');
          break;
        }
  } else {
    for (int k = 0; k < picker.ResultSet.rowCount(); ++k) fill(k, 'S');
  }
  g->setCurrent(g->col(), start);
}

// Fills line r from row gi of the goods. The line is numbered first because the per-line lists are
// keyed by that number, then come stock, discount and price, and last the lookup columns, which
// also write the record id into column 0.
void documents::GridLines::FillLineFromGoods(widgets::StringGrid* g, const transport::ClientDataset& G, int gi, int r, char variant,
                                 const QString& pickerParam) {
  const QString kind = w_.WriteName;
  auto t = [&](const char* column) { return G.text(gi, QString::fromUtf8(column)); };
  numberLineOfGoods(g, G, gi, r);
  auto stockOf = [&](const QString& storeColumn) -> std::optional<transport::ClientDataset> {
    transport::ClientDataset s;
    s.open(client::connection(), 3, QStringLiteral("select * from storegoods where goodsid=? and storeid=?"),
           {G.value(gi, QStringLiteral("id")), w_.Qmcheck.value(storeColumn).toLongLong()});
    if (s.rowCount() == 0) return std::nullopt;
    return s;
  };
  // A price adjustment covers the stock on hand, so the quantity is the stock in the jhstoreid
  // store. Without a stock record the cell keeps its content.
  if (kind == QStringLiteral("商品调价单录入") && w_.QtyCol)
    if (auto s = stockOf(QStringLiteral("jhstoreid"))) g->setCell(w_.QtyCol, r, s->text(0, QStringLiteral("kcnumber")));
  if (w_.StockCol) {
    QString store;
    if (kind == QStringLiteral("进货订单录入") || kind == QStringLiteral("进货单录入")) store = QStringLiteral("jhstoreid");
    if (kind == QStringLiteral("销售订单录入") || kind == kWholesale || (variant == 'T' && kind == QStringLiteral("进货退货单录入")))
      store = QStringLiteral("chstoreid");
    if (!store.isEmpty()) {
      // Here a missing stock record empties the cell, so the figure of goods that stood on the
      // line before does not remain.
      auto s = stockOf(store);
      g->setCell(w_.StockCol, r, s ? s->text(0, QStringLiteral("kcnumber")) : QString());
    }
  }
  if (kind == QStringLiteral("进货单录入") && w_.RetailPriceCol && variant != 'S') g->setCell(w_.RetailPriceCol, r, t("lsprice"));
  memberLevelDiscount(g, G, gi, r);
  if (w_.PriceCol) {
    const qint64 customer = w_.Qmcheck.value(QStringLiteral("customerid")).toLongLong();
    // Declared outside the inner block because tracked may point to it, and entryPrice and
    // trackedDiscount still read through that pointer further down.
    transport::ClientDataset own;
    const transport::ClientDataset* tracked = nullptr;
    if (tracksPartnerPrices() && customer != 0) {
      tracked = &customerPrices_;
      // A typed code fills one line, so the partner's price is fetched for these goods alone. The
      // picker variants use customerPrices_, which pickGoods has loaded beforehand.
      if (variant == 'T') own = partnerPrices(G.value(gi, QStringLiteral("id")), customer), tracked = &own;
    }
    // Without an entry price the cell is left as it is, not emptied.
    if (const auto p = entryPrice(G, gi, variant, tracked)) g->setCell(w_.PriceCol, r, *p);
    if (const auto zk = tracked ? trackedDiscount(*tracked, G.text(gi, QStringLiteral("id"))) : std::nullopt; zk && w_.DiscountCol)
      g->setCell(w_.DiscountCol, r, *zk);
  }
  lookupColumns(g, G, gi, r, variant != 'T' && !pickerParam.isEmpty(), pickerParam);
}

// The price a line of these goods gets on entry; tracked: the partner's last prices, where they count.
std::optional<QString> documents::GridLines::entryPrice(const transport::ClientDataset& G, int gi, char variant,
                                                        const transport::ClientDataset* tracked) const {
  // The order of the rules is their rank: each call of price replaces the one before. On a
  // wholesale line with price2 12, a tracked price of 10 and the layout default 零售价 with lsprice
  // 15, variant 'K' gives 15 and variant 'S' gives 10, since 'S' skips the defaults at the end.
  const QString kind = w_.WriteName;
  auto t = [&](const char* column) { return G.text(gi, QString::fromUtf8(column)); };
  std::optional<QString> shown;
  auto price = [&](const QString& text) { shown = text; };
  if (kPurchaseKinds.contains(kind) && notZero(t("jhprice")) && w_.FillLastPurchasePrice) price(t("jhprice"));
  if (kind == QStringLiteral("商品调价单录入") && notZero(t("jhprice"))) price(t("jhprice"));
  const bool retailKinds = kind == kRetail || kind == QStringLiteral("零售订单录入");
  if (retailKinds && notZero(t("lsprice"))) price(t("lsprice"));
  const forms::LayoutItem* priceItem = w_.Layout->lineByEfname(QStringLiteral("price"));
  const QString def = priceItem ? priceItem->def : QString();
  if (variant == 'S' && retailKinds) {
    if (def == QStringLiteral("售价3")) price(t("price3"));
    if (def == QStringLiteral("售价4")) price(t("price4"));
  }
  if (kWholesalePriceKinds.contains(kind) && notZero(t("price2"))) price(t("price2"));
  if (kind == QStringLiteral("变价调拨单录入") && notZero(t("dbprice"))) price(t("dbprice"));
  // Surplus and loss lines are valued at the average cost in their store: stock money 250 over
  // quantity 8 gives 31.25. With no stock record or a quantity of 0 there is nothing to divide by,
  // and jhprice is used.
  if (kind == QStringLiteral("报溢单录入") || kind == QStringLiteral("报损单录入")) {
    transport::ClientDataset s;
    s.open(client::connection(), 3, QStringLiteral("select * from storegoods where goodsid=? and storeid=?"),
           {G.value(gi, QStringLiteral("id")), w_.Qmcheck.value(kind == QStringLiteral("报溢单录入") ? QStringLiteral("jhstoreid") : QStringLiteral("chstoreid")).toLongLong()});
    const double count = s.rowCount() > 0 ? number(s.text(0, QStringLiteral("kcnumber"))).value_or(0) : 0;
    price(count != 0 ? general(cut(number(s.text(0, QStringLiteral("kcmoney"))).value_or(0) / count, 2)) : t("jhprice"));
  }
  // The partner's last price is taken without a zero test, so a stored 0 replaces the price found
  // above.
  if (tracked)
    if (const int k = trackedRow(*tracked, G.text(gi, QStringLiteral("id"))); k >= 0) price(tracked->text(k, QStringLiteral("price")));
  if (variant != 'S') {
    static const QList<std::pair<const char*, const char*>> defaults = {{"零售价", "lsprice"}, {"批发价", "price2"}, {"调拨价", "dbprice"},
                                                                        {"最近进价", "jhprice"}, {"售价3", "price3"}, {"售价4", "price4"}};
    for (const auto& [name, column] : defaults)
      if (def == QString::fromUtf8(name)) price(t(column));
  }
  return shown;
}

bool documents::GridLines::tracksPartnerPrices() const { return kWholesalePriceKinds.contains(w_.WriteName) && w_.TrackCustomerPrices; }

transport::ClientDataset documents::GridLines::partnerPrices(const QVariant& goods, qint64 partner) const {
  transport::ClientDataset rows;
  // Partner 0 means nobody is taken; the empty set then yields neither a tracked price nor a
  // discount.
  if (partner != 0)
    rows.open(client::connection(), 3, QStringLiteral("select * from customergoods where goodsid=? and customerid=?"), {goods, partner});
  return rows;
}

int documents::GridLines::trackedRow(const transport::ClientDataset& rows, const QString& goods) {
  for (int k = 0; k < rows.rowCount(); ++k)
    if (rows.text(k, QStringLiteral("goodsid")) == goods) return k;
  return -1;
}

// The pieces below are shared with the batch lens choice, which takes its prices elsewhere.

void documents::GridLines::numberLineOfGoods(widgets::StringGrid* g, const transport::ClientDataset& G, int gi, int r) {
  // The per-line lists are keyed by the line number; the lines of a new grid carry none yet, and
  // two unnumbered lines would share one entry.
  if (g->cell(1, r).isEmpty()) g->setCell(1, r, QString::number(r));
  const QString lineNo = g->cell(1, r);
  // Other kinds get no entry in these lists, so their discountable text reads as empty, which is
  // neither 是 nor 否.
  if (w_.WriteName == kRetail || w_.WriteName == kWholesale) {
    setNamed(w_.LinePointRates, lineNo, general(number(G.text(gi, QStringLiteral("jfl"))).value_or(0)));
    setNamed(w_.LineDiscountable, lineNo, G.text(gi, QStringLiteral("ifdz")));
  }
}

// The goods' general retail discount goes in first, then the one for the member's level replaces
// it. With lszk 0.95 and lszk3 0.9, a 三级会员 gets 0.9; were lszk3 zero or empty, 0.95 would stay. An
// unknown or empty level also keeps the general one.
void documents::GridLines::memberLevelDiscount(widgets::StringGrid* g, const transport::ClientDataset& G, int gi, int r) {
  if (w_.WriteName != kRetail || !w_.DiscountCol) return;
  if (number(G.text(gi, QStringLiteral("lszk"))).value_or(0) > 0) g->setCell(w_.DiscountCol, r, G.text(gi, QStringLiteral("lszk")));
  static const QStringList levels = {"一级会员", "二级会员", "三级会员", "四级会员", "五级会员", "六级会员", "七级会员"};
  const int level = int(levels.indexOf(w_.MemberLevel));
  if (level < 0) return;
  const QString column = QStringLiteral("lszk%1").arg(level + 1);
  if (number(G.text(gi, column)).value_or(0) > 0) g->setCell(w_.DiscountCol, r, G.text(gi, column));
}

// Puts the partner's last price on the line, and the last discount when there is one. Goods
// without a row for the partner leave the line untouched.
void documents::GridLines::customerPrice(widgets::StringGrid* g, const transport::ClientDataset& G, int gi, int r,
                             const transport::ClientDataset& rows) {
  const QString goods = G.text(gi, QStringLiteral("id"));
  const int k = trackedRow(rows, goods);
  if (!w_.PriceCol || k < 0) return;
  g->setCell(w_.PriceCol, r, rows.text(k, QStringLiteral("price")));
  if (const auto zk = trackedDiscount(rows, goods); zk && w_.DiscountCol) g->setCell(w_.DiscountCol, r, *zk);
}

// A zk that is zero, empty or no number counts as no discount of the partner's own, so callers
// fall back to their other discounts instead of multiplying by 0.
std::optional<QString> documents::GridLines::trackedDiscount(const transport::ClientDataset& rows, const QString& goods) {
  const int k = trackedRow(rows, goods);
  if (k < 0 || number(rows.text(k, QStringLiteral("zk"))).value_or(0) == 0) return std::nullopt;
  return rows.text(k, QStringLiteral("zk"));
}

void documents::GridLines::lookupColumns(widgets::StringGrid* g, const transport::ClientDataset& G, int gi, int r, bool moveOn,
                             const QString& pickerParam) {
  for (int col = 2; col < g->colCount(); ++col) {
    const forms::LayoutItem* item = w_.Layout->lineByOrd(col - 1);
    if (!item || !item->chosen()) continue;
    const QStringList parts = item->lookup();
    if (parts.size() != 3) continue;
    g->setCell(col, r, G.text(gi, parts.at(0)));
    // A filled column 0 is what marks a line as holding goods throughout these methods. When
    // several columns have a lookup, the last one's key stays here.
    g->setCell(0, r, G.text(gi, parts.at(2)));
    if (moveOn) {
      if (!pickerParam.isEmpty()) storeLineParam(*item, pickerParam);
      if (col + 1 < g->colCount()) g->setCurrent(col + 1, g->row());
    }
  }
}

// Counts the cell just left, held in LastCol and LastRow, and then takes c and r as the current
// one. Defaults go in before the arithmetic, because recalcLine reads the discount and tax rate
// they may supply.
void TFwcheck::RecalcGrid(widgets::StringGrid* g, int c, int r) {
  // The pair 1, 1 stands for a grid not yet entered: there is no line to count, so the position is
  // merely remembered.
  if (LastCol == 1 && LastRow == 1) {
    LastCol = c;
    LastRow = r;
    return;
  }
  const int L = LastRow;
  // The remembered row can be the header or lie past the end once the grid has shrunk; such a row
  // is not counted.
  const bool onLine = L >= 1 && L < g->rowCount();
  const QString discountable = namedValue(LineDiscountable, g->cell(1, L)).value_or(QString());
  if (onLine) lines().fillLineDefaults(g, L, discountable);
  if (LastCol != 0 && onLine) lines().recalcLine(g, L, discountable);
  if (LastCol == DebitCol || LastCol == CreditCol) lines().showVoucherTotals(g);
  // A goods or subject name emptied leaves the line without its record; any other text typed over a
  // line's record and left without taking one gives way to the record's own.
  if (const forms::LayoutItem* left = Layout->lineByOrd(LastCol - 1); left && left->chosen() && onLine) {
    if ((left->cfname == QStringLiteral("商品全名") || left->cfname == QStringLiteral("科目全名")) && g->cell(LastCol, L).isEmpty())
      g->setCell(0, L, QString());
    else if (DoType != QStringLiteral("查看"))
      lines().restoreOwnLookupText(g, LastCol, L);
  }
  if (const forms::LayoutItem* entered = Layout->lineByOrd(c - 1)) {
    if (!entered->isReadOnly() && DoType != QStringLiteral("查看")) g->setEditing(true);
    else if (entered->isReadOnly()) g->setEditing(false);
  }
  // Moved on last: recalcLine and showVoucherTotals read LastCol as the column that was edited,
  // and would treat the entered one as edited if this came earlier.
  LastCol = c;
  LastRow = r;
}

// The tax rate, discount and quantity defaults of line L; the member discount on discountable goods.
void documents::GridLines::fillLineDefaults(widgets::StringGrid* g, int L, const QString& discountable) {
  const bool hasId = !g->cell(0, L).isEmpty();
  const bool retailOrWholesale = w_.WriteName == kRetail || w_.WriteName == kWholesale;
  const forms::LayoutItem* tax = w_.Layout->lineByCaption(QStringLiteral("税率"));
  if (tax && w_.TaxRateCol && !tax->def.isEmpty() && hasId && g->cell(w_.TaxRateCol, L).isEmpty()) g->setCell(w_.TaxRateCol, L, tax->def);
  const forms::LayoutItem* disc = w_.Layout->lineByCaption(QStringLiteral("折扣"));
  if (disc && w_.DiscountCol) {
    // Evaluated anew at each rule, so the first source that fills the cell wins: the member
    // discount, then the layout default, then 1. With a member discount of 0.9 and a default of
    // 0.95, goods marked 是 get 0.9. Retail goods marked 否 are set to 1 even over a filled cell.
    auto empty = [&] { return g->cell(w_.DiscountCol, L).isEmpty(); };
    if (w_.MemberDiscount != 0 && empty() && hasId && discountable == QStringLiteral("是")) g->setCell(w_.DiscountCol, L, general(w_.MemberDiscount));
    if (!disc->def.isEmpty() && empty() && hasId && (discountable == QStringLiteral("是") || !retailOrWholesale)) g->setCell(w_.DiscountCol, L, disc->def);
    if (discountable == QStringLiteral("否") && hasId && w_.WriteName == kRetail) g->setCell(w_.DiscountCol, L, QStringLiteral("1"));
    if (empty() && hasId) g->setCell(w_.DiscountCol, L, QStringLiteral("1"));
  }
  const forms::LayoutItem* qtyItem = w_.Layout->lineByCaption(QStringLiteral("数量"));
  if (qtyItem && w_.QtyCol && !qtyItem->def.isEmpty() && g->cell(w_.QtyCol, L).isEmpty() && hasId) g->setCell(w_.QtyCol, L, qtyItem->def);
}

// The arithmetic of line L after an edit: amount from quantity, price and discount (or, after the
// amount was typed, the discount or the adjusted price from it), points, tax and untaxed columns,
// then the totals.
void documents::GridLines::recalcLine(widgets::StringGrid* g, int L, const QString& discountable) {
  const bool retailOrWholesale = w_.WriteName == kRetail || w_.WriteName == kWholesale;
  // A cell that holds no number is emptied and counts 0.
  auto read = [&](int col) -> double {
    // Column 0 stands for a column this document does not have; it reads as 0 and nothing is
    // written.
    if (!col || g->cell(col, L).isEmpty()) return 0;
    const auto n = number(g->cell(col, L));
    if (!n) g->setCell(col, L, QString());
    return n.value_or(0);
  };
  for (int col : {w_.DebitCol, w_.CreditCol})
    if (col && !g->cell(col, L).isEmpty()) {
      const double n = read(col);
      if (!g->cell(col, L).isEmpty()) g->setCell(col, L, general(n));
    }
  // The number is read before twoDecimals rewrites the cell, so this pass counts with the value as
  // typed while the cell shows the money format.
  auto readShown = [&](int col) {
    const double n = read(col);
    if (col) g->setCell(col, L, w_.money().twoDecimals(g->cell(col, L)));
    return n;
  };
  const double q = readShown(w_.QtyCol), p0 = readShown(w_.PriceCol);
  double p = p0, a = readShown(w_.AmountCol), e = 1;
  // An empty discount counts as 1 and the cell stays empty; a text that is no number, or goods
  // that may not be discounted, put a visible 1 there.
  if (w_.DiscountCol && !g->cell(w_.DiscountCol, L).isEmpty()) {
    if (retailOrWholesale && discountable == QStringLiteral("否")) {
      g->setCell(w_.DiscountCol, L, QStringLiteral("1"));
    } else if (const auto n = number(g->cell(w_.DiscountCol, L))) {
      e = *n;
    } else {
      g->setCell(w_.DiscountCol, L, QStringLiteral("1"));
    }
  }
  const double M = q * p;
  if (w_.AmountCol && w_.LastCol == w_.AmountCol) {
    if (w_.DiscountCol) {
      if (M != 0 && discountable != QStringLiteral("否")) {
        // The typed amount sets the discount: 85 on 2 at 50 gives 0.85.
        e = cut(a / M, 3);
        g->setCell(w_.DiscountCol, L, general(e));
        // Three decimals cannot always give the amount back: 200 on a base of 300 yields a
        // discount that does not multiply to exactly 200. The typed amount is therefore remembered
        // with the base and discount it belongs to.
        typedAmounts_.insert(g->cell(1, L), {a, M, e});
      } else if (M != 0) {
        // Goods marked 否 refuse the typed amount and return to quantity times price.
        a = M;
        e = 1;
      } else {
        // Without quantity or price there is no base to derive a discount from; the typed amount
        // stands and the discount cell is emptied.
        g->setCell(w_.DiscountCol, L, QString());
        e = 1;
      }
    }
    // In a price adjustment the typed amount sets the price instead: 30 over a quantity of 4 gives
    // 7.5. With quantity 0 the price stays as it is, which avoids the division.
    if (w_.WriteName == QStringLiteral("商品调价单录入") && w_.PriceCol) {
      if (a == 0) {
        g->setCell(w_.PriceCol, L, QString());
        p = 0;
      } else if (q != 0) {
        p = cut(a / q, 3);
        g->setCell(w_.PriceCol, L, general(p));
      }
    }
  } else {
    a = e * M;
    // The typed 金额 stands while nothing it was typed against changed: the clerk charges what she typed.
    const auto kept = typedAmounts_.constFind(g->cell(1, L));
    if (kept != typedAmounts_.cend() && std::abs(kept->base - M) < 1e-9 && std::abs(kept->discount - e) < 1e-9) a = kept->amount;
    else typedAmounts_.remove(g->cell(1, L));
  }
  const double rate = read(w_.TaxRateCol);
  if (w_.AmountCol && w_.PriceCol && w_.QtyCol) g->setCell(w_.AmountCol, L, a == 0 ? QString() : w_.money().twoDecimals(general(a)));
  if (w_.PointsCol && w_.LastCol != w_.PointsCol) recalcLinePoints(g, L, a, e);
  // Amounts include the tax, so it is taken out of them: 110 at rate 10 holds 10 of tax and 100
  // untaxed, and with quantity 4 the untaxed price is 25. A rate of -100 would divide by zero and
  // counts as no tax.
  const double T = rate + 100 != 0 ? a * rate / (rate + 100) : 0;
  auto put = [&](int col, double value) {
    if (col) g->setCell(col, L, value == 0 ? QString() : general(value));
  };
  put(w_.TaxCol, cut(T, 4));
  put(w_.DiscountedPriceCol, cut(p * e, 4));
  put(w_.UntaxedPriceCol, q == 0 ? 0 : cut((a - T) / q, 4));
  put(w_.UntaxedAmountCol, cut(a - T, 4));
  // Comes after every cell of the line is written, since the totals are taken from the grid.
  w_.TotalsOfGrid(g);
}

// The points of line L from its amount a and the goods' point rate; none without a member or
// introducer, or below the discount floor e.
void documents::GridLines::recalcLinePoints(widgets::StringGrid* g, int L, double a, double e) {
  // A line without goods earns nothing and shows nothing: a line merely passed over is no change.
  if (g->cell(0, L).isEmpty() && a == 0) return;
  if (g->cell(w_.PointsCol, L).isEmpty()) g->setCell(w_.PointsCol, L, QStringLiteral("0"));
  const auto pointRate = namedValue(w_.LinePointRates, g->cell(1, L));
  // The rate is a percentage: 250 at rate 2 gives 500, hence 5 points. The product is cut to a
  // whole number before the division, which limits points to two decimals. Without a stored rate
  // the cell keeps its value.
  if (a != 0 && pointRate) g->setCell(w_.PointsCol, L, general(cut(a * number(*pointRate).value_or(0), 0) / 100));
  if (a == 0) g->setCell(w_.PointsCol, L, QString());
  // The checks from here on come after the calculation because they override it: with neither a
  // card number nor an introducer, or with a discount below the floor, the line shows 0 points.
  if (w_.Qmcheck.text(QStringLiteral("hykh")).isEmpty() && w_.Qmcheck.value(QStringLiteral("jsrid")).toLongLong() == 0)
    g->setCell(w_.PointsCol, L, QStringLiteral("0"));
  if (e < w_.PointsDiscountFloor) g->setCell(w_.PointsCol, L, QStringLiteral("0"));
}

// Recounts the points of the goods lines from the amounts already shown, leaving amounts and
// discounts alone. An empty or unreadable discount counts as 1.
void documents::GridLines::recountPoints() {
  widgets::StringGrid* g = w_.grid();
  if (!g || !w_.PointsCol || !w_.AmountCol) return;
  for (int L = 1; L < g->rowCount(); ++L) {
    if (g->cell(0, L).isEmpty()) continue;
    const QString discount = w_.DiscountCol ? g->cell(w_.DiscountCol, L) : QString();
    recalcLinePoints(g, L, number(g->cell(w_.AmountCol, L)).value_or(0), discount.isEmpty() ? 1 : number(discount).value_or(1));
  }
}

double documents::GridLines::entryDiscount(const transport::ClientDataset& G, const QString& level, double memberDiscount,
                                           const QString& discountable) const {
  // Works out, without touching the grid, the discount a line would get on entry, with the same
  // ranking as memberLevelDiscount and fillLineDefaults. recountForCustomer compares cells with
  // this result, so a change of rank there has to be made here as well. Row 0 of the goods must
  // exist.
  if (discountable == QStringLiteral("否")) return 1;
  static const QStringList levels = {"一级会员", "二级会员", "三级会员", "四级会员", "五级会员", "六级会员", "七级会员"};
  std::optional<double> e;
  // The goods' own retail discounts are a retail sale's; a wholesale line has the partner's discount.
  if (w_.WriteName == kRetail && number(G.text(0, QStringLiteral("lszk"))).value_or(0) > 0) e = number(G.text(0, QStringLiteral("lszk")));
  if (const int n = int(levels.indexOf(level)); n >= 0 && w_.WriteName == kRetail) {
    const QString column = QStringLiteral("lszk%1").arg(n + 1);
    if (number(G.text(0, column)).value_or(0) > 0) e = number(G.text(0, column));
  }
  if (!e && memberDiscount != 0 && discountable == QStringLiteral("是")) e = memberDiscount;
  const forms::LayoutItem* disc = w_.Layout->lineByCaption(QStringLiteral("折扣"));
  const bool ownDiscountable = w_.WriteName == kRetail || w_.WriteName == kWholesale;
  if (!e && disc && !disc->def.isEmpty() && (discountable == QStringLiteral("是") || !ownDiscountable)) e = number(disc->def);
  return e.value_or(1);
}

void documents::GridLines::recountForCustomer(const QString& levelBefore, double discountBefore) {
  widgets::StringGrid* g = w_.grid();
  const qint64 partner = w_.Qmcheck.has(QStringLiteral("customerid")) ? db::valueInteger(w_.Qmcheck.value(QStringLiteral("customerid"))) : 0;
  // The partner is remembered even if the method returns early below, so the next call compares
  // with the one taken last.
  const qint64 partnerBefore = std::exchange(pricedFor_, partner);
  const bool tracking = tracksPartnerPrices() && partner != partnerBefore;
  const bool discounting = w_.WriteName == kRetail || w_.WriteName == kWholesale;
  if ((!discounting && !tracking) || !g || !w_.DiscountCol || !w_.Layout) return;
  const int lastCol = w_.LastCol;
  for (int L = 1; L < g->rowCount(); ++L) {
    const QString id = g->cell(0, L), lineNo = g->cell(1, L);
    // Lines whose discount or amount was typed by hand are recorded by cellTyped and keep what the
    // clerk entered.
    if (id.isEmpty() || typedLines_.contains(lineNo)) continue;
    transport::ClientDataset G;
    G.open(client::connection(), 3, QStringLiteral("select * from goods where id=?"), {id});
    if (G.rowCount() != 1) continue;
    const QString discountable = namedValue(w_.LineDiscountable, lineNo).value_or(QString());
    // What the line got on entry for the partner before, and gets for the one taken now: her last
    // price and 折扣 where prices are tracked, else the member discount.
    const transport::ClientDataset before = tracking ? partnerPrices(id, partnerBefore) : transport::ClientDataset();
    const transport::ClientDataset now = tracking ? partnerPrices(id, partner) : transport::ClientDataset();
    const auto rate = [&](const transport::ClientDataset& rows, const QString& level, double discount) {
      const auto zk = trackedDiscount(rows, id);
      return zk ? number(*zk).value_or(1) : entryDiscount(G, level, discount, discountable);
    };
    const QString shown = g->cell(w_.DiscountCol, L);
    // A cell that differs from what the previous customer's terms gave was changed by hand, and
    // the line is left alone. If the old rate was 0.9 and the new one is 0.85, a cell with 0.9
    // becomes 0.85 and one with 0.8 stays. Text that is no number reads as -1 and so never matches
    // a normal rate.
    if (!shown.isEmpty() && std::abs(number(shown).value_or(-1) - rate(before, levelBefore, discountBefore)) > 1e-9) continue;
    if (tracking && w_.PriceCol) {
      const auto priceBefore = entryPrice(G, 0, 'K', &before), priceNow = entryPrice(G, 0, 'K', &now);
      // A price changed by hand keeps the whole line as it is, its discount included.
      if (std::abs(number(g->cell(w_.PriceCol, L)).value_or(0) - number(priceBefore.value_or(QString())).value_or(0)) > 1e-9) continue;
      if (priceNow) g->setCell(w_.PriceCol, L, *priceNow);
    }
    g->setCell(w_.DiscountCol, L, general(rate(now, w_.MemberLevel, w_.MemberDiscount)));
    // Counted as a line left from its 折扣: the amount follows the discount, the points the amount.
    w_.LastCol = w_.DiscountCol;
    recalcLine(g, L, discountable);
  }
  // The loop used LastCol to steer recalcLine; the cell the clerk is really in has to be put back,
  // or the next move would count the wrong column.
  w_.LastCol = lastCol;
}

// Notes by line number that a discount or amount was typed, so that recountForCustomer passes the
// line over. A typed price is not noted here; that method finds it by comparing prices.
void documents::GridLines::cellTyped(widgets::StringGrid* g, int col, int row) {
  if (g != w_.grid() || row < 1 || row >= g->rowCount() || !col || (col != w_.DiscountCol && col != w_.AmountCol)) return;
  if (!typedLines_.contains(g->cell(1, row))) typedLines_.append(g->cell(1, row));
}

// A voucher's debit and credit totals under the grid.
void documents::GridLines::showVoucherTotals(widgets::StringGrid* g) {
  CellTotal debits, credits;
  for (int row = 1; row < g->rowCount(); ++row) {
    if (w_.DebitCol) debits.add(g->cell(w_.DebitCol, row));
    if (w_.CreditCol) credits.add(g->cell(w_.CreditCol, row));
  }
  const double debit = debits.value(), credit = credits.value();
  // A document without debit or credit columns has these at 0, which a LastCol of 0 would match in
  // RecalcGrid; the labels are then left alone.
  if (w_.LastCol != 0) {
    if (auto* l = qobject_cast<QLabel*>(w_.builtControl(QStringLiteral("jfhj")))) l->setText(debit == 0 ? QString() : general(debit));
    if (auto* l = qobject_cast<QLabel*>(w_.builtControl(QStringLiteral("dfhj")))) l->setText(credit == 0 ? QString() : general(credit));
  }
}

// Passing the remembered cell as the one entered counts the current line without moving on, for
// when the focus leaves the grid altogether.
void TFwcheck::GridExit(widgets::StringGrid* g) { RecalcGrid(g, LastCol, LastRow); }

void TFwcheck::GridPickButtonClick(QWidget* button) {
  const QString name = button->objectName();
  // The button's number is the end of its object name; a name without a number gives 0 and is
  // turned away below.
  const int k = name.mid(QStringLiteral("mySpeedButton").size()).toInt();
  // Buttons 5 to 8 stand beside the products grid of an assembly; other kinds have no button 8.
  const bool second = WriteName == QStringLiteral("拆装/生产单录入") && k >= 5;
  auto* g = qobject_cast<widgets::StringGrid*>(builtControl(second ? QStringLiteral("mystringgrid1") : QStringLiteral("mystringgrid")));
  if (!g || k < 1 || (k == 8 && !second)) return;
  const int top = g->rowAt(0) + 1;  // grid row of the top visible line
  const int line = (top < 1 ? 1 : top) + k - (second ? 5 : 1);
  if (line < 1 || line >= g->rowCount()) return;
  if (DoType == QStringLiteral("添加") || DoType == QStringLiteral("修改")) {
    g->setCurrent(WriteName.contains(QStringLiteral("会计凭证")) ? 3 : 2, line);
    GridEnter(g);
    g->setFocus();
  } else if (DoType == QStringLiteral("查看")) {
    g->setCurrent(g->col(), line);
    bool goods = false;
    // In view mode the id in column 0 is taken for a goods record only if some column caption
    // contains 商品; otherwise no window is opened.
    for (int c = 0; c < g->colCount(); ++c) goods = goods || g->cell(c, 0).contains(QStringLiteral("商品"));
    qint64 id = db::parseInteger(g->cell(0, line)).value_or(0);
    if (goods && id != 0) {
      client::WindowRequest view{.parent = this, .kind = QStringLiteral("商品录入"), .mode = QStringLiteral("查看"), .id = id};
      client::openWindow(QStringLiteral("TFwbaseinfo"), view);
    }
  }
}
