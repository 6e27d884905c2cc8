// How one window opens another without including it. The room of a window links its opener here
// by the window's name when the client library loads; a window that opens another asks by that
// name, handing over the kind, the mode and the record, and reads back what the window answered.
// The main window's commands are another table (commandtable.h): they carry rights and menus, and
// a command's window is registered only when the shell offers it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace client {

struct WindowRequest {
  QWidget* parent = nullptr;
  QString kind{};        // the window's kind field: WriteName, QueryKind, DialogKind, Mode
  QString mode{};        // DoType where the window takes one
  qint64 id = 0;         // the record handed over (0: none); afterwards the one the window reports
  QString arg{};         // a further argument: a query's condition value, TFwbaseinfo's ContextArg
  QStringList values{};  // field values the window starts with ("customerid=12")
  // What the window answered.
  bool saved = false;    // it saved or changed a record
  QStringList results{}; // a dialog's answers; a chooser's chosen kind
};

// Shows the window modally for the request and frees it; fills in what it answered.
using WindowOpener = std::function<void(WindowRequest&)>;
// Whether the window opens that kind now (its layout or definition is there).
using WindowKindTest = std::function<bool(const QString& kind)>;

// A second link of the same name replaces the first.
void linkWindow(const QString& window, WindowOpener opener, WindowKindTest opens = {});

// Declared at namespace scope in the window's room, it links the window when the library loads.
struct WindowLink {
  WindowLink(const QString& window, WindowOpener opener, WindowKindTest opens = {}) {
    linkWindow(window, std::move(opener), std::move(opens));
  }
};

// Whether the window is linked and opens the kind.
bool windowOpens(const QString& window, const QString& kind);
// Opens the window for the request; false, with nothing shown, when no window of that name is linked.
bool openWindow(const QString& window, WindowRequest& request);

}  // namespace client
