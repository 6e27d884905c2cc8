#include "server.h"

#include "platform/db/mapping.h"

#include "closinglog.h"
#include "errors.h"
#include "gate.h"
#include "providersql.h"
#include "session_p.h"

#include "platform/db/database.h"
#include "platform/db/numbers.h"

#include <QAbstractEventDispatcher>
#include <QCborArray>
#include <QCommandLineParser>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QSettings>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace transport {

Q_LOGGING_CATEGORY(lcTransport, "lumora.transport")

namespace {

const QString kId = QStringLiteral("id");
const QString kOp = QStringLiteral("op");

// Before its login a session sends only the login dialog's few short requests: a larger frame (a
// name of millions of characters) closes it as soon as its length has come, never read or kept.
constexpr qint64 kMaxFrameBytesBeforeLogin = 64 * 1024;

// A batch of rows stays well below any frame limit; big results go in several frames.
constexpr int kBatchRows = 1000;
constexpr qint64 kBatchBytes = 1024 * 1024;
constexpr qint64 kWriteBacklog = 8 * 1024 * 1024;
// Under TLS a file's piece is handed to the socket in slices of this size: the socket encrypts all it
// is given into one memory buffer that grows (copied and cleared at every step) to the size given.
constexpr qsizetype kTlsSliceBytes = 256 * 1024;
// How often a running "open" looks for a "cancel": SQLite calls back every kProgressSteps steps of
// its machine, and the socket is looked at when kCancelLook has passed since the last look.
constexpr int kProgressSteps = 1000;
constexpr auto kCancelLook = std::chrono::milliseconds(20);
// Descriptors: a connection short of its handshake holds its socket and its thread's wakeup; a
// session past it opens its account set too (the database and its log, twice over, and the shared
// memory). The caps on connections not logged in are lowered until they fit beside a reserve for
// logged-in sessions and the server's own files. A thread whose event loop finds no descriptor aborts
// the whole process, so a connection is closed at once while fewer than kDescriptorHeadroom are free.
constexpr int kHandshakeDescriptors = 3;
constexpr int kReservedSessions = 32;
constexpr int kSessionDescriptors = 8;
constexpr int kServerDescriptors = 64;
constexpr int kDescriptorHeadroom = 32;

QString textField(const QCborMap& request, const QString& name) {
  const QCborValue v = request.value(name);
  if (!v.isString()) throw RequestError(kind::Invalid, QStringLiteral("\"%1\" must be a text").arg(name));
  return v.toString();
}

QVariantList paramsField(const QCborMap& request) {
  const QCborValue v = request.value(QStringLiteral("params"));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw RequestError(kind::Invalid, QStringLiteral("\"params\" must be an array"));
  QVariantList out;
  for (const QCborValue& p : v.toArray()) {
    if (p.isArray() || p.isMap()) throw RequestError(kind::Invalid, QStringLiteral("a parameter must be a plain value"));
    out << fromCbor(p);
  }
  return out;
}

void checkProvider(const QCborMap& request) {
  const QCborValue p = request.value(QStringLiteral("provider"));
  if (!p.isInteger() || p.toInteger() < 1 || p.toInteger() > 6)
    throw RequestError(kind::Invalid, QStringLiteral("\"provider\" must be 1 to 6"));
}

QVariantMap valueMap(const QCborMap& row, const QString& name) {
  const QCborValue v = row.value(name);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isMap()) throw RequestError(kind::Invalid, QStringLiteral("\"%1\" must be a map").arg(name));
  QVariantMap out;
  const QCborMap m = v.toMap();
  for (auto it = m.begin(); it != m.end(); ++it) {
    if (!it.key().isString()) throw RequestError(kind::Invalid, QStringLiteral("column names must be texts"));
    out.insert(it.key().toString(), fromCbor(it.value()));
  }
  return out;
}

db::Connection& databaseOf(SessionHandler& handler) {
  db::Connection* c = handler.database();
  if (!c) throw RequestError(kind::Sql, QStringLiteral("no database is open for this connection"));
  return *c;
}

QStringList callArgs(const QCborMap& request) {
  QStringList args;
  const QCborValue a = request.value(QStringLiteral("args"));
  if (a.isUndefined() || a.isNull()) return args;
  if (!a.isArray()) throw RequestError(kind::Invalid, QStringLiteral("\"args\" must be an array of texts"));
  for (const QCborValue& v : a.toArray()) {
    if (!v.isString()) throw RequestError(kind::Invalid, QStringLiteral("\"args\" must be an array of texts"));
    args << v.toString();
  }
  return args;
}

QList<ApplyRow> applyRows(const QCborMap& request) {
  const QCborValue rowsValue = request.value(QStringLiteral("rows"));
  if (!rowsValue.isArray()) throw RequestError(kind::Invalid, QStringLiteral("\"rows\" must be an array"));
  QList<ApplyRow> rows;
  for (const QCborValue& r : rowsValue.toArray()) {
    if (!r.isMap()) throw RequestError(kind::Invalid, QStringLiteral("each row must be a map"));
    const QCborMap m = r.toMap();
    rows.append(ApplyRow{valueMap(m, QStringLiteral("key")), valueMap(m, QStringLiteral("changed")),
                         valueMap(m, QStringLiteral("original"))});
  }
  return rows;
}

QCborMap callReply(qint64 id, SessionHandler& handler, const QCborMap& request) {
  const QString method = textField(request, QStringLiteral("method"));
  const QStringList args = callArgs(request);
  const std::optional<QString> answer = handler.call(method, args);
  QCborMap reply = okReply(id);
  if (answer) reply.insert(QStringLiteral("reply"), *answer);
  return reply;
}

QCborMap cancelReply(qint64 id, const QCborMap& request, std::optional<qint64> cancelled) {
  const QCborValue target = request.value(QStringLiteral("request"));
  if (!target.isInteger()) throw RequestError(kind::Invalid, QStringLiteral("\"request\" must be an integer"));
  QCborMap reply = okReply(id);
  reply.insert(QStringLiteral("cancelled"), cancelled == target.toInteger());
  return reply;
}

QCborMap executeReply(qint64 id, SessionHandler& handler, const QCborMap& request) {
  checkProvider(request);
  const QString sql = textField(request, QStringLiteral("sql"));
  db::Connection& c = databaseOf(handler);
  const qint64 affected = executeClientSql(c, sql, paramsField(request), handler.writeDecision());
  QCborMap reply = okReply(id);
  reply.insert(QStringLiteral("affected"), affected);
  return reply;
}

QCborMap applyReply(qint64 id, SessionHandler& handler, const QCborMap& request) {
  const QString table = textField(request, QStringLiteral("table"));
  const QList<ApplyRow> rows = applyRows(request);
  db::Connection& c = databaseOf(handler);
  const int applied = applyClientRows(c, table, rows, handler.writeDecision());
  QCborMap reply = okReply(id);
  reply.insert(QStringLiteral("applied"), applied);
  return reply;
}

// The handler's fields go into the reply; it cannot change the reply's own "id" and "ok".
// The handler's own map with the reply's id and ok put in: copied into a new map, a file's piece
// in it was copied once more on every answer.
QCborMap handlerReply(qint64 id, QCborMap fields) {
  fields.remove(QCborValue(kId));
  fields.remove(QStringLiteral("ok"));
  const QCborMap head = okReply(id);
  for (auto it = head.begin(); it != head.end(); ++it) fields.insert(it.key(), it.value());
  return fields;
}

QString handshakeLimitLine(const QString& peer, int ms) {
  return QStringLiteral("connection from %1 did not finish its TLS handshake within %2 ms - closed").arg(peer).arg(ms);
}

int parseOptionInt(const QString& name, const QString& text, qint64 low, qint64 high) {
  const auto n = db::parseInteger(text.trimmed());
  if (!n || *n < low || *n > high)
    throw std::invalid_argument(QStringLiteral("invalid value for %1: %2").arg(name, text).toStdString());
  return int(*n);
}

}  // namespace

QCborMap SessionHandler::handle(const QString& op, const QCborMap&) {
  throw RequestError(kind::Invalid, QStringLiteral("unknown request: %1").arg(op));
}

// ---- options

void addServerOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("listen"), QStringLiteral("Address to listen on (default: every address)."),
                    QStringLiteral("address")});
  parser.addOption({QStringLiteral("port"), QStringLiteral("TCP port (default 211)."), QStringLiteral("port")});
  parser.addOption({QStringLiteral("idle-ms"), QStringLiteral("Idle period of a session in ms (default 300000)."),
                    QStringLiteral("ms")});
  parser.addOption({QStringLiteral("max-frame-bytes"),
                    QStringLiteral("Largest incoming frame in bytes (default 64 MiB)."), QStringLiteral("bytes")});
  parser.addOption({QStringLiteral("allow-plain"),
                    QStringLiteral("Also serve clients that connect without encryption (each one is logged).")});
}

ServerOptions serverOptions(const QCommandLineParser& parser, const QString& iniPath) {
  ServerOptions o;
  QSettings ini(iniPath, QSettings::IniFormat);
  auto value = [&](const QString& name) -> QString {
    if (parser.isSet(name)) return parser.value(name);
    return ini.value(name).toString();
  };
  if (const QString v = value(QStringLiteral("listen")); !v.isEmpty()) o.listen = v.trimmed();
  if (const QString v = value(QStringLiteral("port")); !v.isEmpty())
    o.port = quint16(parseOptionInt(QStringLiteral("port"), v, 0, 65535));
  if (const QString v = value(QStringLiteral("idle-ms")); !v.isEmpty())
    o.idleMs = parseOptionInt(QStringLiteral("idle-ms"), v, 1, std::numeric_limits<int>::max());
  if (const QString v = value(QStringLiteral("max-frame-bytes")); !v.isEmpty())
    o.maxFrameBytes = parseOptionInt(QStringLiteral("max-frame-bytes"), v, 1024, std::numeric_limits<int>::max());
  const auto iniInt = [&](const QString& name, int* target, int low) {
    if (const QString v = ini.value(name).toString(); !v.isEmpty())
      *target = parseOptionInt(name, v, low, std::numeric_limits<int>::max());
  };
  iniInt(QStringLiteral("handshake-ms"), &o.handshakeMs, 1);
  iniInt(QStringLiteral("max-handshakes-per-address"), &o.maxHandshakesPerAddress, 1);
  iniInt(QStringLiteral("max-handshakes"), &o.maxHandshakes, 1);
  iniInt(QStringLiteral("login-ms"), &o.loginMs, 1);
  iniInt(QStringLiteral("max-logins-pending-per-address"), &o.maxLoginsPendingPerAddress, 1);
  iniInt(QStringLiteral("max-logins-pending"), &o.maxLoginsPending, 1);
  if (parser.isSet(QStringLiteral("allow-plain"))) {
    o.allowPlain = true;
  } else if (const QString v = ini.value(QStringLiteral("allow-plain")).toString().trimmed(); !v.isEmpty()) {
    if (v != QLatin1String("true") && v != QLatin1String("false"))
      throw std::invalid_argument(QStringLiteral("invalid value for allow-plain: %1 (true or false)").arg(v).toStdString());
    o.allowPlain = v == QLatin1String("true");
  }
  return o;
}

// ---- session

Session::Session(qintptr descriptor, const QString& peer, const ServerOptions& options,
                 std::shared_ptr<const QSslConfiguration> tls, SessionHandlerFactory factory, quint64 id,
                 std::shared_ptr<std::atomic<int>> count, std::shared_ptr<ConnectionGate> gate,
                 std::shared_ptr<ClosingLog> log, int descriptorLimit)
    : descriptor_(descriptor),
      peer_(peer),
      options_(options),
      tls_(std::move(tls)),
      factory_(std::move(factory)),
      id_(id),
      count_(std::move(count)),
      gate_(std::move(gate)),
      log_(std::move(log)),
      descriptorLimit_(descriptorLimit),
      reader_(std::min(options.maxFrameBytes, kMaxFrameBytesBeforeLogin)) {
  acceptedAt_ = std::chrono::steady_clock::now();
  // Counted from its accept, also while the listener holds it.
  count_->fetch_add(1);
  counted_ = true;
}

Session::~Session() { release(); }

QString Session::who() const { return QStringLiteral("session %1 from %2").arg(id_).arg(peer_); }

void Session::logClosing(const QString& line, bool info) { log_->write(peer_, line, info); }

QTimer* Session::limitTimer(int limitMs, void (Session::*fired)()) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  const auto left = std::chrono::milliseconds(limitMs) -
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - acceptedAt_);
  timer->setInterval(std::max(left, std::chrono::milliseconds(1)));
  connect(timer, &QTimer::timeout, this, fired);
  timer->start();
  return timer;
}

void Session::start() {
  // A peer that stays silent, or stops inside the handshake, is closed at the handshake's limit.
  handshake_ = limitTimer(options_.handshakeMs, &Session::onHandshakeLimit);
  // Counted from the connection: a handshake drawn out does not buy a longer wait for a login.
  login_ = limitTimer(options_.loginMs, &Session::onLoginLimit);
  firstBytes_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
  connect(firstBytes_, &QSocketNotifier::activated, this, &Session::onFirstBytes);
}

void Session::onFirstBytes() {
  unsigned char first = 0;
  const ssize_t n = ::recv(int(descriptor_), &first, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
  firstBytes_->setEnabled(false);
  firstBytes_->deleteLater();
  firstBytes_ = nullptr;
  if (n <= 0) return finish();  // gone before a word
  if (first == 22) return takeSocket(true);
  if (options_.allowPlain) return takeSocket(false);
  logClosing(QStringLiteral("connection from %1 %2 - closed")
                 .arg(peer_, first == 21 ? QStringLiteral("sent an alert in clear instead of a TLS handshake")
                                         : QStringLiteral("sent byte 0x%1 instead of a TLS handshake")
                                               .arg(uint(first), 2, 16, QLatin1Char('0'))));
  finish();
}

namespace {

// Bytes the peer sent wait on the descriptor unread.
bool clientUnread(int fd) {
  int unread = 0;
  return ::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;
}

// What the kernel notes of the peer's bytes on a TCP connection: how many segments of them came, and when
// the last came.
ConnectionGate::Heard kernelHeard(int fd) {
  tcp_info info{};
  socklen_t n = sizeof info;
  ConnectionGate::Heard heard;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0) return heard;
  if (n >= offsetof(tcp_info, tcpi_last_data_recv) + sizeof info.tcpi_last_data_recv)
    heard.last = std::chrono::steady_clock::now() - std::chrono::milliseconds(info.tcpi_last_data_recv);
  if (n >= offsetof(tcp_info, tcpi_data_segs_in) + sizeof info.tcpi_data_segs_in) heard.segments = info.tcpi_data_segs_in;
  return heard;
}

// The lowest descriptor free now: every one below it is in use.
int lowestFreeDescriptor(int open) {
  const int fd = ::fcntl(open, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::numeric_limits<int>::max();
  ::close(fd);
  return fd;
}

}  // namespace

void Session::takeSocket(bool encrypted) {
  QSslSocket* tls = encrypted ? new QSslSocket(this) : nullptr;
  socket_ = tls ? tls : new QTcpSocket(this);
  descriptorTaken_ = true;
  if (!socket_->setSocketDescriptor(descriptor_)) {
    logClosing(who() + QStringLiteral(" cannot take its socket: %1 - closed").arg(socket_->errorString()));
    finish();
    return;
  }
  // Answers go out whole at once: Nagle's wait for an acknowledgement held the tail of every frame.
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  connect(socket_, &QTcpSocket::readyRead, this, &Session::onReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, &Session::finish);
  connect(socket_, &QAbstractSocket::errorOccurred, this, &Session::onSocketError);
  if (!tls) {
    qCWarning(lcTransport).noquote() << who() << "is a plain connection: not encrypted";
    onEstablished();
    return;
  }
  connect(tls, &QSslSocket::encrypted, this, &Session::onEstablished);
  // Its turn counts only while this side waits for the client: its thread about to sleep with all that
  // came read and all it had sent, until the client's next bytes come (a processor busy with logins is
  // the server's slowness, not the client's). The loop tells "awake" after it has served what woke it.
  auto* loop = QAbstractEventDispatcher::instance();
  waitsForClient_ = connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this, tls] {
    if (!clientUnread(int(descriptor_)) && tls->encryptedBytesAvailable() == 0 && tls->encryptedBytesToWrite() == 0)
      gate_->awaitsClient(id_, kernelHeard(int(descriptor_)).segments);
  });
  worksAgain_ = connect(loop, &QAbstractEventDispatcher::awake, this, [this] { gate_->worksAgain(id_, kernelHeard(int(descriptor_)).last); });
  tls->setSslConfiguration(*tls_);
  tls->startServerEncryption();
}

void Session::onEstablished() {
  if (finished_ || established_ || turnedBack_) return;
  established_ = true;
  disconnect(waitsForClient_);
  disconnect(worksAgain_);
  const ConnectionGate::Established e = gate_->established(id_);
  if (e == ConnectionGate::Established::Evicted) return finish();
  if (e == ConnectionGate::Established::TurnedBack) {
    // No handler and no account set: its first request is answered that logins are being checked. The
    // handshake's limit still closes one that never asks.
    turnedBack_ = true;
    established_ = false;
    if (socket_->bytesAvailable() > 0) onReadyRead();
    return;
  }
  if (setUp() && socket_->bytesAvailable() > 0) onReadyRead();
}

bool Session::setUp() {
  handshake_->stop();
  // The account set costs descriptors; a server that runs short of them aborts in some thread's set-up.
  if (lowestFreeDescriptor(int(descriptor_)) >= descriptorLimit_ - kDescriptorHeadroom) {
    logClosing(who() + QStringLiteral(" not served: the server's descriptors are nearly used up - closed"));
    finish();
    return false;
  }
  try {
    handler_ = factory_(SessionInfo{id_, socket_->peerAddress().toString(), socket_->peerPort()});
  } catch (const std::exception& e) {
    logClosing(who() + QStringLiteral(" could not be set up: %1 - closed").arg(QString::fromUtf8(e.what())));
    finish();
    return false;
  }
  noticeLogin();
  idle_ = new QTimer(this);
  idle_->setInterval(options_.idleMs);
  connect(idle_, &QTimer::timeout, this, &Session::onIdleTimer);
  idle_->start();
  // Bytes that came with the connection or the handshake, before there was a handler to serve them,
  // are served by the caller.
  return true;
}

void Session::onHandshakeLimit() {
  if (established_ || finished_) return;
  // Its turn came late: it runs on while its client answers, another limit's length at most.
  if (!turnedBack_ && std::chrono::steady_clock::now() - acceptedAt_ < 2 * std::chrono::milliseconds(options_.handshakeMs))
    if (const auto more = gate_->pastLimit(id_)) return handshake_->start(*more);
  if (turnedBack_)
    logClosing(QStringLiteral("connection from %1 was turned back and asked nothing within %2 ms - closed").arg(peer_).arg(options_.handshakeMs));
  else
    logClosing(handshakeLimitLine(peer_, options_.handshakeMs));
  finish();
}

void Session::onLoginLimit() {
  if (loggedIn_ || finished_) return;
  logClosing(QStringLiteral("%1 did not log in within %2 ms - closed").arg(who()).arg(options_.loginMs));
  finish();
}

void Session::evicted() {
  // Told between two requests: one that logged in meanwhile has left the count and stays.
  if (finished_ || loggedIn_) return;
  if ((handler_ || turnedBack_) && socket_ && !serving_) {
    // A request that has come is answered first (it may be a login that the gate had not heard of yet;
    // a turned-back one is told that logins are being checked).
    const auto* tls = qobject_cast<QSslSocket*>(socket_);
    pollfd p{int(socket_->socketDescriptor()), POLLIN, 0};
    if ((p.fd >= 0 && ::poll(&p, 1, 0) > 0) || (tls && tls->encryptedBytesAvailable() > 0)) socket_->waitForReadyRead(0);
    onReadyRead();
    if (finished_ || loggedIn_) return;
    if (reader_.holdsPart())
      logClosing(who() + QStringLiteral(" had sent part of a request and had not logged in; it made room for a new one - closed"));
  }
  finish();
}

void Session::noticeLogin() {
  const bool in = handler_ && handler_->loggedIn();
  if (in == loggedIn_) return;
  loggedIn_ = in;
  reader_.setMaxFrameBytes(in ? options_.maxFrameBytes : std::min(options_.maxFrameBytes, kMaxFrameBytesBeforeLogin));
  if (in) {
    gate_->loggedIn(id_);
    if (options_.logins) options_.logins->note(peer_);
    login_->stop();
  } else {
    // The login was dropped (another account set): a new one is due within the limit. The session
    // does not count against the caps again: it was let in once.
    login_->start();
  }
}

void Session::onSocketError(QAbstractSocket::SocketError error) {
  // A wait of the session's own that ran out (looking for a "cancel", pushing a large answer out).
  if (error == QAbstractSocket::SocketTimeoutError || error == QAbstractSocket::TemporaryError) return;
  if (finished_) return;
  if (error != QAbstractSocket::RemoteHostClosedError) {
    // A record that follows the client's last handshake message may fail before "encrypted" is told.
    const auto* tls = qobject_cast<QSslSocket*>(socket_);
    if (established_ || (tls && tls->isEncrypted()))
      logClosing(who() + QStringLiteral(" failed: %1 - connection closed").arg(socket_->errorString()));
    else
      logClosing(QStringLiteral("connection from %1 failed in the TLS handshake: %2 - closed").arg(peer_, socket_->errorString()));
  }
  // A fatal alert, a record that fails its check: nothing more can be read on this connection.
  finish();
}

void Session::release() {
  disconnect(waitsForClient_);
  disconnect(worksAgain_);
  gate_->leave(id_);
  if (idle_) idle_->stop();
  if (handshake_) handshake_->stop();
  if (login_) login_->stop();
  handler_.reset();  // closes the handler's database connection in this thread
  if (socket_) socket_->abort();
  if (!descriptorTaken_) {
    delete firstBytes_;
    firstBytes_ = nullptr;
    ::close(int(descriptor_));
    descriptorTaken_ = true;
  }
  if (counted_) {
    count_->fetch_sub(1);
    counted_ = false;
  }
}

void Session::finish() {
  if (serving_) {
    closeAfterServe_ = true;
    return;
  }
  if (finished_) return;
  finished_ = true;
  // Never by the gate's choice: said so if it ever happens.
  if (!loggedIn_ && handler_ && !pending_.isEmpty())
    logClosing(who() + QStringLiteral(" closed with %1 requests unanswered before its login").arg(pending_.size()));
  release();
  thread()->quit();
}

void Session::onIdleTimer() {
  // A running call holds this thread, so the timer cannot fire during it: a busy session is never reaped.
  if (alive_) {
    alive_ = false;
    return;
  }
  logClosing(who() + QStringLiteral(" silent for two idle periods: closed"), true);
  finish();
}

void Session::onReadyRead() {
  if (turnedBack_) return answerTurnedBack();
  // Bytes that come while a request runs stay in the socket (readyRead is not emitted again for
  // them); the loop below takes them when the request has answered.
  if (finished_ || !socket_ || serving_ || !handler_) return;
  while (!finished_) {
    QCborMap request;
    FrameReader::Status status = FrameReader::Status::Message;
    if (!pending_.isEmpty()) {
      request = pending_.takeFirst();
    } else if (broken_) {
      status = *broken_;
    } else {
      if (socket_->bytesAvailable() > 0) reader_.append(socket_->readAll());
      status = reader_.next(&request);
    }
    if (status == FrameReader::Status::NeedMore) {
      if (socket_->bytesAvailable() > 0) continue;
      return;
    }
    if (status == FrameReader::Status::TooLarge || status == FrameReader::Status::NotAMap) {
      logClosing(who() + (status == FrameReader::Status::TooLarge ? QStringLiteral(" sent a frame over the size limit")
                                                                  : QStringLiteral(" sent a frame that is not a CBOR map")) +
                 QStringLiteral(" - connection closed"));
      finish();
      return;
    }
    serving_ = true;
    // Before its login a session is never made to give way while a request of it is answered.
    if (!loggedIn_) gate_->serving(id_, true);
    serve(request);
    serving_ = false;
    if (handler_ && !loggedIn_)
      for (const int refused = handler_->passwordsRefused(); passwordsRefused_ < refused; ++passwordsRefused_) gate_->passwordRefused(id_);
    noticeLogin();
    if (!loggedIn_) gate_->serving(id_, false);
    // Only a logged-in session's requests are signs of life; the idle time starts when the answer is out.
    if (loggedIn_) alive_ = true;
    if (!closeAfterServe_ && handler_ && handler_->closeRequested()) {
      // The handler gave up on this peer; its last answer still goes out before the close.
      while (socket_->bytesToWrite() > 0 && socket_->waitForBytesWritten(1000)) {
      }
      closeAfterServe_ = true;
    }
    if (closeAfterServe_) {
      finish();
      return;
    }
  }
}

void Session::answerTurnedBack() {
  if (finished_ || !socket_) return;
  if (socket_->bytesAvailable() > 0) reader_.append(socket_->readAll());
  QCborMap request;
  const FrameReader::Status status = reader_.next(&request);
  if (status == FrameReader::Status::NeedMore) return;
  if (status == FrameReader::Status::Message && gate_->claim(id_, request.value(kOp).toString() == QLatin1String("login"))) {
    // A place after all: served as any other, this request first.
    turnedBack_ = false;
    established_ = true;
    pending_.append(request);
    if (setUp()) onReadyRead();
    return;
  }
  if (status == FrameReader::Status::Message) {
    send(errorReply(request.value(kId), kind::Refused, QString::fromUtf8(kLoginsUnderWay), QString::fromUtf8(cause::UnderWay)));
    // Out whole before the close: the socket drops what it still holds, encrypted or not.
    const auto* tls = qobject_cast<QSslSocket*>(socket_);
    while ((socket_->bytesToWrite() > 0 || (tls && tls->encryptedBytesToWrite() > 0)) && socket_->waitForBytesWritten(1000)) {
    }
    logClosing(QStringLiteral("connection from %1 found every place for a session not logged in (%2 in all, %3 from one "
                              "address) held by sessions that had asked; it was told that logins were being checked - closed")
                   .arg(peer_)
                   .arg(gate_->caps().logins)
                   .arg(gate_->caps().loginsPerAddress),
               true);
  }
  finish();
}

void Session::send(const QCborMap& message, const std::optional<QByteArray>& data) {
  if (!data) return sendFrame(encodeFrame(message));
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
  socket_->write(encodeFrameHead(message, data->size()));
  writeOut(*data);
  pushOut();
}

int Session::onProgress(void* session) { return static_cast<Session*>(session)->cancelAsked() ? 1 : 0; }

bool Session::cancelAsked() {
  if (!running_) return false;
  if (cancelled_ == running_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastLook_ < kCancelLook) return false;
  lastLook_ = now;
  takeWaitingRequests();
  return cancelled_ == running_;
}

void Session::takeWaitingRequests() {
  if (!socket_ || broken_) return;
  if (socket_->bytesAvailable() == 0) {
    // A look that finds nothing new costs one poll; the socket reads only when something came.
    // Under TLS the socket may already hold a record read off the descriptor and not yet decrypted.
    const auto* tls = qobject_cast<QSslSocket*>(socket_);
    pollfd p{int(socket_->socketDescriptor()), POLLIN, 0};
    if ((p.fd >= 0 && ::poll(&p, 1, 0) > 0) || (tls && tls->encryptedBytesAvailable() > 0))
      socket_->waitForReadyRead(0);  // its readyRead finds the session serving
  }
  if (socket_->bytesAvailable() > 0) reader_.append(socket_->readAll());
  // Requests sent together with the running one are in the reader already.
  for (;;) {
    QCborMap request;
    const FrameReader::Status status = reader_.next(&request);
    if (status == FrameReader::Status::NeedMore) return;
    if (status != FrameReader::Status::Message) {
      broken_ = status;  // met in its turn, after the requests before it
      return;
    }
    const QCborValue target = request.value(QStringLiteral("request"));
    if (request.value(kOp).toString() == QLatin1String("cancel") && target.isInteger() && running_ && target.toInteger() == *running_)
      cancelled_ = running_;
    pending_.append(request);
  }
}

void Session::answerFailure(qint64 id, const QString& kind, const QString& message, const QString& cause) {
  if (id == cancelled_)
    send(errorReply(id, kind::Cancelled, QStringLiteral("the request was cancelled")));
  else
    send(errorReply(id, kind, message, cause));
}

void Session::sendFrame(const QByteArray& frame) {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
  socket_->write(frame);
  pushOut();
}

void Session::writeOut(const QByteArray& bytes) {
  if (bytes.size() <= kTlsSliceBytes || !qobject_cast<QSslSocket*>(socket_)) {
    if (!bytes.isEmpty()) socket_->write(bytes);  // kept by reference, not copied
    return;
  }
  for (qsizetype at = 0; at < bytes.size(); at += kTlsSliceBytes) {
    socket_->write(bytes.constData() + at, std::min(kTlsSliceBytes, bytes.size() - at));
    pushOut();
  }
}

void Session::pushOut() {
  // Out now, not when the request is done: the rows of "open" go while the statement steps on.
  socket_->flush();
  // A large answer is not piled up in memory faster than the client reads it.
  while (socket_->bytesToWrite() > kWriteBacklog && socket_->waitForBytesWritten(30000)) {
  }
}

void Session::sendRows(qint64 id, GuardedReader reader, const QString& sql, const QVariantList& params) {
  // The frames hold what okReply with "columns" (first frame), "rows" and "more" (all but the last)
  // would, in that order. A frame goes out as its head, the batch's bytes as they were encoded (the
  // socket keeps a reference to them, no copy) and its tail. Each batch goes out as soon as it is
  // cut, so that the client decodes one while the statement reads the next; only while an
  // expression column has had nothing but NULLs are batches held, since the first frame carries the
  // columns' final types.
  QByteArray columns;
  QList<EncodedBatch> held;
  auto sendBatch = [&](const EncodedBatch& batch, bool more) {
    const bool first = !columns.isEmpty();
    QByteArray head(4, Qt::Uninitialized);
    head.reserve(64 + columns.size());
    {
      CborWriter w(&head);
      w.startMap(3 + (first ? 1 : 0) + (more ? 1 : 0));
      w.appendText("id", 2);
      w.append(id);
      w.appendText("ok", 2);
      w.append(true);
      if (first) {
        w.appendText("columns", 7);
        w.appendEncoded(columns);
      }
      w.appendText("rows", 4);
      w.startArray(quint64(batch.rows));
    }
    static const QByteArray tail = QByteArray("\x64more\xf5", 6);
    qToBigEndian<quint32>(quint32(head.size() - 4 + batch.cbor.size() + (more ? tail.size() : 0)), head.data());
    columns.clear();
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
    socket_->write(head);
    socket_->write(batch.cbor);
    if (more) socket_->write(tail);
    pushOut();
  };
  bool started = false;
  reader.streamEncoded(sql, params, kBatchRows, kBatchBytes,
                       [&](const QList<ResultColumn>& types, bool typed, EncodedBatch&& batch, bool last) {
                         if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
                           throw RequestError(kind::Internal, QStringLiteral("the client has gone"));
                         held.append(std::move(batch));
                         if (!typed) return;
                         if (!started) {
                           CborWriter w(&columns);
                           w.startArray(quint64(types.size()));
                           for (const ResultColumn& c : types) {
                             w.startMap(2);
                             w.appendText("name", 4);
                             w.appendText(c.name);
                             w.appendText("type", 4);
                             w.appendText(c.type);
                           }
                           started = true;
                         }
                         for (qsizetype i = 0; i < held.size(); ++i)
                           sendBatch(held[i], !last || i + 1 < held.size());
                         held.clear();
                       });
}

void Session::serve(const QCborMap& request) {
  const QCborValue idValue = request.value(kId);
  if (!idValue.isInteger()) {
    send(errorReply(idValue, kind::Invalid, QStringLiteral("a request needs an integer \"id\"")));
    return;
  }
  const qint64 id = idValue.toInteger();
  const QString op = request.value(kOp).toString();
  try {
    if (op.isEmpty()) throw RequestError(kind::Invalid, QStringLiteral("a request needs an \"op\""));
    if (!handler_) throw RequestError(kind::Internal, QStringLiteral("session not ready"));
    handler_->admit(op, request);
    answer(id, op, request);
  } catch (const RequestError& e) {
    answerFailure(id, e.kind(), e.message(), e.cause());
  } catch (const db::Error& e) {
    answerFailure(id, e.isBusy() ? kind::Busy : kind::Sql, QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    if (id != cancelled_) qCWarning(lcTransport) << "session" << id_ << "request" << op << "failed:" << e.what();
    answerFailure(id, kind::Internal, QStringLiteral("internal server error"));
  }
}

void Session::answer(qint64 id, const QString& op, const QCborMap& request) {
  if (op == QLatin1String("ping")) return send(okReply(id));
  if (op == QLatin1String("call")) return send(callReply(id, *handler_, request));
  if (op == QLatin1String("open")) return openRows(id, request);
  if (op == QLatin1String("cancel")) return send(cancelReply(id, request, cancelled_));
  if (op == QLatin1String("execute")) return send(executeReply(id, *handler_, request));
  if (op == QLatin1String("apply")) return send(applyReply(id, *handler_, request));
  QCborMap fields = handler_->handle(op, request);
  const std::optional<QByteArray> data = handler_->takeReplyData();
  send(handlerReply(id, std::move(fields)), data);
}

void Session::openRows(qint64 id, const QCborMap& request) {
  checkProvider(request);
  const QString sql = textField(request, QStringLiteral("sql"));
  const QVariantList params = paramsField(request);
  db::Connection& c = databaseOf(*handler_);
  // The statement stops when the client cancels it; the watch ends with the request.
  struct Watch {
    Session* s;
    sqlite3* db;
    Watch(Session* session, sqlite3* handle, qint64 id) : s(session), db(handle) {
      s->running_ = id;
      s->lastLook_ = std::chrono::steady_clock::now();
      sqlite3_progress_handler(db, kProgressSteps, &Session::onProgress, s);
    }
    ~Watch() {
      sqlite3_progress_handler(db, 0, nullptr, nullptr);
      s->running_.reset();
    }
  } watch(this, c.raw(), id);
  // Reports read hundreds of thousands of rows: through the map they cost no read call a page.
  const db::MappedRead mapped(c);
  sendRows(id, GuardedReader(c), sql, params);
}

// ---- listener

namespace {

// The peer's address as the log and the caps know it: an IPv4 peer of a dual-stack socket in its own form.
QString peerOf(qintptr descriptor) {
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&a), &n) != 0) return QStringLiteral("?");
  QHostAddress address(reinterpret_cast<const sockaddr*>(&a));
  bool v4 = false;
  const quint32 ip = address.toIPv4Address(&v4);
  return v4 ? QHostAddress(ip).toString() : address.toString();
}

int openSpare() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Handshakes at once: two for each core the server may run on (one computes while the other waits for
// its client), so that a login being checked shares the processor with few of them.
int handshakesAtOnce(int most) {
  cpu_set_t cores;
  int n = QThread::idealThreadCount();
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) n = CPU_COUNT(&cores);
  return std::clamp(2 * n, 1, std::max(most, 1));
}

// How often the listener looks for held connections past the handshake limit.
constexpr std::chrono::milliseconds kHeldLimitLook{100};

}  // namespace

Listener::Listener(ServerOptions options, std::shared_ptr<const QSslConfiguration> tls, SessionHandlerFactory factory,
                   std::shared_ptr<std::atomic<int>> count, int descriptorLimit)
    : options_(std::move(options)),
      tls_(std::move(tls)),
      factory_(std::move(factory)),
      count_(std::move(count)),
      log_(std::make_shared<ClosingLog>()),
      gate_(std::make_shared<ConnectionGate>(
          ConnectionGate::Caps{options_.maxHandshakesPerAddress, options_.maxHandshakes, options_.maxLoginsPendingPerAddress,
                               options_.maxLoginsPending, handshakesAtOnce(options_.maxHandshakes)},
          log_, [](quint64, Session* session) { QMetaObject::invokeMethod(session, &Session::evicted, Qt::QueuedConnection); },
          [](quint64, Session* session) {
            if (!session) return ConnectionGate::Heard{};
            ConnectionGate::Heard heard = kernelHeard(int(session->descriptor()));
            heard.unread = clientUnread(int(session->descriptor()));
            return heard;
          })),
      descriptorLimit_(descriptorLimit),
      spare_(openSpare()),
      epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
  connect(this, &QTcpServer::acceptError, this, &Listener::onAcceptError);
  // The count of lines left out is written also when no further closing comes to carry it.
  flush_ = new QTimer(this);
  flush_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(ClosingLog::kLinePeriod));
  connect(flush_, &QTimer::timeout, this, [this] {
    log_->flush();
    keepSpare();
    if (options_.logins) options_.logins->save();
  });
  // What a restart would forget else: the tills that logged in lately and the networks seen clean.
  if (options_.logins)
    for (const LoginMemory::Login& login : options_.logins->logins()) gate_->remember(login.address, login.age);
  flush_->start();
  if (epoll_ >= 0) {
    heldBytes_ = new QSocketNotifier(epoll_, QSocketNotifier::Read, this);
    connect(heldBytes_, &QSocketNotifier::activated, this, &Listener::onHeldBytes);
  }
  heldLimit_ = new QTimer(this);
  heldLimit_->setInterval(kHeldLimitLook);
  connect(heldLimit_, &QTimer::timeout, this, &Listener::onHeldLimit);
  heldLimit_->start();
  stall_ = new QTimer(this);
  stall_->setSingleShot(true);
  connect(stall_, &QTimer::timeout, this, [this] {
    gate_->shedStalled();
    startHandshakes();
  });
  gate_->onTurnFree([this] { QMetaObject::invokeMethod(this, &Listener::startHandshakes, Qt::QueuedConnection); });
}

Listener::~Listener() {
  gate_->onTurnFree({});
  dropHeld();
  if (spare_ >= 0) ::close(spare_);
  if (epoll_ >= 0) ::close(epoll_);
}

void Listener::keepSpare() {
  if (spare_ < 0) spare_ = openSpare();
}

void Listener::incomingConnection(qintptr descriptor) {
  const QString peer = peerOf(descriptor);
  const quint64 id = ++nextId_;
  // accept() gives the lowest free descriptor: every one below it is in use.
  if (descriptor >= descriptorLimit_ - kDescriptorHeadroom) {
    ::close(int(descriptor));
    log_->write(peer, QStringLiteral("connection from %1 not taken: the server's descriptors are nearly used up").arg(peer));
    return;
  }
  keepSpare();
  if (gate_->admits(peer) != ConnectionGate::Entry::Admitted) {
    ::close(int(descriptor));
    log_->write(peer, QStringLiteral("connection from %1 came while %2 from there had not finished their handshake - closed")
                          .arg(peer)
                          .arg(options_.maxHandshakesPerAddress));
    return;
  }
  // What the held ones sent meanwhile decides which of them gives way.
  onHeldBytes();
  auto* session = new Session(descriptor, peer, options_, tls_, factory_, id, count_, gate_, log_, descriptorLimit_);
  std::optional<quint64> gaveWay;
  if (!gate_->enter(id, peer, session, &gaveWay)) {
    delete session;  // closes its descriptor
    log_->write(peer, QStringLiteral("connection from %1 came while %2 handshakes were unfinished, none stalled and none of lower "
                                     "standing - closed")
                          .arg(peer)
                          .arg(options_.maxHandshakes));
    return;
  }
  if (gaveWay)
    if (Session* out = held_.value(*gaveWay)) closeHeld(out);
  // Accepting goes on: a newcomer waits here, without a thread, never in the kernel's queue.
  held_.insert(id, session);
  watch(session);
  if (look(session)) startHandshakes();
}

void Listener::watch(Session* session) {
  epoll_event e{};
  e.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
  e.data.u64 = session->id();
  if (epoll_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, int(session->descriptor()), &e) != 0)
    gate_->setPhase(session->id(), ConnectionGate::Phase::Ready);  // unwatched: its handshake shows what it sent
}

bool Listener::look(Session* session) {
  const int fd = int(session->descriptor());
  unsigned char head[5] = {};
  const ssize_t n = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    closeHeld(session);  // gone before its handshake
    return false;
  }
  if (n <= 0) return false;
  // A TLS record whole, or anything else (its session tells a plain frame from garbage).
  bool whole = head[0] != 22;
  if (!whole && n == sizeof head) {
    int available = 0;
    const int length = (int(head[3]) << 8) | int(head[4]);
    whole = ::ioctl(fd, FIONREAD, &available) == 0 && available >= int(sizeof head) + length;
  }
  gate_->setPhase(session->id(), whole ? ConnectionGate::Phase::Ready : ConnectionGate::Phase::Partial);
  return whole;
}

void Listener::onHeldBytes() {
  if (epoll_ < 0) return;
  std::array<epoll_event, 64> events{};
  bool ready = false;
  for (;;) {
    const int n = ::epoll_wait(epoll_, events.data(), int(events.size()), 0);
    for (int i = 0; i < n; ++i) {
      Session* session = held_.value(events[size_t(i)].data.u64);
      if (!session) continue;
      if (events[size_t(i)].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        closeHeld(session);  // gone before its handshake
      else
        ready = look(session) || ready;
    }
    if (n < int(events.size())) break;
  }
  if (ready) startHandshakes();
}

void Listener::closeHeld(Session* session) {
  held_.remove(session->id());
  if (epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, int(session->descriptor()), nullptr);
  delete session;  // leaves the gate and closes its descriptor
}

void Listener::startHandshakes() {
  while (const std::optional<quint64> next = gate_->nextHandshake()) {
    Session* session = held_.take(*next);
    if (!session) {
      gate_->leave(*next);
      continue;
    }
    if (epoll_ >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, int(session->descriptor()), nullptr);
    run(session, session->peer());
  }
  if (const auto in = gate_->stallIn())
    stall_->start(*in);
  else
    stall_->stop();
}

void Listener::onHeldLimit() {
  const auto now = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(options_.handshakeMs);
  QList<Session*> late;
  for (Session* session : std::as_const(held_))
    if (now - session->acceptedAt() >= limit) late << session;
  for (Session* session : late) {
    log_->write(session->peer(), handshakeLimitLine(session->peer(), options_.handshakeMs));
    closeHeld(session);
  }
}

void Listener::dropHeld() {
  const QList<Session*> held = held_.values();
  for (Session* session : held) closeHeld(session);
}

void Listener::run(Session* session, const QString& peer) {
  auto* thread = new QThread;
  thread->start();
  if (!thread->isRunning() && !thread->isFinished()) {
    delete session;  // leaves the gate and closes the descriptor
    delete thread;
    log_->write(peer, QStringLiteral("connection from %1 not taken: no thread could be started for it").arg(peer));
    return;
  }
  session->moveToThread(thread);
  // Deleted in its own thread when that thread ends, so the handler is destroyed there too.
  connect(thread, &QThread::finished, session, &QObject::deleteLater);
  connect(thread, &QThread::finished, this, [this, thread] { forget(thread); }, Qt::QueuedConnection);
  threads_.insert(thread, true);
  QMetaObject::invokeMethod(session, &Session::start, Qt::QueuedConnection);
}

void Listener::onAcceptError(QAbstractSocket::SocketError error) {
  // The listener pauses itself after such a failure; left so, no till could connect again.
  keepSpare();
  if (error == QAbstractSocket::SocketResourceError && spare_ >= 0) {
    ::close(spare_);
    spare_ = -1;
    const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      const QString peer = peerOf(fd);
      ::close(fd);
      log_->write(peer, QStringLiteral("connection from %1 not taken: %2").arg(peer, errorString()));
    } else {
      log_->write(QString(), QStringLiteral("cannot accept a connection: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    keepSpare();
  } else {
    log_->write(QString(), QStringLiteral("cannot accept a connection: %1").arg(errorString()));
  }
  QTimer::singleShot(100, this, [this] {
    if (isListening()) resumeAccepting();
  });
}

void Listener::forget(QThread* thread) {
  if (!threads_.remove(thread)) return;
  thread->wait();
  delete thread;
}

void Listener::shutdown() {
  close();
  stall_->stop();
  dropHeld();
  const QList<QThread*> threads = threads_.keys();
  threads_.clear();
  for (QThread* t : threads) t->quit();
  for (QThread* t : threads) {
    t->wait();
    delete t;
  }
  if (options_.logins) options_.logins->save();
}

// ---- server

struct Server::Impl {
  ServerOptions options;
  SessionHandlerFactory factory;
  std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
  QThread* thread = nullptr;
  Listener* listener = nullptr;
  quint16 port = 0;
  QString fingerprint;
};

namespace {

// TLS 1.2 at least (1.3 where the peer has it); the peer shows no certificate.
std::shared_ptr<const QSslConfiguration> serverTls(const TlsIdentity& identity) {
  auto c = std::make_shared<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
  c->setLocalCertificate(identity.certificate);
  c->setPrivateKey(identity.key);
  c->setProtocol(QSsl::TlsV1_2OrLater);
  c->setPeerVerifyMode(QSslSocket::VerifyNone);
  return c;
}

// The soft limit raised to the hard one; the limit the server then has.
int raiseDescriptorLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  constexpr rlim_t kMost = std::numeric_limits<int>::max();
  return int(r.rlim_cur == RLIM_INFINITY || r.rlim_cur > kMost ? kMost : r.rlim_cur);
}

// Lowers the caps on connections not logged in until they fit the descriptor limit beside the reserve:
// two thirds of the room for handshakes (a burst of them comes and goes at once), a third for sessions
// waiting for their login.
void fitGateCaps(ServerOptions& o, int limit) {
  const int room = limit - kServerDescriptors - kReservedSessions * kSessionDescriptors;
  const int handshakes = std::min(o.maxHandshakes, std::max(room * 2 / 3 / kHandshakeDescriptors, 4));
  const int handshakesPerAddress = std::min(o.maxHandshakesPerAddress, handshakes);
  const int logins = std::min(o.maxLoginsPending, std::max(room / 3 / kSessionDescriptors, 4));
  const int loginsPerAddress = std::min(o.maxLoginsPendingPerAddress, logins);
  const auto say = [limit](const char* what, int total, int perAddress, int setTotal, int setPerAddress) {
    if (total == setTotal && perAddress == setPerAddress) return;
    qCWarning(lcTransport).noquote()
        << QStringLiteral("with %1 descriptors at most, %2 are capped at %3 in all and %4 per address (set: %5 and %6)")
               .arg(limit)
               .arg(QLatin1String(what))
               .arg(total)
               .arg(perAddress)
               .arg(setTotal)
               .arg(setPerAddress);
  };
  say("unfinished handshakes", handshakes, handshakesPerAddress, o.maxHandshakes, o.maxHandshakesPerAddress);
  say("sessions not logged in", logins, loginsPerAddress, o.maxLoginsPending, o.maxLoginsPendingPerAddress);
  o.maxHandshakes = handshakes;
  o.maxHandshakesPerAddress = handshakesPerAddress;
  o.maxLoginsPending = logins;
  o.maxLoginsPendingPerAddress = loginsPerAddress;
}

}  // namespace

Server::Server(ServerOptions options, SessionHandlerFactory factory) : d(std::make_unique<Impl>()) {
  d->options = std::move(options);
  d->factory = std::move(factory);
}

Server::~Server() { stop(); }

void Server::start() {
  if (d->thread) return;
  QHostAddress address(QHostAddress::Any);
  const QString text = d->options.listen;
  if (!text.isEmpty()) {
    if (text.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
      address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(text))
      throw BindError(QStringLiteral("cannot listen on %1 port %2: not an IP address")
                          .arg(text)
                          .arg(d->options.port)
                          .toStdString());
  }
  if (!tlsAvailable()) throw BindError("cannot serve encrypted connections: Qt's OpenSSL backend does not load");
  if (!d->options.identity) {
    const PemPair pem = makeSelfSignedPem(QStringLiteral("Lumora server"));
    d->options.identity = std::make_shared<const TlsIdentity>(identityFromPem(pem.certificate, pem.key));
  }
  d->fingerprint = certificateFingerprint(d->options.identity->certificate);
  const int descriptorLimit = raiseDescriptorLimit();
  fitGateCaps(d->options, descriptorLimit);
  // The listener lives in a thread of its own: it accepts also while the caller's thread is blocked.
  auto* thread = new QThread;
  thread->setObjectName(QStringLiteral("transport-listener"));
  auto* listener = new Listener(d->options, serverTls(*d->options.identity), d->factory, d->count, descriptorLimit);
  listener->moveToThread(thread);
  thread->start();
  bool ok = false;
  QString error;
  quint16 port = 0;
  QMetaObject::invokeMethod(
      listener,
      [&] {
        // A burst of connections waits in the kernel's queue for its turn, not dropped to a retry a second later.
        listener->setListenBacklogSize(1024);
        ok = listener->listen(address, d->options.port);
        if (ok)
          port = listener->serverPort();
        else
          error = listener->errorString();
      },
      Qt::BlockingQueuedConnection);
  if (!ok) {
    QMetaObject::invokeMethod(listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
    throw BindError(QStringLiteral("cannot listen on %1 port %2: %3")
                        .arg(text.isEmpty() ? QStringLiteral("every address") : text)
                        .arg(d->options.port)
                        .arg(error)
                        .toStdString());
  }
  d->thread = thread;
  d->listener = listener;
  d->port = port;
}

void Server::stop() {
  if (!d->thread) return;
  Listener* listener = d->listener;
  QMetaObject::invokeMethod(
      listener,
      [listener] {
        listener->shutdown();
        delete listener;
      },
      Qt::BlockingQueuedConnection);
  d->thread->quit();
  d->thread->wait();
  delete d->thread;
  d->thread = nullptr;
  d->listener = nullptr;
}

quint16 Server::port() const { return d->port; }

int Server::sessionCount() const { return d->count->load(); }

QString Server::fingerprint() const { return d->fingerprint; }

}  // namespace transport
