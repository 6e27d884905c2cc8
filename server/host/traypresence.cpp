/*
 * Swaps the server window for a tray icon and back; the icon is created at the first minimise and
 * from then on only shown or hidden.
 */
#include "traypresence.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace host {

TrayPresence::TrayPresence(QWidget* window)
    : window_(window), available_(QSystemTrayIcon::isSystemTrayAvailable()) {}

void TrayPresence::minimize() {
  if (!icon_) {
    // The window is the icon's parent, so Qt deletes the icon along with it.
    icon_ = new QSystemTrayIcon(window_->windowIcon(), window_);
    icon_->setToolTip(QStringLiteral("Lumora眼镜行业版服务器（双击打开）"));
    QObject::connect(icon_, &QSystemTrayIcon::activated, window_, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::DoubleClick) restore();
    });
  }
  icon_->show();
  window_->hide();
}

void TrayPresence::restore() {
  if (icon_) icon_->hide();
  window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

void TrayPresence::hideIcon() {
  if (icon_) icon_->hide();
}

}  // namespace host
