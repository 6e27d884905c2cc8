// The archive reader on any bytes taken as an archive file. A restore either answers true with only
// accepted names in the target folder, or answers false and leaves the folder as empty as it was;
// nothing is ever written beside the folder.
#include "platform/archive/archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // In memory where the system offers it: restores sync what they write.
  static QTemporaryDir scratch(QDir(QStringLiteral("/dev/shm")).exists()
                                   ? QStringLiteral("/dev/shm/fuzz-archive-XXXXXX")
                                   : QDir::temp().filePath(QStringLiteral("fuzz-archive-XXXXXX")));
  static const QStringList accepted = {QStringLiteral("a.db"), QStringLiteral("b.db"),
                                       QStringLiteral("customer.db"), QStringLiteral("客户.db"),
                                       QStringLiteral("darevar.gdb")};
  const QString archivePath = scratch.filePath(QStringLiteral("f.bck"));
  const QString out = scratch.filePath(QStringLiteral("out"));
  QDir(out).removeRecursively();
  QDir(scratch.path()).mkpath(QStringLiteral("out"));
  {
    QFile file(archivePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }

  int errors = 0;
  archive::Events events;
  events.error = [&](const QString&) { ++errors; };
  events.restoreFile = [](const QString& name) {
    return name == QLatin1String("x.gdb") ? QStringLiteral("darevar.gdb") : name;
  };
  const bool restored = archive::restore(archivePath, out, accepted, events);

  const QStringList written = entriesOf(out);
  if (restored) {
    if (errors != 0) std::abort();
    for (const QString& name : written)
      if (!accepted.contains(name)) std::abort();
  } else if (!written.isEmpty() || errors > 1) {
    std::abort();
  }
  if (entriesOf(scratch.path()) != QStringList({QStringLiteral("f.bck"), QStringLiteral("out")})) std::abort();
  if (!archive::volumeFiles(archivePath).contains(archivePath)) std::abort();
  return 0;
}
