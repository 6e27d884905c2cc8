// The client's main window: the start-up sequence that fills the process's session, the menus,
// toolbars and navigator with the commands they run, the account-set switch and re-login, and the
// exit. It carries the session (login state and rights test) that every window reads.
#pragma once

#include "client/dialogs/backupfile.h"
#include "client/commands/commandtable.h"

#include "client/session/session.h"
#include "client/session/shell.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QDir;
class QFrame;
class QLabel;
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

  // Backup archives (tfmainbackup.cpp). The archive component and its events serve the exchange
  // windows too.
  client::BackupFile BackupFile1;
  void N134Click();  // 数据备份: the database, from a snapshot the server makes
  void N232Click();  // 备份配置文件: the layout tables
  // The archive of the backup on exit, without a dialog; true when it was written.
  bool BackupOnExit();

  // Commands. A menu item's action and a button are named after their control (N72, OutlookBtn7,
  // SpeedButton14); a button that repeats a menu item performs that item's click.
  QAction* menuItem(const QString& control) const { return items_.value(control); }
  const client::Command* command(const QString& control) const;
  // Whatever opens the command is there (its window's opener, its own steps).
  bool commandAvailable(const QString& control) const;
  // client::Shell
  client::Session& session() override { return *this; }
  QWidget* mainWidget() override { return this; }
  // A click on a disabled command does nothing.
  void PerformClick(const QString& control) override;
  // The caption is compared exactly, blanks and hotkey suffix included.
  bool RunByCaption(const QString& caption) override;
  bool passesTest(const QString& test) override;
  void UpdateCommands() override;
  // The toolbar buttons by name (SpeedButton1 ...).
  QToolButton* toolButton(const QString& name) const;

  // The texts of the three status-bar panels.
  QStringList statusTexts() const;
  QString localSettingsPath() const { return localTablePath(QStringLiteral("systemset.db")); }

 public Q_SLOTS:
  void N212Click();
  void N153Click();
  void N216Click();  // 修改密码
  void N136Click();  // 退出系统
  void OutlookBtn5Click();  // the goods popup
  void N208Click();  // 用户注册 (text-message account)
  void N209Click();  // 密码修改 (text-message account)
  void N210Click();  // 余额查询 (text-message account)
  void N211Click();  // 发送短信
  void N223Click();  // 接收短信
  // Shows the window and runs the start-up sequence and the first activation.
  void start();

 public:
  // Text messages (client/session/sms.h, for the windows that cannot reach the main window).
  bool SmsReady();
  QString SendSms(const QString& mobile, const QString& part, const QString& way, const QString& customerId);
  void SmsResultText(int code);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The reads that need a login: the caption's company name, the text-message schedule.
  void afterSetparam();
  void setCaption(const QString& companyName);
  void rebuildStatusBar();
  std::optional<QString> serverSetting(const QString& group, const QString& key);
  // Shows a dialog of a kind; its results, empty when cancelled.
  QStringList askDialog(const QString& kind, const QStringList& inputs = {});
  // The first result of a dialog the program cannot go on without; cancelled, the program ends.
  std::optional<QString> askOrEnd(const QString& kind);

  void buildMenus();
  void registerSmsCommands();
  void buildToolbars();
  void buildNavigator();
  void layoutCentre();
  void runCommand(const client::Command& command);
  bool passesRights(const client::Command& command);
  // Alt+letter hotkeys and Esc, seen before the focused control.
  bool hotkey(int key, Qt::KeyboardModifiers modifiers, bool run);

  void registerBackupFlows();
  QString archiveFolder(const QString& name) const;
  // Packs the files gather leaves in a private work folder, with the progress hint, the main window
  // disabled meanwhile; true when the archive was written (a failure has shown its message).
  bool writeArchive(const QString& archivePath, const QString& caption,
                    const std::function<QStringList(const QDir& work)>& gather);
  void backupOnRequest(const QString& folderName, const QString& suggested,
                       const std::function<QStringList(const QDir& work)>& gather);
  QStringList downloadDatabase(const QDir& work);
  QStringList copyLayoutTables(const QDir& work);

  QWidget* centre_ = nullptr;
  QHash<QString, QAction*> items_;           // menu items by control
  QHash<QString, QToolButton*> toolButtons_;  // toolbar buttons by name
  QList<QToolButton*> runners_;              // every button that runs a command
  QHash<QString, void (TFmain::*)()> own_;    // the main window's own commands by control
  bool startingUp_ = false;
  QList<QLabel*> panels_;
};

// The main window of the process.
extern TFmain* Fmain;
