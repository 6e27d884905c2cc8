// The power-cut VFS itself: what each loss keeps of the bytes written since a file's last sync, that
// synced bytes always stay, and that nothing passes once the power is off.
#include "testsupport/powercutvfs.h"
#include "testsupport/tempdir.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using powercut::Loss;

// One file opened through the shim as SQLite opens a database file.
class RawFile {
 public:
  // The shim is looked up by name, so Vfs::install() must have run first, as the fixture's SetUp()
  // sees to. SQLite leaves an open file's storage to the caller: szOsFile bytes, which xOpen fills
  // in. path_ is a member because the name must stay valid until the file is closed.
  explicit RawFile(const QString& path) : path_(path.toStdString()) {
    vfs_ = sqlite3_vfs_find("powercut");
    memory_ = std::make_unique<char[]>(size_t(vfs_->szOsFile));
    file_ = reinterpret_cast<sqlite3_file*>(memory_.get());
    int out = 0;
    open_ = vfs_->xOpen(vfs_, path_.c_str(), file_, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        &out) == SQLITE_OK;
  }
  ~RawFile() { close(); }
  bool isOpen() const { return open_; }
  int write(const std::string& bytes, sqlite3_int64 offset) {
    return file_->pMethods->xWrite(file_, bytes.data(), int(bytes.size()), offset);
  }
  int truncate(sqlite3_int64 size) { return file_->pMethods->xTruncate(file_, size); }
  int sync() { return file_->pMethods->xSync(file_, SQLITE_SYNC_NORMAL); }
  // open_ lets a test close early, as restore() demands, and the destructor call this again
  // without a second xClose; a file that failed to open is skipped too.
  void close() {
    if (open_) file_->pMethods->xClose(file_);
    open_ = false;
  }
  int remove() { return vfs_->xDelete(vfs_, path_.c_str(), 0); }

 private:
  std::string path_;
  sqlite3_vfs* vfs_;
  std::unique_ptr<char[]> memory_;
  sqlite3_file* file_;
  bool open_ = false;
};

// Reads past the shim, straight from the real file. A file that can't be opened gives a marker, so
// it isn't mistaken for an empty one.
std::string bytesOf(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

// The shim is one per process, so its power state outlasts a test: one that cuts has to restore()
// before it ends. Folder and generator are new for each test, and the fixed seed starts them alike
// in each run.
class PowerCutVfs : public ::testing::Test {
 protected:
  void SetUp() override { vfs = &powercut::Vfs::install(); }
  powercut::Vfs* vfs = nullptr;
  testsupport::TempDir dir;
  std::mt19937 random{7};
};

TEST_F(PowerCutVfs, EachLossKeepsTheSyncedBytesAndTakesBackOnlyWhatItShould) {
  const std::string a(2048, 'a'), b(1024, 'b'), c(1024, 'c');
  struct Case {
    Loss loss;
    std::string expected;  // the file after the cut
  };
  // For Torn, b fills 0 to 1024, the a's from 1024 to 1536 were not written again, and the c's run
  // from 1536 to 3584 until the truncation to 3000 leaves 1464 of them.
  const std::vector<Case> cases = {
      // Overwritten, grown and cut short since the sync: all of it undone.
      {Loss::All, a},
      // Every change lands; the last one is a truncation, which has no sector to tear.
      {Loss::Torn, b + std::string(512, 'a') + std::string(1464, 'c')},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(powercut::lossName(k.loss));
    const QString path = dir.file(QStringLiteral("f%1.db").arg(int(k.loss)));
    RawFile f(path);
    ASSERT_TRUE(f.isOpen());
    ASSERT_EQ(f.write(a, 0), SQLITE_OK);
    ASSERT_EQ(f.sync(), SQLITE_OK);
    ASSERT_EQ(f.write(b, 0), SQLITE_OK);        // overwrite
    ASSERT_EQ(f.write(c, 1024 + 512), SQLITE_OK);  // overwrite and grow past the end
    ASSERT_EQ(f.write(c, 2560), SQLITE_OK);     // grow
    ASSERT_EQ(f.truncate(3000), SQLITE_OK);     // and shrink a little
    f.close();
    vfs->cut();
    vfs->restore(k.loss, random);
    EXPECT_EQ(bytesOf(path), k.expected);
  }
}

TEST_F(PowerCutVfs, ATornWriteKeepsItsEarlierSectorsAndSpoilsItsLastOne) {
  const QString path = dir.file("torn.db");
  RawFile f(path);
  ASSERT_TRUE(f.isOpen());
  ASSERT_EQ(f.write(std::string(2048, 'a'), 0), SQLITE_OK);
  ASSERT_EQ(f.sync(), SQLITE_OK);
  ASSERT_EQ(f.write(std::string(1024, 'b'), 0), SQLITE_OK);
  ASSERT_EQ(f.write(std::string(1024, 'c'), 1024), SQLITE_OK);
  f.close();
  vfs->cut();
  const powercut::RestoreReport report = vfs->restore(Loss::Torn, random);
  // Of the two unsynced writes only the second tears, and it counts as torn, not as kept.
  EXPECT_EQ(report.torn, 1);
  EXPECT_EQ(report.kept, 1);
  const std::string bytes = bytesOf(path);
  ASSERT_EQ(bytes.size(), 2048u);
  // The last write covers 1024 to 2048: its first sector, up to 1536, arrives whole and only the
  // one after it is spoiled, with bytes the test leaves open.
  EXPECT_EQ(bytes.substr(0, 1536), std::string(1024, 'b') + std::string(512, 'c'));
  EXPECT_NE(bytes.substr(1536), std::string(512, 'c'));
}

TEST_F(PowerCutVfs, ASubsetKeepsEachWriteWholeOrNotAtAll) {
  const QString path = dir.file("subset.db");
  RawFile f(path);
  ASSERT_TRUE(f.isOpen());
  ASSERT_EQ(f.write(std::string(64 * 512, '.'), 0), SQLITE_OK);
  ASSERT_EQ(f.sync(), SQLITE_OK);
  // One write per sector, so each coin shows in its own 512 bytes; no letter equals the '.' of the
  // synced state, which tells new from old.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(f.write(std::string(512, char('A' + i % 26)), i * 512), SQLITE_OK);
  f.close();
  vfs->cut();
  const powercut::RestoreReport report = vfs->restore(Loss::Subset, random);
  EXPECT_EQ(report.kept + report.dropped, 64);
  EXPECT_GT(report.kept, 0);
  EXPECT_GT(report.dropped, 0);
  const std::string bytes = bytesOf(path);
  ASSERT_EQ(bytes.size(), 64u * 512);
  int kept = 0;
  for (int i = 0; i < 64; ++i) {
    const std::string sector = bytes.substr(size_t(i) * 512, 512);
    const bool isNew = sector == std::string(512, char('A' + i % 26));
    EXPECT_TRUE(isNew || sector == std::string(512, '.')) << "sector " << i << " is mixed";
    kept += isNew;
  }
  EXPECT_EQ(kept, report.kept);
}

TEST_F(PowerCutVfs, NothingPassesAfterTheCutAndTheIndexGoes) {
  const QString path = dir.file("off.db");
  // RawFile never maps shared memory, so the index file is made by hand for restore() to remove.
  QFile shm(path + "-shm");
  ASSERT_TRUE(shm.open(QIODevice::WriteOnly));
  shm.write("index");
  shm.close();
  RawFile f(path);
  ASSERT_TRUE(f.isOpen());
  vfs->arm(3);
  EXPECT_EQ(f.write("one", 0), SQLITE_OK);
  EXPECT_EQ(f.sync(), SQLITE_OK);
  EXPECT_EQ(f.write("two", 0), SQLITE_IOERR_WRITE);  // the third: the cut
  EXPECT_TRUE(vfs->isCut());
  EXPECT_EQ(f.sync(), SQLITE_IOERR_FSYNC);
  EXPECT_EQ(f.truncate(0), SQLITE_IOERR_TRUNCATE);
  EXPECT_EQ(f.remove(), SQLITE_IOERR_DELETE);
  // The refused call must leave the cut and the recorded writes as they were, since the same call
  // after close() has to finish the job.
  EXPECT_THROW(vfs->restore(Loss::All, random), std::logic_error);  // a file still open
  f.close();
  vfs->restore(Loss::All, random);
  EXPECT_FALSE(vfs->isCut());
  EXPECT_EQ(bytesOf(path), "one");
  EXPECT_FALSE(QFile::exists(path + "-shm"));
}

// Through SQLite itself: a WAL commit synced at commit survives the loss of everything unsynced;
// one that waits for the next checkpoint does not.
TEST_F(PowerCutVfs, OnlyACommitSyncedAtCommitSurvives) {
  struct Case {
    const char* synchronous;
    Loss loss;
    int rowsAfter;
  };
  // NORMAL is paired only with All: under Subset the coins would decide whether row 2 survives, so
  // no fixed count could be expected.
  const Case cases[] = {
      {"FULL", Loss::All, 2}, {"FULL", Loss::Subset, 2}, {"FULL", Loss::Torn, 2}, {"NORMAL", Loss::All, 1}};
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.synchronous) + ", " + powercut::lossName(k.loss));
    const std::string path = dir.file(QStringLiteral("wal%1.db").arg(++n)).toStdString();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The TRUNCATE checkpoint moves row 1 into the synced database file and empties the WAL, so
    // row 2 alone hangs on whether its own commit was synced.
    const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + k.synchronous +
                              "; CREATE TABLE t(x); INSERT INTO t VALUES (1); PRAGMA wal_checkpoint(TRUNCATE);"
                              "INSERT INTO t VALUES (2);";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The cut comes before the close, because closing the last connection checkpoints the WAL,
    // which would make row 2 durable under NORMAL too.
    vfs->cut();
    sqlite3_close(db);
    vfs->restore(k.loss, random);
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the query fails, which no expected count equals.
    int rows = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, k.rowsAfter);
  }
}

}  // namespace
