// The Zazireru methods that the parts of the server (administration, record writers, posting, ...)
// carry out. Each part registers its methods here once at start-up; the session's dispatch looks
// them up. A method body sees the calling session only through CallContext, so a part that
// implements methods needs nothing of the host.
#pragma once

#include "platform/db/database.h"

#include <QCborMap>
#include <QString>
#include <QStringList>

#include <QLatin1String>

#include <functional>
#include <optional>
#include <vector>

namespace registry {

// What an export keeps for the op exportdone: the values its last-id rows take once the client has
// packed the package. Held with the exchange lease, so it ends with it.
struct ExportMarks {
  QString right{};         // the right of the export, tested again when it is completed
  QString databaseFile{};  // the account set it was read from
  QString group{};         // mkey of the last-id rows
  struct Row {
    QString name{};     // the last-id row
    QString counter{};  // the 标识 row it records
    qint64 value{};     // the counter as the export read it
    // The row's own value as the export read it; a lower one at exportdone was set back meanwhile.
    std::optional<qint64> stored{};
    // The documents row: the customers of the unreversed documents from that value on, with the code and
    // name the package carries them under.
    struct Customer {
      qint64 id{};
      QString number{};
      QString name{};
    };
    std::vector<Customer> customers{};
  };
  std::vector<Row> rows{};
};

// What a method body may use of the session that called it.
class CallContext {
 public:
  virtual ~CallContext() = default;

  // Fields a connection keeps.
  QString UserName;        // operator bound by the login; empty until then
  QString WorkDate;        // business date given by setparam
  QString DatabaseFile;    // database file (without ".gdb") of this connection's account set
  QString AccountSetName;  // key of the server's notice-id list
  qint64 NewsId = 0;       // last notice the operator has seen

  // The connection on the session's account set; fails the call when the session has none.
  virtual db::Connection& requireDatabase() = 0;

  // The rights test of the connection's operator: "超级用户" holds every right; anyone else holds
  // a right when the first userright row joined to it has ifhave exactly "true".
  virtual bool HasRight(const QString& right) = 0;
  // The same, and that row's f_param through param ("0" for the super user, empty without a row);
  // the parameter is given back whether the right is held or not.
  virtual bool HasRightParam(const QString& right, QString& param) = 0;

  // A notice was stored with that id: the newest of this account set for every session's poll.
  virtual void noticeStored(qint64 id) = 0;

  // What runs after each draft a multi-draft maker keeps (records/drafts.h); empty but in tests.
  virtual std::function<void()> draftKept() const { return {}; }

  // Runs f on the server's local tables (settings and layouts: systemset, writeset, readset, ...),
  // which all sessions share; f runs under their lock, so it must not call back into the session.
  virtual void withLocalTables(const std::function<void(db::Connection&)>& f) = 0;

  // Runs an exchange or table-copy method's body under the installation's one exchange lease: the
  // caller's own, or one taken for this call alone when nobody holds it; nullopt, with nothing run,
  // when another connection holds it (the method then answers its failure reply, exchangeBusyMessage).
  virtual std::optional<QString> underExchangeLease(const std::function<QString()>& body) = 0;

  // <root>/<word> for a folder word of common/exchange.h, made when missing.
  virtual QString exchangeFolder(QLatin1String word) = 0;

  // The marks of the export that just ran under the caller's lease (nullopt forgets them); kept only
  // while the caller holds the lease. take gives them once and forgets them.
  virtual void keepExportMarks(std::optional<ExportMarks> marks) = 0;
  virtual std::optional<ExportMarks> takeExportMarks() = 0;
};

// A method body: the call's arguments in the method table's order; nullopt for methods that answer
// nothing.
using MethodBody = std::function<std::optional<QString>(CallContext&, const QStringList& args)>;
// The rights a call needs, from its arguments: holding any one of them suffices; an empty list lets
// every logged-in user call it.
using MethodRights = std::function<QStringList(const QStringList& args)>;
// The rights of a method that one right admits, whatever its arguments.
MethodRights needs(const QString& right);

// Adds a method with its row of the method-right table; a second registration of a name replaces
// the first. A refused call answers "对不起，您没有此项操作的权限。" when the method answers
// messages, and fails with an error carrying that text otherwise.
void registerMethod(const QString& name, MethodBody body, MethodRights rights = {});

struct Method {
  MethodBody body;  // empty when no part registered the name
  MethodRights rights;
};

// The method registered under name, compared without regard to case.
Method findMethod(const QString& name);

// A request outside the methods, for a logged-in user: the request's fields in, the reply's fields
// out. The body tests its own rights and fails with a transport::RequestError. The sessions' dispatch
// finds it with findOp (hostcontext.h).
using OpBody = std::function<QCborMap(CallContext&, const QCborMap& request)>;
void registerOp(const QString& op, OpBody body);

// The refusal of an exchange or table-copy method while another connection holds the exchange lease.
QString exchangeBusyMessage();

// One line in the server's log (category lumora.methods) for a method's refusal or failure: the
// method, the file or table it concerns (may be empty) and the cause. Never a secret.
void logFailure(const QString& method, const QString& object, const QString& cause);
// The same for what a method that succeeded wants the operator to know.
void logNote(const QString& method, const QString& object, const QString& note);

// A method whose account set another writer held past the busy timeout: its one log line, then the
// transport's busy error, which the client shows in its own words (never the database's English).
[[noreturn]] void failBusy(const QString& method, const QString& object);
// The cause that line gives.
QString busyCause();

}  // namespace registry
