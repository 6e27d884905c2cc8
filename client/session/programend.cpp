#include "programend.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace client {

namespace {

bool ending = false;

void leaveEventLoops() {
  closeModalWindows();
  QCoreApplication::exit(0);
}

std::function<void()>& hook() {
  static std::function<void()> h = leaveEventLoops;
  return h;
}

}  // namespace

void endProgram() {
  if (ending) return;
  ending = true;
  hook()();
}

bool programEnding() { return ending; }

void setProgramEndHook(std::function<void()> h) { hook() = h ? std::move(h) : std::function<void()>(leaveEventLoops); }

void resetProgramEnd() { ending = false; }

void closeModalWindows() {
  // A modal window that refuses to close would loop for ever; give up after a generous number.
  for (int i = 0; i < 64; ++i) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->done(QDialog::Rejected);
    else
      w->close();
    if (QApplication::activeModalWidget() == w) w->hide();
  }
}

}  // namespace client
