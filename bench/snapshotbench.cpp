// snapshotbench [--size large|small] [--runs R] [--root DIR] [--fresh-clients K]: a database snapshot
// of the demo shop made by the server and downloaded over loopback in chunks, beside a plain copy of
// the same file; then K client processes of their own each download one from the running server.
// Prints figures; never fails on a time.
#include "benchsupport.h"

#include "platform/transport/client.h"
#include "platform/transport/filetransfer.h"
#include "server/admin/methods.h"
#include "server/host/fileops.h"
#include "server/testing/inprocessserver.h"

#include <QCborMap>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QTextStream out(stdout);

double mbPerSecond(qint64 bytes, double ms) { return ms > 0 ? bytes / 1048576.0 / (ms / 1000.0) : 0; }

// Processor time of every thread of this process (the server's and the client's), in ms.
double processorMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Page faults of this process so far: a buffer's fresh pages, each paid for once.
double pageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_minflt);
}

// What the runs measured, in ms; the medians and the fastest are printed.
struct Figures {
  std::vector<double> snapshotMs, downloadMs, receivedMs, copyMs, syncedCopyMs, downloadCpuMs, copyCpuMs, downloadFaults;
  qint64 size = 0;
};

// Answers the copy's median, which the fresh clients are set against.
double printFigures(Figures& f, int runs, const QString& root) {
  auto& [snapshotMs, downloadMs, receivedMs, copyMs, syncedCopyMs, downloadCpuMs, copyCpuMs, downloadFaults, size] = f;
  // Taken before the medians sort the runs.
  const double firstDownload = downloadMs.front(), firstCopy = copyMs.front(), firstFaults = downloadFaults.front();
  std::vector<double> laterFaults(downloadFaults.begin() + 1, downloadFaults.end());
  out << "account set " << QFileInfo(QDir(root).filePath("data/darevar.gdb")).size() << " bytes, snapshot " << size
      << " bytes, " << runs << " runs (medians)" << Qt::endl;
  const double snapMed = bench::median(snapshotMs), downMed = bench::median(downloadMs), copyMed = bench::median(copyMs);
  const double receivedMed = bench::median(receivedMs), syncedMed = bench::median(syncedCopyMs);
  out << QStringLiteral("snapshot made (copy, checks, SHA-256): %1 ms").arg(snapMed, 0, 'f', 1) << Qt::endl;
  out << QStringLiteral("download over loopback (1 MiB pieces asked ahead, SHA-256 checked, written with fsync): %1 ms, %2 MB/s; the last piece received after %3 ms")
             .arg(downMed, 0, 'f', 1)
             .arg(mbPerSecond(size, downMed), 0, 'f', 0)
             .arg(receivedMed, 0, 'f', 1)
      << Qt::endl;
  out << QStringLiteral("plain file copy (QFile::copy, which syncs before naming it): %1 ms, %2 MB/s").arg(copyMed, 0, 'f', 1).arg(mbPerSecond(size, copyMed), 0, 'f', 0)
      << Qt::endl;
  out << QStringLiteral("the same copy with one more fsync: %1 ms").arg(syncedMed, 0, 'f', 1) << Qt::endl;
  out << QStringLiteral("download / copy: %1; received / copy: %2; download / copy with fsync: %3")
             .arg(copyMed > 0 ? downMed / copyMed : 0, 0, 'f', 2)
             .arg(copyMed > 0 ? receivedMed / copyMed : 0, 0, 'f', 2)
             .arg(syncedMed > 0 ? downMed / syncedMed : 0, 0, 'f', 2)
      << Qt::endl;
  out << QStringLiteral("processor time (both ends, every thread): download %1 ms, copy %2 ms")
             .arg(bench::median(downloadCpuMs), 0, 'f', 1)
             .arg(bench::median(copyCpuMs), 0, 'f', 1)
      << Qt::endl;
  // On a machine shared with other work the fastest run of each says more than the median.
  const double downMin = *std::min_element(downloadMs.begin(), downloadMs.end());
  const double copyMin = *std::min_element(copyMs.begin(), copyMs.end());
  out << QStringLiteral("fastest runs: download %1 ms, copy %2 ms, download / copy %3")
             .arg(downMin, 0, 'f', 1)
             .arg(copyMin, 0, 'f', 1)
             .arg(copyMin > 0 ? downMin / copyMin : 0, 0, 'f', 2)
      << Qt::endl;
  // The first download of a process also pays for its buffers' fresh pages, as a user's first one does
  // (here the server's as well as the client's).
  out << QStringLiteral("first run: download %1 ms, copy %2 ms, download / copy %3; page faults (both ends) %4, later runs %5 (median)")
             .arg(firstDownload, 0, 'f', 1)
             .arg(firstCopy, 0, 'f', 1)
             .arg(firstCopy > 0 ? firstDownload / firstCopy : 0, 0, 'f', 2)
             .arg(firstFaults, 0, 'f', 0)
             .arg(laterFaults.empty() ? 0.0 : bench::median(laterFaults), 0, 'f', 0)
      << Qt::endl;
  return copyMed;
}

// The client's side alone, in a process of its own, as a user's client backs up: a snapshot (a
// snapshot is the session's own) and its download, whose time and page faults are printed as
// "<ms> <faults>".
int freshClient(quint16 port, const QString& local) {
  transport::ClientConnection c;
  try {
    c.connectTo(QStringLiteral("127.0.0.1"), port);
    const transport::RemoteFile snap = transport::databaseSnapshot(c);
    const double faults = pageFaults();
    QElapsedTimer t;
    t.start();
    transport::downloadFile(c, QStringLiteral("backup"), snap.name, local, {}, snap.sha256);
    const double ms = t.nsecsElapsed() / 1e6;
    const double faulted = pageFaults() - faults;
    transport::removeFile(c, QStringLiteral("backup"), snap.name);
    out << ms << ' ' << faulted << Qt::endl;
    return 0;
  } catch (const std::exception& e) {
    out << "snapshotbench: " << e.what() << Qt::endl;
    return 1;
  }
}

// A shop's first backup of the day: a client started for it, the server running since the morning.
void freshClients(int count, quint16 port, const QString& local, double copyMs) {
  std::vector<double> ms, faults;
  for (int i = 0; i < count; ++i) {
    QFile::remove(local);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--client-of", QString::number(port), "--to", local});
    const bool ended = child.waitForFinished(120000);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (!ended || child.exitCode() != 0 || figures.size() != 2) {
      out << "a fresh client failed: " << figures.join(' ') << child.readAllStandardError() << Qt::endl;
      return;
    }
    ms.push_back(figures[0].toDouble());
    faults.push_back(figures[1].toDouble());
  }
  if (ms.empty()) return;
  QStringList each;
  for (double m : ms) each << QString::number(m, 'f', 1);
  const double med = bench::median(ms);
  out << QStringLiteral("a client process's first download from the running server (%1 processes): %2 ms; median %3 ms, "
                        "%4 × the copy's median; the client's page faults %5 (median)")
             .arg(count)
             .arg(each.join(QStringLiteral(", ")))
             .arg(med, 0, 'f', 1)
             .arg(copyMs > 0 ? med / copyMs : 0, 0, 'f', 2)
             .arg(bench::median(faults), 0, 'f', 0)
      << Qt::endl;
}

}  // namespace

int main(int argc, char** argv) {
  transport::keepTransferBuffers();  // as the server and the client do
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"size", "Demo size: small or large.", "size", "large"});
  parser.addOption({"runs", "Timed runs.", "n", "5"});
  parser.addOption({"root", "An existing root to use as it is (else a demo shop is made).", "dir"});
  parser.addOption({"fresh-clients", "Client processes started after the runs, one download each.", "k", "3"});
  // The fresh client's own options (this program started again by itself).
  parser.addOption({"client-of", "Back up once from the server at this loopback port.", "port"});
  parser.addOption({"to", "Where the download goes.", "path"});
  parser.process(app);
  if (parser.isSet("client-of"))
    return freshClient(quint16(parser.value("client-of").toUInt()), parser.value("to"));
  const int runs = std::max(1, parser.value("runs").toInt());

  QTemporaryDir scratch;
  QString root = parser.value("root");
  try {
    if (root.isEmpty()) {
      root = QDir(scratch.path()).filePath("root");
      QElapsedTimer t;
      t.start();
      bench::makeSalesRoot(root, parser.value("size"), QStringLiteral("2024-01-01"));
      out << "demo shop " << parser.value("size") << " made in " << t.elapsed() / 1000.0 << " s" << Qt::endl;
    }
  } catch (const std::exception& e) {
    out << "snapshotbench: " << e.what() << Qt::endl;
    return 1;
  }
  admin::registerMethods();
  host::registerFolderOps();
  servertest::InProcessServer server(root, servertest::superUserOn(QStringLiteral("2024-01-01")));
  if (!server.ready()) {
    out << "snapshotbench: " << server.started.message << Qt::endl;
    return 1;
  }
  auto c = server.connect();
  const QString local = QDir(scratch.path()).filePath("snapshot.gdb");
  const QString copied = QDir(scratch.path()).filePath("copied.gdb");
  Figures figures;
  auto& [snapshotMs, downloadMs, receivedMs, copyMs, syncedCopyMs, downloadCpuMs, copyCpuMs, downloadFaults, size] = figures;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    const transport::RemoteFile snap = transport::databaseSnapshot(*c);
    snapshotMs.push_back(t.nsecsElapsed() / 1e6);
    size = snap.size;
    // As for the copy below, the file of the previous run is gone before the clock starts.
    QFile::remove(local);
    const double faults = pageFaults();
    t.restart();
    double cpu = processorMs();
    double received = 0;
    transport::downloadFile(*c, QStringLiteral("backup"), snap.name, local,
                            [&](qint64 done, qint64 total) {
                              if (done == total) received = t.nsecsElapsed() / 1e6;
                            },
                            snap.sha256);
    downloadMs.push_back(t.nsecsElapsed() / 1e6);
    downloadCpuMs.push_back(processorMs() - cpu);
    downloadFaults.push_back(pageFaults() - faults);
    receivedMs.push_back(received);
    // The same bytes copied by the file system, from the server's folder into the same target folder.
    const QString source = QDir(QDir(root).filePath("backup")).filePath(snap.name);
    QFile::remove(copied);
    t.restart();
    cpu = processorMs();
    QFile::copy(source, copied);
    copyMs.push_back(t.nsecsElapsed() / 1e6);
    copyCpuMs.push_back(processorMs() - cpu);
    // QFile::copy syncs its copy to the disk before naming it, as the download does: one more fsync
    // after it shows that little is left to write.
    QFile::remove(copied);
    t.restart();
    QFile::copy(source, copied);
    {
      QFile f(copied);
      if (f.open(QIODevice::ReadWrite)) ::fsync(f.handle());
    }
    syncedCopyMs.push_back(t.nsecsElapsed() / 1e6);
    transport::removeFile(*c, QStringLiteral("backup"), snap.name);
  }
  const double copyMed = printFigures(figures, runs, root);
  freshClients(std::max(0, parser.value("fresh-clients").toInt()), server.port(), local, copyMed);
  return 0;
}
