// Packs a large file into an archive and restores it, each in a child process of its own, and prints
// the wall time and the peak resident memory of each. The child starts as a copy of this small
// process, so the figure "of its own" takes off what an idle child already holds.
#include "platform/archive/archive.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace {

struct Run {
  bool ok = false;
  double seconds = 0;
  // Peak resident set from the child's rusage; Linux gives ru_maxrss in KiB.
  long peakKiB = 0;
};

// Runs the work in a child process; its peak memory is the child's alone.
Run inChild(const std::function<bool()>& work) {
  // Empties the stdio buffer before the fork: the child gets a copy of whatever is still in it,
  // and flushing that copy would print the text twice.
  std::fflush(stdout);
  QElapsedTimer clock;
  clock.start();
  const pid_t pid = fork();
  // The result travels only as the exit code, 0 for true. _exit skips destructors and exit
  // handlers, so the child's copy of main's QTemporaryDir does not delete the folder the parent
  // still uses.
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest peak of all
  // children waited for so far, so a heavy pack would hide the figure of a lighter restore.
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = double(clock.nsecsElapsed()) / 1e9;
  // A child killed by a signal has no exit code, so it counts as failed.
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peakKiB = usage.ru_maxrss;
  return run;
}

// Half random blocks, half table-like text rows: a database file compresses about this well.
bool makeFile(const QString& path, qint64 bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // The fixed seed gives the same bytes on each run, which keeps times and archive sizes
  // comparable.
  QRandomGenerator random(42);
  QByteArray block(64 * 1024, Qt::Uninitialized);
  // Even blocks are random, odd ones text. The default 200 MB takes 3052 blocks, the last cut to
  // 49,664 bytes.
  for (qint64 written = 0, n = 0; written < bytes; ++n) {
    if (n % 2 == 0) {
      // fillRange counts 32-bit words, hence 65536 / 4 = 16384. It needs the block at its full
      // size, which the resize in the text branch restores.
      random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    } else {
      block.clear();
      for (int row = 0; block.size() < 64 * 1024; ++row)
        block += "|" + QByteArray::number(n * 1000 + row) + "|客户" + QByteArray::number(row % 97) + "|2026-12-14|";
      block.resize(64 * 1024);
    }
    const qint64 part = qMin<qint64>(block.size(), bytes - written);
    if (file.write(block.constData(), part) != part) return false;
    written += part;
  }
  // Pushes out what QFile still buffers, so that a late write error is reported too.
  return file.flush();
}

bool sameFiles(const QString& a, const QString& b) {
  QFile left(a), right(b);
  if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) || left.size() != right.size()) return false;
  // The sizes are equal by now, so the end of the left file is the end of both. Reading 1 MiB at a
  // time keeps large files out of memory.
  while (!left.atEnd())
    if (left.read(1 << 20) != right.read(1 << 20)) return false;
  return true;
}

void print(const char* what, const Run& run, long baseKiB, qint64 bytes) {
  std::printf("%-8s %s  %7.2f s  %7.1f MB/s  peak %6.1f MiB (of its own %5.1f MiB)\n", what, run.ok ? "ok    " : "FAILED",
              run.seconds, double(bytes) / 1e6 / run.seconds, double(run.peakKiB) / 1024.0,
              double(run.peakKiB - baseKiB) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"size-mb", "Size of the file in MB (10^6 bytes).", "MB", "200"});
  parser.addOption({"dir", "Folder for the file, the archive and the restore (a temporary folder by default).", "DIR"});
  parser.addOption({"volume", "Volume size in bytes (0: one file).", "BYTES", "0"});
  parser.process(app);

  QTemporaryDir temporary;
  const QString dir = parser.isSet("dir") ? parser.value("dir") : temporary.path();
  const qint64 bytes = parser.value("size-mb").toLongLong() * 1000000;
  const qint64 volume = parser.value("volume").toLongLong();
  QDir(dir).mkpath("out");
  const QString source = QDir(dir).filePath("darevar.gdb");
  const QString archivePath = QDir(dir).filePath("backup.bck");
  if (!makeFile(source, bytes)) {
    std::printf("cannot write %s\n", qPrintable(source));
    return 1;
  }

  // The baseline for "of its own": a child that does nothing, forked after the file is made, as
  // the measured ones are.
  const Run idle = inChild([] { return true; });
  archive::Events events;
  events.error = [](const QString& text) { std::printf("error: %s\n", qPrintable(text)); };
  events.needDisk = [](int) { return true; };
  std::printf("file %.0f MB, volume size %lld, in %s\n", double(bytes) / 1e6, volume, qPrintable(dir));
  std::printf("idle child: peak %.1f MiB\n", double(idle.peakKiB) / 1024.0);
  // The fork copies the captured variables along with the process, so the work can read them, but
  // nothing it changes in memory comes back; the archive on disk does.
  const Run packed = inChild([&] { return archive::pack({source}, archivePath, volume, events); });
  print("pack", packed, idle.peakKiB, bytes);
  qint64 archived = 0;
  for (const QString& file : archive::volumeFiles(archivePath)) archived += QFileInfo(file).size();
  std::printf("archive  %.1f MB in %lld volume(s), %.0f %% of the file\n", double(archived) / 1e6,
              qlonglong(archive::volumeFiles(archivePath).size()), 100.0 * double(archived) / double(bytes));
  const QString out = QDir(dir).filePath("out");
  const Run restored = inChild([&] { return archive::restore(archivePath, out, {"darevar.gdb"}, events); });
  print("restore", restored, idle.peakKiB, bytes);
  const bool same = sameFiles(source, QDir(out).filePath("darevar.gdb"));
  std::printf("restored file %s the original\n", same ? "matches" : "DIFFERS FROM");
  // Success needs both children to exit with 0 and the restored file to equal the source.
  return packed.ok && restored.ok && same ? 0 : 1;
}
