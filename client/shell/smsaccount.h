// The menu 短信管理's items: the text-message account (用户注册 N208, 密码修改 N209, 余额查询 N210),
// sending to typed numbers (发送短信 N211) and receiving (接收短信 N223). The server reaches the
// gateway and keeps its password; the client only asks.
#pragma once

class QWidget;

namespace shell {

class SmsAccount {
 public:
  // parent: the window the dialogs and messages belong to.
  explicit SmsAccount(QWidget* parent) : parent_(parent) {}

  void registerAccount();   // 用户注册
  void changePassword();    // 密码修改
  void showBalance();       // 余额查询
  void sendToNumbers();     // 发送短信
  void receive();           // 接收短信

 private:
  // Says so when the account is not registered yet.
  bool isReady();

  QWidget* parent_;
};

// The items' command flows; each runs on the window the command table hands over.
void registerSmsAccountCommands();

}  // namespace shell
