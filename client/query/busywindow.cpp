#include "busywindow.h"

#include "client/session/tdata.h"
#include "client/session/connection.h"
#include "client/widgets/stringgrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

namespace query {

namespace {

bool escapeBlocksInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Lets the program's events through while the run waits (paints, the wait cursor), but of the
// user's input only Esc and the window's close, which give the run up. Socket notifiers are left out
// where the event dispatcher allows it; the connection holds its own socket's off in any case.
class BusyWindow::Escape : public QObject {
 public:
  explicit Escape(QWidget* window) : window_(window) {}

  bool escaped = false;

  bool waiting() {
    if (escaped) return true;
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    qApp->removeEventFilter(this);
    return escaped;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      if (watched == window_ || (window_ && watched == window_->windowHandle())) escaped = true;
      event->ignore();
      return true;
    }
    if (!escapeBlocksInput(event->type())) return false;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) escaped = true;
    return true;
  }

 private:
  QPointer<QWidget> window_;
};

namespace {
BusyWindow* outermostBusyWindow = nullptr;  // windows run on the one user-interface thread
}  // namespace

BusyWindow::BusyWindow(QWidget* w) : w_(w) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  w_->setEnabled(false);
  if (outermostBusyWindow || !client::hasConnection()) return;
  outermostBusyWindow = this;
  escape_ = std::make_unique<Escape>(w_);
  client::connection().setWaiting([e = escape_.get()] { return e->waiting(); });
}

BusyWindow::~BusyWindow() {
  w_->setEnabled(true);
  QApplication::restoreOverrideCursor();
  if (outermostBusyWindow != this) return;
  outermostBusyWindow = nullptr;
  if (client::hasConnection()) client::connection().setWaiting({});
  if (!escape_->escaped) return;
  // Given up: what the run filled is no result. The window closes as Esc closes it.
  for (auto* g : w_->findChildren<widgets::StringGrid*>()) g->clearRows();
  w_->close();
}

}  // namespace query
