// What the administration needs of the session beyond a method's call context: the login bound to
// the connection and its password tries, the server's settings for passwords and text messages, the
// account sets, and the table copy into outtemp. The host implements it for every connection; the
// administration sees the host only through it, so neither includes the other.
#pragma once

#include "registry.h"

#include "platform/sms/gateway.h"

#include <QString>

#include <functional>

#include <vector>

namespace registry {

// An account set as the custom columns change it: its database file, or an empty path for a row
// whose file name could leave the data folder (never opened).
struct AccountSetFile {
  QString name;  // 帐套名称
  QString path;
};

class HostContext : public CallContext {
 public:
  // Binds a user to the connection once the password was checked. Like a close, it ends the
  // connection's exchange lease and removes its uploads and snapshots.
  virtual void bindUser(const QString& name) = 0;

  // Every password check reports here: a success resets the connection's count, and after a few
  // wrong ones in a row the connection is closed once its answer is out.
  virtual void passwordAccepted() = 0;
  virtual void passwordRejected() = 0;
  virtual const QString& peerAddress() const = 0;

  // The server's count of failed logins of a name from this connection's address, shared by every
  // connection. admitLogin: 0 when the try may be checked now, kLoginUnderWay when other tries of the
  // name being checked hold it up (no failure, no wait), else the wait in milliseconds; each
  // admitted try ends with loginFailed (its next wait; failures: those in a row), loginSucceeded or
  // loginAbandoned (no answer was reached).
  static constexpr qint64 kLoginUnderWay = -1;
  virtual qint64 admitLogin(const QString& name) = 0;
  virtual qint64 loginFailed(const QString& name, int* failures) = 0;
  virtual void loginSucceeded(const QString& name) = 0;
  virtual void loginAbandoned(const QString& name) = 0;
  // Runs a login's password check of the name in its turn: from an address without standing after such
  // checks that came before it (those of networks that failed the name less first), one at a time;
  // from an address a login succeeded from lately, at once. False, the check not run, when the turn
  // did not come within the throttle's wait.
  virtual bool inPasswordTurn(const QString& name, const std::function<void()>& check) = 0;

  // PBKDF2 rounds of a password stored now.
  virtual int passwordIterations() const = 0;
  // The text-message gateway the server reaches for its clients.
  virtual const sms::Settings& smsGateway() const = 0;
  // Full path of an account set's database file.
  virtual QString databaseFilePath(const QString& file) const = 0;
  // Every account set of the server's settings in their order, then the template new sets copy.
  virtual std::vector<AccountSetFile> accountSetFiles() = 0;
  virtual QString templateFilePath() const = 0;

  // outtemp is about to take a table copy: emptied, and read by 超级用户 alone until emptied again.
  // The caller holds the exchange lease. dropTableCopy: the copy failed, outtemp is emptied again.
  virtual void beginTableCopy() = 0;
  virtual void dropTableCopy() = 0;
};

// A body of the administration that needs the host's side of the session. Registered in the same
// tables as the other bodies; the sessions' dispatch gives them the host.
using HostMethodBody = std::function<std::optional<QString>(HostContext&, const QStringList& args)>;
void registerHostMethod(const QString& name, HostMethodBody body, MethodRights rights = {});
using HostOpBody = std::function<QCborMap(HostContext&, const QCborMap& request)>;
void registerHostOp(const QString& op, HostOpBody body);
// Empty when no part registered the op (compared exactly).
HostOpBody findOp(const QString& op);

}  // namespace registry
