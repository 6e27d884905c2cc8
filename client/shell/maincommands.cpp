#include "maincommands.h"

#include "navigator.h"

#include "client/session/connection.h"
#include "client/session/failures.h"
#include "client/session/programend.h"
#include "client/session/session.h"
#include "client/session/shell.h"
#include "common/rights.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace shell {
namespace {

const QString kMainWindowName = QStringLiteral("TFmain");
const QString kOnlySuperUser = QStringLiteral("只有超级用户才有此项操作的权限。");
const QString kNoRetail = QStringLiteral("对不起，您没有零售的权限。");
const QString kNoWholesale = QStringLiteral("对不起，您没有批发的权限。");
const QString kRetail = QStringLiteral("零售");
const QString kWholesale = QStringLiteral("批发");

// Alt+letter hotkeys: the control whose click each runs. Alt+W is left to its menu, 业务录入(&W).
const QHash<int, QString>& hotkeys() {
  static const QHash<int, QString> keys = {
      {Qt::Key_A, "OutlookBtn14"}, {Qt::Key_S, "SpeedButton14"}, {Qt::Key_D, "OutlookBtn1"},
      {Qt::Key_F, "N120"},         {Qt::Key_Z, "N184"},          {Qt::Key_X, "N183"},
      {Qt::Key_C, "N161"},         {Qt::Key_V, "OutlookBtn7"},   {Qt::Key_Q, "N116"},
      {Qt::Key_E, "N96"},          {Qt::Key_R, "N97"},
  };
  return keys;
}

// The menu bar's items depth first, in the order they were made.
void collectItems(QMenu* menu, QList<QAction*>& out) {
  for (QAction* a : menu->actions()) {
    if (a->menu())
      collectItems(a->menu(), out);
    else
      out << a;
  }
}

}  // namespace

QMenu* MainCommands::menuOf(const QString& path) {
  QMenu* menu = nullptr;
  QString made;
  for (const QString& name : path.split(QLatin1Char('>'))) {
    made = made.isEmpty() ? name : made + QLatin1Char('>') + name;
    QMenu* m = menus_.value(made);
    if (!m) {
      m = menu ? menu->addMenu(name) : window_->menuBar()->addMenu(name);
      m->setObjectName(made);
      menus_.insert(made, m);
    }
    menu = m;
  }
  return menu;
}

void MainCommands::buildMenus(QMenu* goodsPopup) {
  goodsPopup_ = goodsPopup;
  for (const client::Command& c : client::commandTable()) {
    if (c.menu.isEmpty()) continue;
    QMenu* menu = menuOf(c.menu);  // the menus above the item, made when first named
    if (c.isSeparator()) {
      menu->addSeparator();
      continue;
    }
    QAction* item = menu->addAction(c.caption);
    item->setObjectName(c.control);
    if (!c.shortcut.isEmpty()) item->setShortcut(QKeySequence(c.shortcut, QKeySequence::PortableText));
    item->setVisible(!c.hidden);
    items_.insert(c.control, item);
    const QString control = c.control;
    QObject::connect(item, &QAction::triggered, window_, [this, control] {
      if (const client::Command* cmd = command(control)) run(*cmd);
    });
    if (c.menu.endsWith(QStringLiteral(">商品信息"))) {
      QAction* popupItem = goodsPopup->addAction(c.caption);
      popupItem->setObjectName(QStringLiteral("popup") + c.control);
      QObject::connect(popupItem, &QAction::triggered, item, &QAction::trigger);
      QObject::connect(item, &QAction::enabledChanged, popupItem, &QAction::setEnabled);
    }
  }
}

void MainCommands::addButton(QToolButton* button, bool named) {
  if (named) toolButtons_.insert(button->objectName(), button);
  runners_ << button;
  const QString runs = button->property("runs").toString();
  QObject::connect(button, &QToolButton::clicked, window_, [this, runs] { shell_.PerformClick(runs); });
}

const client::Command* MainCommands::command(const QString& control) {
  for (const client::Command& c : client::commandTable())
    if (c.control == control) return &c;
  return nullptr;
}

bool MainCommands::isAvailable(const QString& control) const {
  const client::Command* c = command(control);
  if (!c) return false;
  if (c->window == kMainWindowName) return own_.contains(c->control);
  if (c->window.isEmpty() && c->flow.isEmpty()) return false;
  if (!c->window.isEmpty() && !client::commandWindow(c->window)) return false;
  if (!c->window.isEmpty() && !client::commandKindAvailable(*c)) return false;
  if (!c->flow.isEmpty() && !client::commandFlow(c->flow)) return false;
  return true;
}

void MainCommands::update() {
  for (auto it = items_.cbegin(); it != items_.cend(); ++it) it.value()->setEnabled(isAvailable(it.key()));
  for (QToolButton* b : std::as_const(runners_)) b->setEnabled(isAvailable(b->property("runs").toString()));
}

void MainCommands::performClick(const QString& control) {
  if (QAction* item = items_.value(control)) {
    item->trigger();  // a disabled item does nothing
    return;
  }
  if (const client::Command* c = command(control)) return run(*c);
  // A navigator button without a command of its own (Alt+D's 零售客户) runs its item's.
  if (QToolButton* b = navigator_ ? navigator_->button(control) : nullptr) b->click();
}

bool MainCommands::runByCaption(const QString& caption) {
  // The goods popup first, then depth first through the menu bar.
  QList<QAction*> order = goodsPopup_->actions();
  for (QAction* top : window_->menuBar()->actions())
    if (top->menu()) collectItems(top->menu(), order);
  for (QAction* a : order) {
    if (a->isSeparator() || a->text() != caption) continue;
    a->trigger();
    return true;
  }
  return false;
}

void MainCommands::run(const client::Command& c) {
  if (!isAvailable(c.control)) return;
  client::guarded([&] {
    if (!passesRights(c) || !passesTest(c.test)) return;
    if (c.window == kMainWindowName) {
      // A copy: the command may change the registrations while it runs.
      const std::function<void()> own = own_.value(c.control);
      own();
      return;
    }
    const client::CommandHandler handler =
        c.flow.isEmpty() ? *client::commandWindow(c.window) : *client::commandFlow(c.flow);
    handler(shell_, c);
  });
  reactivate();
}

void MainCommands::reactivate() {
  // 月结存 after its messages, for one, leaves no window active, and the keys typed next would reach
  // nothing.
  const QWidget* active = QApplication::activeWindow();
  if (!client::programEnding() && window_->isVisible() && !QApplication::activeModalWidget() &&
      (!active || !active->isVisible()))
    window_->activateWindow();
}

bool MainCommands::passesRights(const client::Command& c) {
  if (c.rights.isEmpty()) return true;
  if (c.rights.size() == 1) return session_.HasRight(c.rights.at(0), !c.silent);
  // Any one of several rights will do; the refusal is shown once.
  for (const QString& right : c.rights)
    if (session_.HasRight(right, false)) return true;
  if (!c.silent) ui::information(client::Session::kNoRight, window_);
  return false;
}

bool MainCommands::passesTest(const QString& test) {
  if (test.isEmpty()) return true;
  if (test == common::kSuperUser) {
    if (session_.UserName == common::kSuperUser) return true;
    ui::information(kOnlySuperUser, window_);
    return false;
  }
  // The sales scope of the operator's row: 零售 or 批发 shuts out the other kind, anything else allows both.
  if (session_.UserName == common::kSuperUser) return true;
  const transport::OpenResult r = client::connection().open(
      1, QStringLiteral("select sell from userinfo where name = ? order by id"), {session_.UserName});
  const QString sell = r.rows.isEmpty() ? QString() : r.rows.at(0).value(0).toString();
  if (test == kRetail && sell == kWholesale) {
    ui::information(kNoRetail, window_);
    return false;
  }
  if (test == kWholesale && sell == kRetail) {
    ui::information(kNoWholesale, window_);
    return false;
  }
  return true;
}

bool MainCommands::hotkey(int key, Qt::KeyboardModifiers modifiers, bool run) {
  modifiers &= ~Qt::KeypadModifier;
  if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
    if (run) window_->close();
    return true;
  }
  if (modifiers != Qt::AltModifier) return false;
  const auto it = hotkeys().constFind(key);
  if (it == hotkeys().constEnd()) return false;
  if (run) shell_.PerformClick(it.value());
  return true;
}

}  // namespace shell
