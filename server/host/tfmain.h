// The server's window: the database connection settings, the machine's address and the account
// sets. It sits in the notification area where there is one.
#pragma once

#include "accountsetlist.h"
#include "localtables.h"
#include "platform/ui/helpwindow.h"
#include "serverstate.h"
#include "traypresence.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;


class TFmain : public QMainWindow {
  Q_OBJECT
 public:
  // The connection group's values as start-up read them.
  struct ConnectionValues {
    QString address, adminUser, adminPassword;
    QString fingerprint;  // short form of the server certificate's
  };

  TFmain(host::ServerState& state, host::LocalTables& local, const ConnectionValues& values,
         QWidget* parent = nullptr);
  ~TFmain() override;

  // Ends the program (after the settings or the active set changed, or on 退出系统); tests replace it.
  void setQuitHook(std::function<void()> quit) { quit_ = std::move(quit); }
  // Asks for a new set's name and database name; tests replace the modal dialog.
  void setNewAccountSetDialog(std::function<QStringList()> ask) { accountSets_->setNewAccountSetDialog(std::move(ask)); }
  // Whether to go into the notification area; by default where the desktop has one.
  void setTrayAvailable(bool available) { tray_.setAvailable(available); }

  bool Started = false;  // set on the first show; restoring from the tray does not start again

  QLineEdit* Edit1 = nullptr;  // 数据库服务器的IP地址
  QLineEdit* Edit2 = nullptr;  // 系统管理员名称
  QLineEdit* Edit3 = nullptr;  // 系统管理员密码
  QLabel* Label5 = nullptr;    // 本机的IP地址
  QLabel* fingerprintLabel = nullptr;  // the certificate's short fingerprint, for clients meeting the server
  QTableWidget* StringGrid1 = nullptr;
  QPushButton* saveSettingsButton = nullptr;
  QPushButton* createButton = nullptr;
  QPushButton* deleteButton = nullptr;
  QPushButton* activateButton = nullptr;
  QAction* helpAction = nullptr;
  QAction* aboutAction = nullptr;
  QAction* exitAction = nullptr;

  // Rows of the group 帐套设置 into the grid.
  void FillGrid();
  // The first address the machine's host name resolves to, empty when the lookup fails.
  static QString GetLocalIp();
  // Unforeseen failures of the window's actions end here.
  void AppException(const QString& errorText);

  void minimizeToTray() { tray_.minimize(); }
  void restoreFromTray() { tray_.restore(); }
  HelpWindow* helpWindow() const { return help_; }

  void saveSettingsClick();  // 启用设置(&B)
  void createClick();        // 创建帐套(&I)
  void deleteClick();        // 删除帐套(&D)
  void activateClick();      // 启用帐套(&Q)
  void N150Click();          // 帮助...
  void N151Click();          // 关于...
  void N2Click();            // 退出系统

 protected:
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  template <typename F>
  void guarded(F&& f);
  void quit();

  host::ServerState& state_;
  host::LocalTables& local_;
  std::function<void()> quit_;
  bool quitting_ = false;
  std::unique_ptr<host::AccountSetList> accountSets_;  // made with the grid
  host::TrayPresence tray_;
  QPointer<HelpWindow> help_;
};
