// The entry window's builder: the head items, the line grid and its shape, the window's size and first focus.
#include "tfwcheck.h"

#include "client/forms/builtcontrols.h"
#include "client/session/connection.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfset.h"
#include "client/documents/documentcommands.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/labelprint.h"
#include "client/documents/printdocument.h"
#include "client/documents/wcheckshared.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/strings.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

using namespace documents::entry;
using namespace documents::wcheck;

namespace documents {

// The head items of a window's layout, above or below the grid: each caption with its editor and
// buttons, flowing left to right.
class HeadItemsBuild {
 public:
  explicit HeadItemsBuild(TFwcheck& window) : w_(window) {}
  void buildHeadItems(int& x, int& y, bool above);

 private:
  int buildHeadEditor(const forms::LayoutItem& item, int x, int& y, bool above);
  int headEditHeight() const;
  QToolButton* headPickerButton(int ord, int& right, int y);
  int buildTypedEdit(const forms::LayoutItem& item, int x, int y, bool above);
  int buildChosenEdit(const forms::LayoutItem& item, int x, int y, bool above);
  int buildLookupEdit(const forms::LayoutItem& item, int x, int y, bool above);
  // The shown text of a looked-up field's stored record; row takes the record.
  QString lookupText(const forms::LayoutItem& item, transport::ClientDataset* row = nullptr);
  void bindEditor(QWidget* editor, const forms::LayoutItem& item, bool money);

  TFwcheck& w_;
};

QString HeadItemsBuild::lookupText(const forms::LayoutItem& item, transport::ClientDataset* row) {
  const QStringList parts = item.lookup();
  if (parts.isEmpty()) return QString();
  const qint64 target = db::valueInteger(w_.Qmcheck.value(parts.at(1)));
  if (target == 0) return QString();
  w_.ClientDataSet4.open(client::connection(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(2) + QStringLiteral("=?"), {target});
  if (row) *row = w_.ClientDataSet4;
  return w_.ClientDataSet4.rowCount() > 0 ? w_.ClientDataSet4.text(0, parts.at(0)) : QString();
}

void HeadItemsBuild::bindEditor(QWidget* editor, const forms::LayoutItem& item, bool money) {
  QString text = w_.Qmcheck.text(item.efname);
  if (money && w_.TwoDecimals && !text.isEmpty()) text = cut2(text);
  forms::bindEditor(editor, w_.Qmcheck, item.efname, text);
}

// The line grid of a window's layout (two in 拆装/生产单录入): its row buttons, its columns and the
// columns the arithmetic finds by caption, the totals under it and the stored lines.
class LineGridBuild {
 public:
  explicit LineGridBuild(TFwcheck& window) : w_(window) {}
  void buildGrid(int& x, int& y);

 private:
  // One line grid with its row buttons, columns, stored lines and totals.
  struct GridShape {
    QString name;            // mystringgrid, mystringgrid1
    int height = 166;
    int buttons = 7;         // row buttons, one fewer with the large font
    int firstButton = 1;     // mySpeedButton<firstButton> is the top one
    int buttonsWidth = 24;   // from the buttons to the grid
    QString leaveOut;        // stored lines of this sptype belong to the other grid
    bool skipCosts = false;  // the items price and je take no column
  };
  struct GridTotals {
    QLabel* number = nullptr;  // hjnumber, or jfhj in a voucher
    QLabel* money = nullptr;   // hjmoney, or dfhj
    int height = 0;            // of the labels, below the grid
  };
  void gridCaption(const QString& text, int& y);
  void buildLineGrid(int& x, int& y, const GridShape& shape);
  void buildRowButtons(int x, int y, const GridShape& shape);
  widgets::StringGrid* makeLineGrid(int x, int y, const GridShape& shape);
  QList<int> buildGridColumns(widgets::StringGrid* g, const GridShape& shape);
  QStringList missingLineColumns();
  GridTotals buildGridTotals(widgets::StringGrid* g, const GridShape& shape);
  void fillStoredLines(widgets::StringGrid* g, const GridShape& shape, const QList<int>& columnOf, const GridTotals& totals);
  QString storedCell(widgets::StringGrid* g, const forms::LayoutItem& item, int r, int c, int n);

  TFwcheck& w_;
};

void HeadItemsBuild::buildHeadItems(int& x, int& y, bool above) {
  const int boxWidth = w_.ScrollBox1->width();
  const QFontMetrics fm(w_.content_->font());
  for (const forms::LayoutItem& item : w_.Layout->headItems) {
    if (above && item.site == QStringLiteral("下")) continue;
    if (!above && item.site == QStringLiteral("上")) continue;
    const bool typed = item.typed();
    const QString obj = item.wobject;
    const bool known = (typed && (obj == QLatin1String("dbedit") || obj == QLatin1String("dbmemo") || obj == QLatin1String("dbcombobox"))) ||
                       (item.chosen() && (obj == QLatin1String("dbedit") || obj == QLatin1String("edit")));
    if (!known) continue;
    // Caption and flow.
    const int labelWidth = fm.horizontalAdvance(item.cfname);
    const int margin = above ? (typed ? 5 : 38) : (typed ? 27 : 60);
    if (x + labelWidth + item.width + margin > boxWidth) {
      x = 7;
      y += 30;
    }
    int left = x;
    if (item.lft != 0) {
      left = item.lft;
      if (item.lft < x - 35) y += 30;
    }
    const int top = item.tp != 0 ? item.tp : y;
    auto* label = new QLabel(item.cfname);
    w_.add(label, 0);
    label->setGeometry(left, top, labelWidth, fm.height());
    x = left + labelWidth + 3;
    y = top;
    x = buildHeadEditor(item, x, y, above) + 35;
  }
}

// The editor of one head item at (x, y), with its buttons; answers its right edge. A memo moves y
// down by its extra height.
int HeadItemsBuild::buildHeadEditor(const forms::LayoutItem& item, int x, int& y, bool above) {
  const QString obj = item.wobject;
  if (item.typed() && obj == QLatin1String("dbedit")) return buildTypedEdit(item, x, y, above);
  if (item.typed() && obj == QLatin1String("dbmemo")) {
    auto* m = new QPlainTextEdit;
    w_.add(m, item.ord);
    m->setReadOnly(item.isReadOnly());
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setGeometry(x, y - 4, item.width, item.height);
    bindEditor(m, item, false);
    y += item.height - 20;
    return m->geometry().right() + 1;
  }
  if (item.typed() && obj == QLatin1String("dbcombobox")) {
    auto* c = new QComboBox;
    c->setEditable(true);
    w_.add(c, item.ord);
    const bool power = w_.WriteName == kRetail && above && QStringList({"球镜(左)", "球镜(右)", "柱镜(左)", "柱镜(右)"}).contains(item.cfname);
    // The full-width comma separates the items; an ASCII comma is part of an item.
    c->addItems(power ? forms::PrescriptionPowers() : (item.slist.isEmpty() ? QStringList() : common::SplitString(item.slist, QStringLiteral("，"))));
    if (item.isReadOnly()) forms::lockComboBox(c);
    c->setGeometry(x, y - 4, item.width, headEditHeight());
    bindEditor(c, item, false);
    return c->geometry().right() + 1;
  }
  if (item.chosen() && obj == QLatin1String("dbedit")) return buildChosenEdit(item, x, y, above);
  return buildLookupEdit(item, x, y, above);
}

int HeadItemsBuild::headEditHeight() const { return w_.LargeFont ? 24 : 20; }

// The picker button beside an edit; its click is wired where the fields are connected.
QToolButton* HeadItemsBuild::headPickerButton(int ord, int& right, int y) {
  auto* b = new QToolButton;
  w_.add(b, ord);
  b->setText(QStringLiteral("…"));
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(right, y - 4, 30, 20);
  right = b->geometry().right() + 1;
  return b;
}

// A typed edit; the retail card number and the cashier's money editors are found by name.
int HeadItemsBuild::buildTypedEdit(const forms::LayoutItem& item, int x, int y, bool above) {
  auto* e = new QLineEdit;
  const bool money = !above && QStringList({"cjmoney", "skmoney", "sfmoney", "zbmoney"}).contains(item.efname.toLower());
  QString name;
  if (w_.WriteName == kRetail && above && sameText(item.efname, "hykh")) name = QStringLiteral("hykh");
  if (!above && w_.CashierMode && QStringList({"skmoney", "cjmoney", "zbmoney"}).contains(item.efname)) name = item.efname;
  w_.add(e, item.ord, name);
  e->setReadOnly(item.isReadOnly() || (above && sameText(item.efname, "number") && w_.NumberLocked));
  e->setGeometry(x, y - 4, item.width, headEditHeight());
  bindEditor(e, item, money);
  return e->geometry().right() + 1;
}

// A chosen edit of its own column: a date with its date button, or a value with its picker.
int HeadItemsBuild::buildChosenEdit(const forms::LayoutItem& item, int x, int y, bool above) {
  const int editHeight = headEditHeight();
  auto* e = new QLineEdit;
  w_.add(e, item.ord);
  e->setReadOnly(item.isReadOnly());
  e->setGeometry(x, y - 4, item.xzname == QStringLiteral("日期选择") ? client::dateEditWidth(e, item.width) : item.width, editHeight);
  bindEditor(e, item, false);
  int right = e->geometry().right() + 1;
  if (item.xzname == QStringLiteral("日期选择")) {
    auto* d = new client::DateButton;
    w_.add(d, item.ord);
    d->setFocusPolicy(Qt::NoFocus);
    d->setGeometry(right, y - 4, 20, editHeight);
    d->setEnabled(!(w_.WriteName == kRetail && above && sameText(item.efname, "rq") && w_.RetailDateLocked));
    QObject::connect(d, &client::DateButton::dateChanged, &w_, [w = &w_, e, column = item.efname](const QDate& date) {
      e->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
      w->Qmcheck.setText(column, e->text());
    });
    right = d->geometry().right() + 1;
  } else if (above || item.xzname.contains(QStringLiteral("类别"))) {
    headPickerButton(item.ord, right, y);
  }
  return right;
}

// A lookup that shows a column of the referenced row, with its picker; the stores lock when the
// settings say so, and the retail customer's fields are found by name.
int HeadItemsBuild::buildLookupEdit(const forms::LayoutItem& item, int x, int y, bool above) {
  const bool retail = w_.WriteName == kRetail && above;
  const bool readOnly = item.isReadOnly();
  auto* e = new QLineEdit;
  QString name;
  if (retail && item.efname == QLatin1String("number,customerid,id")) name = QStringLiteral("khnumber");
  if (retail && item.efname == QLatin1String("name,customerid,id")) name = QStringLiteral("khname");
  w_.add(e, item.ord, name);
  e->setReadOnly(readOnly);
  if (readOnly) {
    // A customer's figure shows here and is changed in the customer's record, by those who may.
    const QString right = forms::customerFigureRight(item.lookup().value(0));
    forms::drawReadOnly(e, right.isEmpty() ? QString()
                                           : QStringLiteral("只读：%1在客户资料中修改，需要“%2”。").arg(item.cfname, right));
  }
  e->setGeometry(x, y - 4, item.width, headEditHeight());
  transport::ClientDataset customer;
  QString text = lookupText(item, &customer);
  if (name == QLatin1String("khnumber") && w_.AutoCustomerNumber && w_.Qmcheck.value(QStringLiteral("customerid")).toLongLong() == 0)
    text = w_.NewCustomerNumber;
  e->setText(text);
  int right = e->geometry().right() + 1;
  const bool locked = above && w_.StoreLocked &&
                      (item.efname == QLatin1String("name,jhstoreid,id") || item.efname == QLatin1String("name,chstoreid,id"));
  if (locked) e->setEnabled(false);
  if (!readOnly || !above) headPickerButton(item.ord, right, y)->setEnabled(!locked);
  // The member discount of the customer the stored head names.
  if (retail && item.efname == QLatin1String("name,customerid,id") && customer.rowCount() > 0) {
    w_.head().ComputeMemberDiscount(db::valueReal(customer.value(0, QStringLiteral("jf"))), customer.text(0, QStringLiteral("hyjb")), true, true);
  }
  return right;
}

void LineGridBuild::buildGrid(int& x, int& y) {
  x = 5;
  y += 25;
  if (w_.WriteName != kAssembly) {
    buildLineGrid(x, y, GridShape{QStringLiteral("mystringgrid"), w_.WriteName == kRetail ? 130 : 166, w_.WriteName == kRetail ? 6 : 7, 1,
                                  24, QString(), false});
    return;
  }
  // Materials over products; one set of line items serves both, the materials without their cost.
  gridCaption(QStringLiteral("原材料："), y);
  buildLineGrid(x, y, GridShape{QStringLiteral("mystringgrid"), 112, 4, 1, 24, QStringLiteral("成品"), true});
  gridCaption(QStringLiteral("成品："), y);
  x = 5;
  buildLineGrid(x, y, GridShape{QStringLiteral("mystringgrid1"), 112, 4, 5, 23, QStringLiteral("原材料"), false});
}

void LineGridBuild::gridCaption(const QString& text, int& y) {
  auto* l = new QLabel(text);
  w_.add(l, 0);
  l->adjustSize();
  l->move(30, y - 3);
  y = l->geometry().bottom() + 1 + 3;
}

void LineGridBuild::buildLineGrid(int& x, int& y, const GridShape& shape) {
  if (w_.WriteName != kInspection) buildRowButtons(x, y, shape);
  x += shape.buttonsWidth;
  widgets::StringGrid* g = makeLineGrid(x, y, shape);
  const QList<int> columnOf = buildGridColumns(g, shape);
  const GridTotals totals = buildGridTotals(g, shape);
  if (w_.ClientDataSet5.columnCount() > 0) fillStoredLines(g, shape, columnOf, totals);
  x = g->geometry().right() + 1;
  y = g->geometry().bottom() + 1 + totals.height;
}

// The picker buttons beside the grid's rows, one fewer with the large font.
void LineGridBuild::buildRowButtons(int x, int y, const GridShape& shape) {
  const bool large = w_.LargeFont;
  const int count = shape.buttons - (large ? 1 : 0);
  for (int i = 0; i < count; ++i) {
    auto* b = new QToolButton;
    w_.add(b, 0, QStringLiteral("mySpeedButton%1").arg(shape.firstButton + i));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setText(QStringLiteral("…"));
    b->setGeometry(x, y + (large ? 25 : 20) + i * (large ? 23 : 18), 23, large ? 22 : 17);
  }
}

widgets::StringGrid* LineGridBuild::makeLineGrid(int x, int y, const GridShape& shape) {
  const bool large = w_.LargeFont;
  auto* g = new widgets::StringGrid;
  w_.add(g, 0, shape.name);
  g->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(g, &QWidget::customContextMenuRequested, &w_, [w = &w_, g](const QPoint& p) { w->PopupMenu2->popup(g->viewport()->mapToGlobal(p)); });
  g->setGeometry(x, y, w_.ScrollBox1->width() - x - 25, shape.height);
  QFont gf = g->font();
  gf.setPixelSize(large ? 16 : 12);
  g->setFont(gf);
  g->horizontalHeader()->setFixedHeight(large ? 22 : 18);
  return g;
}

// One column per line item (an assembly's products take no cost columns), and the columns the
// arithmetic finds by caption; answers the grid column of each line item, -1 when skipped.
QList<int> LineGridBuild::buildGridColumns(widgets::StringGrid* g, const GridShape& shape) {
  const QList<forms::LayoutItem>& items = w_.Layout->lineItems;
  const auto skipped = [&shape](const forms::LayoutItem& item) {
    return shape.skipCosts && (item.efname == QLatin1String("price") || item.efname == QLatin1String("je"));
  };
  g->setColCount(int(items.size()) + 2 - int(std::count_if(items.cbegin(), items.cend(), skipped)));
  g->setRowCount(37);
  g->setFixedCols(2);
  g->setDefaultRowHeight(w_.LargeFont ? 22 : 17);
  g->setColWidth(0, -1);
  g->setColWidth(1, 25);
  g->setEditing(true);
  const QStringList missingColumns = missingLineColumns();
  const bool second = shape.name == QLatin1String("mystringgrid1");
  QList<int> columnOf;
  int col = 2;
  for (const forms::LayoutItem& item : items) {
    if (skipped(item)) {
      columnOf << -1;
      continue;
    }
    columnOf << col;
    g->setCell(col, 0, item.cfname);
    g->setColWidth(col, g->openingWidth(item.cfname, item.width));
    g->setColumnEditable(col, !item.isReadOnly() && !missingColumns.contains(item.efname));
    static const QList<std::pair<const char*, int TFwcheck::*>> roles = {
        {"数量", &TFwcheck::QtyCol}, {"价格", &TFwcheck::PriceCol}, {"零售价", &TFwcheck::RetailPriceCol},
        {"金额", &TFwcheck::AmountCol}, {"借方", &TFwcheck::DebitCol}, {"库存数量", &TFwcheck::StockCol},
        {"积分", &TFwcheck::PointsCol}, {"贷方", &TFwcheck::CreditCol}, {"税率", &TFwcheck::TaxRateCol},
        {"税额", &TFwcheck::TaxCol}, {"折扣", &TFwcheck::DiscountCol}, {"折后单价", &TFwcheck::DiscountedPriceCol},
        {"不含税单价", &TFwcheck::UntaxedPriceCol}, {"不含税金额", &TFwcheck::UntaxedAmountCol}};
    // The product grid sets the columns the arithmetic shares again, its cost columns included.
    static const QList<std::pair<const char*, int TFwcheck::*>> secondRoles = {
        {"数量", &TFwcheck::QtyCol},      {"价格", &TFwcheck::PriceCol},     {"成本单价", &TFwcheck::PriceCol},
        {"金额", &TFwcheck::AmountCol},   {"成本金额", &TFwcheck::AmountCol}, {"借方", &TFwcheck::DebitCol},
        {"积分", &TFwcheck::PointsCol},   {"贷方", &TFwcheck::CreditCol}};
    for (const auto& [caption, field] : second ? secondRoles : roles)
      if (item.cfname == QString::fromUtf8(caption)) w_.*field = col;
    ++col;
  }
  return columnOf;
}

// Custom line fields whose column this set's line table lacks would drop what is typed.
QStringList LineGridBuild::missingLineColumns() {
  const QList<forms::LayoutItem>& items = w_.Layout->lineItems;
  QStringList missing;
  if (std::none_of(items.cbegin(), items.cend(), [](const forms::LayoutItem& i) { return i.efname.contains(QStringLiteral("ABC")); }))
    return missing;
  forms::RecordBuffer lineColumns;
  lineColumns.open(client::connection(), w_.LineTable.isEmpty() ? QStringLiteral("detailcheck") : w_.LineTable);
  for (const forms::LayoutItem& i : items)
    if (i.efname.contains(QStringLiteral("ABC")) && !lineColumns.has(i.efname)) missing << i.efname;
  return missing;
}

// The quantity and money totals under the grid (debit and credit in a voucher); none in an inspection.
LineGridBuild::GridTotals LineGridBuild::buildGridTotals(widgets::StringGrid* g, const GridShape& shape) {
  GridTotals totals;
  if (w_.WriteName == kInspection) return totals;
  const int gridRight = g->geometry().right() + 1;
  const int totalsTop = g->geometry().bottom() + 1 + 6;
  const bool voucher = w_.WriteName.contains(QStringLiteral("会计凭证"));
  const QFontMetrics fm(w_.content_->font());
  auto label = [&](const QString& text, int left, const QString& name) {
    auto* l = new QLabel(text);
    w_.add(l, 0, name);
    l->setGeometry(left, totalsTop, std::max(fm.horizontalAdvance(text), 60), fm.height());
    totals.height = fm.height();
    return l;
  };
  const QString suffix = shape.name == QLatin1String("mystringgrid1") ? QStringLiteral("1") : QString();
  QLabel* c1 = label(voucher ? QStringLiteral("借方合计：") : QStringLiteral("合计数量："), gridRight - 320, QString());
  c1->resize(fm.horizontalAdvance(c1->text()), fm.height());
  totals.number = label(QString(), c1->geometry().right() + 1 + 2, voucher ? QStringLiteral("jfhj") : QStringLiteral("hjnumber") + suffix);
  QLabel* c2 = label(voucher ? QStringLiteral("贷方合计：") : QStringLiteral("合计金额："), totals.number->x() + 100, QString());
  c2->resize(fm.horizontalAdvance(c2->text()), fm.height());
  totals.money = label(QString(), c2->geometry().right() + 1 + 2, voucher ? QStringLiteral("dfhj") : QStringLiteral("hjmoney") + suffix);
  return totals;
}

// The stored lines of the grid's part into its rows, and their totals under it.
void LineGridBuild::fillStoredLines(widgets::StringGrid* g, const GridShape& shape, const QList<int>& columnOf, const GridTotals& totals) {
  const QList<forms::LayoutItem>& items = w_.Layout->lineItems;
  CellTotal qtys, amounts, debits, credits;
  int n = 1;
  for (int r = 0; r < w_.ClientDataSet5.rowCount(); ++r) {
    if (!shape.leaveOut.isEmpty() && w_.ClientDataSet5.text(r, QStringLiteral("sptype")) == shape.leaveOut) continue;
    if (g->rowCount() <= n) g->setRowCount(n + 1);
    for (int i = 0; i < items.size(); ++i) {
      const int c = columnOf.at(i);
      if (c < 0) continue;
      const QString cell = storedCell(g, items.at(i), r, c, n);
      if (!cell.isEmpty()) {
        if (c == w_.QtyCol) qtys.add(cell);
        if (c == w_.AmountCol) amounts.add(cell);
        if (c == w_.DebitCol) debits.add(cell);
        if (c == w_.CreditCol) credits.add(cell);
      }
    }
    g->setCell(1, n, QString::number(n));
    if (w_.WriteName.contains(QStringLiteral("订单")))
      w_.OrderReceivedQuantities << w_.ClientDataSet5.text(r, QStringLiteral("goodsid")) + QLatin1Char('=') +
                                     w_.ClientDataSet5.text(r, QStringLiteral("sfnumberhj"));
    ++n;
  }
  const bool two = w_.TwoDecimals;
  const double qty = qtys.value(), amount = amounts.value(), debit = debits.value(), credit = credits.value();
  if (w_.WriteName.contains(QStringLiteral("会计凭证"))) {
    if (totals.number) totals.number->setText(general(debit));
    if (totals.money) totals.money->setText(general(credit));
  } else {
    if (totals.number) totals.number->setText(two ? cut2(general(qty)) : general(qty));
    if (totals.money) totals.money->setText(two ? cut2(general(amount)) : general(amount));
  }
}

// One item of stored line r into cell (c, n): a chosen record's shown name (and its id in column 0),
// or the stored value, returns shown positive; the stock column shows the store's stock. Answers the
// text the totals add up.
QString LineGridBuild::storedCell(widgets::StringGrid* g, const forms::LayoutItem& item, int r, int c, int n) {
  const QString kind = w_.WriteName;
  QString cell;
  const QStringList parts = item.lookup();
  if (item.chosen() && parts.size() == 3) {
    const bool perLine = kind == kRetail || kind == kWholesale;
    const QVariant target = w_.ClientDataSet5.value(r, parts.at(1));
    for (int k = 0; k < w_.ClientDataSet3.rowCount(); ++k) {
      if (db::valueInteger(w_.ClientDataSet3.value(k, QStringLiteral("id"))) != db::valueInteger(target)) continue;
      cell = w_.ClientDataSet3.text(k, parts.at(0));
      g->setCell(c, n, cell);
      if (perLine) {
        setNamedValue(w_.LinePointRates, QString::number(n), w_.ClientDataSet3.text(k, QStringLiteral("jfl")));
        setNamedValue(w_.LineDiscountable, QString::number(n), w_.ClientDataSet3.text(k, QStringLiteral("ifdz")));
      }
      break;
    }
    g->setCell(0, n, db::valueText(target));
  } else {
    const QVariant v = w_.ClientDataSet5.value(r, item.efname);
    cell = db::valueText(v);
    if (kind.contains(QStringLiteral("退货")) && QStringList({"number", "je", "tax", "untaxje"}).contains(item.efname.toLower()) &&
        !cell.isEmpty())
      cell = general(-db::valueReal(v));
    if (w_.TwoDecimals && QStringList({"number", "price", "je"}).contains(item.efname.toLower()) && !cell.isEmpty()) cell = cut2(cell);
    g->setCell(c, n, cell);
  }
  const bool stockKinds = QStringList({"进货订单录入", "销售订单录入", "批发单录入", "进货单录入"}).contains(kind);
  if (stockKinds && item.cfname == QStringLiteral("库存数量") && w_.ClientDataSet6.columnCount() > 0) {
    const qint64 goods = db::valueInteger(w_.ClientDataSet5.value(r, QStringLiteral("goodsid")));
    for (int k = 0; k < w_.ClientDataSet6.rowCount(); ++k) {
      if (db::valueInteger(w_.ClientDataSet6.value(k, QStringLiteral("goodsid"))) != goods) continue;
      const double stock = db::valueReal(w_.ClientDataSet6.value(k, QStringLiteral("kcnumber")));
      g->setCell(c, n, stock > -0.00001 && stock < 0.00001 ? QStringLiteral("0") : general(stock));
      break;
    }
  }
  return cell;
}

}  // namespace documents

void TFwcheck::BuildLayout() {
  ClearBuilt();
  loadDocument();
  openSettings(ClientDataSet2, QStringLiteral("打折配置"));
  int x = 7, y = 12;
  documents::HeadItemsBuild(*this).buildHeadItems(x, y, true);
  documents::LineGridBuild(*this).buildGrid(x, y);
  x = 7;
  const bool below = std::any_of(Layout->headItems.cbegin(), Layout->headItems.cend(),
                                 [](const forms::LayoutItem& i) { return i.site == QStringLiteral("下"); });
  if (below) y += 20;
  if (WriteName == kInspection) {
    if (QWidget* g = builtControl(QStringLiteral("mystringgrid"))) g->hide();
    y -= 170;
  }
  documents::HeadItemsBuild(*this).buildHeadItems(x, y, false);
  money().followStoredAmounts();
  const QString description = Qmcheck.has(QStringLiteral("description")) ? Qmcheck.text(QStringLiteral("description")) : QString();
  ComposedDescription = DoType == QStringLiteral("修改") && description == composedDescription() ? description : QString();
  money().showDealToStore();
  money().showReceivedToStore();
  showing().sizeWindow(y);
  // The tab chain: the entry controls in creation order, then 设置(&Z).
  QWidget* previous = nullptr;
  for (QWidget* w : std::as_const(built_)) {
    if (w->focusPolicy() == Qt::NoFocus || qobject_cast<QLabel*>(w)) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  if (previous) QWidget::setTabOrder(previous, BitBtn1);
  wireHandlers();
  showing().initialFocus();
}
