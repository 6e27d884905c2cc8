// The main window's commands as data: its menus in order with their items, and the commands of the
// navigator and toolbar buttons that no menu item has. Each command names the right it tests, any
// further test, and the window (or the steps of its own) it opens with the kind and mode given.
//
// A command runs only when what it opens is there: the window's opener (and the command's own steps,
// where it has them) must be registered. Each room registers its windows' openers at start-up; a
// command whose opener or steps are not registered (a program that links fewer rooms, a query kind
// without its definition) stays disabled on every path.
#pragma once

#include "client/session/shell.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace client {

struct Command {
  QString menu;        // the menus above the item, joined by ">"; empty for a button's own command
  QString caption;     // exact, blanks and hotkey suffix included; "-" is a separator line
  QString control;     // N72, OutlookBtn7, SpeedButton14 ...: the command is <control>Click
  QString shortcut;    // a key sequence in portable text ("Ins", "Ctrl+Z", "F3")
  QStringList rights;  // one suffices; empty: no rights test
  bool silent = false; // a refused right shows nothing
  QString test;        // further test: 零售 or 批发 (sales scope), 超级用户
  QString window;      // the window opened; "TFmain" for the main window's own commands
  QString kind;        // its kind field (QueryKind, WriteName, Mode, BeginKind, CategoryKind, DialogKind)
  QString mode;        // DoType where the window takes one
  QString flow;        // the command's own steps, where it is more than "open the window"
  bool hidden = false; // a menu item that is present but not visible

  bool isSeparator() const { return caption == QLatin1String("-"); }
  bool isMenuItem() const { return !menu.isEmpty() && !isSeparator(); }
};

// Reads a command table (the format of data/client/commands.tsv). Throws std::runtime_error naming
// the line for a column it does not know or a row without caption.
QList<Command> parseCommandTable(const QString& text);

// The table that ships with the client.
const QList<Command>& commandTable();

// Runs a command after its rights and further tests passed; the main window is the parent of what
// it opens.
using CommandHandler = std::function<void(Shell&, const Command&)>;

// The opener of a window: creates it, sets its kind fields from the command, shows it modally and
// frees it. A second registration replaces the first; unregistering disables its commands again.
void registerCommandWindow(const QString& window, CommandHandler opener);
// The same, for a window that opens only some kinds of its commands (the query window opens the
// kinds whose definitions are there); the commands of the other kinds stay disabled.
using KindTest = std::function<bool(const QString& kind)>;
void registerCommandWindow(const QString& window, CommandHandler opener, KindTest opens);
// False when the command's window was registered with a kind test that refuses its kind.
bool commandKindAvailable(const Command& command);
void unregisterCommandWindow(const QString& window);
// The own steps of commands whose row names a flow.
void registerCommandFlow(const QString& flow, CommandHandler steps);
void unregisterCommandFlow(const QString& flow);

// The start-up reminders that the first activation runs; registered with the windows they open.
// An empty function unregisters them.
using StartupSteps = std::function<void(Shell&)>;
void registerStartupReminders(StartupSteps steps);
const StartupSteps* startupReminders();

const CommandHandler* commandWindow(const QString& window);
const CommandHandler* commandFlow(const QString& flow);

}  // namespace client
