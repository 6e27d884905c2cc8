// The query window TFquery itself: its build, show, keys and size, the button bar, the price mode and closing.
#include "tfquery.h"
#include "tfqueryshared.h"

#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfset.h"
#include "client/query/attendance.h"
#include "client/query/busywindow.h"
#include "client/query/categorynavigation.h"
#include "client/query/customtabpanel.h"
#include "client/query/customtab.h"
#include "client/query/monthreport.h"
#include "client/query/queryactions.h"
#include "client/query/querypresets.h"
#include "client/query/worktables.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

TFquery* Fquery = nullptr;

namespace {

// The tabs: 常用查询 with the scrolling condition panel and its buttons, 自定义查询 with the
// condition text (its other controls are made per kind, BuildCustomTab).
void makeConditionTabs(TFquery& q, QWidget* panel1, QVBoxLayout* v) {
  q.PageControl1 = new QTabWidget(panel1);
  q.PageControl1->setObjectName(QStringLiteral("PageControl1"));
  q.PageControl1->setFixedHeight(156);
  q.TabSheet1 = new QWidget;
  q.TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  q.TabSheet2 = new QWidget;
  q.TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  q.PageControl1->addTab(q.TabSheet1, QStringLiteral("常用查询"));
  q.PageControl1->addTab(q.TabSheet2, QStringLiteral("自定义查询"));
  v->addWidget(q.PageControl1);

  q.ConditionArea = new QScrollArea(q.TabSheet1);
  q.ConditionArea->setObjectName(QStringLiteral("ConditionArea"));
  q.ConditionArea->setFrameShape(QFrame::NoFrame);
  q.ConditionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  q.ConditionArea->setGeometry(2, 3, 511, 122);
  q.ScrollBox1 = new QWidget;
  q.ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  q.ScrollBox1->resize(511, 122);
  q.ConditionArea->setWidget(q.ScrollBox1);
  // The panel keeps the tab's own background, as before it scrolled.
  q.ScrollBox1->setAutoFillBackground(false);
  q.ConditionArea->viewport()->setAutoFillBackground(false);
  q.SpeedButton1 = speedButton(QStringLiteral("SpeedButton1"), QStringLiteral("查询(&Q)"), q.TabSheet1);
  q.SpeedButton7 = speedButton(QStringLiteral("SpeedButton7"), QStringLiteral("按类查询(&T)"), q.TabSheet1);
  q.SpeedButton3 = speedButton(QStringLiteral("SpeedButton3"), QStringLiteral("条件重置(&R)"), q.TabSheet1);
  q.SpeedButton19 = speedButton(QStringLiteral("SpeedButton19"), QStringLiteral("条件设置(&S)"), q.TabSheet1);
  q.SpeedButton9 = speedButton(QStringLiteral("SpeedButton9"), QStringLiteral("帮助(&H)"), q.TabSheet1);
  const int ys[] = {2, 24, 58, 80, 102};
  QToolButton* tabButtons[] = {q.SpeedButton1, q.SpeedButton7, q.SpeedButton3, q.SpeedButton19, q.SpeedButton9};
  for (int i = 0; i < 5; ++i) tabButtons[i]->setGeometry(522, ys[i], 78, 22);
  q.SpeedButton9->hide();
  q.SpeedButton7->setEnabled(false);  // for the kinds browsed by category, from the show on
  QObject::connect(q.SpeedButton7, &QToolButton::clicked, &q, [&q] { client::guarded([&q] { q.SpeedButton7Click(q.SpeedButton7); }); });
  QObject::connect(q.SpeedButton19, &QToolButton::clicked, &q, [&q] { client::guarded([&q] { q.SpeedButton19Click(); }); });
  QObject::connect(q.SpeedButton1, &QToolButton::clicked, &q, [&q] { client::guarded([&q] { q.SpeedButton1Click(); }); });
  QObject::connect(q.SpeedButton3, &QToolButton::clicked, &q, [&q] { client::guarded([&q] { q.SpeedButton3Click(); }); });

  q.Memo1 = new QPlainTextEdit(q.TabSheet2);
  q.Memo1->setObjectName(QStringLiteral("Memo1"));
  q.Memo1->setGeometry(8, 52, 452, 74);
  q.SpeedButton6 = speedButton(QStringLiteral("SpeedButton6"), QStringLiteral("查询(&Q)"), q.TabSheet2);
  q.SpeedButton6->setGeometry(470, 52, 78, 22);
  q.SpeedButton6->setEnabled(false);
}

// The result grid, the status bar and the bottom button bar.
void makeResultArea(TFquery& q, QWidget* panel1, QVBoxLayout* v) {
  q.StringGrid1 = new widgets::StringGrid(panel1);
  q.StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  q.StringGrid1->setDefaultRowHeight(17);
  q.StringGrid1->setRowSelect(true);
  v->addWidget(q.StringGrid1, 1);

  q.StatusBar1 = new QFrame(panel1);
  q.StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  q.StatusBar1->setFixedHeight(23);
  auto* sb = new QHBoxLayout(q.StatusBar1);
  sb->setContentsMargins(0, 0, 0, 0);
  sb->setSpacing(2);
  sb->addStretch(1);
  v->addWidget(q.StatusBar1);

  q.Panel2 = new QFrame(panel1);
  q.Panel2->setObjectName(QStringLiteral("Panel2"));
  q.Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  q.Panel2->setFixedHeight(32);
  v->addWidget(q.Panel2);
}

}  // namespace

TFquery::TFquery(QWidget* parent) : QDialog(parent), customTab_(std::make_unique<query::CustomTabPanel>(*this)), previous_(Fquery) {
  Fquery = this;
  setWindowTitle(QStringLiteral("查询结果"));
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(626, 480);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel1 = new QFrame(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  outer->addWidget(panel1);
  auto* v = new QVBoxLayout(panel1);
  v->setContentsMargins(1, 1, 1, 1);
  v->setSpacing(0);

  makeConditionTabs(*this, panel1, v);
  makeResultArea(*this, panel1, v);
  wireDrillDown();
}

TFquery::~TFquery() {
  if (Fquery == this) Fquery = previous_;
}

QString TFquery::readsetPath() { return client::readsetPath(); }

bool TFquery::isLensKind(const QString& kind) { return std::find(std::begin(kLensKinds), std::end(kLensKinds), kind) != std::end(kLensKinds); }
bool TFquery::isMatrixKind(const QString& kind) { return kind == QStringLiteral("镜架库存查询") || isLensKind(kind); }
bool TFquery::isComputedKind(const QString& kind) {
  const KindRow* k = kindRow(kind);
  return k && k->computed;
}

void TFquery::setVisible(bool visible) {
  if (visible && !shown_) {
    shown_ = true;
    client::guarded([this] { FormShow(); });
  }
  QDialog::setVisible(visible);
}

void TFquery::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFquery::resizeEvent(QResizeEvent* event) {
  if (event) QDialog::resizeEvent(event);
  // The tab's buttons keep to its right edge; the panel takes what is left. The tab is as wide as
  // the window less the frames, also before the layout has placed it.
  const int w = width() - 8;
  for (QToolButton* b : {SpeedButton1, SpeedButton7, SpeedButton3, SpeedButton19, SpeedButton9}) b->move(w - b->width() - 3, b->y());
  ConditionArea->resize(std::max(100, SpeedButton1->x() - ConditionArea->x() - 5), ConditionArea->height());
  fitConditionPanel();
  placeCustomButtons();
}

namespace {

QString settingOf(const transport::OpenResult& r, const QString& name) {
  for (const QVariantList& row : r.rows)
    if (row.value(0).toString().compare(name, Qt::CaseInsensitive) == 0) return row.value(1).toString();
  return QString();
}

// The system settings the window follows (the large font, zero balances, the statement by category)
// and what the user's rights allow in this kind.
void readSettingsAndRights(TFquery& q, const KindRow* k) {
  const QString& kind = q.QueryKind;
  const bool superUser = client::sessionUserName() == common::kSuperUser;
  auto holds = [](const QString& right) { return client::sessionHolds(right); };
  transport::ClientConnection& c = client::connection();
  if (kind == QStringLiteral("应收应付查询")) q.SinglePartnerOnly = holds(QStringLiteral("一次只能查询一个客商的应收应付")) && !superUser;
  const transport::OpenResult other = c.open(1, QStringLiteral("select name, f_value from systemset where mkey='其它配置'"));
  if (settingOf(other, QStringLiteral("操作界面使用大字体")) == QStringLiteral("true")) {
    QFont f = q.font();
    f.setPixelSize(16);
    q.ScrollBox1->setFont(f);
    q.StringGrid1->setFont(f);
    q.StringGrid1->setDefaultRowHeight(22);
    q.LargeFont = true;
  }
  const transport::OpenResult queries = c.open(1, QStringLiteral("select name, f_value from systemset where mkey='查询配置'"));
  q.ShowZeroBalance = settingOf(queries, QStringLiteral("不显示应收应付为零的单据")) != QStringLiteral("true");
  q.ReconcileByCategory = settingOf(queries, QStringLiteral("往来对帐中按商品类别显示对帐明细")) == QStringLiteral("true");

  if ((k && k->cost) || kind.contains(QStringLiteral("销售查询"))) q.CanSeeCost = holds(QStringLiteral("查看成本及毛利权限"));
  q.TodayOnly = !superUser && (kind == QStringLiteral("商品销售查询") || kind == QStringLiteral("销售流水帐查询")) &&
                holds(QStringLiteral("只能查询当天的商品销售"));
  q.SingleCustomerOnly = !superUser && (kind == QStringLiteral("配镜记录查询") || kind == QStringLiteral("客户销售查询")) &&
                         holds(QStringLiteral("只能查询单个客户的配镜记录"));
  if (kind == QStringLiteral("应收应付查询")) {
    q.CanQueryReceivable = holds(QStringLiteral("应收查询权限"));
    q.CanQueryPayable = holds(QStringLiteral("应付查询权限"));
  }
}

// The tabs the kind shows (common only, custom only or none) and its status bar.
void showTabsOfKind(TFquery& q, const KindRow* k) {
  if (!k) return;
  if (k->tabs == 'C') q.PageControl1->removeTab(q.PageControl1->indexOf(q.TabSheet2));
  if (k->tabs == 'U') {
    q.PageControl1->removeTab(q.PageControl1->indexOf(q.TabSheet1));
    q.PageControl1->setCurrentWidget(q.TabSheet2);
  }
  if (k->tabs == 'N') q.PageControl1->hide();
  q.StatusBar1->setVisible(!k->statusHidden);
}

// The runs at show: the common query where the kind asks for it (with a preset where it needs one);
// the custom query for 应收应付查询 unless the user must name one partner first, and for the presets
// of the start-up reminders and of 显示商品.
void runAtShow(TFquery& q, const KindRow* k) {
  const QString& kind = q.QueryKind;
  if (k && QString::fromUtf8(k->runs).startsWith(QLatin1Char('c')) &&
      (!QString::fromUtf8(k->runs).contains(QLatin1Char('a')) || !q.QueryArg.isEmpty()))
    q.SpeedButton1Click();
  if (q.QueryArg == QStringLiteral("查询当前应收单据")) q.SpeedButton1Click();
  static const QStringList customPresets{"显示商品", "查询今天生日的客户", "查询今天需复查的客户", "查询需提醒的批发客户", "查询需提醒的供货商"};
  if ((kind == QStringLiteral("应收应付查询") && !q.SinglePartnerOnly) || customPresets.contains(q.QueryArg)) {
    q.PageControl1->setCurrentWidget(q.TabSheet2);
    q.SpeedButton6Click();
  }
}

}  // namespace

std::optional<QSize> TFquery::ScreenSize;

void TFquery::FormShow() {
  const QString& kind = QueryKind;
  const KindRow* k = kindRow(kind);
  readSettingsAndRights(*this, k);

  const QScreen* primary = QGuiApplication::primaryScreen();
  const QRect screen = ScreenSize ? QRect(QPoint(0, 0), *ScreenSize) : primary ? primary->geometry() : QRect(0, 0, 1024, 768);
  int w = screen.width() - 10, h = screen.height() - 40;
  if (screen.width() > 799) w = 780;
  if (screen.height() > 599) h = 560;
  resize(w, h);
  resizeEvent(nullptr);
  widenForColumns();

  query::CategoryNavigation(*this).LoadTree();
  QueryMode = QStringLiteral("常用一般查询");
  CategoryFilter.clear();
  PriceMode = QStringLiteral("成本均价");
  BuildConditionPanel();
  BuildCustomTab();
  PageControl1->setCurrentWidget(TabSheet1);
  // A matrix prints the block chosen in it.
  if (isMatrixKind(kind)) StringGrid1->setBlockSelect();
  if (isMatrixKind(kind) && !kind.contains(QStringLiteral("订单")))
    setWindowTitle(windowTitle() + QStringLiteral("       【提示：打印时可按住鼠标左键选择一个区域进行打印。】"));
  showTabsOfKind(*this, k);
  query::CategoryNavigation(*this).EnableButtons();
  // A customer or employee preset fills the edits it names before the run it asks for.
  for (const auto& [caption, value] : query::presetEdits(kind, QueryArg))
    if (auto* e = qobject_cast<QLineEdit*>(editLabelled(caption))) e->setText(value);
  runAtShow(*this, k);
  ColumnWidthTotal = StringGrid1->colWidthSum();
}

// Wide enough for every shown column of the kind, so that none is cut until one scrolls; never
// wider than the screen leaves room for, and never narrower than the usual size.
void TFquery::widenForColumns() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s && !ScreenSize) return;
  const QRect room = ScreenSize ? QRect(QPoint(0, 0), *ScreenSize) : s->availableGeometry();
  // The kind's own result or its custom definition's, whichever is wider (往来客商查询 has only the latter).
  int columns = 0;
  for (const QString& definition : {QueryKind, query::customDefinitionName(QueryKind)}) {
    int sum = 0;
    for (const query::ResultColumnDef& r : resultRows(definition))
      if (!r.cfname.isEmpty()) sum += std::max(0, StringGrid1->openingWidth(r.cfname, r.width));
    columns = std::max(columns, sum);
  }
  if (columns == 0) return;
  // What lies beside the grid: the margins and frames of the panels around it (not yet laid out).
  int beside = 0;
  for (QWidget* p = StringGrid1->parentWidget(); p; p = p->parentWidget()) {
    if (const QLayout* l = p->layout()) beside += l->contentsMargins().left() + l->contentsMargins().right();
    if (p == this) break;
    if (const auto* f = qobject_cast<const QFrame*>(p)) beside += 2 * f->frameWidth();
  }
  // The row-number column, the grid's frame and scroll bar, and a little room to spare.
  const int need = columns + 37 + StringGrid1->verticalScrollBar()->sizeHint().width() + 2 * StringGrid1->frameWidth() + 8 + beside;
  // Before the first show the frame is not known yet: room for a window manager's border is kept.
  const int frame = std::max(16, frameGeometry().width() - width());
  const int widest = room.width() - frame;
  if (need <= width() || widest <= width()) return;
  resize(std::min(need, widest), height());
  resizeEvent(nullptr);
  move(room.left() + (room.width() - width() - frame) / 2, y());
}

QList<query::ResultColumnDef> TFquery::resultRows(const QString& rname) const {
  QList<query::ResultColumnDef> out;
  db::Connection local(readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r : local.query(QStringLiteral("select ord, efname, cfname, width from readset where rname=? and setname='查询结果' "
                                                     "and ifr='true' order by ord"),
                                      {rname}))
    out.append({int(r.integer("ord")), r.text("efname"), r.text("cfname"), int(r.integer("width"))});
  return out;
}

void TFquery::BuildButtonBar(int top, int left, const QString& mode) {
  for (const BarRow& row : kBar) {
    if (!QString::fromUtf8(row.kinds).split(QLatin1Char(',')).contains(QueryKind)) continue;
    int x = left;
    for (const QString& item : QString::fromUtf8(row.buttons).split(QLatin1Char(';'))) {
      const QStringList parts = item.split(QLatin1Char(':'));
      if (parts.value(2) == QStringLiteral("n") && mode.contains(QStringLiteral("按类"))) continue;
      auto* b = new QToolButton(Panel2);
      b->setText(parts.at(0));
      b->setFocusPolicy(Qt::NoFocus);
      const int w = parts.value(1).toInt();
      b->setGeometry(x, top, w, 22);
      x += w;
      if (parts.at(0) == QStringLiteral("退出(&C)")) b->setObjectName(QStringLiteral("CloseButton"));
      if (parts.at(0) == QStringLiteral("显示设置(&X)")) b->setObjectName(QStringLiteral("DisplaySettingsButton"));
      // The handler of the caption; one the window does not list, or that does not act for this kind, leaves the button disabled.
      const QString handler = query::barHandler(QueryKind, parts.at(0));
      b->setProperty("handler", handler);
      b->setEnabled(ActionAvailable(handler));
      connect(b, &QToolButton::clicked, this, [this, b, handler] { client::guarded([this, b, handler] { RunAction(handler, b); }); });
      b->show();
    }
    return;
  }
}

void TFquery::ApplyPriceMode() {
  widgets::StringGrid* g = StringGrid1;
  int priceCol = -1, quantityCol = -1, amountCol = -1;
  for (int c = 0; c < g->colCount(); ++c) {
    const QString h = g->cell(c, 0);
    if (h == QStringLiteral("成本均价") || h == QStringLiteral("进货价") || h == QStringLiteral("零售价") || h == QStringLiteral("批发价") ||
        h == QStringLiteral("调拨价"))
      priceCol = c;
    if (h == QStringLiteral("库存数量")) quantityCol = c;
    if (h == QStringLiteral("库存金额")) amountCol = c;
  }
  if (priceCol < 0 || quantityCol < 0 || amountCol < 0) return;
  int source = 0;
  if (PriceMode == QStringLiteral("进货价")) source = 1;
  else if (PriceMode == QStringLiteral("零售价")) source = 2;
  else if (PriceMode == QStringLiteral("批发价")) source = 3;
  else if (PriceMode == QStringLiteral("调拨价")) source = 4;
  if (source == 0) return;
  const bool masked = !CanSeeCost && (source == 1 || source == 4);
  for (int r = 1; r < g->rowCount(); ++r) {
    // Masked in every grid row, the empty trailing ones too: no row may hint at a hidden price.
    if (masked) {
      g->setCell(priceCol, r, kMask);
      g->setCell(amountCol, r, kMask);
      continue;
    }
    if (g->cell(0, r).isEmpty()) break;
    const QString price = g->cell(source, r);
    g->setCell(priceCol, r, price);
    const QString quantity = g->cell(quantityCol, r);
    if (quantity.isEmpty()) continue;
    const auto p = db::parseNumber(price), q = db::parseNumber(quantity);
    g->setCell(amountCol, r, p && q ? db::formatNumber(query::cutValue(*p * *q)) : QString());
  }
  g->setCell(priceCol, 0, PriceMode);
}

void TFquery::SpeedButton3Click() {
  for (const QPointer<QWidget>& w : std::as_const(panel_))
    if (auto* e = qobject_cast<QLineEdit*>(w.data())) e->clear();
  clearGridRows();
  ShowTotals();
}

void TFquery::SpeedButton19Click() {
  if (client::sessionRefuses(QStringLiteral("查询条件设置权限"), true)) return;
  TFset set(this);
  set.SetKind = QStringLiteral("查询");
  set.LayoutName = QueryKind;
  set.ReadsetPart = QStringLiteral("查询条件");
  set.exec();
  if (set.Saved) BuildConditionPanel();
}

void TFquery::done(int result) {
  if (!closed_ && shown_) {
    closed_ = true;
    client::guarded([this] { FormClose(); });
  }
  QDialog::done(result);
}

void TFquery::FormClose() {
  query::dropWorkTables(query::workTables());
  if (isMatrixKind(QueryKind)) return;
  widgets::StringGrid* g = StringGrid1;
  if (g->colWidthSum() == ColumnWidthTotal) return;
  db::Connection local(readsetPath());
  db::Transaction t(local);
  const QString name = query::resultDefinitionName(QueryKind, QueryMode);
  const auto rows = local.query(QStringLiteral("select rowid as rid, cfname from readset where rname=? and setname='查询结果'"), {name});
  for (int c = g->fixedCols(); c < g->colCount(); ++c)
    for (const db::Row& r : rows)
      if (r.text("cfname").compare(g->cell(c, 0), Qt::CaseInsensitive) == 0) {
        local.exec(QStringLiteral("update readset set width=? where rowid=?"), {g->colWidth(c), r.integer("rid")});
        break;
      }
  t.commit();
}

void TFquery::CloseClick() { close(); }
