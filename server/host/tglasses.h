// The session object of one client connection: its own database connection on an account set,
// the operator and business date it was given, and the methods of Zazireru it answers.
#pragma once

#include "localtables.h"
#include "serverstate.h"

#include "common/methods.h"
#include "platform/db/database.h"
#include "platform/transport/server.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace host {

class FolderSession;

class Tglasses : public transport::SessionHandler {
 public:
  Tglasses(ServerState& server, LocalTables& local, const transport::SessionInfo& info);
  ~Tglasses() override;

  // Fields a connection keeps.
  QString UserName;        // operator bound by the login; empty until then
  QString WorkDate;        // business date given by setparam
  QString DatabaseFile;    // database file (without ".gdb") of this connection's account set
  QString AccountSetName;  // key of the server's notice-id list
  qint64 NewsId = 0;       // last notice the operator has seen

  bool loggedIn() const { return loggedIn_; }
  // Binds a user to the connection; the login request calls it after checking the password.
  void bindUser(const QString& name);
  // Drops the login: users and rights belong to each account set.
  void dropLogin();

  // Every password check on this connection reports here: a success resets the count, and after
  // kMaxWrongPasswords wrong ones in a row the connection is closed once its answer is out.
  static constexpr int kMaxWrongPasswords = 5;
  void passwordAccepted() { wrongPasswords_ = 0; }
  void passwordRejected();
  bool closeRequested() const override { return closeRequested_; }

  // The rights test of the connection's operator: "超级用户" holds every right; anyone else holds
  // a right when the first userright row joined to it has ifhave exactly "true".
  bool HasRight(const QString& right);
  // The same, and that row's f_param through param ("0" for the super user, empty without a row);
  // the parameter is given back whether the right is held or not.
  bool HasRightParam(const QString& right, QString& param);

  // transport::SessionHandler
  void admit(const QString& op, const QCborMap& request) override;
  db::Connection* database() override { return db_.get(); }
  // The direct writes of the table in common/directwrites.h whose rights the user holds.
  transport::WriteDecision writeDecision() override;
  std::optional<QString> call(const QString& method, const QStringList& args) override;
  QCborMap handle(const QString& op, const QCborMap& request) override;

  // Session methods.
  void closedatabase();
  QString getzt();
  QString setzt(const QString& ztname);
  void Isactive() {}  // the transport counts every request as a sign of life
  void updatenewsid(const QString& newsid);
  QString ifgetnews();

  // The connection's database; fails the call when the session has none.
  db::Connection& requireDatabase();
  ServerState& server() { return server_; }
  LocalTables& local() { return local_; }
  quint64 sessionId() const { return info_.id; }
  // The connection's share of the server's folders (fileops.h): its exchange lease, uploads, snapshots.
  FolderSession& folders();

  // A method body: the call's arguments in the table's order; nullopt for methods that answer nothing.
  using MethodBody = std::function<std::optional<QString>(Tglasses&, const QStringList&)>;
  // The rights a call needs, from its arguments: holding any one of them suffices; an empty list
  // lets every logged-in user call it.
  using MethodRights = std::function<QStringList(const QStringList& args)>;
  // Methods are added by the parts of the server that implement them, once at start-up, each with
  // its row of the method-right table. A refused call answers kNoRight when the method answers
  // messages, and fails with an error carrying that text otherwise.
  static void registerMethod(const QString& name, MethodBody body, MethodRights rights = {});

  // A request outside the methods ("usernames", "login", ...): the reply's fields.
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
  bool closeRequested_ = false;
  std::unique_ptr<FolderSession> folders_;  // made on first use
};

// Texts of refusals by the connection itself.
QString notLoggedInMessage();
QString notBuiltMessage(const QString& method);

}  // namespace host
