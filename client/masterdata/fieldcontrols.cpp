// The controls of the entry window's fields, built from the kind's layout rows and bound to the
// record; the picture buttons, the text message's count and the opening loans' cost price with them.
#include "fieldcontrols.h"

#include "tfwbaseinfo.h"

#include "client/dialogs/datebutton.h"
#include "client/forms/builtcontrols.h"
#include "client/session/connection.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "common/strings.h"
#include "platform/db/numbers.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace masterdata {

namespace {

// Turns the layout rows in the window's Fields into widgets on one content widget, flowing them
// from left to right and wrapping where the scroll box is too narrow. build picks a control for
// each row, and the add functions create it, bind it to Qbaseinfo and answer its right edge, from
// which the next field is placed. A field's editor and its buttons share the row's ord as tag,
// which is how a clicked button finds its field again; a few controls are found by name instead.
// The record and Fields must be loaded before build, since editors take their initial text from
// them. build does not drop earlier widgets, so a rebuild needs clear first.
const int kFieldEditHeight = 20;
const QStringList kPrescriptionPowerCaptions = {QStringLiteral("球镜(左)"), QStringLiteral("球镜(右)"), QStringLiteral("柱镜(左)"),
                                                QStringLiteral("柱镜(右)")};

enum class FieldControl { None, TypedEdit, Memo, Picture, Combo, PickedEdit, DateEdit, LookupEdit };

// Typed is tested before chosen, and a combination not listed gives None. build skips such a row
// entirely, so it gets neither a label nor space.
FieldControl fieldControlOf(const forms::LayoutItem& item) {
  const QString& o = item.wobject;
  if (item.typed()) {
    if (o == QLatin1String("dbedit")) return FieldControl::TypedEdit;
    if (o == QLatin1String("dbmemo")) return FieldControl::Memo;
    if (o == QLatin1String("dbimage")) return FieldControl::Picture;
    if (o == QLatin1String("dbcombobox")) return FieldControl::Combo;
  } else if (item.chosen()) {
    if (o == QLatin1String("dbedit"))
      return item.xzname == QStringLiteral("日期选择") ? FieldControl::DateEdit : FieldControl::PickedEdit;
    if (o == QLatin1String("edit")) return FieldControl::LookupEdit;
  }
  return FieldControl::None;
}

}  // namespace

FieldControls::FieldControls(TFwbaseinfo& window) : w_(window), content_(new QWidget) {
  content_->setObjectName(QStringLiteral("ScrollBox1Content"));
}

QWidget* FieldControls::byTag(int ord) const { return forms::builtByTag(built_, ord); }

QWidget* FieldControls::byName(const QString& name) const { return forms::builtByName(built_, name); }

// The const_cast serves only the pointer comparison; the widget itself is not touched.
bool FieldControls::holds(const QWidget* w) const { return built_.contains(const_cast<QWidget*>(w)); }

QWidget* FieldControls::add(QWidget* w, int tag, const QString& name) { return forms::addBuilt(built_, content_, w, tag, name); }

void FieldControls::clear() { forms::dropBuilt(built_, &w_); }

// Works on the widgets present now, so it has to follow build. Picker and picture buttons take no
// focus, so ignoring the mouse is enough to stop them; the date button can be reached by Tab and
// must be disabled as well.
void FieldControls::lockForView() {
  for (QWidget* w : std::as_const(built_)) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<client::DateButton*>(w))
      w->setEnabled(false);
  }
}

// The three lookup parts are the column to show, the record's column holding the key, and the
// column of etname to match. With parts name, goodsid, id and etname goods, a record whose goodsid
// is 12 reads the goods row with id=12 and shows its name. An empty key or no matching row gives
// an empty text.
QString FieldControls::lookupText(const forms::LayoutItem& item) {
  const QStringList parts = item.lookup();
  if (parts.size() != 3) return QString();
  const QString target = w_.Qbaseinfo.text(parts.at(1));
  if (target.isEmpty()) return QString();
  transport::ClientDataset row;
  row.open(client::connection(), 3, QStringLiteral("select * from ") + item.etname + QStringLiteral(" where ") + parts.at(2) + QStringLiteral("=?"),
           {w_.Qbaseinfo.value(parts.at(1))});
  return row.rowCount() > 0 ? row.text(0, parts.at(0)) : QString();
}

bool FieldControls::readOnly(const forms::LayoutItem& item) const {
  // The keys of rightLocked_ are lower-case column names, so every lookup lowers efname first; a
  // new entry must be lower case too.
  return item.isReadOnly() || rightLocked_.contains(item.efname.toLower());
}

// A field the user's rights keep as it is looks read-only (the window's colour behind its text) and
// names the right that changes it, so that typing into it is not taken for a fault.
void FieldControls::markRightLocked(QWidget* editor, const forms::LayoutItem& item) const {
  // A column without a lock gives an empty string here, so callers can pass every field without
  // testing first.
  const QString right = rightLocked_.value(item.efname.toLower());
  if (!right.isEmpty()) forms::drawReadOnly(editor, QStringLiteral("只读：修改%1需要“%2”。").arg(item.cfname, right));
}

void FieldControls::bind(QWidget* editor, const forms::LayoutItem& item) {
  forms::bindEditor(editor, w_.Qbaseinfo, item.efname, w_.Qbaseinfo.text(item.efname));
}

// Writes the display and the record separately. An empty column changes only the display, as a
// field showing looked-up text needs; an editor that is not a line edit leaves only the record
// changed.
void FieldControls::setFieldText(QWidget* editor, const QString& column, const QString& text) {
  if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(text);
  if (!column.isEmpty()) w_.Qbaseinfo.setText(column, text);
}

// top is the label line of the current row and left the place for the next label; both move on as
// fields are added. top is handed back to the caller as the line of the last row, not as the
// bottom of the last control.
void FieldControls::build(int& top) {
  int left = 7;
  const QFontMetrics fm(content_->font());
  const int boxWidth = w_.ScrollBox1->width();
  // Being a retail customer decides two things: whether the rights below lock columns, and whether
  // the power captions get the list of powers.
  const bool powers = w_.WriteName == QStringLiteral("零售客户录入");
  // The server keeps a retail customer's level, points and spending as they were for a user
  // without the right to change them: the fields say so instead of taking input it drops.
  rightLocked_.clear();
  const QString levelRight = QStringLiteral("会员级别修改权限"), pointsRight = QStringLiteral("客户积分及消费金额修改权限");
  if (powers && !client::sessionHolds(levelRight)) rightLocked_.insert(QStringLiteral("hyjb"), levelRight);
  if (powers && !client::sessionHolds(pointsRight))
    for (const char* column : {"xfmoney", "jf", "gmcs"}) rightLocked_.insert(QString::fromLatin1(column), pointsRight);
  for (const forms::LayoutItem& item : std::as_const(w_.Fields)) {
    const FieldControl kind = fieldControlOf(item);
    if (kind == FieldControl::None) continue;
    const int labelWidth = fm.horizontalAdvance(item.cfname);
    // Room kept beyond label and field for what stands beside them. A picker takes 34 of its 40: 3
    // after the label, 1 before the button and 30 for the button. A picture's buttons take 5 + 67
    // of the 100.
    const int margin = kind == FieldControl::Picture ? 100
                       : (kind == FieldControl::PickedEdit || kind == FieldControl::DateEdit || kind == FieldControl::LookupEdit) ? 40
                                                                                                                  : 30;
    // In a box 600 wide with left 400, a label of 60, a field of 100 and margin 40 come to exactly
    // 600 and stay on the row; one pixel more wraps.
    if (item.width + left + labelWidth + margin > boxWidth) {
      top += 30;
      left = 7;
    }
    int labelLeft = left;
    if (item.lft != 0) {
      labelLeft = item.lft;
      // left - 35 is the right edge of the previous control, so a fixed position before it would
      // overlap and goes down a row. With that edge at 200, lft 150 moves down and lft 210 stays.
      // At the start of a row the limit is -28, so no positive lft moves down.
      if (item.lft < left - 35) top += 30;
    }
    // A fixed tp replaces whatever the wrapping above made of top, and the following fields flow
    // on from it.
    if (item.tp != 0) top = item.tp;
    auto* label = new QLabel(item.cfname);
    add(label, 0);
    label->setGeometry(labelLeft, top, labelWidth, fm.height());
    const int x = labelLeft + labelWidth + 3;
    // Controls start 4 above the label line; addMemo and addPicture reckon with this offset when
    // they move top.
    const int y = top - 4;
    int right = 0;  // the right edge of the row's last control
    switch (kind) {
      case FieldControl::TypedEdit:
      case FieldControl::PickedEdit:
      case FieldControl::DateEdit:
      case FieldControl::LookupEdit:
        right = addEdit(item, x, y, kind == FieldControl::LookupEdit, kind == FieldControl::PickedEdit || kind == FieldControl::LookupEdit,
                        kind == FieldControl::DateEdit);
        break;
      case FieldControl::Memo: right = addMemo(item, x, y, top); break;
      case FieldControl::Picture: right = addPicture(item, x, y, top); break;
      case FieldControl::Combo: right = addCombo(item, x, y, powers && kPrescriptionPowerCaptions.contains(item.cfname)); break;
      case FieldControl::None: break;
    }
    // The 35 is the gap between fields; the overlap test above and the text message count in
    // addMemo both subtract it again, so the three must change together.
    left = right + 35;
  }
  // Comes after the loop because it continues from the last field's top and left.
  if (TFwbaseinfo::IsOpeningLoanKind(w_.WriteName)) addCostPrice(top, left);
}

// A field's edit: typed, picked (with its picker button), a date (with its date button) or a lookup
// showing the looked-up text. Answers the right edge of the last control.
int FieldControls::addEdit(const forms::LayoutItem& item, int x, int y, bool lookup, bool picker, bool dateButton) {
  auto* e = new QLineEdit;
  add(e, item.ord);
  e->setReadOnly(readOnly(item));
  markRightLocked(e, item);
  e->setGeometry(x, y, item.width, kFieldEditHeight);
  e->installEventFilter(&w_);
  // QRect's right() is the last pixel inside, hence the + 1 here and in the other add functions:
  // an edit at x 100 with width 80 has right() 179, so this gives 180 and the picker starts at
  // 181.
  int right = e->geometry().right() + 1;
  // Looked-up text is shown but not bound: the edit holds a name from another table, while the
  // record holds the key.
  if (lookup) e->setText(lookupText(item));
  else bind(e, item);
  if (picker) right = addPickerButton(item, right + 1, y);
  if (dateButton) {
    auto* d = new client::DateButton;
    add(d, item.ord);
    d->setFocusPolicy(Qt::TabFocus);  // Enter in a date field steps past it
    d->setGeometry(right, y, 22, kFieldEditHeight);
    // A date change takes the same path as a picker click; the handler gets the button itself,
    // whose tag is the field's ord.
    QObject::connect(d, &client::DateButton::dateChanged, &w_, [this, d] { client::guarded([&] { w_.PickButtonClick(d); }); });
    right = d->geometry().right() + 1;
  }
  return right;
}

int FieldControls::addPickerButton(const forms::LayoutItem& item, int at, int y) {
  auto* b = new QToolButton;
  add(b, item.ord);
  b->setText(QStringLiteral("…"));
  b->setAutoRaise(true);
  // Without focus of its own, a click leaves the cursor in the edit and Tab passes the button by.
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(at, y, 30, 20);
  QObject::connect(b, &QToolButton::clicked, &w_, [this, b] { client::guarded([&] { w_.PickButtonClick(b); }); });
  return b->geometry().right() + 1;
}

// A memo field; a text message's memo has its character count below it. Moves top past it.
int FieldControls::addMemo(const forms::LayoutItem& item, int x, int y, int& top) {
  auto* m = new QPlainTextEdit;
  const bool sms = w_.WriteName == QStringLiteral("短信录入");
  // The name dxnr is how countSmsText finds this memo; other memos stay unnamed.
  add(m, item.ord, sms ? QStringLiteral("dxnr") : QString());
  const int height = item.height != 0 ? item.height : 70;
  m->setReadOnly(readOnly(item));
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setGeometry(x, y, item.width, height);
  bind(m, item);
  int right = m->geometry().right() + 1;
  // Leaves top so that a control on the same row is level with the memo's lowest 20 pixels. With
  // height 70 top moves by 50, and the usual step of 30 for a new row then clears the memo by 10.
  top += height - 20;
  if (sms) {
    // A stored text that counts as length 0 is emptied. This happens before the counter is
    // connected, so it does not call countSmsText while the label is still missing.
    if (common::SmsTextLength(m->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))) == 0) m->clear();
    auto* count = new QLabel;
    // Must be added under this name before countSmsText is called, which finds both widgets by
    // name and does nothing if either is absent.
    add(count, 0, QStringLiteral("dxzs"));
    top += 30;
    count->move(7, top);
    QObject::connect(m, &QPlainTextEdit::textChanged, &w_, [this] { countSmsText(); });
    countSmsText();
    count->adjustSize();
    // Takes build's gap of 35 off in advance so the next field follows the count closely: with a
    // count 150 wide this is 125, and left becomes 160, 3 past the label's end.
    right = 7 + count->width() + 3 - 35;
  }
  return right;
}

// A picture field with its 装入图片 and 删除图片 buttons. Moves top past it.
int FieldControls::addPicture(const forms::LayoutItem& item, int x, int y, int& top) {
  auto* p = new QLabel;
  add(p, item.ord);
  const int height = item.height != 0 ? item.height : 120;
  p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  p->setScaledContents(true);
  p->setGeometry(x, y, item.width, height);
  QPixmap picture;
  // Empty or undecodable bytes leave an empty frame, and the record keeps its value.
  if (picture.loadFromData(w_.Qbaseinfo.value(item.efname).toByteArray())) p->setPixmap(picture);
  // top now lies 20 above the frame's lower end plus the offset of 4, so the second button, at top
  // - 4, ends level with the picture and the first stands 22 higher.
  top += height - 20;
  int buttonRight = 0;
  for (const auto& [caption, at] : {std::pair{QStringLiteral("装入图片"), top - 26}, std::pair{QStringLiteral("删除图片"), top - 4}}) {
    auto* b = new QPushButton(caption);
    // Picture and buttons share one ord; loadPicture and deletePicture look the picture up by it
    // and give up if the widget found is not a label.
    add(b, item.ord);
    b->setFocusPolicy(Qt::NoFocus);
    // In a dialog, push buttons are auto-default, and Enter in a field could otherwise press one
    // of them.
    b->setAutoDefault(false);
    b->setGeometry(p->geometry().right() + 1 + 5, at, 67, 20);
    const bool load = caption == QStringLiteral("装入图片");
    QObject::connect(b, &QPushButton::clicked, &w_, [this, b, load] {
      client::guarded([&] { load ? loadPicture(b) : deletePicture(b); });
    });
    buttonRight = b->geometry().right() + 1;
  }
  return buttonRight;
}

// A list field; a prescription power lists the powers.
int FieldControls::addCombo(const forms::LayoutItem& item, int x, int y, bool power) {
  auto* c = new QComboBox;
  // The combo has a line edit only once it is editable, so this must come before the lineEdit()
  // calls below.
  c->setEditable(true);
  add(c, item.ord);
  // The full-width comma separates the items; an ASCII comma is part of an item.
  c->addItems(power ? forms::PrescriptionPowers()
                    : (item.slist.isEmpty() ? QStringList() : common::SplitString(item.slist, QStringLiteral("，"))));
  c->setGeometry(x, y, item.width, kFieldEditHeight);
  // Stops typing only; the list can still be used to choose a value. A field locked by a right
  // needs the full lock below.
  c->lineEdit()->setReadOnly(item.isReadOnly());
  c->installEventFilter(&w_);
  // The inner line edit receives its own key and focus events, so a filter on the combo alone
  // would miss them.
  c->lineEdit()->installEventFilter(&w_);
  // Binding follows the filling because Qt selects the first item when an empty combo is filled;
  // the record's text must be set after that, not overwritten by it.
  bind(c, item);
  if (rightLocked_.contains(item.efname.toLower())) {
    forms::lockComboBox(c);  // its list would change it too
    markRightLocked(c, item);
  }
  return c->geometry().right() + 1;
}

// This edit has no column behind it and is not bound to the record; it is reached by its name
// cbdj.
void FieldControls::addCostPrice(int& top, int left) {
  const QFontMetrics fm(content_->font());
  const QString caption = QStringLiteral("成本单价");
  const int labelWidth = fm.horizontalAdvance(caption);
  // The 158 covers the gap of 3 and the edit's 80 and leaves 75 free at the right.
  if (left + labelWidth + 158 > w_.ScrollBox1->width()) {
    top += 30;
    left = 7;
  }
  auto* label = new QLabel(caption);
  add(label, 0);
  label->setGeometry(left, top, labelWidth, fm.height());
  auto* edit = new QLineEdit;
  // Enter in it behaves as in the last field.
  add(edit, w_.Fields.isEmpty() ? 0 : int(w_.Fields.last().ord), QStringLiteral("cbdj"));
  edit->setGeometry(left + labelWidth + 3, top - 4, 80, kFieldEditHeight);
  edit->installEventFilter(&w_);
  // The unit price is worked out from the old totals: money 150 over quantity 6 shows 25. Quantity
  // 0 shows 0 instead of dividing. While adding, the edit stays empty for proposeCostPrice to
  // fill.
  if (w_.DoType != QStringLiteral("添加"))
    edit->setText(w_.OldOpeningQty == 0 ? QStringLiteral("0") : db::formatReadable(w_.OldOpeningMoney / w_.OldOpeningQty));
}

void FieldControls::proposeCostPrice() {
  auto* edit = qobject_cast<QLineEdit*>(byName(QStringLiteral("cbdj")));
  // Only an empty text or exactly 0 may be replaced; anything else, even 0.00, counts as entered
  // and is kept.
  if (!edit || !(edit->text().isEmpty() || edit->text() == QLatin1String("0"))) return;
  const QString goods = w_.Qbaseinfo.text(QStringLiteral("goodsid"));
  if (goods.isEmpty()) return;
  const transport::OpenResult row =
      client::connection().open(3, QStringLiteral("select jhprice from goods where id=?"), {db::parseInteger(goods).value_or(0)});
  if (row.rows.isEmpty()) return;
  const double price = db::valueReal(row.rows.at(0).value(0));
  // A missing goods row or a price of 0 leaves the edit as it was.
  if (price == 0) return;
  edit->setText(db::formatReadable(price));
  // Selected so that typing replaces the proposed price at once.
  edit->selectAll();
}

void FieldControls::focusFirst() {
  QWidget* first = nullptr;
  for (const forms::LayoutItem& item : std::as_const(w_.Fields))
    if (item.beg.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
      // The first row marked true ends the search even if it has no control; first is then null
      // and the fallback below applies.
      first = byTag(item.ord);
      break;
    }
  // Takes the first widget in building order that accepts focus. isVisibleTo also works before the
  // window is shown, when isVisible would still be false.
  if (!first)
    for (QWidget* w : std::as_const(built_))
      if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(content_)) {
        first = w;
        break;
      }
  if (first) first->setFocus();
}

void FieldControls::loadPicture(QWidget* sender) {
  const forms::LayoutItem* item = w_.fieldByOrd(forms::builtTag(sender));
  auto* picture = qobject_cast<QLabel*>(byTag(forms::builtTag(sender)));
  if (!item || !picture) return;
  const QString file = TFwbaseinfo::ChoosePictureFile(&w_);
  if (file.isEmpty()) return;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = f.readAll();
  QPixmap pixmap;
  // Nothing has been changed up to here, so a cancelled choice, an unreadable file or one that is
  // no picture leaves both display and record as they were.
  if (!pixmap.loadFromData(bytes)) return;
  picture->setPixmap(pixmap);
  // The record gets the file's own bytes, not a re-encoded pixmap, so the format and size of the
  // chosen file are kept.
  w_.Qbaseinfo.setValue(item->efname, bytes);
}

void FieldControls::deletePicture(QWidget* sender) {
  const forms::LayoutItem* item = w_.fieldByOrd(forms::builtTag(sender));
  auto* picture = qobject_cast<QLabel*>(byTag(forms::builtTag(sender)));
  if (!item || !picture || picture->pixmap().isNull() || w_.DoType == QStringLiteral("查看")) return;
  // The picture goes to the clipboard before it is cleared, replacing what was there, so it can
  // still be pasted elsewhere.
  QApplication::clipboard()->setPixmap(picture->pixmap());
  picture->clear();
  // An invalid QVariant marks the column as having no value, rather than storing empty bytes.
  w_.Qbaseinfo.setValue(item->efname, QVariant());
}

void FieldControls::countSmsText() {
  auto* memo = qobject_cast<QPlainTextEdit*>(byName(QStringLiteral("dxnr")));
  auto* count = qobject_cast<QLabel*>(byName(QStringLiteral("dxzs")));
  if (!memo || !count) return;
  // The memo gives line breaks as a single \n; they are counted as \r\n, so ab, a break and c go
  // in as five characters, not four. addMemo's test for an empty text converts the same way and
  // must stay in step.
  const QString text = memo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  count->setText(QStringLiteral("当前短信的字数是：") + QString::number(common::SmsTextLength(text)));
  // The label has no layout to size it, so it is fitted again whenever the number gains or loses a
  // digit.
  count->adjustSize();
}


}  // namespace masterdata
