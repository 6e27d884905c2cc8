/*
 * Builds the archive's records and checks them when read: integers go in low byte first, and every
 * record but the entry trailer ends in a CRC-32 of its own bytes. The trailer is itself the CRC of
 * a file's data. Reading a volume header goes magic, version, length, CRC, flags, volume number,
 * so each answer rests on bytes already known to be there. The name tests decide what may become a
 * file name. No state is kept between calls.
 */
#include "platform/archive/format_p.h"

#include <QChar>

#include <zlib.h>

#include <cstring>

namespace archive::format {

void putLe(QByteArray& out, quint64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xff));
}

quint64 getLe(const char* bytes, int size) {
  quint64 value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | quint8(bytes[i]);
  return value;
}

// A running CRC: pass 0 to start and the last result to go on. 2.5 GiB goes to zlib as 1, 1 and
// 0.5 GiB; size 0 gives crc back unchanged.
quint32 crc32(quint32 crc, const char* bytes, qint64 size) {
  // zlib takes at most 4 GiB per call.
  while (size > 0) {
    const uInt part = uInt(qMin<qint64>(size, 1 << 30));
    crc = quint32(::crc32(crc, reinterpret_cast<const Bytef*>(bytes), part));
    bytes += part;
    size -= part;
  }
  return crc;
}

// Covers everything in the record so far, so it must be the last append.
static void appendCrc(QByteArray& record) { putLe(record, crc32(0, record.constData(), record.size()), 4); }

QByteArray volumeHeader(quint32 volume, const QByteArray& id, quint16 version) {
  QByteArray out(kMagic, sizeof kMagic);
  putLe(out, version, 2);
  putLe(out, 0, 2);  // flags
  putLe(out, volume, 4);
  // Cut or padded to exactly 16 bytes, or the header would not be kVolumeHeaderSize long.
  out.append(id.left(kIdSize).leftJustified(kIdSize, '\0'));
  appendCrc(out);
  return out;
}

HeaderCheck readVolumeHeader(const char* bytes, qint64 size, VolumeHeader* header) {
  // Ten bytes hold magic and version, so even a short header of another version is reported as
  // UnknownVersion.
  if (size < qint64(sizeof kMagic) + 2 || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
    return HeaderCheck::NotAnArchive;
  // The version comes before anything whose place a later version might change.
  header->version = quint16(getLe(bytes + 8, 2));
  if (header->version != kVersion) return HeaderCheck::UnknownVersion;
  if (size < kVolumeHeaderSize) return HeaderCheck::Damaged;
  if (crc32(0, bytes, kVolumeHeaderSize - 4) != getLe(bytes + kVolumeHeaderSize - 4, 4)) return HeaderCheck::Damaged;
  if (getLe(bytes + 10, 2) != 0) return HeaderCheck::Damaged;
  header->volume = quint32(getLe(bytes + 12, 4));
  header->id = QByteArray(bytes + 16, kIdSize);
  return header->volume == 0 ? HeaderCheck::Damaged : HeaderCheck::Ok;
}

QByteArray entryHeader(const QByteArray& name, quint64 size) {
  QByteArray out;
  out.append(kEntryTag);
  out.append('\0');  // flags
  putLe(out, quint64(name.size()), 2);
  putLe(out, size, 8);
  out.append(name);
  appendCrc(out);
  return out;
}

QByteArray entryTrailer(quint32 crc) {
  QByteArray out;
  putLe(out, crc, 4);
  return out;
}

QByteArray endRecord(quint32 entries) {
  QByteArray out;
  out.append(kEndTag);
  out.append('\0');
  putLe(out, 0, 2);
  putLe(out, entries, 4);
  appendCrc(out);
  return out;
}

bool isPlainName(const QByteArray& utf8) {
  if (utf8.isEmpty() || utf8.size() > kMaxNameBytes) return false;
  const QString name = QString::fromUtf8(utf8);
  // Invalid UTF-8 would decode to replacement characters, so two stored names could meet in one.
  return name.toUtf8() == utf8 && isPlainName(name);
}

bool isPlainName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  if (name.toUtf8().size() > kMaxNameBytes) return false;
  // Only ASCII letters count as drives: "C:b.db" is refused.
  if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter() && name[0].unicode() < 0x80)
    return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\')) return false;
    if (c.category() == QChar::Other_Control) return false;
  }
  return true;
}

// Three digits are a minimum: volume 1 gives ".001", volume 1000 gives ".1000".
QString volumePath(const QString& archivePath, quint32 volume) {
  return archivePath + QStringLiteral(".%1").arg(volume, 3, 10, QLatin1Char('0'));
}

}  // namespace archive::format
