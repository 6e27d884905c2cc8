#include "messages.h"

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
  return QMessageBox::Information;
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
    return box.exec() == QMessageBox::Yes;
  }
  Answer questionWithCancel(QWidget* parent, const QString& title, const QString& text) override {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    const int chosen = box.exec();
    return chosen == QMessageBox::Yes ? Answer::Yes : chosen == QMessageBox::No ? Answer::No : Answer::Cancel;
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

Answer confirmOrCancel(const QString& text, QWidget* parent) {
  return messages().questionWithCancel(parent, kConfirmTitle, text);
}

ScriptedMessages::ScriptedMessages() : previous_(&messages()) { setMessages(this); }

ScriptedMessages::~ScriptedMessages() { setMessages(previous_ == &boxes ? nullptr : previous_); }

void ScriptedMessages::message(QWidget*, const QString& title, const QString& text, Icon icon) {
  shown_.push_back({Shown::Kind::Message, title, text, icon});
}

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

Answer ScriptedMessages::questionWithCancel(QWidget*, const QString& title, const QString& text) {
  shown_.push_back({Shown::Kind::Question, title, text, Icon::Question});
  if (answers_.empty()) {
    ++unanswered_;
    return Answer::No;
  }
  const Answer a = answers_.front();
  answers_.pop_front();
  return a;
}

QStringList ScriptedMessages::texts() const {
  QStringList out;
  for (const Shown& s : shown_) out << s.text;
  return out;
}

void ScriptedMessages::clear() {
  shown_.clear();
  answers_.clear();
  unanswered_ = 0;
}

}  // namespace ui
