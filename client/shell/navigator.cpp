#include "navigator.h"

#include "icons.h"

#include "common/fonts.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QStackedWidget>

namespace client {

namespace {

const QColor kColumn(234, 234, 234);     // 15395562
const QColor kGreen(121, 181, 151);      // 9942393
const QColor kCream(255, 242, 222);      // 14611199
constexpr int kStripHeight = 60;
constexpr int kFrameTop = 65;

void paint(QWidget* w, const QColor& background, const QColor& text = Qt::black) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, background);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::ButtonText, text);
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

// The caption colour of a command button while it is enabled; disabled, it keeps the style's grey
// text and greyed picture, as a disabled menu item does.
void setCaptionColour(QWidget* w, const QColor& text) {
  QPalette pal = w->palette();
  const QPalette standard = QApplication::palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::ButtonText, text);
    pal.setColor(group, QPalette::WindowText, text);
  }
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, standard.color(QPalette::Disabled, QPalette::ButtonText));
  pal.setColor(QPalette::Disabled, QPalette::WindowText, standard.color(QPalette::Disabled, QPalette::WindowText));
  w->setPalette(pal);
}

QFont pixelFont(int pixels, bool bold = false) {
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

struct PageButton {
  const char* name;
  const char* caption;
  const char* icon;
  const char* runs;
  int x, y, w, h;
};

struct StripButton {
  const char* name;
  const char* caption;
  const char* runs;
  int x, y;
};

}  // namespace

TOutlookBtn::TOutlookBtn(const QString& name, const QString& caption, const QString& icon, const QColor& text,
                         QWidget* parent)
    : QToolButton(parent) {
  setObjectName(name);
  setText(caption);
  setIcon(drawnIcon(icon, 28));
  setIconSize(QSize(28, 28));
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  setCaptionColour(this, text);
}

AreaPanel::AreaPanel(const QString& name, const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  setObjectName(name);
  setAlignment(Qt::AlignCenter);
  setFont(pixelFont(16, true));
  setCursor(Qt::PointingHandCursor);
  setFrameStyle(QFrame::Panel | QFrame::Raised);
}

void AreaPanel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Q_EMIT clicked();
  QLabel::mousePressEvent(event);
}

const QStringList& Navigator::pageNames() {
  static const QStringList names = {"jhgl", "xsgl", "kcgl", "cwgl", "xtwh"};
  return names;
}

Navigator::Navigator(QWidget* host) : QObject(host) {
  buildAreaColumn(host);
  Panel4 = new QFrame(host);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  paint(Panel4, kGreen);
  buildMasterRow();
  const QList<QWidget*> pages = buildPages();
  buildFlowPages(pages);
  buildGridPages(pages);
  buildStrips(pages);
  showArea(0);
}

// The column of the five business areas at the left.
void Navigator::buildAreaColumn(QWidget* host) {
  Panel3 = new QFrame(host);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  paint(Panel3, kColumn);
  const QStringList captions = {"进货管理", "销售管理", "库存管理", "财务管理", "系统维护"};
  for (int i = 0; i < captions.size(); ++i) {
    auto* area = new AreaPanel(QStringLiteral("Panel%1").arg(5 + i), captions.at(i), Panel3);
    area->setGeometry(0, 33 + 47 * i, 111, 32);
    connect(area, &AreaPanel::clicked, this, [this, i] { showArea(i); });
    areas << area;
  }
}

// The master-data row, always visible above the pages.
void Navigator::buildMasterRow() {
  const PageButton master[] = {
      {"OutlookBtn1", "零售客户", "person", "N8", 18, 5, 63, 53},
      {"OutlookBtn2", "批发客户", "people", "N9", 103, 5, 63, 53},
      {"OutlookBtn3", "供货商", "truck", "N14", 188, 5, 63, 53},
      {"OutlookBtn4", "职员信息", "staff", "N13", 272, 5, 63, 53},
      {"OutlookBtn5", "商品信息", "glasses", "", 357, 5, 63, 53},  // opens the goods popup
      {"OutlookBtn6", "会计科目", "ledger", "N15", 442, 5, 63, 53},
  };
  for (const PageButton& b : master)
    addButton(Panel4, b.name, b.caption, b.icon, b.runs, QRect(b.x, b.y, b.w, b.h), Qt::white, 14);
}

// The page frame and one page per area.
QList<QWidget*> Navigator::buildPages() {
  Panel10 = new QFrame(Panel4);
  Panel10->setObjectName(QStringLiteral("Panel10"));
  Panel10->move(18, kFrameTop);
  paint(Panel10, kCream);
  Notebook1 = new QStackedWidget(Panel10);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  QList<QWidget*> pages;
  for (const QString& name : pageNames()) {
    auto* page = new QWidget;
    page->setObjectName(name);
    Notebook1->addWidget(page);
    pages << page;
  }
  return pages;
}

// Pages jhgl and xsgl: a flow picture of documents, store and arrows.
void Navigator::buildFlowPages(const QList<QWidget*>& pages) {
  const PageButton jhgl[] = {
      {"OutlookBtn7", "进货单", "entry", "OutlookBtn7", 25, 57, 63, 53},
      {"OutlookBtn9", "仓库", "store", "N72", 156, 57, 63, 53},
      {"OutlookBtn12", "付款单", "money", "OutlookBtn12", 275, 9, 86, 54},
      {"OutlookBtn13", "进货退货单", "document", "OutlookBtn13", 275, 116, 86, 54},
  };
  for (const PageButton& b : jhgl)
    flowButtons_ << addButton(pages[0], b.name, b.caption, b.icon, b.runs, QRect(b.x, b.y, b.w, b.h), Qt::black, 14);
  addArrow(pages[0], "OutlookBtn8", "right", 93, 57);
  addArrow(pages[0], "OutlookBtn10", "upright", 228, 43);
  addArrow(pages[0], "OutlookBtn11", "downright", 228, 86);

  const PageButton xsgl[] = {
      {"OutlookBtn14", "零售单", "entry", "OutlookBtn14", 25, 9, 56, 54},
      {"OutlookBtn62", "批发单", "entry", "OutlookBtn62", 25, 116, 56, 54},
      {"OutlookBtn16", "仓库", "store", "N72", 166, 66, 63, 53},
      {"OutlookBtn19", "收款单", "money", "OutlookBtn19", 295, 9, 86, 54},
      {"OutlookBtn20", "销售退货单", "document", "OutlookBtn20", 295, 116, 86, 54},
  };
  for (const PageButton& b : xsgl)
    flowButtons_ << addButton(pages[1], b.name, b.caption, b.icon, b.runs, QRect(b.x, b.y, b.w, b.h), Qt::black, 14);
  addArrow(pages[1], "OutlookBtn15", "downright", 93, 30);
  addArrow(pages[1], "OutlookBtn61", "upright", 93, 101);
  addArrow(pages[1], "OutlookBtn17", "upright", 245, 30);
  addArrow(pages[1], "OutlookBtn18", "downright", 245, 101);
}

// Pages kcgl, cwgl, xtwh: two rows of three columns.
void Navigator::buildGridPages(const QList<QWidget*>& pages) {
  struct GridButton {
    const char* name;
    const char* caption;
    const char* icon;
    const char* runs;
    int column;
    bool second;
    int width;
  };
  const GridButton grids[3][6] = {
      {{"OutlookBtn21", "同价调拨单", "document", "OutlookBtn21", 0, false, 82},
       {"OutlookBtn23", "商品调价单", "price", "OutlookBtn23", 1, false, 82},
       {"OutlookBtn25", "报损单", "document", "OutlookBtn25", 2, false, 82},
       {"OutlookBtn22", "变价调拨单", "document", "OutlookBtn22", 0, true, 82},
       {"OutlookBtn24", "拆装/生产单", "gear", "OutlookBtn24", 1, true, 82},
       {"OutlookBtn26", "报溢单", "document", "OutlookBtn26", 2, true, 82}},
      {{"OutlookBtn27", "现金费用单", "money", "OutlookBtn27", 0, false, 82},
       {"OutlookBtn29", "收款单", "money", "OutlookBtn29", 1, false, 82},
       {"OutlookBtn31", "其它收入单", "document", "OutlookBtn31", 2, false, 120},
       {"OutlookBtn28", "一般费用单", "document", "OutlookBtn28", 0, true, 82},
       {"OutlookBtn30", "付款单", "money", "OutlookBtn30", 1, true, 82},
       {"OutlookBtn32", "提现/存现/转帐单", "card", "OutlookBtn32", 2, true, 120}},
      {{"OutlookBtn33", "月结存", "calendar", "N34", 0, false, 82},
       {"OutlookBtn35", "数据备份", "disk", "N134", 1, false, 82},
       {"OutlookBtn37", "用户管理", "people", "N130", 2, false, 82},
       {"OutlookBtn34", "年结存", "calendar", "N35", 0, true, 82},
       {"OutlookBtn38", "系统配置", "gear", "N89", 2, true, 82},
       {nullptr, nullptr, nullptr, nullptr, 0, false, 0}},
  };
  const int columns[] = {25, 173, 321};
  for (int p = 0; p < 3; ++p)
    for (const GridButton& b : grids[p]) {
      if (!b.name) continue;
      QToolButton* button = addButton(pages[2 + p], b.name, b.caption, b.icon, b.runs,
                                       QRect(columns[b.column], b.second ? 99 : 18, b.width, 54), Qt::black, 14);
      gridButtons_ << Row{button, b.second};
    }
}

// The quick-query strips at the foot of the first four pages.
void Navigator::buildStrips(const QList<QWidget*>& pages) {
  const StripButton stripButtons[4][6] = {
      {{"OutlookBtn39", "进货查询", "N73", 7, 6},
       {"OutlookBtn40", "进货流水帐", "N117", 208, 6},
       {"OutlookBtn41", "库存查询", "N72", 7, 35},
       {"OutlookBtn42", "应收应付", "N48", 207, 35},
       {nullptr, nullptr, nullptr, 0, 0},
       {nullptr, nullptr, nullptr, 0, 0}},
      {{"OutlookBtn43", "商品销售查询", "N20", 7, 6},
       {"OutlookBtn44", "客户销售查询", "N54", 153, 5},
       {"OutlookBtn45", "销售流水帐", "N116", 298, 6},
       {"OutlookBtn46", "销售成本查询", "N57", 7, 33},
       {"OutlookBtn47", "商品销售分布查询", "N58", 154, 34},
       {"OutlookBtn48", "商品平均可销天数查询", "N127", 304, 34}},
      {{"OutlookBtn49", "库存查询", "N72", 5, 7},
       {"OutlookBtn50", "库存盘点", "N98", 157, 5},
       {"OutlookBtn51", "库存上限报警", "N96", 304, 7},
       {"OutlookBtn52", "库存下限报警", "N97", 9, 33},
       {"OutlookBtn53", "商品库存分布表", "N75", 152, 34},
       {"OutlookBtn54", "商品进销存变动表", "N74", 307, 34}},
      {{"OutlookBtn55", "现金银行", "N47", 6, 6},
       {"OutlookBtn56", "费用支出", "N51", 156, 6},
       {"OutlookBtn57", "其它收入情况", "N52", 303, 6},
       {"OutlookBtn58", "应收应付", "N48", 6, 35},
       {"OutlookBtn59", "经营情况表（损益表）", "N77", 155, 34},
       {"OutlookBtn60", "资产负债表（平衡表）", "N78", 304, 36}},
  };
  for (int p = 0; p < 4; ++p) {
    auto* strip = new QFrame(pages[p]);
    strip->setObjectName(QStringLiteral("Panel%1").arg(11 + p));
    strip->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    paint(strip, Qt::white);
    QPalette edges = strip->palette();
    edges.setColor(QPalette::Light, QColor(190, 190, 190));  // the lower edge shows on the light frame
    strip->setPalette(edges);
    strip->setGeometry(25, 0, 400, kStripHeight);
    auto* bevel = new QFrame(strip);
    bevel->setObjectName(QStringLiteral("Bevel%1").arg(4 + p));
    bevel->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bevel->setGeometry(7, 29, 386, 2);
    for (const StripButton& b : stripButtons[p]) {
      if (!b.name) continue;
      auto* button = new QToolButton(strip);
      button->setObjectName(QString::fromLatin1(b.name));
      button->setText(QString::fromUtf8(b.caption));
      button->setIcon(drawnIcon(QStringLiteral("query"), 14));
      button->setIconSize(QSize(14, 14));
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setAutoRaise(true);
      button->setCursor(Qt::PointingHandCursor);
      button->setFocusPolicy(Qt::NoFocus);
      button->setFont(pixelFont(12));
      setCaptionColour(button, QColor(20, 60, 140));
      button->setProperty("runs", QString::fromLatin1(b.runs));
      button->adjustSize();
      button->setGeometry(b.x, b.y - 2, qBound(92, button->sizeHint().width(), 150), 24);
      commandButtons_ << button;
    }
    strips << strip;
    bevels << bevel;
  }
}

QToolButton* Navigator::addButton(QWidget* parent, const QString& name, const QString& caption, const QString& icon,
                                  const QString& runs, const QRect& place, const QColor& text, int pixels) {
  auto* button = new TOutlookBtn(name, caption, icon, text, parent);
  button->setFont(pixelFont(pixels));
  button->setGeometry(place);
  button->setProperty("runs", runs);
  designPlace_.insert(button, place.topLeft());
  if (!runs.isEmpty()) commandButtons_ << button;
  return button;
}

void Navigator::addArrow(QWidget* page, const QString& name, const QString& direction, int x, int y) {
  auto* arrow = new QLabel(page);
  arrow->setObjectName(name);
  arrow->setPixmap(drawnArrow(direction, 48, 44));
  arrow->setGeometry(x, y, 48, 44);
  designPlace_.insert(arrow, QPoint(x, y));
  flowButtons_ << arrow;
}

QToolButton* Navigator::button(const QString& name) const {
  return Panel4->findChild<QToolButton*>(name);
}

void Navigator::place(int top, int hostWidth, int hostHeight) {
  Panel3->setGeometry(0, top, 111, qMax(0, hostHeight - top));
  // The column is 111 wide and the area overlaps it by one pixel; it reaches the right edge.
  Panel4->setGeometry(110, top, qMax(0, hostWidth - 110), Panel3->height());
  Panel10->resize(qMax(0, Panel4->width() - 30), qMax(0, Panel4->height() - kFrameTop - 15));
  Notebook1->setGeometry(0, 0, Panel10->width(), Panel10->height());
}

void Navigator::firstLayout() {
  const int frameHeight = Panel10->height();
  const int stripWidth = qMax(0, Panel10->width() - 55);
  const int stripTop = frameHeight - kStripHeight - 10;
  for (int i = 0; i < strips.size(); ++i) {
    strips[i]->setGeometry(25, stripTop, stripWidth, kStripHeight);
    bevels[i]->resize(qMax(0, stripWidth - 14), bevels[i]->height());
  }
  const int d = (frameHeight - kStripHeight - 10) / 2 - 87;
  for (QWidget* w : flowButtons_) w->move(designPlace_.value(w) + QPoint(0, d));
  const int v = (frameHeight - kStripHeight - 145) / 2;
  for (const Row& r : gridButtons_) r.button->move(r.button->x(), r.second ? v + 81 : v);
  showArea(0);
  laidOut_ = true;
}

void Navigator::resized(int top, int hostWidth, int hostHeight) {
  place(top, hostWidth, hostHeight);
  if (!laidOut_) return;
  // Every strip stays at the foot of the frame, so that its links can be reached when the window
  // ends up smaller than at its first show (a maximized window loses the taskbar's height).
  const int stripTop = qMax(0, Panel10->height() - kStripHeight - 10);
  for (QFrame* strip : std::as_const(strips)) strip->move(strip->x(), stripTop);
  // Only the first page's strip follows the width; the others keep the widths of the first show.
  strips[0]->resize(qMax(0, Panel10->width() - 55), strips[0]->height());
  bevels[0]->resize(qMax(0, strips[0]->width() - 14), bevels[0]->height());
}

void Navigator::showArea(int index) {
  for (int i = 0; i < areas.size(); ++i) {
    if (i == index)
      paint(areas[i], kGreen, Qt::white);
    else
      paint(areas[i], kCream, Qt::black);
  }
  Notebook1->setCurrentIndex(index);
}

int Navigator::currentArea() const { return Notebook1->currentIndex(); }

}  // namespace client
