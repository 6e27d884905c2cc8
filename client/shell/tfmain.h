// The client's main window: its menus, toolbars, navigator and status bar, and the handlers that
// hand each concern to its own object (the commands, the login, the backups). It carries the session
// (login state and rights test) that every window reads.
#pragma once

#include "backuparchives.h"
#include "loginsequence.h"
#include "maincommands.h"
#include "statuspanels.h"

#include "client/session/session.h"
#include "client/session/shell.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QAction;
class QFrame;
class QMenu;
class QToolButton;

namespace client {
class Navigator;
}

class TFmain : public QMainWindow, public client::Session, public client::Shell {
  Q_OBJECT
 public:
  // root: the install tree (<root>/data holds the workstation's settings table).
  explicit TFmain(const QString& root, QWidget* parent = nullptr);
  ~TFmain() override;

  bool FirstActivation = true;

  QMenu* SystemMenu = nullptr;   // 系统维护
  QAction* N153 = nullptr;       // 重新登录
  QAction* N212 = nullptr;       // 更换帐套 (F3)
  QMenu* PopupMenu1 = nullptr;   // the goods popup of the navigator's 商品信息
  QFrame* Panel1 = nullptr;      // main toolbar
  QFrame* Panel2 = nullptr;      // second toolbar
  client::Navigator* navigator = nullptr;

  // The start-up sequence: address, connection, login, business date, setparam. Stops early when
  // the program is to end.
  void FormShow();
  // Every activation; the first one probes the data and reads the display settings.
  void FormActivate();
  // The exit question; answers whether the window may close.
  bool FormClose();

  void N134Click();  // 数据备份: the database, from a snapshot the server makes
  void N232Click();  // 备份配置文件: the layout tables
  // The archive of the backup on exit, without a dialog; true when it was written.
  bool BackupOnExit();

  // Commands. A menu item's action and a button are named after their control (N72, OutlookBtn7,
  // SpeedButton14); a button that repeats a menu item performs that item's click.
  QAction* menuItem(const QString& control) const { return commands_.item(control); }
  const client::Command* command(const QString& control) const { return shell::MainCommands::command(control); }
  bool commandAvailable(const QString& control) const { return commands_.isAvailable(control); }
  // The toolbar buttons by name (SpeedButton1 ...).
  QToolButton* toolButton(const QString& name) const { return commands_.toolButton(name); }
  // client::Shell
  client::Session& session() override { return *this; }
  QWidget* mainWidget() override { return this; }
  // A click on a disabled command does nothing.
  void PerformClick(const QString& control) override { commands_.performClick(control); }
  // The caption is compared exactly, blanks and hotkey suffix included.
  bool RunByCaption(const QString& caption) override { return commands_.runByCaption(caption); }
  bool passesTest(const QString& test) override { return commands_.passesTest(test); }
  void UpdateCommands() override { commands_.update(); }

  // The texts of the three status-bar panels.
  QStringList statusTexts() const { return status_.texts(); }

 public Q_SLOTS:
  void N212Click() { login_.switchAccountSet(); }
  void N153Click() { login_.relogin(); }
  void N216Click() { login_.changePassword(); }  // 修改密码
  void N136Click() { close(); }                 // 退出系统
  void OutlookBtn5Click();                      // the goods popup
  // Shows the window and runs the start-up sequence and the first activation.
  void start();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The toolbars above the navigator, both as wide as the centre.
  void layoutCentre();

  QWidget* centre_ = nullptr;
  shell::MainCommands commands_;
  shell::StatusPanels status_;
  shell::LoginSequence login_;
  shell::BackupArchives backups_;
  bool startingUp_ = false;
};

// The main window of the process.
extern TFmain* Fmain;
