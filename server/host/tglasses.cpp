#include "tglasses.h"

#include "accountsets.h"

#include "common/addedcolumns.h"
#include "common/autonumbers.h"
#include "common/directwrites.h"
#include "common/sweeprecords.h"
#include "data/rootgen.h"
#include "common/replies.h"
#include "common/rights.h"
#include "common/settings.h"
#include "platform/db/mapping.h"
#include "platform/db/writelog.h"
#include "platform/db/numbers.h"
#include "platform/transport/errors.h"
#include "server/host/fileops.h"
#include "server/host/lineindex.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>

namespace host {

namespace {

struct OpRegistry {
  QMutex mutex;
  QHash<QString, Tglasses::OpBody> ops;  // by op, exactly
};

OpRegistry& opRegistry() {
  static OpRegistry r;
  return r;
}

Tglasses::OpBody findOp(const QString& op) {
  OpRegistry& r = opRegistry();
  QMutexLocker lock(&r.mutex);
  return r.ops.value(op);
}

// What a connection answers before its user has logged in.
bool allowedBeforeLogin(const QString& op, const QCborMap& request) {
  if (op == QLatin1String("ping") || op == QLatin1String("usernames") || op == QLatin1String("login") ||
      op == QLatin1String("accountsetoptions"))
    return true;
  if (op != QLatin1String("call")) return false;
  const common::ZazireruMethod* m = common::FindZazireruMethod(request.value(QLatin1String("method")).toString());
  if (!m) return false;
  return m->name == QLatin1String("getzt") || m->name == QLatin1String("setzt") || m->name == QLatin1String("Isactive");
}

// 修改单据编号 writes a head's number directly. A number of the site's prefix and six digits that the
// statement gave raises the 单据 counter past it, as the document writer does, so the numbering never
// gives it to another document; the numbers above the counter before and after the statement tell
// which it gave (a number at or below it raises nothing, so only that end of the range is read: the
// set is held meanwhile). Composed with the guard's test: a refused statement is undone and raises
// nothing.
using AfterWrite = transport::WriteDecision::AfterWrite;
std::function<AfterWrite(const QList<transport::WrittenColumn>&)> withDocumentCounterRaise(
    std::function<AfterWrite(const QList<transport::WrittenColumn>&)> guard, std::function<db::Connection&()> database) {
  return [guard = std::move(guard), database = std::move(database)](const QList<transport::WrittenColumn>& written) -> AfterWrite {
    AfterWrite test = guard ? guard(written) : AfterWrite{};
    if (std::none_of(written.begin(), written.end(), [](const transport::WrittenColumn& w) {
          return w.table.compare(QLatin1String("maincheck"), Qt::CaseInsensitive) == 0 &&
                 (w.column.isEmpty() || w.column.compare(QLatin1String("number"), Qt::CaseInsensitive) == 0);
        }))
      return test;
    db::Connection& c = database();
    const QString kind = QStringLiteral("单据");
    const QString group = QString::fromUtf8(common::kAutoNumberGroup);
    const QString prefix = common::Setting(c, group, kind + QStringLiteral("自动编号前缀")).value_or(QString());
    // A counter the numbering refuses is not raised either way; from 0 its setting is logged as before.
    const qint64 counter = common::readAutoNumberCounter(common::Setting(c, group, kind + QStringLiteral("自动编号当前号码")).value_or(QStringLiteral("0")))
                               .value_or(0);
    const auto numbers = [&c, kind, prefix, counter] {
      QSet<QString> out;
      if (counter >= 999999) return out;  // no number of six digits above it
      if (const std::optional<common::BoundQuery> q =
              common::TakenNumbersQuery(kind, common::FormatAutoNumber(prefix, counter + 1), prefix + QStringLiteral("999999"), -1))
        for (const db::Row& r : c.query(q->sql, q->params)) out.insert(r.text(QStringLiteral("number")));
      return out;
    };
    return [&c, kind, numbers, test = std::move(test), before = numbers()] {
      const QString refusal = test ? test() : QString();
      if (!refusal.isEmpty()) return refusal;
      for (const QString& number : numbers())
        if (!before.contains(number)) common::RaiseAutoNumberPast(c, kind, number);
      return QString();
    };
  };
}

// 修改单据编号 of a reversed original takes its own red copy and sweep record to the new number in the
// same write, so that the three stay paired and the old number is free for another document (a branch
// whose reversed document holds a number the head office's package brings). Its own are those that
// name it; one written before they did is its own by number and type only where no other reversed
// document of the type without named ones holds the number, and otherwise the write is refused.
// Answers the refusal, empty when the write may go on; expected: the marked heads as they should now
// read (a red copy or sweep record the statement itself moved elsewhere stays for the guard to refuse).
QString followRenumberedReversals(db::Connection& c, const common::MarkedHeads& before, common::MarkedHeads& expected) {
  using Kind = common::MarkedHead::Kind;
  expected = before;
  const common::MarkedHeads now = common::ReadMarkedHeads(c);
  const auto typeOf = [&c](qint64 id) { return db::valueText(c.scalar(QStringLiteral("SELECT djtype FROM maincheck WHERE id = ?"), {id})); };
  const auto written = [](const common::MarkedHead& m) { return m.kind == Kind::RedCopy || m.kind == Kind::SweepRecord; };
  QSet<qint64> named;  // the reversed heads a red copy or sweep record names
  for (const common::MarkedHead& m : before)
    if (written(m) && m.reversalOf != 0) named.insert(m.reversalOf);
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    const auto renumbered = now.constFind(it.key());
    if (it->kind != Kind::ReversedOriginal || renumbered == now.cend() || renumbered->number == it->number) continue;
    const QString type = typeOf(it.key());
    const bool byName = named.contains(it.key());
    const auto own = [&](qint64 id, const common::MarkedHead& m) {
      return written(m) && (byName ? m.reversalOf == it.key() : m.reversalOf == 0 && m.number == it->number && typeOf(id) == type);
    };
    if (!byName) {
      bool unnamed = false, anyOwn = false;
      for (auto other = before.cbegin(); other != before.cend(); ++other) {
        anyOwn = anyOwn || own(other.key(), *other);
        unnamed = unnamed || (other.key() != it.key() && other->kind == Kind::ReversedOriginal && other->number == it->number &&
                              !named.contains(other.key()) && typeOf(other.key()) == type);
      }
      if (anyOwn && unnamed) return common::kReversalsShareNumber.arg(type, it->number);
    }
    for (auto other = before.cbegin(); other != before.cend(); ++other) {
      if (!own(other.key(), *other)) continue;
      const auto moved = now.constFind(other.key());
      if (moved != now.cend() && moved->number == it->number)
        c.exec(QStringLiteral("UPDATE maincheck SET number = ? WHERE id = ?"), {renumbered->number, other.key()});
      else if (moved == now.cend() || moved->number != renumbered->number)
        continue;
      expected[other.key()].number = renumbered->number;
    }
    expected[it.key()].number = renumbered->number;
  }
  return QString();
}

// The documents (no red copy, no sweep record) of each type and number that more than one holds.
QHash<QPair<QString, QString>, qint64> sharedNumbers(db::Connection& c) {
  static const QString sql =
      QStringLiteral("SELECT djtype, number, count(*) AS n FROM maincheck WHERE coalesce(number, '') <> '' AND NOT (%1) AND %2"
                     " GROUP BY djtype, number HAVING count(*) > 1")
          .arg(common::RedCopyTerm(QStringLiteral("maincheck")), common::NoSweepRecordTerm(QStringLiteral("maincheck")));
  QHash<QPair<QString, QString>, qint64> out;
  for (const db::Row& r : c.query(sql)) out.insert({r.text("djtype"), r.text("number")}, r.integer("n"));
  return out;
}

// A write that gives a document a number another document of its type holds: the refusal.
QString numberHeldRefusal(const QHash<QPair<QString, QString>, qint64>& before, const QHash<QPair<QString, QString>, qint64>& after) {
  for (auto it = after.cbegin(); it != after.cend(); ++it)
    if (it.value() > before.value(it.key(), 1)) return common::kNumberHeld.arg(it.key().first, it.key().second);
  return QString();
}

}  // namespace

QString notLoggedInMessage() { return QStringLiteral("请先登录系统。"); }
QString notBuiltMessage(const QString& method) { return QStringLiteral("服务器尚未提供此功能：") + method; }

void Tglasses::registerOp(const QString& op, OpBody body) {
  OpRegistry& r = opRegistry();
  QMutexLocker lock(&r.mutex);
  r.ops.insert(op, std::move(body));
}

Tglasses::Tglasses(ServerState& server, LocalTables& local, const transport::SessionInfo& info)
    : server_(server), local_(local), info_(info) {
  // A set that cannot be opened leaves the session without a database; calls that need one fail.
  server_.fileOpened(server_.databaseFile);  // the active set is never deleted
  if (openAccountSet(server_.databaseFile)) {
    DatabaseFile = server_.databaseFile;
    AccountSetName = server_.accountSetName;
  }
}

Tglasses::~Tglasses() {
  folders_.reset();  // ends the lease, removes unfinished uploads and left snapshots
  closeAccountSet();
}

FolderSession& Tglasses::folders() {
  if (!folders_) folders_ = std::make_unique<FolderSession>(server_, info_.id);
  return *folders_;
}

void Tglasses::closeAccountSet() {
  db_.reset();
  if (!openFile_.isEmpty()) server_.fileClosed(openFile_);
  openFile_.clear();
}

// The caller has counted the file open; a failure releases it.
bool Tglasses::openAccountSet(const QString& file) {
  closeAccountSet();
  const auto fail = [&] {
    server_.fileClosed(file);
    return false;
  };
  if (file.isEmpty() || !server_.databaseReady) return fail();
  const QString path = server_.databaseFilePath(file);
  if (!QFileInfo::exists(path)) return fail();
  try {
    auto c = std::make_unique<db::Connection>(path);
    c->scalar("SELECT count(*) FROM systemset");  // a file that is no database fails here
    // Sets made before the gateway account moved to the server lack its table.
    c->exec("CREATE TABLE IF NOT EXISTS smsaccount (slot INTEGER PRIMARY KEY CHECK (slot = 1), f_password TEXT)");
    // Sets made before a column of the template lack it; two sessions may race to add one.
    for (const common::AddedColumn& a : common::kAddedColumns) {
      try {
        if (!c->queryOne(QStringLiteral("SELECT 1 FROM pragma_table_info('%1') WHERE name = '%2'").arg(a.table, a.column)))
          c->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(a.table, a.column, a.type));
      } catch (const db::Error&) {
      }
    }
    // Not mapped here: an "open" maps the file (db::MappedRead) and the map stays for the next
    // "open"; the session's next method drops it first, so methods read their few pages through
    // read calls.
    // The sessions' commits leave the log's checkpoints to a thread of the file's own, which also
    // starts the log again while it is small.
    db::keepLogSmall(*c);
    db_ = std::move(c);
    openFile_ = file;
    return true;
  } catch (const std::exception&) {
    return fail();
  }
}

void Tglasses::bindUser(const QString& name) {
  // The lease and the snapshots were the previous user's: a second login starts clean.
  folders_.reset();
  UserName = name;
  loggedIn_ = true;
  // Seconds on a large set made before them: for a user who has logged in, never for any peer.
  if (db_) ensureLineIndex(*db_);
}

void Tglasses::dropLogin() {
  UserName.clear();
  loggedIn_ = false;
  folders_.reset();  // the lease was taken, and the snapshots made, under the user's rights
}

void Tglasses::passwordRejected() {
  ++passwordsRefused_;
  if (++wrongPasswords_ >= kMaxWrongPasswords) closeRequested_ = true;
}

static_assert(LoginThrottle::kUnderWay == registry::HostContext::kLoginUnderWay);
qint64 Tglasses::admitLogin(const QString& name) { return server_.loginThrottle.admit(info_.peerAddress, name); }

qint64 Tglasses::loginFailed(const QString& name, int* failures) {
  return server_.loginThrottle.failed(info_.peerAddress, name, failures);
}

void Tglasses::loginSucceeded(const QString& name) { server_.loginThrottle.succeeded(info_.peerAddress, name); }

void Tglasses::loginAbandoned(const QString& name) { server_.loginThrottle.abandoned(info_.peerAddress, name); }

bool Tglasses::inPasswordTurn(const QString& name, const std::function<void()>& check) {
  const LoginThrottle::CheckTurn turn = server_.loginThrottle.checkTurn(info_.peerAddress, name);
  if (!turn.taken()) return false;
  check();
  return true;
}

std::vector<registry::AccountSetFile> Tglasses::accountSetFiles() {
  std::vector<registry::AccountSetFile> out;
  for (const AccountSetRow& r : accountSetRows(local_)) {
    // A row whose file name could leave the data folder is never opened.
    if (!isValidDatabaseName(r.file))
      out.push_back({r.name, QString()});
    else
      out.push_back({r.name, server_.databaseFilePath(r.file)});
  }
  return out;
}

QString Tglasses::templateFilePath() const {
  return QDir(server_.dataDir).filePath(QString::fromLatin1(rootgen::kTemplateFile));
}

void Tglasses::beginTableCopy() { host::beginTableCopy(server_); }

void Tglasses::dropTableCopy() { host::dropTableCopy(server_); }

bool Tglasses::HasRight(const QString& right) {
  QString param;
  return HasRightParam(right, param);
}

bool Tglasses::HasRightParam(const QString& right, QString& param) {
  if (UserName == common::kSuperUser) {  // no database needed for the super user
    param = QStringLiteral("0");
    return true;
  }
  const common::RightGrant grant = common::RightOf(requireDatabase(), UserName, right);
  param = grant.param;
  return grant.held;
}

transport::WriteDecision Tglasses::writeDecision() {
  // Read now: the decision is asked while a statement is prepared, when no query may run.
  const bool super = UserName == common::kSuperUser;
  QSet<QString> held;
  if (!super)
    for (const QString& right : common::DirectWriteRights())
      if (HasRight(right)) held.insert(right);
  auto allows = [super, held](transport::WriteOp op, const QString& table, const QString& column) {
    const common::DirectWriteOp kind = op == transport::WriteOp::Update   ? common::DirectWriteOp::Update
                                       : op == transport::WriteOp::Delete ? common::DirectWriteOp::Delete
                                                                          : common::DirectWriteOp::Insert;
    return common::DirectWriteAllowed(kind, table, column, super, held);
  };
  // A head the reversal wrote for itself keeps its number and text, and no write makes another head
  // one: the columns allowed say nothing of which rows they reach.
  auto guard = [this](const QList<transport::WrittenColumn>& written) -> transport::WriteDecision::AfterWrite {
    if (std::none_of(written.begin(), written.end(),
                     [](const transport::WrittenColumn& w) { return common::WriteReachesMarks(w.table, w.column); }))
      return {};
    const bool renumbers = std::any_of(written.begin(), written.end(), [](const transport::WrittenColumn& w) {
      return w.table.compare(QLatin1String("maincheck"), Qt::CaseInsensitive) == 0 && w.column.compare(QLatin1String("number"), Qt::CaseInsensitive) == 0;
    });
    db::Connection& c = requireDatabase();
    return [&c, renumbers, before = common::ReadMarkedHeads(c), shared = renumbers ? sharedNumbers(c) : QHash<QPair<QString, QString>, qint64>{}] {
      common::MarkedHeads expected;
      QString refusal = followRenumberedReversals(c, before, expected);
      if (refusal.isEmpty()) refusal = common::MarkChangeRefusal(expected, common::ReadMarkedHeads(c));
      if (refusal.isEmpty() && renumbers) refusal = numberHeldRefusal(shared, sharedNumbers(c));
      return refusal;
    };
  };
  return {allows, common::reply::kNoRight, withDocumentCounterRaise(guard, [this]() -> db::Connection& { return requireDatabase(); })};
}

db::Connection& Tglasses::requireDatabase() {
  if (!db_) throw transport::RequestError(transport::kind::Method, QStringLiteral("没有打开帐套数据库。"));
  return *db_;
}

void Tglasses::noticeStored(qint64 id) { server_.setNewsId(AccountSetName, QString::number(id)); }

void Tglasses::withLocalTables(const std::function<void(db::Connection&)>& f) {
  local_.with([&](db::Connection& c) { f(c); });
}

std::optional<QString> Tglasses::underExchangeLease(const std::function<QString()>& body) {
  return host::underExchangeLease(*this, body);
}

QString Tglasses::exchangeFolder(QLatin1String word) { return host::folderPath(server_, word); }

void Tglasses::keepExportMarks(std::optional<registry::ExportMarks> marks) {
  server_.keepExportMarks(sessionId(), std::move(marks));
}

std::optional<registry::ExportMarks> Tglasses::takeExportMarks() { return server_.takeExportMarks(sessionId()); }

void Tglasses::admit(const QString& op, const QCborMap& request) {
  if (!loggedIn_ && !allowedBeforeLogin(op, request))
    throw transport::RequestError(transport::kind::Refused, notLoggedInMessage());
}

std::optional<QString> Tglasses::call(const QString& method, const QStringList& args) {
  const common::ZazireruMethod* m = common::FindZazireruMethod(method);
  if (!m) throw transport::RequestError(transport::kind::Invalid, QStringLiteral("没有这个方法：") + method);
  if (args.size() != m->arguments.size())
    throw transport::RequestError(transport::kind::Invalid,
                                  QStringLiteral("方法 %1 需要 %2 个参数，收到 %3 个。")
                                      .arg(m->name)
                                      .arg(m->arguments.size())
                                      .arg(args.size()));
  const QString& n = m->name;
  if (n == QLatin1String("closedatabase")) return closedatabase(), std::nullopt;
  if (n == QLatin1String("getzt")) return getzt();
  if (n == QLatin1String("setzt")) return setzt(args.at(0));
  if (n == QLatin1String("Isactive")) return Isactive(), std::nullopt;
  if (n == QLatin1String("updatenewsid")) return updatenewsid(args.at(0)), std::nullopt;
  if (n == QLatin1String("ifgetnews")) return ifgetnews();
  if (const registry::Method found = registry::findMethod(n); found.body) {
    if (found.rights) {
      const QStringList rights = found.rights(args);
      if (!rights.isEmpty() && std::none_of(rights.begin(), rights.end(), [&](const QString& r) { return HasRight(r); })) {
        // A refusal must not be taken for an id, a file name or "true".
        if (m->replies & common::MessageReply) return common::reply::kNoRight;
        throw transport::RequestError(transport::kind::Refused, common::reply::kNoRight);
      }
    }
    std::optional<QString> reply = found.body(*this, args);
    // A method without a reply never sends one; one with a reply always does, if only the empty text.
    if (!m->answers()) return std::nullopt;
    return reply.value_or(QString());
  }
  throw transport::RequestError(transport::kind::Method, notBuiltMessage(n));
}

QCborMap Tglasses::handle(const QString& op, const QCborMap& request) {
  replyData_.reset();  // left by a request that failed
  if (op == QLatin1String("accountsetoptions")) {
    // The account-set dialog needs this flag before anyone has logged in, when client SQL is refused.
    QCborMap reply;
    reply.insert(QStringLiteral("manualName"),
                 db_ && common::SettingFlag(*db_, QStringLiteral("其它配置"), QStringLiteral("更换帐套时需手动输入帐套名称")));
    return reply;
  }
  if (OpBody body = findOp(op)) return body(*this, request);
  if (registry::HostOpBody body = registry::findOp(op)) return body(*this, request);
  return transport::SessionHandler::handle(op, request);
}

void Tglasses::closedatabase() {
  // Only this connection's own database: the server's shared connections serve every other client.
  closeAccountSet();
}

QString Tglasses::getzt() {
  QStringList names;
  for (const AccountSet& s : server_.accountSets()) names << s.name;
  return common::reply::NameList(names);
}

QString Tglasses::setzt(const QString& ztname) {
  const std::optional<QString> file = server_.openListedFile(ztname);
  if (!file || file->isEmpty()) return QString();
  if (!openAccountSet(*file)) {
    DatabaseFile.clear();
    return common::reply::Status(false);
  }
  DatabaseFile = *file;
  AccountSetName = ztname;
  dropLogin();
  try {
    const auto news = db_->queryOne("SELECT f_value FROM systemset WHERE mkey = ? AND name = 'news'",
                                    {QString::fromUtf8(common::kCounterGroup)});
    server_.setNewsId(ztname, news ? news->text("f_value") : QStringLiteral("0"));
  } catch (const std::exception&) {
    // The notice poll only misses this set's newest id until the next switch.
  }
  return common::reply::Status(true);
}

void Tglasses::updatenewsid(const QString& newsid) {
  const std::optional<qint64> id = db::parseInteger(newsid);
  if (!id) throw transport::RequestError(transport::kind::Method, QStringLiteral("不是整数：") + newsid);
  db::Connection& c = requireDatabase();
  if (auto row = c.queryOne("SELECT id, newsid FROM userinfo WHERE name = ? ORDER BY id LIMIT 1", {UserName});
      row && row->integer("newsid") < *id)
    c.exec("UPDATE userinfo SET newsid = ? WHERE id = ?", {*id, row->integer("id")});
  if (NewsId < *id) NewsId = *id;
}

QString Tglasses::ifgetnews() {
  const std::optional<QString> newest = server_.newsId(AccountSetName);
  if (!newest) return common::reply::Status(false);
  const std::optional<qint64> value = db::parseInteger(*newest);
  if (value && NewsId < *value) return QString::number(NewsId);
  return common::reply::Status(false);
}

}  // namespace host
