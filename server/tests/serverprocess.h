// The server program as a child process on a root of the test's, on a free loopback port, and the
// ways a test ends it: a clean stop or SIGKILL.
#pragma once

#include "platform/transport/client.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <csignal>
#include <memory>

#include <sched.h>
#include <sys/resource.h>
#include <sys/types.h>

namespace servertest {

class ServerProcess {
 public:
  explicit ServerProcess(QString root) : root_(std::move(root)) {}
  ~ServerProcess() { kill(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The program starts with this many descriptors at most, soft and hard (as under ulimit -n).
  void limitDescriptors(rlim_t most) { descriptorLimit_ = most; }
  // The program's log (its error output) goes to this file, appended, rather than to the test's.
  void logTo(const QString& path) { logPath_ = path; }
  // Another build of the program (a benchmark's earlier one), and the one core it may run on.
  void setProgram(const QString& path) { program_ = path; }
  void pinToCore(int core) { core_ = core; }

  // Starts the program and waits for its "listening on 127.0.0.1:PORT" line. False when it ended or
  // never said so.
  bool start() {
    output_.clear();
    // A root of its own gets passwords hashed at a low count; other settings keep their defaults.
    const QString ini = QDir(root_).filePath(QStringLiteral("server.ini"));
    if (!QFileInfo::exists(ini)) {
      QDir().mkpath(root_);
      QFile f(ini);
      if (f.open(QIODevice::WriteOnly)) f.write("[General]\npassword-iterations=1000\n");
    }
    port_ = 0;
    process_ = std::make_unique<QProcess>();
    // The log goes to the test's own stderr, so no pipe fills up while the test does not read it.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!logPath_.isEmpty()) {
      process_->setProcessChannelMode(QProcess::SeparateChannels);
      process_->setStandardErrorFile(logPath_, QIODevice::Append);
    }
    process_->setChildProcessModifier([most = descriptorLimit_, core = core_] {
      if (most) {
        const rlimit r{most, most};
        ::setrlimit(RLIMIT_NOFILE, &r);
      }
      if (core >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        ::sched_setaffinity(0, sizeof one, &one);
      }
    });
    process_->start(program_, {QStringLiteral("--root"), root_, QStringLiteral("--no-window"),
                                                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                                    QStringLiteral("--port"), QStringLiteral("0")});
    if (!process_->waitForStarted(10000)) return false;
    static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    while (process_->waitForReadyRead(30000)) {
      output_ += QString::fromUtf8(process_->readAll());
      if (const auto m = listening.match(output_); m.hasMatch()) {
        port_ = quint16(m.captured(1).toUInt());
        return true;
      }
    }
    output_ += QString::fromUtf8(process_->readAll());
    return false;
  }

  bool running() const {
    if (!process_ || process_->state() != QProcess::Running) return false;
    // Without an event loop QProcess hears of the end late: until then the ended program is a zombie.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 || text.mid(end + 2, 1) != "Z";
  }
  quint16 port() const { return port_; }
  pid_t pid() const { return process_ ? pid_t(process_->processId()) : 0; }
  // What the program printed on stdout so far.
  QString output() {
    if (process_) output_ += QString::fromUtf8(process_->readAll());
    return output_;
  }

  // SIGKILL, then waits for the end. Safe to call when it has already ended.
  void kill() {
    if (!running()) return;
    ::kill(pid(), SIGKILL);
    process_->waitForFinished(30000);
  }
  // SIGTERM: the program's own orderly stop. True when it ended with status 0.
  bool stop() {
    if (!running()) return false;
    ::kill(pid(), SIGTERM);
    return process_->waitForFinished(30000) && process_->exitStatus() == QProcess::NormalExit &&
           process_->exitCode() == 0;
  }

  std::unique_ptr<transport::ClientConnection> connect() const {
    auto c = std::make_unique<transport::ClientConnection>();
    c->connectTo(QStringLiteral("127.0.0.1"), port_);
    return c;
  }
  // A connection logged in as name and told the business date.
  std::unique_ptr<transport::ClientConnection> session(const QString& name, const QString& password,
                                                       const QString& workDate) const {
    auto c = connect();
    QCborMap f;
    f.insert(QStringLiteral("name"), name);
    f.insert(QStringLiteral("password"), password);
    c->request(QStringLiteral("login"), f);
    c->call(QStringLiteral("setparam"), {name + QLatin1Char('|') + workDate});
    return c;
  }

 private:
  QString root_;
  QString program_ = QStringLiteral(SERVER_BINARY);
  int core_ = -1;
  std::unique_ptr<QProcess> process_;
  QString output_;
  quint16 port_ = 0;
  rlim_t descriptorLimit_ = 0;
  QString logPath_;
};

}  // namespace servertest
