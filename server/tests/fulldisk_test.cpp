// A full disk under the server (SQLite's writes fail as on a full disk): every method that writes (the
// opening balances and the draft makers among them) says so, to the client where its reply has room and always in the server's log, and leaves nothing
// half-written behind. The writers' other refusals with a cause the clerk can act on: a set another
// writer holds, and an automatic-number counter the numbering cannot count on.
#include "adminfixture.h"

#include "common/diskfull.h"
#include "common/record.h"
#include "common/replies.h"
#include "common/settings.h"
#include "common/textformats.h"
#include "platform/db/numbers.h"
#include "platform/transport/filetransfer.h"
#include "server/host/fileops.h"
#include "server/posting/methods.h"
#include "server/files/snapshot.h"
#include "server/records/drafts.h"
#include "server/records/wire/methods.h"
#include "testsupport/fulldiskvfs.h"

#include <QFileInfo>
#include <QScopeGuard>

using namespace admintest;

namespace {

const QString kDiskFull = common::reply::kDiskFull;

// What the draft makers make their drafts from, beside the retail drafts: a template, a sales order
// and a purchase order with quantities delivered and received, and a goods item short in stock.
void addDraftSources(db::Connection& db) {
  db::Transaction t(db);
  for (const auto& [id, type] : {std::pair{21, "零售单模板"}, {22, "销售订单"}, {23, "进货订单"}}) {
    db.exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, chstoreid, jhstoreid, customerid) "
            "VALUES (?, ?, ?, '2024-03-20', 'false', 'false', 1, 1, 1)",
            {id, QString::fromUtf8(type), QStringLiteral("SRC%1").arg(id)});
    db.exec("INSERT INTO detailcheck (id, checkid, goodsid, number, sfnumber, price, zk, je) VALUES (?, ?, 1, 3, 2, 10, 1, 30)",
            {id, id});
  }
  db.exec("INSERT INTO goods (id, name, jhprice, class) VALUES (2, '镜片', 5, '/镜片')");
  db.exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney) VALUES (2, 1, 2, -2, 0)");
  db.exec("UPDATE systemset SET f_value = '23' WHERE mkey = '标识' AND name IN ('maincheck', 'detailcheck')");
  db.exec("UPDATE systemset SET f_value = '2' WHERE mkey = '标识' AND name IN ('goods', 'storegoods')");
  t.commit();
}

// Every draft maker with arguments that make it write: the documents of addDraftSources, and the rows
// of a client's query as literal rows.
std::vector<std::pair<const char*, QStringList>> draftMakers() {
  return {
      {"makemb_query", {"1"}},
      {"makeywdj_checkinfo", {"21"}},
      {"makejhd_checkinfo", {"23"}},
      {"makexsd_checkinfo", {"22"}},
      {"makejhd_query", {"select 1 as id, 4 as tznumber", "库存下限报警"}},
      {"makedbd_query", {"select 1 as id, 4 as tznumber"}},
      {"maketjd_query", {"select 1 as storeid, 1 as goodsid, 1000 as kcnumber, 9 as jhprice"}},
      {"makexsdd_query", {"select 1 as customerid, 1 as goodsid, 2 as wghsl, 30 as price2"}},
      {"makejhdd_query", {"select 1 as customerid, 1 as goodsid, 2 as wdhsl, 30 as price2"}},
      {"pypk_qdetail", {"select 1 as goodsid, 990 as reallynumber, 1000 as pdnumber, 10000 as pdmoney"}},
      {"makeskd_query", {"1"}},
      {"makefkd_query", {"23"}},
      {"makejhdd_main", {}},
  };
}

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
  addDraftSources(*database());
  // Every document went with an export: the year-end, which waits for any that did not, gets as far as its write.
  database()->exec("UPDATE systemset SET f_value = (SELECT max(id) FROM maincheck) WHERE name = '最后一张业务单据的标识'");
  const std::string before = dumpTables(*database());
  const QStringList backupBefore = filesIn("backup");

  const QString head = common::BuildRecordText({{"djtype", "批发单"}, {"customerid", "0"}, {"subjectid", "0"}, {"rq", "2024-03-05"}});
  const QString customer = common::BuildRecordText({{"name", "王五"}, {"class", "/零售客户"}});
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
  const QString loan = common::BuildRecordText({{"customerid", "1"}, {"goodsid", "1"}, {"qcjjnumber", "2"}, {"qcjjmoney", "20"}});
  std::vector<Case> cases{
      {"writecheckinfo", calling("writecheckinfo", {"批发单录入", "添加", "0", head, "", "false", "false"}), "method", kDiskFull},
      // The opening balances and the draft makers as the document writer.
      {"writebegininfo", calling("writebegininfo", {"期初库存商品录入", "修改", "1", "", "900|9000|true"}), "method", kDiskFull},
      {"writebegininfo", calling("writebegininfo", {"期初借进商品录入", "添加", "0", loan, ""}), "method", kDiskFull},
      // The master-data writer as the document writer; a delete answers messages, the full disk's among them.
      {"writeBaseinfo", calling("writeBaseinfo", {"零售客户录入", "添加", "0", customer, "true"}), "method", kDiskFull},
      {"writeBaseinfo", calling("writeBaseinfo", {"零售客户录入", "修改", "1", customer, "false"}), "method", kDiskFull},
      {"writeBaseinfo", calling("writeBaseinfo", {"零售客户录入", "删除", "1", "", ""}), "answered", kDiskFull},
      // The reply stays the sale's failed commit; the log says why.
      {"shcheck", calling("shcheck", {"零售单", "1", "审核", ""}), "answered", "操作失败"},
      {"dbsnapshot", [&] { transport::databaseSnapshot(*c); }, "method", kDiskFull},
      // The table copy and the exports say it in place of "false"; their windows show it as it is.
      {"backup", calling("backup", {}), "answered", kDiskFull},
      {"dcalldata", calling("dcalldata", {"CheckBox5=true|CheckBox1=true|RadioButton1=true|RadioButton10=true"}), "answered", kDiskFull},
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
       "answered", kDiskFull},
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
  for (const auto& [method, args] : draftMakers()) cases.push_back({method, calling(method, args), "method", kDiskFull});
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

// A set another program holds for writing past the busy timeout: the writers, the draft makers and the
// export answer the busy text (the writers as the transport's busy error, which the windows show in those words; the
// export as its reply, which its window shows as it is), a restore says the set is unchanged, each with
// one log line saying so; nothing changes. The calls wait out the timeout side by side, each on its own
// connection; the export after them, since it needs the exchange lease the restore holds.
TEST_F(FullDiskTest, AHeldSetIsAnsweredWithTheBusyTextAndLeftUnchanged) {
  {
    auto db = database();
    const files::SnapshotFile s = files::writeSnapshot(*db, folder("backup"), "darevar");
    ASSERT_TRUE(QFile::rename(QDir(folder("backup")).filePath(s.name), QDir(folder("backup")).filePath("good.gdb")));
  }
  const QString customer = common::BuildRecordText({{"name", "王五"}, {"class", "/零售客户"}});
  const QString sale = common::BuildRecordText({{"djtype", "零售单"}, {"customerid", "0"}, {"subjectid", "0"}, {"rq", "2024-03-05"}});
  const QString kBusy = common::reply::kBusy;
  struct Held {
    const char* method;
    QStringList args;
    QString kind;   // the error's kind, or "answered"
    QString reply;  // the error's message, or the reply
  };
  addDraftSources(*database());
  std::vector<std::vector<Held>> rounds{
      {{"writebegininfo", {"期初库存商品录入", "修改", "1", "", "900|9000|true"}, "busy", kBusy},
       {"writeBaseinfo", {"零售客户录入", "添加", "0", customer, "true"}, "busy", kBusy},
       {"writeBaseinfo", {"零售客户录入", "修改", "1", customer, "false"}, "busy", kBusy},
       {"writeBaseinfo", {"零售客户录入", "删除", "1", "", ""}, "busy", kBusy},
       {"writecheckinfo", {"零售单录入", "添加", "0", sale, "", "true", "false"}, "busy", kBusy},
       {"restore", {"good.gdb"}, "answered", "refused, the account set unchanged: " + kBusy}},
      {{"dcalldata", {"CheckBox1=true|RadioButton1=true|RadioButton10=true"}, "answered", kBusy}},
  };
  // The draft makers, those that draw their number before their draft included.
  for (const auto& [method, args] : draftMakers()) rounds.front().push_back({method, args, "busy", kBusy});
  const std::string before = dumpTables(*database());
  const QStringList backupBefore = filesIn("backup");
  for (const std::vector<Held>& round : rounds) {
    std::vector<std::pair<QString, QStringList>> calls;
    for (const Held& h : round) calls.emplace_back(QString::fromLatin1(h.method), h.args);
    ServerLog log;
    const std::vector<std::pair<QString, QString>> outcomes = callsWhileHeld(calls);
    for (size_t i = 0; i < round.size(); ++i) {
      SCOPED_TRACE(QString(QString(round[i].method) + " " + round[i].args.value(1)).toStdString());
      EXPECT_EQ(outcomes[i].first, round[i].kind);
      EXPECT_EQ(outcomes[i].second, round[i].reply);
    }
    // One line for each call, saying the set was held; never SQLite's English.
    const QStringList lines = log.lines({"lumora.methods"});
    EXPECT_EQ(lines.size(), round.size()) << lines.join('\n').toStdString();
    for (const QString& line : lines)
      EXPECT_TRUE(line.contains("held by another writer") || line.contains(kBusy)) << line.toStdString();
    EXPECT_TRUE(log.lines({"database is locked"}).isEmpty()) << log.lines().join('\n').toStdString();
  }
  EXPECT_EQ(dumpDifference(dumpTables(*database()), before), "");
  // No copy of the unchanged set is kept.
  EXPECT_EQ(filesIn("backup"), backupBefore);
}

// A full disk, or a set taken by another writer, met after a maker has made its first draft and before
// the second: the call answers as a refusal before its first draft does, leaves one log line, and makes
// nothing; only the stocktake's first number, drawn before its drafts, stays used. The set is the
// maker's from its first draft to its end, so the writer that tries to take it in between cannot; the
// busy error it meets is the failure the maker goes on with.
TEST_F(FullDiskTest, AFailureBetweenTwoDraftsLeavesNoDraft) {
  auto c = session();
  addDraftSources(*database());
  const QString full = QFileInfo(root.path()).canonicalFilePath();
  const QString setFile = QDir(data).filePath("darevar.gdb");
  struct Maker {
    const char* method;
    QStringList args;       // rows that make two drafts
    QStringList types;
    int numbersBefore;      // numbers drawn before the call's drafts, which stay used
  };
  const std::vector<Maker> makers{
      // A frame and a lens: one draft per goods group.
      {"makejhd_query", {"select 1 as id, 4 as tznumber union all select 2, 3", "库存下限报警"}, {"进货单"}, 0},
      // Two stores: one draft each.
      {"maketjd_query", {"select 1 as storeid, 1 as goodsid, 1000 as kcnumber, 9 as jhprice union all select 2, 2, 5, 5"},
       {"商品调价单"}, 0},
      // A surplus and a loss.
      {"pypk_qdetail",
       {"select 1 as storeid, 1 as goodsid, 1010 as reallynumber, 1000 as pdnumber, 10000 as pdmoney "
        "union all select 1, 2, 1, 3, 15"},
       {"报溢单", "报损单"}, 1},
  };
  const auto counter = [&](const QString& mkey, const QString& name) {
    return database()->scalar("SELECT f_value FROM systemset WHERE mkey = ? AND name = ?", {mkey, name}).toString();
  };
  const auto documentCounter = [&] { return counter("自动编号配置", "单据自动编号当前号码"); };
  const auto made = [&](const Maker& m) {
    int n = 0;
    for (const QString& type : m.types)
      n += database()->scalar("SELECT count(*) FROM maincheck WHERE djtype = ?", {type}).toInt();
    return n;
  };
  int kept = 0;
  std::function<void()> meetAfterFirst;  // run after the first draft kept in a call
  server->state.draftKept = [&] {
    if (++kept == 1 && meetAfterFirst) meetAfterFirst();
  };
  const auto unhook = qScopeGuard([&] { server->state.draftKept = {}; });
  // Without a failure each maker makes two drafts (each kept by itself before the next begins).
  for (const Maker& m : makers) {
    SCOPED_TRACE(m.method);
    kept = 0;
    const int before = made(m);
    ASSERT_NE(call(*c, m.method, m.args), "false");
    EXPECT_EQ(made(m) - before, 2);
    EXPECT_EQ(kept, 2);
  }

  struct Failure {
    const char* what;
    QString kind, reply;
    std::function<void()> meet;  // run after the first draft is made
    std::function<void()> end;
    int kept;  // drafts made before the call fails
  };
  bool taken = false;
  const std::vector<Failure> failures{
      // The second draft's pages stay in memory: the disk refuses them at the commit.
      {"full disk", "method", kDiskFull, [&] { fulldisk::Vfs::install().fill(full); }, [] { fulldisk::Vfs::install().empty(); }, 2},
      {"set taken", "busy", common::reply::kBusy,
       [&] {
         db::Connection other(setFile, db::OpenMode::ReadWrite, 200);
         other.execScript("BEGIN IMMEDIATE");  // busy while the maker holds the set: the failure it meets
         taken = true;
         other.execScript("ROLLBACK");
         throw std::runtime_error("the set was free between two drafts");
       },
       [] {}, 1},
  };
  for (const Failure& f : failures)
    for (const Maker& m : makers) {
      SCOPED_TRACE(std::string(f.what) + " " + m.method);
      const int number = documentCounter().toInt();
      const QString heads = counter("标识", "maincheck"), lines = counter("标识", "detailcheck");
      const int headsBefore = made(m);
      const qint64 linesBefore = database()->scalar("SELECT count(*) FROM detailcheck").toLongLong();
      const std::string before = dumpTables(*database());
      kept = 0;
      taken = false;
      meetAfterFirst = f.meet;
      ServerLog log;
      const auto [kind, message] = failure([&] { call(*c, m.method, m.args); });
      f.end();
      EXPECT_EQ(kept, f.kept);
      EXPECT_FALSE(taken);
      EXPECT_EQ(kind, f.kind);
      EXPECT_EQ(message, f.reply);
      EXPECT_EQ(log.lines({"lumora.methods", m.method}).size(), 1) << log.lines().join('\n').toStdString();
      // No head, no line, no id drawn; the 单据 counter raised only by a number drawn before.
      EXPECT_EQ(made(m), headsBefore);
      EXPECT_EQ(database()->scalar("SELECT count(*) FROM detailcheck").toLongLong(), linesBefore);
      EXPECT_EQ(counter("标识", "maincheck"), heads);
      EXPECT_EQ(counter("标识", "detailcheck"), lines);
      EXPECT_EQ(documentCounter().toInt(), number + m.numbersBefore);
      database()->exec("UPDATE systemset SET f_value = ? WHERE mkey = '自动编号配置' AND name = '单据自动编号当前号码'",
                       {QString::number(number)});
      EXPECT_EQ(dumpDifference(dumpTables(*database()), before), "");
    }
}

// An automatic-number counter that is not a whole number from 0 to 999999999 (written into the set
// directly, or carried by an old one), or one at 999999999, the largest the numbering takes: a save
// that asks for a number is refused with the instruction (where the setting is and what to put there),
// which the windows show, and changes nothing, its log line saying the same; no number longer than the
// numbering's is stored. A save under a typed number goes through without raising the counter, the log
// naming the setting. The counter is never turned negative.
TEST_F(FullDiskTest, ACounterTheNumberingCannotCountOnStopsOnlyTheSavesThatAskForANumber) {
  auto c = session();
  const auto counter = [&](const char* kind) {
    return database()->scalar("SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = ?",
                              {QString(QString::fromUtf8(kind) + "自动编号当前号码")}).toString();
  };
  const auto setCounter = [&](const char* kind, const QString& value) {
    auto db = database();
    db::Transaction t(*db);
    common::WriteSetting(*db, "自动编号配置", QString::fromUtf8(kind) + "自动编号当前号码", value);
    common::WriteSetting(*db, "自动编号配置", QString::fromUtf8(kind) + "自动编号前缀", QString::fromUtf8(kind) == "单据" ? "ZB" : "LS");
    t.commit();
  };
  const auto customer = [](const char* number) {
    return common::BuildRecordText({{"number", number}, {"name", "王五"}, {"class", "/零售客户"}});
  };
  const auto sale = [](const char* number) {
    return common::BuildRecordText({{"djtype", "零售单"}, {"number", number}, {"customerid", "0"}, {"subjectid", "0"}, {"rq", "2024-03-05"}});
  };
  // A retail sale that makes its new customer numbered.
  const QString saleToNewCustomer =
      common::BuildRecordText({{"djtype", "零售单"}, {"number", "ZB000800"}, {"customerid", "0"}, {"subjectid", "0"}, {"rq", "2024-03-05"},
                               {"khname", "赵六"}});
  struct Case {
    const char* what;
    const char* kind;     // whose counter is bad
    const char* counter;  // its value
    const char* method;
    QStringList args;
    bool stored;          // else refused with the instruction and nothing changes
    const char* number;   // the number stored
  };
  const std::vector<Case> cases{
      {"a retail customer numbered", "零售客户", "abc", "writeBaseinfo", {"零售客户录入", "添加", "0", customer(""), "true"}, false, ""},
      {"at the top of a 64-bit count", "零售客户", "9223372036854775807", "writeBaseinfo",
       {"零售客户录入", "添加", "0", customer(""), "true"}, false, ""},
      {"twenty digits", "零售客户", "12345678901234567890", "writeBaseinfo", {"零售客户录入", "添加", "0", customer(""), "true"}, false, ""},
      {"a retail customer at the largest counter", "零售客户", "999999999", "writeBaseinfo",
       {"零售客户录入", "添加", "0", customer(""), "true"}, false, ""},
      {"a sale's new customer at the largest counter", "零售客户", "999999999", "writecheckinfo",
       {"零售单录入", "添加", "0", saleToNewCustomer, "", "false", "true"}, false, ""},
      {"a retail customer typed", "零售客户", "abc", "writeBaseinfo", {"零售客户录入", "添加", "0", customer("LS000500"), "false"}, true,
       "LS000500"},
      {"a retail customer's code changed", "零售客户", "12345678901234567890", "writeBaseinfo",
       {"零售客户录入", "修改", "1", customer("LS000600"), "false"}, true, "LS000600"},
      {"a sale numbered", "单据", "abc", "writecheckinfo", {"零售单录入", "添加", "0", sale(""), "", "true", "false"}, false, ""},
      {"a sale at the top of a 64-bit count", "单据", "9223372036854775807", "writecheckinfo",
       {"零售单录入", "添加", "0", sale(""), "", "true", "false"}, false, ""},
      {"a sale at the largest counter", "单据", "999999999", "writecheckinfo", {"零售单录入", "添加", "0", sale(""), "", "true", "false"},
       false, ""},
      {"a sale typed", "单据", "-5", "writecheckinfo", {"零售单录入", "添加", "0", sale("ZB000700"), "", "false", "false"}, true, "ZB000700"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    setCounter(k.kind, QString::fromUtf8(k.counter));
    const std::string before = dumpTables(*database());
    ServerLog log;
    QString reply;
    const auto [errorKind, message] = failure([&] { reply = call(*c, k.method, k.args); });
    const QString kind = QString::fromUtf8(k.kind), value = QString::fromUtf8(k.counter);
    const QString named = QStringLiteral("“系统配置”→“自动编号配置”中%1的当前号码是“%2”").arg(kind, value);
    EXPECT_EQ(counter(k.kind), value);
    if (!k.stored) {
      const QString instruction = value == "999999999" ? common::usedUpAutoNumberCounter(kind)
                                                       : common::badAutoNumberCounter(kind, value, kind == "单据" ? "ZB" : "LS");
      EXPECT_EQ(errorKind, "method");
      EXPECT_EQ(message, instruction);
      EXPECT_TRUE(instruction.contains("“系统配置”→“自动编号配置”") && instruction.contains("请在那里")) << instruction.toStdString();
      EXPECT_EQ(log.lines({"lumora.methods", QString(k.method) + " failed:", instruction}).size(), 1) << log.lines().join('\n').toStdString();
      EXPECT_EQ(dumpDifference(dumpTables(*database()), before), "");
      continue;
    }
    ASSERT_EQ(errorKind, "answered") << message.toStdString();
    const std::optional<qint64> id = db::parseInteger(reply);
    ASSERT_TRUE(id) << reply.toStdString();
    const QString table = QString(k.method) == "writeBaseinfo" ? "customer" : "maincheck";
    EXPECT_EQ(database()->scalar("SELECT number FROM " + table + " WHERE id = ?", {*id}).toString(), k.number);
    EXPECT_EQ(log.lines({"lumora.numbers", QString::fromUtf8(k.number), named}).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lines({"lumora.methods"}).isEmpty()) << log.lines().join('\n').toStdString();
  }
  // Nothing numbered past the largest counter was ever stored.
  EXPECT_EQ(database()->scalar("SELECT count(*) FROM maincheck WHERE length(number) > 11").toLongLong(), 0);
  EXPECT_EQ(database()->scalar("SELECT count(*) FROM customer WHERE length(number) > 11").toLongLong(), 0);
}

}  // namespace
