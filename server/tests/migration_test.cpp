// The migration of an earlier database (drbeforedata): a round trip through the table copy, the
// conversions of earlier tables with their users logging in afterwards, and sources that must leave
// the account set as it was.
#include "adminfixture.h"

#include "common/record.h"
#include "common/settings.h"
#include "server/admin/migration.h"
#include "server/admin/package.h"

#include <sqlite3.h>

#include <iconv.h>

extern "C" {
#include <paradox.h>
}

#ifdef LUMORA_FIREBIRD
#include <ibase.h>
#endif

using namespace admintest;

namespace {

// Both writers of sources, writeFolder and writeFirebird, walk this list and leave out what a test
// names. The round trip also turns it around: every name but systemset is handed to dumpTables, so
// that the settings can be compared apart from the rest.
const QStringList kSourceTables{"customer", "customerbl", "customerbz", "customergoods", "detailcheck", "employee", "goods",
                                "goodsinout", "maincheck", "monthtable", "pay", "store", "storegoods", "subchange",
                                "subject", "submonth", "systemparam", "systemset", "timebook", "news", "userinfo",
                                "userright", "noteinout", "note", "t_blob"};

// Twice the UTF-8 size plus 8 is more than enough, since GBK needs at most two bytes for a
// character. iconv counts outLeft down as it writes, and that remainder is cut off: "密" has 3
// bytes in UTF-8, the buffer 14, iconv leaves 12, and 2 bytes remain.
QByteArray toGbk(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  iconv_t cd = iconv_open("GBK", "UTF-8");
  QByteArray out(utf8.size() * 2 + 8, '\0');
  // iconv takes a pointer to non-const text and moves it forward, but does not write to the input.
  char* in = const_cast<char*>(utf8.constData());
  size_t inLeft = size_t(utf8.size()), outLeft = size_t(out.size());
  char* to = out.data();
  iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  out.truncate(out.size() - qsizetype(outLeft));
  return out;
}

// The function returns void because the ASSERT macros need that. A failed assertion leaves this
// helper, not the calling test, which runs on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A table file written anew by a script (an earlier table's columns).
void rawTable(const QString& path, const QString& script) {
  // CREATE TABLE in the script would clash with a table of that name that writeFolder put here
  // before, so the old file goes first.
  QFile::remove(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error);
  // The message is copied before SQLite's buffer is freed, and the result is asserted after the
  // close, so that a failing script leaves no open handle. Freeing a null message does nothing.
  const std::string why = error ? error : "";
  sqlite3_free(error);
  sqlite3_close_v2(db);
  ASSERT_EQ(rc, SQLITE_OK) << why;
}

// A field and the rows of an earlier table, texts given as the file holds them (GBK bytes).
struct PxField {
  // The length is the field's width in the record. For memos the text itself goes into the .MB
  // file, so it can be far longer than this.
  const char* name;
  char type;
  int length;
};
using PxRow = std::vector<QVariant>;  // QByteArray for texts and memos, qint64, double; invalid for none

// Writes an earlier table with pxlib, its memos into the .MB file beside it.
void writeParadox(const QString& path, const std::vector<PxField>& fields, const std::vector<PxRow>& rows) {
  // The blob file has to be attached to the document before the first insert, because pxlib writes
  // the memos while it inserts a record. Without a memo field no .MB file is made.
  QFile::remove(path);
  pxdoc_t* px = PX_new();
  std::vector<pxfield_t> defs;
  bool memos = false;
  for (const PxField& f : fields) {
    defs.push_back(pxfield_t{const_cast<char*>(f.name), f.type, f.length, 0});
    memos = memos || f.type == pxfMemoBLOb;
  }
  ASSERT_GE(PX_create_file(px, defs.data(), int(defs.size()), QFile::encodeName(path).constData(), pxfFileTypNonIndexDB), 0);
  pxblob_t* blob = nullptr;
  if (memos) {
    blob = PX_new_blob(px);
    // Cuts a two-letter extension, so the path has to end in one: "Customer.DB" gives
    // "Customer.MB".
    const QString mb = path.left(path.size() - 2) + "MB";
    ASSERT_GE(PX_create_blob_file(blob, QFile::encodeName(mb).constData()), 0);
    px->px_blob = blob;
  }
  // Owns the bytes that the values point to until the rows are inserted. When the vector grows,
  // the QByteArray objects move but their characters stay where they are on the heap, so the
  // pointers taken earlier hold.
  std::vector<QByteArray> keep;
  for (const PxRow& row : rows) {
    // Sized at once and never grown, since the pointers collected below refer to its elements.
    std::vector<pxval_t> values(fields.size());
    std::vector<pxval_t*> pointers;
    for (size_t i = 0; i < fields.size(); ++i) {
      pxval_t& v = values[i];
      v.type = fields[i].type;
      // An invalid QVariant is the mark for a null field. It then runs into the last branch, where
      // its number is 0, and the flag tells pxlib that there is no value.
      v.isnull = !row.at(i).isValid();
      if (row.at(i).typeId() == QMetaType::QByteArray) {
        keep.push_back(row.at(i).toByteArray());
        v.value.str.val = keep.back().data();
        v.value.str.len = int(keep.back().size());
      } else if (row.at(i).typeId() == QMetaType::Double) {
        v.value.dval = row.at(i).toDouble();
      } else {
        v.value.lval = long(row.at(i).toLongLong());
      }
      pointers.push_back(&v);
    }
    ASSERT_GE(PX_insert_record(px, pointers.data()), 0);
  }
  PX_close(px);
  if (blob) PX_close_blob(blob);
}

// Two account sets are in play: the source, built in the work folder, and the server's own,
// reached through database(). A test puts the source's content into intemp in some form, calls
// migrate() and then looks at the server's set. Changes to the source must be committed before
// writeFolder or a copy of its file takes them up.
class MigrationTest : public AdminTest {
 protected:
  std::unique_ptr<db::Connection> source;

  void SetUp() override {
    AdminTest::SetUp();
    // No reader program for these tests. The derived fixtures set one after this function has run,
    // because it would be reset here.
    admin::setMigrationHelper({}, 60000);
    ASSERT_TRUE(QDir().mkpath(work()));
    const QString file = QDir(work()).filePath("source.gdb");
    ASSERT_TRUE(QFile::copy(QDir(data).filePath("darevar_backup.gdb"), file));
    // QFile::copy takes over the permissions of the original, which may be read-only, and the
    // inserts below need to write.
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    source = std::make_unique<db::Connection>(file);
    db::Transaction t(*source);
    source->exec("INSERT INTO store (id, name) VALUES (1, '总店')");
    source->exec("INSERT INTO goods (id, name, class, ifdz, spelling) VALUES (1, '镜架', '/镜架', '否', 'JJ')");
    source->exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, ifcheck, reallynumber) VALUES (1, 1, 1, 5, 50, 'x', 5)");
    source->exec("INSERT INTO customer (id, name, class, ifhf, spelling) VALUES (1, '王小明', '/零售客户', '否', 'WXM')");
    source->exec("INSERT INTO employee (id, name) VALUES (1, '张三')");
    // User 2 joins the super user, whose row comes with the copied account set. The empty password
    // lets tests tell "no password" from one that was converted.
    source->exec("INSERT INTO userinfo (id, name, f_password) VALUES (2, '张三', '')");
    source->exec("INSERT INTO timebook (id, rq, employeeid, bsmc) VALUES (1, '2024-03-01', 1, '上班')");
    t.commit();
  }
  // The fault and the helper are settings of the whole process, so one left behind would reach
  // into the next test.
  void TearDown() override {
    admin::setMigrationFault({});
    admin::setMigrationHelper({}, 60000);
  }

  QString work() const { return QDir(root.path()).filePath("work"); }
  // The folder in which the server looks for sources. The strings given to migrate() are names
  // relative to it.
  QString in(const QString& sub = {}) const {
    return sub.isEmpty() ? QDir(root.path()).filePath("intemp") : QDir(QDir(root.path()).filePath("intemp")).filePath(sub);
  }

  // The source's tables as package tables in intemp/<sub>, some names in capitals as the earlier
  // program wrote them.
  void writeFolder(const QString& sub, const QStringList& leaveOut = {}) {
    // Can be called again for the same folder to put it back from the source; files under names it
    // does not write itself stay there.
    ASSERT_TRUE(QDir().mkpath(in(sub)));
    for (const QString& table : kSourceTables) {
      if (leaveOut.contains(table)) continue;
      package::Selection s;
      s.table = table;
      // Where case counts in file names, a test that replaces one of these tables must use the
      // same spelling, or two files for one table lie in the folder.
      s.fileName = table == "t_blob" ? QString("T_BLOB.DB") : table == "goods" ? QString("Goods.DB") : table + ".db";
      package::writeTable(*source, in(sub), s);
    }
  }
  // Signs in with the defaults of session(). A test whose source gave the super user a password
  // therefore opens its own session for a further run. A refusal arrives as the reply "false", not
  // as an exception.
  QString migrate(const QString& pstring, const QString& kind = "paradox") {
    auto c = session();
    return call(*c, "drbeforedata", {pstring, kind});
  }
  std::string dump() { return dumpTables(*database()); }
  // A null becomes empty text here, so an empty result does not prove that a row exists. Where
  // that matters the tests ask for count(*).
  QString value(const QString& sql, const QVariantList& params = {}) { return database()->scalar(sql, params).toString(); }
  QString setting(const QString& group, const QString& key) {
    return value("SELECT f_value FROM systemset WHERE mkey = ? AND name = ?", {group, key});
  }
  QString tree(const QString& name) { return value("SELECT f_value FROM t_blob WHERE f_name = ?", {name}); }
  // Each try has a connection of its own, so an earlier login cannot help it. Only the server's
  // refusal counts as false; another exception, such as a lost connection, passes through and
  // fails the test.
  bool logsIn(const QString& name, const QString& password) {
    try {
      auto c = connect();
      login(*c, name, password);
      return true;
    } catch (const transport::ServerError&) {
      return false;
    }
  }
};

// Compares dumps from before and after. The set is changed between the backup and the migration,
// so that a migration which did nothing could not pass.
TEST_F(MigrationTest, ARoundTripThroughTheTableCopyGivesBackTheDataAndEveryPassword) {
  const qint64 zhang = addUser("张三");
  const qint64 li = addUser("李四");
  {
    auto c = session();
    setPassword(*c, zhang, "张三的密码");
    setPassword(*c, 1, "super-1");
  }
  {
    auto db = database();
    db::Transaction t(*db);
    db->exec("INSERT INTO customer (id, name, class, ifhf, spelling, ysmoney) VALUES (1, '会员', '/零售客户', '是', 'HY', 12.5)");
    db->exec("INSERT INTO customerbz (id, customerid) VALUES (1, 1)");
    db->exec("INSERT INTO goods (id, name, class, ifdz, spelling) VALUES (1, '树脂片', '/镜片', '是', 'SZP')");
    db->exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, skje, sfmoney) VALUES (1, '零售单', '2024-03-02', 'false', 20, 20)");
    db->exec("INSERT INTO smsaccount (slot, f_password) VALUES (1, 'gateway')");
    t.commit();
  }
  auto c = session("超级用户", "super-1");
  ASSERT_EQ(call(*c, "backup"), "true");
  // Left out of the main comparison. The settings are among them because the migration adds rows
  // there, and they are checked separately below.
  const QStringList untouched{"customerbz", "customergoods", "news", "noteinout", "systemset"};
  const std::string before = dumpTables(*database(), untouched);
  // The pattern keeps each name that is not exactly "systemset". These are the tables to leave
  // out, which leaves the settings in the dump.
  const std::string settingsBefore = dumpTables(*database(), QStringList(kSourceTables).filter(QRegularExpression("^(?!systemset$)")));

  // The set changes meanwhile; the copy's files go into intemp.
  {
    auto db = database();
    db->exec("DELETE FROM customer");
    db->exec("UPDATE goods SET name = '改了'");
    // Li's login at the end can succeed only if this row comes back from the copy.
    db->exec("DELETE FROM userinfo WHERE id = ?", {li});
  }
  ASSERT_TRUE(QDir().mkpath(in("copy")));
  const QDir out(QDir(root.path()).filePath("outtemp"));
  // QFile::copy does not overwrite, so the target folder must not hold these names yet.
  for (const QString& f : out.entryList(QDir::Files)) ASSERT_TRUE(QFile::copy(out.filePath(f), QDir(in("copy")).filePath(f)));
  ASSERT_EQ(call(*c, "drbeforedata", {"copy", "paradox"}), "true");

  EXPECT_EQ(dumpDifference(dumpTables(*database(), untouched), before), "");
  // The settings come back, with the rows the migration adds.
  const std::string settings = dumpTables(*database(), QStringList(kSourceTables).filter(QRegularExpression("^(?!systemset$)")));
  QStringList extra;
  // The marker row of systemset is skipped, as the migration sets it anew. From the other
  // differing lines fields 1 to 3 are kept, which are group, name and value; field 0 falls away.
  for (const QString& line : QString::fromStdString(dumpDifference(settings, settingsBefore)).split('\n'))
    if (!line.contains("|标识|systemset|")) extra << line.section('|', 1, 3);
  // Sorted so that the expected text does not depend on the order in which the differences are
  // listed.
  extra.sort();
  EXPECT_EQ(extra.join(' ').toStdString(), "日期录入|是否自动保存|false 日期录入|终止日期| 日期录入|起始日期|");
  EXPECT_EQ(value("SELECT f_password FROM smsaccount"), "gateway");
  // Every user logs in with the password of before.
  EXPECT_TRUE(logsIn("超级用户", "super-1"));
  EXPECT_TRUE(logsIn("张三", "张三的密码"));
  // Guards against a migration that empties the passwords: the login above would not show whether
  // an empty one is accepted too.
  EXPECT_FALSE(logsIn("张三", ""));
  EXPECT_TRUE(logsIn("李四", ""));
}

// Each table below is rewritten with fewer or differently named columns, and the list of expected
// values further down says what the conversion makes of each row. The second half migrates once
// more into the set that has already been converted.
TEST_F(MigrationTest, EarlierTablesAreConvertedAndTheirUsersLogIn) {
  {
    db::Transaction t(*source);
    // A subject whose name collides with a group the migration introduces. It is expected back as
    // 其它待摊费用, moved below 待摊费用合计, and no row may keep the old name.
    source->exec("INSERT INTO subject (id, name, class) VALUES (90, '待摊费用', '/资产类')");
    source->exec("INSERT INTO timebook (id, rq, employeeid, bsmc) VALUES (2, '2024-03-01', 1, '下班')");
    t.commit();
  }
  // Without t_blob the trees must come from the tree files written below. customerbz is a table
  // whose absence does not stop a migration, unlike detailcheck in the refusal test.
  writeFolder("old", {"t_blob", "customerbz"});
  const QString old = in("old");
  rawTable(QDir(old).filePath("USERINFO.DB"),
           "CREATE TABLE userinfo (id INTEGER, name TEXT, password TEXT, store TEXT);"
           "INSERT INTO userinfo VALUES (1, '超级用户', 'xy', ''), (2, '张三', '3456', ''), (3, '李四', 'zz', ''), (4, '王五', 'pq', '');");
  // writeFolder has left a userinfo.db, and beside USERINFO.DB it would be a second file for the
  // same table.
  QFile::remove(QDir(old).filePath("userinfo.db"));
  // Lines of user id and text. User 3 has none on purpose and must end up without a password,
  // although his password column is filled.
  writeFile(QDir(old).filePath("mima"), toGbk("1=abc\r\n2=12\r\n4=密\r\n"));
  // The column "use" arrives as yt. Row 1 has empty texts and row 2 has nulls, and both must get
  // ifhf 是. The spelling is made from the name where it is empty, 张三丰 giving ZSF, while the given
  // LS stays.
  rawTable(QDir(old).filePath("customer.db"),
           "CREATE TABLE customer (id INTEGER, name TEXT, class TEXT, \"use\" TEXT, ifhf TEXT, spelling TEXT);"
           "INSERT INTO customer VALUES (1, '张三丰', '/零售客户', '配镜', '', ''), (2, '李四', '/批发客户', NULL, NULL, 'LS');");
  // Four cases for the amount: 销售单 becomes 批发单 and its skje of 0 takes the 30 of sfmoney; 零售单 with
  // 0 takes 20; 零售单 with 5 keeps it; 进货单 keeps its 0 although 40 was paid.
  rawTable(QDir(old).filePath("maincheck.db"),
           "CREATE TABLE maincheck (id INTEGER, djtype TEXT, \"use\" TEXT, skje REAL, sfmoney REAL);"
           "INSERT INTO maincheck VALUES (1, '销售单', '批发', 0, 30), (2, '零售单', NULL, 0, 20), (3, '零售单', NULL, 5, 20),"
           "(4, '进货单', NULL, 0, 40);");
  // The empty ifcheck must turn into a single blank, and the absent column reallynumber into 0.
  rawTable(QDir(old).filePath("storegoods.db"),
           "CREATE TABLE storegoods (id INTEGER, storeid INTEGER, goodsid INTEGER, kcnumber REAL, ifcheck TEXT);"
           "INSERT INTO storegoods VALUES (1, 1, 1, 5, '');");
  rawTable(QDir(old).filePath("Goods.DB"),
           "CREATE TABLE goods (id INTEGER, name TEXT, class TEXT, ifdz TEXT);"
           "INSERT INTO goods VALUES (1, '镜架', '/镜架', '');");
  // The column value arrives as f_value. The row under 积分 must disappear, and the gateway password
  // must leave the settings for smsaccount, while the user name beside it stays a setting.
  rawTable(QDir(old).filePath("systemset.db"),
           "CREATE TABLE systemset (id INTEGER, mkey TEXT, name TEXT, value TEXT);"
           "INSERT INTO systemset VALUES (1, '标识', 'systemset', '5'), (2, '日期录入', '是否自动保存', 'true'),"
           "(3, '积分', '客户每购买一次商品所能获得的积分', '10'), (4, '短信管理', '密码', 'gw-pass'), (5, '短信管理', '用户名', 'shop');");
  // A sign-in and a right given twice: the first row stays.
  rawTable(QDir(old).filePath("timebook.db"),
           "CREATE TABLE timebook (id INTEGER, rq TEXT, employeeid INTEGER, bsmc TEXT, qdtime TEXT);"
           "INSERT INTO timebook VALUES (1, '2024-03-01', 1, '上班', '08:00'), (2, '2024-03-01', 1, '上班', '08:05'),"
           "(3, '2024-03-01', 1, '下班', '18:00');");
  // The two rows differ only in id and ifhave, so the surviving "true" shows that the first one
  // was taken.
  rawTable(QDir(old).filePath("userright.db"),
           "CREATE TABLE userright (id INTEGER, userid INTEGER, rightid INTEGER, ifhave TEXT);"
           "INSERT INTO userright VALUES (1, 2, 5, 'true'), (2, 2, 5, 'false');");
  // Tree files instead of T_BLOB, GBK and UTF-8.
  writeFile(QDir(old).filePath("Subject"), toGbk("资产类\r\n\t银行存款合计\r\n负债类\r\n"));
  // This file and the next are UTF-8 while the other two are GBK, so the encoding has to be told
  // for each file and not once for the folder.
  writeFile(QDir(old).filePath("customer"), QString("零售客户\r\n批发客户\r\n").toUtf8());
  writeFile(QDir(old).filePath("goods"), QString("镜架\r\n设备\r\n\t验光仪\r\n").toUtf8());
  writeFile(QDir(old).filePath("EMPLOYEE"), toGbk("店员\r\n"));

  ASSERT_EQ(migrate("old"), "true");

  struct Expect {
    const char* sql;
    const char* value;
  };
  // The ordered subqueries give group_concat its rows by id. ifnull is needed because joining a
  // null with || makes the whole text null. Numbers from REAL columns print with a decimal, hence
  // 30.0.
  const std::vector<Expect> expected{
      {"SELECT yt || '/' || ifhf || '/' || spelling FROM customer WHERE id = 1", "配镜/是/ZSF"},
      {"SELECT ifnull(yt, '') || '/' || ifhf || '/' || spelling FROM customer WHERE id = 2", "/是/LS"},
      {"SELECT ifdz || '/' || spelling FROM goods WHERE id = 1", "是/JJ"},
      {"SELECT group_concat(djtype || ':' || skje || ':' || ifnull(yt, ''), ' ') FROM (SELECT * FROM maincheck ORDER BY id)",
       "批发单:30.0:批发 零售单:20.0: 零售单:5.0: 进货单:0.0:"},
      {"SELECT '[' || ifcheck || ']' || reallynumber FROM storegoods", "[ ]0.0"},
      {"SELECT name || ':' || class FROM subject WHERE id = 90", "其它待摊费用:/资产类/待摊费用合计"},
      {"SELECT count(*) FROM subject WHERE name = '待摊费用'", "0"},
      {"SELECT count(*) FROM systemset WHERE name = '客户每购买一次商品所能获得的积分'", "0"},
      {"SELECT count(*) FROM systemset WHERE mkey = '短信管理' AND name = '密码'", "0"},
      {"SELECT f_password FROM smsaccount", "gw-pass"},
      {"SELECT f_value FROM systemset WHERE mkey = '短信管理' AND name = '用户名'", "shop"},
      {"SELECT group_concat(bsmc || qdtime, ' ') FROM (SELECT * FROM timebook ORDER BY id)", "上班08:00 下班18:00"},
      {"SELECT group_concat(ifhave, ' ') FROM userright", "true"},
      {"SELECT count(*) FROM userinfo", "4"},
  };
  for (const Expect& e : expected) EXPECT_EQ(value(e.sql).toStdString(), e.value) << e.sql;
  EXPECT_EQ(setting("日期录入", "是否自动保存"), "true");
  EXPECT_EQ(setting("标识", "note"), "0");
  // The added row comes after the children that 资产类 already has and before the next top row,
  // indented by one tab as their sibling.
  EXPECT_EQ(tree("科目类别"), "资产类\r\n\t银行存款合计\r\n\t待摊费用合计\r\n负债类\r\n");
  EXPECT_EQ(tree("商品类别"), "镜架\r\n设备\r\n\t验光仪\r\n服务项目\r\n");
  EXPECT_EQ(tree("职员类别"), "店员\r\n");
  EXPECT_EQ(tree("客户备注类别"), "");

  // The password: A's and B's characters in turn for as many as A has; no "mima" line, none.
  struct Login {
    const char* name;
    const char* password;
  };
  // Traced for user 1: "abc" from mima and "xy" from the column give a, x, b, y, c. For user 2,
  // "12" and "3456" give 1, 3, 2, 4, and the rest of the column, "56", is dropped. User 4 has one
  // character in mima, so one of "pq" is used.
  for (const Login& l : std::vector<Login>{{"超级用户", "axbyc"}, {"张三", "1324"}, {"李四", ""}, {"王五", "密p"}}) {
    SCOPED_TRACE(l.name);
    EXPECT_TRUE(logsIn(l.name, l.password));
    // One character more must be refused, which shows that the password is compared whole. For 李四
    // it shows that an empty password does not let just anything in.
    EXPECT_FALSE(logsIn(l.name, QString(l.password) + "x"));
  }
  EXPECT_TRUE(value("SELECT f_password FROM userinfo WHERE id = 1").startsWith("pbkdf2-sha256$"));

  // Without the row 是否自动保存 the source gets "false".
  rawTable(QDir(old).filePath("systemset.db"), "CREATE TABLE systemset (id INTEGER, mkey TEXT, name TEXT, value TEXT);"
                                               "INSERT INTO systemset VALUES (1, '标识', 'systemset', '1');");
  // The first run gave the super user a password, so the defaults of migrate() no longer fit.
  auto c = session("超级用户", "axbyc");
  ASSERT_EQ(call(*c, "drbeforedata", {"old", "paradox"}), "true");
  EXPECT_EQ(setting("日期录入", "是否自动保存"), "false");
  // The source says 1 here and said 5 before; the migration writes its own number instead of
  // carrying the source's over.
  EXPECT_EQ(setting("标识", "systemset"), "9");
  // The gateway password of before stays when the source has none.
  EXPECT_EQ(value("SELECT f_password FROM smsaccount"), "gw-pass");
}

// Covers a source that has a tree table but lacks some of its rows, as opposed to the tree files
// of the test above.
TEST_F(MigrationTest, TreesFromTheSourcesTreeTableGainTheMissingRowsOnce) {
  {
    db::Transaction t(*source);
    source->exec("DELETE FROM t_blob WHERE f_name IN ('短信类别', '客户备注类别')");
    // 资产类 stands twice, so the missing child must appear below both of them. The line breaks are
    // real characters inside the SQL text.
    source->exec("UPDATE t_blob SET f_value = '资产类\r\n负债类\r\n资产类\r\n' WHERE f_name = '科目类别'");
    t.commit();
  }
  writeFolder("blob");
  ASSERT_EQ(migrate("blob"), "true");
  EXPECT_EQ(tree("科目类别"), "资产类\r\n\t待摊费用合计\r\n负债类\r\n资产类\r\n\t待摊费用合计\r\n");
  EXPECT_EQ(tree("短信类别"), "生日祝福\r\n节日祝福\r\n复查提醒\r\n");
  // Counts the row, because tree() gives the same empty text for an empty value and for none.
  EXPECT_EQ(value("SELECT count(*) FROM t_blob WHERE f_name = '客户备注类别' AND f_value = ''"), "1");
  // A second run adds nothing more.
  writeFolder("blob");
  // The source has not changed, so the run starts from the same tree text. The result must replace
  // the tree in the account set and not be added to it.
  ASSERT_EQ(migrate("blob"), "true");
  EXPECT_EQ(tree("科目类别"), "资产类\r\n\t待摊费用合计\r\n负债类\r\n资产类\r\n\t待摊费用合计\r\n");
}

// One way to make a migration fail: either the arguments are wrong and spoil is empty, or the
// arguments are right and spoil damages a folder that was good.
struct Refused {
  const char* what;
  QString pstring;
  QString kind;
  std::function<void(const QString& folder)> spoil;  // on a good folder intemp/src
};

TEST_F(MigrationTest, ASourceThatCannotBeTakenWholeLeavesTheAccountSetAsItWas) {
  {
    auto db = database();
    // A row the source does not have. If a refused run had cleared or replaced the customers, the
    // dump would show it.
    db->exec("INSERT INTO customer (id, name) VALUES (7, '留着')");
  }
  const std::vector<Refused> cases{
      {"sqlserver", "backup.bak", "sqlserver", {}},
      {"an unknown kind", "src", "access", {}},
      {"the kind in capitals", "src", "Paradox", {}},
      {"a missing folder", "nothing", "paradox", {}},
      {"a path", "../data", "paradox", {}},
      {"no super user", "src", "paradox", [](const QString& f) {
         // User 1, the super user, is absent; user 2 alone is not enough to run the account set.
         rawTable(QDir(f).filePath("userinfo.db"), "CREATE TABLE userinfo (id INTEGER, name TEXT, f_password TEXT);"
                                                   "INSERT INTO userinfo VALUES (2, '张三', '');");
       }},
      {"a repeated stock row", "src", "paradox", [](const QString& f) {
         // Both rows name store 1 and goods 1. Repeated sign-ins and rights are settled by keeping
         // the first row, but for stock the whole source is refused.
         rawTable(QDir(f).filePath("storegoods.db"), "CREATE TABLE storegoods (id INTEGER, storeid INTEGER, goodsid INTEGER);"
                                                     "INSERT INTO storegoods VALUES (1, 1, 1), (2, 1, 1);");
       }},
      {"a repeated tree name", "src", "paradox", [](const QString& f) {
         rawTable(QDir(f).filePath("T_BLOB.DB"), "CREATE TABLE t_blob (f_name TEXT, f_value TEXT);"
                                                 "INSERT INTO t_blob VALUES ('商品类别', '镜架'), ('商品类别', '镜片');");
       }},
      {"no tree table and a tree file missing", "src", "paradox", [](const QString& f) {
         // Three of the four tree files are there and the one for the employees is not. The folder
         // must not be taken with a part of the trees.
         QFile::remove(QDir(f).filePath("T_BLOB.DB"));
         writeFile(QDir(f).filePath("Subject"), "资产类\r\n");
         writeFile(QDir(f).filePath("customer"), "零售客户\r\n");
         writeFile(QDir(f).filePath("goods"), "镜架\r\n");
       }},
      {"a required table missing", "src", "paradox", [](const QString& f) { QFile::remove(QDir(f).filePath("detailcheck.db")); }},
      {"a damaged table", "src", "paradox", [](const QString& f) {
         // Half of an SQLite file still begins with a valid header, so the damage shows only when
         // the content is read.
         QFile file(QDir(f).filePath("employee.db"));
         ASSERT_TRUE(file.resize(file.size() / 2));
       }},
      {"an earlier table without its reader", "src", "paradox", [](const QString& f) {
         // The length 4 is given because the text holds a zero byte, at which it would otherwise
         // end. No helper is set in this fixture, so such a table cannot be read.
         writeFile(QDir(f).filePath("pay.db"), QByteArray("\x20\x08\x00\x08", 4) + QByteArray(2044, '\0'));
       }},
      {"a file that is no account set", "text.gdb", "interbase", {}},
  };
  const std::string before = dump();
  for (const Refused& r : cases) {
    SCOPED_TRACE(r.what);
    // The folder is removed and written anew for each case, so that the damage of one does not
    // cause the refusal of the next.
    QDir(in("src")).removeRecursively();
    writeFolder("src");
    if (r.spoil) r.spoil(in("src"));
    writeFile(in("text.gdb"), "not a database");
    EXPECT_EQ(migrate(r.pstring, r.kind), "false");
    EXPECT_EQ(dumpDifference(dump(), before), "");
  }
  // A stop in the last step changes nothing either.
  QDir(in("src")).removeRecursively();
  writeFolder("src");
  // The hook is called with the names of points in the migration and throws at "trees". The tables
  // have been worked on by then, so the unchanged dump shows that their changes are undone.
  admin::setMigrationFault([](const QString& point) {
    if (point == "trees") throw std::runtime_error("stopped");
  });
  EXPECT_EQ(migrate("src"), "false");
  EXPECT_EQ(dumpDifference(dump(), before), "");
  admin::setMigrationFault({});
  // The same folder succeeds once the hook is gone, so it was the hook that stopped the run and
  // not the source.
  EXPECT_EQ(migrate("src"), "true");
}

// Here the source is one database file instead of a folder of tables.
TEST_F(MigrationTest, AnAccountSetFileOfThisSystemMigratesAsInterbase) {
  {
    db::Transaction t(*source);
    // Posted: its lines come into the movement sums under the type the migration renames it to.
    source->exec("INSERT INTO maincheck (id, djtype, skje, sfmoney, rq, ifcheck, chstoreid) VALUES (1, '销售单', 0, 30, '2024-03-02', 'true', 1)");
    // Two pieces leave the store for 18.5. These numbers pick out the movement sums checked below.
    source->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, cknumber, ckmoney) VALUES (1, 1, 1, 2, 2, 18.5)");
    t.commit();
  }
  const QString sourceFile = source->path();
  // Closes the source before its file is copied, as an open SQLite database may keep recent
  // changes in files beside it. The path has to be fetched before this.
  source.reset();
  ASSERT_TRUE(QDir().mkpath(in()));
  ASSERT_TRUE(QFile::copy(sourceFile, in("old.gdb")));
  ASSERT_EQ(migrate("old.gdb", "interbase"), "true");
  EXPECT_EQ(value("SELECT djtype || skje FROM maincheck"), "批发单30.0");
  // One posted line is counted in three spans: 1 for the month 2024-03, 3 for the quarter, named
  // by its first month 2024-01, and 12 for the year 2024.
  EXPECT_EQ(value("SELECT group_concat(span || ':' || period || ':' || lines || ':' || outlines, ' ') FROM "
                  "(SELECT * FROM movesum WHERE djtype = '批发单' AND cknumber = 2 AND ckmoney = 18.5 ORDER BY span)"),
            "1:2024-03:1:1 3:2024-01:1:1 12:2024:1:1");
  EXPECT_EQ(value("SELECT name FROM customer"), "王小明");
  EXPECT_TRUE(logsIn("张三", ""));
  // The file exists there, so the path leading out of intemp is what gets refused; the next line
  // covers a plain name without a file.
  EXPECT_EQ(migrate("../work/source.gdb", "interbase"), "false");
  EXPECT_EQ(migrate("missing.gdb", "interbase"), "false");
}

// The earlier version's own tables: users with GBK names, "mima" and the password column, a customer
// with a memo; every other table from our own format.
class EarlierTablesTest : public MigrationTest {
 protected:
  // userinfo and customer are left out of the folder because they follow as Paradox files under
  // other spellings. Li has a null password column and no line in MIMA. The first customer's memo
  // is 160 bytes in GBK, well over the field's width of 10, so it has to come from the .MB file.
  void SetUp() override {
    MigrationTest::SetUp();
    admin::setMigrationHelper(TABLEREADER_BINARY, 60000);
    writeFolder("px", {"userinfo", "customer"});
    writeParadox(QDir(in("px")).filePath("USERINFO.DB"), {{"id", pxfLong, 4}, {"name", pxfAlpha, 20}, {"password", pxfAlpha, 20}},
                 {{qint64(1), toGbk("超级用户"), QByteArray("xy")}, {qint64(2), toGbk("张三"), QByteArray("3456")},
                  {qint64(3), toGbk("李四"), QVariant()}});
    writeParadox(QDir(in("px")).filePath("Customer.DB"),
                 {{"id", pxfLong, 4}, {"name", pxfAlpha, 30}, {"class", pxfAlpha, 40}, {"txaddress", pxfMemoBLOb, 10}, {"ysmoney", pxfNumber, 8}},
                 {{qint64(1), toGbk("王小明"), toGbk("/零售客户"), toGbk(QString("老顾客，").repeated(20)), 12.5},
                  {qint64(2), toGbk("李四"), toGbk("/批发客户"), QVariant(), 0.0}});
    writeFile(QDir(in("px")).filePath("MIMA"), toGbk("1=abc\r\n2=密码\r\n"));
  }
  void TearDown() override { MigrationTest::TearDown(); }
};

// User 2 shows that the passwords are mixed by characters and not by bytes: 密码 and 3456 give 密3码4,
// although 密码 takes four bytes in the file.
TEST_F(EarlierTablesTest, EarlierTablesReadThroughTheHelperMigrateAndTheirUsersLogIn) {
  ASSERT_EQ(migrate("px"), "true");
  EXPECT_EQ(value("SELECT group_concat(name, ' ') FROM (SELECT name FROM userinfo ORDER BY id)"), "超级用户 张三 李四");
  EXPECT_EQ(value("SELECT name || class || ysmoney FROM customer WHERE id = 1"), "王小明/零售客户12.5");
  EXPECT_EQ(value("SELECT txaddress FROM customer WHERE id = 1"), QString("老顾客，").repeated(20));
  EXPECT_EQ(value("SELECT spelling FROM customer WHERE id = 2"), "LS");
  EXPECT_TRUE(logsIn("超级用户", "axbyc"));
  EXPECT_TRUE(logsIn("张三", "密3码4"));
  EXPECT_TRUE(logsIn("李四", ""));
  EXPECT_FALSE(logsIn("张三", ""));
}

// Each case must end with the reply "false" and an unchanged account set. The last lines then
// prove that neither the server nor the folder was harmed for good.
TEST_F(EarlierTablesTest, ADamagedEarlierTableOrAReaderThatCrashesOrHangsChangesNothing) {
  const QString users = QDir(in("px")).filePath("USERINFO.DB");
  QFile f(users);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  const QString script = QDir(work()).filePath("reader.sh");
  struct Case {
    const char* what;
    QByteArray file;           // USERINFO.DB as it will be
    const char* reader;        // a stand-in for the reader program; empty: ours
  };
  // The four bytes, lowest first, make 0x0fffffff, a count of 268,435,455 records in a file that
  // holds three. A reader that trusted the count would run far past the end.
  QByteArray huge = good;
  huge[6] = '\xff';  // the record count in the header
  huge[7] = '\xff';
  huge[8] = '\xff';
  huge[9] = '\x0f';
  // The first three cases run the real reader on bad bytes, the last two a shell script on good
  // ones. exec puts sleep in the place of the shell, so stopping the started process stops the
  // sleeper too, and $$ is the script's own process id.
  const std::vector<Case> cases{
      {"truncated", good.left(good.size() / 3), ""},
      {"a garbage header", QByteArray("garbage!").repeated(300), ""},
      {"a huge record count", huge, ""},
      {"a reader that hangs", good, "#!/bin/sh\nexec sleep 30\n"},
      {"a reader that crashes", good, "#!/bin/sh\nkill -SEGV $$\n"},
  };
  const std::string before = dump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(users, c.file);
    if (*c.reader) {
      writeFile(script, c.reader);
      // A freshly written file is not executable, and without this the case would test a program
      // that cannot start.
      QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      admin::setMigrationHelper(script, 1000);
    } else {
      // Set again for each case, since the helper of the case before stays in force.
      admin::setMigrationHelper(TABLEREADER_BINARY, 60000);
    }
    EXPECT_EQ(migrate("px"), "false");
    EXPECT_EQ(dumpDifference(dump(), before), "");
  }
  // The server goes on: the good table migrates.
  writeFile(users, good);
  admin::setMigrationHelper(TABLEREADER_BINARY, 60000);
  EXPECT_EQ(migrate("px"), "true");
}

#ifdef LUMORA_FIREBIRD

// A database file of structure 12 made through the embedded engine, as the engine Debian ships writes it:
// the source's tables with their columns in capitals, counters and texts as such, amounts as NUMERIC,
// dates as DATE, a CHAR column padded, the trees and an address as text blobs.
class FirebirdTest : public MigrationTest {
 protected:
  void SetUp() override {
    MigrationTest::SetUp();
    admin::setMigrationHelper(TABLEREADER_BINARY, 60000);
    // The engine of this test program keeps its lock files apart from everyone else's.
    static QTemporaryDir engineFolder;
    // The engine reads these from the environment, so they have to be set before its first call.
    // The folder is static because the engine stays loaded in the process after a single test
    // ends.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(engineFolder.path()));
    qputenv("FIREBIRD_TMP", QFile::encodeName(engineFolder.path()));
  }

  // fb_interpret writes one message per call, moves the pointer on and returns 0 at the end. It
  // works on a copy of the pointer, so the status array can be read again.
  static std::string why(const ISC_STATUS* status) {
    std::string out;
    const ISC_STATUS* p = status;
    char text[512];
    while (fb_interpret(text, sizeof text, &p) > 0) out += std::string(text) + "; ";
    return out;
  }

  // The statements are run as plain text without parameters, so values must be written as SQL. An
  // empty date becomes NULL because '' is no date, 17 digits bring a double back exactly, and a
  // quote inside a text is doubled.
  static QString literal(const QVariant& v, const QString& type) {
    if (!v.isValid() || v.isNull()) return "NULL";
    if (type == "DATE") return v.toString().isEmpty() ? QString("NULL") : QString("'" + v.toString() + "'");
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return QString::number(v.toLongLong());
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
    return "'" + v.toString().replace("'", "''") + "'";
  }

  // The file made from the source's tables, less those left out; dialect 1 is what gbak restores from
  // the earlier engine's backups (no quoted names, no BIGINT, DATE a timestamp, NUMERIC a double).
  void writeFirebird(const QString& path, const QStringList& leaveOut = {}, char dialect = 3) {
    QFile::remove(path);
    std::vector<char> dpb{isc_dpb_version1};
    // An entry is a tag, one byte for the length and the text: "SYSDBA" becomes the tag, 6 and six
    // characters. One byte limits a text to 255.
    const auto text = [&](char tag, const std::string& value) {
      dpb.push_back(tag);
      dpb.push_back(char(value.size()));
      dpb.insert(dpb.end(), value.begin(), value.end());
    };
    text(isc_dpb_user_name, "SYSDBA");
    text(isc_dpb_set_db_charset, "UTF8");
    text(isc_dpb_lc_ctype, "UTF8");
    // Has the engine opened inside this process, without a server.
    text(isc_dpb_config, "Providers = Engine12");
    // A number of four bytes, lowest first: 0, 0x20, 0, 0 is 0x2000, a page of 8192 bytes. The
    // damage tests count their offsets in pages of this size.
    dpb.insert(dpb.end(), {char(isc_dpb_page_size), 4, 0, 0x20, 0, 0});
    dpb.insert(dpb.end(), {char(isc_dpb_sql_dialect), 4, dialect, 0, 0, 0});
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    const QByteArray file = QFile::encodeName(path);
    ASSERT_EQ(isc_create_database(st, 0, file.constData(), &db, short(dpb.size()), dpb.data(), 0), 0) << why(st);
    // One batch is one transaction. The tables must be committed before the rows are inserted,
    // which is why they are collected in two lists and run one after the other.
    const auto run = [&](const QStringList& statements) {
      isc_tr_handle tr = 0;
      ASSERT_EQ(isc_start_transaction(st, &tr, 1, &db, 0, nullptr), 0) << why(st);
      for (const QString& sql : statements)
        ASSERT_EQ(isc_dsql_execute_immediate(st, &db, &tr, 0, sql.toUtf8().constData(), dialect, nullptr), 0) << why(st) << sql.toStdString();
      ASSERT_EQ(isc_commit_transaction(st, &tr), 0) << why(st);
    };
    const auto name = [&](const QString& n) { return dialect == 3 ? QString("\"" + n.toUpper() + "\"") : n.toUpper(); };
    QStringList tables, rows;
    for (const QString& table : kSourceTables) {
      if (leaveOut.contains(table)) continue;
      QStringList columns, types;
      for (const db::Column& c : source->tableColumns(table)) {
        QString type;
        // The longest text decides between VARCHAR and a blob. For an empty table the maximum is
        // null and counts as 0.
        const qint64 longest = source->scalar(QString("SELECT max(length(%1)) FROM %2").arg(c.name, table)).toLongLong();
        // The named columns come first, since their declared type would otherwise decide: skje is
        // to be NUMERIC here, not DOUBLE PRECISION. Above 200 characters a text becomes a blob,
        // and otherwise a VARCHAR has room for at least 40.
        if (table == "maincheck" && c.name == "rq")
          type = "DATE";
        else if ((table == "maincheck" && (c.name == "skje" || c.name == "sfmoney")) || (table == "detailcheck" && c.name == "je"))
          type = "NUMERIC(15,2)";
        else if (table == "customer" && c.name == "ifhf")
          type = "CHAR(4)";
        else if (c.declaredType == "INTEGER")
          type = dialect == 3 ? "BIGINT" : "INTEGER";
        else if (c.declaredType == "REAL")
          type = "DOUBLE PRECISION";
        else if (longest > 200 || c.name == "f_value" || c.name == "txaddress")
          type = "BLOB SUB_TYPE TEXT";
        else
          type = QString("VARCHAR(%1)").arg(std::max<qint64>(40, longest));
        columns << name(c.name) + " " + type;
        types << type;
      }
      tables << QString("CREATE TABLE %1 (%2)").arg(name(table), columns.join(", "));
      // The INSERT names no columns, so it relies on SELECT * giving them in the order of
      // tableColumns, by which types was filled as well.
      for (const db::Row& r : source->query("SELECT * FROM " + table)) {
        QStringList values;
        for (int i = 0; i < types.size(); ++i) values << literal(r.at(i), types.at(i));
        rows << QString("INSERT INTO %1 VALUES (%2)").arg(name(table), values.join(", "));
      }
    }
    run(tables);
    run(rows);
    // Detaching lets the engine finish the file; it is read or migrated as a plain file
    // afterwards.
    ASSERT_EQ(isc_detach_database(st, &db), 0) << why(st);
  }

  QByteArray goodFile() {
    const QString path = QDir(work()).filePath("good.fdb");
    writeFirebird(path, {"customerbz"});
    QFile f(path);
    // EXPECT instead of ASSERT, as the latter cannot be used in a function that returns a value.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
};

// Runs twice over the same account set, for dialect 3 and then 1. The second run meets the rows of
// the first, so the same expected values also prove that rows are replaced and not doubled.
TEST_F(FirebirdTest, AStructure12FileMigratesAndItsUsersLogIn) {
  {
    db::Transaction t(*source);
    // The earlier version kept the passwords as typed.
    source->exec("UPDATE userinfo SET f_password = 'super-9' WHERE id = 1");
    source->exec("UPDATE userinfo SET f_password = '张三的密码' WHERE id = 2");
    source->exec("DELETE FROM t_blob WHERE f_name = '短信类别'");
    source->exec("UPDATE customer SET txaddress = '老顾客，喜欢金属框' WHERE id = 1");
    source->exec("INSERT INTO goods (id, name, class, ifdz, spelling) VALUES (2, '树脂镜片', '/镜片', '', ''), (3, '太阳镜', '/镜架', '是', 'TYJ')");
    source->exec("INSERT INTO maincheck (id, djtype, number, rq, skje, sfmoney, ifcheck) VALUES (1, '销售单', 'PF000001', '2024-03-02', 0, 30.5, 'false')");
    // 20.25 and 10.25 add up to the 30.5 that was paid, which is also what skje, given as 0, must
    // become.
    source->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, je) VALUES (1, 1, 2, 2, 20.25), (2, 1, 3, 1, 10.25)");
    t.commit();
  }
  ASSERT_TRUE(QDir().mkpath(in()));
  QString superPassword;  // none in a new set; the migrated one afterwards
  for (const char dialect : {3, 1}) {
    SCOPED_TRACE(dialect == 3 ? "dialect 3" : "dialect 1");
    writeFirebird(in("old.fdb"), {"customerbz"}, dialect);
    const auto bytes = [&] {
      QFile f(in("old.fdb"));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray file = bytes();
    // Bytes 18 and 19 of the header page hold the structure number, lowest byte first, with the
    // highest bit set: 0x800c for 12. This makes sure the engine wrote the kind of file the test
    // is about.
    ASSERT_EQ(file.mid(18, 2), QByteArray("\x0c\x80", 2)) << "not structure 12";

    auto c = session("超级用户", superPassword);
    ASSERT_EQ(call(*c, "drbeforedata", {"old.fdb", "interbase"}), "true");
    superPassword = "super-9";
    struct Expect {
      const char* sql;
      const char* value;
    };
    // The values must look alike for both dialects: rq without a time although dialect 1 keeps
    // one, ifhf without the blanks of its CHAR(4), and the address whole out of its blob.
    const std::vector<Expect> expected{
        {"SELECT group_concat(name || ':' || ifdz || ':' || spelling, ' ') FROM (SELECT * FROM goods ORDER BY id)",
         "镜架:否:JJ 树脂镜片:是:SZJP 太阳镜:是:TYJ"},
        {"SELECT djtype || ' ' || number || ' ' || rq || ' ' || skje || ' ' || sfmoney FROM maincheck",
         "批发单 PF000001 2024-03-02 30.5 30.5"},
        {"SELECT group_concat(goodsid || 'x' || number || '=' || je, ' ') FROM (SELECT * FROM detailcheck ORDER BY id)",
         "2x2.0=20.25 3x1.0=10.25"},
        {"SELECT name || '/' || ifhf || '/' || txaddress FROM customer", "王小明/否/老顾客，喜欢金属框"},
        {"SELECT '[' || ifcheck || ']' || kcnumber FROM storegoods", "[x]5.0"},
        {"SELECT group_concat(name, ' ') FROM (SELECT name FROM userinfo ORDER BY id)", "超级用户 张三"},
        {"SELECT count(*) FROM userinfo WHERE f_password NOT LIKE 'pbkdf2-sha256$%'", "0"},
        {"SELECT count(*) FROM customerbz", "0"},
    };
    for (const Expect& e : expected) EXPECT_EQ(value(e.sql).toStdString(), e.value) << e.sql;
    // The trees come from its T_BLOB, with the missing one added.
    const QString goodsTree = source->scalar("SELECT f_value FROM t_blob WHERE f_name = '商品类别'").toString();
    EXPECT_FALSE(goodsTree.isEmpty());
    EXPECT_EQ(tree("商品类别"), goodsTree);
    EXPECT_EQ(tree("短信类别"), "生日祝福\r\n节日祝福\r\n复查提醒\r\n");
    EXPECT_TRUE(logsIn("超级用户", "super-9"));
    EXPECT_TRUE(logsIn("张三", "张三的密码"));
    EXPECT_FALSE(logsIn("张三", "super-9"));
    // The operator's file is read, never written.
    EXPECT_TRUE(bytes() == file);
  }
}

TEST_F(FirebirdTest, ADamagedFileOrOneOfAnotherStructureChangesNothing) {
  const QByteArray good = goodFile();
  // The cases below cut the file after two pages and overwrite from the fourth on, so it needs
  // more than four to be damaged by them.
  ASSERT_GT(good.size(), 8192 * 4);
  // Changes nothing but the structure number in a copy of the good file, so the refusal can rest
  // on that number alone.
  const auto withStructure = [&](char low, char high) {
    QByteArray b = good;
    b[18] = low;
    b[19] = high;
    return b;
  };
  // The header page stays good and the rest is a fixed pattern, 0, 131, 6 and so on, so each run
  // of the test sees the same bytes.
  QByteArray garbage = good.left(8192);
  for (qsizetype i = 8192; i < good.size(); ++i) garbage.append(char((i * 131) & 0xff));
  // Leaves the first three pages and overwrites the first 64 bytes of each later one. The size of
  // the file stays right.
  QByteArray pagesLost = good;
  for (qsizetype i = 8192 * 3; i < good.size(); i += 8192) pagesLost.replace(i, 64, QByteArray(64, '\xa5'));
  struct Case {
    const char* what;
    QByteArray file;
    const char* reader = "";  // a stand-in for the reader program; empty: ours
  };
  const std::vector<Case> cases{
      {"truncated after its header page", good.left(8192 * 2)},
      {"garbage after its header page", garbage},
      {"page headers overwritten", pagesLost},
      {"structure 10, as the earlier version's own files", withStructure('\x0a', '\x00')},
      {"structure 11", withStructure('\x0b', '\x80')},
      {"structure 13", withStructure('\x0d', '\x80')},
      {"no header page", QByteArray(40000, '\0')},
      {"an engine that hangs", good, "#!/bin/sh\nexec sleep 30\n"},
      {"an engine that crashes", good, "#!/bin/sh\nkill -SEGV $$\n"},
  };
  const QString script = QDir(work()).filePath("reader.sh");
  {
    auto db = database();
    // Serves both ends of the test: the row must survive each refusal and be gone after the
    // successful run, which replaces the customers.
    db->exec("INSERT INTO customer (id, name) VALUES (7, '留着')");
  }
  const std::string before = dump();
  ASSERT_TRUE(QDir().mkpath(in()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(in("old.fdb"), c.file);
    if (*c.reader) {
      writeFile(script, c.reader);
      QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      admin::setMigrationHelper(script, 1000);
    } else {
      admin::setMigrationHelper(TABLEREADER_BINARY, 60000);
    }
    EXPECT_EQ(migrate("old.fdb", "interbase"), "false");
    EXPECT_EQ(dumpDifference(dump(), before), "");
  }
  admin::setMigrationHelper(TABLEREADER_BINARY, 60000);
  // A link to a good file is not followed.
  writeFile(QDir(work()).filePath("elsewhere.fdb"), good);
  // The name must be free, as a link cannot be made over an existing file. The target holds the
  // same good bytes that migrate at the end, so the link itself is the reason for the refusal.
  QFile::remove(in("old.fdb"));
  ASSERT_TRUE(QFile::link(QDir(work()).filePath("elsewhere.fdb"), in("old.fdb")));
  EXPECT_EQ(migrate("old.fdb", "interbase"), "false");
  EXPECT_EQ(dumpDifference(dump(), before), "");
  // The server goes on: the good file migrates.
  QFile::remove(in("old.fdb"));
  // Possible only after the link was removed above; otherwise the bytes would go through it into
  // the file in the work folder, and the name would still be a link.
  writeFile(in("old.fdb"), good);
  EXPECT_EQ(migrate("old.fdb", "interbase"), "true");
  EXPECT_EQ(value("SELECT count(*) FROM customer WHERE name = '留着'"), "0");
}

#endif

}  // namespace
