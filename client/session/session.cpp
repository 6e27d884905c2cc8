/*
 * Keeps a pointer to the process's session and answers the free functions from it, so windows need
 * not hold a session themselves. HasRight and setparam send UserName as it stands at the call, so
 * the login must have filled it before. The session helpers for rights end in HasRight, which asks
 * the server afresh each time unless the user is the super user.
 */
#include "session.h"

#include "shell.h"
#include "connection.h"

#include "common/catalogue.h"
#include "common/rights.h"
#include "platform/ui/messages.h"

#include <QDir>

namespace client {

namespace {

Session* current = nullptr;

// Root D:/shop and readset.db give D:/shop/data/readset.db.
QString tablePath(const QString& root, const QString& file) {
  return QDir(QDir(root).filePath(QStringLiteral("data"))).filePath(file);
}

}  // namespace

// A second session made while the first lives works on its own fields, but session() still answers
// the first.
Session::Session(const QString& root) : root_(root) {
  if (!current) current = this;
}

// Once the registered session is gone, session() is null until another is constructed; one that
// already exists does not move up.
Session::~Session() {
  if (current == this) current = nullptr;
}

Session* session() { return current; }

QString sessionRoot() { return current ? current->root() : QString(); }
QString sessionUserName() { return current ? current->UserName : QString(); }
QString sessionWorkDate() { return current ? current->WorkDate : QString(); }

bool sessionRefuses(const QString& rightName, bool showRefusal) {
  return current && !current->HasRight(rightName, showRefusal);
}

bool sessionHolds(const QString& rightName) { return current && current->HasRight(rightName, false); }

// The three texts are joined with the value last: 短信管理, a and x|y go out as 短信管理|a|x|y. A pair not
// admitted, a missing reply and a refusal all end in the same message; an exception from the call
// goes to the caller.
bool KeepSetting(const QString& group, const QString& key, const QString& value, QWidget* parent) {
  const bool admitted = common::IsWriteinfoSetting(group, key);
  const std::optional<QString> reply =
      admitted ? client::connection().call(QStringLiteral("writeinfo"),
                                                {QStringLiteral("系统配置信息录入"), QString(),
                                                 group + QLatin1Char('|') + key + QLatin1Char('|') + value})
               : std::nullopt;
  if (reply && common::reply::IsTrue(*reply)) return true;
  ui::information(QStringLiteral("操作失败。"), parent);
  return false;
}

QString Session::localTablePath(const QString& file) const { return tablePath(root_, file); }

QString localTablePath(const QString& file) { return tablePath(sessionRoot(), file); }
QString writesetPath() { return localTablePath(QStringLiteral("writeset.db")); }
QString readsetPath() { return localTablePath(QStringLiteral("readset.db")); }

QString Session::setparam() {
  // If the call throws, loggedIn is not reached.
  const QString reply = client::connection().call(QStringLiteral("setparam"), {UserName + QLatin1Char('|') + WorkDate})
                            .value_or(QString());
  client::loggedIn();  // only a logged-in connection gets this far
  return reply;
}

bool Session::HasRight(const QString& rightName, bool showRefusal) {
  if (UserName == common::kSuperUser) return true;
  const transport::OpenResult r = client::connection().open(
      2,
      QStringLiteral("select userright.ifhave from rightinfo "
                     "join userright on userright.rightid = rightinfo.id "
                     "join userinfo on userright.userid = userinfo.id "
                     "where userinfo.name = ? and rightinfo.name = ?"),
      {UserName, rightName});
  const bool silent = rightName == QStringLiteral("查看成本及毛利权限") || !showRefusal;
  QWidget* parent = shell_ ? shell_->mainWidget() : nullptr;
  if (r.rows.isEmpty()) {
    if (!silent) ui::information(kNoRight, parent);
    return false;
  }
  const QString have = r.rows.at(0).value(0).toString();
  if (have == QLatin1String("true")) return true;
  if (have == QLatin1String("false") && !silent) ui::information(kNoRight, parent);
  return false;
}

}  // namespace client
