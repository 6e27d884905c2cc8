// Archives of files: several files packed under their names (no folders) with the fastest deflate, each
// with its size and CRC-32, optionally spread over volumes of a fixed size for removable disks. The
// format is our own; platform/archive/README.md describes it. Packing and restoring stream through
// fixed buffers, so a file larger than memory (a database backup) packs and restores.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace archive {

// The texts of the error event for the failures callers tell apart. Every other failure carries a text
// of its own.
inline const QString kCannotWriteToArchive = QStringLiteral("Cannot write to archive");
inline const QString kStreamReadError = QStringLiteral("Stream read error");  // damaged, truncated or failing its checks
inline const QString kCannotReadFile = QStringLiteral("Cannot read file");    // a file to pack

struct Events {
  // The file being packed or restored (its name in the archive) and how much of it is done, 0 to 100.
  std::function<void(const QString& fileName, int percent)> progress;
  // Asked before volume 2, 3, … is written, and when a volume to read is missing or is another
  // archive's: true goes on, false stops the operation without an error event. Absent: stop.
  std::function<bool(int volume)> needDisk;
  // A failure; the operation then answers false.
  std::function<void(const QString& text)> error;
  // The name an entry is restored under, given its stored name. Absent: the stored name.
  std::function<QString(const QString& storedName)> restoreFile;
  // Asked before an entry is restored, with the name it is restored under and the size its record
  // declares: a text refuses it before a byte is written, and the restore fails with that text.
  std::function<QString(const QString& name, quint64 declaredSize)> checkEntry;
  // Shown each piece of an entry's data before it is written, with its offset in the entry: a text
  // stops the restore there, failing with that text.
  std::function<QString(const QString& name, quint64 offset, const char* data, qint64 size)> checkData;
};

// Packs the files (full paths) under their file names into archivePath. volumeSize 0 writes one file,
// which is written beside archivePath under a temporary name, read back and checked, and only then
// renamed over it. Otherwise every volume but the last is exactly volumeSize bytes; the last volume
// takes archivePath and the ones before it archivePath + ".001", ".002", …, each written in its own
// folder as the removable disk is swapped between them. True when the archive was written.
bool pack(const QStringList& files, const QString& archivePath, qint64 volumeSize, const Events& events = {});

// Restores every entry of the archive into targetFolder. An entry is written only under a plain file
// name that acceptedNames holds (after the restoreFile event), at most once, and only when its size and
// CRC-32 check; true when every entry was restored. On false no entry is left under its final name.
bool restore(const QString& archivePath, const QString& targetFolder, const QStringList& acceptedNames,
             const Events& events = {});

// The files of the archive's volumes that exist: the volumes before the last that belong to this
// archive (found in archivePath's folder), then archivePath itself. Just archivePath when it is one
// file or its header cannot be read; empty when it does not exist.
QStringList volumeFiles(const QString& archivePath);

}  // namespace archive
