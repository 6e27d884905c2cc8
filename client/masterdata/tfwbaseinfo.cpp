/*
 * Edits one record of a kind in a window whose fields are built from the kind's layout. FormShow
 * sets font and width, then BuildFields reads the layout into Fields, opens the record, builds the
 * editors and sizes the window; button states follow last. Editors and pick buttons carry the ord
 * of their layout row as a tag, and the handlers use it to find the row in Fields. eventFilter
 * turns keys and focus changes into those handlers, which write to the record buffer Qbaseinfo.
 * Enter leads from field to field and, on wrapping to the first, saves.
 */
#include "tfwbaseinfo.h"

#include "client/masterdata/entrybuttons.h"
#include "client/masterdata/gridrows.h"
#include "client/masterdata/recordstart.h"
#include "client/session/connection.h"
#include "client/forms/builtcontrols.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "common/fonts.h"
#include "common/strings.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/messages.h"

#include <QComboBox>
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

// Points to the newest window still alive, or is null when there is none; the constructor and
// destructor keep it so.
TFwbaseinfo* Fwbaseinfo = nullptr;
std::optional<QSize> TFwbaseinfo::ScreenSize;
// Empty until someone sets it. Calling an empty std::function throws, so it has to be tested
// first.
std::function<void(qint64)> TFwbaseinfo::ReloadRowInList;
// Held in a variable so that another chooser can take its place; the default asks with a file
// dialog for bmp files.
std::function<QString(QWidget*)> TFwbaseinfo::ChoosePictureFile = [](QWidget* parent) {
  return ui::openFileName(parent, QString(), QStringLiteral("All(*.bmp)"));
};

namespace {

// The caption bar and frame that the window's outer height has beyond its client area.
const int kFrameHeight = 26;
const int kFrameWidth = 6;

// Reads the three editor types used here. Another widget, or a null pointer, gives an empty text,
// so callers need not test what byTag returned.
QString textOf(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* m = qobject_cast<const QPlainTextEdit*>(w)) return m->toPlainText();
  return QString();
}

// For these kinds the field 全名 also drives the spelling; for goods and services it is 商品全名 or
// 服务项目全名.
const QStringList kCustomerKinds = {QStringLiteral("零售客户录入"), QStringLiteral("批发客户录入"), QStringLiteral("供货商录入")};
// For these kinds the full name is put together from other fields when its editor is entered.
const QStringList kComposedNameKinds = {QStringLiteral("镜片录入"), QStringLiteral("镜架录入"), QStringLiteral("隐形眼镜录入"),
                                        QStringLiteral("其它商品录入"), QStringLiteral("设备录入")};
}  // namespace

namespace {
// The windows alive, oldest first: the shared reference names the newest, and freeing one puts
// back the one opened before it, whatever order they go in.
QList<TFwbaseinfo*>& openWindows() {
  static QList<TFwbaseinfo*> windows;
  return windows;
}
}  // namespace

// Builds the frame and the buttons. The fields wait for the first show, because they depend on the
// kind and mode the opener sets in between.
TFwbaseinfo::TFwbaseinfo(QWidget* parent) : QDialog(parent), controls_(*this) {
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
  // The content keeps the size sizeWindow gives it. If the area resized it instead, content taller
  // than the area could not be laid out for scrolling by that calculation.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setWidget(controls_.content());

  auto button = [this](const QString& name, const QString& caption, int left) {
    auto* b = new QPushButton(caption, Panel1);
    b->setObjectName(name);
    b->setGeometry(left, 368, 79, 22);
    // Focus stays among the fields. A click on a button does not take it from an editor, and
    // tabbing past the last field comes round to the first, which saveIfWrapped relies on.
    b->setFocusPolicy(Qt::NoFocus);
    // Otherwise the dialog would treat one of these buttons as its default and press it on Enter,
    // which here means going to the next field.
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
  // The removal comes first, or last() could name the window that is just being destroyed.
  openWindows().removeOne(this);
  Fwbaseinfo = openWindows().isEmpty() ? nullptr : openWindows().last();
}

// The pointer leads into Fields and is valid until that list is changed or rebuilt. Null means the
// tag belongs to no captioned layout row.
const forms::LayoutItem* TFwbaseinfo::fieldByOrd(int ord) const {
  for (const forms::LayoutItem& item : Fields)
    if (item.ord == ord) return &item;
  return nullptr;
}

QSize TFwbaseinfo::screenSize() const { return masterdata::screenSizeOf(*this, ScreenSize); }

void TFwbaseinfo::Rebuild() {
  // Focus leaves the editors before they are removed, so the exit handlers run while the editor
  // still exists.
  ScrollBox1->setFocus();
  controls_.clear();
  FormShow();
}

void TFwbaseinfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later show events must not build the fields a second time over a record being edited; Rebuild
  // is the way to do that on purpose.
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
  QFont f = font();
  if (masterdata::settingOf(masterdata::settingsGroup(QStringLiteral("其它配置")), QStringLiteral("操作界面使用大字体")).value_or(QString()) ==
      QLatin1String("true"))
    f.setPointSize(12);
  // Set on the content before the fields are built, so the editors inherit it. The buttons keep
  // the window's own font.
  controls_.content()->setFont(f);
  const QSize screen = screenSize();
  // A screen 800 or wider gives 780 - 6 = 774; one 640 wide gives 640 - 10 - 6 = 624.
  const int width = (screen.width() >= 800 ? 780 : screen.width() - 10) - kFrameWidth;
  setFixedWidth(width);
  Panel1->resize(width, Panel1->height());
  // The scroll area starts at 5, so taking off 10 leaves the same margin on the right.
  ScrollBox1->resize(Panel1->width() - 10, ScrollBox1->height());

  BuildFields();

  masterdata::EntryButtons buttons(*this);
  buttons.showKindHints();
  buttons.setStates();
  // Runs after setStates, so the two save buttons end up disabled whatever it decided. The
  // disabled SpeedButton1 also keeps saveIfWrapped from saving while a record is just being
  // viewed.
  if (DoType == QStringLiteral("查看")) {
    controls_.lockForView();
    SpeedButton1->setEnabled(false);
    SpeedButton2->setEnabled(false);
  }
  if (NoticeView()) {
    buttons.showNoticeView();
    // Sent with each FormShow of a notice, so a Rebuild sends it again.
    client::connection().call(QStringLiteral("updatenewsid"), {QString::number(RecordId)});
  }
}

// --- the builder ---

void TFwbaseinfo::BuildFields() {
  const QString writeset = forms::writesetPath(client::sessionRoot());
  // The last two characters make way for the mode: 零售客户录入 with 查看 gives 零售客户查看.
  setWindowTitle(WriteName.left(WriteName.size() - 2) + DoType);
  const forms::EntryLayout layout(writeset, WriteName);
  TableName = layout.headTable;
  if (!masterdata::numberGroupOf(WriteName).isEmpty()) NumberCounter = masterdata::numberCounter(WriteName);
  // Rebuild comes through here on the same window, so what an earlier build left has to be
  // cleared.
  AutoNumber = false;
  NumberPreview.clear();
  Fields.clear();
  // Layout rows without a caption are left out, so fieldByOrd does not find them and the handlers
  // ignore their tags.
  for (const forms::LayoutItem& item : layout.headItems)
    if (!item.cfname.isEmpty()) Fields << item;

  // The record is opened between reading the layout and building the controls. If that fails, no
  // controls are built and the window keeps its size.
  if (!masterdata::RecordStart(*this).open()) return;
  // Rows start 12 below the upper edge; afterwards top marks where they end, and sizeWindow
  // derives the height from it.
  int top = 12;
  controls_.build(top);
  sizeWindow(top);
  controls_.focusFirst();
}

// The names must equal those the opening-balance window uses for its two loan kinds.
bool TFwbaseinfo::IsOpeningLoanKind(const QString& kind) {
  return kind == QStringLiteral("期初借进商品录入") || kind == QStringLiteral("期初借出商品录入");
}

// Fits the window to its rows or, when they are too many, to the screen. With top 300 the area is
// 325 high, the buttons stand at 5 + 325 + 7 = 337, the outer height is 337 + 22 + 30 = 389 and
// the client height 363.
void TFwbaseinfo::sizeWindow(int top) {
  const QSize screen = screenSize();
  int boxHeight = top + 25;
  const int contentHeight = top + 25;
  int buttonTop = ScrollBox1->y() + boxHeight + 7;
  int height = buttonTop + SpeedButton1->height() + 30;  // outer height, its caption bar included
  // When the screen is the limit, the sizes are worked out backwards from it. On a screen 768 high
  // the outer height is 738, the buttons go to 686 and the area shrinks to 674.
  if (height > screen.height() - 30) {
    height = screen.height() - 30;
    buttonTop = height - SpeedButton1->height() - 30;
    boxHeight = buttonTop - ScrollBox1->y() - 7;
  }
  ScrollBox1->resize(ScrollBox1->width(), boxHeight);
  // A field area lower than its content scrolls, with a little room below the last row.
  const bool scrolls = contentHeight > boxHeight;
  // Horizontal scrolling is switched off, so the width of the vertical bar has to come off the
  // content, or the bar would cover the right edge of the fields.
  const int scrollBar = scrolls ? ScrollBox1->verticalScrollBar()->sizeHint().width() : 0;
  controls_.content()->resize(ScrollBox1->width() - scrollBar, contentHeight + (scrolls ? 7 : 0));
  // The hidden buttons move along, so one that is shown later stands in line with the rest.
  for (QPushButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton9, SpeedButton5, SpeedButton7,
                         SpeedButton6, SpeedButton8})
    b->move(b->x(), buttonTop);
  setFixedHeight(height - kFrameHeight);
  Panel1->resize(Panel1->width(), height - kFrameHeight);
}

// --- field handlers ---

void TFwbaseinfo::focusNext() { focusNextChild(); }

// The button carries the same tag as the editor it serves.
void TFwbaseinfo::PickButtonClick(QWidget* sender) { PickFieldValue(forms::builtTag(sender), sender); }

// Gets a value for the field in the way its layout names: a category tree, a date, a list picker,
// or plain typing, which just moves on. For a list picker or typed field focus then goes to the
// next field; after a category or date it stays on the editor.
void TFwbaseinfo::PickFieldValue(int ord, QWidget* control) {
  const forms::LayoutItem* found = fieldByOrd(ord);
  if (!found) return;
  // Copied because the pickers run their own event loop, and a pointer into Fields would dangle if
  // the list were rebuilt meanwhile.
  const forms::LayoutItem item = *found;
  QWidget* editor = controls_.byTag(ord);
  if (item.chosen()) {
    // Any picker name containing 类别 opens the category tree, so this test has to stand before the
    // general list picker.
    if (item.xzname.contains(QStringLiteral("类别"))) {
      TFcchoose picker(this);
      picker.CategoryKind = item.xzname;
      picker.exec();
      if (editor) editor->setFocus();
      if (picker.Chosen) controls_.setFieldText(editor, item.isLookup() ? QString() : item.efname, picker.CategoryPath);
      return;
    }
    if (item.xzname == QStringLiteral("日期选择")) {
      if (editor) editor->setFocus();
      // The date comes from the button itself; when the sender is something else, only the focus
      // moves.
      if (auto* d = qobject_cast<client::DateButton*>(control))
        controls_.setFieldText(editor, item.efname, d->date().toString(QStringLiteral("yyyy-MM-dd")));
      return;
    }
    if (item.wobject != QLatin1String("edit") && item.wobject != QLatin1String("dbedit")) return;
    TFchoose picker(this);
    if (!item.xzparam.isEmpty()) picker.ChooseParam = item.xzparam;
    picker.ChooseKind = item.xzname;
    picker.ChooseMode = QStringLiteral("查询选择");
    picker.setWindowTitle(item.xzname);
    picker.exec();
    // A cancelled or empty choice leaves the field and the focus unchanged.
    if (!picker.Chosen || picker.ResultSet.rowCount() == 0) return;
    if (!picker.ChooseParam.isEmpty()) {
      forms::storeParam(forms::writesetPath(client::sessionRoot()), WriteName, QStringLiteral("主表字段"), item.ord,
                            picker.ChooseParam);
      // The layout store and the list in memory are both updated. item is a copy, so without this
      // loop the next pick in this window would start with the old parameter.
      for (forms::LayoutItem& i : Fields)
        if (i.ord == item.ord) i.xzparam = picker.ChooseParam;
    }
    const transport::ClientDataset& R = picker.ResultSet;
    const QStringList parts = item.lookup();
    // A lookup shows one column and stores another. Parts of name,customerid,id would put the
    // picked row's id into customerid and its name into the editor. The text must be set before
    // the focus moves on, because LookupEditExit clears the stored value when it finds the editor
    // empty.
    if (parts.size() == 3) {
      Qbaseinfo.setValue(parts.at(1), R.value(0, parts.at(2)));
      if (editor) editor->setFocus();
      if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(R.text(0, parts.at(0)));
    } else if (parts.isEmpty()) {
      const QString picked = R.text(0, item.etname);
      // These three columns hold several values separated by commas: picking B while A is there
      // gives A,B. Other fields are overwritten.
      const bool list = QStringList({"ghs", "cd", "jsr"}).contains(item.efname.toLower());
      const QString current = textOf(editor);
      controls_.setFieldText(editor, item.efname, list && !current.isEmpty() ? current + QLatin1Char(',') + picked : picked);
    }
    focusNext();
    return;
  }
  if (item.typed()) {
    // The focus moves first, so the editor's exit handlers have run before the spelling is taken
    // from the name in the record.
    focusNext();
    if (item.cfname == QStringLiteral("商品全名") || item.cfname == QStringLiteral("服务项目全名"))
      Qbaseinfo.setText(QStringLiteral("spelling"), common::GetPinyinInitials(Qbaseinfo.text(QStringLiteral("name"))));
    if (item.cfname == QStringLiteral("全名") && kCustomerKinds.contains(WriteName)) {
      // For customers and suppliers a spelling that cannot be set is passed over, and entry goes
      // on. For goods and services the exception travels up to the caller.
      try {
        Qbaseinfo.setText(QStringLiteral("spelling"), common::GetPinyinInitials(Qbaseinfo.text(QStringLiteral("name"))));
      } catch (const std::exception&) {
      }
    }
    saveIfWrapped();
  }
}

void TFwbaseinfo::saveIfWrapped() {
  // Called after a step forward, so finding the first field in focus means the step went past the
  // last one. Enter in the last field thus saves and closes the window.
  if (forms::builtTag(focusWidget()) == 1 && SpeedButton1->isEnabled()) SpeedButton1Click();
}

// Returns true when the key was used up, which keeps it from the editor and from the dialog.
bool TFwbaseinfo::FieldKeyDown(QWidget* control, int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  const forms::LayoutItem* item = fieldByOrd(forms::builtTag(control));
  if (!item) return false;
  if (!item->xzname.isEmpty() && item->xzname != QStringLiteral("日期选择")) {
    // A filled picker field is accepted as it is, and an empty one opens its picker, so a run of
    // Enter keys stops only where a choice is missing.
    if (!textOf(control).isEmpty()) {
      focusNext();
      saveIfWrapped();
    } else {
      PickFieldValue(item->ord, control);
    }
  } else if (item->xzname == QStringLiteral("日期选择")) {
    // Two steps, because the control directly after a date editor is to be passed over as well.
    focusNext();
    focusNext();
  } else {
    PickFieldValue(item->ord, control);
  }
  return true;
}

// Emptying the text of a lookup also sets its stored value to null. Without this the record would
// keep the earlier choice behind an empty field. Fields that are not plain edits or are read-only
// in the layout are left alone.
void TFwbaseinfo::LookupEditExit(QWidget* editor) {
  const forms::LayoutItem* item = fieldByOrd(forms::builtTag(editor));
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
  // Empty fields are skipped before joining, so no separator is doubled or left at an end.
  QStringList parts;
  for (const QString& c : std::as_const(columns))
    if (const QString v = record.text(c); !v.isEmpty()) parts << v;
  QString name = parts.join(QStringLiteral("："));
  if (!powers) return name;
  // The first character is the sign put before qgd and the third the one before sgd. If the text
  // is shorter, the missing sign is simply left out.
  const QString signs = record.text(QStringLiteral("jplx"));
  if (const QString sphere = record.text(QStringLiteral("qgd")); !sphere.isEmpty())
    name += (name.isEmpty() ? QString() : QStringLiteral("：")) + signs.left(1) + sphere;
  if (const QString cylinder = record.text(QStringLiteral("sgd")); !cylinder.isEmpty())
    name += (name.isEmpty() ? QString() : QStringLiteral("/")) + signs.mid(2, 1) + cylinder;
  return name;
}

// Runs each time the field gets focus, so the name follows changes in the other fields, and a text
// typed there earlier is replaced by the composed one.
void TFwbaseinfo::BuildGoodsFullName(QWidget* editor) {
  const forms::LayoutItem* item = fieldByOrd(forms::builtTag(editor));
  if (!item || item->cfname != QStringLiteral("商品全名") || !kComposedNameKinds.contains(WriteName)) return;
  controls_.setFieldText(editor, item->efname, GoodsFullName(WriteName, Qbaseinfo));
  // After the click that entered it lands, so typing replaces the composed name instead of cutting into it.
  if (auto* e = qobject_cast<QLineEdit*>(editor)) QMetaObject::invokeMethod(e, [e] { e->selectAll(); }, Qt::QueuedConnection);
}

void TFwbaseinfo::NameEditExit(QWidget* editor) {
  // A name left by mouse or Tab gets its spelling as Enter gives it.
  const forms::LayoutItem* item = fieldByOrd(forms::builtTag(editor));
  // A record being viewed must not change, and a kind whose record has no spelling column has
  // nothing to fill.
  if (!item || !item->typed() || DoType == QStringLiteral("查看") || !Qbaseinfo.has(QStringLiteral("spelling"))) return;
  const bool goodsName = item->cfname == QStringLiteral("商品全名") || item->cfname == QStringLiteral("服务项目全名");
  if (goodsName || (item->cfname == QStringLiteral("全名") && kCustomerKinds.contains(WriteName)))
    Qbaseinfo.setText(QStringLiteral("spelling"), common::GetPinyinInitials(Qbaseinfo.text(QStringLiteral("name"))));
}

bool TFwbaseinfo::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  // An editable combo box types into its line edit: the row is the box's.
  if (w && qobject_cast<QComboBox*>(w->parentWidget()) && !controls_.holds(w)) w = w->parentWidget();
  // Events of widgets that are not entry fields go on to the dialog untouched.
  if (!w || !controls_.holds(w)) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    bool taken = false;
    client::guarded([&] { taken = FieldKeyDown(w, static_cast<QKeyEvent*>(event)->key()); });
    if (taken) return true;
  } else if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(w)) {
    // The lookup is settled first, then the spelling. The event itself still goes on to the
    // editor, which needs it for its own focus handling.
    client::guarded([&] { LookupEditExit(w); });
    client::guarded([&] { NameEditExit(w); });
  } else if (event->type() == QEvent::FocusIn && w->objectName() == QLatin1String("cbdj")) {
    // This branch stands before the general FocusIn one, so entering cbdj proposes a price and
    // does not go on to compose a name.
    client::guarded([&] { controls_.proposeCostPrice(); });
  } else if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(w)) {
    client::guarded([&] { BuildGoodsFullName(w); });
  }
  return QDialog::eventFilter(watched, event);
}
