// The wait cursor and a disabled window while a query runs, restored however the run ends.
// While the run waits for the server the window still takes Esc, and its close: the run is given up
// (the running statement stops on the server, the rest of the run throws transport::CancelledError,
// which the failure handler passes over silently) and the window closes with its grid emptied, so
// that nothing half-filled is shown. Only the outermost guard of a run does this.
#pragma once

#include <QApplication>
#include <QWidget>

#include <memory>

namespace query {

class BusyWindow {
 public:
  explicit BusyWindow(QWidget* w);
  ~BusyWindow();
  BusyWindow(const BusyWindow&) = delete;
  BusyWindow& operator=(const BusyWindow&) = delete;

 private:
  class Escape;
  QWidget* w_;
  std::unique_ptr<Escape> escape_;  // set in the outermost guard
};

}  // namespace query
