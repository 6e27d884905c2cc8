// The main window's two toolbars above the navigator: their panels and the buttons that run commands
// (each button's "runs" property names the control whose click it performs).
#pragma once

#include <QList>

class QFrame;
class QToolButton;
class QWidget;

namespace shell {

struct MainToolbars {
  QFrame* Panel1 = nullptr;  // main toolbar
  QFrame* Panel2 = nullptr;  // second toolbar
  QList<QToolButton*> buttons;
};

inline constexpr int kMainToolbarHeight = 52;
inline constexpr int kSecondToolbarHeight = 32;

MainToolbars buildMainToolbars(QWidget* parent);

}  // namespace shell
