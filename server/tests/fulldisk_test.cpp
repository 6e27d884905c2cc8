// A full disk under the server (SQLite's writes fail as on a full disk): every method that writes says
// so, to the client where its reply has room and always in the server's log, and leaves nothing
// half-written behind.
#include "adminfixture.h"

#include "common/diskfull.h"
#include "common/record.h"
#include "common/replies.h"
#include "common/textformats.h"
#include "platform/transport/filetransfer.h"
#include "server/host/fileops.h"
#include "server/posting/methods.h"
#include "server/files/snapshot.h"
#include "server/records/wire/methods.h"
#include "testsupport/fulldiskvfs.h"

#include <QFileInfo>

using namespace admintest;

namespace {

const QString kDiskFull = common::reply::kDiskFull;

class FullDiskTest : public AdminTest {
 protected:
  void SetUp() override {
    // Before the server opens anything, so that every connection goes through the shim.
    fulldisk::Vfs::install();
    records::registerMethods();
    posting::registerMethods();
    host::registerFolderOps();
    AdminTest::SetUp();
    auto db = database();
    db::Transaction t(*db);
    seedRetailDrafts(*db, 20);
    db->exec("INSERT INTO timebook (id, rq, employeeid, bsmc) VALUES (1, '2024-03-05', 1, '上班')");
    // A residue for the clean-up to clear; the retail customer 会员 owes nothing, so khclear deletes him.
    db->exec("UPDATE customer SET xfmoney = 0.000003 WHERE id = 1");
    t.commit();
  }
  QString folder(const QString& word) const { return QDir(root.path()).filePath(word); }
  QStringList filesIn(const QString& word) const { return QDir(folder(word)).entryList(QDir::Files, QDir::Name); }
};

TEST_F(FullDiskTest, EveryMethodSaysWhyAndLeavesNothingBehind) {
  auto c = session();
  // What the restore and the migration read, made while the disk has room.
  {
    auto db = database();
    const files::SnapshotFile s = files::writeSnapshot(*db, folder("backup"), "darevar");
    ASSERT_TRUE(QFile::rename(QDir(folder("backup")).filePath(s.name), QDir(folder("backup")).filePath("good.gdb")));
  }
  ASSERT_EQ(call(*c, "backup"), "true");
  for (const QString& name : filesIn("outtemp"))
    ASSERT_TRUE(QFile::rename(QDir(folder("outtemp")).filePath(name), QDir(folder("intemp")).filePath(name)));
  // The exports' last-id rows exist already: under the full disk they get as far as their tables.
  ASSERT_EQ(call(*c, "dcalldata", {"CheckBox5=true"}), "true");
  database()->exec("UPDATE maincheck SET ifcheck = 'true' WHERE id <= 20");  // no draft may wait
  ASSERT_EQ(call(*c, "fdtozb", {"|"}), "true");
  database()->exec("UPDATE maincheck SET ifcheck = 'false' WHERE id <= 20");
  for (const QString& name : filesIn("outtemp")) ASSERT_TRUE(QFile::remove(QDir(folder("outtemp")).filePath(name)));
  const std::string before = dumpTables(*database());
  const QStringList backupBefore = filesIn("backup");

  const QString head = common::BuildRecordText({{"djtype", "批发单"}, {"customerid", "0"}, {"subjectid", "0"}, {"rq", "2024-03-05"}});
  struct Case {
    const char* method;
    std::function<void()> request;
    QString kind;   // the error's kind, or "answered"
    QString reply;  // the error's message, or the reply
  };
  QString reply;
  const auto calling = [&](const char* method, QStringList args) {
    return [&reply, &c, method, args] { reply = c->call(QString::fromLatin1(method), args).value_or("<no reply>"); };
  };
  const std::vector<Case> cases{
      {"writecheckinfo", calling("writecheckinfo", {"批发单录入", "添加", "0", head, "", "false", "false"}), "method", kDiskFull},
      // The reply stays the sale's failed commit; the log says why.
      {"shcheck", calling("shcheck", {"零售单", "1", "审核", ""}), "answered", "操作失败"},
      {"dbsnapshot", [&] { transport::databaseSnapshot(*c); }, "method", kDiskFull},
      {"backup", calling("backup", {}), "answered", "false"},
      {"dcalldata", calling("dcalldata", {"CheckBox5=true|CheckBox1=true|RadioButton1=true|RadioButton10=true"}), "answered", "false"},
      // A branch exports only while no draft waits: the drafts are posted for this one call, with room.
      {"fdtozb",
       [&, full = QFileInfo(root.path()).canonicalFilePath()] {
         const auto drafts = [&](const char* state) {
           fulldisk::Vfs::install().empty();
           database()->exec("UPDATE maincheck SET ifcheck = ? WHERE id <= 20", {QString::fromLatin1(state)});
           fulldisk::Vfs::install().fill(full);
         };
         drafts("true");
         calling("fdtozb", {"|CheckBox1=true|RadioButton4=true|RadioButton2=true"})();
         drafts("false");
       },
       "answered", "false"},
      {"dckqdata", calling("dckqdata", {"|2024-01-01|2024-12-31"}), "answered", "false"},
      {"drbeforedata", calling("drbeforedata", {"", "paradox"}), "answered", "false"},
      // The restore answers its cause as the log has it.
      {"restore", calling("restore", {"good.gdb"}), "answered", "refused, the account set unchanged: " + kDiskFull},
      // The closing and the clean-ups answer "false", as the windows that call them read it; the log names the disk.
      {"yjc", calling("yjc", {"2024-03"}), "answered", "false"},
      {"njc", calling("njc", {}), "answered", "false"},
      {"xtcj", calling("xtcj", {"false"}), "answered", "false"},
      {"xtcj", calling("xtcj", {"true"}), "answered", "false"},
      {"errorcl", calling("errorcl", {}), "answered", "false"},
      {"khclear", calling("khclear", {}), "answered", "false"},
  };
  fulldisk::Full full(QFileInfo(root.path()).canonicalFilePath());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.method);
    ServerLog log;
    reply.clear();
    const auto [kind, message] = failure(k.request);
    EXPECT_EQ(kind, k.kind);
    EXPECT_EQ(kind == "answered" ? reply : message, k.reply);
    EXPECT_EQ(log.lines({"lumora.methods", k.method, kDiskFull}).size(), 1) << log.lines().join('\n').toStdString();
    // Nothing half-written: no table of a package or a copy, no snapshot, no staging file.
    EXPECT_EQ(filesIn("outtemp"), QStringList());
    EXPECT_EQ(filesIn("backup"), backupBefore);
  }
  EXPECT_GT(fulldisk::Vfs::install().refused(), 0);
  EXPECT_EQ(dumpDifference(dumpTables(*database()), before), "");
}

}  // namespace
