// The login state that every window reads and the rights test. The main window carries the
// process's session and its start-up sequence fills it; a window test may make a session of its own
// and open windows without the main window.
#pragma once

#include "common/replies.h"

#include <QString>

class QWidget;

namespace client {

class Shell;

class Session {
 public:
  // root: the install tree (<root>/data holds the workstation's local tables). The first session
  // made is the process's one until it is destroyed.
  explicit Session(const QString& root);
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Login state; an empty text means "not set".
  QString UserName;
  QString WorkDate;
  QString AccountSetName;
  QString DatabaseFile;
  QString DatabaseKind;
  bool CanReadNews = false;

  static inline const QString& kNoRight = common::reply::kNoRight;

  // The one rights test: true when the logged-in user may do what rightName names. A refusal is
  // shown when showRefusal asks for it, never for the right to see costs.
  bool HasRight(const QString& rightName, bool showRefusal);

  // Gives the server the operator and the business date (the user must be logged in on the
  // connection); answers the server's reply, "<database file>|<account set>".
  QString setparam();

  QString root() const { return root_; }
  // A local table's file in <root>/data ("readset.db", ...).
  QString localTablePath(const QString& file) const;

  // The main window, when there is one.
  Shell* shell() const { return shell_; }
  void setShell(Shell* shell) { shell_ = shell; }

 private:
  QString root_;
  Shell* shell_ = nullptr;
};

// The process's session; nullptr when none was made (a window test that needs none).
Session* session();

// The session's fields, empty without a session.
QString sessionRoot();
QString sessionUserName();
QString sessionWorkDate();
// The rights test of windows that also open without a session (window tests): without one,
// sessionRefuses answers false and sessionHolds answers false, as if nobody held the right.
bool sessionRefuses(const QString& rightName, bool showRefusal);
bool sessionHolds(const QString& rightName);

// Stores one shop-wide setting through writeinfo (系统配置信息录入), the value whole, "|" included.
// Only the pairs of common::WriteinfoSettings() are stored; another is not sent. Answers whether the
// server stored it; when not, "操作失败。" is shown (over parent), and the caller keeps what was typed.
bool KeepSetting(const QString& group, const QString& key, const QString& value, QWidget* parent = nullptr);
// A local table's path under the session's root; relative to the working folder without a session.
QString localTablePath(const QString& file);
// The workstation's layout tables: entry layouts (writeset.db) and query definitions (readset.db).
QString writesetPath();
QString readsetPath();

}  // namespace client
