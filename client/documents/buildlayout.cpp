// The entry window's builder: the head items, the line grid and its shape, the window's size and first focus.
#include "tfwcheck.h"

#include "client/forms/builtcontrols.h"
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

QString TFwcheck::lookupText(const documents::LayoutItem& item, transport::ClientDataset* row) {
  const QStringList parts = item.lookup();
  if (parts.isEmpty()) return QString();
  const qint64 target = db::valueInteger(Qmcheck.value(parts.at(1)));
  if (target == 0) return QString();
  ClientDataSet4.open(server(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(2) + QStringLiteral("=?"), {target});
  if (row) *row = ClientDataSet4;
  return ClientDataSet4.rowCount() > 0 ? ClientDataSet4.text(0, parts.at(0)) : QString();
}

void TFwcheck::bindEditor(QWidget* editor, const documents::LayoutItem& item, bool money) {
  QString text = Qmcheck.text(item.efname);
  if (money && TwoDecimals == QLatin1String("true") && !text.isEmpty()) text = cut2(text);
  documents::bindEditor(editor, Qmcheck, item.efname, text);
}

void TFwcheck::buildHeadItems(int& x, int& y, bool above) {
  const QString kind = WriteName;
  const bool retail = kind == kRetail && above;
  const int boxWidth = ScrollBox1->width();
  const QFontMetrics fm(content_->font());
  const int editHeight = LargeFont == QLatin1String("true") ? 24 : 20;
  for (const documents::LayoutItem& item : Layout->headItems) {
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
    add(label, 0);
    label->setGeometry(left, top, labelWidth, fm.height());
    x = left + labelWidth + 3;
    y = top;
    const bool readOnly = item.isReadOnly();
    QWidget* editor = nullptr;
    int right = 0;
    // The picker button beside an edit; its click is wired where the fields are connected.
    const auto pickerButton = [&] {
      auto* b = new QToolButton;
      add(b, item.ord);
      b->setText(QStringLiteral("…"));
      b->setAutoRaise(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setGeometry(right, y - 4, 30, 20);
      right = b->geometry().right() + 1;
      return b;
    };
    if (typed && obj == QLatin1String("dbedit")) {
      auto* e = new QLineEdit;
      const bool money = !above && QStringList({"cjmoney", "skmoney", "sfmoney", "zbmoney"}).contains(item.efname.toLower());
      QString name;
      if (retail && sameText(item.efname, "hykh")) name = QStringLiteral("hykh");
      if (!above && CashierMode && QStringList({"skmoney", "cjmoney", "zbmoney"}).contains(item.efname)) name = item.efname;
      add(e, item.ord, name);
      e->setReadOnly(readOnly || (above && sameText(item.efname, "number") && NumberLocked == QLatin1String("true")));
      e->setGeometry(x, y - 4, item.width, editHeight);
      bindEditor(e, item, money);
      editor = e;
      right = e->geometry().right() + 1;
    } else if (typed && obj == QLatin1String("dbmemo")) {
      auto* m = new QPlainTextEdit;
      add(m, item.ord);
      m->setReadOnly(readOnly);
      m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      m->setGeometry(x, y - 4, item.width, item.height);
      bindEditor(m, item, false);
      editor = m;
      right = m->geometry().right() + 1;
      y += item.height - 20;
    } else if (typed && obj == QLatin1String("dbcombobox")) {
      auto* c = new QComboBox;
      c->setEditable(true);
      add(c, item.ord);
      const bool power = retail && QStringList({"球镜(左)", "球镜(右)", "柱镜(左)", "柱镜(右)"}).contains(item.cfname);
      // The full-width comma separates the items; an ASCII comma is part of an item.
      c->addItems(power ? documents::PrescriptionPowers() : (item.slist.isEmpty() ? QStringList() : common::SplitString(item.slist, QStringLiteral("，"))));
      c->setEnabled(!readOnly);
      c->setGeometry(x, y - 4, item.width, editHeight);
      bindEditor(c, item, false);
      editor = c;
      right = c->geometry().right() + 1;
    } else if (item.chosen() && obj == QLatin1String("dbedit")) {
      auto* e = new QLineEdit;
      add(e, item.ord);
      e->setReadOnly(readOnly);
      e->setGeometry(x, y - 4, item.xzname == QStringLiteral("日期选择") ? client::dateEditWidth(e, item.width) : item.width, editHeight);
      bindEditor(e, item, false);
      editor = e;
      right = e->geometry().right() + 1;
      if (item.xzname == QStringLiteral("日期选择")) {
        auto* d = new client::DateButton;
        add(d, item.ord);
        d->setFocusPolicy(Qt::NoFocus);
        d->setGeometry(right, y - 4, 20, editHeight);
        d->setEnabled(!(kind == kRetail && above && sameText(item.efname, "rq") && RetailDateLocked == QLatin1String("true")));
        connect(d, &client::DateButton::dateChanged, this, [this, e, column = item.efname](const QDate& date) {
          e->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
          Qmcheck.setText(column, e->text());
        });
        right = d->geometry().right() + 1;
      } else if (above || item.xzname.contains(QStringLiteral("类别"))) {
        pickerButton();
      }
    } else {  // 选择 edit: a lookup that shows a column of the referenced row
      auto* e = new QLineEdit;
      QString name;
      if (retail && item.efname == QLatin1String("number,customerid,id")) name = QStringLiteral("khnumber");
      if (retail && item.efname == QLatin1String("name,customerid,id")) name = QStringLiteral("khname");
      add(e, item.ord, name);
      e->setReadOnly(readOnly);
      e->setGeometry(x, y - 4, item.width, editHeight);
      transport::ClientDataset customer;
      QString text = lookupText(item, &customer);
      if (name == QLatin1String("khnumber") && AutoCustomerNumber && Qmcheck.value(QStringLiteral("customerid")).toLongLong() == 0)
        text = NewCustomerNumber;
      e->setText(text);
      editor = e;
      right = e->geometry().right() + 1;
      const bool locked = above && StoreLocked == QLatin1String("true") &&
                          (item.efname == QLatin1String("name,jhstoreid,id") || item.efname == QLatin1String("name,chstoreid,id"));
      if (locked) e->setEnabled(false);
      if (!readOnly || !above) pickerButton()->setEnabled(!locked);
      // The member discount of the customer the stored head names.
      if (retail && item.efname == QLatin1String("name,customerid,id") && customer.rowCount() > 0) {
        ComputeMemberDiscount(db::valueReal(customer.value(0, QStringLiteral("jf"))), customer.text(0, QStringLiteral("hyjb")));
      }
    }
    Q_UNUSED(editor);
    x = right + 35;
  }
}

void TFwcheck::buildGrid(int& x, int& y) {
  x = 5;
  y += 25;
  if (WriteName != kAssembly) {
    buildLineGrid(x, y, GridShape{QStringLiteral("mystringgrid"), WriteName == kRetail ? 130 : 166, WriteName == kRetail ? 6 : 7, 1,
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

void TFwcheck::gridCaption(const QString& text, int& y) {
  auto* l = new QLabel(text);
  add(l, 0);
  l->adjustSize();
  l->move(30, y - 3);
  y = l->geometry().bottom() + 1 + 3;
}

void TFwcheck::buildLineGrid(int& x, int& y, const GridShape& shape) {
  const QString kind = WriteName;
  const bool large = LargeFont == QLatin1String("true");
  const bool second = shape.name == QLatin1String("mystringgrid1");
  if (kind != kInspection) {
    const int count = shape.buttons - (large ? 1 : 0);
    for (int i = 0; i < count; ++i) {
      auto* b = new QToolButton;
      add(b, 0, QStringLiteral("mySpeedButton%1").arg(shape.firstButton + i));
      b->setAutoRaise(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setText(QStringLiteral("…"));
      b->setGeometry(x, y + (large ? 25 : 20) + i * (large ? 23 : 18), 23, large ? 22 : 17);
    }
  }
  x += shape.buttonsWidth;
  auto* g = new widgets::StringGrid;
  add(g, 0, shape.name);
  g->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) { PopupMenu2->popup(g->viewport()->mapToGlobal(p)); });
  g->setGeometry(x, y, ScrollBox1->width() - x - 25, shape.height);
  QFont gf = g->font();
  gf.setPixelSize(large ? 16 : 12);
  g->setFont(gf);
  g->horizontalHeader()->setFixedHeight(large ? 22 : 18);
  const QList<documents::LayoutItem>& items = Layout->lineItems;
  const auto skipped = [&shape](const documents::LayoutItem& item) {
    return shape.skipCosts && (item.efname == QLatin1String("price") || item.efname == QLatin1String("je"));
  };
  g->setColCount(int(items.size()) + 2 - int(std::count_if(items.cbegin(), items.cend(), skipped)));
  g->setRowCount(37);
  g->setFixedCols(2);
  g->setDefaultRowHeight(large ? 22 : 17);
  g->setColWidth(0, -1);
  g->setColWidth(1, 25);
  g->setEditing(true);
  QList<int> columnOf;  // grid column of each line item, -1 when skipped
  // Custom line fields whose column this set's line table lacks would drop what is typed.
  QStringList missingColumns;
  if (std::any_of(items.cbegin(), items.cend(), [](const documents::LayoutItem& i) { return i.efname.contains(QStringLiteral("ABC")); })) {
    documents::RecordBuffer lineColumns;
    lineColumns.open(server(), LineTable.isEmpty() ? QStringLiteral("detailcheck") : LineTable);
    for (const documents::LayoutItem& i : items)
      if (i.efname.contains(QStringLiteral("ABC")) && !lineColumns.has(i.efname)) missingColumns << i.efname;
  }
  int col = 2;
  for (const documents::LayoutItem& item : items) {
    if (skipped(item)) {
      columnOf << -1;
      continue;
    }
    columnOf << col;
    g->setCell(col, 0, item.cfname);
    g->setColWidth(col, item.width);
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
      if (item.cfname == QString::fromUtf8(caption)) this->*field = col;
    ++col;
  }
  // Totals under the grid.
  const int gridRight = g->geometry().right() + 1;
  const int totalsTop = g->geometry().bottom() + 1 + 6;
  const bool voucher = kind.contains(QStringLiteral("会计凭证"));
  QLabel* number = nullptr;
  QLabel* money = nullptr;
  int lastHeight = 0;
  if (kind != kInspection) {
    const QFontMetrics fm(content_->font());
    auto label = [&](const QString& text, int left, const QString& name) {
      auto* l = new QLabel(text);
      add(l, 0, name);
      l->setGeometry(left, totalsTop, std::max(fm.horizontalAdvance(text), 60), fm.height());
      lastHeight = fm.height();
      return l;
    };
    const QString suffix = second ? QStringLiteral("1") : QString();
    QLabel* c1 = label(voucher ? QStringLiteral("借方合计：") : QStringLiteral("合计数量："), gridRight - 320, QString());
    c1->resize(fm.horizontalAdvance(c1->text()), fm.height());
    number = label(QString(), c1->geometry().right() + 1 + 2, voucher ? QStringLiteral("jfhj") : QStringLiteral("hjnumber") + suffix);
    QLabel* c2 = label(voucher ? QStringLiteral("贷方合计：") : QStringLiteral("合计金额："), number->x() + 100, QString());
    c2->resize(fm.horizontalAdvance(c2->text()), fm.height());
    money = label(QString(), c2->geometry().right() + 1 + 2, voucher ? QStringLiteral("dfhj") : QStringLiteral("hjmoney") + suffix);
  }
  // Stored lines.
  if (ClientDataSet5.columnCount() > 0) {
    const bool returns = kind.contains(QStringLiteral("退货"));
    const bool perLine = kind == kRetail || kind == kWholesale;
    const bool stockKinds = QStringList({"进货订单录入", "销售订单录入", "批发单录入", "进货单录入"}).contains(kind);
    double qty = 0, amount = 0, debit = 0, credit = 0;
    int n = 1;
    for (int r = 0; r < ClientDataSet5.rowCount(); ++r) {
      if (!shape.leaveOut.isEmpty() && ClientDataSet5.text(r, QStringLiteral("sptype")) == shape.leaveOut) continue;
      if (g->rowCount() <= n) g->setRowCount(n + 1);
      for (int i = 0; i < items.size(); ++i) {
        const documents::LayoutItem& item = items.at(i);
        const int c = columnOf.at(i);
        if (c < 0) continue;
        QString cell;
        const QStringList parts = item.lookup();
        if (item.chosen() && parts.size() == 3) {
          const QVariant target = ClientDataSet5.value(r, parts.at(1));
          for (int k = 0; k < ClientDataSet3.rowCount(); ++k) {
            if (db::valueInteger(ClientDataSet3.value(k, QStringLiteral("id"))) != db::valueInteger(target)) continue;
            cell = ClientDataSet3.text(k, parts.at(0));
            g->setCell(c, n, cell);
            if (perLine) {
              setNamedValue(LinePointRates, QString::number(n), ClientDataSet3.text(k, QStringLiteral("jfl")));
              setNamedValue(LineDiscountable, QString::number(n), ClientDataSet3.text(k, QStringLiteral("ifdz")));
            }
            break;
          }
          g->setCell(0, n, db::valueText(target));
        } else {
          const QVariant v = ClientDataSet5.value(r, item.efname);
          cell = db::valueText(v);
          if (returns && QStringList({"number", "je", "tax", "untaxje"}).contains(item.efname.toLower()) && !cell.isEmpty())
            cell = general(-db::valueReal(v));
          if (TwoDecimals == QLatin1String("true") && QStringList({"number", "price", "je"}).contains(item.efname.toLower()) && !cell.isEmpty())
            cell = cut2(cell);
          g->setCell(c, n, cell);
        }
        if (!cell.isEmpty()) {
          if (c == QtyCol) qty += toNumber(cell);
          if (c == AmountCol) amount += toNumber(cell);
          if (c == DebitCol) debit += toNumber(cell);
          if (c == CreditCol) credit += toNumber(cell);
        }
        if (stockKinds && item.cfname == QStringLiteral("库存数量") && ClientDataSet6.columnCount() > 0) {
          const qint64 goods = db::valueInteger(ClientDataSet5.value(r, QStringLiteral("goodsid")));
          for (int k = 0; k < ClientDataSet6.rowCount(); ++k) {
            if (db::valueInteger(ClientDataSet6.value(k, QStringLiteral("goodsid"))) != goods) continue;
            const double stock = db::valueReal(ClientDataSet6.value(k, QStringLiteral("kcnumber")));
            g->setCell(c, n, stock > -0.00001 && stock < 0.00001 ? QStringLiteral("0") : general(stock));
            break;
          }
        }
      }
      g->setCell(1, n, QString::number(n));
      if (kind.contains(QStringLiteral("订单")))
        OrderReceivedQuantities << ClientDataSet5.text(r, QStringLiteral("goodsid")) + QLatin1Char('=') +
                                       ClientDataSet5.text(r, QStringLiteral("sfnumberhj"));
      ++n;
    }
    const bool two = TwoDecimals == QLatin1String("true");
    if (voucher) {
      if (number) number->setText(general(debit));
      if (money) money->setText(general(credit));
    } else {
      if (number) number->setText(two ? cut2(general(qty)) : general(qty));
      if (money) money->setText(two ? cut2(general(amount)) : general(amount));
    }
  }
  x = gridRight;
  y = g->geometry().bottom() + 1;
  y += lastHeight;
}

void TFwcheck::sizeWindow(int y) {
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
  content_->resize(ScrollBox1->width() - ScrollBox1->verticalScrollBar()->sizeHint().width(), y + 25);
  int boxHeight = y + 25;
  int notebookTop = ScrollBox1->y() + boxHeight + 2;
  int windowHeight = notebookTop + Notebook1->height() + 4;
  const int frame = frameGeometry().height() - geometry().height();
  if (windowHeight + frame > screen.height() - 30) {
    windowHeight = screen.height() - 30 - frame;
    notebookTop = windowHeight - 4 - Notebook1->height();
    boxHeight = notebookTop - ScrollBox1->y() - 2;
  }
  // Without a scroll bar the content takes the whole width.
  if (y + 25 <= boxHeight) content_->resize(ScrollBox1->width(), y + 25);
  setFixedHeight(windowHeight);
  Panel1->setGeometry(0, 0, width(), windowHeight);
  ScrollBox1->setGeometry(ScrollBox1->x(), ScrollBox1->y(), ScrollBox1->width(), boxHeight);
  Notebook1->move(Notebook1->x(), notebookTop);
}

void TFwcheck::initialFocus() {
  QWidget* first = nullptr;
  for (const documents::LayoutItem& item : Layout->headItems)
    if (item.beg == QLatin1String("true")) {
      first = controlByTag(item.ord);
      break;
    }
  if (!first) first = controlByTag(1);
  if (first) first->setFocus();
  for (const documents::LayoutItem& item : Layout->lineItems)
    if (item.beg == QLatin1String("true")) {
      if (auto* g = qobject_cast<widgets::StringGrid*>(builtControl(QStringLiteral("mystringgrid")))) {
        // On the item's own cell of the first line: the line-number column takes no typing.
        if (item.ord + 1 < g->colCount() && g->rowCount() > 1) g->setCurrent(item.ord + 1, 1);
        g->setFocus();
      }
      break;
    }
}

void TFwcheck::BuildLayout() {
  ClearBuilt();
  loadDocument();
  openSettings(ClientDataSet2, QStringLiteral("打折配置"));
  int x = 7, y = 12;
  buildHeadItems(x, y, true);
  buildGrid(x, y);
  x = 7;
  const bool below = std::any_of(Layout->headItems.cbegin(), Layout->headItems.cend(),
                                 [](const documents::LayoutItem& i) { return i.site == QStringLiteral("下"); });
  if (below) y += 20;
  if (WriteName == kInspection) {
    if (QWidget* g = builtControl(QStringLiteral("mystringgrid"))) g->hide();
    y -= 170;
  }
  buildHeadItems(x, y, false);
  sizeWindow(y);
  // The tab chain: the entry controls in creation order, then 设置(&Z).
  QWidget* previous = nullptr;
  for (QWidget* w : std::as_const(built_)) {
    if (w->focusPolicy() == Qt::NoFocus || qobject_cast<QLabel*>(w)) continue;
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  if (previous) QWidget::setTabOrder(previous, BitBtn1);
  wireHandlers();
  initialFocus();
}
