// Every message box and question of both programs goes through this one service, so that tests can
// answer questions from a script and read what was shown.
#pragma once

#include <QString>

#include <deque>
#include <vector>

class QWidget;

namespace ui {

enum class Icon { Information, Warning, Critical, Question, None };

// The answer to a Yes/No/Cancel question.
enum class Answer { Yes, No, Cancel };

// One box as it was shown.
struct Shown {
  enum class Kind { Message, Question };
  Kind kind = Kind::Message;
  QString title;
  QString text;
  Icon icon = Icon::Information;
};

class MessageService {
 public:
  virtual ~MessageService() = default;
  // A box with one OK button.
  virtual void message(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
  // A Yes/No question; true for Yes.
  virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
  // A Yes/No/Cancel question.
  virtual Answer questionWithCancel(QWidget* parent, const QString& title, const QString& text) = 0;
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
// A Yes/No/Cancel question titled "确认".
Answer confirmOrCancel(const QString& text, QWidget* parent = nullptr);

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

  void message(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
  bool question(QWidget* parent, const QString& title, const QString& text) override;
  Answer questionWithCancel(QWidget* parent, const QString& title, const QString& text) override;

  const std::vector<Shown>& shown() const { return shown_; }
  // The texts shown, in order, questions included.
  QStringList texts() const;
  int unanswered() const { return unanswered_; }
  bool scriptUsedUp() const { return answers_.empty(); }
  void clear();

 private:
  MessageService* previous_;
  std::deque<Answer> answers_;
  std::vector<Shown> shown_;
  int unanswered_ = 0;
};

}  // namespace ui
