// The server side of the transport: a TCP listener with one session object and one thread per
// connection. What a session answers is the business of a SessionHandler that the server program
// plugs in; the transport itself serves "ping" and the provider requests "open", "execute" and
// "apply" on the handler's database connection.
#pragma once

#include "frame.h"
#include "loginmemory.h"
#include "providersql.h"
#include "tls.h"

#include <QCborMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QCommandLineParser;

namespace db {
class Connection;
}

namespace transport {

struct ServerOptions {
  QString listen;  // address to listen on; empty listens on every address
  quint16 port = 211;  // 0 picks a free port (Server::port() tells which)
  int idleMs = 300000;
  qint64 maxFrameBytes = kDefaultMaxFrameBytes;
  // Every connection is encrypted with this certificate and key; without one, start() makes a
  // throwaway pair that lasts while the server runs.
  std::shared_ptr<const TlsIdentity> identity;
  // Also serves a peer that speaks no TLS (each such connection is logged); off unless asked.
  bool allowPlain = false;
  // A connection gets no session (and no database) until its TLS handshake is done, under
  // allow-plain until its first byte; one that has not got there within handshakeMs is closed.
  int handshakeMs = 10000;
  // Connections still short of that, from one address and in all. Past the first a new one from that
  // address is closed at once; past the second one gives way by the gate's order (gate.h).
  // Logged-in connections never count here. start() lowers both to fit the descriptor limit.
  int maxHandshakesPerAddress = 16;
  int maxHandshakes = 256;
  // A session that has not logged in within loginMs of its connection is closed, whatever it sends;
  // only a logged-in session's requests count as signs of life for the idle rule.
  int loginMs = 60000;
  // Sessions past their handshake that have not logged in, from one address and in all. Past either a
  // newcomer is turned back (its first request answered that logins are being checked), unless one
  // silent since its handshake gives way. The first is well above the tills a shop has at their login
  // windows at once behind one address (a NAT, a terminal server). start() lowers both to fit the
  // descriptor limit.
  int maxLoginsPendingPerAddress = 64;
  int maxLoginsPending = 256;
  // Where the door keeps the latest logins across a restart (read at start(), written every few
  // seconds after a login and at stop()); none: the door starts knowing no till.
  std::shared_ptr<LoginMemory> logins;
};

// --listen, --port, --idle-ms, --max-frame-bytes and --allow-plain; the same names as keys of
// <root>/server.ini (allow-plain=true). handshake-ms, max-handshakes-per-address, max-handshakes,
// login-ms, max-logins-pending-per-address and max-logins-pending are keys of the INI file only.
void addServerOptions(QCommandLineParser& parser);
// The command line wins over the INI file, the INI file over the defaults. A value that is not a
// valid number throws std::invalid_argument naming the option.
ServerOptions serverOptions(const QCommandLineParser& parser, const QString& iniPath);

struct SessionInfo {
  quint64 id = 0;  // counts connections from 1
  QString peerAddress;
  quint16 peerPort = 0;
};

// One per connection, created and destroyed in that connection's thread, so a database connection
// it opens is used only there. Requests reach it one at a time. Throw RequestError to answer a
// request with an error of that kind; a db::Error answers "sql" (or "busy"), anything else
// "internal" (logged in full).
class SessionHandler {
 public:
  virtual ~SessionHandler() = default;
  // Runs before every request, ping included: throw RequestError(kind::Refused, ...) to refuse it.
  virtual void admit(const QString& op, const QCborMap& request) {}
  // The connection "open", "execute" and "apply" run on; nullptr when the session has none.
  virtual db::Connection* database() = 0;
  // The writes "execute" and "apply" may make for the session's user, asked before each of them.
  // A handler that gives none has every write refused.
  virtual WriteDecision writeDecision() { return {}; }
  // A method call; nullopt for methods that answer nothing.
  virtual std::optional<QString> call(const QString& method, const QStringList& args) = 0;
  // Every other op ("usernames", "login", "file.*", ...): the reply's fields besides id and ok.
  virtual QCborMap handle(const QString& op, const QCborMap& request);
  // Bytes that go with the last handle()'s reply under "data", handed over apart: a QCborMap copies
  // bytes put into it, and a file's piece would be copied three times on its way out.
  virtual std::optional<QByteArray> takeReplyData() { return std::nullopt; }
  // Asked after every request: true closes the connection once its answer is out.
  virtual bool closeRequested() const { return false; }
  // Passwords refused on this session so far (it only grows): before a login each counts against the
  // peer's address and network at the door.
  virtual int passwordsRefused() const { return 0; }
  // Asked when the session is made and after every request. A session not logged in counts against
  // the caps on such sessions, is closed at the login limit and its requests are no signs of life.
  // A handler that has no login of its own serves every session as logged in.
  virtual bool loggedIn() const { return true; }
};

using SessionHandlerFactory = std::function<std::unique_ptr<SessionHandler>(const SessionInfo&)>;

class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Server {
 public:
  Server(ServerOptions options, SessionHandlerFactory factory);
  ~Server();  // stop()
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts accepting; throws BindError naming the address and port.
  void start();
  // Stops accepting, closes every session (after a running call has answered) and waits for them.
  void stop();
  quint16 port() const;
  int sessionCount() const;
  // The SHA-256 fingerprint of the certificate the server shows (known once started).
  QString fingerprint() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace transport
