// The client's main window: the start-up sequence, the login state every window reads, the rights
// test, the menus, toolbars and navigator with the commands they run, the account-set switch and
// re-login, and the exit.
#pragma once

#include "commandtable.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolButton;

namespace client {
class Navigator;
}

class TFmain : public QMainWindow {
  Q_OBJECT
 public:
  // root: the install tree (<root>/data holds the workstation's settings table).
  explicit TFmain(const QString& root, QWidget* parent = nullptr);
  ~TFmain() override;

  // Login state, read by every window; an empty text means "not set".
  QString UserName;
  QString WorkDate;
  QString AccountSetName;
  QString DatabaseFile;
  QString DatabaseKind;
  QString CanReadNews = QStringLiteral("false");
  bool FirstActivation = true;

  QMenu* SystemMenu = nullptr;   // 系统维护
  QAction* N153 = nullptr;       // 重新登录
  QAction* N212 = nullptr;       // 更换帐套 (F3)
  QMenu* PopupMenu1 = nullptr;   // the goods popup of the navigator's 商品信息
  QFrame* Panel1 = nullptr;      // main toolbar
  QFrame* Panel2 = nullptr;      // second toolbar
  client::Navigator* navigator = nullptr;

  static inline const QString kSuperUser = QStringLiteral("超级用户");
  static inline const QString kNoRight = QStringLiteral("对不起，您没有此项操作的权限。");

  // The one rights test: true when the logged-in user may do what rightName names.
  bool HasRight(const QString& rightName, bool showRefusal);

  // The start-up sequence: address, connection, login, business date, setparam. Stops early when
  // the program is to end.
  void FormShow();
  // Every activation; the first one probes the data and reads the display settings.
  void FormActivate();
  // The exit question; answers whether the window may close.
  bool FormClose();

  // Commands. A menu item's action and a button are named after their control (N72, OutlookBtn7,
  // SpeedButton14); a button that repeats a menu item performs that item's click.
  QAction* menuItem(const QString& control) const { return items_.value(control); }
  const client::Command* command(const QString& control) const;
  // Whatever opens the command is there (its window's opener, its own steps).
  bool commandAvailable(const QString& control) const;
  // Runs the command of a control as a click on its menu item or button would; nothing when the
  // command is disabled.
  void PerformClick(const QString& control);
  // Runs the first menu item, goods popup first, whose caption is exactly caption (blanks and hotkey
  // suffix included); a caption that matches nothing runs nothing. Answers whether one matched.
  bool RunByCaption(const QString& caption);
  // Enables the commands whose windows are registered now, disables the others.
  void UpdateCommands();
  // The toolbar buttons by name (SpeedButton1 ...).
  QToolButton* toolButton(const QString& name) const;

  // The texts of the three status-bar panels.
  QStringList statusTexts() const;
  QString root() const { return root_; }
  QString localSettingsPath() const;

 public Q_SLOTS:
  void N212Click();
  void N153Click();
  void N216Click();  // 修改密码
  void N136Click();  // 退出系统
  void OutlookBtn5Click();  // the goods popup
  // Shows the window and runs the start-up sequence and the first activation.
  void start();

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
  QString setparam();

  void buildMenus();
  void buildToolbars();
  void buildNavigator();
  void layoutCentre();
  void runCommand(const client::Command& command);
  bool passesRights(const client::Command& command);
  bool passesTest(const client::Command& command);
  // Alt+letter hotkeys and Esc, seen before the focused control.
  bool hotkey(int key, Qt::KeyboardModifiers modifiers, bool run);

  QString root_;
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
