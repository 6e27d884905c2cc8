// The operation guide: the steps of working with the system as a flow of picture buttons. Each
// button opens its window or clicks the main window's menu item; the check box "启动时显示" mirrors
// the account set's row 启动显示/操作流程 from show to close.
#pragma once

#include <QDialog>

class QCheckBox;
class QScrollArea;
class QToolButton;

namespace client {
class Shell;
}

class TFflow : public QDialog {
  Q_OBJECT
 public:
  explicit TFflow(client::Shell& main, QWidget* parent = nullptr);

  QScrollArea* ScrollBox1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  // OutlookBtn38 (开始) and OutlookBtn1 .. OutlookBtn9 by name.
  QToolButton* button(const QString& name) const;

  void FormShow();
  // Stores the check box when the row is there; runs on every close, Esc and the close box too.
  void FormClose();

  void OutlookBtn1Click();  // 基本信息
  void OutlookBtn2Click();  // 期初建帐
  void OutlookBtn3Click();  // 业务录入
  void OutlookBtn4Click();  // 业务草稿
  void OutlookBtn5Click();  // 业务查询
  void OutlookBtn6Click();  // 年结存
  void OutlookBtn7Click();  // 月结存
  void OutlookBtn8Click();  // 数据备份
  void OutlookBtn9Click();  // 退出

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The picture buttons of the flow, each wired to its click.
  void addButtons(QWidget* box);
  // Opens a window through its registered opener with the kind given, as its command would but
  // without a rights test; nothing when the window is not there.
  void openWindow(const QString& window, const QString& kind);

  client::Shell& main_;
  bool closing_ = false;
};
