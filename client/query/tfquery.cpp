#include "tfquery.h"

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

#include "querytables.inc"

namespace {

const QString kLensKinds[] = {"镜片库存查询", "隐形眼镜库存查询", "镜片销售查询", "隐形眼镜销售查询",
                              "镜片进货查询", "隐形眼镜进货查询", "镜片销售订单统计", "镜片进货订单统计"};
using query::BusyWindow;

const QStringList kSharesKinds{"商品销售查询", "客户销售查询", "职员销售查询", "仓库销售查询", "品牌销售查询", "验光师销售查询"};
const QStringList kMaskedCaptions{"成本均价", "库存金额", "销售毛利", "毛利比重", "销售成本", "本期创利", "调拨毛利",
                                  "借进金额", "借出金额", "还出金额", "还回金额", "平均进价", "进货金额"};
const QString kMask = QStringLiteral("...");

const KindRow* kindRow(const QString& kind) {
  for (const KindRow& k : kKinds)
    if (kind == QString::fromUtf8(k.kind)) return &k;
  return nullptr;
}

// The general form of a number: up to 15 significant digits, fixed unless very small or very large.
QString general(double v) {
  if (v == 0) return QStringLiteral("0");
  return QString::number(v, 'g', 15);
}
// Everything after the second digit behind the point is dropped; nothing is rounded or padded.
QString cutTwo(const QString& text) {
  if (text.count(QLatin1Char('.')) != 1) return text;
  const int dot = text.indexOf(QLatin1Char('.'));
  return text.left(dot + 3);
}
QString floatText(double v) { return std::fabs(v) < 0.00001 ? QStringLiteral("0") : general(v); }
double cellNumber(const QString& text) { return db::parseNumber(text).value_or(0); }

bool isFloatType(const QString& type) { return db::isNumericType(type) && !db::isIntegerType(type); }
using db::isIntegerType;

// One of the twelve count columns of 迟到早退查询.
bool attendanceColumn(const QString& caption) {
  for (const query::ShiftEvent& e : query::shiftEvents())
    if (caption == e.event || caption == e.lateColumn) return true;
  return false;
}

// Days from a date text to the business date.
QString daysSince(const QString& date) {
  if (date.isEmpty()) return {};
  const QDate from = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
  const QDate to = QDate::fromString(client::sessionWorkDate(), QStringLiteral("yyyy-MM-dd"));
  if (!from.isValid() || !to.isValid()) throw std::runtime_error(QString("'" + date + "' is not a valid date").toStdString());
  return QString::number(from.daysTo(to));
}

QToolButton* speedButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setAutoRaise(false);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// One result row's field by name.
struct ResultRowView {
  const transport::OpenResult& r;
  int row;
  int index(const QString& name) const {
    for (int i = 0; i < r.columns.size(); ++i)
      if (r.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  QVariant at(int i) const { return r.rows.at(row).value(i); }
  QString text(int i) const {
    const QVariant v = at(i);
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return db::formatNumber(v.toDouble());
    return v.toString();
  }
  double number(const QString& name) const {
    const int i = index(name);
    return i < 0 ? 0 : at(i).toDouble();
  }
  QString textOf(const QString& name) const {
    const int i = index(name);
    return i < 0 ? QString() : text(i);
  }
};

}  // namespace

TFquery::TFquery(QWidget* parent) : QDialog(parent) {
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

TFquery::~TFquery() = default;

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

void TFquery::BuildConditionPanel() {
  const QString& kind = QueryKind;
  panelName_ = kind;
  if (kind == QStringLiteral("应收应付查询") || kind == QStringLiteral("商品价格查询") || kind == QStringLiteral("往来客商查询")) {
    panelName_ = kind.left(kind.size() - 2) + QStringLiteral("自定义查询");
    QueryMode = QStringLiteral("自定义一般查询");
  }
  setWindowTitle(kind);
  for (const QPointer<QWidget>& w : std::as_const(panel_))
    if (w) delete w.data();
  panel_.clear();
  panelRows_.clear();

  db::Connection local(readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r : local.query(QStringLiteral("select * from readset where rname=? and setname='查询条件' and ifr='true' "
                                                     "and cfname<>'' order by ord"),
                                      {panelName_})) {
    PanelRow p;
    p.ord = int(r.integer("ord"));
    p.cfname = r.text("cfname");
    p.wobject = r.text("wobject");
    p.xzname = r.text("xzname");
    p.xzparam = r.text("xzparam");
    p.efname = r.text("efname");
    p.etname = r.text("etname");
    p.def = r.text("def");
    p.content = r.text("content");
    p.width = int(r.integer("width"));
    p.lft = int(r.integer("lft"));
    p.tp = int(r.integer("tp"));
    panelRows_.append(p);
  }

  int x = 7, y = 12;
  const int panelWidth = ConditionArea->width();
  const QFontMetrics fm(ScrollBox1->font());
  auto* radioGroup = new QWidget(ScrollBox1);  // radio buttons share one parent, so they form one group
  radioGroup->hide();
  panel_.append(radioGroup);
  for (const PanelRow& row : std::as_const(panelRows_)) {
    if (row.wobject == QStringLiteral("edit")) {
      const bool date = row.xzname.contains(QStringLiteral("日期"));
      auto* label = new QLabel(row.cfname, ScrollBox1);
      label->adjustSize();
      const int lw = fm.horizontalAdvance(row.cfname);
      label->resize(lw, label->height());
      if (panelWidth < row.width + x + lw + (date ? 27 : 37)) {
        y += 30;
        x = 7;
      }
      if (row.lft != 0 || row.tp != 0) {
        x = row.lft;
        y = row.tp;
      }
      label->move(x, y);
      label->setProperty("tag", 0);
      panel_.append(label);
      auto* edit = new QLineEdit(ScrollBox1);
      edit->setProperty("tag", row.ord);
      if (row.def == QStringLiteral("上一次的值")) edit->setText(row.content);
      else if (row.def == QStringLiteral("当前日期")) edit->setText(client::sessionWorkDate());
      else edit->setText(row.def);
      edit->setGeometry(x + lw + 3, y - 4, date ? client::dateEditWidth(edit, row.width) : row.width, 20);
      edit->installEventFilter(this);
      panel_.append(edit);
      x = edit->x() + edit->width();
      if (date) {
        auto* picker = new client::DateButton(ScrollBox1);
        picker->setProperty("tag", row.ord);
        picker->setGeometry(x, y - 4, 22, 20);
        connect(picker, &client::DateButton::dateChanged, this, [this, picker] {
          client::guarded([this, picker] { PickConditionValue(picker->property("tag").toInt(), picker); });
        });
        panel_.append(picker);
        x += 22;
      } else if (!row.xzname.isEmpty()) {
        auto* button = new QToolButton(ScrollBox1);
        button->setProperty("tag", row.ord);
        button->setText(QStringLiteral("…"));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(x + 1, y - 4, 30, 20);
        connect(button, &QToolButton::clicked, this, [this, button] {
          client::guarded([this, button] { PickConditionValue(button->property("tag").toInt(), button); });
        });
        panel_.append(button);
        x += 31;
      }
      x += 35;
    } else if (row.wobject == QStringLiteral("checkbox") || row.wobject == QStringLiteral("radiobutton")) {
      QAbstractButton* box = row.wobject == QStringLiteral("checkbox") ? static_cast<QAbstractButton*>(new QCheckBox(row.cfname, ScrollBox1))
                                                                       : static_cast<QAbstractButton*>(new QRadioButton(row.cfname, ScrollBox1));
      box->setProperty("tag", row.ord);
      box->setChecked(row.def == QStringLiteral("上一次的值") && row.etname == QStringLiteral("true"));
      if (panelWidth < x + row.width + 2) {
        y += 30;
        x = 7;
      }
      if (row.lft != 0 || row.tp != 0) {
        x = row.lft;
        y = row.tp;
      }
      box->setGeometry(x, y - 2, row.width, 18);
      panel_.append(box);
      x += row.width + 35;
    }
  }
  for (const QPointer<QWidget>& w : std::as_const(panel_))
    if (w && w != radioGroup) w->show();
  panelHeight_ = y + 30;
  fitConditionPanel();

  clearGridRows();
  SetupResultColumns(resultRows(panelName_));
  for (QWidget* w : Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  BuildButtonBar(5, 5, QString());
}

const TFquery::PanelRow* TFquery::panelRow(int tag) const {
  for (const PanelRow& r : panelRows_)
    if (r.ord == tag) return &r;
  return nullptr;
}

QWidget* TFquery::controlByTag(int tag) const {
  for (const QPointer<QWidget>& w : panel_)
    if (w && w->property("tag").isValid() && w->property("tag").toInt() == tag && !qobject_cast<QLabel*>(w.data())) return w;
  return nullptr;
}

QWidget* TFquery::editLabelled(const QString& caption) const {
  for (int i = 0; i + 1 < panel_.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(panel_.at(i).data());
    if (label && label->text() == caption) return panel_.at(i + 1);
  }
  return nullptr;
}

void TFquery::moveFocusFrom(QWidget* control, int steps) {
  int i = -1;
  for (int j = 0; j < panel_.size(); ++j)
    if (panel_.at(j) == control) i = j;
  if (i < 0) return;
  // Labels and disabled buttons take no focus: walk on to the next control that does.
  for (int j = i + steps; j < panel_.size(); ++j) {
    QWidget* w = panel_.at(j);
    if (w && !qobject_cast<QLabel*>(w) && w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
      w->setFocus();
      return;
    }
  }
}

bool TFquery::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (edit && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const PanelRow* row = panelRow(edit->property("tag").toInt());
      if (!row) return true;
      client::guarded([&] {
        if (row->xzname.isEmpty()) moveFocusFrom(edit, 1);
        else if (row->xzname == QStringLiteral("日期选择")) moveFocusFrom(edit, 2);
        else PickConditionValue(row->ord, edit);
      });
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFquery::PickConditionValue(int tag, QWidget* sender) {
  const PanelRow* row = panelRow(tag);
  if (!row) return;
  auto* edit = qobject_cast<QLineEdit*>(controlByTag(tag));
  if (!edit) return;
  if (row->xzname.contains(QStringLiteral("类别"))) {
    TFcchoose picker(this);
    picker.CategoryKind = row->xzname;
    picker.exec();
    edit->setFocus();
    if (picker.Chosen) edit->setText(picker.CategoryPath);
    return;
  }
  if (row->xzname == QStringLiteral("单据类型选择")) {
    client::WindowRequest chooser{.parent = this, .kind = QStringLiteral("业务选择")};
    client::openWindow(QStringLiteral("TFworkinfo"), chooser);
    const QString kind = chooser.results.value(0);
    edit->setFocus();
    edit->setText(kind);
    return;
  }
  if (auto* date = qobject_cast<client::DateButton*>(sender)) {
    edit->setFocus();
    edit->setText(date->date().toString(QStringLiteral("yyyy-MM-dd")));
    return;
  }
  if (row->xzname == QStringLiteral("日期选择")) return;
  TFchoose picker(this);
  picker.ChooseKind = row->xzname;
  if (row->xzname == QStringLiteral("商品选择")) picker.ChooseMode = QStringLiteral("查询选择");
  if (!row->xzparam.isEmpty()) picker.ChooseParam = row->xzparam;
  const QString first = row->efname.section(QLatin1Char(','), 0, 0);
  if (row->efname != QStringLiteral("store.name") && !edit->text().isEmpty()) {
    const QString pattern = query::literal(QLatin1Char('%') + edit->text() + QLatin1Char('%'));
    picker.ChooseParam = (row->efname == QStringLiteral("goods.ghs") && row->xzname == QStringLiteral("供货商选择") ? QStringLiteral("name")
                                                                                                              : first) +
                         QStringLiteral(" like ") + pattern;
  }
  picker.setWindowTitle(row->xzname);
  picker.exec();
  if (!picker.Chosen) return;
  if (!picker.ChooseParam.isEmpty()) {
    db::Connection local(readsetPath());
    local.exec(QStringLiteral("update readset set xzparam=? where rname=? and setname='查询条件' and ord=?"),
               {picker.ChooseParam, panelName_, row->ord});
    for (PanelRow& r : panelRows_)
      if (r.ord == row->ord) r.xzparam = picker.ChooseParam;
  }
  QString column = first.contains(QLatin1Char('.')) ? first.section(QLatin1Char('.'), 1) : first;
  if ((row->efname == QStringLiteral("goods.ghs") && row->xzname == QStringLiteral("供货商选择")) ||
      ((row->efname == QStringLiteral("fsr") || row->efname == QStringLiteral("customerbz.jsr")) && row->xzname == QStringLiteral("员工选择")))
    column = QStringLiteral("name");
  if ((row->efname == QStringLiteral("m1.jj") || row->efname == QStringLiteral("m1.jp")) && row->xzname == QStringLiteral("品名选择"))
    column = QStringLiteral("pm");
  edit->setText(picker.ResultSet.text(0, column));
  moveFocusFrom(edit, 1);
}

void TFquery::clearGridRows() {
  if (!isMatrixKind(QueryKind)) {
    StringGrid1->clearRows();
    return;
  }
  for (int r = 1; r < StringGrid1->rowCount(); ++r)
    for (int c = 1; c < StringGrid1->colCount(); ++c) StringGrid1->setCell(c, r, QString());
}

void TFquery::SetupResultColumns(const QList<query::ResultColumnDef>& rows) {
  widgets::StringGrid* g = StringGrid1;
  int hidden = 0;
  for (const auto& r : rows) hidden += r.cfname.isEmpty() ? 1 : 0;
  const int p = hidden + 1;
  g->setFixedCols(0);
  g->clearRows();
  g->setColCount(p);
  g->setRowCount(17);
  for (int c = 0; c < p - 1; ++c) g->setColWidth(c, -1);
  g->setColWidth(p - 1, 37);
  g->setCell(p - 1, 0, QStringLiteral("行号"));
  for (const auto& r : rows) {
    if (r.cfname.isEmpty()) continue;
    g->setColCount(g->colCount() + 1);
    g->setColWidth(g->colCount() - 1, r.width);
    g->setCell(g->colCount() - 1, 0, r.cfname);
  }
  if (QueryKind == QStringLiteral("镜架库存查询")) buildFrameMatrix();
  if (isLensKind(QueryKind)) buildLensMatrix();
  if (rows.isEmpty()) {
    g->setColCount(g->colCount() + 1);
    g->setColWidth(g->colCount() - 1, -1);
  }
  if (p < g->colCount()) {
    g->setFixedCols(p);
  } else {
    g->setFixedCols(0);
    ui::information(QStringLiteral("请选择查询结果。"), this);
  }
}

QString TFquery::signPair() const {
  for (const QPointer<QWidget>& w : panel_) {
    auto* radio = qobject_cast<QRadioButton*>(w.data());
    if (radio && radio->isChecked()) {
      const QString t = radio->text();
      if (t == QStringLiteral("+/+") || t == QStringLiteral("-/-") || t == QStringLiteral("+/-") || t == QStringLiteral("-/+")) return t;
    }
  }
  return {};
}

void TFquery::buildLensMatrix() {
  widgets::StringGrid* g = StringGrid1;
  g->setColCount(27);
  g->setRowCount(123);
  for (int r = 0; r < 123; ++r) g->clearRow(r);
  for (int c = 0; c <= 25; ++c) g->setColWidth(c, LargeFont == QStringLiteral("true") ? 57 : 45);
  g->setColWidth(26, 45);
  g->setCell(0, 0, QStringLiteral("屈/散"));
  g->setCell(0, 122, QStringLiteral("合计："));
  g->setCell(26, 0, QStringLiteral("合计："));
  const QString pair = signPair();
  const QString rowSign = pair.isEmpty() ? QString() : pair.left(1);
  const QString colSign = pair.isEmpty() ? QString() : pair.right(1);
  auto label = [](double v) {
    QString t = general(v);
    if (!t.contains(QLatin1Char('.'))) t += QStringLiteral(".00");
    else if (t.section(QLatin1Char('.'), 1).size() == 1) t += QLatin1Char('0');
    return t;
  };
  for (int r = 1; r <= 121; ++r) g->setCell(0, r, rowSign + label((r - 1) * 0.25));
  for (int c = 1; c <= 25; ++c) g->setCell(c, 0, colSign + label((c - 1) * 0.25));
}

void TFquery::buildFrameMatrix() {
  widgets::StringGrid* g = StringGrid1;
  g->setColCount(3);
  g->setRowCount(10);
  for (int r = 0; r < g->rowCount(); ++r) g->clearRow(r);
  for (int c = 0; c < 3; ++c) g->setColWidth(c, c == 0 ? 137 : 77);
  g->setCell(0, 0, QStringLiteral("型号\\颜色"));
  QString filter;
  if (auto* edit = qobject_cast<QLineEdit*>(editLabelled(QStringLiteral("品名")))) filter = edit->text();
  const QString restrict = filter.isEmpty() ? QString() : QStringLiteral(" and pm=") + query::literal(filter);
  transport::ClientConnection& c = ::data->SocketConnection1;
  const auto models = c.open(2, QStringLiteral("select distinct xh from goods where class like '/镜架%'") + restrict);
  int row = 1;
  for (const QVariantList& m : models.rows) {
    if (row + 1 >= g->rowCount()) g->setRowCount(row + 2);
    g->setCell(0, row++, m.value(0).toString());
  }
  if (row >= g->rowCount()) g->setRowCount(row + 1);
  g->setCell(0, row, QStringLiteral("合计："));
  g->setRowCount(row + 1);
  const auto colours = c.open(2, QStringLiteral("select distinct color from goods where class like '/镜架%'") + restrict);
  int col = 1;
  for (const QVariantList& m : colours.rows) {
    if (col >= g->colCount()) g->setColCount(col + 1);
    g->setColWidth(col, 77);
    g->setCell(col++, 0, m.value(0).toString());
  }
  if (col >= g->colCount()) g->setColCount(col + 1);
  g->setColWidth(col, 77);
  g->setCell(col, 0, QStringLiteral("合计："));
  g->setColCount(col + 1);
}

void TFquery::SpeedButton1Click() { RunInNormalMode(QStringLiteral("常用一般查询")); }

void TFquery::RunInNormalMode(const QString& mode) {
  for (QWidget* w : Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  BuildButtonBar(5, 5, QString());
  repaint();
  const BusyWindow busy(this);
  QueryMode = mode;
  if (mode == QStringLiteral("自定义一般查询")) RunCustomQuery(QStringLiteral("一般查询"));
  else if (isComputedKind(QueryKind)) RunSpecialQuery(QStringLiteral("一般查询"));
  else RunCommonQuery(QStringLiteral("一般查询"));
  if (QueryKind == QStringLiteral("库存查询") && PriceMode != QStringLiteral("成本均价")) ApplyPriceMode();
  ShowTotals();
}

void TFquery::storeConditionValues(const query::ComposeResult& composed) {
  if (composed.contents.isEmpty() && composed.states.isEmpty()) return;
  db::Connection local(readsetPath());
  // Only values that differ from the stored ones are written: a run with the same conditions leaves the
  // table, and the disk, alone.
  QMultiHash<int, QPair<QString, QString>> stored;
  for (const db::Row& r : local.query(QStringLiteral("select ord, content, etname from readset where rname=? and setname='查询条件' and ifr='true'"), {QueryKind}))
    stored.insert(int(r.integer("ord")), {r.text("content"), r.text("etname")});
  auto differs = [&](int ord, const QString& value, bool content) {
    const auto rows = stored.values(ord);
    return std::any_of(rows.begin(), rows.end(), [&](const QPair<QString, QString>& p) { return (content ? p.first : p.second) != value; });
  };
  QList<std::tuple<QString, QString, int>> writes;
  for (auto it = composed.contents.cbegin(); it != composed.contents.cend(); ++it)
    if (differs(it.key(), it.value(), true)) writes.append({QStringLiteral("content"), it.value(), it.key()});
  for (auto it = composed.states.cbegin(); it != composed.states.cend(); ++it)
    if (differs(it.key(), it.value(), false)) writes.append({QStringLiteral("etname"), it.value(), it.key()});
  if (writes.isEmpty()) return;
  db::Transaction t(local);
  for (const auto& [column, value, ord] : writes)
    local.exec(QStringLiteral("update readset set ") + column + QStringLiteral("=? where rname=? and setname='查询条件' and ifr='true' and ord=?"), {value, QueryKind, ord});
  t.commit();
}

void TFquery::readDefinition(query::ComposeInput& in) const {
  db::Connection local(readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r : local.query(QStringLiteral("select etname from readset where rname=? and setname='查询表名' order by rowid"), {QueryKind}))
    in.tables << r.text("etname");
  for (const db::Row& r : local.query(QStringLiteral("select * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid"), {QueryKind})) {
    query::ConditionDef d;
    d.ord = int(r.integer("ord"));
    d.efname = r.text("efname");
    d.etname = r.text("etname");
    d.cfname = r.text("cfname");
    d.wobject = r.text("wobject");
    d.content = r.text("content");
    d.qstring = r.text("qstring");
    d.xzname = r.text("xzname");
    in.conditions << d;
    if (!d.qstring.isEmpty()) continue;
    QWidget* w = controlByTag(d.ord);
    if (!w) continue;
    query::ControlValue v;
    if (auto* e = qobject_cast<QLineEdit*>(w)) v.text = e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      v.text = b->text();  // the stock distribution reads some boxes as edits with their caption
      v.checked = b->isChecked();
    }
    in.controls.insert(d.ord, v);
  }
  if (const auto g = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='分组' order by rowid"), {QueryKind}))
    in.grouping = g->text("qstring");
  if (const auto s = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='排序' order by rowid"), {QueryKind}))
    in.sorting = s->text("qstring");
}

void TFquery::RunCommonQuery(const QString& mode) {
  const bool byCategory = mode == QStringLiteral("按类查询");
  query::ComposeInput in;
  in.kind = QueryKind;
  in.results = resultRows(byCategory ? query::resultDefinitionName(QueryKind, QStringLiteral("常用按类查询")) : QueryKind);
  if (byCategory) in.categories = currentCategoryBlocks();
  readDefinition(in);
  transport::ClientConnection& c = ::data->SocketConnection1;
  in.categoryFilter = CategoryFilter;
  in.showReversed = ShowReversed;
  in.todayOnly = TodayOnly;
  in.singleCustomerOnly = SingleCustomerOnly;
  in.userName = client::sessionUserName();
  in.workDate = client::sessionWorkDate();
  if (in.userName != common::kSuperUser && query::scopeApplies(QueryKind)) {
    const auto user = c.open(2, QStringLiteral("select store, sell from userinfo where name=?"), {in.userName});
    if (!user.rows.isEmpty()) in.scope = query::UserScope{user.rows.at(0).value(0).toString(), user.rows.at(0).value(1).toString()};
  }
  in.lookup = [&c](const QString& table, const QString& shown, const QString& lit, const QString& source) -> std::optional<QString> {
    const auto r = c.open(2, QStringLiteral("select * from ") + table + QStringLiteral(" where ") + shown + QLatin1Char('=') + lit);
    if (r.rows.isEmpty()) return std::nullopt;
    ResultRowView v{r, 0};
    const QString value = v.textOf(source);
    return db::parseNumber(value) ? value : query::literal(value);
  };

  // The header stands before anything can stop the run.
  clearGridRows();
  SetupResultColumns(in.results);
  const query::ComposeResult composed = query::composeCommonQuery(in);
  storeConditionValues(composed);
  if (!composed.commissionBase.isEmpty()) CommissionBase = composed.commissionBase;
  if (!composed.commissionRate.isEmpty()) CommissionRate = composed.commissionRate;
  if (!composed.message.isEmpty()) {
    if (composed.message != QStringLiteral("请选择查询结果。")) ui::information(composed.message, this);
    return;
  }
  CurrentSql = composed.currentSql;
  if (!composed.stocktakeStore.isEmpty()) StocktakeStore = composed.stocktakeStore;
  if (byCategory) {
    FillCategoryBlocks(composed.blocks, false);
    return;
  }
  clearGridRows();
  ResultRow = 1;
  // The month report regroups the whole result, so it cannot fill as rows arrive.
  if (QueryKind == QStringLiteral("销售月报查询")) FillResultGrid(QString(), query::sumByMonth(c.open(1, composed.sql)));
  else FillResultGridFrom(QString(), composed.sql);
}

void TFquery::placeLensRow(const transport::OpenResult& result, int row) {
  const ResultRowView v{result, row};
  auto index = [](const QString& power, int cap) {
    const double q = db::parseNumber(power).value_or(0) / 0.25;
    const int i = (q == std::floor(q) && q >= 0) ? int(q) : 0;
    return std::min(i, cap);
  };
  const int r = index(v.textOf(QStringLiteral("qgd")), 120);
  const int c = index(v.textOf(QStringLiteral("sgd")), 24);
  const QString& kind = QueryKind;
  QString value;
  if (kind.contains(QStringLiteral("库存"))) value = v.textOf(QStringLiteral("kcnumber"));
  else if (kind == QStringLiteral("镜片销售订单统计")) value = v.textOf(QStringLiteral("dhsl")) + QLatin1Char('\\') + v.textOf(QStringLiteral("wghsl"));
  else if (kind == QStringLiteral("镜片进货订单统计")) value = v.textOf(QStringLiteral("dhsl")) + QLatin1Char('\\') + v.textOf(QStringLiteral("wshsl"));
  else if (kind.contains(QStringLiteral("销售"))) value = v.textOf(QStringLiteral("xssl"));
  else value = v.textOf(QStringLiteral("jhsl"));
  if (value == QStringLiteral("0") || value == QStringLiteral("0\\0")) value.clear();
  StringGrid1->setCell(c + 1, r + 1, value);
}

void TFquery::placeFrameRow(const transport::OpenResult& result, int row) {
  const ResultRowView v{result, row};
  widgets::StringGrid* g = StringGrid1;
  const QString model = v.textOf(QStringLiteral("xh")), colour = v.textOf(QStringLiteral("color"));
  int gr = -1, gc = -1;
  for (int r = 1; r < g->rowCount() && gr < 0; ++r)
    if (g->cell(0, r) == model) gr = r;
  for (int c = 1; c < g->colCount() && gc < 0; ++c)
    if (g->cell(c, 0) == colour) gc = c;
  if (gr < 0 || gc < 0) return;
  const QString stock = v.textOf(QStringLiteral("kcnumber"));
  g->setCell(gc, gr, stock == QStringLiteral("0") ? QString() : stock);
}

// The rows of a result made in the grid's compact form, batch by batch, and put into the grid at
// once at the end; numbers keep their values and become texts when shown. What each column takes
// is worked out once from its caption; only the ledger's document type and repeated document
// decide per row. A dropped row leaves the cells it wrote for the next row to overwrite, as
// writing cell by cell did.
class TFquery::ResultFill {
 public:
  ResultFill(TFquery& q, const QString& category) : q_(q), category_(category), m_(q.StringGrid1->gridModel()) {}

  void add(const transport::OpenResult& batch, bool last) {
    if (skip_) return;
    if (!begun_) {
      if (batch.rows.isEmpty()) return;
      begin(batch);
      if (skip_) return;
    }
    if (matrix_) {
      // Placed only at the end, so that a failure half way leaves the grid as it was.
      for (const QVariantList& r : batch.rows) kept_.rows.append(r);
      return;
    }
    const bool several = seen_ + batch.rows.size() > 1 || !last;
    seen_ += batch.rows.size();
    for (int ri = 0; ri < batch.rows.size(); ++ri) addRow(ResultRowView{batch, ri}, several);
  }

  void finish() {
    // The subject reports end on their last row, or on 100 empty rows when they wrote none.
    static const QStringList subjectKinds{"经营情况查询", "资产负债表(树形表)查询", "资产负债表(平衡表)查询"};
    putRows();
    if (subjectKinds.contains(q_.QueryKind)) q_.StringGrid1->setRowCount(q_.ResultRow > 1 ? q_.ResultRow : 100);
  }

 private:
  void putRows() {
    if (!begun_ || skip_) return;
    if (matrix_) {
      for (int r = 0; r < kept_.rows.size(); ++r)
        q_.isLensKind(q_.QueryKind) ? q_.placeLensRow(kept_, r) : q_.placeFrameRow(kept_, r);
      return;
    }
    widgets::StringGrid* g = q_.StringGrid1;
    if (!byCategory_ && rowCount_ < int(seen_) + 1) rowCount_ = int(seen_) + 1;
    if (rowCount_ > g->rowCount()) g->setRowCount(rowCount_);
    m_->putRows(start_, std::move(pending_));
    // The history draws reversed documents (column 1 holds their flag) in red.
    if (q_.QueryKind == QStringLiteral("经营历程查询"))
      for (int r = start_; r < q_.ResultRow; ++r)
        if (g->cell(1, r) == QLatin1String("true")) g->setRowTextColor(r, Qt::red);
  }

  // BlankNull: a field by its type, but a float without a value leaves the cell empty.
  enum class Rule : char { Commission, DaysUsed, Attendance, Category, Mask, Ratio, Margin, Points, Overdue, Share, Value, BlankNull };
  enum class Pay : char { None, Paid, Receivable, Payable };
  enum class DocType : char { Other, Receipt, Payment, SaleReturn, PurchaseReturn };
  enum class FieldKind : char { Float, Integer, Other };
  struct Column {
    bool blankable = false;      // the ledger's repeated document leaves it empty
    bool zeroForPaying = false;  // "0" on receipts and payments
    Pay pay = Pay::None;
    bool negateOnSaleReturn = false, negateOnPurchaseReturn = false;
    bool dropIfEmpty = false;  // a row without this name is no row
    Rule rule = Rule::Value;
    bool takes = true;  // takes a field of the row
    int num = -1, den = -1;
    double scale = 1;
    QString counts;  // the attendance list the column shows
  };

  void begin(const transport::OpenResult& first) {
    begun_ = true;
    const QString& kind = q_.QueryKind;
    const ResultRowView v0{first, 0};
    bool content = false;
    for (const QVariant& v : first.rows.first()) content = content || !(v.isNull() || !v.isValid() || v.toString().isEmpty());
    if (kind == QStringLiteral("职员验光次数查询") || kind == QStringLiteral("职员制镜数量查询")) {
      const QVariant f = first.rows.first().value(0);
      content = f.isValid() && !f.isNull() && !f.toString().isEmpty();
    }
    if (q_.QueryMode.contains(QStringLiteral("自定义按类")) || kind == QStringLiteral("赠送查询")) content = true;
    if (!content) {
      skip_ = true;
      return;
    }
    if (isLensKind(kind) || kind == QStringLiteral("镜架库存查询")) {
      matrix_ = true;
      kept_.columns = first.columns;
      return;
    }
    widgets::StringGrid* g = q_.StringGrid1;
    fixed_ = g->fixedCols();
    cols_ = g->colCount();
    ledger_ = kind == QStringLiteral("销售流水帐查询") || kind == QStringLiteral("进货流水帐查询");
    byCategory_ = q_.QueryMode.contains(QStringLiteral("按类查询"));
    customByCategory_ = q_.QueryMode.contains(QStringLiteral("自定义按类"));
    rowCount_ = g->rowCount();
    start_ = q_.ResultRow;
    for (const transport::ResultColumn& c : first.columns)
      fieldKinds_.push_back(isFloatType(c.type) ? FieldKind::Float : isIntegerType(c.type) ? FieldKind::Integer : FieldKind::Other);
    djtypeField_ = v0.index(QStringLiteral("djtype"));
    cjmoneyField_ = v0.index(QStringLiteral("cjmoney"));
    ysrqField_ = v0.index(QStringLiteral("ysrq"));
    if (kind == QStringLiteral("积分变化查询"))
      points_ = {v0.index(QStringLiteral("jfchange")), v0.index(QStringLiteral("jsrjfchange")), v0.index(QStringLiteral("khid")),
                 v0.index(QStringLiteral("customerid"))};

    const QStringList ledgerKept{"商品编号", "商品全名", "数量", "价格", "金额", "零售价", "折扣"};
    auto any = [](const QString& caption, std::initializer_list<const char*> names) {
      return std::any_of(names.begin(), names.end(), [&](const char* n) { return caption == QString::fromUtf8(n); });
    };
    for (int col = 0; col < cols_; ++col) {
      const QString caption = g->cell(col, 0);
      Column c;
      if (ledger_) {
        c.blankable = !ledgerKept.contains(caption);
        c.zeroForPaying = any(caption, {"金额", "成交金额"});
        c.pay = caption == QStringLiteral("收付金额") ? Pay::Paid
                : caption == QStringLiteral("应收金额") ? Pay::Receivable
                : caption == QStringLiteral("应付金额") ? Pay::Payable
                                                        : Pay::None;
        c.negateOnSaleReturn = any(caption, {"成交金额", "收付金额", "应收金额"});
        c.negateOnPurchaseReturn = any(caption, {"成交金额", "收付金额", "应付金额"});
      }
      c.dropIfEmpty = (caption == QStringLiteral("商品全名") && !ledger_) || any(caption, {"客商全名", "职员名称", "仓库名称"});
      auto ratio = [&](const char* num, const char* den, double scale) {
        c.rule = Rule::Ratio;
        c.num = v0.index(QString::fromUtf8(num));
        c.den = v0.index(QString::fromUtf8(den));
        c.scale = scale;
        c.takes = false;
      };
      if (kind == QStringLiteral("职员提成查询") && caption == QStringLiteral("提成")) {
        c.rule = Rule::Commission;
        c.num = v0.index(QStringLiteral("xsje"));
        c.takes = false;
      } else if (kind == QStringLiteral("商品价格查询") && caption == QStringLiteral("进销差价")) {
        c.rule = Rule::Margin;  // retail less the last purchase price
        c.num = v0.index(QStringLiteral("lsprice"));
        c.den = v0.index(QStringLiteral("jhprice"));
        c.takes = false;
      } else if (kind == QStringLiteral("积分变化查询") && caption == QStringLiteral("积分变化")) {
        c.rule = Rule::Points;
      } else if (kind == QStringLiteral("回访客户查询") && caption == QStringLiteral("使用天数")) {
        c.rule = Rule::DaysUsed;  // days since the last fitting
        c.num = v0.index(QStringLiteral("pjrq"));
        c.takes = false;
      } else if (kind == QStringLiteral("迟到早退查询") && attendanceColumn(caption)) {
        c.rule = Rule::Attendance;  // the count of the row's employee
        c.num = v0.index(QStringLiteral("id"));
        c.counts = caption;
        c.takes = false;
      } else if (caption.contains(QStringLiteral("类别")) && !category_.isEmpty()) {
        c.rule = Rule::Category;
        c.takes = false;
      } else if (!q_.CanSeeCost && kMaskedCaptions.contains(caption)) {
        c.rule = Rule::Mask;
        c.takes = !any(caption, {"成本均价", "平均进价", "毛利比重"});
      } else if (kind == QStringLiteral("应收应付查询") && ((caption == QStringLiteral("应收款") && !q_.CanQueryReceivable) ||
                                                       (caption == QStringLiteral("应付款") && !q_.CanQueryPayable))) {
        c.rule = Rule::Mask;  // the balance the user may not query; the totals pass it by
      } else if (caption == QStringLiteral("成本均价")) {
        ratio("kcje", "kcsl", 1);
      } else if (caption == QStringLiteral("平均进价")) {
        ratio("jhje", "jhsl", 1);
      } else if (caption == QStringLiteral("销售均价")) {
        ratio("xsje", "xssl", 1);
      } else if (caption == QStringLiteral("调拨均价")) {
        ratio("dbje", "dbsl", 1);
      } else if (caption == QStringLiteral("不含税均价")) {
        ratio("bhsje", "bhssl", 1);
      } else if (caption == QStringLiteral("毛利率(%)")) {
        if (q_.CanSeeCost) ratio("xsml", "xsje", 100);
        else c.rule = Rule::Mask;
        c.takes = false;
      } else if ((kind == QStringLiteral("应收单据查询") || kind == QStringLiteral("应付单据查询")) && caption == QStringLiteral("超期天数")) {
        c.rule = Rule::Overdue;
        c.takes = false;
      } else if (caption == QStringLiteral("销售比重") || caption == QStringLiteral("毛利比重")) {
        c.rule = Rule::Share;
        c.takes = false;
      } else if (kind == QStringLiteral("资产负债表(平衡表)查询")) {
        c.rule = Rule::BlankNull;  // a side without an item in this row
      }
      columns_.push_back(c);
    }
  }

  QString keyOfRow(int row) const {
    return row >= start_ ? m_->text(pending_[size_t(row - start_)][0]) : q_.StringGrid1->cell(0, row);
  }

  static double numberAt(const ResultRowView& v, int i) { return i < 0 ? 0 : v.at(i).toDouble(); }
  // The cell showing ResultRowView::text of a value, kept as a number where it is one.
  widgets::GridCell cellOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::LongLong) return widgets::GridCell::ofInteger(v.toLongLong());
    if (v.typeId() == QMetaType::Double) return widgets::GridCell::ofPlain(v.toDouble());
    return m_->textCell(v.toString());
  }
  static bool emptyText(const QVariant& v) {
    return !v.isValid() || v.isNull() || (v.typeId() != QMetaType::Double && v.toString().isEmpty());
  }

  void addRow(const ResultRowView& v, bool several) {
    if (customByCategory_ && several && v.text(0).isEmpty()) return;
    int& resultRow = q_.ResultRow;
    if (byCategory_ && rowCount_ == resultRow + 1) ++rowCount_;
    const int gr = resultRow;
    if (gr >= rowCount_) rowCount_ = gr + 1;
    if (size_t(gr - start_) == pending_.size()) {
      const widgets::GridRow* kept = m_->gridRow(gr);
      pending_.push_back(kept ? *kept : widgets::GridRow());
      pending_.back().resize(size_t(cols_));
    }
    widgets::GridRow& out = pending_[size_t(gr - start_)];
    if (fixed_ > 0) out[size_t(fixed_ - 1)] = widgets::GridCell::ofInteger(resultRow);
    for (int i = 0; i < fixed_ - 1; ++i) out[size_t(i)] = cellOf(v.at(i));

    DocType doc = DocType::Other;
    bool repeated = false;
    if (ledger_) {
      if (djtypeField_ >= 0) {
        const QString djtype = v.text(djtypeField_);
        doc = djtype == QStringLiteral("收款单")       ? DocType::Receipt
              : djtype == QStringLiteral("付款单")     ? DocType::Payment
              : djtype == QStringLiteral("销售退货单") ? DocType::SaleReturn
              : djtype == QStringLiteral("进货退货单") ? DocType::PurchaseReturn
                                                       : DocType::Other;
      }
      repeated = gr > 1 && keyOfRow(gr - 1) == v.text(0);
    }
    const bool paying = doc == DocType::Receipt || doc == DocType::Payment;
    int field = fixed_ - 1;
    for (int col = fixed_; col < cols_; ++col) {
      const Column& c = columns_[size_t(col)];
      widgets::GridCell& cell = out[size_t(col)];
      bool takes = true;
      if (c.blankable && repeated) {
        cell = widgets::GridCell();
      } else if (c.zeroForPaying && paying) {
        cell = m_->textCell(QStringLiteral("0"));
      } else if (c.pay != Pay::None && paying) {
        const bool minus = (c.pay == Pay::Receivable && doc == DocType::Receipt) || (c.pay == Pay::Payable && doc == DocType::Payment);
        const QString money = cjmoneyField_ < 0 ? QString() : v.text(cjmoneyField_);
        cell = m_->textCell(minus ? QStringLiteral("-") + money : money);
      } else if ((c.negateOnSaleReturn && doc == DocType::SaleReturn) || (c.negateOnPurchaseReturn && doc == DocType::PurchaseReturn)) {
        cell = m_->textCell(floatText(-v.at(field).toDouble()));
      } else if (c.dropIfEmpty && emptyText(v.at(field))) {
        if (fixed_ > 0) out[size_t(fixed_ - 1)] = widgets::GridCell();
        return;
      } else {
        takes = c.takes;
        switch (c.rule) {
          case Rule::Commission:
            // (sales - target) x rate %, cut, not rounded.
            cell = m_->textCell(
                cutTwo(general((numberAt(v, c.num) - cellNumber(q_.CommissionBase)) * cellNumber(q_.CommissionRate) / 100)));
            break;
          case Rule::DaysUsed:
            cell = m_->textCell(daysSince(c.num < 0 ? QString() : v.text(c.num)));
            break;
          case Rule::Attendance: {
            const auto list = q_.AttendanceCounts.constFind(c.counts);
            const QString id = c.num < 0 ? QString() : v.text(c.num);
            cell = list != q_.AttendanceCounts.cend() && list->contains(id) ? widgets::GridCell::ofInteger(list->value(id)) : widgets::GridCell();
            break;
          }
          case Rule::Category:
            cell = m_->textCell(category_);
            break;
          case Rule::Mask:
            cell = m_->textCell(kMask);
            break;
          case Rule::Ratio: {
            const double d = numberAt(v, c.den);
            const double x = d != 0 ? numberAt(v, c.num) / d * c.scale : 0;
            // The cut general form is the cut text but below 0.00001, which it writes with an exponent.
            cell = x != 0 && std::fabs(x) < 0.00001 ? m_->textCell(cutTwo(general(x))) : widgets::GridCell::ofCut(x);
            break;
          }
          case Rule::Margin: {
            const double retail = numberAt(v, c.num), bought = numberAt(v, c.den);
            cell = m_->textCell(retail != 0 && bought != 0 ? cutTwo(general(retail - bought)) : QStringLiteral("0"));
            break;
          }
          case Rule::Points: {
            // The row's customer bought (khid is the buyer) or introduced the buyer.
            const bool buyer = v.text(points_.customer) == v.text(points_.khid);
            cell = m_->textCell(cutTwo(general(numberAt(v, buyer ? points_.own : points_.introducer))));
            break;
          }
          case Rule::Overdue:
            cell = m_->textCell(daysSince(ysrqField_ < 0 ? QString() : v.text(ysrqField_)));
            break;
          case Rule::Share:
            cell = widgets::GridCell();
            break;
          case Rule::BlankNull:
          case Rule::Value: {
            const FieldKind fk = size_t(field) < fieldKinds_.size() ? fieldKinds_[size_t(field)] : FieldKind::Other;
            const QVariant value = v.at(field);
            if (c.rule == Rule::BlankNull && fk == FieldKind::Float && (!value.isValid() || value.isNull())) cell = widgets::GridCell();
            else if (fk == FieldKind::Float) cell = widgets::GridCell::ofCut(v.at(field).toDouble());
            else if (fk == FieldKind::Integer) cell = widgets::GridCell::ofInteger(v.at(field).toLongLong());
            else cell = cellOf(v.at(field));
            break;
          }
        }
      }
      if (takes) ++field;
    }
    ++resultRow;
  }

  TFquery& q_;
  const QString category_;
  widgets::StringGridModel* m_;
  bool begun_ = false, skip_ = false, matrix_ = false;
  transport::OpenResult kept_;  // the matrix kinds' rows
  int fixed_ = 0, cols_ = 0, rowCount_ = 0, start_ = 1;
  bool ledger_ = false, byCategory_ = false, customByCategory_ = false;
  qsizetype seen_ = 0;
  std::vector<FieldKind> fieldKinds_;
  int djtypeField_ = -1, cjmoneyField_ = -1, ysrqField_ = -1;
  struct {
    int own = -1, introducer = -1, khid = -1, customer = -1;
  } points_;  // 积分变化查询: the fields the points column reads by name
  std::vector<Column> columns_;
  std::vector<widgets::GridRow> pending_;
};

void TFquery::FillResultGrid(const QString& category, const transport::OpenResult& result) {
  ResultFill fill(*this, category);
  fill.add(result, true);
  fill.finish();
}

void TFquery::FillResultGridFrom(const QString& category, const QString& sql, bool clearFirst) {
  ResultFill fill(*this, category);
  ::data->SocketConnection1.open(1, sql, {}, [&](const QList<transport::ResultColumn>& columns, QList<QVariantList>&& rows, bool last) {
    if (clearFirst) {
      clearFirst = false;
      clearGridRows();
      ResultRow = 1;
    }
    fill.add(transport::OpenResult{columns, std::move(rows)}, last);
  });
  fill.finish();
}

void TFquery::setStatusPanels(const QList<QPair<QString, int>>& panels) {
  for (QLabel* l : std::as_const(status_)) delete l;
  status_.clear();
  auto* layout = static_cast<QHBoxLayout*>(StatusBar1->layout());
  int i = 0;
  for (const auto& [text, width] : panels) {
    auto* l = new QLabel(text, StatusBar1);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A panel is never narrower than its text, so a narrow window does not cut a total.
    if (width > 0 && panels.size() > 1) l->setFixedWidth(std::max(width, l->sizeHint().width()));
    layout->insertWidget(i++, l, panels.size() == 1 && width <= 0 ? 1 : 0);
    l->show();
    status_ << l;
  }
}

QStringList TFquery::statusTexts() const {
  QStringList out;
  for (QLabel* l : status_) out << l->text();
  return out;
}

void TFquery::ShowTotals() {
  widgets::StringGrid* g = StringGrid1;
  const QString& kind = QueryKind;
  // Before the window first shows, its layouts have not yet given the status bar the window's width.
  if (!isVisible())
    for (QWidget* w : {static_cast<QWidget*>(this), StatusBar1->parentWidget()})
      if (QLayout* l = w->layout()) {
        l->invalidate();
        l->activate();
      }
  const int W = StatusBar1->width();
  auto column = [g](const QString& caption) {
    int found = -1;
    for (int c = 0; c < g->colCount(); ++c)
      if (g->cell(c, 0) == caption) found = c;
    return found;
  };
  // What the cells show, added up from the values the grid keeps.
  auto sum = [g](int col) { return col < 0 ? 0.0 : g->gridModel()->columnSum(col, kMask); };

  // The order statistics show what is still owed: ordered less arrived (or given), an empty cell 0.
  if (kind == QStringLiteral("进货订单统计") || kind == QStringLiteral("销售订单统计")) {
    const bool purchase = kind == QStringLiteral("进货订单统计");
    const int ordered = column(QStringLiteral("订货数量"));
    const int done = column(purchase ? QStringLiteral("到货数量") : QStringLiteral("给货数量"));
    const int open = column(purchase ? QStringLiteral("未到货数量") : QStringLiteral("未给货数量"));
    const int rowNo = g->fixedCols() - 1;
    if (open < 0 || rowNo < 0) return;
    for (int r = 1; r < g->rowCount(); ++r) {
      if (g->cell(rowNo, r).isEmpty()) continue;
      const double a = ordered < 0 ? 0 : cellNumber(g->cell(ordered, r));
      const double b = done < 0 ? 0 : cellNumber(g->cell(done, r));
      g->setCell(open, r, general(a - b));
    }
    return;
  }

  for (const SumRow& row : kSums) {
    if (!QString::fromUtf8(row.kinds).split(QLatin1Char(',')).contains(kind)) continue;
    const QStringList items = QString::fromUtf8(row.columns).split(QLatin1Char(';'));
    QList<QPair<QString, int>> panels;
    for (int i = 0; i < items.size(); ++i) {
      const QString caption = items.at(i).section(QLatin1Char('='), 0, 0);
      const QString label = items.at(i).section(QLatin1Char('='), 1);
      double s = sum(column(caption));
      if (kind == QStringLiteral("库存查询") && caption == QStringLiteral("库存金额")) s = std::trunc(s * 100) / 100;
      QString text = label + general(s);
      if (!CanSeeCost && row.masked == i) text = QString::fromUtf8(row.maskedText);
      panels.append({text, row.divisor > 0 ? W / row.divisor : 0});
    }
    setStatusPanels(panels);
    return;
  }

  // Counts: the listed rows, or the text messages of each way.
  if (kind == QStringLiteral("消息记录查询") || kind == QStringLiteral("客户备注记录查询")) {
    int n = 0;
    for (int r = 1; r < g->rowCount(); ++r) n += g->cell(0, r).isEmpty() ? 0 : 1;
    setStatusPanels({{(kind == QStringLiteral("消息记录查询") ? QStringLiteral("     消息总数：") : QStringLiteral("     备注记录总数：")) +
                          QString::number(n),
                      0}});
    return;
  }
  if (kind == QStringLiteral("短信收发记录查询")) {
    const QStringList ways{QStringLiteral("手动发送"), QStringLiteral("手动接收"), QStringLiteral("自动发送"), QStringLiteral("自动接收")};
    QList<int> counts(ways.size(), 0);
    int all = 0;
    const int way = column(QStringLiteral("收发方式"));
    for (int r = 1; r < g->rowCount() && way >= 0; ++r)
      if (const qsizetype i = ways.indexOf(g->cell(way, r)); i >= 0) {
        ++counts[i];
        ++all;
      }
    QList<QPair<QString, int>> panels{{QStringLiteral("     合计收发条数：") + QString::number(all), W / 5}};
    for (qsizetype i = 0; i < ways.size(); ++i)
      panels.append({QStringLiteral("     ") + ways.at(i) + QStringLiteral("条数：") + QString::number(counts.at(i)), W / 5});
    setStatusPanels(panels);
    return;
  }
  if (kind == QStringLiteral("职员销售统计") || kind == QStringLiteral("客户销售统计")) {
    const int other = column(QStringLiteral("其它收入")), costs = column(QStringLiteral("费用合计")), made = column(QStringLiteral("本期创利"));
    const int w = (W - 45) / (2 + (other >= 0) + (costs >= 0) + (made >= 0));
    QList<QPair<QString, int>> panels{{QStringLiteral(" 合计"), 40},
                                      {QStringLiteral(" 销售收入：") + general(sum(column(QStringLiteral("销售收入")))), w},
                                      {QStringLiteral(" 销售毛利：") + (CanSeeCost ? general(sum(column(QStringLiteral("销售毛利")))) : kMask), w}};
    if (other >= 0) panels.append({QStringLiteral(" 其它收入：") + general(sum(other)), w});
    if (costs >= 0) panels.append({QStringLiteral(" 费用：") + general(sum(costs)), w});
    if (made >= 0) panels.append({QStringLiteral(" 本期创利：") + (CanSeeCost ? general(sum(made)) : kMask), w});
    setStatusPanels(panels);
    return;
  }

  if (kSharesKinds.contains(kind)) {
    const int amountCol = column(QStringLiteral("销售金额")), profitCol = column(QStringLiteral("销售毛利"));
    const double quantity = sum(column(QStringLiteral("销售数量"))), amount = sum(amountCol);
    const int taxCol = column(QStringLiteral("税额")), untaxedCol = column(QStringLiteral("不含税金额"));
    const double profit = sum(profitCol);
    const int n = 2 + (taxCol >= 0) + (untaxedCol >= 0) + (profitCol >= 0);
    QList<QPair<QString, int>> panels{{QStringLiteral(" 合计数量：") + general(quantity), W / n - 20},
                                      {QStringLiteral(" 合计金额：") + general(amount), W / n}};
    if (taxCol >= 0) panels.append({QStringLiteral(" 总税额：") + general(sum(taxCol)), W / n - 10});
    if (untaxedCol >= 0) panels.append({QStringLiteral(" 总不含税金额：") + general(sum(untaxedCol)), W / n + 30});
    if (profitCol >= 0)
      panels.append({CanSeeCost ? QStringLiteral(" 合计毛利：") + general(profit) : QStringLiteral("     合计毛利：..."), W / n});
    setStatusPanels(panels);
    const int rowNo = g->fixedCols() - 1;
    const int shareCol = column(QStringLiteral("销售比重")), profitShareCol = column(QStringLiteral("毛利比重"));
    auto share = [](double part, double whole) -> QString { return general(std::trunc(part / whole * 10000) / 100) + QLatin1Char('%'); };
    for (int r = 1; r < g->rowCount() && rowNo >= 0; ++r) {
      if (g->cell(rowNo, r).isEmpty()) continue;
      if (shareCol >= 0 && amount != 0 && amountCol >= 0 && !g->cell(amountCol, r).isEmpty())
        g->setCell(shareCol, r, share(cellNumber(g->cell(amountCol, r)), amount));
      if (profitShareCol >= 0) {
        if (!CanSeeCost) g->setCell(profitShareCol, r, kMask);
        else if (profit != 0 && profitCol >= 0 && !g->cell(profitCol, r).isEmpty())
          g->setCell(profitShareCol, r, share(cellNumber(g->cell(profitCol, r)), profit));
      }
    }
    return;
  }

  if (kind == QStringLiteral("销售成本查询")) {
    // Each present column gets a panel; cost and profit are masked without the cost right.
    QList<QPair<QString, QString>> present;
    const QPair<const char*, const char*> items[] = {{"销售金额", " 合计销售额："}, {"销售成本", " 合计成本："}, {"销售毛利", " 合计毛利："}};
    for (const auto& [caption, label] : items) {
      const int col = column(QString::fromUtf8(caption));
      if (col < 0) continue;
      const bool masked = !CanSeeCost && col != column(QStringLiteral("销售金额"));
      present.append({QString::fromUtf8(label), masked ? kMask : general(sum(col))});
    }
    QList<QPair<QString, int>> panels;
    for (const auto& [label, value] : present) panels.append({label + value, W / int(present.size())});
    setStatusPanels(panels);
    return;
  }

  if (kind == QStringLiteral("销售流水帐查询") || kind == QStringLiteral("进货流水帐查询")) {
    const bool sales = kind == QStringLiteral("销售流水帐查询");
    int owing = column(QStringLiteral("应收金额"));
    if (owing < 0) owing = column(QStringLiteral("应付金额"));
    auto panel = [&](const QString& label, int col) { return QPair<QString, int>{col < 0 ? label : label + general(sum(col)), W / 4}; };
    setStatusPanels({panel(QStringLiteral("     金额合计："), column(QStringLiteral("金额"))),
                     panel(QStringLiteral("     成交金额合计："), column(QStringLiteral("成交金额"))),
                     panel(sales ? QStringLiteral("     实收金额合计：") : QStringLiteral("     实付金额合计："), column(QStringLiteral("收付金额"))),
                     panel(sales ? QStringLiteral("     应收金额合计：") : QStringLiteral("     应付金额合计："), owing)});
    return;
  }

  if (isLensKind(kind) && g->colCount() == 27 && g->rowCount() == 123) {
    const bool orders = kind.contains(QStringLiteral("订单"));
    double total = 0, ordered = 0, outstanding = 0;
    auto num = [](const QString& t) { return db::parseNumber(t).value_or(0); };
    if (!orders) {
      for (int r = 1; r <= 121; ++r) {
        double s = 0;
        for (int c = 1; c <= 25; ++c) s += num(g->cell(c, r));
        g->setCell(26, r, general(s));
      }
      for (int c = 1; c <= 25; ++c) {
        double s = 0;
        for (int r = 1; r <= 121; ++r) s += num(g->cell(c, r));
        g->setCell(c, 122, general(s));
        total += s;
      }
      g->setCell(26, 122, general(total));
    } else {
      for (int r = 1; r <= 121; ++r)
        for (int c = 1; c <= 25; ++c) {
          const QStringList parts = g->cell(c, r).split(QLatin1Char('\\'));
          if (parts.size() != 2) continue;
          ordered += num(parts.at(0));
          outstanding += num(parts.at(1));
        }
    }
    QString label = QStringLiteral("     合计库存数量：");
    if (kind.contains(QStringLiteral("销售"))) label = QStringLiteral("     合计销售数量：");
    if (kind.contains(QStringLiteral("进货"))) label = QStringLiteral("     合计进货数量：");
    if (!orders) setStatusPanels({{label + general(total), 0}});
    else
      setStatusPanels({{QStringLiteral("     合计订货数量：") + general(ordered), W / 2},
                       {(kind.contains(QStringLiteral("销售")) ? QStringLiteral("     合计未给货数量：") : QStringLiteral("     合计未到货数量：")) +
                            general(outstanding),
                        W / 2}});
    return;
  }

  if (kind == QStringLiteral("镜架库存查询") && g->colCount() >= 2 && g->rowCount() >= 2) {
    const int lastRow = g->rowCount() - 1, lastCol = g->colCount() - 1;
    double total = 0;
    for (int r = 1; r <= lastRow; ++r)
      for (int c = 1; c <= lastCol; ++c) total += cellNumber(g->cell(c, r));
    g->setCell(lastCol, lastRow, general(total));
    setStatusPanels({{QStringLiteral("     合计数量：") + general(total), 0}});
    for (int r = 1; r < lastRow; ++r) {
      double s = 0;
      for (int c = 1; c < lastCol; ++c) s += cellNumber(g->cell(c, r));
      g->setCell(lastCol, r, s != 0 ? general(s) : QString());
    }
    for (int c = 1; c < lastCol; ++c) {
      double s = 0;
      for (int r = 1; r < lastRow; ++r) s += cellNumber(g->cell(c, r));
      g->setCell(c, lastRow, s != 0 ? general(s) : QString());
    }
  }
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
    if (masked) {
      if (PriceMode == QStringLiteral("调拨价") && g->cell(0, r).isEmpty()) break;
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
    g->setCell(amountCol, r, p && q ? db::formatNumber(std::trunc(*p * *q * 100) / 100) : QString());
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
