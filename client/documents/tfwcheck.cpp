#include "tfwcheck.h"

#include "client/forms/builtcontrols.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfset.h"
#include "client/documents/documentcommands.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/labelprint.h"
#include "client/documents/printdocument.h"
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

TFwcheck* Fwcheck = nullptr;

using namespace documents::entry;

namespace {

const QString kAssembly = QStringLiteral("拆装/生产单录入");
const QString kInspection = QStringLiteral("加工检测单录入");

QString quoted(const QString& s) { return QLatin1Char('\'') + QString(s).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// The f_value of the row name in a settings group, letter case of the name ignored; nullopt when absent.
std::optional<QString> setting(const transport::ClientDataset& rows, const QString& name) {
  for (int r = 0; r < rows.rowCount(); ++r)
    if (sameText(rows.text(r, QStringLiteral("name")), name)) return rows.text(r, QStringLiteral("f_value"));
  return std::nullopt;
}
bool flag(const transport::ClientDataset& rows, const QString& name) { return setting(rows, name).value_or(QString()) == QLatin1String("true"); }
QString flagText(const transport::ClientDataset& rows, const QString& name) { return flag(rows, name) ? QStringLiteral("true") : QStringLiteral("false"); }

void openSettings(transport::ClientDataset& ds, const QString& group) {
  // In id order: the configuration writes the discount rates as numbered rows, rate 1 first.
  ds.open(server(), 2, QStringLiteral("select * from systemset where mkey=") + quoted(group) + QStringLiteral(" order by id"));
}

// General number format, as the grid and the totals show numbers.

QString cut2(const QString& text) { return common::FormatTwoDecimals(text); }


const QStringList kOptionNames = {QStringLiteral("自动打折"), QStringLiteral("打折依据"), QStringLiteral("购买次数积分率"),
                                  QStringLiteral("积分变为零的条件：折扣小于"), QStringLiteral("介绍人的积分比率"),
                                  QStringLiteral("可按介绍人打折"), QStringLiteral("销售时按成交金额积分")};

double toNumber(const QString& text) {
  const auto n = db::parseNumber(text.trimmed());
  if (!n) throw std::invalid_argument(QStringLiteral("'%1'不是有效的数值").arg(text).toStdString());
  return *n;
}

bool isGoodsKind(const QString& kind) {
  static const QStringList kinds = {"进货单录入", "进货退货单录入", "零售单录入", "批发单录入", "销售退货单录入", "拆装/生产单录入",
                                    "同价调拨单录入", "变价调拨单录入", "报损单录入", "报溢单录入", "商品调价单录入", "获赠单录入",
                                    "赠送单录入", "借出单录入", "借出还回单录入", "借转销售单录入", "借进单录入", "借进还出单录入",
                                    "借进转进货单录入", "进货订单录入", "零售订单录入", "销售订单录入"};
  return kinds.contains(kind);
}

// name=value lists: one item per name, the last value written wins.
void setNamedValue(QStringList& list, const QString& name, const QString& value) {
  for (QString& item : list)
    if (item.section(QLatin1Char('='), 0, 0) == name) {
      item = name + QLatin1Char('=') + value;
      return;
    }
  list << name + QLatin1Char('=') + value;
}

}  // namespace

TFwcheck::TFwcheck(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Fwcheck"));
  setWindowTitle(QStringLiteral("单据录入"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(733, 416);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  ScrollBox1 = new QScrollArea(Panel1);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setFrameStyle(QFrame::NoFrame);
  ScrollBox1->setGeometry(5, 5, 617, 372);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("ScrollBox1Content"));
  ScrollBox1->setWidget(content_);
  ScrollBox1->setWidgetResizable(false);

  Notebook1 = new QStackedWidget(Panel1);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  Notebook1->setGeometry(2, 382, 727, 30);
  auto* entry = new QWidget;
  entry->setObjectName(QStringLiteral("录入"));
  auto* view = new QWidget;
  view->setObjectName(QStringLiteral("查看"));
  Notebook1->addWidget(entry);
  Notebook1->addWidget(view);
  auto button = [](QWidget* page, const QString& name, int left, const QString& caption, int width = 77) {
    auto* b = new QPushButton(caption, page);
    b->setObjectName(name);
    b->setGeometry(left, 4, width, 22);
    b->setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
    b->setAutoDefault(false);
    return b;
  };
  SpeedButton1 = button(entry, QStringLiteral("SpeedButton1"), 3, QStringLiteral("存入草稿(&S)"));
  SpeedButton2 = button(entry, QStringLiteral("SpeedButton2"), 80, QStringLiteral("存盘继续(&C)"));
  SpeedButton6 = button(entry, QStringLiteral("SpeedButton6"), 157, QStringLiteral("删除一行(&D)"));
  SpeedButton4 = button(entry, QStringLiteral("SpeedButton4"), 234, QStringLiteral("审核入帐(&A)"));
  BitBtn1 = button(entry, QStringLiteral("BitBtn1"), 344, QStringLiteral("设置(&Z)"));
  BitBtn1->setFocusPolicy(Qt::StrongFocus);  // the Enter rules land on it after the last entry
  SpeedButton3 = button(entry, QStringLiteral("SpeedButton3"), 421, QStringLiteral("打印(&P)"));
  SpeedButton5 = button(entry, QStringLiteral("SpeedButton5"), 498, QStringLiteral("放弃退出(&Q)"));
  SpeedButton12 = button(entry, QStringLiteral("SpeedButton12"), 606, QStringLiteral("打印标签(&X)"));
  SpeedButton13 = button(entry, QStringLiteral("SpeedButton13"), 606, QStringLiteral("录入收款单(&L)"), 91);
  SpeedButton12->hide();
  SpeedButton13->hide();
  SpeedButton7 = button(view, QStringLiteral("SpeedButton7"), 3, QStringLiteral("上一单据(&U)"));
  SpeedButton8 = button(view, QStringLiteral("SpeedButton8"), 80, QStringLiteral("下一单据(&D)"));
  SpeedButton9 = button(view, QStringLiteral("SpeedButton9"), 157, QStringLiteral("红字反冲(&F)"));
  SpeedButton10 = button(view, QStringLiteral("SpeedButton10"), 234, QStringLiteral("打印(&P)"));
  SpeedButton11 = button(view, QStringLiteral("SpeedButton11"), 311, QStringLiteral("退出(&Q)"));

  PopupMenu1 = new QMenu(this);
  N1 = PopupMenu1->addAction(QStringLiteral("单据主表设置"));
  N2 = PopupMenu1->addAction(QStringLiteral("单据细表设置"));
  PopupMenu2 = new QMenu(this);
  N3 = PopupMenu2->addAction(QStringLiteral("删除一行"));
  PopupMenu3 = new QMenu(this);
  N4 = PopupMenu3->addAction(QStringLiteral("生成收款单"));
  N5 = PopupMenu3->addAction(QStringLiteral("生成加工检测单"));
  PopupMenu4 = new QMenu(this);
  N6 = PopupMenu4->addAction(QStringLiteral("普通打印"));
  N7 = PopupMenu4->addAction(QStringLiteral("特殊打印"));
  const QList<QAction*> items = {N1, N2, N3, N4, N5, N6, N7};
  for (int i = 0; i < items.size(); ++i) items[i]->setObjectName(QStringLiteral("N%1").arg(i + 1));

  // Their windows come with the later steps of this window: saving, posting, printing, batch choice,
  // label printing, the layout settings window and the generated documents.
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton6, SpeedButton4, SpeedButton3, SpeedButton12,
                         SpeedButton13, SpeedButton9, SpeedButton10})
    b->setEnabled(false);
  for (QAction* a : {N4, N5, N6, N7}) a->setEnabled(false);

  connect(SpeedButton5, &QPushButton::clicked, this, [this] { close(); });
  connect(SpeedButton11, &QPushButton::clicked, this, [this] { close(); });
  connect(SpeedButton7, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton7Click(); }); });
  connect(SpeedButton8, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton8Click(); }); });
  connect(BitBtn1, &QPushButton::pressed, this, [this] { BitBtn1Press(); });
  connect(N3, &QAction::triggered, this, [this] { N3Click(); });
  connect(SpeedButton6, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton6Click(); }); });
  connect(N1, &QAction::triggered, this, [this] { client::guarded([this] { N1Click(); }); });
  connect(N2, &QAction::triggered, this, [this] { client::guarded([this] { N2Click(); }); });
  wireFollowUps();
  documents::wirePrinting(this);
  documents::wireLabels(this);
}

TFwcheck::~TFwcheck() {
  if (Fwcheck == this) Fwcheck = nullptr;
}

QString TFwcheck::settingsFlag(const QString& group, const QString& name) {
  openSettings(ClientDataSet2, group);
  return flagText(ClientDataSet2, name);
}

int TFwcheck::tagOf(const QWidget* w) { return documents::builtTag(w); }

QWidget* TFwcheck::controlByTag(int ord) const { return documents::builtByTag(built_, ord); }

QWidget* TFwcheck::builtControl(const QString& name) const { return documents::builtByName(built_, name); }

widgets::StringGrid* TFwcheck::grid() const {
  return qobject_cast<widgets::StringGrid*>(builtControl(WriteName == kAssembly ? QStringLiteral("mystringgrid1") : QStringLiteral("mystringgrid")));
}

QWidget* TFwcheck::add(QWidget* w, int tag, const QString& name) { return documents::addBuilt(built_, content_, w, tag, name); }

void TFwcheck::ClearBuilt() { documents::dropBuilt(built_, this); }

void TFwcheck::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  client::guarded([this] { FormShow(); });
}

int TFwcheck::exec() {
  // Without head items the window would show nothing, and a save in 修改 would store the lines as none.
  if (!documents::isOpenableKind(documents::writesetPath(client::sessionRoot()), WriteName)) {
    ui::information(QStringLiteral("此类单据的录入格式尚未提供。"), parentWidget());
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void TFwcheck::readSettings() {
  openSettings(ClientDataSet2, QStringLiteral("其它配置"));
  LargeFont = flag(ClientDataSet2, QStringLiteral("操作界面使用大字体")) ? QStringLiteral("true") : QString();
  TrackCustomerPrices = flagText(ClientDataSet2, QStringLiteral("启用客户价格跟踪"));
  FillLastPurchasePrice = flag(ClientDataSet2, QStringLiteral("录入进货单时不自动弹出商品的最近进价")) ? QStringLiteral("false") : QStringLiteral("true");
  TwoDecimals = flagText(ClientDataSet2, QStringLiteral("单据中的数值保留小数后两位"));
  QFont f = content_->font();
  f.setPixelSize(LargeFont == QLatin1String("true") ? 16 : 12);
  content_->setFont(f);
  openSettings(ClientDataSet2, QStringLiteral("单据打印配置"));
  SaveBeforePrint = flag(ClientDataSet2, QStringLiteral("打印单据时先保存单据"));
  GroupWholesaleLines = WriteName == kWholesale && flag(ClientDataSet2, QStringLiteral("批发单打印时将商品按品名和价格进行统计"));
}

void TFwcheck::FormShow() {
  wname0_ = WriteName;
  const QString kind = WriteName;
  const bool view = DoType == QStringLiteral("查看");
  // 1.1 - 1.2
  LinePointRates.clear();
  LineDiscountable.clear();
  SpeedButton12->setVisible(kind == QStringLiteral("进货单录入"));
  const bool receiptButton = kind == QStringLiteral("零售订单录入") || kind == QStringLiteral("销售订单录入") || kind == kRetail;
  SpeedButton13->setVisible(receiptButton);
  if (kind == kRetail) SpeedButton13->setText(QStringLiteral("生成单据(&M)"));
  SpeedButton6->setEnabled(kind != kInspection);
  // 1.3 - 1.4
  readSettings();
  // 1.5: the window as wide as the screen allows.
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
  const int width = screen.width() >= 800 ? 780 : screen.width() - 10;
  setFixedWidth(width);
  Panel1->setGeometry(0, 0, width, height());
  ScrollBox1->setGeometry(5, 5, Panel1->width() - 10, ScrollBox1->height());
  Notebook1->setGeometry(2, Notebook1->y(), width - 4, 30);
  ScrollBox1->verticalScrollBar()->setValue(0);
  // 1.6
  MemberDiscount = 0;
  LastRow = LastCol = 1;
  QtyCol = PriceCol = RetailPriceCol = AmountCol = DebitCol = StockCol = PointsCol = CreditCol = TaxRateCol = TaxCol =
      DiscountCol = DiscountedPriceCol = UntaxedPriceCol = UntaxedAmountCol = 0;
  const QString writeset = documents::writesetPath(client::sessionRoot());
  // 1.7
  if (kind == kRetail) {
    openSettings(ClientDataSet2, QStringLiteral("单据打印配置"));
    if (flag(ClientDataSet2, QStringLiteral("零售单打印后审核入帐"))) PostAfterPrint = true;
    if (flag(ClientDataSet2, QStringLiteral("零售单打印时直接打印"))) PrintDirectly = true;
    ChoosePrintType = flag(ClientDataSet2, QStringLiteral("零售单打印时可选择打印类型"));
    if (!view) {
      openSettings(ClientDataSet2, QStringLiteral("短信配置"));
      SmsAfterPosting = flag(ClientDataSet2, QStringLiteral("零售单审核后是否自动发送"));
    }
    openSettings(ClientDataSet2, QStringLiteral("其它配置"));
    if (!view && flag(ClientDataSet2, QStringLiteral("模仿超市收银"))) CashierMode = true;
    const std::pair<const char*, const char*> locks[] = {{"price", "零售单中的价格不可以修改"},
                                                         {"jf", "零售单中的积分不可以修改"},
                                                         {"zk", "零售单中的折扣不可以修改"},
                                                         {"je", "零售单中的折扣不可以修改"}};
    for (const auto& [efname, name] : locks)
      documents::setLineReadOnly(writeset, kind, QString::fromLatin1(efname), flag(ClientDataSet2, QString::fromUtf8(name)));
  }
  // 1.8
  if (kind == kWholesale) {
    openSettings(ClientDataSet2, QStringLiteral("单据打印配置"));
    if (flag(ClientDataSet2, QStringLiteral("批发单打印后审核入帐"))) PostAfterPrint = true;
    if (flag(ClientDataSet2, QStringLiteral("批发单打印时直接打印"))) PrintDirectly = true;
  }
  if ((kind == kWholesale || kind == QStringLiteral("销售退货单录入")) && !view &&
      settingsFlag(QStringLiteral("其它配置"), QStringLiteral("模仿超市收银")) == QLatin1String("true"))
    ScannerMode = true;
  // 1.9
  static const QStringList batchKinds = {"进货单录入", "进货订单录入", "销售订单录入", "零售订单录入", "进货退货单录入",
                                         "零售单录入", "批发单录入", "同价调拨单录入", "变价调拨单录入", "销售退货单录入"};
  SpeedButton6->setText(batchKinds.contains(kind) ? QStringLiteral("批量选择(&B)") : QStringLiteral("删除一行(&D)"));
  // 1.10: quantities delivered against an order.
  if (kind == QStringLiteral("进货订单录入") || kind == QStringLiteral("销售订单录入") || kind == QStringLiteral("零售订单录入")) {
    documents::setLineReadOnly(writeset, kind, QStringLiteral("sfnumber"), DoType != QStringLiteral("修改"));
    if (DoType == QStringLiteral("添加") || DoType == QStringLiteral("修改"))
      documents::setLineReadOnly(writeset, kind, QStringLiteral("sfnumberhj"), true);
  }
  // 1.11
  openSettings(ClientDataSet2, QStringLiteral("打折配置"));
  PointsDiscountFloor = db::parseNumber(setting(ClientDataSet2, QStringLiteral("积分变为零的条件：折扣小于")).value_or(QString()).trimmed()).value_or(0);
  // 1.12
  BuildLayout();
  // 1.13
  move(x(), (screen.height() - frameGeometry().height()) / 2 + screen.top());
  // 1.14
  QString caption = windowTitle();
  const QString runner = Qmcheck.text(QStringLiteral("runner"));
  caption += QStringLiteral(" 【操作员：") + (runner.isEmpty() ? client::sessionUserName() : runner) + QStringLiteral("   ") +
             Qmcheck.text(QStringLiteral("ldsj")) + QStringLiteral("】");
  // 1.15
  QPalette pal = content_->palette();
  pal.setColor(QPalette::WindowText, Qmcheck.text(QStringLiteral("ifrollback")) == QLatin1String("true") ? Qt::red : Qt::black);
  content_->setPalette(pal);
  // 1.16
  if (!view) {
    static const QStringList batchHint = {"进货单录入", "进货订单录入", "销售订单录入", "零售订单录入", "进货退货单录入", "零售单录入", "批发单录入"};
    if (CashierMode)
      caption += QStringLiteral("       【提示：您可以用扫描枪扫出商品，按“+”号键后输入收款金额。】");
    else if (batchHint.contains(kind))
      caption += QStringLiteral("       【提示：可点击“批量选择”按纽对镜片/隐形眼镜进行批量选择。】");
    else if (kind != kInspection)
      caption += QStringLiteral("       【提示：在细表中的某一行上点击鼠标右键可进行删除一行的操作。】");
  }
  setWindowTitle(caption);
  // 1.17 - 1.18
  if (view) lockForView();
  Notebook1->setCurrentIndex(view ? 1 : 0);
  // 1.19: orders and templates are not posted from here (posting is disabled until it lands anyway).
  if (WriteName.contains(QStringLiteral("订单"))) SpeedButton4->setEnabled(false);
  if (Qmcheck.text(QStringLiteral("djtype")).contains(QStringLiteral("模板"))) {
    for (QPushButton* b : {SpeedButton4, SpeedButton2, SpeedButton3, BitBtn1}) b->setEnabled(false);
  }
  // 1.20
  GridWidthAtShow = grid() ? grid()->colWidthSum() : 0;
}

void TFwcheck::lockForView() {
  for (QWidget* w : std::as_const(built_)) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(true);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setReadOnly(true);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
      c->setEditable(false);
      c->setEnabled(false);
    } else if (auto* g = qobject_cast<widgets::StringGrid*>(w)) g->setEditing(false);
    else if (auto* d = qobject_cast<client::DateButton*>(w)) d->setEnabled(false);
  }
}

// --- load (the first steps of the build) ---

void TFwcheck::loadDocument() {
  const QString writeset = documents::writesetPath(client::sessionRoot());
  // 1. settings
  openSettings(ClientDataSet2, QStringLiteral("其它配置"));
  NumberLocked = flagText(ClientDataSet2, QStringLiteral("单据编号不可以修改"));
  StoreLocked = flagText(ClientDataSet2, QStringLiteral("单据中的分店仓库不可以修改"));
  RetailDateLocked = flagText(ClientDataSet2, QStringLiteral("零售单中的日期不可以修改"));
  // 2. tables
  {
    const documents::EntryLayout tables(writeset, WriteName);
    HeadTable = tables.headTable;
    LineTable = tables.lineTable;
  }
  auto loadStored = [this](bool replaceKind) {
    ClientDataSet1.open(server(), 1, QStringLiteral("select * from ") + HeadTable + QStringLiteral(" where id=?"), {DocId});
    if (replaceKind && ClientDataSet1.rowCount() > 0) {
      WriteName = ClientDataSet1.text(0, QStringLiteral("djtype")) + QStringLiteral("录入");
      const documents::EntryLayout tables(documents::writesetPath(client::sessionRoot()), WriteName);
      HeadTable = tables.headTable;
      LineTable = tables.lineTable;
    }
    Qmcheck.open(server(), HeadTable);
    if (ClientDataSet1.rowCount() > 0) Qmcheck.copyFrom(ClientDataSet1, 0);
    ClientDataSet5.open(server(), 1, QStringLiteral("select * from ") + LineTable + QStringLiteral(" where checkid=?"), {DocId});
    const bool goods = isGoodsKind(WriteName);
    ClientDataSet3.open(server(), 3,
                        goods ? QStringLiteral("select * from goods where id in (select goodsid from detailcheck where checkid=?)")
                              : QStringLiteral("select * from subject where id in (select subjectid from detailcheck where checkid=?)"),
                        {DocId});
  };
  ClientDataSet5 = transport::ClientDataset();
  ClientDataSet6 = transport::ClientDataset();
  // 3. view
  if (DoType == QStringLiteral("查看")) loadStored(true);
  // 4. caption
  setWindowTitle(WriteName == QStringLiteral("销售订单录入") ? QStringLiteral("批发订单") : WriteName.left(WriteName.size() - 2));
  // 5. layout items
  Layout = std::make_unique<documents::EntryLayout>(writeset, WriteName);
  // 6. counters
  openSettings(ClientDataSet2, QStringLiteral("自动编号配置"));
  const auto counter = [this](const QString& name) {
    return db::parseInteger(setting(ClientDataSet2, name).value_or(QString()).trimmed()).value_or(0);
  };
  DocNumberCounter = counter(QStringLiteral("单据自动编号当前号码"));
  CustomerNumberCounter = counter(QStringLiteral("零售客户自动编号当前号码"));
  AutoNumber = AutoCustomerNumber = false;
  // 7. new-document defaults
  if (DoType == QStringLiteral("添加")) {
    const auto last = server().open(2, QStringLiteral("select * from systemset where mkey='标识' and name='maincheck'"));
    const qint64 lastId = last.rows.isEmpty() ? 0 : db::valueInteger(last.rows.at(0).value(transport::ClientDataset(last).columnIndex(QStringLiteral("f_value"))));
    ClientDataSet1.open(server(), 1, QStringLiteral("select * from ") + HeadTable + QStringLiteral(" where id=?"), {lastId});
    Qmcheck.open(server(), HeadTable);
    const auto padded = [](qint64 n) { return QString::number(n).rightJustified(6, QLatin1Char('0')); };
    for (const documents::LayoutItem& item : Layout->headItems) {
      const QStringList parts = item.lookup();
      const QString def = item.def;
      if (def == QStringLiteral("上一次的值")) {
        const QString column = parts.isEmpty() ? item.efname : parts.at(1);
        Qmcheck.setValue(column, ClientDataSet1.rowCount() > 0 ? ClientDataSet1.value(0, column) : QVariant());
      } else if (def == QStringLiteral("当前日期") && (sameText(item.efname, "rq") || sameText(item.efname, "qjrq"))) {
        Qmcheck.setValue(item.efname, client::sessionWorkDate());
      } else if (def == QStringLiteral("自动编号") && sameText(item.efname, "number")) {
        AutoNumber = true;
        AutoNumberText = setting(ClientDataSet2, QStringLiteral("单据自动编号前缀")).value_or(QString()) + padded(DocNumberCounter + 1);
        Qmcheck.setValue(QStringLiteral("number"), AutoNumberText);
      } else if (def == QStringLiteral("自动编号") && sameText(item.efname, "number,customerid,id") && WriteName == kRetail) {
        AutoCustomerNumber = true;
        NewCustomerNumber = setting(ClientDataSet2, QStringLiteral("零售客户自动编号前缀")).value_or(QString()) + padded(CustomerNumberCounter + 1);
      } else if (def == QStringLiteral("操作员")) {
        if (parts.isEmpty()) continue;
        ClientDataSet4.open(server(), 3, QStringLiteral("select * from employee where name=?"), {client::sessionUserName()});
        if (ClientDataSet4.rowCount() > 0) Qmcheck.setValue(parts.at(1), ClientDataSet4.value(0, QStringLiteral("id")));
      } else if (def == QStringLiteral("自动编号") || def == QStringLiteral("当前日期")) {
        continue;  // keywords elsewhere than on their columns give nothing
      } else if (!def.isEmpty()) {
        if (parts.isEmpty()) {
          Qmcheck.setText(item.efname, def);
          continue;
        }
        ClientDataSet4.open(server(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(0) + QStringLiteral("=?"), {def});
        if (ClientDataSet4.rowCount() > 0) Qmcheck.setValue(parts.at(1), ClientDataSet4.value(0, parts.at(2)));
      }
    }
  }
  // 8. presets
  if (PresetValues && (WriteName == QStringLiteral("收款单录入") || WriteName == kRetail)) {
    const auto value = [this](const QString& name) {
      for (const QString& item : *PresetValues)
        if (sameText(item.section(QLatin1Char('='), 0, 0), name)) return item.section(QLatin1Char('='), 1);
      return QString();
    };
    const QString customer = value(QStringLiteral("customerid")), agent = value(QStringLiteral("agentid"));
    if (!customer.isEmpty()) {
      ClientDataSet4.open(server(), 3, QStringLiteral("select * from customer where id=?"), {customer.toLongLong()});
      if (ClientDataSet4.rowCount() > 0) {
        Qmcheck.setText(QStringLiteral("customerid"), customer);
        CopyCustomerToHead(ClientDataSet4, 0, true);
      }
    }
    if (!agent.isEmpty()) Qmcheck.setText(QStringLiteral("agentid"), agent);
    PresetValues.reset();
    CustomerPreset = QStringLiteral("ok");
  } else if (PresetValues && WriteName == kInspection) {
    const QString linked = [this] {
      for (const QString& item : *PresetValues)
        if (sameText(item.section(QLatin1Char('='), 0, 0), QStringLiteral("djid"))) return item.section(QLatin1Char('='), 1);
      return QString();
    }();
    if (!linked.isEmpty()) {
      ClientDataSet4.open(server(), 3, QStringLiteral("select * from maincheck where id=?"), {linked.toLongLong()});
      if (ClientDataSet4.rowCount() > 0) {
        Qmcheck.setValue(QStringLiteral("pjdid"), ClientDataSet4.value(0, QStringLiteral("id")));
        Qmcheck.setValue(QStringLiteral("jgsid"), db::valueInteger(ClientDataSet4.value(0, QStringLiteral("jgsid"))));
        Qmcheck.setValue(QStringLiteral("jyyid"), db::valueInteger(ClientDataSet4.value(0, QStringLiteral("jyyid"))));
        for (const char* c : {"ABC74", "ABC75", "ABC76", "ABC77", "ABC78", "ABC79", "ABC82", "ABC83", "ABC84", "ABC85",
                              "radd", "ztj", "ABC142", "ABC143", "ABC144", "ABC145"})
          Qmcheck.setValue(QString::fromLatin1(c), ClientDataSet4.text(0, QString::fromLatin1(c)));
      }
    }
    PresetValues.reset();
  }
  // 9. edit
  if (DoType == QStringLiteral("修改")) {
    loadStored(false);
    if (Layout->lineByEfname(QStringLiteral("kcsl"))) {
      QString store;
      if (WriteName == QStringLiteral("进货订单录入") || WriteName == QStringLiteral("进货单录入")) store = QStringLiteral("jhstoreid");
      if (WriteName == QStringLiteral("销售订单录入") || WriteName == kWholesale) store = QStringLiteral("chstoreid");
      if (!store.isEmpty())
        ClientDataSet6.open(server(), 3,
                            QStringLiteral("select * from storegoods where storeid=(select ") + store +
                                QStringLiteral(" from maincheck where id=?) and goodsid in (select goodsid from detailcheck where checkid=?)"),
                            {DocId, DocId});
    }
  }
}

// --- the builder ---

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
        auto* b = new QToolButton;
        add(b, item.ord);
        b->setText(QStringLiteral("…"));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(right, y - 4, 30, 20);
        right = b->geometry().right() + 1;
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
      if (!readOnly || !above) {
        auto* b = new QToolButton;
        add(b, item.ord);
        b->setText(QStringLiteral("…"));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(right, y - 4, 30, 20);
        b->setEnabled(!locked);
        right = b->geometry().right() + 1;
      }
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
  int col = 2;
  for (const documents::LayoutItem& item : items) {
    if (skipped(item)) {
      columnOf << -1;
      continue;
    }
    columnOf << col;
    g->setCell(col, 0, item.cfname);
    g->setColWidth(col, item.width);
    g->setColumnEditable(col, !item.isReadOnly());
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
      if (QWidget* g = builtControl(QStringLiteral("mystringgrid"))) g->setFocus();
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

// --- the window's own operations ---

void TFwcheck::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFwcheck::eventFilter(QObject* watched, QEvent* event) {
  if (handlerEvent(watched, event)) return true;
  return QDialog::eventFilter(watched, event);
}

void TFwcheck::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TFwcheck::done(int result) {
  if (!closing_) {
    closing_ = true;
    FormClose();
  }
  QDialog::done(result);
}

void TFwcheck::FormClose() {
  widgets::StringGrid* g = grid();
  if (!g || !Layout) return;
  if (g->colWidthSum() == GridWidthAtShow) return;
  QList<QPair<QString, int>> widths;
  for (int c = 2; c < g->colCount(); ++c) widths << qMakePair(g->cell(c, 0), g->colWidth(c));
  documents::storeLineWidths(documents::writesetPath(client::sessionRoot()), WriteName, widths);
  GridWidthAtShow = g->colWidthSum();
}

void TFwcheck::BitBtn1Press() {
  if (client::sessionRefuses(QStringLiteral("单据录入设置权限"), true)) return;
  if (built_.isEmpty()) return;
  PopupMenu1->popup(BitBtn1->mapToGlobal(QPoint(0, BitBtn1->height())));
}

namespace {
// The layout chooser on one part of the kind; true when it saved a new choice.
bool chooseLayoutItems(QWidget* parent, const QString& wname, const QString& part) {
  TFset set(parent);
  set.SetKind = QStringLiteral("录入");
  set.LayoutName = wname;
  set.WritesetPart = part;
  set.exec();
  return set.Saved;
}
}  // namespace

void TFwcheck::N1Click() {
  if (!chooseLayoutItems(this, WriteName, QStringLiteral("主表"))) return;
  rebuildCentred();
}

void TFwcheck::N2Click() {
  if (!chooseLayoutItems(this, WriteName, QStringLiteral("细表"))) return;
  rebuildCentred();
}

void TFwcheck::rebuildCentred() {
  ClearBuilt();
  FormShow();
  const QRect screen = (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->geometry();
  move(screen.left() + (screen.width() - frameGeometry().width()) / 2, screen.top() + (screen.height() - frameGeometry().height()) / 2);
}

void TFwcheck::N3Click() {
  if (built_.isEmpty()) return;
  if (!ui::confirm(QStringLiteral("当前行被删除后将不可恢复，是否真的删除？"), this)) return;
  auto* g = qobject_cast<widgets::StringGrid*>(QApplication::focusWidget());
  if (!g) g = qobject_cast<widgets::StringGrid*>(QApplication::focusWidget() ? QApplication::focusWidget()->parentWidget() : nullptr);
  if (!g) return;
  const int row = g->row();
  if (row < 1) return;
  for (int c = 0; c < g->colCount(); ++c)
    if (c != 1) g->setCell(c, row, QString());
}

void TFwcheck::SpeedButton7Click() {
  Panel1->setFocus();
  if (built_.isEmpty()) return;
  // The nearest posted document before this one; ids of deleted drafts are passed over.
  ClientDataSet1.open(server(), 1,
                      QStringLiteral("select id,djtype from maincheck where ifcheck='true' and id<? order by id desc limit 1"), {DocId});
  if (ClientDataSet1.rowCount() == 0) return;
  showNeighbour(ClientDataSet1.text(0, QStringLiteral("id")).toLongLong(), ClientDataSet1.text(0, QStringLiteral("djtype")));
}

void TFwcheck::SpeedButton8Click() {
  Panel1->setFocus();
  if (built_.isEmpty()) return;
  // The nearest posted document after this one: an id without a row (a deleted draft) does not end
  // the search, only the end of the table does.
  ClientDataSet1.open(server(), 1,
                      QStringLiteral("select id,djtype from maincheck where ifcheck='true' and id>? order by id limit 1"), {DocId});
  if (ClientDataSet1.rowCount() == 0) return;
  showNeighbour(ClientDataSet1.text(0, QStringLiteral("id")).toLongLong(), ClientDataSet1.text(0, QStringLiteral("djtype")));
}

void TFwcheck::showNeighbour(qint64 id, const QString& type) {
  if (client::sessionRefuses(documentRight(type, QStringLiteral("录入")), true)) return;
  ClearBuilt();
  DocId = id;
  WriteName = wname0_;
  FormShow();
}

// --- customer data ---

void TFwcheck::ComputeMemberDiscount(double points, const QString& level) {
  MemberLevel = level;
  const transport::ClientDataset& rows = ClientDataSet2;
  if (!flag(rows, QStringLiteral("自动打折"))) return;
  const auto basis = setting(rows, QStringLiteral("打折依据"));
  if (!basis) return;
  auto isRate = [&rows](int r) {
    if (rows.text(r, QStringLiteral("mkey")) != QStringLiteral("打折配置")) return false;
    const QString name = rows.text(r, QStringLiteral("name"));
    for (const QString& o : kOptionNames)
      if (sameText(o, name)) return false;
    return true;
  };
  if (*basis != QStringLiteral("按会员级别打折")) {
    MemberDiscount = 1;
    double best = 0;
    for (int r = 0; r < rows.rowCount(); ++r) {
      if (!isRate(r)) continue;
      const double threshold = toNumber(rows.text(r, QStringLiteral("name")));
      if (threshold <= points && threshold > best) {
        best = threshold;
        MemberDiscount = toNumber(rows.text(r, QStringLiteral("f_value")));
      }
    }
    return;
  }
  MemberDiscount = 1;
  static const QStringList levels = {"一级会员", "二级会员", "三级会员", "四级会员", "五级会员", "六级会员", "七级会员"};
  int n = int(levels.indexOf(level)) + 1;
  for (int r = 0; r < rows.rowCount() && n > 0; ++r) {
    if (!isRate(r)) continue;
    MemberDiscount = toNumber(rows.text(r, QStringLiteral("f_value")));
    --n;
  }
}

void TFwcheck::CopyCustomerToHead(const transport::ClientDataset& c, int row, bool full) {
  QList<std::pair<QString, QString>> copy;
  for (int i = 72; i <= 85; ++i) copy.append({QStringLiteral("ABC%1").arg(i), QStringLiteral("ABC%1").arg(i)});
  for (const char* n : {"radd", "lpjgd", "rpjgd", "ztj", "yt", "ABC142", "ABC143", "ABC144", "ABC145"})
    copy.append({QString::fromLatin1(n), QString::fromLatin1(n)});
  copy.append({{"lxphone", "khdh"}, {"bp", "khsj"}, {"Birthday", "khsr"}, {"fcrq", "fcrq"}});
  if (full)
    for (const char* n : {"bj", "zxyd", "jc", "cc"}) copy.append({QString::fromLatin1(n), QString::fromLatin1(n)});
  copy.append({{"sex", "khxb"}, {"txaddress", "khdz"}, {"class", "khlb"}, {"hykh", "hykh"}, {"nl", "khnl"},
               {"lxj", "lxj"}, {"rxj", "rxj"}, {"jytj", "jytj"}, {"Business", "khzy"}, {"Whycome", "khldyy"}, {"nlsr", "nlsr"}});
  for (const auto& [from, to] : copy) {
    if (c.columnIndex(from) < 0) throw documents::NoSuchColumn(from);
    Qmcheck.setText(to, c.text(row, from));
  }
}

void TFwcheck::ShowCustomerFigures(const transport::ClientDataset& c, int row, const QStringList& captions) {
  static const QList<std::pair<QString, QString>> columns = {
      {"客户编号", "number"}, {"客户全名", "name"}, {"往来客商", "name"}, {"客商全名", "name"},
      {"积分", "jf"},         {"会员级别", "hyjb"}, {"消费金额", "xfmoney"}, {"购买次数", "gmcs"}};
  for (int i = 0; i + 1 < built_.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(built_.at(i));
    if (!label || !captions.contains(label->text())) continue;
    for (const auto& [caption, column] : columns)
      if (caption == label->text()) {
        QWidget* next = built_.at(i + 1);
        if (auto* e = qobject_cast<QLineEdit*>(next)) e->setText(c.text(row, column));
        else if (auto* l = qobject_cast<QLabel*>(next)) l->setText(c.text(row, column));
      }
  }
}

void TFwcheck::WarnReceivableLimit(const transport::ClientDataset& c, int row) {
  if (WriteName != kWholesale) return;
  const double balance = db::valueReal(Qmcheck.value(QStringLiteral("cjmoney"))) + db::valueReal(c.value(row, QStringLiteral("ysmoney"))) -
                         db::valueReal(Qmcheck.value(QStringLiteral("sfmoney")));
  const double limit = db::valueReal(c.value(row, QStringLiteral("Ysuplimit")));
  if (balance > limit && limit > 0) ui::information(QStringLiteral("请注意，此客户的应收款已经超过其应收上限了。"), this);
}
