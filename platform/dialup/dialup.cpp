/*
 * Lists, dials and hangs up connections through interchangeable backends that answer by event
 * callbacks; a callback left unset is skipped. makeDialUp picks the backend, and the caller then
 * sets entry and events before it dials. The ppp backend keeps no record of its links: it reads
 * the running processes and the network interfaces afresh each time, and runs pon and poff to
 * change them. Its work happens on the calling thread, so dial returns only once the outcome has
 * been reported.
 */
#include "dialup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

namespace dialup {

void NoDialUp::createEntry() { raiseError(0, kNoDialUp); }
void NoDialUp::editEntry() { raiseError(0, kNoDialUp); }
void NoDialUp::deleteEntry() { raiseError(0, kNoDialUp); }
void NoDialUp::reloadEntries() { entries.clear(); }
void NoDialUp::dial() { raiseNotConnected(0, kNoDialUp); }

namespace {

QString findProgram(const QString& given, const QString& name) {
  // A configured path that is not executable gives an empty result and no lookup by name, so a
  // wrong setting shows as a missing program.
  if (!given.isEmpty()) return QFileInfo(given).isExecutable() ? given : QString();
  const QString found = QStandardPaths::findExecutable(name);
  if (!found.isEmpty()) return found;
  return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
}

// A peer file the administrator keeps: not hidden, no editor's or package manager's leftover, and
// nothing pon could read as an option.
bool isPeerName(const QString& name) {
  return !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('-')) && !name.contains(QLatin1Char('~')) &&
         !name.contains(QStringLiteral(".dpkg-")) && !name.endsWith(QStringLiteral(".bak"));
}

// Applies to the start and to the finish separately, so one run can block for about twice this
// long.
constexpr int kProgramLimitMs = 30000;

}  // namespace

// Both programs are looked up once, here. One that is not found stays empty, and run() reports
// that when it is needed.
PppDialUp::PppDialUp(PppSettings settings) : s_(std::move(settings)) {
  s_.pon = findProgram(s_.pon, QStringLiteral("pon"));
  s_.poff = findProgram(s_.poff, QStringLiteral("poff"));
}

bool PppDialUp::available(const PppSettings& settings) { return !findProgram(settings.pon, QStringLiteral("pon")).isEmpty(); }

// The peers and their secrets belong to the administrator.
void PppDialUp::createEntry() { raiseError(0, kAdministratorsPeers); }
void PppDialUp::editEntry() { raiseError(0, kAdministratorsPeers); }
void PppDialUp::deleteEntry() { raiseError(0, kAdministratorsPeers); }

// Blanking leaves the peer's own secrets in use; a value would have to go into the administrator's
// secrets files.
void PppDialUp::setUserName(const QString& name) {
  if (!name.isEmpty()) raiseError(0, kAdministratorsPeers);
}
void PppDialUp::setPassword(const QString& password) {
  if (!password.isEmpty()) raiseError(0, kAdministratorsPeers);
}

void PppDialUp::reloadEntries() {
  entries.clear();
  const QDir peers(s_.peersFolder);
  for (const QString& name : peers.entryList(QDir::Files | QDir::Readable, QDir::Name))
    if (isPeerName(name)) entries << name;
}

QStringList PppDialUp::runningLinks() const {
  QStringList links;
  const QDir proc(s_.procFolder);
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    // Only the numeric folders of /proc are processes.
    pid.toLongLong(&number);
    if (!number) continue;
    QFile f(proc.filePath(pid + QStringLiteral("/cmdline")));
    // A process may end between the listing and this open; it is then skipped.
    if (!f.open(QIODevice::ReadOnly)) continue;
    // The arguments are separated by NUL bytes: "pppd\0call\0isp\0" splits into pppd, call, isp
    // and an empty last piece. That last piece is why an empty peer name is tested for below.
    const QList<QByteArray> args = f.readAll().split('\0');
    if (args.isEmpty() || QFileInfo(QString::fromLocal8Bit(args.first())).fileName() != QLatin1String("pppd")) continue;
    for (int i = 1; i + 1 < args.size(); ++i)
      if (args[i] == "call") {
        const QString peer = QString::fromLocal8Bit(args[i + 1]);
        if (!peer.isEmpty() && !links.contains(peer)) links << peer;
        break;
      }
  }
  links.sort();
  return links;
}

void PppDialUp::getActiveConnections() {
  // Walks a list taken beforehand, so a handler may hang links up during the walk. The handle is
  // the peer's name, which is what hangUp looks for and poff takes.
  for (const QString& link : runningLinks())
    if (events.activeConnection)
      events.activeConnection({.handle = link, .deviceName = QStringLiteral("pppd"), .deviceType = QStringLiteral("ppp"),
                               .entry = link, .status = QStringLiteral("connected")});
}

// Blocks until the program ends or its time is up. code is nonzero only when the program itself
// exited with a failure code; a missing program, a failed start and a timeout leave it 0 and
// differ only in why.
bool PppDialUp::run(const QString& program, const QString& argument, QString* why, int* code) const {
  *code = 0;
  if (program.isEmpty()) {
    *why = kNoDialUp;
    return false;
  }
  QProcess p;
  p.setProgram(program);
  p.setArguments({argument});
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start();
  if (!p.waitForStarted(kProgramLimitMs)) {
    *why = p.errorString();
    return false;
  }
  if (!p.waitForFinished(kProgramLimitMs)) {
    p.kill();
    // Gives the killed process a moment to be collected before QProcess is destroyed.
    p.waitForFinished(1000);
    *why = QFileInfo(program).fileName() + QStringLiteral(" 没有按时结束。");
    return false;
  }
  const QString output = QString::fromLocal8Bit(p.readAll()).trimmed();
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    *code = p.exitCode();
    *why = output.isEmpty() ? QFileInfo(program).fileName() + QStringLiteral(" 退出码 ") + QString::number(p.exitCode())
                            : output;
    return false;
  }
  return true;
}

void PppDialUp::hangUp(const QString& handle) {
  // Only the links this computer's pppd runs: never a name that is not one of them.
  if (!runningLinks().contains(handle)) return;
  QString why;
  int code = 0;
  if (!run(s_.poff, handle, &why, &code)) raiseError(code, why);
}

QStringList PppDialUp::upInterfaces() const {
  QStringList up;
  const QDir net(s_.netFolder);
  for (const QString& name : net.entryList({QStringLiteral("ppp*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    QFile f(net.filePath(name + QStringLiteral("/flags")));
    if (!f.open(QIODevice::ReadOnly)) continue;
    bool ok = false;
    // The file holds hexadecimal text such as 0x1091, and base 16 accepts the prefix. Its lowest
    // bit is set there, so that interface counts as up.
    const uint flags = QString::fromLatin1(f.readAll()).trimmed().toUInt(&ok, 16);
    if (ok && (flags & 0x1)) up << name;  // IFF_UP
  }
  return up;
}

void PppDialUp::dial() {
  // The entry becomes the argument of pon, so a name that reloadEntries would not list, or one
  // with a path in it, is refused before dialing is announced.
  if (entry.isEmpty() || !isPeerName(entry) || entry.contains(QLatin1Char('/'))) {
    raiseNotConnected(0, kNoDialUp);
    return;
  }
  // Must be taken before pon runs, since the wait below looks for a name not in this list. With
  // ppp0 up already, only another one such as ppp1 counts as the new line; taken later, the list
  // could already hold the new link and the dial would time out.
  const QStringList before = upInterfaces();
  if (events.dialing) events.dialing();
  QString why;
  int code = 0;
  if (!run(s_.pon, entry, &why, &code)) {
    raiseNotConnected(code, why);
    return;
  }
  // pon returns once pppd is started; the line is up when a new ppp interface is.
  QDeadlineTimer limit(s_.dialLimitMs);
  for (;;) {
    // Looked at before the limit is tested, so a link that came up during the last sleep still
    // counts, and even a limit of 0 gets one look.
    for (const QString& name : upInterfaces())
      if (!before.contains(name)) {
        if (events.connect) events.connect();
        return;
      }
    if (limit.hasExpired()) break;
    if (s_.whileWaiting) s_.whileWaiting();
    // At least 1 ms, so a poll time of 0 does not spin and a negative one does not turn into a
    // huge unsigned sleep.
    QThread::msleep(std::max(1, s_.pollMs));
  }
  // The half-open link is dropped before the failure is told.
  QString ignored;
  run(s_.poff, entry, &ignored, &code);
  // Rounds up to whole seconds: 60000 ms reads 60, 1500 ms reads 2.
  raiseNotConnected(0, QStringLiteral("线路在 %1 秒内没有接通。").arg((s_.dialLimitMs + 999) / 1000));
}

void FakeDialUp::createEntry() {
  log << QStringLiteral("create");
  // Only the phonebook grows; entries shows the new name after the next reloadEntries. A name
  // already there is not added twice.
  if (!createdEntry.isEmpty() && !phonebook.contains(createdEntry)) phonebook << createdEntry;
}

void FakeDialUp::deleteEntry() {
  log << QStringLiteral("delete ") + entry;
  phonebook.removeAll(entry);
}

void FakeDialUp::getActiveConnections() {
  const QList<Line> lines = active;  // a handler hangs up while we go
  for (const Line& l : lines)
    if (events.activeConnection)
      events.activeConnection({.handle = l.handle, .deviceName = QStringLiteral("modem"), .deviceType = QStringLiteral("modem"),
                               .entry = l.entry, .status = QStringLiteral("connected")});
}

void FakeDialUp::hangUp(const QString& handle) {
  log << QStringLiteral("hangup ") + handle;
  // An unknown handle is logged too, but removes nothing.
  active.removeIf([&](const Line& l) { return l.handle == handle; });
}

void FakeDialUp::dial() {
  log << QStringLiteral("dial ") + entry;
  if (events.dialing) events.dialing();
  if (!dialSucceeds) {
    raiseNotConnected(dialErrorCode, dialError);
    return;
  }
  // Added before connect is raised, so a handler that asks for the active connections already
  // finds this line. Dialing "isp" gives the handle "line-isp".
  active.append({.handle = QStringLiteral("line-") + entry, .entry = entry});
  if (events.connect) events.connect();
}

namespace {

std::mutex factoryMutex;
// Built at its first use; callers hold factoryMutex while they touch the result.
Factory& factory() {
  static Factory f;
  return f;
}

}  // namespace

std::unique_ptr<DialUp> makeDialUp() {
  {
    std::lock_guard lock(factoryMutex);
    // Runs with the mutex held, so a factory must not call makeDialUp or setFactory itself. Its
    // result is returned as it is, with no fallback to the backends below.
    if (factory()) return factory()();
  }
  if (PppDialUp::available()) {
    auto ppp = std::make_unique<PppDialUp>();
    ppp->reloadEntries();
    const bool any = !ppp->entries.isEmpty();
    ppp->entries.clear();  // the list fills on the first drop-down
    if (any) return ppp;
  }
  return std::make_unique<NoDialUp>();
}

void setFactory(Factory f) {
  std::lock_guard lock(factoryMutex);
  factory() = std::move(f);
}

}  // namespace dialup
