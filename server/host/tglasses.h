// The session object of one client connection: its own database connection on an account set,
// the operator and business date it was given, and the methods of Zazireru it answers: its own
// session methods here, every other one from the method registry.
#pragma once

#include "localtables.h"
#include "serverstate.h"

#include "common/methods.h"
#include "platform/db/database.h"
#include "platform/transport/server.h"
#include "server/registry/hostcontext.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace host {

class FolderSession;

// The fields a connection keeps (UserName, WorkDate, ...) are those of the call context that the
// registered methods see; the administration's bodies see the rest of it as a registry::HostContext.
class Tglasses : public transport::SessionHandler, public registry::HostContext {
 public:
  Tglasses(ServerState& server, LocalTables& local, const transport::SessionInfo& info);
  ~Tglasses() override;

  // The transport holds a session that has not logged in to its caps and its login limit.
  bool loggedIn() const override { return loggedIn_; }
  // Drops the login: users and rights belong to each account set. Like bindUser it ends the
  // connection's lease and removes its uploads and snapshots, as a close does.
  void dropLogin();

  // After kMaxWrongPasswords wrong passwords in a row the connection is closed once its answer is out.
  static constexpr int kMaxWrongPasswords = 5;
  bool closeRequested() const override { return closeRequested_; }
  int passwordsRefused() const override { return passwordsRefused_; }

  // registry::CallContext
  db::Connection& requireDatabase() override;
  bool HasRight(const QString& right) override;
  bool HasRightParam(const QString& right, QString& param) override;
  void noticeStored(qint64 id) override;
  std::function<void()> draftKept() const override { return server_.draftKept; }
  void withLocalTables(const std::function<void(db::Connection&)>& f) override;
  std::optional<QString> underExchangeLease(const std::function<QString()>& body) override;
  QString exchangeFolder(QLatin1String word) override;
  void keepExportMarks(std::optional<registry::ExportMarks> marks) override;
  std::optional<registry::ExportMarks> takeExportMarks() override;

  // registry::HostContext
  void bindUser(const QString& name) override;
  void passwordAccepted() override { wrongPasswords_ = 0; }
  void passwordRejected() override;
  const QString& peerAddress() const override { return info_.peerAddress; }
  qint64 admitLogin(const QString& name) override;
  qint64 loginFailed(const QString& name, int* failures) override;
  void loginSucceeded(const QString& name) override;
  void loginAbandoned(const QString& name) override;
  bool inPasswordTurn(const QString& name, const std::function<void()>& check) override;
  int passwordIterations() const override { return server_.passwordIterations; }
  const sms::Settings& smsGateway() const override { return server_.sms; }
  QString databaseFilePath(const QString& file) const override { return server_.databaseFilePath(file); }
  std::vector<registry::AccountSetFile> accountSetFiles() override;
  QString templateFilePath() const override;
  void beginTableCopy() override;
  void dropTableCopy() override;

  // transport::SessionHandler
  void admit(const QString& op, const QCborMap& request) override;
  db::Connection* database() override { return db_.get(); }
  // The direct writes of the table in common/directwrites.h whose rights the user holds.
  transport::WriteDecision writeDecision() override;
  std::optional<QString> call(const QString& method, const QStringList& args) override;
  QCborMap handle(const QString& op, const QCborMap& request) override;
  std::optional<QByteArray> takeReplyData() override { return std::exchange(replyData_, std::nullopt); }
  // The reply's "data", sent beside its fields (a file's piece).
  void setReplyData(QByteArray data) { replyData_ = std::move(data); }

  // Session methods.
  void closedatabase();
  QString getzt();
  QString setzt(const QString& ztname);
  void Isactive() {}  // the transport counts every request of a logged-in session as a sign of life
  void updatenewsid(const QString& newsid);
  QString ifgetnews();

  ServerState& server() { return server_; }
  LocalTables& local() { return local_; }
  quint64 sessionId() const { return info_.id; }
  // The connection's share of the server's folders (fileops.h): its exchange lease, uploads, snapshots.
  FolderSession& folders();

  // A request of the host's own outside the methods (the folder requests of fileops.h): the reply's
  // fields. The other parts register theirs in the registry.
  using OpBody = std::function<QCborMap(Tglasses&, const QCborMap& request)>;
  static void registerOp(const QString& op, OpBody body);

 private:
  bool openAccountSet(const QString& file);
  void closeAccountSet();

  ServerState& server_;
  LocalTables& local_;
  transport::SessionInfo info_;
  std::unique_ptr<db::Connection> db_;
  QString openFile_;  // the file db_ has open, as told to the server state
  bool loggedIn_ = false;
  int wrongPasswords_ = 0;
  int passwordsRefused_ = 0;  // in all, never reset
  bool closeRequested_ = false;
  std::unique_ptr<FolderSession> folders_;  // made on first use
  std::optional<QByteArray> replyData_;
};

// Texts of refusals by the connection itself.
QString notLoggedInMessage();
QString notBuiltMessage(const QString& method);

}  // namespace host
