// The archive reader on any bytes taken as an archive file, and on archives built from the bytes with
// every check sum right, so that names, sizes and deflate data reach the restore past the CRCs. A
// restore either answers true with only accepted names in the target folder, or answers false and
// leaves the folder as empty as it was; nothing is ever written beside the folder.
#include "platform/archive/archive.h"
#include "platform/archive/format_p.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray rawDeflate(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

struct Built {
  QByteArray archive;
  QStringList accepted;
  QMap<QString, QByteArray> contents;  // what an accepted name must hold after a restore
};

// Entries whose names and contents come from the bytes, with sizes, data and counts a little off
// where the bytes say so; the bytes also say which names the restore accepts.
Built builtArchive(const uint8_t* data, size_t size) {
  using namespace archive::format;
  FuzzedDataProvider bytes(data, size);
  Built built;
  QByteArray& out = built.archive;
  out = volumeHeader(1, QByteArray(kIdSize, 'f'));
  const int entries = bytes.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < entries; ++i) {
    const std::string name = bytes.ConsumeRandomLengthString(64);
    const std::string content = bytes.ConsumeRandomLengthString(512);
    const quint64 declared = quint64(qint64(content.size()) + bytes.ConsumeIntegralInRange(-1, 1));
    const QByteArray deflated =
        bytes.ConsumeBool() ? rawDeflate(content) : QByteArray::fromStdString(bytes.ConsumeRandomLengthString(64));
    out += entryHeader(QByteArray::fromStdString(name), declared) + deflated +
           entryTrailer(crc32(0, content.data(), qint64(content.size())));
    if (bytes.ConsumeBool()) {
      built.accepted << QString::fromStdString(name);
      built.contents.insert(QString::fromStdString(name), QByteArray::fromStdString(content));
    }
  }
  out += endRecord(quint32(entries + bytes.ConsumeIntegralInRange(0, 1)));
  return built;
}

void restoreAndCheck(const QByteArray& archiveBytes, const QStringList& accepted,
                     const QMap<QString, QByteArray>& contents) {
  // In memory where the system offers it: restores sync what they write.
  static QTemporaryDir scratch(QDir(QStringLiteral("/dev/shm")).exists()
                                   ? QStringLiteral("/dev/shm/fuzz-archive-XXXXXX")
                                   : QDir::temp().filePath(QStringLiteral("fuzz-archive-XXXXXX")));
  const QString archivePath = scratch.filePath(QStringLiteral("f.bck"));
  const QString out = scratch.filePath(QStringLiteral("out"));
  QDir(out).removeRecursively();
  QDir(scratch.path()).mkpath(QStringLiteral("out"));
  {
    QFile file(archivePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    file.write(archiveBytes);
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
    for (const QString& name : written) {
      if (!accepted.contains(name)) std::abort();
      QFile file(QDir(out).filePath(name));
      if (contents.contains(name) && (!file.open(QIODevice::ReadOnly) || file.readAll() != contents[name]))
        std::abort();
    }
  } else if (!written.isEmpty() || errors > 1) {
    std::abort();
  }
  if (entriesOf(scratch.path()) != QStringList({QStringLiteral("f.bck"), QStringLiteral("out")})) std::abort();
  if (!archive::volumeFiles(archivePath).contains(archivePath)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QStringList accepted = {QStringLiteral("a.db"), QStringLiteral("b.db"),
                                       QStringLiteral("customer.db"), QStringLiteral("客户.db"),
                                       QStringLiteral("darevar.gdb")};
  restoreAndCheck(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), accepted, {});
  const Built built = builtArchive(data, size);
  restoreAndCheck(built.archive, built.accepted, built.contents);
  return 0;
}
