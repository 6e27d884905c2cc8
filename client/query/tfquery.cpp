// The query window TFquery itself: its build, show, keys and size, the button bar, the price mode and closing.
#include "tfquery.h"
#include "tfqueryshared.h"

#include "client/commands/windowlinks.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfset.h"
#include "client/query/attendance.h"
#include "client/query/busywindow.h"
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
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

TFquery* Fquery = nullptr;

TFquery::TFquery(QWidget* parent) : QDialog(parent), previous_(Fquery) {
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

  PageControl1 = new QTabWidget(panel1);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setFixedHeight(156);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
  PageControl1->addTab(TabSheet1, QStringLiteral("常用查询"));
  PageControl1->addTab(TabSheet2, QStringLiteral("自定义查询"));
  v->addWidget(PageControl1);

  ConditionArea = new QScrollArea(TabSheet1);
  ConditionArea->setObjectName(QStringLiteral("ConditionArea"));
  ConditionArea->setFrameShape(QFrame::NoFrame);
  ConditionArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ConditionArea->setGeometry(2, 3, 511, 122);
  ScrollBox1 = new QWidget;
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->resize(511, 122);
  ConditionArea->setWidget(ScrollBox1);
  // The panel keeps the tab's own background, as before it scrolled.
  ScrollBox1->setAutoFillBackground(false);
  ConditionArea->viewport()->setAutoFillBackground(false);
  SpeedButton1 = speedButton(QStringLiteral("SpeedButton1"), QStringLiteral("查询(&Q)"), TabSheet1);
  SpeedButton7 = speedButton(QStringLiteral("SpeedButton7"), QStringLiteral("按类查询(&T)"), TabSheet1);
  SpeedButton3 = speedButton(QStringLiteral("SpeedButton3"), QStringLiteral("条件重置(&R)"), TabSheet1);
  SpeedButton19 = speedButton(QStringLiteral("SpeedButton19"), QStringLiteral("条件设置(&S)"), TabSheet1);
  SpeedButton9 = speedButton(QStringLiteral("SpeedButton9"), QStringLiteral("帮助(&H)"), TabSheet1);
  const int ys[] = {2, 24, 58, 80, 102};
  QToolButton* tabButtons[] = {SpeedButton1, SpeedButton7, SpeedButton3, SpeedButton19, SpeedButton9};
  for (int i = 0; i < 5; ++i) tabButtons[i]->setGeometry(522, ys[i], 78, 22);
  SpeedButton9->hide();
  SpeedButton7->setEnabled(false);  // for the kinds browsed by category, from the show on
  connect(SpeedButton7, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton7Click(SpeedButton7); }); });
  connect(SpeedButton19, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton19Click(); }); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton1Click(); }); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { client::guarded([this] { SpeedButton3Click(); }); });

  Memo1 = new QPlainTextEdit(TabSheet2);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 52, 452, 74);
  SpeedButton6 = speedButton(QStringLiteral("SpeedButton6"), QStringLiteral("查询(&Q)"), TabSheet2);
  SpeedButton6->setGeometry(470, 52, 78, 22);
  SpeedButton6->setEnabled(false);

  StringGrid1 = new widgets::StringGrid(panel1);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setDefaultRowHeight(17);
  StringGrid1->setRowSelect(true);
  v->addWidget(StringGrid1, 1);

  StatusBar1 = new QFrame(panel1);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(23);
  auto* sb = new QHBoxLayout(StatusBar1);
  sb->setContentsMargins(0, 0, 0, 0);
  sb->setSpacing(2);
  sb->addStretch(1);
  v->addWidget(StatusBar1);

  Panel2 = new QFrame(panel1);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel2->setFixedHeight(32);
  v->addWidget(Panel2);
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

void TFquery::FormShow() {
  const QString& kind = QueryKind;
  const bool superUser = client::sessionUserName() == common::kSuperUser;
  auto holds = [](const QString& right) { return client::sessionHolds(right); };
  transport::ClientConnection& c = ::data->SocketConnection1;
  if (kind == QStringLiteral("应收应付查询")) SinglePartnerOnly = holds(QStringLiteral("一次只能查询一个客商的应收应付")) && !superUser;
  auto setting = [](const transport::OpenResult& r, const QString& name) {
    for (const QVariantList& row : r.rows)
      if (row.value(0).toString().compare(name, Qt::CaseInsensitive) == 0) return row.value(1).toString();
    return QString();
  };
  const transport::OpenResult other = c.open(1, QStringLiteral("select name, f_value from systemset where mkey='其它配置'"));
  if (setting(other, QStringLiteral("操作界面使用大字体")) == QStringLiteral("true")) {
    QFont f = font();
    f.setPixelSize(16);
    ScrollBox1->setFont(f);
    StringGrid1->setFont(f);
    StringGrid1->setDefaultRowHeight(22);
    LargeFont = QStringLiteral("true");
  }
  const transport::OpenResult queries = c.open(1, QStringLiteral("select name, f_value from systemset where mkey='查询配置'"));
  ShowZeroBalance = setting(queries, QStringLiteral("不显示应收应付为零的单据")) != QStringLiteral("true");
  ReconcileByCategory = setting(queries, QStringLiteral("往来对帐中按商品类别显示对帐明细")) == QStringLiteral("true") ? QStringLiteral("true") : QStringLiteral("false");

  const KindRow* k = kindRow(kind);
  if ((k && k->cost) || kind.contains(QStringLiteral("销售查询"))) CanSeeCost = holds(QStringLiteral("查看成本及毛利权限"));
  TodayOnly = !superUser && (kind == QStringLiteral("商品销售查询") || kind == QStringLiteral("销售流水帐查询")) &&
              holds(QStringLiteral("只能查询当天的商品销售"));
  SingleCustomerOnly = !superUser && (kind == QStringLiteral("配镜记录查询") || kind == QStringLiteral("客户销售查询")) &&
                       holds(QStringLiteral("只能查询单个客户的配镜记录"));
  if (kind == QStringLiteral("应收应付查询")) {
    CanQueryReceivable = holds(QStringLiteral("应收查询权限"));
    CanQueryPayable = holds(QStringLiteral("应付查询权限"));
  }

  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
  int w = screen.width() - 10, h = screen.height() - 40;
  if (screen.width() > 799) w = 780;
  if (screen.height() > 599) h = 560;
  resize(w, h);
  resizeEvent(nullptr);

  LoadCategoryTree();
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

  if (k) {
    if (k->tabs == 'C') PageControl1->removeTab(PageControl1->indexOf(TabSheet2));
    if (k->tabs == 'U') {
      PageControl1->removeTab(PageControl1->indexOf(TabSheet1));
      PageControl1->setCurrentWidget(TabSheet2);
    }
    if (k->tabs == 'N') PageControl1->hide();
    StatusBar1->setVisible(!k->statusHidden);
  }
  EnableCategoryButtons();
  // A customer or employee preset fills the edits it names before the run it asks for.
  for (const auto& [caption, value] : query::presetEdits(kind, QueryArg))
    if (auto* e = qobject_cast<QLineEdit*>(editLabelled(caption))) e->setText(value);
  // Runs at show: the common query where the kind asks for it (with a preset where it needs one).
  if (k && QString::fromUtf8(k->runs).startsWith(QLatin1Char('c')) &&
      (!QString::fromUtf8(k->runs).contains(QLatin1Char('a')) || !QueryArg.isEmpty()))
    SpeedButton1Click();
  if (QueryArg == QStringLiteral("查询当前应收单据")) SpeedButton1Click();
  // The custom query at show: 应收应付查询 unless the user must name one partner first, and the
  // presets of the start-up reminders and of 显示商品.
  static const QStringList customPresets{"显示商品", "查询今天生日的客户", "查询今天需复查的客户", "查询需提醒的批发客户", "查询需提醒的供货商"};
  if ((kind == QStringLiteral("应收应付查询") && !SinglePartnerOnly) || customPresets.contains(QueryArg)) {
    PageControl1->setCurrentWidget(TabSheet2);
    SpeedButton6Click();
  }
  ColumnWidthTotal = StringGrid1->colWidthSum();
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
      // The handler of the caption; one whose work has not come yet leaves the button disabled.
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
