// The commands of the main window: its menu items (made from the command table), the toolbar and
// navigator buttons that run them, their enabling, the rights and tests a command passes before it
// runs, and the Alt+letter hotkeys.
#pragma once

#include "client/commands/commandtable.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMainWindow;
class QMenu;
class QToolButton;

namespace client {
class Navigator;
class Session;
class Shell;
}  // namespace client

namespace shell {

class MainCommands {
 public:
  // window: the main window, whose menu bar gets the items; it is also the shell the commands run on.
  MainCommands(QMainWindow* window, client::Session& session, client::Shell& shell)
      : window_(window), session_(session), shell_(shell) {}

  // A command of the main window itself (window "TFmain" in the command table).
  void addOwn(const QString& control, std::function<void()> run) { own_.insert(control, std::move(run)); }
  // The menu bar's items; the goods popup gets the items of the menus ending in 商品信息.
  void buildMenus(QMenu* goodsPopup);
  QMenu* menu(const QString& path) const { return menus_.value(path); }
  // A button that runs its "runs" control when clicked; a named one is found by toolButton.
  void addButton(QToolButton* button, bool named);
  // A control without a command of its own performs the click of the navigator's button of its name.
  void setNavigator(client::Navigator* navigator) { navigator_ = navigator; }

  QAction* item(const QString& control) const { return items_.value(control); }
  QToolButton* toolButton(const QString& name) const { return toolButtons_.value(name); }
  static const client::Command* command(const QString& control);
  // Whatever opens the command is there (its window's opener, its own steps).
  bool isAvailable(const QString& control) const;
  void update();
  void performClick(const QString& control);
  bool runByCaption(const QString& caption);
  bool passesTest(const QString& test);
  // Alt+letter hotkeys and Esc; run false only answers whether the key is one.
  bool hotkey(int key, Qt::KeyboardModifiers modifiers, bool run);

 private:
  QMenu* menuOf(const QString& path);
  void run(const client::Command& command);
  bool passesRights(const client::Command& command);
  // A window the command opened and closed may leave no window active: the main window takes the
  // keys again.
  void reactivate();

  QMainWindow* window_;
  client::Session& session_;
  client::Shell& shell_;
  client::Navigator* navigator_ = nullptr;
  QMenu* goodsPopup_ = nullptr;
  QHash<QString, QMenu*> menus_;               // menus by path ("A>B")
  QHash<QString, QAction*> items_;             // menu items by control
  QHash<QString, QToolButton*> toolButtons_;   // toolbar buttons by name
  QList<QToolButton*> runners_;                // every button that runs a command
  QHash<QString, std::function<void()>> own_;  // the main window's own commands by control
};

}  // namespace shell
