// The wait cursor and a disabled window while a query runs, restored however the run ends.
#pragma once

#include <QApplication>
#include <QWidget>

namespace query {

class BusyWindow {
 public:
  explicit BusyWindow(QWidget* w) : w_(w) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    w_->setEnabled(false);
  }
  ~BusyWindow() {
    w_->setEnabled(true);
    QApplication::restoreOverrideCursor();
  }
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  QWidget* w_;
};

}  // namespace query
