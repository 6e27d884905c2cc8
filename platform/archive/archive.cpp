#include "platform/archive/archive.h"

#include "platform/archive/format_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryFile>

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace archive {

using namespace format;

namespace {

// Every buffer of a pack or restore has this size, whatever the size of the files.
constexpr qint64 kBufferSize = 256 * 1024;

const QString kArchiveNotFound = QStringLiteral("Archive not found");
const QString kUnsupportedVersion = QStringLiteral("Unsupported archive version");
const QString kCannotWriteFile = QStringLiteral("Cannot write file");
const QString kInvalidVolumeSize = QStringLiteral("Invalid volume size");
const QString kInvalidFileName = QStringLiteral("Invalid file name");
const QString kDuplicateFileName = QStringLiteral("Duplicate file name");

// Ends an operation; an empty text is the user's stop at a disk question, which is not reported.
struct Failure {
  QString text;
};

[[noreturn]] void fail(const QString& text) { throw Failure{text}; }

void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Flushes, syncs and closes; false when any of it failed.
bool syncAndClose(QFile& file) {
  const bool ok = file.flush() && ::fsync(file.handle()) == 0;
  file.close();
  return ok && file.error() == QFileDevice::NoError;
}

// Replaces `to` (a symbolic link there is replaced, not followed).
bool renameOver(const QString& from, const QString& to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A new file in `folder`, created exclusively, so an existing file or link is never written through.
std::unique_ptr<QTemporaryFile> createTemp(const QString& folder, const QString& prefix) {
  auto file = std::make_unique<QTemporaryFile>(QDir(folder).filePath(prefix + QStringLiteral(".XXXXXX")));
  if (!file->open()) return nullptr;
  return file;
}

HeaderCheck readHeader(QFile& file, VolumeHeader* header) {
  const QByteArray bytes = file.read(kVolumeHeaderSize);
  return readVolumeHeader(bytes.constData(), bytes.size(), header);
}

// Whether the file is a volume of the archive with this id.
bool isVolumeOf(const QString& path, const QByteArray& id, quint32 volume) {
  QFile file(path);
  VolumeHeader header;
  return file.open(QIODevice::ReadOnly) && readHeader(file, &header) == HeaderCheck::Ok && header.id == id &&
         header.volume == volume;
}

class Progress {
 public:
  Progress(const Events& events, const QString& name, quint64 total) : events_(events), name_(name), total_(total) {
    report(0);
  }
  void at(quint64 done) { report(total_ == 0 ? 0 : int(qMin<double>(100.0, double(done) * 100.0 / double(total_)))); }
  void finish() { report(100); }

 private:
  void report(int percent) {
    if (percent == last_ || !events_.progress) return;
    last_ = percent;
    events_.progress(name_, percent);
  }
  const Events& events_;
  QString name_;
  quint64 total_;
  int last_ = -1;
};

// Writes the archive's bytes into its volumes.
class VolumeWriter {
 public:
  VolumeWriter(const QString& archivePath, qint64 volumeSize, const Events& events)
      : archivePath_(archivePath),
        folder_(QFileInfo(archivePath).absolutePath()),
        volumeSize_(volumeSize),
        events_(events) {
    id_.resize(kIdSize);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(id_.data()), kIdSize / 4);
    openVolume();
  }

  ~VolumeWriter() {
    if (finished_) return;
    file_.reset();  // a temporary file removes itself
    // Earlier volumes go only while they are still ours: the disk may have been swapped since.
    for (qsizetype i = 0; i < written_.size(); ++i)
      if (isVolumeOf(written_[i], id_, quint32(i + 1))) QFile::remove(written_[i]);
  }

  void write(const char* data, qint64 size) {
    while (size > 0) {
      // A full volume is closed only when more bytes follow, so the last volume is never empty.
      if (volumeSize_ > 0 && used_ == volumeSize_) {
        closeVolume(volumePath(archivePath_, volume_));
        written_ << volumePath(archivePath_, volume_);
        if (!events_.needDisk || !events_.needDisk(int(volume_) + 1)) fail(QString());
        openVolume();
      }
      const qint64 part = volumeSize_ > 0 ? qMin(size, volumeSize_ - used_) : size;
      if (file_->write(data, part) != part) fail(kCannotWriteToArchive);
      used_ += part;
      data += part;
      size -= part;
    }
  }
  void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }

  // The last volume takes the archive's name; a one-volume archive is first read back by `check`.
  void finish(const std::function<void(const QString&)>& check) {
    if (volume_ == 1) {
      if (!syncAndClose(*file_)) fail(kCannotWriteToArchive);
      try {
        check(file_->fileName());
      } catch (const Failure&) {
        fail(kCannotWriteToArchive);
      }
      if (!renameOver(file_->fileName(), archivePath_)) fail(kCannotWriteToArchive);
      file_->setAutoRemove(false);
      syncFolder(folder_);
    } else {
      closeVolume(archivePath_);
    }
    finished_ = true;
  }

 private:
  void openVolume() {
    ++volume_;
    file_ = createTemp(folder_, QLatin1Char('.') + QFileInfo(archivePath_).fileName());
    if (!file_) fail(kCannotWriteToArchive);
    const QByteArray header = volumeHeader(volume_, id_);
    if (file_->write(header) != header.size()) fail(kCannotWriteToArchive);
    used_ = header.size();
  }

  void closeVolume(const QString& path) {
    if (!syncAndClose(*file_) || !renameOver(file_->fileName(), path)) fail(kCannotWriteToArchive);
    file_->setAutoRemove(false);
    syncFolder(folder_);
  }

  QString archivePath_;
  QString folder_;
  qint64 volumeSize_;
  const Events& events_;
  QByteArray id_;
  quint32 volume_ = 0;
  std::unique_ptr<QTemporaryFile> file_;
  qint64 used_ = 0;
  QStringList written_;
  bool finished_ = false;
};

// Reads the archive's bytes from its volumes: the last volume (the archive's own name) tells how many
// there are, then they are read from the first.
class VolumeReader {
 public:
  VolumeReader(const QString& archivePath, const Events* events) : archivePath_(archivePath), events_(events) {
    if (!QFileInfo::exists(archivePath)) fail(kArchiveNotFound);
    file_.setFileName(archivePath);
    if (!file_.open(QIODevice::ReadOnly)) fail(kStreamReadError);
    VolumeHeader header;
    switch (readHeader(file_, &header)) {
      case HeaderCheck::Ok: break;
      case HeaderCheck::UnknownVersion: fail(kUnsupportedVersion);
      default: fail(kStreamReadError);
    }
    count_ = header.volume;
    id_ = header.id;
    current_ = 1;
    if (count_ > 1) {
      file_.close();
      openVolume(1);
    }
  }

  // 0 at the end of the last volume.
  qint64 read(char* buffer, qint64 size) {
    for (;;) {
      const qint64 n = file_.read(buffer, size);
      if (n < 0) fail(kStreamReadError);
      if (n > 0 || current_ == count_) return n;
      file_.close();
      openVolume(current_ + 1);
    }
  }

 private:
  // A volume that is missing or belongs to another archive asks for its disk until it is there.
  void openVolume(quint32 volume) {
    const QString path = volume == count_ ? archivePath_ : volumePath(archivePath_, volume);
    for (;;) {
      file_.setFileName(path);
      if (file_.open(QIODevice::ReadOnly)) {
        VolumeHeader header;
        const HeaderCheck check = readHeader(file_, &header);
        if (check == HeaderCheck::Ok && header.volume == volume && header.id == id_) {
          current_ = volume;
          return;
        }
        file_.close();
        if (check == HeaderCheck::NotAnArchive || check == HeaderCheck::Damaged) fail(kStreamReadError);
      }
      if (!events_ || !events_->needDisk || !events_->needDisk(int(volume))) fail(QString());
    }
  }

  QString archivePath_;
  const Events* events_;
  QFile file_;
  quint32 count_ = 0;
  quint32 current_ = 0;
  QByteArray id_;
};

class Input {
 public:
  explicit Input(VolumeReader& reader) : reader_(reader), buffer_(kBufferSize, Qt::Uninitialized) {}

  // False at the end of the archive.
  bool fill() {
    if (pos_ < end_) return true;
    pos_ = 0;
    end_ = reader_.read(buffer_.data(), buffer_.size());
    return end_ > 0;
  }
  const char* data() const { return buffer_.constData() + pos_; }
  qint64 available() const { return end_ - pos_; }
  void consume(qint64 n) { pos_ += n; }

  void readExact(char* out, qint64 size) {
    while (size > 0) {
      if (!fill()) fail(kStreamReadError);
      const qint64 part = qMin(size, available());
      std::memcpy(out, data(), size_t(part));
      consume(part);
      out += part;
      size -= part;
    }
  }

 private:
  VolumeReader& reader_;
  QByteArray buffer_;
  qint64 pos_ = 0;
  qint64 end_ = 0;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void begin(const QString& storedName, quint64 size) = 0;
  virtual void write(const char* data, qint64 size) = 0;
  virtual void end() = 0;
};

struct Inflater {
  z_stream stream{};
  Inflater() {
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream); }
};

struct Deflater {
  z_stream stream{};
  Deflater() {
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~Deflater() { deflateEnd(&stream); }
};

// Inflates one entry's data into the sink, never past its declared size, and checks size and CRC-32.
void readEntryData(Input& in, Inflater& inflater, quint64 declared, Sink& sink) {
  z_stream& z = inflater.stream;
  inflateReset(&z);
  QByteArray out(kBufferSize, Qt::Uninitialized);
  quint64 written = 0;
  quint32 crc = 0;
  for (;;) {
    if (!in.fill()) fail(kStreamReadError);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.available());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    const qint64 used = in.available() - z.avail_in;
    const qint64 produced = out.size() - z.avail_out;
    in.consume(used);
    if (rc != Z_OK && rc != Z_STREAM_END) fail(kStreamReadError);
    if (used == 0 && produced == 0 && rc != Z_STREAM_END) fail(kStreamReadError);
    if (quint64(produced) > declared - written) fail(kStreamReadError);
    if (produced > 0) {
      crc = crc32(crc, out.constData(), produced);
      sink.write(out.constData(), produced);
      written += quint64(produced);
    }
    if (rc == Z_STREAM_END) break;
  }
  char trailer[4];
  in.readExact(trailer, 4);
  if (written != declared || getLe(trailer, 4) != crc) fail(kStreamReadError);
}

// Reads every record of the archive into the sink; anything out of order or failing a check throws.
void readArchive(VolumeReader& reader, Sink& sink) {
  Input in(reader);
  Inflater inflater;
  quint32 entries = 0;
  for (;;) {
    char fixed[kEntryFixedSize];
    in.readExact(fixed, 1);
    if (fixed[0] == kEntryTag) {
      in.readExact(fixed + 1, kEntryFixedSize - 1);
      const int nameSize = int(getLe(fixed + 2, 2));
      const quint64 size = getLe(fixed + 4, 8);
      if (fixed[1] != 0 || nameSize > kMaxNameBytes) fail(kStreamReadError);
      QByteArray name(nameSize, Qt::Uninitialized);
      char crc[4];
      in.readExact(name.data(), nameSize);
      in.readExact(crc, 4);
      quint32 expected = crc32(0, fixed, kEntryFixedSize);
      expected = crc32(expected, name.constData(), nameSize);
      if (getLe(crc, 4) != expected || !isPlainName(name)) fail(kStreamReadError);
      sink.begin(QString::fromUtf8(name), size);
      readEntryData(in, inflater, size, sink);
      sink.end();
      ++entries;
    } else if (fixed[0] == kEndTag) {
      in.readExact(fixed + 1, kEndRecordSize - 1);
      if (fixed[1] != 0 || getLe(fixed + 2, 2) != 0 || getLe(fixed + 4, 4) != entries ||
          getLe(fixed + 8, 4) != crc32(0, fixed, 8))
        fail(kStreamReadError);
      if (in.fill()) fail(kStreamReadError);  // bytes after the end
      return;
    } else {
      fail(kStreamReadError);
    }
  }
}

// Reads the archive through every check and keeps nothing.
class CheckSink : public Sink {
 public:
  void begin(const QString&, quint64) override {}
  void write(const char*, qint64) override {}
  void end() override {}
};

// Writes each entry to a temporary file of the target folder; commit() gives them their names once
// the whole archive has checked. Until then, and on any failure, the temporary files are removed.
class RestoreSink : public Sink {
 public:
  RestoreSink(const QString& folder, const QStringList& accepted, const Events& events)
      : folder_(folder), accepted_(accepted), events_(events) {}

  ~RestoreSink() override {
    current_.reset();
    for (const Restored& file : files_) QFile::remove(file.temp);
  }

  void begin(const QString& storedName, quint64 size) override {
    const QString name = events_.restoreFile ? events_.restoreFile(storedName) : storedName;
    if (!isPlainName(name) || names_.contains(name)) fail(kStreamReadError);
    if (!accepted_.contains(name)) fail(QStringLiteral("Unexpected file in archive: ") + name);
    names_.insert(name);
    // Found now, before any file is renamed: a rename that fails later would leave the archive half in.
    const QFileInfo target(QDir(folder_).filePath(name));
    if (target.isDir() && !target.isSymLink()) fail(kCannotWriteFile);
    if (events_.checkEntry)
      if (const QString refusal = events_.checkEntry(name, size); !refusal.isEmpty()) fail(refusal);
    current_ = createTemp(folder_, QStringLiteral(".restore"));
    if (!current_) fail(kCannotWriteFile);
    name_ = name;
    progress_ = std::make_unique<Progress>(events_, name, size);
    done_ = 0;
  }

  void write(const char* data, qint64 size) override {
    if (events_.checkData)
      if (const QString refusal = events_.checkData(name_, done_, data, size); !refusal.isEmpty()) fail(refusal);
    if (current_->write(data, size) != size) fail(kCannotWriteFile);
    done_ += quint64(size);
    progress_->at(done_);
  }

  void end() override {
    if (!syncAndClose(*current_)) fail(kCannotWriteFile);
    current_->setAutoRemove(false);
    files_.push_back({current_->fileName(), QDir(folder_).filePath(name_)});
    current_.reset();
    progress_->finish();
  }

  void commit() {
    for (size_t i = 0; i < files_.size(); ++i) {
      if (renameOver(files_[i].temp, files_[i].target)) continue;
      // Nothing of this archive stays under its name: the ones renamed already go too.
      for (size_t j = 0; j < i; ++j) QFile::remove(files_[j].target);
      files_.erase(files_.begin(), files_.begin() + qsizetype(i));
      fail(kCannotWriteFile);
    }
    files_.clear();
    syncFolder(folder_);
  }

 private:
  struct Restored {
    QString temp;
    QString target;
  };
  QString folder_;
  const QStringList& accepted_;
  const Events& events_;
  std::vector<Restored> files_;
  QSet<QString> names_;
  std::unique_ptr<QTemporaryFile> current_;
  QString name_;
  std::unique_ptr<Progress> progress_;
  quint64 done_ = 0;
};

void packFile(const QString& path, const QString& name, VolumeWriter& writer, Deflater& deflater,
              const Events& events) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) fail(kCannotReadFile);
  const qint64 size = in.size();
  writer.write(entryHeader(name.toUtf8(), quint64(size)));
  Progress progress(events, name, quint64(size));
  z_stream& z = deflater.stream;
  deflateReset(&z);
  QByteArray input(kBufferSize, Qt::Uninitialized);
  QByteArray output(kBufferSize, Qt::Uninitialized);
  quint32 crc = 0;
  qint64 total = 0;
  for (;;) {
    const qint64 n = in.read(input.data(), input.size());
    if (n < 0) fail(kCannotReadFile);
    crc = crc32(crc, input.constData(), n);
    total += n;
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = uInt(n);
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(output.data());
      z.avail_out = uInt(output.size());
      rc = deflate(&z, flush);
      writer.write(output.constData(), output.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (n == 0) {
      if (rc != Z_STREAM_END) fail(kCannotWriteToArchive);
      break;
    }
    progress.at(quint64(total));
  }
  // A file that changed while it was read is not packed half old, half new.
  if (total != size) fail(kCannotReadFile);
  writer.write(entryTrailer(crc));
  progress.finish();
}

void report(const Events& events, const Failure& failure) {
  if (!failure.text.isEmpty() && events.error) events.error(failure.text);
}

}  // namespace

bool pack(const QStringList& files, const QString& archivePath, qint64 volumeSize, const Events& events) {
  try {
    if (volumeSize < 0 || (volumeSize > 0 && volumeSize <= kVolumeHeaderSize)) fail(kInvalidVolumeSize);
    QStringList names;
    for (const QString& file : files) {
      const QString name = QFileInfo(file).fileName();
      if (!isPlainName(name)) fail(kInvalidFileName);
      if (names.contains(name)) fail(kDuplicateFileName);
      names << name;
    }
    VolumeWriter writer(archivePath, volumeSize, events);
    Deflater deflater;
    for (qsizetype i = 0; i < files.size(); ++i) packFile(files[i], names[i], writer, deflater, events);
    writer.write(endRecord(quint32(files.size())));
    writer.finish([](const QString& path) {
      VolumeReader reader(path, nullptr);
      CheckSink sink;
      readArchive(reader, sink);
    });
    return true;
  } catch (const Failure& failure) {
    report(events, failure);
    return false;
  }
}

bool restore(const QString& archivePath, const QString& targetFolder, const QStringList& acceptedNames,
             const Events& events) {
  try {
    VolumeReader reader(archivePath, &events);
    RestoreSink sink(targetFolder, acceptedNames, events);
    readArchive(reader, sink);
    sink.commit();
    return true;
  } catch (const Failure& failure) {
    report(events, failure);
    return false;
  }
}

QStringList volumeFiles(const QString& archivePath) {
  QFile last(archivePath);
  if (!last.open(QIODevice::ReadOnly)) return {};
  VolumeHeader header;
  if (readHeader(last, &header) != HeaderCheck::Ok || header.volume == 1) return {archivePath};
  // From the folder's listing, not by counting to the stored count, which a damaged file may make huge.
  const QFileInfo info(archivePath);
  const QString prefix = info.fileName() + QLatin1Char('.');
  QMap<quint32, QString> found;
  const QStringList entries = info.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& entry : entries) {
    if (!entry.startsWith(prefix)) continue;
    bool number = false;
    const uint volume = entry.mid(prefix.size()).toUInt(&number);
    if (!number || volume == 0 || volume >= header.volume ||
        entry != QFileInfo(volumePath(archivePath, volume)).fileName())
      continue;
    const QString path = volumePath(archivePath, volume);
    if (isVolumeOf(path, header.id, volume)) found.insert(volume, path);
  }
  QStringList out = found.values();
  out << archivePath;
  return out;
}

}  // namespace archive
