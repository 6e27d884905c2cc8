// The login and what hangs on it: the start-up sequence (install check, server address, account set,
// login, business date, setparam), the first activation's checks, the account-set switch, the
// re-login and the password change. It fills the session the main window carries and shows the
// company in the caption and the login in the status bar.
#pragma once

#include <QString>

class QAction;
class QWidget;

namespace client {
class Session;
class Shell;
}  // namespace client

namespace shell {

class StatusPanels;

class LoginSequence {
 public:
  LoginSequence(QWidget* window, client::Session& session, client::Shell& shell, StatusPanels& status)
      : window_(window), session_(session), shell_(shell), status_(status) {}

  // The caption: the program's name after the company's, when there is one.
  void showCaption(const QString& companyName);
  // Stops early when the program is to end.
  void startUp();
  // Probes the data, runs the start-up reminders and the guide, hides 更换帐套 (accountSetItem) when
  // the settings say so.
  void firstActivation(QAction* accountSetItem);
  void switchAccountSet();  // 更换帐套
  void relogin();           // 重新登录
  void changePassword();    // 修改密码
  // The workstation's settings table.
  QString localSettingsPath() const;

 private:
  // A folder without the local tables is no install: says so and how to make one.
  bool isInstalled();
  // The server address, confirmed by the user; the window connects before it accepts.
  bool confirmServerAddress();
  bool choosesAccountSetFirst();
  // The reads that need a login: the caption's company name, the text-message schedule.
  void afterSetparam();
  // A damaged account set shows at the first read of one of the busiest tables.
  void probeTables();
  void readNewsRight();

  QWidget* window_;
  client::Session& session_;
  client::Shell& shell_;
  StatusPanels& status_;
};

}  // namespace shell
