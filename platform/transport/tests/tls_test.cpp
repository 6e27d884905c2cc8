// The wire encrypted: what a listener between client and server sees, a server whose certificate
// changed, and the plain mode that both sides must be set to.
#include "fixture.h"

#include "platform/transport/client.h"
#include "platform/transport/server.h"
#include "platform/transport/session_p.h"
#include "platform/transport/tls.h"
#include "testsupport/floodpump.h"
#include "testsupport/tempdir.h"
#include "testsupport/tlspeer.h"

#include <QRegularExpression>
#include <QCborArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace transport;

namespace {

const QString kPassword = QStringLiteral("Geheim-口令-7319");
const QString kCustomer = QStringLiteral("王秀英");

// Counts what reaches the server; answers "login" and reads the shop's tables. With logins, a session
// is logged in only after its "login", as the server program's are; checkMs is its password's check.
class CountingHandler : public SessionHandler {
 public:
  CountingHandler(const QString& path, std::atomic<int>& requests, bool logins = false, int checkMs = 0)
      : c_(std::make_unique<db::Connection>(path)), requests_(requests), logins_(logins), checkMs_(checkMs) {}
  bool loggedIn() const override { return !logins_ || loggedIn_; }
  void admit(const QString&, const QCborMap&) override { ++requests_; }
  db::Connection* database() override { return c_.get(); }
  std::optional<QString> call(const QString&, const QStringList&) override { return std::nullopt; }
  QCborMap handle(const QString& op, const QCborMap& request) override {
    if (op != QLatin1String("login")) return SessionHandler::handle(op, request);
    if (checkMs_ > 0) QThread::msleep(checkMs_);
    loggedIn_ = true;
    QCborMap m;
    m.insert(QStringLiteral("name"), request.value(QStringLiteral("name")));
    return m;
  }

 private:
  std::unique_ptr<db::Connection> c_;
  std::atomic<int>& requests_;
  const bool logins_;
  const int checkMs_;
  bool loggedIn_ = false;
};

// A socket listening on loopback at a port the system chooses, and that port.
int listenOnLoopback(quint16* port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, backlog);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  *port = ntohs(a.sin_port);
  return fd;
}

// Forwards one connection at a time between a client and the server and keeps every byte that
// passes in either direction, as a listener on the shop's network would.
class CaptureProxy {
 public:
  explicit CaptureProxy(quint16 upstream) {
    listen_ = listenOnLoopback(&port_, 4);
    thread_ = std::thread([this, upstream] { run(upstream); });
  }
  ~CaptureProxy() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  quint16 port() const { return port_; }
  QByteArray captured() {
    QMutexLocker lock(&m_);
    return bytes_;
  }

 private:
  void run(quint16 upstream) {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int down = ::accept(listen_, nullptr, nullptr);
      if (down < 0) continue;
      const int up = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(upstream);
      if (::connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) forward(down, up);
      ::close(up);
      ::close(down);
    }
  }
  void forward(int down, int up) {
    char buffer[65536];
    while (!stop_) {
      pollfd p[2] = {{down, POLLIN, 0}, {up, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        {
          QMutexLocker lock(&m_);
          bytes_.append(buffer, n);
        }
        const int to = i == 0 ? up : down;
        for (ssize_t at = 0; at < n;) {
          const ssize_t w = ::send(to, buffer + at, size_t(n - at), MSG_NOSIGNAL);
          if (w <= 0) return;
          at += w;
        }
      }
    }
  }

  int listen_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  QMutex m_;
  QByteArray bytes_;
};

// The server's log lines, from every thread.
class LogCapture {
 public:
  LogCapture() {
    instance_ = this;
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      QMutexLocker lock(&instance_->m_);
      instance_->lines_ << text;
    });
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    instance_ = nullptr;
  }
  QStringList lines() {
    QMutexLocker lock(&m_);
    return lines_;
  }

 private:
  static inline LogCapture* instance_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  QMutex m_;
  QStringList lines_;
};

class Tls : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::makeShopDatabase(dir.file("shop.gdb"));
    db::Connection c(dir.file("shop.gdb"));
    c.exec("CREATE TABLE customer (id INTEGER PRIMARY KEY, name VARCHAR(40), od_sph VARCHAR(10))");
    c.exec("INSERT INTO customer VALUES (1, ?, '-3.25')", {kCustomer});
  }
  void startServer(bool allowPlain = false, int idleMs = 300000, const std::function<void(ServerOptions&)>& more = {}) {
    ServerOptions o;
    o.listen = QStringLiteral("127.0.0.1");
    o.port = 0;
    o.idleMs = idleMs;
    o.allowPlain = allowPlain;
    if (more) more(o);
    const QString path = dir.file("shop.gdb");
    server = std::make_unique<Server>(o, [this, path](const SessionInfo& info) {
      if (info.peerAddress == QLatin1String("127.0.0.1")) QThread::msleep(tillSetUpMs);
      return std::make_unique<CountingHandler>(path, requests, logins, checkMs);
    });
    server->start();
  }
  // Waits until the server holds count sessions, and says so if it never does.
  void waitForSessions(int count) {
    QElapsedTimer bound;
    bound.start();
    while (server->sessionCount() != count && !bound.hasExpired(10000)) QThread::msleep(5);
    EXPECT_EQ(server->sessionCount(), count);
  }
  // What a clerk's client sends and reads: a login with a password, then a customer's row.
  static void loginAndReadCustomer(ClientConnection& c) {
    QCborMap login;
    login.insert(QStringLiteral("name"), QStringLiteral("超级用户"));
    login.insert(QStringLiteral("password"), kPassword);
    EXPECT_EQ(c.request(QStringLiteral("login"), login).value(QStringLiteral("name")).toString(), QStringLiteral("超级用户"));
    const OpenResult r = c.open(1, QStringLiteral("SELECT name, od_sph FROM customer WHERE id = ?"), {1});
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][0].toString(), kCustomer);
  }

  testsupport::TempDir dir;
  std::atomic<int> requests{0};
  bool logins = false;  // sessions count as logged in only after a "login"
  int checkMs = 0;      // how long a login's check takes
  int tillSetUpMs = 0;  // how long a session from 127.0.0.1 takes to be set up (a loaded server)
  std::unique_ptr<Server> server;
};

}  // namespace

TEST(TlsBackend, QtsOpenSslBackendLoads) {
  EXPECT_TRUE(QSslSocket::supportsSsl()) << QSslSocket::sslLibraryVersionString().toStdString();
  EXPECT_TRUE(QSslSocket::availableBackends().contains(QStringLiteral("openssl")));
  EXPECT_TRUE(tlsAvailable());
}

TEST(TlsBackend, AMadeKeyAndCertificateBelongTogetherAndHaveAShortFingerprint) {
  const PemPair pem = makeSelfSignedPem(QStringLiteral("测试服务器"));
  EXPECT_TRUE(pem.key.startsWith("-----BEGIN PRIVATE KEY-----"));
  const TlsIdentity id = identityFromPem(pem.certificate, pem.key);
  const QString full = certificateFingerprint(id.certificate);
  EXPECT_EQ(full.size(), 64);
  const QString brief = shortFingerprint(full);
  EXPECT_EQ(brief.size(), 24);
  EXPECT_EQ(normalizedFingerprint(brief), full.left(20));
  EXPECT_EQ(normalizedFingerprint(" " + brief.toLower() + " "), full.left(20));
  // Another key never passes for this certificate's.
  const PemPair other = makeSelfSignedPem(QStringLiteral("另一台"));
  EXPECT_THROW(identityFromPem(pem.certificate, other.key), std::runtime_error);
  EXPECT_THROW(identityFromPem("not a certificate", pem.key), std::runtime_error);
  EXPECT_NE(certificateFingerprint(identityFromPem(other.certificate, other.key).certificate), full);
}

TEST_F(Tls, ASecondListenerOnTheNetworkReadsNoPasswordAndNoCustomer) {
  startServer();
  CaptureProxy proxy(server->port());
  ClientConnection c;
  c.connectTo(QStringLiteral("127.0.0.1"), proxy.port());
  EXPECT_EQ(c.serverFingerprint(), server->fingerprint());
  EXPECT_FALSE(c.systemTrusted());
  loginAndReadCustomer(c);
  c.close();
  const QByteArray wire = proxy.captured();
  EXPECT_GT(wire.size(), 500);
  for (const QString& secret : {kPassword, kCustomer, QStringLiteral("customer"), QStringLiteral("login")})
    EXPECT_FALSE(wire.contains(secret.toUtf8())) << secret.toStdString();
}

TEST_F(Tls, PlainTcpOnlyWhenBothSidesAreSetToIt) {
  struct Case {
    bool serverAllows;
    bool clientPlain;
    bool served;
    bool inClear;
  };
  const QList<Case> cases{
      {false, false, true, false},
      {false, true, false, false},  // the server takes nothing but TLS
      {true, false, true, false},   // a server that allows plain still encrypts a client that does not ask
      {true, true, true, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "server allows plain " << t.serverAllows << ", client plain " << t.clientPlain);
    LogCapture log;
    startServer(t.serverAllows);
    CaptureProxy proxy(server->port());
    ClientConnection c;
    c.setTrust({QString(), t.clientPlain});
    c.connectTo(QStringLiteral("127.0.0.1"), proxy.port());
    if (t.served) {
      loginAndReadCustomer(c);
      EXPECT_EQ(c.serverFingerprint().isEmpty(), t.clientPlain);
    } else {
      EXPECT_THROW(c.ping(), ConnectionLostError);
    }
    c.close();
    server->stop();
    EXPECT_EQ(proxy.captured().contains(kPassword.toUtf8()), t.inClear);
    const bool logged = log.lines().filter(QStringLiteral("plain connection")).size() == 1;
    EXPECT_EQ(logged, t.inClear) << log.lines().join('\n').toStdString();
    server.reset();
  }
}

TEST_F(Tls, AChangedCertificateIsRefusedBeforeAnythingIsSent) {
  startServer();
  const PemPair earlier = makeSelfSignedPem(QStringLiteral("earlier"));
  const QString recorded = certificateFingerprint(identityFromPem(earlier.certificate, earlier.key).certificate);
  ClientConnection c;
  c.setTrust({recorded, false});
  try {
    c.connectTo(QStringLiteral("127.0.0.1"), server->port());
    FAIL() << "connected";
  } catch (const CertificateChangedError& e) {
    EXPECT_EQ(e.recorded(), recorded);
    EXPECT_EQ(e.presented(), server->fingerprint());
  }
  EXPECT_FALSE(c.isConnected());
  EXPECT_THROW(c.ping(), ConnectionLostError);
  EXPECT_EQ(requests.load(), 0);

  // The recorded one is taken; so is any on a first contact, which says which it was.
  c.setTrust({server->fingerprint(), false});
  c.connectTo(QStringLiteral("127.0.0.1"), server->port());
  c.ping();
  ClientConnection first;
  first.connectTo(QStringLiteral("127.0.0.1"), server->port());
  EXPECT_EQ(first.serverFingerprint(), server->fingerprint());
  first.ping();
  EXPECT_EQ(requests.load(), 2);
}

// A peer that stops inside the handshake is closed at the handshake's limit, long before the idle
// rule would reap it, and the log names it and why.
TEST_F(Tls, APeerThatStopsInsideTheHandshakeIsClosedAtTheHandshakeLimit) {
  LogCapture log;
  startServer(false, 300000, [](ServerOptions& o) { o.handshakeMs = 200; });
  QTcpSocket raw;
  raw.connectToHost(QStringLiteral("127.0.0.1"), server->port());
  ASSERT_TRUE(raw.waitForConnected(5000));
  // A record header that promises a client hello which never comes.
  raw.write(QByteArray("\x16\x03\x01\x02\x00", 5));
  ASSERT_TRUE(raw.waitForBytesWritten(5000));
  QElapsedTimer bound;
  bound.start();
  while (server->sessionCount() == 0 && !bound.hasExpired(10000)) QThread::msleep(10);
  EXPECT_EQ(server->sessionCount(), 1);
  // The bound is for a broken limit, not a measure.
  EXPECT_TRUE(raw.state() == QAbstractSocket::UnconnectedState || raw.waitForDisconnected(30000));
  while (server->sessionCount() > 0 && !bound.hasExpired(30000)) QThread::msleep(10);
  EXPECT_EQ(server->sessionCount(), 0);
  EXPECT_EQ(log.lines().filter(QStringLiteral("127.0.0.1 did not finish its TLS handshake within 200 ms")).size(), 1)
      << log.lines().join('\n').toStdString();
  EXPECT_EQ(requests.load(), 0);
}

namespace {

// A blocking TCP connection to the server from a loopback address of the test's choice.
int connectRaw(const char* source, quint16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the server ends the connection within ms (bytes it sends first, an alert, are read over).
bool closedWithin(int fd, int ms) {
  QElapsedTimer t;
  t.start();
  while (!t.hasExpired(ms)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(std::max<qint64>(1, ms - t.elapsed()))) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
  }
  return false;
}

}  // namespace

// Anything but a handshake where one belongs, and a record no key made inside an encrypted session:
// the connection ends at once, the handler sees no request, and one log line names the peer and why.
TEST_F(Tls, BytesThatAreNoHandshakeOrAForgedRecordEndTheConnectionAtOnce) {
  QByteArray forged("\x17\x03\x03\x00\x40", 5);
  for (int i = 0; i < 0x40; ++i) forged += char(i * 37 + 11);
  const struct {
    const char* name;
    QByteArray bytes;
    bool afterHandshake;
    const char* logged;
  } cases[] = {
      {"one garbage byte", "G", false, "127.0.0.1 sent byte 0x47 instead of a TLS handshake - closed"},
      {"an alert in clear", QByteArray("\x15\x03\x01\x00\x02\x02\x28", 7), false,
       "127.0.0.1 sent an alert in clear instead of a TLS handshake - closed"},
      {"a handshake record of garbage", QByteArray("\x16\x03\x01\x00\x08", 5) + QByteArray(8, '\xee'), false,
       "127.0.0.1 failed in the TLS handshake"},
      {"a forged record in a session", forged, true, "from 127.0.0.1 failed:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    startServer();
    QElapsedTimer t;
    if (c.afterHandshake) {
      QSslSocket socket;
      ASSERT_TRUE(testsupport::connectEncrypted(socket, server->port()));
      // An answer on it: the handshake is over at both ends before the forged record goes.
      socket.write(encodeFrame(QCborMap{{QStringLiteral("id"), 1}, {QStringLiteral("op"), QStringLiteral("ping")}}));
      FrameReader reader;
      QCborMap answer;
      while (reader.next(&answer) == FrameReader::Status::NeedMore && socket.waitForReadyRead(10000))
        reader.append(socket.readAll());
      ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool());
      ClientConnection other;
      other.connectTo(QStringLiteral("127.0.0.1"), server->port());
      other.ping();
      QElapsedTimer bound;
      bound.start();
      while (server->sessionCount() < 2 && !bound.hasExpired(10000)) QThread::msleep(10);
      t.start();
      ASSERT_EQ(::send(int(socket.socketDescriptor()), c.bytes.constData(), size_t(c.bytes.size()), MSG_NOSIGNAL),
                c.bytes.size());
      EXPECT_TRUE(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000));
      while (server->sessionCount() > 1 && !bound.hasExpired(10000)) QThread::msleep(10);
      EXPECT_LT(t.elapsed(), 1000);
      EXPECT_EQ(server->sessionCount(), 1);
      EXPECT_NO_THROW(other.ping());  // only that one connection ended
      EXPECT_EQ(requests.load(), 3);  // its ping and the other's two
    } else {
      const int fd = connectRaw("127.0.0.1", server->port());
      ASSERT_GE(fd, 0);
      t.start();
      ASSERT_EQ(::send(fd, c.bytes.constData(), size_t(c.bytes.size()), MSG_NOSIGNAL), c.bytes.size());
      EXPECT_TRUE(closedWithin(fd, 5000));
      EXPECT_LT(t.elapsed(), 1000);
      ::close(fd);
      EXPECT_EQ(requests.load(), 0);
    }
    server->stop();
    EXPECT_EQ(log.lines().filter(QString::fromUtf8(c.logged)).size(), 1) << log.lines().join('\n').toStdString();
    server.reset();
    requests = 0;
  }
}

// Connections short of their handshake are capped per address (the next from there is closed at
// once) and in all (the oldest of the address holding most gives way); a client from elsewhere still
// gets in, and the closings of one address are one log line.
TEST_F(Tls, UnfinishedHandshakesAreCappedPerAddressAndInAll) {
  LogCapture log;
  startServer(false, 300000, [](ServerOptions& o) {
    o.handshakeMs = 60000;
    o.maxHandshakesPerAddress = 3;
    o.maxHandshakes = 5;
  });
  std::vector<int> open;
  const auto connectHeld = [&](const char* source) {
    const int fd = connectRaw(source, server->port());
    EXPECT_GE(fd, 0);
    open.push_back(fd);
  };
  for (int i = 0; i < 3; ++i) {
    connectHeld("127.0.0.2");
    waitForSessions(i + 1);
  }
  const int fourth = connectRaw("127.0.0.2", server->port());
  EXPECT_TRUE(closedWithin(fourth, 5000));
  ::close(fourth);
  connectHeld("127.0.0.3");
  connectHeld("127.0.0.3");
  waitForSessions(5);
  // The sixth in all, once they have been silent past the door's patience: the oldest of 127.0.0.2,
  // whose connection gave way once, makes room.
  QThread::msleep(150);
  connectHeld("127.0.0.4");
  EXPECT_TRUE(closedWithin(open[0], 5000));
  waitForSessions(5);
  for (size_t i = 1; i < open.size(); ++i) EXPECT_FALSE(closedWithin(open[i], 50)) << i;
  // A client from elsewhere gets in while the caps are full (a held one gives way to it), and once
  // its handshake is done it no longer counts: the caps never close it.
  ClientConnection c;
  c.connectTo(QStringLiteral("127.0.0.1"), server->port());
  loginAndReadCustomer(c);
  for (int fd : open) ::close(fd);
  EXPECT_NO_THROW(c.ping());
  c.close();
  server->stop();
  const QStringList second = log.lines().filter(QStringLiteral("connection from 127.0.0.2 "));
  EXPECT_EQ(second.size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(log.lines().filter(QStringLiteral("127.0.0.1")).isEmpty()) << log.lines().join('\n').toStdString();
}

// A connection that comes when the process has no descriptor left to accept it is taken on the
// listener's spare one, closed and logged, and the listener goes on accepting afterwards.
TEST_F(Tls, AConnectionThatCannotBeAcceptedIsClosedAndTheListenerGoesOn) {
  LogCapture log;
  startServer();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor becomes the limit: accept() finds none.
  const int lowest = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  rlimit tight = saved;
  tight.rlim_cur = rlim_t(lowest);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server->port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  const bool closed = connected && closedWithin(fd, 5000);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ::close(fd);
  EXPECT_TRUE(connected);
  EXPECT_TRUE(closed);
  ClientConnection c;
  c.connectTo(QStringLiteral("127.0.0.1"), server->port());
  EXPECT_NO_THROW(c.ping());
  c.close();
  server->stop();
  EXPECT_EQ(log.lines().filter(QStringLiteral("connection from 127.0.0.1 not taken:")).size(), 1)
      << log.lines().join('\n').toStdString();
}

namespace {

// A ping on the socket and its answer: false when the connection ended first.
bool pingOn(QSslSocket& socket, qint64 id) {
  if (socket.state() != QAbstractSocket::ConnectedState) return false;
  socket.write(encodeFrame(QCborMap{{QStringLiteral("id"), id}, {QStringLiteral("op"), QStringLiteral("ping")}}));
  FrameReader reader;
  QCborMap answer;
  while (reader.next(&answer) == FrameReader::Status::NeedMore) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000)) return false;
    reader.append(socket.readAll());
  }
  return answer.value(QStringLiteral("ok")).toBool();
}

// A TLS session from source, served once (a ping) and not logged in; nullptr when it was not served.
std::unique_ptr<QSslSocket> servedSession(quint16 port, const QString& source) {
  auto socket = std::make_unique<QSslSocket>();
  if (!testsupport::connectEncrypted(*socket, port, 5000, source) || !pingOn(*socket, 1)) return nullptr;
  return socket;
}

bool endedWithin(QSslSocket& socket, int ms) {
  return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(ms);
}

}  // namespace

// The turn-back a connection gets on its first request when no place for a session not logged in is
// free for it: "logins are being checked", then the connection closes.
bool turnedBackOn(QSslSocket& socket) {
  socket.write(encodeFrame(QCborMap{{QStringLiteral("id"), 7}, {QStringLiteral("op"), QStringLiteral("usernames")}}));
  FrameReader reader;
  QCborMap answer;
  while (reader.next(&answer) == FrameReader::Status::NeedMore) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(5000)) return false;
    reader.append(socket.readAll());
  }
  const QCborMap error = answer.value(QStringLiteral("error")).toMap();
  return answer.value(QStringLiteral("id")).toInteger() == 7 && !answer.value(QStringLiteral("ok")).toBool() &&
         error.value(QStringLiteral("kind")).toString() == QLatin1String(kind::Refused) &&
         error.value(QStringLiteral("message")).toString() == QStringLiteral("正在验证其他登录，请稍后再试。") &&
         error.value(QStringLiteral("cause")).toString() == QLatin1String(cause::UnderWay) && endedWithin(socket, 5000);
}

// The door keeps the latest logins across a restart: a login from 127.0.5.1 on one server, then a new
// server on the same file, every place for strangers but those kept for networks seen clean held by
// sessions that asked, from a network never seen. A first login from another address of 127.0.5.0/24
// gets one of the kept places; without that login before the restart it is turned back.
TEST_F(Tls, TheNetworksSeenCleanOutlastARestartOfTheServer) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "a login before the restart" : "none");
    testsupport::TempDir kept;
    const QString path = kept.file("logins.txt");
    logins = true;
    const auto options = [&](ServerOptions& o) {
      o.maxLoginsPending = 8;  // one kept for tills, one for networks seen clean
      o.logins = std::make_shared<LoginMemory>(path);
    };
    startServer(false, 300000, options);
    if (before) {
      const std::unique_ptr<QSslSocket> till = servedSession(server->port(), QStringLiteral("127.0.5.1"));
      ASSERT_NE(till, nullptr);
      till->write(encodeFrame(QCborMap{{QStringLiteral("id"), 2}, {QStringLiteral("op"), QStringLiteral("login")}}));
      FrameReader reader;
      QCborMap answer;
      while (reader.next(&answer) == FrameReader::Status::NeedMore) {
        ASSERT_TRUE(till->bytesAvailable() > 0 || till->waitForReadyRead(5000));
        reader.append(till->readAll());
      }
      ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool());
    }
    server.reset();
    startServer(false, 300000, options);
    std::vector<std::unique_ptr<QSslSocket>> flood;
    for (int i = 0; i < 6; ++i) {
      flood.push_back(servedSession(server->port(), QStringLiteral("127.0.6.%1").arg(1 + i)));
      ASSERT_NE(flood.back(), nullptr);
    }
    QSslSocket first;
    ASSERT_TRUE(testsupport::connectEncrypted(first, server->port(), 5000, QStringLiteral("127.0.5.9")));
    if (before)
      EXPECT_TRUE(pingOn(first, 3));
    else
      EXPECT_TRUE(turnedBackOn(first));
    server.reset();
  }
}

// Sessions past their handshake that have not logged in are capped per address and in all. Past either
// cap a newcomer is turned back: its first request is answered that logins are being checked, and it is
// closed. Sessions that have asked keep their places; a login takes a session out of the count, and the
// closings of one address are one log line.
TEST_F(Tls, SessionsNotLoggedInAreCappedPerAddressAndInAll) {
  LogCapture log;
  logins = true;
  startServer(false, 300000, [](ServerOptions& o) {
    o.maxLoginsPendingPerAddress = 3;
    o.maxLoginsPending = 5;
  });
  const quint16 port = server->port();
  std::vector<std::unique_ptr<QSslSocket>> held;
  for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.2"}) {
    held.push_back(servedSession(port, QString::fromLatin1(source)));
    ASSERT_NE(held.back(), nullptr);
  }
  QSslSocket fourth;
  ASSERT_TRUE(testsupport::connectEncrypted(fourth, port, 5000, QStringLiteral("127.0.0.2")));
  EXPECT_TRUE(turnedBackOn(fourth)) << "a fourth from one address";
  for (const char* source : {"127.0.0.3", "127.0.0.3"}) {
    held.push_back(servedSession(port, QString::fromLatin1(source)));
    ASSERT_NE(held.back(), nullptr);
  }
  // The sixth in all, from elsewhere: every one has asked, so the newcomer is the one turned back.
  QSslSocket sixth;
  ASSERT_TRUE(testsupport::connectEncrypted(sixth, port, 5000, QStringLiteral("127.0.0.4")));
  EXPECT_TRUE(turnedBackOn(sixth));
  for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(pingOn(*held[i], 2)) << i;
  // Logged in, a session no longer counts: one more from elsewhere gets its place.
  held[1]->write(encodeFrame(QCborMap{{QStringLiteral("id"), 3},
                                      {QStringLiteral("op"), QStringLiteral("login")},
                                      {QStringLiteral("name"), QStringLiteral("超级用户")}}));
  ASSERT_TRUE(pingOn(*held[1], 4));
  held.push_back(servedSession(port, QStringLiteral("127.0.0.5")));
  ASSERT_NE(held.back(), nullptr);
  for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(pingOn(*held[i], 5)) << i;
  held.clear();
  server->stop();
  const QStringList second = log.lines().filter(QStringLiteral("127.0.0.2"));
  ASSERT_EQ(second.size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(second[0].contains(QStringLiteral("3 from one address"))) << second[0].toStdString();
  EXPECT_TRUE(second[0].contains(QStringLiteral("told that logins were being checked"))) << second[0].toStdString();
}

// A session that has not logged in is closed at the login limit however often it pings, and after two
// idle periods however often it pings: its requests are no signs of life. A logged-in session that
// pings as often stays. Pings go ten times as often as the limit.
TEST_F(Tls, ASessionNotLoggedInIsClosedWhateverItSends) {
  const struct {
    const char* name;
    int idleMs;
    int loginMs;
    const char* logged;
  } cases[] = {
      {"the login limit", 300000, 1000, "did not log in within 1000 ms - closed"},
      {"the idle rule", 1000, 300000, "silent for two idle periods: closed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    logins = true;
    startServer(false, c.idleMs, [&](ServerOptions& o) { o.loginMs = c.loginMs; });
    // Started before the connection: the server's clock starts at the handshake, so the limit is never
    // read short however long the handshake takes on a loaded machine.
    QElapsedTimer t;
    t.start();
    const std::unique_ptr<QSslSocket> waiting = servedSession(server->port(), QStringLiteral("127.0.0.2"));
    ASSERT_NE(waiting, nullptr);
    ClientConnection clerk;
    clerk.connectTo(QStringLiteral("127.0.0.1"), server->port());
    loginAndReadCustomer(clerk);
    qint64 closedMs = -1;
    qint64 id = 10;
    while (t.elapsed() < 3000) {
      if (closedMs < 0 && !pingOn(*waiting, ++id)) closedMs = t.elapsed();
      EXPECT_NO_THROW(clerk.ping());
      QThread::msleep(100);
    }
    EXPECT_GE(closedMs, 1000);
    EXPECT_LE(closedMs, 2700);
    EXPECT_NO_THROW(clerk.ping());
    clerk.close();
    server->stop();
    EXPECT_EQ(log.lines().filter(QString::fromUtf8(c.logged)).size(), 1) << log.lines().join('\n').toStdString();
    server.reset();
  }
}

// At the total of sessions not logged in, one that has sent no whole request since its handshake gives
// way before an older one that has asked something (a login window whose clerk is typing).
TEST_F(Tls, ASessionSilentSinceItsHandshakeGivesWayBeforeOneThatHasAsked) {
  logins = true;
  startServer(false, 300000, [](ServerOptions& o) { o.maxLoginsPending = 2; });
  const quint16 port = server->port();
  const std::unique_ptr<QSslSocket> asked = servedSession(port, QStringLiteral("127.0.0.2"));
  ASSERT_NE(asked, nullptr);
  QThread::msleep(300);
  QSslSocket silent;
  ASSERT_TRUE(testsupport::connectEncrypted(silent, port, 5000, QStringLiteral("127.0.0.3")));
  // Its last handshake record goes out (the socket writes it from an event loop or a wait), with the
  // head of a frame that never comes whole; its session is past the handshake a moment later.
  silent.write(QByteArray("\0\0\0\x40\xa1", 5));
  ASSERT_TRUE(silent.waitForBytesWritten(5000));
  QThread::msleep(200);
  const std::unique_ptr<QSslSocket> newcomer = servedSession(port, QStringLiteral("127.0.0.4"));
  ASSERT_NE(newcomer, nullptr);
  EXPECT_TRUE(endedWithin(silent, 5000));
  EXPECT_TRUE(pingOn(*asked, 2));
  EXPECT_TRUE(pingOn(*newcomer, 2));
}

// When every address holds one stalled handshake, the oldest gives way, in the order they came,
// whatever order a hash table would keep the addresses in.
TEST_F(Tls, WhenEachAddressHoldsOneHandshakeTheOldestGivesWay) {
  startServer(false, 300000, [](ServerOptions& o) {
    o.handshakeMs = 60000;
    o.maxHandshakes = 4;
  });
  std::vector<int> open;
  for (int i = 0; i < 8; ++i) {
    const QByteArray source = QStringLiteral("127.0.3.%1").arg(200 - i * 17).toLatin1();
    const int fd = connectRaw(source.constData(), server->port());
    ASSERT_GE(fd, 0);
    open.push_back(fd);
    if (i < 4) {
      waitForSessions(i + 1);
      QThread::msleep(i == 3 ? 150 : 0);  // all silent past the door's patience: stalled
      continue;
    }
    // Each newcomer closes the oldest still open, and only that one.
    EXPECT_TRUE(closedWithin(open[size_t(i - 4)], 5000)) << i;
    waitForSessions(4);
    for (size_t k = size_t(i - 3); k <= size_t(i); ++k) EXPECT_FALSE(closedWithin(open[k], 20)) << i << " " << k;
    QThread::msleep(150);
  }
  for (int fd : open) ::close(fd);
}

// The closing lines of a flood from many addresses: a few at once, then one every few seconds, and
// a line counting those left out; a quiet log takes the next line at once.
TEST(ClosingLog, AFloodFromManyAddressesWritesAFewLinesAndCountsTheRest) {
  LogCapture log;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ClosingLog closing([&] { return now; });
  // Two minutes of 1,000 addresses closing a connection each every second; the listener flushes.
  qint64 closings = 0;
  for (int second = 0; second < 120; ++second) {
    for (int a = 0; a < 1000; ++a) {
      const QString address = QStringLiteral("10.0.%1.%2").arg(a / 250).arg(a % 250);
      closing.write(address, QStringLiteral("connection from %1 did not finish its TLS handshake within 10000 ms - closed").arg(address));
      ++closings;
    }
    now += std::chrono::seconds(1);
    if (second % 6 == 5) closing.flush();
  }
  // The count of the last ones, once a line may go again.
  now += ClosingLog::kLinePeriod;
  closing.flush();
  const QStringList lines = log.lines();
  qint64 bytes = 0;
  for (const QString& line : lines) bytes += line.toUtf8().size() + 1;
  const QStringList counts = lines.filter(QStringLiteral("more lines about closed connections were left out"));
  // At most the burst and one line a period for two minutes, each with its count line.
  const qsizetype most = ClosingLog::kBurst + 120 / 6 + 2;
  EXPECT_LE(lines.size() - counts.size(), most) << lines.join('\n').toStdString();
  EXPECT_LE(counts.size(), most);
  EXPECT_LE(bytes, 16 * 1024);
  qint64 leftOut = 0;
  for (const QString& line : counts) leftOut += line.section(QLatin1Char(' '), 0, 0).toLongLong();
  // Addresses with a line of their own count their next closings in a line of theirs once their
  // minute has passed (those still within it at the end are not written yet); the rest are here.
  for (const QString& line : lines.filter(QStringLiteral(" were closed since its last line")))
    leftOut += line.section(QLatin1Char(' '), 0, 0).toLongLong();
  EXPECT_GE(leftOut, closings - most * 120);
  // Quiet for a while: the next closing is written as it comes, the first line from its address.
  now += std::chrono::minutes(2);
  closing.flush();
  const qsizetype before = log.lines().size();
  closing.write(QStringLiteral("10.9.0.1"), QStringLiteral("connection from 10.9.0.1 sent byte 0x47 instead of a TLS handshake - closed"));
  ASSERT_EQ(log.lines().size(), before + 1);
  EXPECT_TRUE(log.lines().last().startsWith(QStringLiteral("connection from 10.9.0.1 sent byte 0x47")));
  // One address again within a minute: counted, and named in its next line a minute on.
  closing.write(QStringLiteral("10.9.0.1"), QStringLiteral("connection from 10.9.0.1 - again"));
  closing.write(QStringLiteral("10.9.0.1"), QStringLiteral("connection from 10.9.0.1 - again"));
  EXPECT_EQ(log.lines().size(), before + 1);
  now += ClosingLog::kAddressPeriod;
  closing.write(QStringLiteral("10.9.0.1"), QStringLiteral("connection from 10.9.0.1 - once more"));
  EXPECT_EQ(log.lines().last(), QStringLiteral("connection from 10.9.0.1 - once more; 2 more from there were closed since its last line"));
}

// An address that goes quiet after closings were counted against its minute: the count is written at
// the first flush after that minute, not kept for a next closing that may never come; past the rate
// of lines the counts join the line of those left out.
TEST(ClosingLog, AnAddressesCountIsWrittenAtTheFirstFlushAfterItsMinute) {
  LogCapture log;
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  ClosingLog closing([&] { return now; });
  const auto closeFrom = [&](const QString& address, int times) {
    for (int i = 0; i < times; ++i) closing.write(address, QStringLiteral("connection from %1 - closed").arg(address));
  };
  closeFrom("10.1.0.1", 4);
  ASSERT_EQ(log.lines(), QStringList{"connection from 10.1.0.1 - closed"});
  now += std::chrono::seconds(30);
  closing.flush();  // its minute still runs
  EXPECT_EQ(log.lines().size(), 1);
  now += std::chrono::seconds(30);
  closing.flush();
  EXPECT_EQ(log.lines().value(1), "3 more connections from 10.1.0.1 were closed since its last line");
  closing.flush();
  EXPECT_EQ(log.lines().size(), 2) << "each count once";
  // Many quiet addresses at once: as many lines as the rate lets go, the rest counted in one line.
  now += std::chrono::minutes(10);
  const int addresses = ClosingLog::kBurst;
  for (int a = 0; a < addresses; ++a) closeFrom(QStringLiteral("10.2.0.%1").arg(a), 3);  // a burst's lines
  now += ClosingLog::kAddressPeriod;
  const qsizetype before = log.lines().size();
  closing.flush();
  now += ClosingLog::kLinePeriod;  // the line of those left out waits for the rate too
  closing.flush();
  const QStringList written = log.lines().mid(before);
  const QStringList own = written.filter(QRegularExpression("^2 more connections from 10\\.2\\.0\\.\\d+ were closed since its last line$"));
  const QStringList leftOut = written.filter("more lines about closed connections were left out");
  ASSERT_EQ(own.size() + leftOut.size(), written.size()) << written.join('\n').toStdString();
  ASSERT_EQ(leftOut.size(), 1) << written.join('\n').toStdString();
  EXPECT_GT(own.size(), 0);
  EXPECT_EQ(leftOut.at(0).section(' ', 0, 0).toInt(), (addresses - own.size()) * 2);
}

// The door under floods at a small scale, each from many addresses (and one from a few), every connection
// opened again as soon as the server closes it: silent, stalled after six bytes of a handshake, through
// the handshake and silent, through it with half a frame, and a few addresses holding many unfinished
// handshakes. The door is full the whole time; a till from elsewhere gets in every time and its login,
// whose check takes a while, is answered: it is never closed while its password is checked, not even
// when its session takes long to set up (as on a loaded server) and its login is not read yet.
TEST_F(Tls, ATillGetsInWhateverTheFloodAndIsNeverClosedWhileItsLoginIsChecked) {
  QByteArray halfFrame(4, Qt::Uninitialized);
  qToBigEndian<quint32>(100, halfFrame.data());
  halfFrame += QByteArray(10, '\xa1');
  const QByteArray stalled("\x16\x03\x01\x02\x00\x01", 6);
  std::vector<QString> few;
  for (int i = 0; i < 60; ++i) few.push_back(QStringLiteral("127.0.9.%1").arg(1 + i % 4));
  const struct {
    const char* name;
    bool tls;
    std::vector<QString> sources;
    QByteArray bytes;
  } cases[] = {
      {"silent", false, testsupport::loopbackSources(40, 5), {}},
      {"stalled after six bytes", false, testsupport::loopbackSources(40, 5), stalled},
      {"through the handshake, then silent", true, testsupport::loopbackSources(40, 5), {}},
      {"through the handshake and half a frame", true, testsupport::loopbackSources(40, 5), halfFrame},
      {"four addresses, sixty unfinished handshakes", false, few, stalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    logins = true;
    checkMs = 300;
    tillSetUpMs = 400;
    startServer(false, 300000, [](ServerOptions& o) {
      o.maxHandshakesPerAddress = 4;
      o.maxHandshakes = 12;
      o.maxLoginsPendingPerAddress = 4;
      o.maxLoginsPending = 4;
    });
    const quint16 port = server->port();
    std::atomic<bool> stop{false};
    testsupport::FloodCounts counts;
    std::unique_ptr<QThread> pump(QThread::create([&] {
      if (c.tls)
        testsupport::pumpTlsFlood(c.sources, port, c.bytes, 0, stop, counts);
      else
        testsupport::pumpRawFlood(c.sources, port, c.bytes, 0, stop, counts);
    }));
    pump->start();
    // The door fills.
    QElapsedTimer bound;
    bound.start();
    while (counts.opened < qint64(c.sources.size()) * 2 && !bound.hasExpired(20000)) QThread::msleep(20);
    int admitted = 0;
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      try {
        ClientConnection till;
        till.connectTo(QStringLiteral("127.0.0.1"), port, 20000);
        loginAndReadCustomer(till);
        ++admitted;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
    const qint64 opened = counts.opened;
    stop = true;
    pump->wait();
    server->stop();
    EXPECT_EQ(admitted, 4);
    // The server closed the flood's connections again and again while the till came and went.
    EXPECT_GT(opened, qint64(c.sources.size()) * 3);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("127.0.0.1")).isEmpty()) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("before its login")).isEmpty()) << lines.join('\n').toStdString();
    server.reset();
  }
}

namespace {

// A blocking read of one whole frame from fd; false when the connection ended first.
bool readFrame(int fd, QCborMap* answer, int ms = 5000) {
  FrameReader reader;
  QElapsedTimer t;
  t.start();
  while (reader.next(answer) == FrameReader::Status::NeedMore) {
    pollfd p{fd, POLLIN, 0};
    if (t.hasExpired(ms) || ::poll(&p, 1, int(ms - t.elapsed())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    reader.append(QByteArray(buffer, n));
  }
  return true;
}

// A plain session of a gate of the test's own over a loopback pair: the server's end in the session's
// thread, the client's end here.
class PlainSession {
 public:
  PlainSession(const std::shared_ptr<ConnectionGate>& gate, quint64 id, const SessionHandlerFactory& factory) : id_(id) {
    quint16 port = 0;
    const int listening = listenOnLoopback(&port, 1);
    client = connectRaw("127.0.0.2", port);
    served_ = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listening);
    ServerOptions o;
    o.allowPlain = true;
    session = new Session(served_, QStringLiteral("127.0.0.2"), o, nullptr, factory, id, std::make_shared<std::atomic<int>>(0), gate,
                          std::make_shared<ClosingLog>(), 1 << 20);
    std::optional<quint64> gaveWay;
    entered = gate->enter(id, QStringLiteral("127.0.0.2"), session, &gaveWay);
    thread_.start();
    session->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, session, &QObject::deleteLater);
    QMetaObject::invokeMethod(session, &Session::start, Qt::QueuedConnection);
  }
  ~PlainSession() {
    // One that closed itself is gone with its thread.
    if (!ended_ && !thread_.isFinished()) QMetaObject::invokeMethod(session, &Session::finish, Qt::BlockingQueuedConnection);
    thread_.wait();
    ::close(client);
  }
  // The session closed itself: its thread has ended (and the session is gone).
  bool ends() {
    ended_ = thread_.wait(5000);
    return ended_;
  }
  void send(const QByteArray& bytes) const { ::send(client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }
  // What has come is taken, in the session's thread.
  void settle() {
    QMetaObject::invokeMethod(session, [] { for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(); }, Qt::BlockingQueuedConnection);
  }
  // In the session's thread, its loop held: the rest of a request is sent and has come whole on the
  // server's end, unread, when the gate drops the session and tells it to give way.
  void toldToGiveWayAfter(const QByteArray& bytes, ConnectionGate& gate) {
    QMetaObject::invokeMethod(
        session,
        [&] {
          send(bytes);
          pollfd p{served_, POLLIN, 0};
          ::poll(&p, 1, 5000);
          gate.leave(id_);
          session->evicted();
        },
        Qt::BlockingQueuedConnection);
  }

  int client = -1;
  Session* session = nullptr;
  bool entered = false;

 private:
  quint64 id_;
  int served_ = -1;
  QThread thread_;
  bool ended_ = false;
};

}  // namespace

// A session told to give way while a request of it has come whole and lies unread (the gate chose it
// a moment before the clerk pressed 确定) answers it first: a login is answered and, logged in, the
// session stays; one turned back at the door gives its turn-back. The word comes in the session's own
// thread while the request waits on its socket.
TEST_F(Tls, ASessionToldToGiveWayAnswersTheRequestThatCameFirst) {
  logins = true;
  const QString path = dir.file("shop.gdb");
  const SessionHandlerFactory factory = [this, path](const SessionInfo&) {
    return std::make_unique<CountingHandler>(path, requests, logins, checkMs);
  };
  // One place for a session not logged in: the second is turned back.
  auto gate = std::make_shared<ConnectionGate>(ConnectionGate::Caps{16, 156, 1, 1, 2}, nullptr, [](quint64, Session*) {});
  const QByteArray ping = encodeFrame(QCborMap{{QStringLiteral("id"), 1}, {QStringLiteral("op"), QStringLiteral("ping")}});
  PlainSession waiting(gate, 1, factory);
  ASSERT_TRUE(waiting.entered);
  waiting.send(ping);
  QCborMap answer;
  ASSERT_TRUE(readFrame(waiting.client, &answer));
  ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool());
  // Past its handshake with the first byte of its first request (plain), the second is turned back.
  const QByteArray names = encodeFrame(QCborMap{{QStringLiteral("id"), 3}, {QStringLiteral("op"), QStringLiteral("usernames")}});
  PlainSession turned(gate, 2, factory);
  ASSERT_TRUE(turned.entered);
  turned.send(names.left(1));
  turned.settle();

  waiting.toldToGiveWayAfter(encodeFrame(QCborMap{{QStringLiteral("id"), 2},
                                                  {QStringLiteral("op"), QStringLiteral("login")},
                                                  {QStringLiteral("name"), QStringLiteral("超级用户")}}),
                             *gate);
  ASSERT_TRUE(readFrame(waiting.client, &answer)) << "closed without an answer";
  EXPECT_EQ(answer.value(QStringLiteral("id")).toInteger(), 2);
  EXPECT_EQ(answer.value(QStringLiteral("name")).toString(), QStringLiteral("超级用户"));
  waiting.send(ping);
  EXPECT_TRUE(readFrame(waiting.client, &answer)) << "logged in, it stays";

  turned.toldToGiveWayAfter(names.mid(1), *gate);
  ASSERT_TRUE(readFrame(turned.client, &answer)) << "turned back and closed without an answer";
  EXPECT_EQ(answer.value(QStringLiteral("id")).toInteger(), 3);
  EXPECT_EQ(answer.value(QStringLiteral("error")).toMap().value(QStringLiteral("message")).toString(),
            QStringLiteral("正在验证其他登录，请稍后再试。"));
  EXPECT_TRUE(turned.ends());
}
