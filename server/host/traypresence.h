// Where the desktop has a notification area, the server window goes there when minimised and comes
// back on a double click of its icon.
#pragma once

class QSystemTrayIcon;
class QWidget;

namespace host {

class TrayPresence {
 public:
  explicit TrayPresence(QWidget* window);

  bool available() const { return available_; }
  // By default where the desktop has a notification area; tests turn it off.
  void setAvailable(bool available) { available_ = available; }

  void minimize();  // the window hides behind its icon
  void restore();   // the icon goes, the window comes back in front
  void hideIcon();  // when the window closes

 private:
  QWidget* window_;
  bool available_;
  QSystemTrayIcon* icon_ = nullptr;
};

}  // namespace host
