/*
 * Routes boxes and questions through one replaceable service. The free functions choose title,
 * buttons and default, then call messages(), which follows the shared pointer to the QMessageBox
 * implementation or to an installed service. ScriptedMessages points it at itself for its
 * lifetime, records what it is asked and takes its answers from two queues.
 */
#include "messages.h"

#include <QPushButton>
#include <QMessageBox>
#include <QStringList>

namespace ui {

namespace {

QMessageBox::Icon boxIcon(Icon icon) {
  switch (icon) {
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: break;
  }
  // Icon::Information leaves the switch to end here, as would a value outside the enum.
  return QMessageBox::Information;
}

QMessageBox::StandardButton boxButton(Button b) {
  switch (b) {
    case Button::Ok: return QMessageBox::Ok;
    case Button::Cancel: return QMessageBox::Cancel;
    case Button::Yes: return QMessageBox::Yes;
    case Button::No: return QMessageBox::No;
    case Button::Save: return QMessageBox::Save;
    case Button::Discard: return QMessageBox::Discard;
  }
  return QMessageBox::Cancel;
}

class BoxMessages : public MessageService {
 public:
  void message(QWidget* parent, const QString& title, const QString& text, Icon icon) override {
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::Ok, parent);
    box.exec();
  }
  bool question(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    // Esc or closing the box counts as No, because Qt makes a lone No button the escape button.
    return box.exec() == QMessageBox::Yes;
  }
  Button ask(QWidget* parent, const QString& title, const QString& text, const QList<Button>& buttons,
             Button defaultButton) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    for (Button b : buttons) {
      QPushButton* added = box.addButton(boxButton(b));
      if (b == Button::Save) added->setText(QStringLiteral("保存"));
      if (b == Button::Discard) added->setText(QStringLiteral("不保存"));
    }
    box.setDefaultButton(boxButton(defaultButton));
    // Without Cancel, closing the box means the default: Yes and No with default Yes answers Yes.
    // The default must be among the buttons offered, as Qt looks it up in the box.
    box.setEscapeButton(boxButton(buttons.contains(Button::Cancel) ? Button::Cancel : defaultButton));
    const int pressed = box.exec();
    // exec() returns Qt's button value, so it is matched back to the offered button that maps to
    // it.
    for (Button b : buttons)
      if (pressed == boxButton(b)) return b;
    return buttons.contains(Button::Cancel) ? Button::Cancel : defaultButton;
  }
};

BoxMessages boxes;
MessageService* current = &boxes;

const QString kInformationTitle = QStringLiteral("提示");
const QString kConfirmTitle = QStringLiteral("确认");

}  // namespace

MessageService& messages() { return *current; }
void setMessages(MessageService* service) { current = service ? service : &boxes; }

void information(const QString& text, QWidget* parent) {
  messages().message(parent, kInformationTitle, text, Icon::Information);
}

void notice(const QString& text, QWidget* parent) {
  messages().message(parent, kConfirmTitle, text, Icon::Information);
}

bool confirm(const QString& text, QWidget* parent) { return messages().question(parent, kConfirmTitle, text); }

// A service may return a button that was not offered, as a script can: Ok then counts as Yes, Save
// and Discard as Cancel.
Answer confirmOrCancel(const QString& text, QWidget* parent) {
  switch (messages().ask(parent, kConfirmTitle, text, {Button::Yes, Button::No, Button::Cancel}, Button::Yes)) {
    case Button::Yes:
    case Button::Ok:
      return Answer::Yes;
    case Button::No:
      return Answer::No;
    case Button::Cancel:
    case Button::Save:
    case Button::Discard:
      break;
  }
  return Answer::Cancel;
}

Button askSaveChanges(const QString& text, QWidget* parent, Button defaultButton) {
  return messages().ask(parent, kConfirmTitle, text, {Button::Save, Button::Discard, Button::Cancel}, defaultButton);
}

Button confirmYesNoCancel(const QString& text, Button defaultButton, QWidget* parent) {
  return messages().ask(parent, kConfirmTitle, text, {Button::Yes, Button::No, Button::Cancel}, defaultButton);
}

bool confirmOkCancel(const QString& text, QWidget* parent) {
  return messages().ask(parent, kConfirmTitle, text, {Button::Ok, Button::Cancel}, Button::Ok) == Button::Ok;
}

// The call is recorded before it is answered. A scripted button is returned as it stands, without
// checking that it was offered; only when none is left does the queue of answers serve.
Button ScriptedMessages::ask(QWidget*, const QString& title, const QString& text, const QList<Button>& buttons,
                             Button defaultButton) {
  shown_.push_back({Shown::Kind::Question, title, text, Icon::Question, buttons, defaultButton});
  if (!buttons_.empty()) {
    const Button b = buttons_.front();
    buttons_.pop_front();
    return b;
  }
  if (!answers_.empty()) {
    const Answer a = answers_.front();
    answers_.pop_front();
    // With Save, Discard and Cancel offered, Yes presses Save and No presses Discard. With Ok and
    // Cancel, Yes presses Ok and No falls through to Cancel.
    if (a == Answer::Yes) return buttons.contains(Button::Yes) ? Button::Yes : buttons.contains(Button::Save) ? Button::Save : Button::Ok;
    if (a == Answer::No && buttons.contains(Button::No)) return Button::No;
    if (a == Answer::No && buttons.contains(Button::Discard)) return Button::Discard;
    return buttons.contains(Button::Cancel) ? Button::Cancel : defaultButton;
  }
  ++unanswered_;
  return defaultButton;
}

// The service in use is remembered before this one replaces it; the other order would store this
// object as its own predecessor.
ScriptedMessages::ScriptedMessages() : previous_(&messages()) { setMessages(this); }

// Nested scripts must end in reverse order of creation, since each reinstalls the service it
// found, which must still exist.
ScriptedMessages::~ScriptedMessages() { setMessages(previous_ == &boxes ? nullptr : previous_); }

void ScriptedMessages::message(QWidget*, const QString& title, const QString& text, Icon icon) {
  shown_.push_back({Shown::Kind::Message, title, text, icon});
}

// Takes from the answers alone; scripted buttons stay queued for ask(). Any answer but Yes, Cancel
// included, gives false, and so does an empty queue, which is also counted.
bool ScriptedMessages::question(QWidget*, const QString& title, const QString& text) {
  shown_.push_back({Shown::Kind::Question, title, text, Icon::Question});
  if (answers_.empty()) {
    ++unanswered_;
    return false;
  }
  const bool yes = answers_.front() == Answer::Yes;
  answers_.pop_front();
  return yes;
}

QStringList ScriptedMessages::texts() const {
  QStringList out;
  for (const Shown& s : shown_) out << s.text;
  return out;
}

// Empties the record and the script, but the service stays installed.
void ScriptedMessages::clear() {
  shown_.clear();
  answers_.clear();
  buttons_.clear();
  unanswered_ = 0;
}

}  // namespace ui
