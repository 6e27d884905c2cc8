#include "windowlinks.h"

#include <QHash>

namespace client {

namespace {

struct Linked {
  WindowOpener opener;
  WindowKindTest opens;
};

// A function's static: the links of other files are made while the library loads.
QHash<QString, Linked>& links() {
  static QHash<QString, Linked> table;
  return table;
}

}  // namespace

void linkWindow(const QString& window, WindowOpener opener, WindowKindTest opens) {
  links().insert(window, Linked{std::move(opener), std::move(opens)});
}

bool windowOpens(const QString& window, const QString& kind) {
  const auto it = links().constFind(window);
  return it != links().constEnd() && (!it->opens || it->opens(kind));
}

bool openWindow(const QString& window, WindowRequest& request) {
  const auto it = links().constFind(window);
  if (it == links().constEnd()) return false;
  const WindowOpener opener = it->opener;  // the window may link others while it is open
  opener(request);
  return true;
}

}  // namespace client
