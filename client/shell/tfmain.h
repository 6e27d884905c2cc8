// The client's main window: the start-up sequence, the login state every window reads, the rights
// test, the account-set switch and re-login, and the exit.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QLabel;
class QMenu;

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

  QMenu* SystemMenu;  // 系统维护
  QAction* N153;      // 重新登录
  QAction* N212;      // 更换帐套 (F3)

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

  // The texts of the three status-bar panels.
  QStringList statusTexts() const;
  QString root() const { return root_; }
  QString localSettingsPath() const;

 public Q_SLOTS:
  void N212Click();
  void N153Click();
  // Shows the window and runs the start-up sequence and the first activation.
  void start();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The reads that need a login: the caption's company name, the text-message schedule.
  void afterSetparam();
  void setCaption(const QString& companyName);
  void rebuildStatusBar();
  std::optional<QString> serverSetting(const QString& group, const QString& key);
  // Shows a dialog of a kind; its results, empty when cancelled.
  QStringList askDialog(const QString& kind, const QStringList& inputs = {});
  QString setparam();

  QString root_;
  bool startingUp_ = false;
  QList<QLabel*> panels_;
};

// The main window of the process.
extern TFmain* Fmain;
