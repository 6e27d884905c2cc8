// floodbench: a till's way in while connections flood the door. The server program in a process of its
// own on one core under 1,024 descriptors, with the shipped password rounds; a till from 127.0.0.1
// connects and logs in every 3 s while each flood runs from loopback addresses, one connection per
// address opened again 50 ms after the server closed it (or from a fresh address each time). Prints the
// till's handshake and login times, how many logins were answered and admitted, the flood's rate and the
// server's processor time. In the floods of wrong passwords (for the names `usernames` lists, from
// 1,000 addresses, or each from a /24 of its own) a till from an address never seen logs in too, each
// round: its first login. The floods of finding tills without standing restart the server each round:
// 50 connections at a time, each from the next address, one wrong password a connection or tries until
// closed, and two tills of addresses never seen clicking until they are in. Then login storms: how many
// got in, and every connection closed without an answer.
#include "data/rootgen.h"
#include "platform/transport/client.h"
#include "platform/transport/errors.h"
#include "platform/transport/frame.h"
#include "server/tests/serverprocess.h"
#include "testsupport/floodpump.h"
#include "testsupport/tlspeer.h"

#include <QCborArray>
#include <QCborMap>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kSuper = QStringLiteral("超级用户");
const QString kPassword = QStringLiteral("Kasse-收银-4711");
constexpr int kReopenMs = 50;
constexpr int kTlsThreads = 4;
constexpr int kPasswordThreads = 48;
// The floods that restart the server each round: connections at once, and how long a till clicks (the
// server's login limit).
constexpr int kRestartFloodThreads = 50;
constexpr int kLoginLimitMs = 60000;

QString loadNow() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Processor seconds the process has used (user and system).
double cpuSeconds(pid_t pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QString text = QString::fromLatin1(f.readAll());
  const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
  const double ticks = double(::sysconf(_SC_CLK_TCK));
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

struct TillRound {
  double handshakeMs = -1;  // -1: no connection
  double loginMs = -1;      // -1: no answer
  bool admitted = false;
  QString failure;
  int unanswered = 0;       // logins sent on a connection that then closed without answering them
  int closedAtDoor = 0;     // connections closed before their handshake
};

// A till: connects from 127.0.0.1, logs in, asks for its account set, leaves.
TillRound tillRound(quint16 port) {
  TillRound r;
  transport::ClientConnection c;
  QElapsedTimer t;
  t.start();
  try {
    c.connectTo(QStringLiteral("127.0.0.1"), port, 20000);
  } catch (const std::exception& e) {
    r.failure = QStringLiteral("no connection after %1 ms: %2").arg(t.elapsed()).arg(QString::fromUtf8(e.what()));
    return r;
  }
  r.handshakeMs = double(t.nsecsElapsed()) / 1e6;
  t.restart();
  try {
    QCborMap f;
    f.insert(QStringLiteral("name"), kSuper);
    f.insert(QStringLiteral("password"), kPassword);
    c.request(QStringLiteral("login"), f);
    r.loginMs = double(t.nsecsElapsed()) / 1e6;
    r.admitted = c.call(QStringLiteral("getzt")).value_or(QString()) == QStringLiteral("默认帐套");
  } catch (const transport::ServerError& e) {
    r.loginMs = double(t.nsecsElapsed()) / 1e6;
    r.failure = QStringLiteral("answered: %1").arg(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    r.failure = QStringLiteral("closed %1 ms into the login: %2").arg(t.elapsed()).arg(QString::fromUtf8(e.what()));
  }
  c.close();
  return r;
}

// The first record a TLS client sends: its whole client hello, as this build's client makes it.
QByteArray clientHello() {
  QTcpServer listener;
  listener.listen(QHostAddress::LocalHost, 0);
  QSslSocket client;
  client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), listener.serverPort());
  QByteArray hello;
  QTcpSocket* peer = nullptr;
  QElapsedTimer bound;
  bound.start();
  while (!bound.hasExpired(5000)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!peer && listener.hasPendingConnections()) peer = listener.nextPendingConnection();
    if (peer) hello += peer->readAll();
    if (hello.size() >= 5 && hello.size() >= 5 + ((uchar(hello[3]) << 8) | uchar(hello[4]))) break;
  }
  client.abort();
  if (hello.size() < 5) return hello;
  return hello.left(5 + ((uchar(hello[3]) << 8) | uchar(hello[4])));
}

// After a close before the handshake the client tries again after 0.5, 1, 2, 4 and 8 s, each a quarter
// longer or shorter at random; past those it says "服务器正忙…" and its clerk clicks again a second later.
// closedAtDoor counts the closes in a row; false when the client's tries were spent.
bool pauseAsTheClientDoes(int& closedAtDoor) {
  static constexpr int kDoorRetryMs[] = {500, 1000, 2000, 4000, 8000};
  if (closedAtDoor < int(std::size(kDoorRetryMs))) {
    const int ms = kDoorRetryMs[closedAtDoor++];
    QThread::msleep(ulong(ms * 3 / 4 + int(QRandomGenerator::global()->bounded(ms / 2 + 1))));
    return true;
  }
  closedAtDoor = 0;
  QThread::msleep(1000);
  return false;
}

// The clerk clicks again a second after being told to try again; the door closes a connection it turned
// back meanwhile, and the client's window sees it closed (a thread without an event loop waits for the close).
void clickAgainInASecond(QSslSocket& socket) {
  QElapsedTimer second;
  second.start();
  socket.waitForDisconnected(1000);
  QThread::msleep(ulong(std::max<qint64>(0, 1000 - second.elapsed())));
}

// A login storm as tills play it: each client connects from its address, logs in by name and password
// and stays; an answer but a wrong password (logins being checked, a wait) is followed by another
// click 1 s later, on a new connection when the server closed it; a connection the server closed is
// opened again at once. A close before the handshake is tried again as the client does, after 0.5, 1,
// 2, 4 and 8 s, each a quarter longer or shorter at random; past those the client would say
// "服务器正忙…" (counted), and its clerk clicks again.
struct StormTally {
  std::atomic<int> in{0};
  std::atomic<int> wrongTold{0};
  std::atomic<int> turnedBack{0};
  std::atomic<int> waitTold{0};
  std::atomic<int> closedUnanswered{0};
  std::atomic<int> closedBeforeHandshake{0};
  std::atomic<int> serverBusyShown{0};
  std::atomic<int> otherAnswers{0};
  std::mutex mutex;
  QStringList other;
  QStringList unanswered;  // who and when, to be found in the server's log (--keep)
  QElapsedTimer since;
};

struct StormClient {
  QString address;
  QString name;
  QString password;
  bool wrong = false;
};

// One request on the socket and its answer; nullopt when the connection ended first.
std::optional<QCborMap> ask(QSslSocket& socket, const QCborMap& request) {
  socket.write(transport::encodeFrame(request));
  transport::FrameReader reader;
  QCborMap answer;
  while (reader.next(&answer) == transport::FrameReader::Status::NeedMore) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(60000)) return std::nullopt;
    reader.append(socket.readAll());
  }
  return answer;
}

// A clerk's client from its own address: a raw TLS peer, since the client connection takes no source address.
void stormClient(quint16 port, const StormClient& who, StormTally& tally, std::vector<std::unique_ptr<QSslSocket>>& keep,
                 const std::atomic<bool>& stop) {
  std::unique_ptr<QSslSocket> socket;
  qint64 id = 0;
  int closedAtDoor = 0;  // closes before the handshake in a row
  QElapsedTimer connected;
  while (!stop) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
      socket = std::make_unique<QSslSocket>();
      if (!testsupport::connectEncrypted(*socket, port, 20000, who.address)) {
        ++tally.closedBeforeHandshake;
        if (!pauseAsTheClientDoes(closedAtDoor)) ++tally.serverBusyShown;
        continue;
      }
      closedAtDoor = 0;
      connected.start();
    }
    const std::optional<QCborMap> answer =
        ask(*socket, QCborMap{{QStringLiteral("id"), ++id},
                              {QStringLiteral("op"), QStringLiteral("login")},
                              {QStringLiteral("name"), who.name},
                              {QStringLiteral("password"), who.password}});
    if (!answer) {
      ++tally.closedUnanswered;
      {
        std::lock_guard lock(tally.mutex);
        tally.unanswered << QStringLiteral("%1 at %2 s (%4), %3 ms after its handshake")
                                .arg(who.address)
                                .arg(double(tally.since.elapsed()) / 1000, 0, 'f', 3)
                                .arg(connected.elapsed())
                                .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")));
      }
      socket.reset();
      continue;  // connected again at once
    }
    if (answer->value(QStringLiteral("ok")).toBool()) {
      ++tally.in;
      std::lock_guard lock(tally.mutex);
      keep.push_back(std::move(socket));  // stays logged in, as a till at work does
      return;
    }
    const QCborMap error = answer->value(QStringLiteral("error")).toMap();
    const QString cause = error.value(QStringLiteral("cause")).toString();
    if (who.wrong && cause == QLatin1String(transport::cause::WrongPassword)) {
      ++tally.wrongTold;
      return;
    }
    if (cause == QLatin1String(transport::cause::UnderWay) || cause == QLatin1String(transport::cause::Wait)) {
      ++(cause == QLatin1String(transport::cause::UnderWay) ? tally.turnedBack : tally.waitTold);
      clickAgainInASecond(*socket);
      continue;
    }
    std::lock_guard lock(tally.mutex);
    tally.other << QStringLiteral("%1: %2 (%3)").arg(who.name, error.value(QStringLiteral("message")).toString(), cause);
    ++tally.otherAnswers;
    return;
  }
}

// A flood of wrong passwords: on each connection the names `usernames` lists, one after another with
// a wrong password each, the next try as soon as the last is answered; a connection the server closed
// (five wrong in a row) is opened again at once from the next address. With oneTry each connection
// sends one login and closes when it is answered.
struct PasswordFloodCounts {
  std::atomic<qint64> connections{0};
  std::atomic<qint64> tries{0};
  std::atomic<qint64> wrong{0};
  std::atomic<qint64> waits{0};
  std::atomic<qint64> underWay{0};
  std::atomic<qint64> closed{0};
};

void passwordFlood(quint16 port, const std::vector<QString>& sources, size_t first, size_t step, const std::atomic<bool>& stop,
                   PasswordFloodCounts& counts, bool oneTry = false) {
  QStringList names;
  qint64 id = 0;
  for (size_t at = first; !stop; at += step) {
    QSslSocket socket;
    if (!testsupport::connectEncrypted(socket, port, 10000, sources[at % sources.size()])) {
      QThread::msleep(kReopenMs);
      continue;
    }
    ++counts.connections;
    if (names.isEmpty()) {
      const auto list = ask(socket, QCborMap{{QStringLiteral("id"), ++id}, {QStringLiteral("op"), QStringLiteral("usernames")}});
      if (!list) continue;
      for (const QCborValue& row : list->value(QStringLiteral("rows")).toArray()) names << row.toArray().at(1).toString();
      if (names.isEmpty()) return;
    }
    while (!stop && socket.state() == QAbstractSocket::ConnectedState) {
      const auto answer = ask(socket, QCborMap{{QStringLiteral("id"), ++id},
                                               {QStringLiteral("op"), QStringLiteral("login")},
                                               {QStringLiteral("name"), names.at(int(id % names.size()))},
                                               {QStringLiteral("password"), QStringLiteral("falsch-%1").arg(id)}});
      ++counts.tries;
      if (!answer) {
        ++counts.closed;
        break;
      }
      const QString cause = answer->value(QStringLiteral("error")).toMap().value(QStringLiteral("cause")).toString();
      if (cause == QLatin1String(transport::cause::WrongPassword)) ++counts.wrong;
      else if (cause == QLatin1String(transport::cause::Wait)) ++counts.waits;
      else if (cause == QLatin1String(transport::cause::UnderWay)) ++counts.underWay;
      if (oneTry) break;
    }
  }
}

// What a till's clerk met before getting in, runs of the same answer told once: "closed ×3, 正在验证… ×12".
QString answersMet(const QStringList& answers) {
  QStringList runs;
  for (qsizetype i = 0; i < answers.size();) {
    qsizetype j = i;
    while (j < answers.size() && answers[j] == answers[i]) ++j;
    runs << (j - i > 1 ? QStringLiteral("%1 ×%2").arg(answers[i]).arg(j - i) : answers[i]);
    i = j;
  }
  return runs.join(QStringLiteral(", "));
}

// A till that never logged in from its address (its first login): a raw peer from that address, clicked
// as its clerk and client do until admitted or limitMs from the first click: a login answered anything but
// an admission is clicked again a second later, a connection closed before its handshake is tried again
// as the client does, one closed without answering the login is opened again at once (counted).
TillRound strangerRound(quint16 port, const QString& address, const QString& name, const QString& password,
                        int limitMs = kLoginLimitMs) {
  TillRound r;
  QElapsedTimer t;
  t.start();
  std::unique_ptr<QSslSocket> socket;
  int closedAtDoor = 0;
  qint64 id = 0;
  QStringList answers;
  while (!t.hasExpired(limitMs)) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
      socket = std::make_unique<QSslSocket>();
      if (!testsupport::connectEncrypted(*socket, port, 20000, address)) {
        ++r.closedAtDoor;
        answers << QStringLiteral("closed before its handshake");
        if (!pauseAsTheClientDoes(closedAtDoor)) answers << QStringLiteral("服务器正忙");
        continue;
      }
      closedAtDoor = 0;
      if (r.handshakeMs < 0) r.handshakeMs = double(t.nsecsElapsed()) / 1e6;
    }
    const auto answer = ask(*socket, QCborMap{{QStringLiteral("id"), ++id},
                                              {QStringLiteral("op"), QStringLiteral("login")},
                                              {QStringLiteral("name"), name},
                                              {QStringLiteral("password"), password}});
    if (!answer) {
      ++r.unanswered;
      answers << QStringLiteral("closed without an answer");
      socket.reset();
      continue;
    }
    if (answer->value(QStringLiteral("ok")).toBool()) {
      r.loginMs = double(t.nsecsElapsed()) / 1e6;
      r.admitted = true;
      if (!answers.isEmpty()) r.failure = QStringLiteral("%1: in after %2").arg(address, answersMet(answers));
      return r;
    }
    answers << answer->value(QStringLiteral("error")).toMap().value(QStringLiteral("message")).toString();
    clickAgainInASecond(*socket);
  }
  r.failure = QStringLiteral("%1: not in after %2 s: %3").arg(address).arg(limitMs / 1000).arg(answersMet(answers));
  return r;
}

// The cores the server runs on: "7", "6,7" or "4-7".
std::vector<int> coresOf(const QString& text) {
  std::vector<int> cores;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList ends = part.split(QLatin1Char('-'));
    for (int c = ends.first().toInt(); c <= ends.last().toInt(); ++c) cores.push_back(c);
  }
  if (cores.empty()) cores.push_back(7);
  return cores;
}

// Starts the server on the first of its cores and then lets every thread of it run on all of them (a
// thread started meanwhile takes its starter's cores, so the threads are gone over until none is left).
bool startOn(servertest::ServerProcess& server, const std::vector<int>& cores) {
  if (!server.start()) return false;
  if (cores.size() < 2) return true;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c : cores) CPU_SET(c, &set);
  for (bool widened = true; widened;) {
    widened = false;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(server.pid()));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      cpu_set_t now;
      if (::sched_getaffinity(pid_t(task.toInt()), sizeof now, &now) == 0 && !CPU_EQUAL(&now, &set)) {
        ::sched_setaffinity(pid_t(task.toInt()), sizeof set, &set);
        widened = true;
      }
    }
  }
  return true;
}

// Nearest rank.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const size_t rank = size_t(std::ceil(p * double(v.size())));
  return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("The server program (default: this build's)."),
                                        QStringLiteral("path"), QStringLiteral(SERVER_BINARY));
  const QCommandLineOption coreOption(QStringLiteral("core"),
                                      QStringLiteral("The core the server runs on (default 7), or its cores: 6,7 or 4-7."),
                                      QStringLiteral("n"), QStringLiteral("7"));
  const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each flood (default 60)."),
                                         QStringLiteral("s"), QStringLiteral("60"));
  const QCommandLineOption floodsOption(QStringLiteral("floods"),
                                        QStringLiteral("Which floods, comma-separated (default all): silent, stalled, "
                                                       "handshake, halfframe, few, hello, hellofresh, hellomixed, "
                                                       "passwords, passwords24; none for the storms alone."),
                                        QStringLiteral("list"),
                                        QStringLiteral("silent,stalled,handshake,halfframe,few,hello,hellofresh,hellomixed,"
                                                       "passwords,passwords24"));
  const QCommandLineOption addressesOption(QStringLiteral("addresses"), QStringLiteral("Addresses of each flood (default 1000)."),
                                           QStringLiteral("n"), QStringLiteral("1000"));
  const QCommandLineOption restartsOption(
      QStringLiteral("restarts"),
      QStringLiteral("Floods that restart the server each round, comma-separated (default none): onetry24, onetry4, "
                     "keeptrying24."),
      QStringLiteral("list"), QStringLiteral("none"));
  const QCommandLineOption tillsFromOption(
      QStringLiteral("tills-from"),
      QStringLiteral("Where the tills of --restarts come from: new (a /24 never seen, default) or shop (new addresses "
                     "of the network 127.0.0.1 logs in from)."),
      QStringLiteral("where"), QStringLiteral("new"));
  const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds of each of them (default 15)."),
                                        QStringLiteral("n"), QStringLiteral("15"));
  const QCommandLineOption keepOption(QStringLiteral("keep"), QStringLiteral("Keep the root and the server's log."));
  const QCommandLineOption stormsOption(QStringLiteral("storms"),
                                        QStringLiteral("Which login storms after the floods, comma-separated (default all): "
                                                       "users50, tills50, tills200, oneaddress100; none for none."),
                                        QStringLiteral("list"), QStringLiteral("users50,tills50,tills200"));
  parser.addOptions({serverOption, coreOption, secondsOption, floodsOption, restartsOption, tillsFromOption, roundsOption,
                     addressesOption, keepOption, stormsOption});
  parser.process(app);
  QTextStream out(stdout);
  const int seconds = std::max(6, parser.value(secondsOption).toInt());
  const int addresses = std::clamp(parser.value(addressesOption).toInt(), 1, 250 * 8);

  // This side holds thousands of connections.
  rlimit r{};
  ::getrlimit(RLIMIT_NOFILE, &r);
  r.rlim_cur = r.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &r);

  QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("floodbench-XXXXXX")));
  if (parser.isSet(keepOption)) {
    temp.setAutoRemove(false);
    out << "root and log kept in " << temp.path() << Qt::endl;
  }
  const QString root = temp.filePath(QStringLiteral("root"));
  rootgen::ensureRoot(root);
  {
    // The shipped settings: password rounds, caps and limits as a new root has them.
    QFile ini(QDir(root).filePath(QStringLiteral("server.ini")));
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write("[General]\n");
  }
  const QString logPath = temp.filePath(QStringLiteral("server.log"));
  servertest::ServerProcess server(root);
  server.setProgram(parser.value(serverOption));
  const std::vector<int> cores = coresOf(parser.value(coreOption));
  server.pinToCore(cores.front());
  server.limitDescriptors(1024);
  server.logTo(logPath);
  if (!startOn(server, cores)) {
    out << "server start failed: " << server.output() << Qt::endl;
    return 1;
  }
  quint16 port = server.port();
  {
    auto c = server.connect();
    QCborMap f;
    f.insert(QStringLiteral("name"), kSuper);
    f.insert(QStringLiteral("password"), QString());
    c->request(QStringLiteral("login"), f);
    QCborMap p;
    p.insert(QStringLiteral("userid"), 1);
    p.insert(QStringLiteral("password"), kPassword);
    c->request(QStringLiteral("setpassword"), p);
  }
  out << "floodbench: server " << parser.value(serverOption) << " on cores " << parser.value(coreOption)
      << ", 1024 descriptors, shipped password rounds; " << addresses << " addresses a flood, " << seconds
      << " s each; load " << loadNow() << Qt::endl;

  // What one handshake and one login cost the server, with nothing else going on.
  {
    constexpr int kHandshakes = 40;
    const double before = cpuSeconds(server.pid());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kHandshakes; ++i) {
      transport::ClientConnection c;
      c.connectTo(QStringLiteral("127.0.0.1"), port);
      c.close();
    }
    QThread::msleep(200);
    const double handshakeCpu = (cpuSeconds(server.pid()) - before) / kHandshakes * 1000;
    const double wall = double(t.elapsed()) / kHandshakes;
    const double beforeLogin = cpuSeconds(server.pid());
    const TillRound once = tillRound(port);
    const double loginCpu = (cpuSeconds(server.pid()) - beforeLogin) * 1000 - handshakeCpu;
    out << QStringLiteral("no flood: a connection with its handshake costs the server %1 ms of processor (%2 ms each, one "
                          "after another); a login with the shipped rounds %3 ms (answered in %4 ms, %5)")
               .arg(handshakeCpu, 0, 'f', 2)
               .arg(wall, 0, 'f', 1)
               .arg(loginCpu, 0, 'f', 0)
               .arg(once.loginMs, 0, 'f', 0)
               .arg(once.admitted ? QStringLiteral("admitted") : once.failure)
        << Qt::endl;
    std::vector<double> hs;
    for (int i = 0; i < 5; ++i) {
      const TillRound q = tillRound(port);
      hs.push_back(q.handshakeMs);
    }
    out << QStringLiteral("no flood: the till's handshake %1 to %2 ms; load %3")
               .arg(*std::min_element(hs.begin(), hs.end()), 0, 'f', 1)
               .arg(*std::max_element(hs.begin(), hs.end()), 0, 'f', 1)
               .arg(loadNow())
        << Qt::endl;
  }

  const auto manyOf = [](int n) { return testsupport::loopbackSources(n); };
  QByteArray halfFrame(4, Qt::Uninitialized);
  qToBigEndian<quint32>(100, halfFrame.data());
  halfFrame += QByteArray(10, '\xa1');
  struct Flood {
    QString name;
    QString title;
    bool tls = false;
    std::vector<QString> sources;
    QByteArray bytes;  // sent by each connection (after its handshake, for TLS)
    std::vector<QByteArray> fresh;  // a fresh address for every connection, slot i sending fresh[i % size]
    bool passwords = false;         // logins with wrong passwords
  };
  const QByteArray hello = clientHello();
  const QByteArray stalledHello("\x16\x03\x01\x02\x00\x01", 6);
  std::vector<Flood> floods;
  const QStringList asked = parser.value(floodsOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (const QString& name : asked) {
    if (name == QLatin1String("none")) continue;
    Flood f;
    f.name = name;
    if (name == QLatin1String("silent")) {
      f.title = QStringLiteral("silent");
      f.sources = manyOf(addresses);
    } else if (name == QLatin1String("stalled")) {
      f.title = QStringLiteral("first 6 bytes of a handshake, then stalled");
      f.sources = manyOf(addresses);
      f.bytes = QByteArray("\x16\x03\x01\x02\x00\x01", 6);
    } else if (name == QLatin1String("handshake")) {
      f.title = QStringLiteral("handshake completed, then silent");
      f.tls = true;
      f.sources = manyOf(addresses);
    } else if (name == QLatin1String("halfframe")) {
      f.title = QStringLiteral("handshake completed + half a frame");
      f.tls = true;
      f.bytes = halfFrame;
      f.sources = manyOf(addresses);
    } else if (name == QLatin1String("few")) {
      f.title = QStringLiteral("24 addresses, 1,500 unfinished handshakes");
      // A record that promises a 512-byte client hello, and its first 43 bytes.
      f.bytes = QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + QByteArray(32, '\x5a');
      for (int i = 0; i < 1500; ++i) f.sources.push_back(QStringLiteral("127.0.9.%1").arg(1 + i % 24));
    } else if (name == QLatin1String("hello")) {
      f.title = QStringLiteral("a whole client hello, then nothing");
      f.sources = manyOf(addresses);
      f.bytes = hello;
    } else if (name == QLatin1String("hellofresh")) {
      f.title = QStringLiteral("a whole client hello, then nothing, from a fresh address each time");
      f.fresh = {hello};
    } else if (name == QLatin1String("hellomixed")) {
      f.title = QStringLiteral("a whole client hello or its first 6 bytes, then nothing, from a fresh address each time");
      f.fresh = {hello, stalledHello};
    } else if (name == QLatin1String("passwords")) {
      f.title = QStringLiteral("wrong passwords for the names usernames lists");
      f.passwords = true;
      f.sources = manyOf(addresses);
    } else if (name == QLatin1String("passwords24")) {
      f.title = QStringLiteral("wrong passwords for the names usernames lists, a /24 per address");
      f.passwords = true;
      for (int i = 0; i < addresses; ++i) f.sources.push_back(QStringLiteral("127.%1.%2.1").arg(10 + i / 256).arg(i % 256));
    } else {
      out << "unknown flood " << name << Qt::endl;
      return 2;
    }
    floods.push_back(f);
  }

  for (const Flood& f : floods) {
    std::atomic<bool> stop{false};
    testsupport::FloodCounts counts;
    const QString loadBefore = loadNow();
    const qint64 logBefore = QFileInfo(logPath).size();
    const double cpuBefore = cpuSeconds(server.pid());
    // TLS clients in a few threads: one thread's handshakes would hold the flood below what it asks of the server.
    std::vector<std::unique_ptr<QThread>> pumps;
    PasswordFloodCounts passwordCounts;
    if (f.passwords) {
      for (int t = 0; t < kPasswordThreads; ++t)
        pumps.emplace_back(QThread::create([&, t] {
          passwordFlood(port, f.sources, size_t(t), size_t(kPasswordThreads), stop, passwordCounts);
        }));
    } else if (!f.fresh.empty()) {
      pumps.emplace_back(QThread::create(
          [&] { testsupport::pumpFreshFlood(size_t(addresses), port, f.fresh, kReopenMs, stop, counts); }));
    } else if (f.tls) {
      for (int t = 0; t < kTlsThreads; ++t) {
        std::vector<QString> part;
        for (size_t i = size_t(t); i < f.sources.size(); i += kTlsThreads) part.push_back(f.sources[i]);
        pumps.emplace_back(
            QThread::create([&, part] { testsupport::pumpTlsFlood(part, port, f.bytes, kReopenMs, stop, counts); }));
      }
    } else {
      pumps.emplace_back(QThread::create([&] { testsupport::pumpRawFlood(f.sources, port, f.bytes, kReopenMs, stop, counts); }));
    }
    for (auto& pump : pumps) pump->start();
    QElapsedTimer flood;
    flood.start();
    std::vector<TillRound> rounds;
    std::vector<TillRound> strangers;
    // The first till once the flood has filled the door; then one every 3 s while it lasts. In a flood
    // of passwords each round also has a till log in from an address never seen, its first login.
    for (qint64 next = 2000; next + 3000 <= qint64(seconds) * 1000; next += 3000) {
      while (flood.elapsed() < next) QThread::msleep(10);
      rounds.push_back(tillRound(port));
      if (f.passwords)
        strangers.push_back(strangerRound(port, QStringLiteral("127.0.200.%1").arg(1 + int(strangers.size()) % 250), kSuper, kPassword));
    }
    const double floodSeconds = double(flood.elapsed()) / 1000;
    const double cpu = cpuSeconds(server.pid()) - cpuBefore;
    const QString loadAfter = loadNow();
    stop = true;
    for (auto& pump : pumps) pump->wait();
    QThread::msleep(500);
    std::vector<double> handshakes;
    int answered = 0;
    int admitted = 0;
    QStringList failures;
    double slowestLogin = 0;
    for (const TillRound& round : rounds) {
      if (round.handshakeMs >= 0) handshakes.push_back(round.handshakeMs);
      if (round.loginMs >= 0) ++answered;
      if (round.admitted) ++admitted;
      slowestLogin = std::max(slowestLogin, round.loginMs);
      if (!round.failure.isEmpty()) failures << round.failure;
    }
    QFile log(logPath);
    QByteArray grown;
    if (log.open(QIODevice::ReadOnly)) {
      log.seek(logBefore);
      grown = log.readAll();
    }
    const qint64 opened = counts.opened;
    const qint64 finished = counts.handshakes;
    const qint64 connections = f.passwords ? qint64(passwordCounts.connections) : opened;
    out << "flood " << f.title << ": " << connections << " connections from "
        << (f.fresh.empty() ? qint64(f.sources.size()) : opened) << " addresses ("
        << qint64(double(connections) / floodSeconds) << "/s)";
    if (f.tls) out << ", " << finished << " handshakes done (" << qint64(double(finished) / floodSeconds) << "/s)";
    out << "; server processor " << QString::number(cpu / floodSeconds * 100, 'f', 0) << "%" << Qt::endl;
    out << "  till: handshake p50 " << QString::number(percentile(handshakes, 0.5), 'f', 0) << " ms, p95 "
        << QString::number(percentile(handshakes, 0.95), 'f', 0) << " ms, slowest "
        << QString::number(percentile(handshakes, 1), 'f', 0) << " ms; logins answered " << answered << " of "
        << rounds.size() << ", admitted " << admitted << ", slowest answer " << QString::number(slowestLogin, 'f', 0)
        << " ms; log +" << grown.size() << " bytes; load " << loadBefore << " -> " << loadAfter << Qt::endl;
    out << "  handshakes (ms):";
    for (const TillRound& round : rounds) out << ' ' << QString::number(round.handshakeMs, 'f', 0);
    out << Qt::endl;
    if (f.passwords) {
      std::vector<double> logins;
      for (const TillRound& round : rounds)
        if (round.admitted) logins.push_back(round.loginMs);
      out << "  till that logged in lately: login p50 " << QString::number(percentile(logins, 0.5), 'f', 0) << " ms, p95 "
          << QString::number(percentile(logins, 0.95), 'f', 0) << " ms, slowest " << QString::number(percentile(logins, 1), 'f', 0)
          << " ms (" << logins.size() << " of " << rounds.size() << " in)" << Qt::endl;
      std::vector<double> first;
      for (const TillRound& round : strangers) {
        if (round.admitted) first.push_back(round.loginMs);
        if (!round.failure.isEmpty()) failures << round.failure;
      }
      out << "  till from an address never seen (first login): login p50 " << QString::number(percentile(first, 0.5), 'f', 0)
          << " ms, p95 " << QString::number(percentile(first, 0.95), 'f', 0) << " ms, slowest "
          << QString::number(percentile(first, 1), 'f', 0) << " ms (" << first.size() << " of " << strangers.size() << " in)"
          << Qt::endl;
      out << "  flood: " << passwordCounts.connections << " connections, " << passwordCounts.tries << " logins ("
          << qint64(double(passwordCounts.tries) / floodSeconds) << "/s): " << passwordCounts.wrong << " told wrong, "
          << passwordCounts.waits << " told to wait, " << passwordCounts.underWay << " told others are being checked, "
          << passwordCounts.closed << " closed" << Qt::endl;
    }
    for (const QString& failure : failures) out << "  " << failure << Qt::endl;
    if (f.passwords)
      out << "  log: " << grown.count("login of") << " lines of logins that failed" << Qt::endl;
    else
      for (const QByteArray& line : grown.split('\n'))
        if (line.contains("login")) out << "  log: " << QString::fromUtf8(line) << Qt::endl;
    if (!server.running()) {
      out << "the server ended; its log ends:" << Qt::endl;
      for (const QByteArray& line : grown.trimmed().split('\n').mid(std::max<qsizetype>(0, grown.count('\n') - 3)))
        out << "  " << QString::fromUtf8(line) << Qt::endl;
      return 1;
    }
    // The door empties before the next flood.
    QThread::msleep(3000);
  }

  // Floods of many networks against tills without standing: each round the server restarts (what it keeps
  // in memory gone), the flood comes at once, 50 connections at a time, each from the next of its addresses;
  // 2 s in a till from an address never seen clicks until it is in (its first login after the restart),
  // 12 s in another (a till from a new address mid-flood), each from a /24 of its own never used before.
  struct RestartFlood {
    QString title;
    std::vector<QString> sources;
    bool oneTry = true;
  };
  std::vector<RestartFlood> restartFloods;
  std::vector<QString> networkEach;  // 1,000 addresses, each of a /24 of its own
  for (int i = 0; i < addresses; ++i) networkEach.push_back(QStringLiteral("127.%1.%2.1").arg(10 + i / 256).arg(i % 256));
  for (const QString& name : parser.value(restartsOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (name == QLatin1String("none")) continue;
    if (name == QLatin1String("onetry24")) {
      restartFloods.push_back({QStringLiteral("one wrong password a connection, a /24 per address"), networkEach, true});
    } else if (name == QLatin1String("onetry4")) {
      restartFloods.push_back({QStringLiteral("one wrong password a connection, from four /24s"), manyOf(addresses), true});
    } else if (name == QLatin1String("keeptrying24")) {
      restartFloods.push_back({QStringLiteral("wrong passwords until closed, a /24 per address"), networkEach, false});
    } else {
      out << "unknown flood " << name << Qt::endl;
      return 2;
    }
  }
  const int rounds = std::max(1, parser.value(roundsOption).toInt());
  // The tills' addresses: each of a /24 never seen (127.20.N.1 for the first logins, 127.21.N.1 mid-flood),
  // or with --tills-from shop new addresses of the network the till of 127.0.0.1 logs in from
  // (127.0.0.N+10 and 127.0.0.N+130).
  const bool fromShop = parser.value(tillsFromOption) == QLatin1String("shop");
  int tillNetwork = 0;
  for (const RestartFlood& f : restartFloods) {
    const QString loadBefore = loadNow();
    std::vector<TillRound> firsts;
    std::vector<TillRound> mids;
    PasswordFloodCounts counts;
    double floodSeconds = 0;
    double cpu = 0;
    QStringList notes;
    for (int round = 0; round < rounds; ++round, ++tillNetwork) {
      server.stop();
      if (!startOn(server, cores)) {
        out << "server restart failed: " << server.output() << Qt::endl;
        return 1;
      }
      port = server.port();
      std::atomic<bool> stop{false};
      std::vector<std::unique_ptr<QThread>> pumps;
      for (int t = 0; t < kRestartFloodThreads; ++t)
        pumps.emplace_back(QThread::create([&, t] {
          passwordFlood(port, f.sources, size_t(t), size_t(kRestartFloodThreads), stop, counts, f.oneTry);
        }));
      QElapsedTimer flood;
      flood.start();
      for (auto& pump : pumps) pump->start();
      TillRound first;
      TillRound mid;
      const auto tillAt = [&](qint64 ms, const QString& address, TillRound& result) {
        return std::thread([&flood, &port, ms, address, into = &result] {
          while (flood.elapsed() < ms) QThread::msleep(10);
          *into = strangerRound(port, address, kSuper, kPassword);
        });
      };
      std::thread firstTill = tillAt(2000, fromShop ? QStringLiteral("127.0.0.%1").arg(10 + tillNetwork % 120)
                                                    : QStringLiteral("127.20.%1.1").arg(tillNetwork % 256), first);
      std::thread midTill = tillAt(12000, fromShop ? QStringLiteral("127.0.0.%1").arg(130 + tillNetwork % 120)
                                                   : QStringLiteral("127.21.%1.1").arg(tillNetwork % 256), mid);
      firstTill.join();
      midTill.join();
      floodSeconds += double(flood.elapsed()) / 1000;
      cpu += cpuSeconds(server.pid());
      stop = true;
      for (auto& pump : pumps) pump->wait();
      firsts.push_back(first);
      mids.push_back(mid);
      const auto seen = [](const TillRound& r) {
        return r.admitted ? QStringLiteral("%1 s").arg(r.loginMs / 1000, 0, 'f', 1) : QStringLiteral("out");
      };
      out << "  round " << round + 1 << ": first login " << seen(first) << ", mid-flood " << seen(mid) << "; load "
          << loadNow() << Qt::endl;
      for (const TillRound* r : {&first, &mid})
        if (!r->failure.isEmpty()) notes << r->failure;
      if (!server.running()) {
        out << "the server ended" << Qt::endl;
        return 1;
      }
    }
    out << "flood " << f.title << ", " << kRestartFloodThreads << " connections at once from " << f.sources.size()
        << " addresses, the server restarted each of " << rounds << " rounds: " << counts.connections << " connections, "
        << counts.tries << " logins (" << qint64(double(counts.tries) / floodSeconds) << "/s): " << counts.wrong
        << " told wrong, " << counts.waits << " told to wait, " << counts.underWay << " told others are being checked, "
        << counts.closed << " closed without an answer; server processor " << QString::number(cpu / floodSeconds * 100, 'f', 0)
        << "%; load " << loadBefore << " -> " << loadNow() << Qt::endl;
    for (const auto& [what, tills] : {std::pair{QStringLiteral("first login after the restart"), &firsts},
                                      std::pair{QStringLiteral("from a new address mid-flood"), &mids}}) {
      // A till still out at the login limit (or let in only by a click sent just before it) ranks slowest.
      std::vector<double> times;
      int out60 = 0;
      int unanswered = 0;
      int closedAtDoor = 0;
      for (const TillRound& r : *tills) {
        const bool inTime = r.admitted && r.loginMs <= kLoginLimitMs;
        times.push_back(inTime ? r.loginMs : HUGE_VAL);
        out60 += inTime ? 0 : 1;
        unanswered += r.unanswered;
        closedAtDoor += r.closedAtDoor;
      }
      const auto shown = [](double ms) {
        return std::isinf(ms) ? QStringLiteral("> %1 s").arg(kLoginLimitMs / 1000) : QStringLiteral("%1 s").arg(ms / 1000, 0, 'f', 1);
      };
      out << "  " << what << ": p50 " << shown(percentile(times, 0.5)) << ", p95 " << shown(percentile(times, 0.95))
          << ", slowest " << shown(percentile(times, 1)) << " (of " << tills->size() << "; " << out60 << " still out after "
          << kLoginLimitMs / 1000 << " s); logins closed without an answer " << unanswered
          << ", connections closed before the handshake " << closedAtDoor << Qt::endl;
    }
    for (const QString& note : notes) out << "  " << note << Qt::endl;
  }

  const QStringList storms = parser.value(stormsOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
  if (storms.isEmpty() || storms == QStringList{QStringLiteral("none")}) return 0;
  // Users for the storm of many names, each with a password at the shipped rounds.
  constexpr int kUsers = 50;
  {
    auto admin = server.connect();
    QCborMap f;
    f.insert(QStringLiteral("name"), kSuper);
    f.insert(QStringLiteral("password"), kPassword);
    // A server whose flood of passwords left the name waiting: the wait it names, then again.
    for (int tries = 0;; ++tries) {
      try {
        admin->request(QStringLiteral("login"), f);
        break;
      } catch (const transport::ServerError& e) {
        if (e.cause() != QLatin1String(transport::cause::Wait) || tries >= 10) throw;
        QThread::msleep(31000);
      }
    }
    for (int i = 0; i < kUsers; ++i)
      admin->call(QStringLiteral("writeuserinfo"), {QStringLiteral("添加"), QStringLiteral("%1|收银%1").arg(100 + i)});
    const transport::OpenResult users = admin->open(1, QStringLiteral("SELECT id, name FROM userinfo WHERE name LIKE '收银%'"));
    for (const QVariantList& row : users.rows) {
      QCborMap p;
      p.insert(QStringLiteral("userid"), row.value(0).toLongLong());
      p.insert(QStringLiteral("password"), QString(kPassword + row.value(1).toString()));
      admin->request(QStringLiteral("setpassword"), p);
    }
  }
  for (const QString& storm : storms) {
    std::vector<StormClient> clients;
    if (storm == QLatin1String("users50")) {
      for (int i = 0; i < kUsers; ++i) {
        const QString name = QStringLiteral("收银%1").arg(100 + i);
        clients.push_back({QStringLiteral("127.0.20.%1").arg(1 + i), name, QString(kPassword + name), false});
      }
    } else if (storm == QLatin1String("tills50") || storm == QLatin1String("tills200")) {
      const int n = storm == QLatin1String("tills50") ? 50 : 200;
      // One name from the tills of a chain, each from its own address; every 25th types a wrong password.
      for (int i = 0; i < n; ++i)
        clients.push_back({QStringLiteral("127.0.%1.%2").arg(21 + i / 250).arg(1 + i % 250), kSuper,
                           i % 25 == 7 ? QStringLiteral("falsch") : kPassword, i % 25 == 7});
    } else if (storm == QLatin1String("oneaddress100")) {
      // The tills of a shop behind one address (a router's), one name, every password right.
      for (int i = 0; i < 100; ++i) clients.push_back({QStringLiteral("127.0.30.1"), kSuper, kPassword, false});
    } else {
      out << "unknown storm " << storm << Qt::endl;
      return 2;
    }
    StormTally tally;
    std::vector<std::unique_ptr<QSslSocket>> keep;
    std::atomic<bool> stop{false};
    const QString loadBefore = loadNow();
    const double cpuBefore = cpuSeconds(server.pid());
    QElapsedTimer t;
    t.start();
    tally.since.start();
    std::vector<std::thread> threads;
    for (const StormClient& who : clients) threads.emplace_back([&, who] { stormClient(port, who, tally, keep, stop); });
    const int wrong = int(std::count_if(clients.begin(), clients.end(), [](const StormClient& c) { return c.wrong; }));
    const int right = int(clients.size()) - wrong;
    // Bounded: a storm that has not settled in three minutes is reported as it stands.
    while (tally.in + tally.wrongTold + tally.otherAnswers < int(clients.size()) && !t.hasExpired(180000)) QThread::msleep(50);
    const double seconds = double(t.elapsed()) / 1000;
    stop = true;
    for (std::thread& thread : threads) thread.join();
    out << "storm " << storm << ": " << tally.in << " of " << right << " right passwords in, " << tally.wrongTold << " of "
        << wrong << " wrong ones told so, in " << QString::number(seconds, 'f', 1) << " s; told others are being checked "
        << tally.turnedBack << " times, to wait " << tally.waitTold << "; closed without an answer " << tally.closedUnanswered
        << ", before the handshake " << tally.closedBeforeHandshake << " (the client's retries spent, \"服务器正忙\" "
        << tally.serverBusyShown << " times); server processor " << QString::number((cpuSeconds(server.pid()) - cpuBefore) / seconds * 100, 'f', 0)
        << "%; load " << loadBefore << " -> " << loadNow() << Qt::endl;
    for (const QString& line : tally.other) out << "  " << line << Qt::endl;
    for (const QString& line : tally.unanswered) out << "  closed without an answer: " << line << Qt::endl;
    keep.clear();
    QThread::msleep(2000);
  }
  return 0;
}
