// The one builder and the one checker of the input dialog's table of layouts (dialogkinds.h), the
// picker buttons, and the date range that the kind "日期录入" keeps in the shop's settings.
#include "datebutton.h"
#include "dialogkinds.h"
#include "sqltext.h"
#include "tfcchoose.h"
#include "tfchoose.h"
#include "tfdialog.h"

#include "client/session/failures.h"
#include "client/session/connection.h"
#include "client/session/session.h"
#include "common/replies.h"
#include "common/strings.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

namespace {

using dialogs::Check;
using dialogs::Item;
using dialogs::Layout;

// Serves both as the dialog kind and as the systemset group under which that kind's dates and tick
// are stored.
const QString kDateRangeKind = QStringLiteral("日期录入");
const QString kTagProperty = QStringLiteral("tag");
const QString kAnswerProperty = QStringLiteral("answer");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// One past the last pixel, unlike QRect::right(), which is one less; adding a gap of 3 therefore
// leaves exactly 3 free pixels.
int right(const QWidget* w) { return w->x() + w->width(); }
int bottom(const QWidget* w) { return w->y() + w->height(); }

QString workDate() { return client::sessionWorkDate(); }

// A null pointer or a widget of another type reads as empty text, so callers need not test for a
// missing control first.
QString textOf(const QWidget* w) {
  if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (const auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  // A memo's lines end with LF alone; messages and counts take CR LF.
  if (const auto* m = qobject_cast<const QPlainTextEdit*>(w)) return dialogs::crlfLines(m->toPlainText());
  return QString();
}

// A shop setting (systemset, group and key), or none when there is no row.
std::optional<QString> shopSetting(const QString& group, const QString& key) {
  const auto rows = client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"), {group, key});
  // No row and a row with an empty value stay apart: addInput treats both as empty text, while
  // InsertSignatureClick adds a line for the second alone.
  if (rows.rows.isEmpty()) return std::nullopt;
  return db::valueText(rows.rows[0].value(0));
}

// Looks at the shape alone, ten characters with dashes at positions 4 and 7; the digits and the
// calendar are not examined.
bool isDateText(const QString& t) {
  return t.size() == 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-');
}

// A bevel drawn as a sunken line and the check box 7 pixels under it.
QCheckBox* addCheckBox(QWidget* group, const dialogs::CheckBox& layout, const QWidget* above) {
  auto* bevel = new QFrame(group);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  const int top = (layout.belowLastTop ? above->y() : bottom(above)) + layout.bevelOffset;
  // A negative bevelWidth takes the right edge of the control above less 10, so a bevel that
  // starts at 10 ends flush with that control.
  bevel->setGeometry(layout.bevelLeft, top, layout.bevelWidth < 0 ? right(above) - 10 : layout.bevelWidth, 7);
  auto* box = new QCheckBox(layout.caption, group);
  box->setObjectName(QStringLiteral("checkbox1"));
  box->setGeometry(10, bottom(bevel) + 7, std::max(layout.width, box->sizeHint().width()), box->sizeHint().height());
  return box;
}

}  // namespace

// Places the items row by row from the layout's table, then the count label, the check box, the
// group's size and the buttons, each measured from the control placed before it. The address of
// the layout is kept and read again by PickClick and done, so the layout must outlive the dialog.
void TFdialog::buildLayout(const Layout& l) {
  layout_ = &l;
  setWindowTitle(l.caption.isEmpty() ? QStringLiteral("对话框") : l.caption);
  if (!l.radioGroups.empty()) return buildRadioGroups(l);

  addGroupBox(l.prompt);
  int rowTop = l.firstRowTop;
  int rowBottom = 0;
  bool firstRow = true;
  QWidget* lastControl = nullptr;
  QWidget* firstInput = nullptr;
  for (const Item& item : l.items) {
    // An item whose condition does not hold gets no control and no entry in controls_, and takes
    // up no room in the row.
    if (!item.when.holds(Inputs)) continue;
    int left = 10;
    if (item.newRow) {
      if (!firstRow) {
        const int pitch = item.rowPitch ? item.rowPitch : l.rowPitch;
        // With a pitch, rows stand at fixed distances: a first row at 25 and a pitch of 30 give
        // 25, 55, 85. Without one, the next row starts a gap below the last control; a negative
        // rowGap falls back to the layout's gap.
        rowTop = pitch ? rowTop + pitch : rowBottom + (item.rowGap >= 0 ? item.rowGap : l.rowGap);
      }
      firstRow = false;
      rowBottom = 0;
    } else {
      // Counts from the control before, or from its button where it has one. The first item shown
      // must therefore start a new row, as there is no control to measure from yet.
      left = right(lastControl) + item.gapBefore;
    }
    if (!item.label.isEmpty()) {
      const QString text = item.labelInput >= 0 ? item.label.arg(Inputs.value(item.labelInput)) : item.label;
      left = right(addLabel(text, left, rowTop)) + item.labelGap;
    }

    QWidget* input = addInput(item, left, rowTop);
    // The input stands 4 pixels above the row's top, where the label starts. A memo keeps the
    // geometry it got in addInput, as it is taller than one line.
    if (item.control != dialogs::Control::Memo) input->setGeometry(left, rowTop - 4, item.width, input->sizeHint().height());
    if (item.disabledWhen && item.disabledWhen->holds(Inputs)) input->setEnabled(false);
    // Keys are in lower case, like the "dxzs" and "checkbox1" entries made below; an entry under
    // another spelling would not be found by the handlers that ask for "edit1" or "memo2".
    controls_.insert(item.name.toLower(), input);
    if (item.enter != dialogs::Enter::Nothing) registerInput(input, item.enter == dialogs::Enter::Ok);
    if (!firstInput && input->isEnabled()) firstInput = input;
    lastControl = input;
    // Has to come before addInputButtons, which puts the buttons at the input's right edge;
    // widening later would run the edit under them. The cast requires an item with a date button
    // to be a line edit.
    if (!item.dateButton.isEmpty()) input->resize(client::dateEditWidth(static_cast<QLineEdit*>(input), item.width), input->height());
    if (QWidget* button = addInputButtons(item, input)) lastControl = button;
    // The next row counts from the row's last control: the picker or date button where there is one.
    rowBottom = bottom(lastControl);
  }

  if (l.countLabel) {
    auto* count = addLabel(QString(), 10, bottom(lastControl) + 10);
    count->setObjectName(QStringLiteral("dxzs"));
    controls_.insert(QStringLiteral("dxzs"), count);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control(QStringLiteral("memo2"))))
      connect(memo, &QPlainTextEdit::textChanged, this, &TFdialog::SmsTextChange);
    // Needs the label in controls_, where it looks it up. The call gives the label its first text
    // and size, from which the check box and the group's height are then measured.
    SmsTextChange();
    lastControl = count;
  }

  if (l.checkBox) {
    QCheckBox* box = addCheckBox(group_, *l.checkBox, lastControl);
    controls_.insert(QStringLiteral("checkbox1"), box);
    lastControl = box;
  }

  // A fixed width wins, then the right edge of the control named in widthFrom, then the rightmost
  // child of the group. The last two add widthPad: right edges of 180 and 231 with a pad of 10
  // give 241.
  int width = l.groupWidth;
  if (!width) {
    if (!l.widthFrom.isEmpty()) {
      width = right(control(l.widthFrom)) + l.widthPad;
    } else {
      for (const QWidget* w : group_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) width = std::max(width, right(w));
      width += l.widthPad;
    }
  }
  // With heightFromTop the pad counts from the top of the last control, so the height does not
  // change with that control's own height.
  const int height = l.groupHeight ? l.groupHeight : (l.heightFromTop ? lastControl->y() : bottom(lastControl)) + l.heightPad;
  QPushButton* cancel = finish(width, height, l.extraWidth);
  if (!l.cancelCaption.isEmpty()) cancel->setText(l.cancelCaption);
  addFurtherButtons(l, cancel);

  // Runs after the controls exist, since it writes into edit1 and checkbox1; a stored start date
  // replaces the text that the item's initial rule put there.
  if (DialogKind == kDateRangeKind) startDateRange();
  if (QWidget* first = l.focus.isEmpty() ? firstInput : control(l.focus)) first->setFocus();
}

// An item's input control with its first text, named as the item.
QWidget* TFdialog::addInput(const Item& item, int left, int rowTop) {
  QString initial;
  switch (item.initial) {
    case dialogs::Initial::Empty: break;
    case dialogs::Initial::Input: initial = Inputs.value(item.input); break;
    case dialogs::Initial::Text: initial = item.text; break;
    case dialogs::Initial::WorkDate: initial = workDate(); break;
    case dialogs::Initial::Setting:
      // The item's text is "group|key". The second section has no end, so everything after the
      // first "|" belongs to the key, further bars included.
      initial = shopSetting(item.text.section(QLatin1Char('|'), 0, 0), item.text.section(QLatin1Char('|'), 1)).value_or(QString());
      break;
  }
  QWidget* input = nullptr;
  if (item.control == dialogs::Control::Combo) {
    auto* combo = new QComboBox(group_);
    combo->addItems(item.items);
    switch (item.comboStart) {
      case dialogs::ComboStart::First: combo->setCurrentIndex(combo->count() > 0 ? 0 : -1); break;
      case dialogs::ComboStart::None: combo->setCurrentIndex(-1); break;
      // findText answers -1 when the input is not among the items, which leaves the combo with
      // nothing selected instead of showing a wrong choice.
      case dialogs::ComboStart::Input: combo->setCurrentIndex(combo->findText(Inputs.value(item.input))); break;
    }
    input = combo;
  } else if (item.control == dialogs::Control::Memo) {
    QPlainTextEdit* memo = addMemo(item.name, left, rowTop - 4, item.width);
    // The editor works with LF alone, so CR LF is reduced here and put back by textOf when the
    // text is read.
    memo->setPlainText(QString(initial).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    input = memo;
  } else {
    auto* edit = new QLineEdit(group_);
    edit->setReadOnly(item.control == dialogs::Control::ReadOnlyEdit);
    if (item.control == dialogs::Control::Masked) maskWithStars(edit);
    edit->setText(initial);
    input = edit;
  }
  input->setObjectName(item.name);
  return input;
}

// The picker button of an item with a tag and the date button of a date item, beside its input;
// answers the last one added, null for none.
QWidget* TFdialog::addInputButtons(const Item& item, QWidget* input) {
  QWidget* last = nullptr;
  if (item.tag) {
    // The input and its picker button carry the same tag. PickClick starts from the button's tag
    // and finds the edit to fill by it.
    input->setProperty("tag", item.tag);
    auto* pick = new QToolButton(group_);
    pick->setText(QStringLiteral("…"));
    pick->setAutoRaise(true);
    pick->setFocusPolicy(Qt::NoFocus);
    pick->setProperty("tag", item.tag);
    pick->setGeometry(right(input) + 1, input->y(), 30, 20);
    connect(pick, &QToolButton::clicked, this, &TFdialog::PickClick);
    last = pick;
  }
  if (!item.dateButton.isEmpty()) {
    auto* date = new client::DateButton(group_);
    date->setObjectName(item.dateButton);
    date->setGeometry(right(input), input->y(), 22, 20);
    controls_.insert(item.dateButton.toLower(), date);
    auto* edit = static_cast<QLineEdit*>(input);
    connect(date, &client::DateButton::dateChanged, this, [edit](const QDate& d) {
      edit->setFocus();
      edit->setText(d.toString(kDateFormat));
    });
    last = date;
  }
  return last;
}

// Further buttons stand on the line of 确定 and 取消, 3 pixels apart.
void TFdialog::addFurtherButtons(const Layout& l, QWidget* cancel) {
  QWidget* before = cancel;
  for (const dialogs::Button& b : l.buttons) {
    auto* button = new QPushButton(b.caption, this);
    // A push button in a QDialog is an auto default by default, and Enter could then press it.
    // Without focus of its own, it also leaves the cursor in the memo when clicked.
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(right(before) + 3, before->y(), b.width, 22);
    switch (b.action) {
      case dialogs::Button::Action::ChooseSms: connect(button, &QPushButton::clicked, this, &TFdialog::ChooseSmsClick); break;
      case dialogs::Button::Action::InsertSignature:
        connect(button, &QPushButton::clicked, this, &TFdialog::InsertSignatureClick);
        break;
      case dialogs::Button::Action::InsertNameTag:
        connect(button, &QPushButton::clicked, this, &TFdialog::InsertNameTagClick);
        break;
    }
    before = button;
  }
}

// Builds the layouts that consist of radio groups, which leave buildLayout early and so have no
// items, count label or further buttons. Each group needs at least one radio, because its height
// is measured from the last one.
void TFdialog::buildRadioGroups(const Layout& l) {
  const bool two = l.radioGroups.size() == 2;
  std::vector<QGroupBox*> boxes;
  int height = 0;
  QRadioButton* focus = nullptr;
  for (const dialogs::RadioGroup& g : l.radioGroups) {
    auto* box = new QGroupBox(g.prompt, this);
    box->move(boxes.empty() ? 10 : 200, 10);
    int top = 30;
    QWidget* lastButton = nullptr;
    for (const dialogs::Radio& r : g.radios) {
      auto* b = new QRadioButton(r.caption, box);
      b->setObjectName(r.name);
      b->setGeometry(10, top, std::max(r.width, b->sizeHint().width()), b->sizeHint().height());
      b->setChecked(r.checked);
      // The answer travels with the button, so produceValues need not search the table; a radio
      // without an answer hands back its caption.
      b->setProperty("answer", r.answer.isEmpty() ? r.caption : r.answer);
      controls_.insert(r.name.toLower(), b);
      // The first checked radio over all groups gets the focus, so a later group's choice does not
      // take it away.
      if (r.checked && !focus) focus = b;
      lastButton = b;
      top += l.radioPitch;
    }
    // The sign of radioTail picks the base. For a last button at 90 with a height of 20, a tail of
    // 30 gives 90 + 30 = 120, and a tail of -8 gives 110 + 8 = 118.
    int h = l.radioTail >= 0 ? lastButton->y() + l.radioTail : bottom(lastButton) - l.radioTail;
    if (l.checkBox) {
      QCheckBox* check = addCheckBox(box, *l.checkBox, lastButton);
      controls_.insert(QStringLiteral("checkbox1"), check);
      h = bottom(check) + l.heightPad;
    }
    height = std::max(height, h);
    boxes.push_back(box);
  }
  // Sized after the loop, when the tallest group is known, so that boxes side by side end on the
  // same line.
  for (QGroupBox* box : boxes) box->resize(l.radioGroupWidth, height);
  group_ = boxes.front();
  finish(l.radioGroupWidth, height, two ? l.radioGroupWidth + 57 : l.extraWidth);
  if (focus) focus->setFocus();
}

// Checks first, then values, then the setting, and Results last: a failure at one of the earlier
// steps leaves the dialog open without handing back half an answer. The checks also fill ids,
// which produceValues needs for a dictionary range.
void TFdialog::confirmLayout(const Layout& l) {
  QHash<QString, qint64> ids;  // dictionary ids of the range edits
  if (!passesChecks(l, ids)) return;
  QStringList values;
  if (!produceValues(l, ids, values)) return;
  // A setting the server does not store keeps the dialog open with what was typed.
  if (!l.keepsSetting.isEmpty() &&
      !client::KeepSetting(l.keepsSetting.section(QLatin1Char('|'), 0, 0), l.keepsSetting.section(QLatin1Char('|'), 1),
                           values.value(0), this)) {
    Results.clear();
    return;
  }
  Results << values;
  if (l.confirms) Confirmed = true;
  accept();
}

// The layout's checks in order; false after telling the user the first that fails.
bool TFdialog::passesChecks(const Layout& l, QHash<QString, qint64>& ids) {
  const auto fail = [this](const QString& message, QWidget* focus) {
    ui::information(message, this);
    if (focus) focus->setFocus();
  };
  // Order matters beyond the choice of message: EmptyBecomes changes the controls, and a check
  // after it reads the filled-in text, while one before it still sees the empty one.
  for (const Check& check : l.checks) {
    if (!check.when.holds(Inputs)) continue;
    std::vector<QWidget*> ws;
    QStringList texts;
    for (const QString& name : check.controls) {
      ws.push_back(control(name));
      texts << textOf(ws.back());
    }
    QWidget* focusTo = nullptr;
    bool failed = false;
    switch (check.op) {
      case Check::Op::Required:
      case Check::Op::NotZeroText:
      case Check::Op::Number:
      case Check::Op::Integer:
      case Check::Op::NumberIfFilled:
      case Check::Op::DateText:
        // Stops at the first control that fails, so focusTo points at the one the user has to
        // correct.
        for (size_t i = 0; i < ws.size() && !failed; ++i) {
          const QString& t = texts[qsizetype(i)];
          switch (check.op) {
            case Check::Op::Required: failed = t.isEmpty(); break;
            // Compares text and not value: "0" fails, while "0.0" passes.
            case Check::Op::NotZeroText: failed = t.isEmpty() || t == QLatin1String("0"); break;
            case Check::Op::Number: failed = !db::parseNumber(t); break;
            case Check::Op::Integer: failed = !db::parseInteger(t); break;
            case Check::Op::NumberIfFilled: failed = !t.isEmpty() && !db::parseNumber(t); break;
            // DateText is the one operation left for the default here. An empty date passes, so a
            // date that must be given needs a Required check as well.
            default: failed = !t.isEmpty() && !isDateText(t); break;
          }
          if (failed) focusTo = ws[i];
        }
        break;
      // For this operation message holds the text to fill in, not one to show, and the check
      // cannot fail.
      case Check::Op::EmptyBecomes:
        // The default goes into the control itself, so that it is what the dialog hands back.
        for (QWidget* w : ws)
          if (auto* e = qobject_cast<QLineEdit*>(w); e && e->text().isEmpty()) e->setText(check.message);
        continue;
      case Check::Op::NotBothNonZero:
        // Text that is not a number counts as 0 here, so it does not make the pair fail.
        failed = db::parseNumber(texts[0]).value_or(0) != 0 && db::parseNumber(texts[1]).value_or(0) != 0;
        break;
      case Check::Op::PowerRange: {
        const auto start = db::parseNumber(texts[0]);
        const auto end = db::parseNumber(texts[1]);
        if (!start || !end) {
          // Compares magnitudes in quarter steps: -1.00 to -3.00 is 4 to 12 and passes, -3.00 to
          // -1.00 is reversed. A reversed range has its own message, hence the direct return;
          // equal ends pass.
          failed = true;
        } else if (dialogs::quarterSteps(*end) < dialogs::quarterSteps(*start)) {
          fail(check.orderMessage, nullptr);
          return false;
        }
        break;
      }
      case Check::Op::DictionaryRange: {
        for (int i = 0; i < 2; ++i) {
          qint64 id = 0;
          if (!texts[i].isEmpty()) {
            const auto found = client::connection().open(
                1, QStringLiteral("select id from systemparam where mkey=? and pname=? and pvalue=?"),
                {QStringLiteral("数据字典"), check.dictionary, texts[i]});
            if (!found.rows.isEmpty()) id = db::parseInteger(db::valueText(found.rows[0].value(0))).value_or(0);
          }
          ids.insert(check.controls[i], id);
        }
        const qint64 start = ids.value(check.controls[0]);
        const qint64 end = ids.value(check.controls[1]);
        // An id of 0 stands for an empty or unknown text, and as the end it leaves the range open.
        // Ids 12 to 9 fail; 12 to 0 and 0 to 9 pass.
        failed = end != 0 && end < start;
        break;
      }
    }
    if (failed) {
      fail(check.message, check.focus ? focusTo : nullptr);
      return false;
    }
  }
  return true;
}

// What the dialog hands back, in the shape the layout produces; false after telling the user.
bool TFdialog::produceValues(const Layout& l, const QHash<QString, qint64>& ids, QStringList& values) {
  switch (l.produce) {
    case dialogs::Produce::Controls:
      // The chosen radios come first, in the order of the groups, and the listed results after
      // them; a reader of the values depends on that order.
      for (const dialogs::RadioGroup& g : l.radioGroups)
        for (const dialogs::Radio& r : g.radios)
          if (auto* b = qobject_cast<QRadioButton*>(control(r.name)); b && b->isChecked())
            values << b->property("answer").toString();
      for (const QString& name : l.results) {
        // A leading "!" hands back the opposite of the tick, so "!checkbox1" with the box ticked
        // gives the status for false.
        if (name.endsWith(QLatin1String("checkbox1"))) {
          const bool ticked = static_cast<QCheckBox*>(control(QStringLiteral("checkbox1")))->isChecked();
          values << common::reply::Status(name.startsWith(QLatin1Char('!')) ? !ticked : ticked);
        } else {
          values << textOf(control(name));
        }
      }
      break;
    case dialogs::Produce::PowerSteps: {
      // Steps count from the magnitude of the end as from the start: signs play no part.
      const auto steps = [this](const QString& from, const QString& to, const QString& stepBox, qint64& start,
                                qint64& count) {
        const auto a = db::parseNumber(textOf(control(from)));
        const auto b = db::parseNumber(textOf(control(to)));
        const auto step = db::parseNumber(textOf(control(stepBox)));
        if (!a || !b || !step || *step == 0) return false;
        start = dialogs::quarterSteps(*a);
        // From -1.00 to -3.00 the start is 4 steps, or 1.00. A step of 0.25 gives 2.00 / 0.25 = 8;
        // a step of 0.75 gives 2.67, cut to 2, so a partial step is dropped. A step of 0 was
        // refused above, as it would divide by zero.
        count = qint64(std::trunc(std::fabs((std::fabs(*b) - double(start) * 0.25) / *step)));
        return true;
      };
      qint64 s = 0, n = 0, c = 0, m = 0;
      if (!steps(QStringLiteral("edit1"), QStringLiteral("edit2"), QStringLiteral("combobox1"), s, n) ||
          !steps(QStringLiteral("edit3"), QStringLiteral("edit4"), QStringLiteral("combobox2"), c, m)) {
        ui::information(QStringLiteral("屈光度或散光度输入不正确。"), this);
        return false;
      }
      Results.clear();
      values << QString::number(s) << QString::number(n) << QString::number(c) << QString::number(m)
             << textOf(control(QStringLiteral("combobox1"))) << textOf(control(QStringLiteral("combobox2")));
      break;
    }
    case dialogs::Produce::DictionaryIds:
      // Reads the ids under the names the DictionaryRange checks used as keys; a name without an
      // entry gives 0, so there are four values in this order.
      for (const QString name : {"edit1", "edit2", "edit3", "edit4"}) values << QString::number(ids.value(name));
      break;
    // Empty controls add nothing, so the number of values varies with what was typed and a value's
    // position does not tell its condition.
    case dialogs::Produce::Conditions:
      for (const dialogs::Condition& c : l.conditions)
        if (const QString typed = textOf(control(c.control)); !typed.isEmpty()) values << dialogs::conditionText(c, typed);
      break;
  }
  return true;
}

void TFdialog::PickClick() {
  const dialogs::PickerTag* picker = dialogs::pickerOf(sender() ? sender()->property("tag").toInt() : 0);
  if (!picker) return;
  QLineEdit* edit = nullptr;
  // The picker button itself is not in controls_, so the tag found here belongs to the edit beside
  // it.
  for (QWidget* w : std::as_const(controls_))
    if (auto* e = qobject_cast<QLineEdit*>(w); e && e->property("tag").toInt() == picker->tag) edit = e;
  if (!edit) return;
  // The scopes of a user are lists: a choice joins what the edit holds.
  const bool append = layout_ && layout_->appendPicks;
  const auto take = [&](const QString& choice) {
    // Where picks append, "A" in the edit and a choice of "B" give "A|B", with the separator that
    // customerScope splits on; otherwise the choice replaces the text.
    edit->setText(append && !edit->text().isEmpty() ? edit->text() + QLatin1Char('|') + choice : choice);
  };
  // The picker may open input dialogs of its own through the shared reference.
  TFdialog* const kept = Fdialog;
  client::guarded([&] {
    if (picker->category) {
      TFcchoose window(this);
      window.CategoryKind = picker->kind;
      window.exec();
      edit->setFocus();
      if (window.Chosen) take(window.CategoryPath);
      return;
    }
    TFchoose window(this);
    const QString typed = edit->text();
    // The first case that fits decides. A fixed condition ignores the typed text; typed text "ab"
    // looks for names containing it, and for an attribute picker the column must contain it too.
    // With nothing typed, an attribute picker lists the rows whose column is filled.
    if (!picker->condition.isEmpty()) {
      window.ChooseParam = picker->condition;
    } else if (append) {
      // The whole list: the edit holds the scope so far, not a name to look for.
    } else if (!typed.isEmpty()) {
      window.ChooseParam = QStringLiteral("name like ") + dialogs::containing(typed);
      if (picker->attribute) window.ChooseParam += QStringLiteral(" and ") + picker->column + QStringLiteral(" like ") + dialogs::containing(typed);
    } else if (picker->attribute) {
      window.ChooseParam = QLatin1Char(' ') + picker->column + QStringLiteral("<>''");
    }
    window.ChooseKind = picker->kind;
    window.setWindowTitle(picker->kind);
    window.exec();
    if (window.Chosen) take(window.ResultSet.text(0, picker->column));
  });
  Fdialog = kept;
}

// A chosen message replaces the whole memo, unlike the signature and the name tag, which are added
// on a line of their own.
void TFdialog::ChooseSmsClick() {
  auto* memo = qobject_cast<QPlainTextEdit*>(control(QStringLiteral("memo2")));
  if (!memo) return;
  TFdialog* const kept = Fdialog;
  client::guarded([&] {
    TFchoose window(this);
    window.ChooseKind = QStringLiteral("短信选择");
    window.setWindowTitle(QStringLiteral("短信内容选择"));
    window.exec();
    if (window.Chosen)
      memo->setPlainText(window.ResultSet.text(0, QStringLiteral("content")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  });
  Fdialog = kept;
}

void TFdialog::appendLine(const QString& line) {
  auto* memo = qobject_cast<QPlainTextEdit*>(control(QStringLiteral("memo2")));
  if (!memo) return;
  const QString text = memo->toPlainText();
  // An empty memo takes the line without a newline before it. Setting the text fires textChanged,
  // which brings the count up to date where the layout shows one.
  memo->setPlainText(text.isEmpty() ? line : text + QLatin1Char('\n') + line);
}

void TFdialog::InsertSignatureClick() {
  client::guarded([this] {
    if (const auto signature = shopSetting(QStringLiteral("短信配置"), QStringLiteral("短信签名"))) appendLine(*signature);
  });
}

void TFdialog::InsertNameTagClick() { appendLine(QStringLiteral("<xm>")); }

void TFdialog::SmsTextChange() {
  auto* count = qobject_cast<QLabel*>(control(QStringLiteral("dxzs")));
  if (!count) return;
  count->setText(QStringLiteral("当前短信的字数是：") + QString::number(common::SmsTextLength(textOf(control(QStringLiteral("memo2"))))));
  // The label keeps the size of its earlier text until told otherwise, so a longer count would be
  // cut off.
  count->adjustSize();
}

// The kept range: the start date of the last dialog closed with the box ticked, for every user.
void TFdialog::startDateRange() {
  const auto rows = client::connection().open(
      1, QStringLiteral("select name, f_value from systemset where mkey=?"), {kDateRangeKind});
  auto* from = static_cast<QLineEdit*>(control(QStringLiteral("edit1")));
  for (const QVariantList& r : rows.rows) {
    const QString name = db::valueText(r.value(0));
    const QString value = db::valueText(r.value(1));
    // An empty stored date is passed over, which leaves the date the layout put in the edit.
    if (name.compare(QStringLiteral("起始日期"), Qt::CaseInsensitive) == 0 && !value.isEmpty()) from->setText(value);
    if (name.compare(QStringLiteral("是否自动保存"), Qt::CaseInsensitive) == 0 && value == QLatin1String("true"))
      static_cast<QCheckBox*>(control(QStringLiteral("checkbox1")))->setChecked(true);
  }
}

bool TFdialog::keepDateRange() {
  const auto rows = client::connection().open(
      1, QStringLiteral("select name from systemset where mkey=?"), {kDateRangeKind});
  QSet<QString> present;
  for (const QVariantList& r : rows.rows) present.insert(db::valueText(r.value(0)).toLower());
  const QString autoSave = QStringLiteral("是否自动保存");
  QList<std::pair<QString, QString>> writes;
  if (static_cast<QCheckBox*>(control(QStringLiteral("checkbox1")))->isChecked()) {
    // The first save with the tick writes the flag and both dates. Later, with rows for the flag
    // and 起始日期 alone, those two are written and 终止日期 is left out.
    const bool known = present.contains(autoSave);
    writes.append({autoSave, common::reply::Status(true)});
    const std::pair<QString, QString> dates[] = {{QStringLiteral("起始日期"), textOf(control(QStringLiteral("edit1")))},
                                                 {QStringLiteral("终止日期"), textOf(control(QStringLiteral("edit2")))}};
    // Once the range is kept, a date row that went missing stays missing.
    for (const auto& d : dates)
      if (!known || present.contains(d.first)) writes.append(d);
  } else if (present.contains(autoSave)) {
    writes.append({autoSave, common::reply::Status(false)});
  }
  // Stops at the first setting that is not stored. Those written before it stay, and the next
  // attempt to close writes the list anew.
  for (const auto& [name, value] : writes)
    if (!client::KeepSetting(kDateRangeKind, name, value, this)) return false;
  return true;
}

// QDialog's accept and reject both end here, so the range is kept on cancelling as well as on
// confirming. A dialog that is not visible is closed without storing anything.
void TFdialog::done(int result) {
  if (layout_ && DialogKind == kDateRangeKind && isVisible()) {
    bool kept = false;
    client::guarded([&] { kept = keepDateRange(); });
    // kept starts as false, so a keepDateRange that does not finish counts as not kept.
    // confirmLayout has already added its values by then; without the clearing, the next
    // confirmation would append them a second time.
    if (!kept) {
      // Not kept: the dialog stays open, and closing again tries again.
      Results.clear();
      return;
    }
  }
  QDialog::done(result);
}
