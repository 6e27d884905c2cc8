// Every message box and question of both programs goes through this one service, so that tests can
// answer questions from a script and read what was shown.
#pragma once

#include <QList>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace ui {

enum class Icon { Information, Warning, Critical, Question, None };

// The answer to a Yes/No/Cancel question.
enum class Answer { Yes, No, Cancel };

// The buttons a question may offer.
// Save and Discard read "保存" and "不保存".
enum class Button { Ok, Cancel, Yes, No, Save, Discard };

// One box as it was shown.
struct Shown {
  enum class Kind { Message, Question };
  Kind kind = Kind::Message;
  QString title;
  QString text;
  Icon icon = Icon::Information;
  // Questions with chosen buttons: the buttons offered and the default one.
  QList<Button> buttons{};
  std::optional<Button> defaultButton{};
};

class MessageService {
 public:
  virtual ~MessageService() = default;
  // A box with one OK button.
  virtual void message(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
  // A Yes/No question; true for Yes.
  virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
  // A question offering buttons, defaultButton taking Enter; answers the button pressed (closing the
  // box answers Cancel when offered, else the default).
  virtual Button ask(QWidget* parent, const QString& title, const QString& text, const QList<Button>& buttons,
                     Button defaultButton) = 0;
};

// The service in use: the real message boxes unless a test installed its own.
MessageService& messages();
// Installs a service (not owned); nullptr puts the real message boxes back.
void setMessages(MessageService* service);

// The system's usual boxes.
// Information, titled "提示".
void information(const QString& text, QWidget* parent = nullptr);
// A notice titled "确认" with the information icon (those after which the program closes itself,
// among others).
void notice(const QString& text, QWidget* parent = nullptr);
// A Yes/No question titled "确认".
bool confirm(const QString& text, QWidget* parent = nullptr);
// A Yes/No/Cancel question titled "确认", Yes the default.
Answer confirmOrCancel(const QString& text, QWidget* parent = nullptr);
// A Yes/No/Cancel question titled "确认" with the default button given.
Button confirmYesNoCancel(const QString& text, Button defaultButton, QWidget* parent = nullptr);
// A 保存 / 不保存 / 取消 question titled "确认", 保存 the default unless another is given.
Button askSaveChanges(const QString& text, QWidget* parent = nullptr, Button defaultButton = Button::Save);
// An OK/Cancel question titled "确认", OK the default; true for OK.
bool confirmOkCancel(const QString& text, QWidget* parent = nullptr);

// For tests: answers questions from a script and records every box. A question that the script does
// not answer is answered No and counted in unanswered.
class ScriptedMessages : public MessageService {
 public:
  ScriptedMessages();  // installs itself
  ~ScriptedMessages() override;  // puts the previous service back
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  // Yes for true, No for false; a Yes/No question answered Cancel takes it as No.
  void answer(std::initializer_list<bool> answers) {
    for (bool yes : answers) answers_.push_back(yes ? Answer::Yes : Answer::No);
  }
  void answer(std::initializer_list<Answer> answers) { answers_.insert(answers_.end(), answers); }
  // Answers for ask(), taken before the answers above; an answer above given to ask() presses Yes (or
  // OK, or Save), No (or Discard; Cancel when neither is offered) or Cancel. Unanswered: the default button.
  void answerButtons(std::initializer_list<Button> answers) { buttons_.insert(buttons_.end(), answers); }
  Button ask(QWidget* parent, const QString& title, const QString& text, const QList<Button>& buttons,
             Button defaultButton) override;

  void message(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
  bool question(QWidget* parent, const QString& title, const QString& text) override;

  const std::vector<Shown>& shown() const { return shown_; }
  // The texts shown, in order, questions included.
  QStringList texts() const;
  int unanswered() const { return unanswered_; }
  bool scriptUsedUp() const { return answers_.empty() && buttons_.empty(); }
  void clear();

 private:
  MessageService* previous_;
  std::deque<Answer> answers_;
  std::deque<Button> buttons_;
  std::vector<Shown> shown_;
  int unanswered_ = 0;
};

}  // namespace ui
