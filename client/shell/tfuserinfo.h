// The users window: the users of the account set as the layout "用户信息录入" lists them; adding from
// the staff, deleting, a user's name and password, data scopes and rights, and copying rights. Users
// and rights change only through the server's requests.
#pragma once

#include <QDialog>
#include <QString>

class QToolButton;

namespace widgets {
class StringGrid;
}

class TFuserinfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFuserinfo(QWidget* parent = nullptr);

  // Builds the grid from the layout and fills it; also the refresh after every change.
  void FormShow();

  widgets::StringGrid* StringGrid1;
  QToolButton* SpeedButton1;  // 添加
  QToolButton* SpeedButton3;  // 删除
  QToolButton* SpeedButton5;  // 密码
  QToolButton* SpeedButton7;  // 权限
  QToolButton* SpeedButton2;  // 权限范围
  QToolButton* SpeedButton4;  // 复制权限
  QToolButton* SpeedButton6;  // 退出

  static constexpr const char* kLayout = "用户信息录入";

 public Q_SLOTS:
  void SpeedButton1Click();
  void SpeedButton3Click();
  void SpeedButton5Click();
  void SpeedButton7Click();
  void SpeedButton2Click();
  void SpeedButton4Click();

 protected:
  void setVisible(bool visible) override;
  // Every way of closing passes here: the column widths go back into the layout.
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The user id of the selected row; empty when the row holds no user.
  QString selectedId() const;
  bool shown_ = false;
};

namespace shell {
// Enables the command 用户管理.
void registerUserWindows();
}  // namespace shell
