// The main window's status bar: three panels, the business date, the operator and the account set.
#pragma once

#include <QList>
#include <QStringList>

class QLabel;
class QStatusBar;

namespace client {
class Session;
}

namespace shell {

class StatusPanels {
 public:
  explicit StatusPanels(QStatusBar* bar);

  // Makes the panels again from the session, each a third of the bar wide.
  void show(const client::Session& session);
  QStringList texts() const;

 private:
  QStatusBar* bar_;
  QList<QLabel*> panels_;
};

}  // namespace shell
