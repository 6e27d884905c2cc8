// The records of the archive format (README.md beside this file), shared by the packer, the reader and
// the tests that build damaged and hostile archives.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace archive::format {

inline constexpr char kMagic[8] = {'L', 'M', 'R', 'A', '\r', '\n', '\x1a', '\n'};
inline constexpr quint16 kVersion = 1;
inline constexpr int kIdSize = 16;
inline constexpr int kVolumeHeaderSize = 36;
inline constexpr int kEntryFixedSize = 12;  // tag, flags, name length, size
inline constexpr int kMaxNameBytes = 255;
inline constexpr char kEntryTag = 'F';
inline constexpr char kEndTag = 'E';
inline constexpr int kEndRecordSize = 12;

QByteArray volumeHeader(quint32 volume, const QByteArray& id, quint16 version = kVersion);
// Tag, flags, name length, declared size, the name, then the CRC-32 of all of these.
QByteArray entryHeader(const QByteArray& name, quint64 size);
// Follows an entry's deflate stream: the CRC-32 of the file's bytes.
QByteArray entryTrailer(quint32 crc);
QByteArray endRecord(quint32 entries);

struct VolumeHeader {
  quint16 version = 0;
  quint32 volume = 0;
  QByteArray id;
};
enum class HeaderCheck { Ok, NotAnArchive, Damaged, UnknownVersion };
HeaderCheck readVolumeHeader(const char* bytes, qint64 size, VolumeHeader* header);

// A name that is one file name and nothing else: valid UTF-8, 1 to 255 bytes, no "/" or "\", not "."
// or "..", no drive letter, no NUL or other control characters.
bool isPlainName(const QByteArray& utf8);
bool isPlainName(const QString& name);

// The file of volume k (1-based) of an archive of more volumes than k.
QString volumePath(const QString& archivePath, quint32 volume);

quint32 crc32(quint32 crc, const char* bytes, qint64 size);
void putLe(QByteArray& out, quint64 value, int bytes);
quint64 getLe(const char* bytes, int size);

}  // namespace archive::format
