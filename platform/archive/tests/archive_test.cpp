/*
 * Runs pack, restore and volumeFiles against real files in a temporary folder and checks results,
 * error texts, progress and what is left on disk. Sources lie in src, archives in arc and restored
 * files in out, and listing a whole folder shows any stray file. A Recorder turns the callbacks
 * into lists that can be compared. Well-formed archives come from pack itself; damaged ones are
 * put together record by record from the format functions, so that one field at a time can be
 * wrong. A process-wide file size limit stands in for a full disk.
 */
#include "platform/archive/archive.h"
#include "platform/archive/format_p.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

namespace {

using namespace archive;

// The same seed gives the same bytes, so a failure repeats. Deflate cannot shrink them, which lets
// tests foresee how many volumes a size needs.
QByteArray randomBytes(qsizetype size, quint32 seed) {
  QByteArray out(size, Qt::Uninitialized);
  QRandomGenerator random(seed);
  for (qsizetype i = 0; i < size; ++i) out[i] = char(random.generate() & 0xff);
  return out;
}

// Rows of text, as tables hold them: compresses well.
QByteArray textRows(int rows) {
  QByteArray out;
  for (int i = 0; i < rows; ++i) out += "row " + QByteArray::number(i) + "|客户|2026-12-14|" + QByteArray::number(i * 7) + "\n";
  return out;
}

// Returns void because the ASSERT macros need a function without a result.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker keeps a missing file apart from an empty one, which would otherwise both read as no
// bytes.
QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// Everything in the folder, hidden files included, so a left temporary file shows.
QStringList entries(const QString& folder) {
  QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                           QDir::Name);
  return out;
}

// The events of one operation, with the answers to the disk questions.
struct Recorder {
  // An operation that fails is expected to leave exactly one text here, and one stopped at a disk
  // question none.
  QStringList errors;
  QList<int> disksAsked;
  QList<QPair<QString, int>> progress;
  // Read through the recorder when a disk is asked for, so it may be set after events() was
  // called; rename may not, since events() copies it.
  std::function<bool(int)> answer = [](int) { return true; };
  std::function<QString(const QString&)> rename;

  // The callbacks hold a pointer to this recorder, so it must outlive the operation.
  // Recorder().events() as an argument of pack is fine: the temporary lives until the whole
  // expression ends. checkEntry and checkData are left unset.
  Events events() {
    Events e;
    e.progress = [this](const QString& name, int percent) { progress.append({name, percent}); };
    e.needDisk = [this](int volume) {
      disksAsked << volume;
      return answer(volume);
    };
    e.error = [this](const QString& text) { errors << text; };
    if (rename) e.restoreFile = rename;
    return e;
  }

  // Per file, the percents reported in order.
  QList<int> percentsOf(const QString& name) const {
    QList<int> out;
    for (const auto& [file, percent] : progress)
      if (file == name) out << percent;
    return out;
  }
};

// Deflates in one call, as deflateBound gives a buffer large enough for Z_FINISH to complete. The
// zeroed z_stream selects zlib's default allocator.
QByteArray rawDeflate(const QByteArray& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without zlib's own header and checksum, as the
  // entry carries its own CRC after the data.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

quint32 crcOf(const QByteArray& data) { return format::crc32(0, data.constData(), data.size()); }

// One entry as the packer writes it, with every field open to change.
QByteArray entry(const QByteArray& name, const QByteArray& data, quint64 declared, quint32 crc) {
  // The header's CRC is computed over the declared size given, right or wrong. A false size
  // therefore passes the header check and has to be caught against the data.
  return format::entryHeader(name, declared) + rawDeflate(data) + format::entryTrailer(crc);
}
QByteArray entry(const QByteArray& name, const QByteArray& data) {
  return entry(name, data, quint64(data.size()), crcOf(data));
}
// The packer is not involved, so any fixed id will do; it is filled to the full 16 bytes.
QByteArray volume1() { return format::volumeHeader(1, QByteArray(format::kIdSize, 'i')); }

// GoogleTest makes a new fixture object for each test, and SetUp creates the three folders in it
// before the body runs, so tests share no files.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(dir.path()).mkpath("src"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("arc"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("out"));
  }
  QString src(const QString& name) const { return dir.file("src/" + name); }
  QString arc(const QString& name) const { return dir.file("arc/" + name); }
  QString out(const QString& name = QString()) const { return dir.file("out/" + name); }

  testsupport::TempDir dir;
};

// Packs and restores four files in one archive. The NUL bytes in the last one would cut it short
// if data were ever handled as a C string, and the empty one has no data to report progress on.
TEST_F(ArchiveTest, RoundTripKeepsNamesAndBytesOfEveryFile) {
  // Chinese names, an empty file, a file many buffers long that is partly random and partly text.
  const QList<QPair<QString, QByteArray>> files = {
      {QStringLiteral("客户资料.db"), textRows(2000)},
      {QStringLiteral("empty.db"), QByteArray()},
      {QStringLiteral("大文件.gdb"), randomBytes(1 << 20, 7) + textRows(60000) + randomBytes(300000, 8)},
      {QStringLiteral("printset.x02"), QByteArray("\0\1\2", 3)},
  };
  QStringList paths, names;
  for (const auto& [name, bytes] : files) {
    writeFile(src(name), bytes);
    paths << src(name);
    names << name;
  }

  Recorder packing;
  ASSERT_TRUE(pack(paths, arc("backup2026-12-14.bck"), 0, packing.events()));
  EXPECT_TRUE(packing.errors.isEmpty());
  EXPECT_TRUE(packing.disksAsked.isEmpty());
  EXPECT_EQ(entries(dir.file("arc")), QStringList{"backup2026-12-14.bck"});  // no temporary file left
  EXPECT_EQ(volumeFiles(arc("backup2026-12-14.bck")), QStringList{arc("backup2026-12-14.bck")});
  // The random parts do not shrink, so the archive can only be smaller than its sources if the
  // text rows save more than the records and headers add.
  qint64 total = 0;
  for (const auto& file : files) total += file.second.size();
  EXPECT_LT(QFileInfo(arc("backup2026-12-14.bck")).size(), total);  // the text compresses
  // Backups carry password hashes: owner-only, as are the files restored from them.
  const auto othersMayRead = [](const QString& path) {
    // True if either group or others hold read permission; the owner's own bits do not matter.
    return (QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther)) != 0;
  };
  EXPECT_FALSE(othersMayRead(arc("backup2026-12-14.bck")));

  Recorder restoring;
  ASSERT_TRUE(restore(arc("backup2026-12-14.bck"), out(), names, restoring.events()));
  EXPECT_TRUE(restoring.errors.isEmpty());
  // entries() lists by name, so the expected names are sorted the same way before comparing.
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(entries(out()), sorted);
  for (const auto& [name, bytes] : files) EXPECT_TRUE(readFile(out(name)) == bytes) << name.toStdString();
  EXPECT_FALSE(othersMayRead(out(names[0])));

  // Progress per file under its name, from 0 to 100 and never back; the large file in steps.
  for (const Recorder* events : {&packing, &restoring}) {
    for (const QString& name : names) {
      const QList<int> percents = events->percentsOf(name);
      ASSERT_FALSE(percents.isEmpty()) << name.toStdString();
      // This holds for empty.db too: with nothing to read, both 0 and 100 must still be reported.
      EXPECT_EQ(percents.front(), 0);
      EXPECT_EQ(percents.back(), 100);
      EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    }
    // More than four reports means at least one strictly between the ends or repeated steps along
    // the way, so a bare start and finish is not enough for the large file.
    EXPECT_GT(events->percentsOf(QStringLiteral("大文件.gdb")).size(), 4);
  }
}

// Shows the order of the name checks: the restoreFile event comes first, then the plain-name test
// and the accepted list see its answer. The same archive is restored three times, with a rename
// that works, one that makes two entries collide and one that leaves the folder.
TEST_F(ArchiveTest, RestoreFileEventRenamesAndTheAcceptedListAppliesToTheNewName) {
  writeFile(src("darevar.gdb"), textRows(100));
  writeFile(src("customer.db"), textRows(10));
  ASSERT_TRUE(pack({src("darevar.gdb"), src("customer.db")}, arc("x.bck"), 0));

  Recorder renaming;
  renaming.rename = [](const QString& name) {
    return name.endsWith(".gdb") ? QStringLiteral("staging.gdb") : name;
  };
  // The stored name is not accepted, the name the event gives is.
  ASSERT_TRUE(restore(arc("x.bck"), out(), {"staging.gdb", "customer.db"}, renaming.events()));
  EXPECT_EQ(entries(out()), (QStringList{"customer.db", "staging.gdb"}));
  EXPECT_EQ(readFile(out("staging.gdb")), textRows(100));
  // Progress goes by the name the entry is restored under, not the stored one.
  EXPECT_EQ(renaming.percentsOf("staging.gdb").back(), 100);

  // Two entries brought to one name: the restore fails and leaves neither.
  Recorder merging;
  merging.rename = [](const QString&) { return QStringLiteral("one.db"); };
  // "one.db" is on the accepted list, so the collision alone can cause the failure.
  EXPECT_FALSE(restore(arc("x.bck"), dir.file("src"), {"one.db"}, merging.events()));
  EXPECT_EQ(merging.errors, QStringList{kStreamReadError});
  EXPECT_FALSE(QFile::exists(src("one.db")));

  // A name from the event is held to the plain-name test as well.
  Recorder escaping;
  escaping.rename = [](const QString&) { return QStringLiteral("../escaped.db"); };
  // The list names "../escaped.db" outright, so the accepted list cannot be what refuses it. Had
  // it been followed from out, the file would lie directly in the test's folder, where the next
  // line looks.
  EXPECT_FALSE(restore(arc("x.bck"), out(), {"../escaped.db"}, escaping.events()));
  EXPECT_FALSE(QFile::exists(dir.file("escaped.db")));
}

// Each full volume has 1440000 - 36 = 1439964 bytes after its header. Two of them take 2879928 of
// the 3500000 bytes, which leaves some 620000 for a third. Questions come for volumes 2 and 3,
// never for the first.
TEST_F(ArchiveTest, DiskVolumesHaveTheExactSizeAskForEachDiskAndRestoreSideBySide) {
  // 3.5 MB that does not compress, on 1440000-byte diskettes: two full volumes and a smaller last one.
  const QByteArray data = randomBytes(3500000, 11);
  writeFile(src("darevar.gdb"), data);
  Recorder packing;
  ASSERT_TRUE(pack({src("darevar.gdb")}, arc("a.bck"), 1440000, packing.events()));
  EXPECT_EQ(packing.disksAsked, (QList<int>{2, 3}));
  EXPECT_TRUE(packing.errors.isEmpty());
  EXPECT_EQ(entries(dir.file("arc")), (QStringList{"a.bck", "a.bck.001", "a.bck.002"}));
  EXPECT_EQ(QFileInfo(arc("a.bck.001")).size(), 1440000);
  EXPECT_EQ(QFileInfo(arc("a.bck.002")).size(), 1440000);
  EXPECT_GT(QFileInfo(arc("a.bck")).size(), 0);
  EXPECT_LT(QFileInfo(arc("a.bck")).size(), 1440000);
  // The order is that of the data: numbered volumes first, then the archive's own name, which
  // holds the last one.
  EXPECT_EQ(volumeFiles(arc("a.bck")), (QStringList{arc("a.bck.001"), arc("a.bck.002"), arc("a.bck")}));

  Recorder restoring;
  ASSERT_TRUE(restore(arc("a.bck"), out(), {"darevar.gdb"}, restoring.events()));
  // With all volumes in one folder each is found in place, so no disk question is due.
  EXPECT_TRUE(restoring.disksAsked.isEmpty());
  EXPECT_TRUE(readFile(out("darevar.gdb")) == data);
}

// Covers both reasons for a disk question while reading: the volume is absent, or the file under
// its name belongs to another archive. The real volume 2 waits under the name disk2 until the
// answer puts it back.
TEST_F(ArchiveTest, AMissingVolumeIsAskedForAndStoppingFailsTheRestore) {
  const QByteArray data = randomBytes(3500000, 12);
  writeFile(src("darevar.gdb"), data);
  ASSERT_TRUE(pack({src("darevar.gdb")}, arc("a.bck"), 1440000, Recorder().events()));
  ASSERT_TRUE(QFile::rename(arc("a.bck.002"), dir.file("disk2")));

  Recorder stopping;
  stopping.answer = [](int) { return false; };
  EXPECT_FALSE(restore(arc("a.bck"), out(), {"darevar.gdb"}, stopping.events()));
  EXPECT_EQ(stopping.disksAsked, QList<int>{2});
  EXPECT_TRUE(stopping.errors.isEmpty());  // the user stopped: nothing to report
  EXPECT_TRUE(entries(out()).isEmpty());

  // Another archive's volume under that name is the wrong disk: asked for again. The answer puts the
  // right disk in.
  writeFile(src("other.gdb"), randomBytes(3000000, 13));
  // A folder of its own lets the second archive have the same file names. Its 3000000 bytes also
  // need three volumes, so it has a ".002" to take.
  ASSERT_TRUE(QDir(dir.path()).mkpath("other"));
  ASSERT_TRUE(pack({src("other.gdb")}, dir.file("other/a.bck"), 1440000, Recorder().events()));
  // This copy is intact and numbered 2 like the right one, so only the archive id in its header
  // can give it away.
  ASSERT_TRUE(QFile::copy(dir.file("other/a.bck.002"), arc("a.bck.002")));
  Recorder swapping;
  swapping.answer = [&](int) {
    // QFile::rename does not overwrite, so the wrong volume has to go first.
    QFile::remove(arc("a.bck.002"));
    return QFile::rename(dir.file("disk2"), arc("a.bck.002"));
  };
  ASSERT_TRUE(restore(arc("a.bck"), out(), {"darevar.gdb"}, swapping.events()));
  // A single question shows that the volume is looked at again after the answer and then accepted.
  EXPECT_EQ(swapping.disksAsked, QList<int>{2});
  EXPECT_TRUE(readFile(out("darevar.gdb")) == data);
  EXPECT_EQ(volumeFiles(arc("a.bck")), (QStringList{arc("a.bck.001"), arc("a.bck.002"), arc("a.bck")}));
  // Files beside it that are not its volumes are not listed.
  ASSERT_TRUE(QFile::remove(arc("a.bck.002")) && QFile::copy(dir.file("other/a.bck.002"), arc("a.bck.002")));
  // Two digits do not make a volume name, and the ".002" just copied in is the other archive's
  // again; both must be passed over.
  writeFile(arc("a.bck.01"), "x");
  EXPECT_EQ(volumeFiles(arc("a.bck")), (QStringList{arc("a.bck.001"), arc("a.bck")}));
}

// 2000000 bytes need two volumes, so by the time the question comes volume 1 is complete on disk
// as a.bck.001. Answering no must take that one away as well.
TEST_F(ArchiveTest, StoppingAtTheSecondDiskLeavesNoArchive) {
  writeFile(src("darevar.gdb"), randomBytes(2000000, 14));
  Recorder stopping;
  stopping.answer = [](int) { return false; };
  EXPECT_FALSE(pack({src("darevar.gdb")}, arc("a.bck"), 1440000, stopping.events()));
  EXPECT_EQ(stopping.disksAsked, QList<int>{2});
  EXPECT_TRUE(stopping.errors.isEmpty());
  EXPECT_TRUE(entries(dir.file("arc")).isEmpty());  // neither the chosen name, nor volume 1, nor a temporary file
}

// At 48 bytes a volume carries 12 after its header, less than the entry record of t.db alone (12
// fixed bytes, 4 of name, 4 of CRC), so records have to run across volume borders. At 100000
// everything fits in one volume and no disk is asked for.
TEST_F(ArchiveTest, SmallVolumesEachHoldExactlyTheirSize) {
  const QByteArray data = randomBytes(200, 15);
  writeFile(src("t.db"), data);
  for (const qint64 size : {48, 100, 333, 100000}) {
    SCOPED_TRACE(size);
    // Emptied for each size, as the many volumes of a small size would otherwise be counted with
    // the next one.
    ASSERT_TRUE(QDir(arc("")).removeRecursively() && QDir(dir.path()).mkpath("arc"));
    Recorder packing;
    ASSERT_TRUE(pack({src("t.db")}, arc("v.bck"), size, packing.events()));
    const QStringList volumes = volumeFiles(arc("v.bck"));
    ASSERT_EQ(entries(arc("")).size(), volumes.size());
    ASSERT_EQ(packing.disksAsked.size(), volumes.size() - 1);
    for (int i = 0; i < volumes.size(); ++i) {
      if (i + 1 < volumes.size()) {
        EXPECT_EQ(QFileInfo(volumes[i]).size(), size) << i;
      }
      EXPECT_GT(QFileInfo(volumes[i]).size(), format::kVolumeHeaderSize) << i;  // the last is never empty
      if (i > 0) {
        // volumes[i] is volume i + 1, and volume 1 is written without asking: the first question,
        // at index 0, is for volume 2.
        EXPECT_EQ(packing.disksAsked[i - 1], i + 1);
      }
    }
    ASSERT_TRUE(QDir(out()).removeRecursively() && QDir(dir.path()).mkpath("out"));
    // Without events a disk question would stop the restore, so success also shows that every
    // volume was found unasked.
    ASSERT_TRUE(restore(arc("v.bck"), out(), {"t.db"}));
    EXPECT_EQ(readFile(out("t.db")), data);
  }
  // A volume must hold more than its own header.
  for (const qint64 size : {-1, 36}) {
    Recorder refused;
    EXPECT_FALSE(pack({src("t.db")}, arc("w.bck"), size, refused.events()));
    EXPECT_EQ(refused.errors, QStringList{"Invalid volume size"});
    EXPECT_FALSE(QFile::exists(arc("w.bck")));
  }
}

// Limits the size of any file this process writes, as a full disk would.
class FileSizeLimit {
 public:
  // RLIM_INFINITY makes the object do nothing, so a table of cases can run with and without a
  // limit through the same code. The limit holds for the whole process until the destructor
  // restores the old one, so the scope should take in just the operation under test.
  explicit FileSizeLimit(rlim_t bytes) : set_(bytes != RLIM_INFINITY) {
    if (!set_) return;
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the limit
    // fail with an error, which the code under test can report.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered: a process without privileges may raise it back as far as the
    // hard limit, but could not raise the hard limit again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &old_);
  }

 private:
  bool set_;
  rlimit old_{};
};

struct HostileCase {
  const char* what;
  QByteArray archive;  // the archive's bytes, after volume 1's header unless they carry their own
  QString error;
  bool ownHeader = false;
};

// Each archive starts with an entry that would restore, so an eager restore would leave it behind.
std::vector<HostileCase> hostileCases(const QString& outside) {
  const QByteArray good = entry("a.db", "first entry");
  const QByteArray data = "hostile data";
  // Everything but the name is right, including both CRCs and the count of 2, so a failure can
  // only come from the name.
  const auto named = [&](const QByteArray& name) -> QByteArray { return good + entry(name, data) + format::endRecord(2); };
  // Random data keeps b.db's stream near 50000 bytes, so cutting 20000 off the end lands inside
  // it, while cutting 3 lands in the CRC of the end record.
  QByteArray validArchive = volume1() + good + entry("b.db", randomBytes(50000, 3)) + format::endRecord(2);
  QByteArray badHeaderCrc = format::entryHeader("b.db", quint64(data.size()));
  // The last four bytes are the record's CRC; one flipped bit there leaves name and size readable
  // but the check wrong.
  badHeaderCrc[badHeaderCrc.size() - 1] = char(badHeaderCrc.back() ^ 1);
  // 300 fits the two-byte length field and the CRC is right, so it takes the 255-byte rule to
  // refuse it.
  QByteArray longName = format::entryHeader(QByteArray(300, 'n'), quint64(data.size()));
  return {
      {"parent folder", named("../x"), kStreamReadError},
      {"absolute path", named(outside.toUtf8()), kStreamReadError},
      {"folder", named("a/b"), kStreamReadError},
      {"backslash folder", named("a\\b"), kStreamReadError},
      {"dot dot", named(".."), kStreamReadError},
      {"dot", named("."), kStreamReadError},
      {"empty name", named(""), kStreamReadError},
      {"NUL in the name", named(QByteArray("b\0.db", 5)), kStreamReadError},
      {"newline in the name", named("b\n.db"), kStreamReadError},
      {"drive letter", named("C:b.db"), kStreamReadError},
      {"invalid UTF-8", named("b\xff.db"), kStreamReadError},
      {"300-byte name", good + longName + rawDeflate(data) + format::entryTrailer(crcOf(data)) + format::endRecord(2),
       kStreamReadError},
      {"name twice", named("a.db"), kStreamReadError},
      {"name not accepted", named("other.db"), QStringLiteral("Unexpected file in archive: other.db")},
      {"bad CRC", good + entry("b.db", data, quint64(data.size()), crcOf(data) ^ 1) + format::endRecord(2),
       kStreamReadError},
      {"bad header CRC", good + badHeaderCrc + rawDeflate(data) + format::entryTrailer(crcOf(data)) + format::endRecord(2),
       kStreamReadError},
      {"truncated in the data", validArchive.left(validArchive.size() - 20000), kStreamReadError, true},
      {"truncated before the end", validArchive.left(validArchive.size() - 3), kStreamReadError, true},
      {"size larger than the data", good + entry("b.db", data, 1000, crcOf(data)) + format::endRecord(2),
       kStreamReadError},
      {"size smaller than the data", good + entry("b.db", data, 5, crcOf(data.left(5))) + format::endRecord(2),
       kStreamReadError},
      // Held to 1 MiB of writing below: a restore that wrote past the size would fail on the limit instead.
      {"size far below the data", good + entry("b.db", QByteArray(8 << 20, '\0'), 5, 0) + format::endRecord(2),
       kStreamReadError},
      {"size 2^62 with little data", good + entry("b.db", data, quint64(1) << 62, crcOf(data)) + format::endRecord(2),
       kStreamReadError},
      {"wrong entry count", good + entry("b.db", data) + format::endRecord(3), kStreamReadError},
      {"bytes after the end", named("b.db") + "x", kStreamReadError},
      {"no end record", good + entry("b.db", data), kStreamReadError},
      {"unknown record", good + "Z" + entry("b.db", data) + format::endRecord(2), kStreamReadError},
      {"unknown version",
       format::volumeHeader(1, QByteArray(format::kIdSize, 'i'), 2) + named("b.db"), "Unsupported archive version",
       true},
      {"not an archive", randomBytes(5000, 4), kStreamReadError, true},
      {"empty file", QByteArray(), kStreamReadError, true},
  };
}

// Every case must fail with exactly one error, its own, and leave the folders as they were,
// although the first entry in many of them is sound.
TEST_F(ArchiveTest, HostileArchivesFailAndWriteNothing) {
  const QString outside = dir.file("outside/x");
  // Many of the bad names are accepted here on purpose, so that the list cannot hide a missing
  // name check. "x" and "b" are what "../x" and "a/b" would become if only the last part were
  // kept, and "b" is also what a name cut at its NUL would give.
  const QStringList accepted = {"a.db", "b.db", "x", "..", "b", "a/b", "a\\b", outside, QString(300, 'n')};
  for (const HostileCase& c : hostileCases(outside)) {
    SCOPED_TRACE(c.what);
    writeFile(arc("h.bck"), c.ownHeader ? c.archive : volume1() + c.archive);
    Recorder restoring;
    bool restored;
    {
      // The inner scope lifts the limit before the checks and before the next case writes its
      // archive.
      FileSizeLimit limit(1 << 20);
      restored = restore(arc("h.bck"), out(), accepted, restoring.events());
    }
    EXPECT_FALSE(restored);
    EXPECT_EQ(restoring.errors, QStringList{c.error});
    EXPECT_TRUE(entries(out()).isEmpty()) << entries(out()).join(' ').toStdString();
    // "../x" followed from out would show up here as x, and the absolute path as a folder named
    // outside.
    EXPECT_EQ(entries(dir.path()), (QStringList{"arc", "out", "src"}));
    EXPECT_EQ(entries(arc("")), QStringList{"h.bck"});
  }
  // The same records, well formed, do restore: the failures above are the fields each case changes.
  writeFile(arc("h.bck"), volume1() + entry("a.db", "first entry") + entry("b.db", "hostile data") + format::endRecord(2));
  ASSERT_TRUE(restore(arc("h.bck"), out(), accepted));
  EXPECT_EQ(readFile(out("b.db")), "hostile data");
}

// The link stands where a.db will be restored and points at a file elsewhere. Opening that name
// for writing would go through the link and overwrite victim.db, so the restored file has to take
// the link's place.
TEST_F(ArchiveTest, ASymbolicLinkInTheTargetFolderIsReplacedNotFollowed) {
  const QString victim = dir.file("src/victim.db");
  writeFile(victim, "keep me");
  writeFile(src("a.db"), "archived");
  ASSERT_TRUE(pack({src("a.db")}, arc("x.bck"), 0));
  ASSERT_TRUE(QFile::link(victim, out("a.db")));

  ASSERT_TRUE(restore(arc("x.bck"), out(), {"a.db"}));
  EXPECT_EQ(readFile(victim), "keep me");
  EXPECT_FALSE(QFileInfo(out("a.db")).isSymLink());
  EXPECT_EQ(readFile(out("a.db")), "archived");
}

// Three failures that are not the archive's doing: no archive, no target folder, and a target name
// taken by a folder.
TEST_F(ArchiveTest, RestoreFailuresOutsideTheArchiveHaveTheirOwnTexts) {
  writeFile(src("a.db"), "new a");
  writeFile(src("b.db"), "new b");
  ASSERT_TRUE(pack({src("a.db"), src("b.db")}, arc("x.bck"), 0));
  // The target folder holds an older a.db and a folder where b.db would go.
  writeFile(out("a.db"), "old a");
  ASSERT_TRUE(QDir(out()).mkdir("b.db"));
  const struct {
    QString archive, folder, error;
  } cases[] = {
      {arc("missing.bck"), out(), "Archive not found"},
      {arc("x.bck"), dir.file("no-such-folder"), "Cannot write file"},
      {arc("x.bck"), out(), "Cannot write file"},
  };
  for (const auto& c : cases) {
    Recorder restoring;
    EXPECT_FALSE(restore(c.archive, c.folder, {"a.db", "b.db"}, restoring.events()));
    EXPECT_EQ(restoring.errors, QStringList{c.error});
  }
  // a.db comes before b.db in the archive and could have been restored by itself. Its old content
  // must still be there once b.db fails, and the listing below must show no temporary file.
  EXPECT_EQ(readFile(out("a.db")), "old a");
  EXPECT_EQ(entries(out()), (QStringList{"a.db", "b.db"}));
  EXPECT_TRUE(volumeFiles(arc("missing.bck")).isEmpty());
}

// Every case packs over an existing x.bck and fails, and each list starts with a file that can be
// read, so the trouble comes with the second one.
TEST_F(ArchiveTest, AFailedPackLeavesTheOlderArchiveByteForByte) {
  writeFile(src("old.db"), textRows(500));
  ASSERT_TRUE(pack({src("old.db")}, arc("x.bck"), 0));
  const QByteArray older = readFile(arc("x.bck"));
  writeFile(src("big.db"), randomBytes(600000, 5));
  writeFile(src("small.db"), "small");
  ASSERT_TRUE(QDir(dir.path()).mkpath("src/dir.db"));
  ASSERT_TRUE(QDir(dir.path()).mkpath("src/other"));
  // Same file name in another folder: the full paths differ, but entries are stored without
  // folders and would clash.
  writeFile(src("other/small.db"), "another small");

  // 600000 random bytes cannot get below the 200000-byte limit, so that write is sure to fail; the
  // other cases run unlimited and fail on their file lists.
  const struct {
    const char* what;
    QStringList files;
    rlim_t limit;
    QString error;
  } cases[] = {
      {"write fails", {src("small.db"), src("big.db")}, 200000, kCannotWriteToArchive},
      {"missing file", {src("small.db"), src("missing.db")}, RLIM_INFINITY, kCannotReadFile},
      {"folder as a file", {src("small.db"), src("dir.db")}, RLIM_INFINITY, kCannotReadFile},
      {"one name twice", {src("small.db"), src("other/small.db")}, RLIM_INFINITY, "Duplicate file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder packing;
    bool packed;
    {
      FileSizeLimit limit(c.limit);
      packed = pack(c.files, arc("x.bck"), 0, packing.events());
    }
    EXPECT_FALSE(packed);
    EXPECT_EQ(packing.errors, QStringList{c.error});
    EXPECT_TRUE(readFile(arc("x.bck")) == older);
    EXPECT_EQ(entries(arc("")), QStringList{"x.bck"});
  }
  // Besides having the same bytes, the older archive must still restore after all four failures.
  ASSERT_TRUE(restore(arc("x.bck"), out(), {"old.db"}));
  EXPECT_EQ(readFile(out("old.db")), textRows(500));
}

}  // namespace
