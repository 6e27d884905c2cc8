// What a window asks of the main window itself: the main window of the client's shell implements
// it, so that windows reach it without depending on the shell.
#pragma once

#include <QString>

class QWidget;

namespace client {

class Session;

class Shell {
 public:
  virtual ~Shell() = default;

  // The session the main window carries.
  virtual Session& session() = 0;
  // The parent of the windows that commands open.
  virtual QWidget* mainWidget() = 0;
  // Runs the command of a control as a click on its menu item or button would; nothing when the
  // command is disabled.
  virtual void PerformClick(const QString& control) = 0;
  // Runs the first menu item, goods popup first, whose caption is exactly caption; answers whether
  // one matched.
  virtual bool RunByCaption(const QString& caption) = 0;
  // The further test of a command: "零售" or "批发" (the operator's sales scope) or "超级用户"; a
  // refusal is shown. An empty test passes.
  virtual bool passesTest(const QString& test) = 0;
  // Enables the commands (menu items, toolbar and navigator buttons) whose windows are registered
  // now, disables the others.
  virtual void UpdateCommands() = 0;
};

}  // namespace client
