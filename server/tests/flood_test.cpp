// The server program on a shop network that anyone's laptop can join: a flood of connections that
// never finish their handshake, from a few addresses or from hundreds, sessions that finish it and
// never log in, with the program held to 1,024 descriptors, and transport errors on a session that
// holds the exchange lease. The server lives, a till logs in meanwhile, the log stays short, and
// nothing of the flood stays behind.
#include "serverprocess.h"

#include "data/rootgen.h"
#include "platform/transport/frame.h"
#include "platform/transport/gate.h"
#include "testsupport/floodpump.h"
#include "testsupport/tempdir.h"
#include "testsupport/tlspeer.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSslSocket>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kSuper = QStringLiteral("超级用户");
const QString kDate = QStringLiteral("2024-03-05");
constexpr int kHandshakeMs = 1500;
constexpr int kLoginMs = 3000;
constexpr int kFloodConnections = 5000;

int entriesOf(const QString& dir) {
  return int(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

struct Usage {
  int descriptors = 0;
  int threads = 0;
};

Usage usageOf(pid_t pid) {
  return {entriesOf(QStringLiteral("/proc/%1/fd").arg(pid)), entriesOf(QStringLiteral("/proc/%1/task").arg(pid))};
}

// Polls the descriptors not yet finished for events until finished says each one is, or boundMs
// has passed; answers how many are left.
size_t pollEach(const std::vector<int>& fds, short events, int boundMs, const std::function<bool(const pollfd&)>& finished) {
  std::vector<bool> done(fds.size(), false);
  size_t left = fds.size();
  QElapsedTimer bound;
  bound.start();
  while (left > 0 && !bound.hasExpired(boundMs)) {
    std::vector<pollfd> p;
    std::vector<size_t> at;
    for (size_t i = 0; i < fds.size(); ++i)
      if (!done[i]) {
        p.push_back({fds[i], events, 0});
        at.push_back(i);
      }
    if (::poll(p.data(), p.size(), 50) <= 0) continue;
    for (size_t k = 0; k < p.size(); ++k) {
      if (p[k].revents == 0 || !finished(p[k])) continue;
      done[at[k]] = true;
      --left;
    }
  }
  return left;
}

// Waits until every descriptor's connection is open (and then sends it bytes), or has been closed.
void waitConnected(const std::vector<int>& fds, const QByteArray& bytes) {
  const size_t left = pollEach(fds, POLLOUT, 30000, [&](const pollfd& p) {
    if (!bytes.isEmpty() && (p.revents & POLLOUT)) ::send(p.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    return true;
  });
  EXPECT_EQ(left, 0u) << "connections neither open nor refused";
}

// Milliseconds until the server has closed every one of them; -1 when some are still open at the bound.
qint64 msUntilAllClosed(const std::vector<int>& fds, int boundMs) {
  QElapsedTimer t;
  t.start();
  const size_t left = pollEach(fds, POLLIN, boundMs, [](const pollfd& p) {
    char buffer[256];
    const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return !(n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)));  // data: an alert on its way out
  });
  return left == 0 ? t.elapsed() : -1;
}

QByteArray frameOf(qint64 id, const QString& op, std::initializer_list<std::pair<QString, QCborValue>> fields = {}) {
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("op"), op);
  for (const auto& [k, v] : fields) m.insert(k, v);
  return transport::encodeFrame(m);
}

// The answer to the last frame sent, or an empty map when the connection ended first.
QCborMap answerOn(QSslSocket& socket, transport::FrameReader& reader) {
  for (;;) {
    QCborMap m;
    if (reader.next(&m) == transport::FrameReader::Status::Message) return m;
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000)) return {};
    reader.append(socket.readAll());
  }
}

class Flood : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test's own end holds thousands of connections at once.
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
    ::getrlimit(RLIMIT_NOFILE, &r);
    roomForFlood_ = r.rlim_cur == RLIM_INFINITY || r.rlim_cur > rlim_t(kFloodConnections + 200);
    root_ = new testsupport::TempDir;
    rootgen::ensureRoot(root_->path());
    QFile ini(QDir(root_->path()).filePath(QStringLiteral("server.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[General]\npassword-iterations=1000\nhandshake-ms=%1\nlogin-ms=%2\n")
                  .arg(kHandshakeMs)
                  .arg(kLoginMs)
                  .toUtf8());
    ini.close();
    server_ = new servertest::ServerProcess(root_->path());
    server_->logTo(logPath());
    server_->limitDescriptors(1024);  // soft and hard: the server cannot raise it
    ASSERT_TRUE(server_->start()) << server_->output().toStdString();
    before_ = usageOf(server_->pid());
    first_ = server_->session(kSuper, {}, kDate).release();
    // Threads end and descriptors close a moment after their connection.
    QThread::msleep(200);
    after_ = usageOf(server_->pid());
  }
  static void TearDownTestSuite() {
    delete first_;
    delete server_;
    delete root_;
  }
  void TearDown() override {
    ASSERT_TRUE(server_->running()) << "the server ended";
    if (first_) {
      EXPECT_NO_THROW(first_->call("Isactive"));
    }
    // What the case opened is gone again: descriptors and threads come back near their count after
    // the first login (a bound for sessions that end a little later, not a measure).
    Usage now = usageOf(server_->pid());
    QElapsedTimer bound;
    bound.start();
    while ((now.descriptors > after_.descriptors + 8 || now.threads > after_.threads + 8) && !bound.hasExpired(10000)) {
      QThread::msleep(50);
      now = usageOf(server_->pid());
    }
    EXPECT_LE(now.descriptors, after_.descriptors + 8) << "after the first login " << after_.descriptors;
    EXPECT_LE(now.threads, after_.threads + 8) << "after the first login " << after_.threads;
  }

  // Opens the flood from 127.0.0.2 to 127.0.0.9, each connection sending bytes (or nothing); a till
  // logs in from 127.0.0.1 while they are open; every one of them is closed by the handshake limit.
  void floodThenLogIn(const QByteArray& bytes) {
    if (!roomForFlood_) GTEST_SKIP() << "the test process cannot hold the flood's descriptors";
    std::vector<int> fds;
    fds.reserve(kFloodConnections);
    for (int i = 0; i < kFloodConnections; ++i) {
      const int fd = testsupport::connectFrom(QStringLiteral("127.0.0.%1").arg(2 + i % 8), server_->port());
      ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
      fds.push_back(fd);
    }
    waitConnected(fds, bytes);

    QElapsedTimer login;
    login.start();
    auto till = server_->session(QStringLiteral("超级用户"), {}, kDate);
    const qint64 loginMs = login.elapsed();
    EXPECT_LT(loginMs, 1000) << "a till waited " << loginMs << " ms to log in";
    EXPECT_EQ(till->call("getzt").value_or(QString()), QStringLiteral("默认帐套"));

    // The limit counts from the server's accept, which the last of a burst may reach seconds later on a
    // loaded machine (the kernel retries a handshake its full queue dropped): a bound far short of the
    // idle rule's minutes, not a measure.
    const qint64 closedMs = msUntilAllClosed(fds, kHandshakeMs + 10000);
    for (const int fd : fds) ::close(fd);
    EXPECT_GE(closedMs, 0) << "connections still open past the handshake limit";
    ASSERT_TRUE(server_->running());
    EXPECT_NO_THROW(till->call("Isactive"));
  }

  static QString logPath() { return QDir(root_->path()).filePath(QStringLiteral("server.log")); }
  static qint64 logSize() { return QFileInfo(logPath()).size(); }

  static testsupport::TempDir* root_;
  static servertest::ServerProcess* server_;
  static transport::ClientConnection* first_;
  static Usage before_;
  static Usage after_;
  static bool roomForFlood_;
};

testsupport::TempDir* Flood::root_ = nullptr;
servertest::ServerProcess* Flood::server_ = nullptr;
transport::ClientConnection* Flood::first_ = nullptr;
Usage Flood::before_;
Usage Flood::after_;
bool Flood::roomForFlood_ = false;

TEST_F(Flood, SilentConnectionsNeitherEndTheServerNorKeepATillOut) { floodThenLogIn({}); }

TEST_F(Flood, ConnectionsStoppingHalfWayThroughAClientHelloNeitherEndTheServerNorKeepATillOut) {
  // A record that promises a 512-byte client hello, and its first 43 bytes.
  QByteArray half("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
  half += QByteArray(32, '\x5a');
  floodThenLogIn(half);
}

// Logged-in sessions, each holding a frame half sent, then all closed by their clients: their threads
// end, and their descriptors are closed or serve the sessions that come next.
TEST_F(Flood, SessionsClosedHalfWayThroughAFrameLeaveNothingBehind) {
  const auto round = [&] {
    std::vector<std::unique_ptr<QSslSocket>> held;
    for (int i = 0; i < 100; ++i) {
      auto socket = std::make_unique<QSslSocket>();
      ASSERT_TRUE(testsupport::connectEncrypted(*socket, server_->port())) << i;
      transport::FrameReader reader;
      socket->write(frameOf(1, QStringLiteral("login"), {{QStringLiteral("name"), kSuper}, {QStringLiteral("password"), QString()}}));
      ASSERT_TRUE(answerOn(*socket, reader).value(QStringLiteral("ok")).toBool()) << i;
      // The head of a frame of 100 bytes, and 10 of them.
      QByteArray part(4, Qt::Uninitialized);
      qToBigEndian<quint32>(100, part.data());
      part += QByteArray(10, '\xa1');
      socket->write(part);
      ASSERT_TRUE(socket->waitForBytesWritten(5000));
      held.push_back(std::move(socket));
    }
    EXPECT_GE(usageOf(server_->pid()).threads, after_.threads + 100);
    for (auto& socket : held) socket->abort();
  };
  // The count once done holds, and it has not changed for a moment (sessions end a little after their
  // connections).
  const auto settled = [&](const std::function<bool(const Usage&)>& done) {
    Usage now = usageOf(server_->pid());
    Usage before;
    QElapsedTimer bound;
    bound.start();
    while ((!done(now) || now.descriptors != before.descriptors || now.threads != before.threads) &&
           !bound.hasExpired(10000)) {
      QThread::msleep(200);
      before = now;
      now = usageOf(server_->pid());
    }
    return now;
  };
  round();
  const Usage first = settled([&](const Usage& u) { return u.threads <= after_.threads + 8; });
  EXPECT_LE(first.threads, after_.threads + 8);
  // The database library keeps a closed connection's descriptor of the account set while another
  // connection of the process has the file open (closing it would drop that one's locks), and gives
  // it to the next connection that opens the file: a second round adds none.
  round();
  const Usage second = settled([&](const Usage& u) {
    return u.threads <= after_.threads + 8 && u.descriptors <= first.descriptors + 8;
  });
  EXPECT_LE(second.threads, after_.threads + 8);
  EXPECT_LE(second.descriptors, first.descriptors + 8);
  // Once no session has the file open they are closed.
  delete first_;
  first_ = nullptr;
  const Usage none = settled([&](const Usage& u) { return u.descriptors <= before_.descriptors + 8; });
  EXPECT_LE(none.descriptors, before_.descriptors + 8) << "before the first login " << before_.descriptors;
}

// More logged-in sessions than the descriptors allow: those the server cannot open an account set for
// are closed, and the server lives on.
TEST_F(Flood, SessionsBeyondTheDescriptorLimitAreClosedAndTheServerLives) {
  std::vector<std::unique_ptr<QSslSocket>> held;
  int served = 0;
  for (int i = 0; i < 300; ++i) {
    auto socket = std::make_unique<QSslSocket>();
    // A login on each: the handshake is over at both ends before the next connection.
    if (testsupport::connectEncrypted(*socket, server_->port())) {
      transport::FrameReader reader;
      socket->write(frameOf(1, QStringLiteral("login"), {{QStringLiteral("name"), kSuper}, {QStringLiteral("password"), QString()}}));
      if (answerOn(*socket, reader).value(QStringLiteral("ok")).toBool()) ++served;
    }
    held.push_back(std::move(socket));
  }
  ASSERT_TRUE(server_->running());
  EXPECT_GT(served, 100);
  EXPECT_LT(served, 300);
  EXPECT_LE(usageOf(server_->pid()).descriptors, 1024);
  for (auto& socket : held) socket->abort();
  // The account set's descriptors of the closed sessions go with the last session on the file.
  delete first_;
  first_ = nullptr;
  ASSERT_TRUE(server_->running());
  auto till = server_->session(kSuper, {}, kDate);
  EXPECT_NO_THROW(till->call("Isactive"));
}

// Bytes in place of a handshake, and a forged record inside a logged-in session that holds the
// exchange lease: the connection ends at once, and with it the lease.
TEST_F(Flood, ATransportErrorEndsItsSessionAndFreesItsLeaseAtOnce) {
  const struct {
    const char* name;
    QByteArray bytes;
  } before[] = {
      {"one garbage byte", QByteArray("G")},
      {"an alert in clear", QByteArray("\x15\x03\x01\x00\x02\x02\x28", 7)},
  };
  for (const auto& c : before) {
    SCOPED_TRACE(c.name);
    const int fd = testsupport::connectFrom(QStringLiteral("127.0.0.1"), server_->port());
    ASSERT_GE(fd, 0);
    waitConnected({fd}, c.bytes);
    EXPECT_GE(msUntilAllClosed({fd}, 5000), 0);
    ::close(fd);
  }

  QSslSocket holder;
  ASSERT_TRUE(testsupport::connectEncrypted(holder, server_->port()));
  transport::FrameReader reader;
  holder.write(frameOf(1, QStringLiteral("login"), {{QStringLiteral("name"), kSuper}, {QStringLiteral("password"), QString()}}));
  ASSERT_TRUE(answerOn(holder, reader).value(QStringLiteral("ok")).toBool());
  holder.write(frameOf(2, QStringLiteral("exchangebegin")));
  ASSERT_TRUE(answerOn(holder, reader).value(QStringLiteral("ok")).toBool());
  auto other = server_->session(kSuper, {}, kDate);
  EXPECT_THROW(other->request(QStringLiteral("exchangebegin")), transport::ServerError);

  // An application-data record that no key made, straight onto the holder's TCP connection.
  QByteArray forged("\x17\x03\x03\x00\x40", 5);
  for (int i = 0; i < 0x40; ++i) forged += char(i * 37 + 11);
  QElapsedTimer t;
  t.start();
  ASSERT_EQ(::send(int(holder.socketDescriptor()), forged.constData(), size_t(forged.size()), MSG_NOSIGNAL),
            forged.size());
  EXPECT_TRUE(holder.state() == QAbstractSocket::UnconnectedState || holder.waitForDisconnected(5000));
  const qint64 closedMs = t.elapsed();
  EXPECT_LT(closedMs, 1000) << "closed after " << closedMs << " ms";
  EXPECT_NO_THROW(other->request(QStringLiteral("exchangebegin")));
  EXPECT_LT(t.elapsed(), 1000);
  other->request(QStringLiteral("exchangeend"));
}

// Sessions from one address that finish their handshake and never log in, a quarter of them pinging:
// past its address's cap each is closed at once, the others at the login limit, and a till from
// another address logs in within a second meanwhile.
TEST_F(Flood, SessionsThatNeverLogInNeitherKeepATillOutNorOutstayTheLoginLimit) {
  constexpr int kSessions = 400;
  constexpr int kAtOnce = 8;  // handshakes under way at once: below the address's cap on them
  std::vector<std::unique_ptr<QSslSocket>> flood;
  QElapsedTimer since;  // from the last connection opened
  since.start();
  int finished = 0;
  std::vector<bool> counted;
  QElapsedTimer pinged;
  pinged.start();
  qint64 id = 0;
  // Runs the flood's side for ms: new connections while fewer than kAtOnce are short of their
  // handshake, pings of every fourth session, answers read and dropped.
  const auto drive = [&](int ms) {
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(ms)) {
      int underWay = 0;
      for (const auto& s : flood)
        if (s->state() != QAbstractSocket::UnconnectedState && !s->isEncrypted()) ++underWay;
      for (; underWay < kAtOnce && flood.size() < size_t(kSessions); ++underWay) {
        auto socket = std::make_unique<QSslSocket>();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        if (!socket->bind(QHostAddress(QStringLiteral("127.0.0.2")))) ADD_FAILURE() << "no bind to 127.0.0.2";
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server_->port());
        flood.push_back(std::move(socket));
        counted.push_back(false);
        since.restart();
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const bool ping = pinged.hasExpired(300);
      if (ping) pinged.restart();
      for (size_t i = 0; i < flood.size(); ++i) {
        QSslSocket& s = *flood[i];
        if (!s.isEncrypted()) continue;
        if (!counted[i]) {
          counted[i] = true;
          ++finished;
        }
        s.readAll();
        if (ping && i % 4 == 0) s.write(frameOf(++id, QStringLiteral("ping")));
      }
    }
  };
  while (flood.size() < size_t(kSessions) && !since.hasExpired(10000)) drive(50);
  ASSERT_EQ(flood.size(), size_t(kSessions));
  QElapsedTimer login;
  login.start();
  auto till = server_->session(kSuper, {}, kDate);
  const qint64 loginMs = login.elapsed();
  EXPECT_LT(loginMs, 1000) << "a till waited " << loginMs << " ms to log in";
  EXPECT_EQ(till->call("getzt").value_or(QString()), QStringLiteral("默认帐套"));
  // Each closed at the login limit, counted from its connection: a bound for a loaded machine, not a
  // measure (the figure is printed).
  qint64 closedMs = -1;
  while (closedMs < 0 && !since.hasExpired(kLoginMs + 5000)) {
    drive(100);
    if (std::all_of(flood.begin(), flood.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }))
      closedMs = since.elapsed();
  }
  std::cout << "[ figures ] " << finished << " of " << kSessions << " finished their handshake; a till logged in in "
            << loginMs << " ms; all closed " << closedMs << " ms after the last connection\n";
  EXPECT_GE(finished, 24) << "the flood's sessions did not get past their handshake";
  EXPECT_GE(closedMs, 0) << "sessions still open past the login limit";
  ASSERT_TRUE(server_->running());
  EXPECT_NO_THROW(till->call("Isactive"));
  // The flood's sessions opened the account set; the database library keeps their descriptors while
  // another session has the file open (see SessionsClosedHalfWayThroughAFrameLeaveNothingBehind). With
  // no session left, the check after the case finds them closed.
  till.reset();
  delete first_;
  first_ = nullptr;
}

// The pump of ManyAddresses: one connection from each of the addresses, opened again as soon as the
// server closes it, each sending bytes (or nothing) and then silent; until stop.
void pumpRawConnections(int addresses, const std::function<QString(int)>& sourceOf, quint16 port, const QByteArray& bytes,
                        const std::atomic<bool>& stop, std::atomic<qint64>& opened) {
  std::vector<int> fds(size_t(addresses), -1);
  std::vector<bool> sent(size_t(addresses), false);
  while (!stop) {
    std::vector<pollfd> p;
    for (int i = 0; i < addresses; ++i) {
      const size_t k = size_t(i);
      if (fds[k] < 0) {
        fds[k] = testsupport::connectFrom(sourceOf(i), port);
        sent[k] = bytes.isEmpty();
        if (fds[k] >= 0) ++opened;
      }
      p.push_back({fds[k], short(sent[k] ? POLLIN : POLLIN | POLLOUT), 0});
    }
    if (::poll(p.data(), p.size(), 20) <= 0) continue;
    for (size_t k = 0; k < p.size(); ++k) {
      if (p[k].fd < 0) continue;
      if (!sent[k] && (p[k].revents & POLLOUT)) {
        ::send(p[k].fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        sent[k] = true;
      }
      if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[256];
      const ssize_t n = ::recv(p[k].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
      ::close(p[k].fd);
      fds[k] = -1;
    }
  }
  for (const int fd : fds)
    if (fd >= 0) ::close(fd);
}

// The same with TLS clients that finish their handshake and never log in; in a thread of its own with
// its own event loop. finished counts the handshakes done.
void pumpHandshakes(int addresses, const std::function<QString(int)>& sourceOf, quint16 port, const std::atomic<bool>& stop,
                    std::atomic<qint64>& opened, std::atomic<qint64>& finished) {
  std::vector<std::unique_ptr<QSslSocket>> sockets(static_cast<size_t>(addresses));
  std::vector<bool> counted(size_t(addresses), false);
  while (!stop) {
    for (int i = 0; i < addresses; ++i) {
      auto& s = sockets[size_t(i)];
      if (s && s->state() != QAbstractSocket::UnconnectedState) {
        if (s->isEncrypted() && !counted[size_t(i)]) {
          counted[size_t(i)] = true;
          ++finished;
        }
        s->readAll();
        continue;
      }
      s = std::make_unique<QSslSocket>();
      s->setPeerVerifyMode(QSslSocket::VerifyNone);
      counted[size_t(i)] = false;
      if (!s->bind(QHostAddress(sourceOf(i)))) continue;
      s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
      ++opened;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  for (auto& s : sockets)
    if (s) s->abort();
}

// A connection from each of 300 addresses, opened again as soon as the server closes it: silent, or
// stalled after the first bytes of a TLS record, or through its handshake and never logging in. A
// till logs in every time, its handshake within a second, and the lines about the closings stay a few.
TEST_F(Flood, ManyAddressesHoldingAConnectionEachNeitherKeepATillOutNorFillTheLog) {
  constexpr int kAddresses = 300;
  const auto sourceOf = [](int i) { return QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250); };
  enum class Pump { Raw, Handshakes };
  const struct {
    const char* name;
    Pump pump;
    QByteArray bytes;
    int floodMs;  // the flood's length at least, for the log's bound
  } cases[] = {
      {"silent", Pump::Raw, {}, 10000},
      // A record header of a client hello and its first byte, and no more.
      {"stalled after six bytes", Pump::Raw, QByteArray("\x16\x03\x01\x02\x00\x01", 6), 0},
      {"through the handshake", Pump::Handshakes, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 logBefore = logSize();
    std::atomic<bool> stop{false};
    std::atomic<qint64> opened{0};
    std::atomic<qint64> finished{0};
    const quint16 port = server_->port();
    std::unique_ptr<QThread> pump(c.pump == Pump::Raw ? QThread::create([&] {
      pumpRawConnections(kAddresses, sourceOf, port, c.bytes, stop, opened);
    })
                                                      : QThread::create([&] {
                                                          pumpHandshakes(kAddresses, sourceOf, port, stop, opened, finished);
                                                        }));
    pump->start();
    QElapsedTimer flood;
    flood.start();
    QThread::msleep(1000);
    int loggedIn = 0;
    qint64 slowestHandshake = 0;
    qint64 slowestLogin = 0;
    for (int round = 0; round < 10; ++round) {
      try {
        QElapsedTimer t;
        t.start();
        auto till = server_->connect();
        slowestHandshake = std::max(slowestHandshake, t.elapsed());
        QCborMap f;
        f.insert(QStringLiteral("name"), kSuper);
        f.insert(QStringLiteral("password"), QString());
        till->request(QStringLiteral("login"), f);
        slowestLogin = std::max(slowestLogin, t.elapsed());
        if (till->call("getzt").value_or(QString()) == QStringLiteral("默认帐套")) ++loggedIn;
      } catch (const std::exception& e) {
        ADD_FAILURE() << "round " << round << ": " << e.what();
      }
      QThread::msleep(200);
    }
    while (!flood.hasExpired(c.floodMs)) QThread::msleep(100);
    stop = true;
    pump->wait();
    const qint64 floodMs = flood.elapsed();
    QThread::msleep(500);
    const qint64 logBytes = logSize() - logBefore;
    std::cout << "[ figures ] " << c.name << ": " << opened << " connections from " << kAddresses << " addresses in "
              << floodMs << " ms";
    if (c.pump == Pump::Handshakes) std::cout << ", " << finished << " through their handshake";
    std::cout << "; a till logged in " << loggedIn << " times of 10, the slowest handshake " << slowestHandshake
              << " ms, the slowest login " << slowestLogin << " ms; the log grew " << logBytes << " bytes\n";
    EXPECT_EQ(loggedIn, 10);
    EXPECT_LT(slowestHandshake, 1000);
    // The closing lines of ten seconds at most: the burst and two more, each with its count line.
    EXPECT_LE(logBytes, 16 * 1024);
    ASSERT_TRUE(server_->running());
  }
  // The sessions through their handshake opened the account set; with no session left, the check
  // after the case finds their descriptors closed (see SessionsClosedHalfWayThroughAFrameLeaveNothingBehind).
  delete first_;
  first_ = nullptr;
}

}  // namespace

// A session answered once (an empty map when the server closed it first).
struct Peer {
  std::unique_ptr<QSslSocket> socket = std::make_unique<QSslSocket>();
  transport::FrameReader reader;
  qint64 id = 0;
  QCborMap ask(const QString& op, std::initializer_list<std::pair<QString, QCborValue>> fields = {}) {
    socket->write(frameOf(++id, op, fields));
    return answerOn(*socket, reader);
  }
};

QString causeOf(const QCborMap& answer) {
  return answer.value(QStringLiteral("error")).toMap().value(QStringLiteral("cause")).toString();
}

// Wrong passwords from one network, each of its sessions closed by the server after five; then that
// network's sessions that ask and stay hold every place for sessions not logged in that a stranger may
// take, clerks' login windows from a third network the rest. A till's first login from another network
// takes the place of one of the network's at its first click; the clerks keep theirs.
TEST(LoginDoor, SessionsOfANetworkWhosePasswordsWereRefusedGiveWayToAFirstLogin) {
  testsupport::TempDir root;
  rootgen::ensureRoot(root.path());
  QFile ini(QDir(root.path()).filePath(QStringLiteral("server.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[General]\npassword-iterations=1000\n");
  ini.close();
  servertest::ServerProcess server(root.path());
  server.limitDescriptors(1024);
  ASSERT_TRUE(server.start()) << server.output().toStdString();
  const auto open = [&](Peer& p, const QString& source) {
    return testsupport::connectEncrypted(*p.socket, server.port(), 10000, source);
  };

  for (const QString& source : {QStringLiteral("127.0.5.200"), QStringLiteral("127.0.5.201")}) {
    Peer guesser;
    ASSERT_TRUE(open(guesser, source));
    int answered = 0;
    while (guesser.socket->state() == QAbstractSocket::ConnectedState && answered < 10) {
      if (guesser.ask(QStringLiteral("login"), {{QStringLiteral("name"), QStringLiteral("收银")}, {QStringLiteral("password"), QStringLiteral("x")}})
              .isEmpty())
        break;
      ++answered;
      guesser.socket->waitForDisconnected(answered >= 5 ? 2000 : 0);
    }
    EXPECT_EQ(answered, 5) << "the server closes a session after five refused passwords";
  }

  // The places: clerks' windows in those kept for networks never refused (29 places not logged in at
  // 1,024 descriptors), then the network's sessions until one is turned back.
  constexpr size_t kClerks = 29 / transport::ConnectionGate::kCleanLoginShare;
  std::vector<Peer> holders(64);
  for (size_t i = 0; i < kClerks; ++i) {
    ASSERT_TRUE(open(holders[i], QStringLiteral("127.0.7.%1").arg(1 + i)));
    ASSERT_TRUE(holders[i].ask(QStringLiteral("usernames")).value(QStringLiteral("ok")).toBool());
  }
  size_t held = kClerks;
  QString turnedBack;
  for (; held < holders.size(); ++held) {
    ASSERT_TRUE(open(holders[held], QStringLiteral("127.0.5.%1").arg(held)));
    const QCborMap answer = holders[held].ask(QStringLiteral("usernames"));
    if (!answer.value(QStringLiteral("ok")).toBool()) {
      turnedBack = causeOf(answer);
      break;
    }
  }
  ASSERT_EQ(turnedBack, QString::fromUtf8(transport::cause::UnderWay)) << "no place ran out in " << held << " sessions";

  Peer till;
  ASSERT_TRUE(open(till, QStringLiteral("127.0.6.1")));
  const QCborMap login = till.ask(QStringLiteral("login"), {{QStringLiteral("name"), kSuper}, {QStringLiteral("password"), QString()}});
  EXPECT_TRUE(login.value(QStringLiteral("ok")).toBool()) << causeOf(login).toStdString();
  EXPECT_EQ(login.value(QStringLiteral("name")).toString(), kSuper);
  for (size_t i = 0; i < kClerks; ++i)
    EXPECT_TRUE(holders[i].ask(QStringLiteral("ping")).value(QStringLiteral("ok")).toBool()) << "a clerk's window was closed";
  int closed = 0;
  for (size_t i = kClerks; i < held; ++i) closed += holders[i].ask(QStringLiteral("ping")).isEmpty() ? 1 : 0;
  EXPECT_EQ(closed, 1) << "one session of the network gave way";
}
