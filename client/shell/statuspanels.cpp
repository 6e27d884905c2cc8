/*
 * Keeps three labels in a status bar. The constructor sets the bar's look once; each show replaces
 * the labels with new ones, and texts reads back what the current ones say.
 */
#include "statuspanels.h"

#include "client/session/session.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QStatusBar>

namespace shell {

StatusPanels::StatusPanels(QStatusBar* bar) : bar_(bar) {
  bar_->setSizeGripEnabled(false);
  QPalette pal = bar_->palette();
  pal.setColor(QPalette::Window, QColor(234, 234, 234));  // 15395562
  bar_->setPalette(pal);
  bar_->setAutoFillBackground(true);
}

void StatusPanels::show(const client::Session& session) {
  // removeWidget only takes a label out of the bar and hides it, so it must be deleted as well.
  for (QLabel* panel : panels_) {
    bar_->removeWidget(panel);
    delete panel;
  }
  panels_.clear();
  // Integer division on the width at the time of the call: 1000 gives 333. The equal stretch below
  // shares out what remains.
  const int third = bar_->width() / 3;
  const QStringList texts = {QStringLiteral("       当前日期：") + session.WorkDate,
                             QStringLiteral("       操作员：") + session.UserName,
                             QStringLiteral("       当前帐套：") + session.AccountSetName};
  for (const QString& text : texts) {
    auto* panel = new QLabel(text);
    panel->setMinimumWidth(third);
    bar_->addWidget(panel, 1);
    panels_ << panel;
  }
}

QStringList StatusPanels::texts() const {
  QStringList out;
  for (const QLabel* panel : panels_) out << panel->text();
  return out;
}

}  // namespace shell
