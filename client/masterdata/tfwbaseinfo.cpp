#include "tfwbaseinfo.h"

#include "client/masterdata/gridrows.h"
#include "client/session/connection.h"
#include "client/forms/builtcontrols.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "common/autonumbers.h"
#include "common/fonts.h"
#include "common/settings.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTime>
#include <QToolButton>

TFwbaseinfo* Fwbaseinfo = nullptr;
std::optional<QSize> TFwbaseinfo::ScreenSize;
std::function<void(qint64)> TFwbaseinfo::ReloadRowInList;
std::function<QString(QWidget*)> TFwbaseinfo::ChoosePictureFile = [](QWidget* parent) {
  return ui::openFileName(parent, QString(), QStringLiteral("All(*.bmp)"));
};

namespace {

const int kEditHeight = 20;
// The caption bar and frame that the window's outer height has beyond its client area.
const int kFrameHeight = 26;
const int kFrameWidth = 6;

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString textOf(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* m = qobject_cast<const QPlainTextEdit*>(w)) return m->toPlainText();
  return QString();
}

// The f_value of a settings row found by name without regard to case; nullopt when absent.
std::optional<QString> setting(const transport::ClientDataset& rows, const QString& name) {
  for (int r = 0; r < rows.rowCount(); ++r)
    if (sameText(rows.text(r, QStringLiteral("name")), name)) return rows.text(r, QStringLiteral("f_value"));
  return std::nullopt;
}
transport::ClientDataset settingsGroup(const QString& group) {
  transport::ClientDataset rows;
  rows.open(client::connection(), 2, QStringLiteral("select * from systemset where mkey=?"), {group});
  return rows;
}

const QStringList kCustomerKinds = {QStringLiteral("零售客户录入"), QStringLiteral("批发客户录入"), QStringLiteral("供货商录入")};
const QStringList kGoodsKinds = {QStringLiteral("商品录入"),   QStringLiteral("镜片录入"),     QStringLiteral("镜架录入"),
                                 QStringLiteral("设备录入"),   QStringLiteral("隐形眼镜录入"), QStringLiteral("其它商品录入")};
const QStringList kComposedNameKinds = {QStringLiteral("镜片录入"), QStringLiteral("镜架录入"), QStringLiteral("隐形眼镜录入"),
                                        QStringLiteral("其它商品录入"), QStringLiteral("设备录入")};
const QStringList kPowerCaptions = {QStringLiteral("球镜(左)"), QStringLiteral("球镜(右)"), QStringLiteral("柱镜(左)"),
                                    QStringLiteral("柱镜(右)")};

enum class Control { None, TypedEdit, Memo, Picture, Combo, PickedEdit, DateEdit, LookupEdit };

Control controlOf(const forms::LayoutItem& item) {
  const QString& o = item.wobject;
  if (item.typed()) {
    if (o == QLatin1String("dbedit")) return Control::TypedEdit;
    if (o == QLatin1String("dbmemo")) return Control::Memo;
    if (o == QLatin1String("dbimage")) return Control::Picture;
    if (o == QLatin1String("dbcombobox")) return Control::Combo;
  } else if (item.chosen()) {
    if (o == QLatin1String("dbedit"))
      return item.xzname == QStringLiteral("日期选择") ? Control::DateEdit : Control::PickedEdit;
    if (o == QLatin1String("edit")) return Control::LookupEdit;
  }
  return Control::None;
}

}  // namespace

namespace {
// The windows alive, oldest first: the shared reference names the newest, and freeing one puts
// back the one opened before it, whatever order they go in.
QList<TFwbaseinfo*>& openWindows() {
  static QList<TFwbaseinfo*> windows;
  return windows;
}
}  // namespace

TFwbaseinfo::TFwbaseinfo(QWidget* parent) : QDialog(parent) {
  openWindows().append(this);
  Fwbaseinfo = this;
  setObjectName(QStringLiteral("Fwbaseinfo"));
  setWindowTitle(QStringLiteral("基本信息录入"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  QFont f(common::substituteFontFamily(QStringLiteral("宋体")));
  f.setPixelSize(12);
  setFont(f);
  resize(778, 396);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 778, 396);
  ScrollBox1 = new QScrollArea(Panel1);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  ScrollBox1->setFrameStyle(QFrame::NoFrame);  // the field area's height is its rows' height
  ScrollBox1->setGeometry(5, 5, 607, 356);
  ScrollBox1->setWidgetResizable(false);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("ScrollBox1Content"));
  ScrollBox1->setWidget(content_);

  auto button = [this](const QString& name, const QString& caption, int left) {
    auto* b = new QPushButton(caption, Panel1);
    b->setObjectName(name);
    b->setGeometry(left, 368, 79, 22);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
  };
  SpeedButton1 = button(QStringLiteral("SpeedButton1"), QStringLiteral("存盘退出(&S)"), 5);
  SpeedButton2 = button(QStringLiteral("SpeedButton2"), QStringLiteral("存盘继续(&C)"), 84);
  SpeedButton3 = button(QStringLiteral("SpeedButton3"), QStringLiteral("打印(&P)"), 163);
  SpeedButton4 = button(QStringLiteral("SpeedButton4"), QStringLiteral("放弃退出(&Q)"), 242);
  SpeedButton9 = button(QStringLiteral("SpeedButton9"), QStringLiteral("发送短信(&F)"), 370);
  SpeedButton5 = button(QStringLiteral("SpeedButton5"), QStringLiteral("批量录入(&B)"), 449);
  SpeedButton7 = button(QStringLiteral("SpeedButton7"), QStringLiteral("其它记录(&X)"), 528);
  SpeedButton6 = button(QStringLiteral("SpeedButton6"), QStringLiteral("业务开单(&W)"), 607);
  SpeedButton8 = button(QStringLiteral("SpeedButton8"), QStringLiteral("病历记录(&B)"), 686);
  for (QPushButton* b : {SpeedButton9, SpeedButton5, SpeedButton7, SpeedButton6, SpeedButton8}) b->hide();
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton2Click(); }); });
  connect(SpeedButton4, &QPushButton::clicked, this, [this] { reject(); });
  connect(SpeedButton5, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton5Click(); }); });
  wireRelated();
}

TFwbaseinfo::~TFwbaseinfo() {
  openWindows().removeOne(this);
  Fwbaseinfo = openWindows().isEmpty() ? nullptr : openWindows().last();
}

int TFwbaseinfo::tagOf(const QWidget* w) { return forms::builtTag(w); }

QWidget* TFwbaseinfo::controlByTag(int ord) const { return forms::builtByTag(built_, ord); }

QWidget* TFwbaseinfo::builtControl(const QString& name) const { return forms::builtByName(built_, name); }

const forms::LayoutItem* TFwbaseinfo::fieldByOrd(int ord) const {
  for (const forms::LayoutItem& item : Fields)
    if (item.ord == ord) return &item;
  return nullptr;
}

QString TFwbaseinfo::NumberGroupOf(const QString& kind) {
  if (kCustomerKinds.contains(kind)) return kind.left(kind.size() - 2);
  if (kGoodsKinds.contains(kind) || kind == QStringLiteral("服务项目录入")) return QStringLiteral("商品");
  return QString();
}

QString TFwbaseinfo::NumberPreview() const {
  const qint64 n = common::FirstFreeAutoNumber(NumberGroupOf(WriteName), NumberPrefix, NumberCounter + 1, [](const common::BoundQuery& q) {
    const transport::ClientDataset rows(client::connection().open(1, q.sql, q.params));
    QStringList numbers;
    for (int i = 0; i < rows.rowCount(); ++i) numbers << rows.text(i, QStringLiteral("number"));
    return numbers;
  });
  return common::FormatAutoNumber(NumberPrefix, n);
}

QSize TFwbaseinfo::screenSize() const { return masterdata::screenSizeOf(*this, ScreenSize); }

QWidget* TFwbaseinfo::add(QWidget* w, int tag, const QString& name) { return forms::addBuilt(built_, content_, w, tag, name); }

void TFwbaseinfo::clearBuilt() { forms::dropBuilt(built_, this); }

void TFwbaseinfo::Rebuild() {
  ScrollBox1->setFocus();
  clearBuilt();
  FormShow();
}

void TFwbaseinfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  client::guarded([this] { FormShow(); });
}

void TFwbaseinfo::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

// --- show ---

void TFwbaseinfo::FormShow() {
  const transport::ClientDataset other = settingsGroup(QStringLiteral("其它配置"));
  QFont f = font();
  if (setting(other, QStringLiteral("操作界面使用大字体")).value_or(QString()) == QLatin1String("true")) f.setPointSize(12);
  content_->setFont(f);
  const QSize screen = screenSize();
  const int width = (screen.width() >= 800 ? 780 : screen.width() - 10) - kFrameWidth;
  setFixedWidth(width);
  Panel1->resize(width, Panel1->height());
  ScrollBox1->resize(Panel1->width() - 10, ScrollBox1->height());

  BuildFields();

  const bool view = DoType == QStringLiteral("查看");
  if (!view && WriteName == QStringLiteral("零售客户录入"))
    setWindowTitle(windowTitle() + QStringLiteral("       【提示：为提高录单速度和方便管理，建议将零售客户按其所属的年月进行分类。】"));
  if (!view && kGoodsKinds.contains(WriteName))
    setWindowTitle(windowTitle() + QStringLiteral("       【提示：为提高录单速度和方便管理，建议将商品按其所属的品牌进行分类。】"));
  if (WriteName == QStringLiteral("消息录入") && DoType == QStringLiteral("添加")) {
    setWindowTitle(QStringLiteral("消息发布"));
    SpeedButton1->setText(QStringLiteral("发布消息(&F)"));
    SpeedButton2->setText(QStringLiteral("继续发布(&C)"));
    SpeedButton4->setText(QStringLiteral("退出(&Q)"));
  }
  if (!view && WriteName == QStringLiteral("短信录入")) {
    setWindowTitle(windowTitle() + QStringLiteral("       【提示：每条短信最多能发送62个字，如果超过将分成多条发送。】"));
    SpeedButton9->setText(QStringLiteral("插入签名(&I)"));
    SpeedButton5->setText(QStringLiteral("插入姓名标记(&B)"));
    SpeedButton5->resize(79 + 17, SpeedButton5->height());
    SpeedButton9->show();
    SpeedButton5->show();
  }
  setButtonStates();
  if (view) lockForView();
  if (WriteName == QStringLiteral("消息录入") && view) {
    SpeedButton1->setText(QStringLiteral("上一条(&U)"));
    SpeedButton2->setText(QStringLiteral("下一条(&D)"));
    SpeedButton3->setText(QStringLiteral("回复(&H)"));
    SpeedButton4->setText(QStringLiteral("退出(&Q)"));
    for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3}) b->setEnabled(true);
    client::connection().call(QStringLiteral("updatenewsid"), {QString::number(RecordId)});
  }
}

void TFwbaseinfo::setButtonStates() {
  const QString& k = WriteName;
  const QString& m = DoType;
  const bool found = m == QStringLiteral("添加") || ClientDataSet1.rowCount() > 0;  // a deleted record stays locked
  SpeedButton1->setEnabled(found);
  SpeedButton2->setEnabled(found);
  static const QStringList printable = {"零售客户录入", "批发客户录入", "供货商录入", "日常往来录入", "商品录入",   "镜片录入", "镜架录入",
                                        "设备录入",     "隐形眼镜录入", "其它商品录入", "员工录入", "服务项目录入", "客户病历录入",
                                        "客户备注录入"};
  if (!printable.contains(k)) SpeedButton3->setEnabled(false);
  if (m == QStringLiteral("修改")) SpeedButton2->setEnabled(false);
  if (m == QStringLiteral("添加") && (k == QStringLiteral("镜片录入") || k == QStringLiteral("隐形眼镜录入") || k == QStringLiteral("镜架录入")))
    SpeedButton5->show();
  if (k == QStringLiteral("零售客户录入") || k == QStringLiteral("员工录入") || k == QStringLiteral("供货商录入") || k == QStringLiteral("批发客户录入"))
    SpeedButton9->show();
  if (m == QStringLiteral("修改") && k == QStringLiteral("零售客户录入")) {
    SpeedButton6->show();
    SpeedButton7->show();
    SpeedButton5->setText(QStringLiteral("配镜记录(&J)"));
    SpeedButton5->show();
  }
  if (m == QStringLiteral("查看") && k == QStringLiteral("零售客户录入")) {
    SpeedButton5->setText(QStringLiteral("配镜记录(&J)"));
    SpeedButton5->show();
  }
  if (m == QStringLiteral("修改") && (k == QStringLiteral("批发客户录入") || k == QStringLiteral("供货商录入") || k == QStringLiteral("员工录入"))) {
    SpeedButton7->show();
    SpeedButton9->show();
    SpeedButton7->move(SpeedButton5->x(), SpeedButton7->y());
  }
  if (k == QStringLiteral("工资录入") && m != QStringLiteral("查看")) {
    SpeedButton5->setText(QStringLiteral("销售提成(&T)"));
    SpeedButton7->setText(QStringLiteral("验光次数(&Y)"));
    SpeedButton6->setText(QStringLiteral("制镜数量(&Z)"));
    for (QPushButton* b : {SpeedButton5, SpeedButton7, SpeedButton6}) b->show();
  }
  if (sameText(TableName, QStringLiteral("systemparam"))) SpeedButton3->setEnabled(false);
  enableRelated(found);
  if (m == QStringLiteral("添加") && (k == QStringLiteral("镜片录入") || k == QStringLiteral("隐形眼镜录入") || k == QStringLiteral("镜架录入")))
    SpeedButton5->setEnabled(true);
}

void TFwbaseinfo::lockForView() {
  for (QWidget* w : std::as_const(built_)) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<client::DateButton*>(w))
      w->setEnabled(false);
  }
  SpeedButton1->setEnabled(false);
  SpeedButton2->setEnabled(false);
}

// --- the builder ---

void TFwbaseinfo::BuildFields() {
  const QString writeset = forms::writesetPath(client::sessionRoot());
  setWindowTitle(WriteName.left(WriteName.size() - 2) + DoType);
  const forms::EntryLayout layout(writeset, WriteName);
  TableName = layout.headTable;
  const QString group = NumberGroupOf(WriteName);
  if (!group.isEmpty()) {
    const transport::ClientDataset numbers = settingsGroup(QStringLiteral("自动编号配置"));
    NumberCounter = db::parseInteger(setting(numbers, group + QStringLiteral("自动编号当前号码")).value_or(QString()).trimmed()).value_or(0);
  }
  AutoNumber = false;
  Fields.clear();
  for (const forms::LayoutItem& item : layout.headItems)
    if (!item.cfname.isEmpty()) Fields << item;

  if (!prepareRecord()) return;
  int top = 12;
  buildControls(top);
  sizeWindow(top);
  initialFocus();
}

bool TFwbaseinfo::prepareRecord() {
  const QString select = QStringLiteral("select * from ") + TableName + QStringLiteral(" where id=?");
  const QStringList context = ContextArg.split(QLatin1Char(':'));
  if (DoType == QStringLiteral("添加")) {
    RecordId = 0;
    OldOpeningQty = 0;
    OldOpeningMoney = 0;
    const transport::ClientDataset counter(
        client::connection().open(2, QStringLiteral("select * from systemset where mkey=? and name=?"), {QStringLiteral("标识"), TableName}));
    const qint64 lastId = counter.rowCount() > 0 ? db::parseInteger(counter.text(0, QStringLiteral("f_value"))).value_or(0) : 0;
    ClientDataSet1.open(client::connection(), 1, select, {lastId});
    Qbaseinfo.open(client::connection(), TableName);
    if (WriteName == QStringLiteral("工资录入")) {
      Qbaseinfo.setText(QStringLiteral("nf"), PayYear);
      Qbaseinfo.setText(QStringLiteral("yf"), PayMonth);
    } else if (WriteName == QStringLiteral("客户病历录入")) {
      Qbaseinfo.setText(QStringLiteral("customerid"), context.value(0));
      Qbaseinfo.setText(QStringLiteral("number"), context.value(1));
      Qbaseinfo.setText(QStringLiteral("name"), context.value(2));
    } else if (WriteName == QStringLiteral("客户备注录入")) {
      Qbaseinfo.setText(QStringLiteral("customerid"), context.value(0));
      setWindowTitle(windowTitle() + QStringLiteral("   【") + context.value(1) + QStringLiteral("】"));
    } else if (WriteName == QStringLiteral("消息录入")) {
      Qbaseinfo.setText(QStringLiteral("rq"), client::sessionWorkDate());
      Qbaseinfo.setText(QStringLiteral("sj"), QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
      Qbaseinfo.setText(QStringLiteral("fsr"), client::sessionUserName());
      if (!ContextArg.isEmpty()) Qbaseinfo.setText(QStringLiteral("jsr"), ContextArg);
    }
    applyDefaults();
    return true;
  }
  ClientDataSet1.open(client::connection(), 1, select, {RecordId});
  Qbaseinfo.open(client::connection(), TableName);
  if (ClientDataSet1.rowCount() > 0) Qbaseinfo.copyFrom(ClientDataSet1, 0);
  if (WriteName == QStringLiteral("客户备注录入"))
    setWindowTitle(windowTitle() + QStringLiteral("   【") + context.value(1) + QStringLiteral("】"));
  if (IsOpeningLoanKind(WriteName) && ClientDataSet1.rowCount() > 0) {
    const QString side = WriteName == QStringLiteral("期初借进商品录入") ? QStringLiteral("jj") : QStringLiteral("jc");
    OldOpeningQty = db::valueReal(ClientDataSet1.value(0, QStringLiteral("qc%1number").arg(side)));
    OldOpeningMoney = db::valueReal(ClientDataSet1.value(0, QStringLiteral("qc%1money").arg(side)));
  }
  if (ClientDataSet1.rowCount() == 0) {
    for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton5, SpeedButton6, SpeedButton7}) b->setEnabled(false);
    ui::information(QStringLiteral("本条数据已被别的用户删除。"), this);
    return false;
  }
  return true;
}

void TFwbaseinfo::applyDefaults() {
  const QString group = NumberGroupOf(WriteName);
  for (const forms::LayoutItem& item : std::as_const(Fields)) {
    const QString& def = item.def;
    const QStringList parts = item.lookup();
    if (def.isEmpty()) continue;
    if (def == QStringLiteral("上一次的值")) {
      const QString column = item.target();
      Qbaseinfo.setValue(column, ClientDataSet1.rowCount() > 0 ? ClientDataSet1.value(0, column) : QVariant());
    } else if (def == QStringLiteral("当前日期")) {
      Qbaseinfo.setText(item.target(), client::sessionWorkDate());
    } else if (def == QStringLiteral("自动编号")) {
      if (!group.isEmpty()) {
        AutoNumber = true;
        NumberPrefix = setting(settingsGroup(QStringLiteral("自动编号配置")), group + QStringLiteral("自动编号前缀")).value_or(QString());
      }
      Qbaseinfo.setText(item.target(), NumberPreview());
    } else if (parts.size() == 3) {
      transport::ClientDataset row;
      row.open(client::connection(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(0) + QStringLiteral("=?"), {def});
      if (row.rowCount() > 0) Qbaseinfo.setValue(parts.at(1), row.value(0, parts.at(2)));
    } else {
      Qbaseinfo.setText(item.efname, def);
    }
  }
}

QString TFwbaseinfo::lookupText(const forms::LayoutItem& item) {
  const QStringList parts = item.lookup();
  if (parts.size() != 3) return QString();
  const QString target = Qbaseinfo.text(parts.at(1));
  if (target.isEmpty()) return QString();
  transport::ClientDataset row;
  row.open(client::connection(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(2) + QStringLiteral("=?"),
           {Qbaseinfo.value(parts.at(1))});
  return row.rowCount() > 0 ? row.text(0, parts.at(0)) : QString();
}

void TFwbaseinfo::bind(QWidget* editor, const forms::LayoutItem& item) {
  forms::bindEditor(editor, Qbaseinfo, item.efname, Qbaseinfo.text(item.efname));
}

void TFwbaseinfo::setFieldText(QWidget* editor, const QString& column, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(text);
  if (!column.isEmpty()) Qbaseinfo.setText(column, text);
}

void TFwbaseinfo::buildControls(int& top) {
  int left = 7;
  const QFontMetrics fm(content_->font());
  const int boxWidth = ScrollBox1->width();
  const bool powers = WriteName == QStringLiteral("零售客户录入");
  for (const forms::LayoutItem& item : std::as_const(Fields)) {
    const Control kind = controlOf(item);
    if (kind == Control::None) continue;
    const int labelWidth = fm.horizontalAdvance(item.cfname);
    const int margin = kind == Control::Picture ? 100
                       : (kind == Control::PickedEdit || kind == Control::DateEdit || kind == Control::LookupEdit) ? 40
                                                                                                                  : 30;
    if (item.width + left + labelWidth + margin > boxWidth) {
      top += 30;
      left = 7;
    }
    int labelLeft = left;
    if (item.lft != 0) {
      labelLeft = item.lft;
      if (item.lft < left - 35) top += 30;
    }
    if (item.tp != 0) top = item.tp;
    auto* label = new QLabel(item.cfname);
    add(label, 0);
    label->setGeometry(labelLeft, top, labelWidth, fm.height());
    const int x = labelLeft + labelWidth + 3;
    const int y = top - 4;
    int right = 0;  // the right edge of the row's last control
    switch (kind) {
      case Control::TypedEdit:
      case Control::PickedEdit:
      case Control::DateEdit:
      case Control::LookupEdit:
        right = addEdit(item, x, y, kind == Control::LookupEdit, kind == Control::PickedEdit || kind == Control::LookupEdit,
                        kind == Control::DateEdit);
        break;
      case Control::Memo: right = addMemo(item, x, y, top); break;
      case Control::Picture: right = addPicture(item, x, y, top); break;
      case Control::Combo: right = addCombo(item, x, y, powers && kPowerCaptions.contains(item.cfname)); break;
      case Control::None: break;
    }
    left = right + 35;
  }
  if (IsOpeningLoanKind(WriteName)) buildCostPrice(top, left);
}

// A field's edit: typed, picked (with its picker button), a date (with its date button) or a lookup
// showing the looked-up text. Answers the right edge of the last control.
int TFwbaseinfo::addEdit(const forms::LayoutItem& item, int x, int y, bool lookup, bool picker, bool dateButton) {
  auto* e = new QLineEdit;
  add(e, item.ord);
  e->setReadOnly(item.isReadOnly());
  e->setGeometry(x, y, item.width, kEditHeight);
  e->installEventFilter(this);
  int right = e->geometry().right() + 1;
  if (lookup) e->setText(lookupText(item));
  else bind(e, item);
  if (picker) right = addPickerButton(item, right + 1, y);
  if (dateButton) {
    auto* d = new client::DateButton;
    add(d, item.ord);
    d->setFocusPolicy(Qt::TabFocus);  // Enter in a date field steps past it
    d->setGeometry(right, y, 22, kEditHeight);
    connect(d, &client::DateButton::dateChanged, this, [this, d] { client::guarded([&] { PickButtonClick(d); }); });
    right = d->geometry().right() + 1;
  }
  return right;
}

int TFwbaseinfo::addPickerButton(const forms::LayoutItem& item, int at, int y) {
  auto* b = new QToolButton;
  add(b, item.ord);
  b->setText(QStringLiteral("…"));
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(at, y, 30, 20);
  connect(b, &QToolButton::clicked, this, [this, b] { client::guarded([&] { PickButtonClick(b); }); });
  return b->geometry().right() + 1;
}

// A memo field; a text message's memo has its character count below it. Moves top past it.
int TFwbaseinfo::addMemo(const forms::LayoutItem& item, int x, int y, int& top) {
  auto* m = new QPlainTextEdit;
  const bool sms = WriteName == QStringLiteral("短信录入");
  add(m, item.ord, sms ? QStringLiteral("dxnr") : QString());
  const int height = item.height != 0 ? item.height : 70;
  m->setReadOnly(item.isReadOnly());
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setGeometry(x, y, item.width, height);
  bind(m, item);
  int right = m->geometry().right() + 1;
  top += height - 20;
  if (sms) {
    if (common::SmsTextLength(m->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))) == 0) m->clear();
    auto* count = new QLabel;
    add(count, 0, QStringLiteral("dxzs"));
    top += 30;
    count->move(7, top);
    connect(m, &QPlainTextEdit::textChanged, this, [this] { SmsTextChange(); });
    SmsTextChange();
    count->adjustSize();
    right = 7 + count->width() + 3 - 35;
  }
  return right;
}

// A picture field with its 装入图片 and 删除图片 buttons. Moves top past it.
int TFwbaseinfo::addPicture(const forms::LayoutItem& item, int x, int y, int& top) {
  auto* p = new QLabel;
  add(p, item.ord);
  const int height = item.height != 0 ? item.height : 120;
  p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  p->setScaledContents(true);
  p->setGeometry(x, y, item.width, height);
  QPixmap picture;
  if (picture.loadFromData(Qbaseinfo.value(item.efname).toByteArray())) p->setPixmap(picture);
  top += height - 20;
  int buttonRight = 0;
  for (const auto& [caption, at] : {std::pair{QStringLiteral("装入图片"), top - 26}, std::pair{QStringLiteral("删除图片"), top - 4}}) {
    auto* b = new QPushButton(caption);
    add(b, item.ord);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setGeometry(p->geometry().right() + 1 + 5, at, 67, 20);
    const bool load = caption == QStringLiteral("装入图片");
    connect(b, &QPushButton::clicked, this, [this, b, load] {
      client::guarded([&] { load ? LoadPictureClick(b) : DeletePictureClick(b); });
    });
    buttonRight = b->geometry().right() + 1;
  }
  return buttonRight;
}

// A list field; a prescription power lists the powers.
int TFwbaseinfo::addCombo(const forms::LayoutItem& item, int x, int y, bool power) {
  auto* c = new QComboBox;
  c->setEditable(true);
  add(c, item.ord);
  // The full-width comma separates the items; an ASCII comma is part of an item.
  c->addItems(power ? forms::PrescriptionPowers()
                    : (item.slist.isEmpty() ? QStringList() : common::SplitString(item.slist, QStringLiteral("，"))));
  c->setGeometry(x, y, item.width, kEditHeight);
  c->lineEdit()->setReadOnly(item.isReadOnly());
  c->installEventFilter(this);
  c->lineEdit()->installEventFilter(this);
  bind(c, item);
  return c->geometry().right() + 1;
}

bool TFwbaseinfo::IsOpeningLoanKind(const QString& kind) {
  return kind == QStringLiteral("期初借进商品录入") || kind == QStringLiteral("期初借出商品录入");
}

void TFwbaseinfo::buildCostPrice(int& top, int left) {
  const QFontMetrics fm(content_->font());
  const QString caption = QStringLiteral("成本单价");
  const int labelWidth = fm.horizontalAdvance(caption);
  if (left + labelWidth + 158 > ScrollBox1->width()) {
    top += 30;
    left = 7;
  }
  auto* label = new QLabel(caption);
  add(label, 0);
  label->setGeometry(left, top, labelWidth, fm.height());
  auto* edit = new QLineEdit;
  // Enter in it behaves as in the last field.
  add(edit, Fields.isEmpty() ? 0 : int(Fields.last().ord), QStringLiteral("cbdj"));
  edit->setGeometry(left + labelWidth + 3, top - 4, 80, kEditHeight);
  edit->installEventFilter(this);
  if (DoType != QStringLiteral("添加"))
    edit->setText(OldOpeningQty == 0 ? QStringLiteral("0") : db::formatReadable(OldOpeningMoney / OldOpeningQty));
}

void TFwbaseinfo::CostPriceEnter() {
  auto* edit = qobject_cast<QLineEdit*>(builtControl(QStringLiteral("cbdj")));
  if (!edit || !(edit->text().isEmpty() || edit->text() == QLatin1String("0"))) return;
  const QString goods = Qbaseinfo.text(QStringLiteral("goodsid"));
  if (goods.isEmpty()) return;
  const transport::OpenResult row =
      client::connection().open(3, QStringLiteral("select jhprice from goods where id=?"), {db::parseInteger(goods).value_or(0)});
  if (row.rows.isEmpty()) return;
  const double price = db::valueReal(row.rows.at(0).value(0));
  if (price == 0) return;
  edit->setText(db::formatReadable(price));
  edit->selectAll();
}

void TFwbaseinfo::sizeWindow(int top) {
  const QSize screen = screenSize();
  int boxHeight = top + 25;
  const int contentHeight = top + 25;
  int buttonTop = ScrollBox1->y() + boxHeight + 7;
  int height = buttonTop + SpeedButton1->height() + 30;  // outer height, its caption bar included
  if (height > screen.height() - 30) {
    height = screen.height() - 30;
    buttonTop = height - SpeedButton1->height() - 30;
    boxHeight = buttonTop - ScrollBox1->y() - 7;
  }
  ScrollBox1->resize(ScrollBox1->width(), boxHeight);
  // A field area lower than its content scrolls, with a little room below the last row.
  const bool scrolls = contentHeight > boxHeight;
  const int scrollBar = scrolls ? ScrollBox1->verticalScrollBar()->sizeHint().width() : 0;
  content_->resize(ScrollBox1->width() - scrollBar, contentHeight + (scrolls ? 7 : 0));
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton9, SpeedButton5, SpeedButton7,
                         SpeedButton6, SpeedButton8})
    b->move(b->x(), buttonTop);
  setFixedHeight(height - kFrameHeight);
  Panel1->resize(Panel1->width(), height - kFrameHeight);
}

void TFwbaseinfo::initialFocus() {
  QWidget* first = nullptr;
  for (const forms::LayoutItem& item : std::as_const(Fields))
    if (item.beg.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
      first = controlByTag(item.ord);
      break;
    }
  if (!first)
    for (QWidget* w : std::as_const(built_))
      if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(content_)) {
        first = w;
        break;
      }
  if (first) first->setFocus();
}

// --- field handlers ---

void TFwbaseinfo::focusNext() { focusNextChild(); }

void TFwbaseinfo::PickButtonClick(QWidget* sender) { PickFieldValue(tagOf(sender), sender); }

void TFwbaseinfo::PickFieldValue(int ord, QWidget* control) {
  const forms::LayoutItem* found = fieldByOrd(ord);
  if (!found) return;
  const forms::LayoutItem item = *found;
  QWidget* editor = controlByTag(ord);
  if (item.chosen()) {
    if (item.xzname.contains(QStringLiteral("类别"))) {
      TFcchoose picker(this);
      picker.CategoryKind = item.xzname;
      picker.exec();
      if (editor) editor->setFocus();
      if (picker.Chosen) setFieldText(editor, item.isLookup() ? QString() : item.efname, picker.CategoryPath);
      return;
    }
    if (item.xzname == QStringLiteral("日期选择")) {
      if (editor) editor->setFocus();
      if (auto* d = qobject_cast<client::DateButton*>(control))
        setFieldText(editor, item.efname, d->date().toString(QStringLiteral("yyyy-MM-dd")));
      return;
    }
    if (item.wobject != QLatin1String("edit") && item.wobject != QLatin1String("dbedit")) return;
    TFchoose picker(this);
    if (!item.xzparam.isEmpty()) picker.ChooseParam = item.xzparam;
    picker.ChooseKind = item.xzname;
    picker.ChooseMode = QStringLiteral("查询选择");
    picker.setWindowTitle(item.xzname);
    picker.exec();
    if (!picker.Chosen || picker.ResultSet.rowCount() == 0) return;
    if (!picker.ChooseParam.isEmpty()) {
      forms::storeParam(forms::writesetPath(client::sessionRoot()), WriteName, QStringLiteral("主表字段"), item.ord,
                            picker.ChooseParam);
      for (forms::LayoutItem& i : Fields)
        if (i.ord == item.ord) i.xzparam = picker.ChooseParam;
    }
    const transport::ClientDataset& R = picker.ResultSet;
    const QStringList parts = item.lookup();
    if (parts.size() == 3) {
      Qbaseinfo.setValue(parts.at(1), R.value(0, parts.at(2)));
      if (editor) editor->setFocus();
      if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(R.text(0, parts.at(0)));
    } else if (parts.isEmpty()) {
      const QString picked = R.text(0, item.etname);
      const bool list = QStringList({"ghs", "cd", "jsr"}).contains(item.efname.toLower());
      const QString current = textOf(editor);
      setFieldText(editor, item.efname, list && !current.isEmpty() ? current + QLatin1Char(',') + picked : picked);
    }
    focusNext();
    return;
  }
  if (item.typed()) {
    focusNext();
    if (item.cfname == QStringLiteral("商品全名") || item.cfname == QStringLiteral("服务项目全名"))
      Qbaseinfo.setText(QStringLiteral("spelling"), common::GetPinyinInitials(Qbaseinfo.text(QStringLiteral("name"))));
    if (item.cfname == QStringLiteral("全名") && kCustomerKinds.contains(WriteName)) {
      try {
        Qbaseinfo.setText(QStringLiteral("spelling"), common::GetPinyinInitials(Qbaseinfo.text(QStringLiteral("name"))));
      } catch (const std::exception&) {
      }
    }
    saveIfWrapped();
  }
}

void TFwbaseinfo::saveIfWrapped() {
  if (tagOf(focusWidget()) == 1 && SpeedButton1->isEnabled()) SpeedButton1Click();
}

bool TFwbaseinfo::FieldKeyDown(QWidget* control, int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const forms::LayoutItem* item = fieldByOrd(tagOf(control));
  if (!item) return false;
  if (!item->xzname.isEmpty() && item->xzname != QStringLiteral("日期选择")) {
    if (!textOf(control).isEmpty()) {
      focusNext();
      saveIfWrapped();
    } else {
      PickFieldValue(item->ord, control);
    }
  } else if (item->xzname == QStringLiteral("日期选择")) {
    focusNext();
    focusNext();
  } else {
    PickFieldValue(item->ord, control);
  }
  return true;
}

void TFwbaseinfo::LookupEditExit(QWidget* editor) {
  const forms::LayoutItem* item = fieldByOrd(tagOf(editor));
  if (!item || item->wobject != QLatin1String("edit") || !textOf(editor).isEmpty() || item->readonly != QLatin1String("false"))
    return;
  const QStringList parts = item->lookup();
  if (parts.size() == 3) Qbaseinfo.setValue(parts.at(1), QVariant());
}

QString TFwbaseinfo::GoodsFullName(const QString& kind, const forms::RecordBuffer& record) {
  QStringList columns;
  bool powers = false;
  if (kind == QStringLiteral("镜片录入")) columns = {"pm", "zsl", "mcqk", "xjg"}, powers = true;
  else if (kind == QStringLiteral("隐形眼镜录入")) columns = {"pm", "hsl", "hd"}, powers = true;
  else if (kind == QStringLiteral("镜架录入")) columns = {"pm", "xh", "gg", "color", "tc", "blkd"};
  else if (kind == QStringLiteral("设备录入") || kind == QStringLiteral("其它商品录入")) columns = {"pm", "xh", "gg"};
  QStringList parts;
  for (const QString& c : std::as_const(columns))
    if (const QString v = record.text(c); !v.isEmpty()) parts << v;
  QString name = parts.join(QStringLiteral("："));
  if (!powers) return name;
  const QString signs = record.text(QStringLiteral("jplx"));
  if (const QString sphere = record.text(QStringLiteral("qgd")); !sphere.isEmpty())
    name += (name.isEmpty() ? QString() : QStringLiteral("：")) + signs.left(1) + sphere;
  if (const QString cylinder = record.text(QStringLiteral("sgd")); !cylinder.isEmpty())
    name += (name.isEmpty() ? QString() : QStringLiteral("/")) + signs.mid(2, 1) + cylinder;
  return name;
}

void TFwbaseinfo::BuildGoodsFullName(QWidget* editor) {
  const forms::LayoutItem* item = fieldByOrd(tagOf(editor));
  if (!item || item->cfname != QStringLiteral("商品全名") || !kComposedNameKinds.contains(WriteName)) return;
  setFieldText(editor, item->efname, GoodsFullName(WriteName, Qbaseinfo));
  // After the click that entered it lands, so typing replaces the composed name instead of cutting into it.
  if (auto* e = qobject_cast<QLineEdit*>(editor)) QMetaObject::invokeMethod(e, [e] { e->selectAll(); }, Qt::QueuedConnection);
}

void TFwbaseinfo::NameEditExit(QWidget* editor) {
  // A name left by mouse or Tab gets its spelling as Enter gives it.
  const forms::LayoutItem* item = fieldByOrd(tagOf(editor));
  if (!item || !item->typed() || DoType == QStringLiteral("查看") || !Qbaseinfo.has(QStringLiteral("spelling"))) return;
  const bool goodsName = item->cfname == QStringLiteral("商品全名") || item->cfname == QStringLiteral("服务项目全名");
  if (goodsName || (item->cfname == QStringLiteral("全名") && kCustomerKinds.contains(WriteName)))
    Qbaseinfo.setText(QStringLiteral("spelling"), common::GetPinyinInitials(Qbaseinfo.text(QStringLiteral("name"))));
}

void TFwbaseinfo::LoadPictureClick(QWidget* sender) {
  const forms::LayoutItem* item = fieldByOrd(tagOf(sender));
  auto* picture = qobject_cast<QLabel*>(controlByTag(tagOf(sender)));
  if (!item || !picture) return;
  const QString file = ChoosePictureFile(this);
  if (file.isEmpty()) return;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = f.readAll();
  QPixmap pixmap;
  if (!pixmap.loadFromData(bytes)) return;
  picture->setPixmap(pixmap);
  Qbaseinfo.setValue(item->efname, bytes);
}

void TFwbaseinfo::DeletePictureClick(QWidget* sender) {
  const forms::LayoutItem* item = fieldByOrd(tagOf(sender));
  auto* picture = qobject_cast<QLabel*>(controlByTag(tagOf(sender)));
  if (!item || !picture || picture->pixmap().isNull() || DoType == QStringLiteral("查看")) return;
  QApplication::clipboard()->setPixmap(picture->pixmap());
  picture->clear();
  Qbaseinfo.setValue(item->efname, QVariant());
}

void TFwbaseinfo::SmsTextChange() {
  auto* memo = qobject_cast<QPlainTextEdit*>(builtControl(QStringLiteral("dxnr")));
  auto* count = qobject_cast<QLabel*>(builtControl(QStringLiteral("dxzs")));
  if (!memo || !count) return;
  const QString text = memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  count->setText(QStringLiteral("当前短信的字数是：") + QString::number(common::SmsTextLength(text)));
  count->adjustSize();
}

bool TFwbaseinfo::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  // An editable combo box types into its line edit: the row is the box's.
  if (w && qobject_cast<QComboBox*>(w->parentWidget()) && !built_.contains(w)) w = w->parentWidget();
  if (!w || !built_.contains(w)) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    bool taken = false;
    client::guarded([&] { taken = FieldKeyDown(w, static_cast<QKeyEvent*>(event)->key()); });
    if (taken) return true;
  } else if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(w)) {
    client::guarded([&] { LookupEditExit(w); });
    client::guarded([&] { NameEditExit(w); });
  } else if (event->type() == QEvent::FocusIn && w->objectName() == QLatin1String("cbdj")) {
    client::guarded([&] { CostPriceEnter(); });
  } else if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(w)) {
    client::guarded([&] { BuildGoodsFullName(w); });
  }
  return QDialog::eventFilter(watched, event);
}
