// The exports of exchange packages over the transport: what each package file holds, the last-id rows
// and exportdone, the lease and the rights; and the package reader on files of anyone's making.
#include "adminfixture.h"

#include "common/exchange.h"
#include "common/record.h"
#include "common/settings.h"
#include "common/textformats.h"
#include "server/admin/exchange.h"
#include "server/admin/package.h"
#include "server/host/fileops.h"
#include "server/records/wire/methods.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace {

using admintest::kNoRight;
using admintest::kSuper;
using transport::ClientConnection;

// The first two texts are settings groups and the other four are row names within a group, so
// kLastDocument has one value under kHead and another under kBranch. The rows hold the marks from
// which an export of new rows starts. The server finds them by these exact texts.
const QString kHead = QStringLiteral("导出公司数据");
const QString kBranch = QStringLiteral("分店导出数据到总部");
const QString kLastCustomer = QStringLiteral("最后一个客商的标识");
const QString kLastRecord = QStringLiteral("最后一个客户病历的标识");
const QString kLastDocument = QStringLiteral("最后一张业务单据的标识");
const QString kLastStaff = QStringLiteral("最后一个职员的标识");

using Ids = std::vector<qint64>;

// The request of the head-office window: every option item in the window's order, "true" for those
// named, then the four dates.
QString headRequest(const QStringList& on, const QStringList& dates = {"", "", "", ""}) {
  // Each CheckBox is followed by the choices that belong to it, except that RadioButton9 to
  // RadioButton11 choose the documents and work without CheckBox5, which asks for the users. As
  // the cases below use them, RadioButton9 takes new documents, RadioButton10 all and
  // RadioButton11 those of a period; for the records of CheckBox6, RadioButton12, 13 and 14 mean
  // all, new and a period.
  static const QStringList order{"CheckBox1",    "RadioButton1",  "RadioButton2",  "CheckBox2",     "RadioButton3",
                                 "RadioButton4", "CheckBox3",     "RadioButton5",  "RadioButton6",  "CheckBox4",
                                 "RadioButton7", "RadioButton8",  "CheckBox5",     "RadioButton9",  "RadioButton10",
                                 "RadioButton11", "CheckBox6",    "RadioButton12", "RadioButton13", "RadioButton14"};
  common::TextItems items;
  // An item not named in the argument is sent as "false" rather than left out. A misspelt name in
  // the argument has no effect at all, because only the names of the fixed list are looked up.
  for (const QString& name : order) items.append({name, on.contains(name) ? "true" : "false"});
  // QStringList::value gives an empty text past the end, so a short date list still yields four
  // items. The first pair bounds the documents of RadioButton11, the second pair the records of
  // RadioButton14.
  for (int i = 0; i < 4; ++i) items.append({QStringLiteral("edit%1").arg(i + 1), dates.value(i)});
  return common::NameValueText::build(items);
}

// The branch window's request: a leading "|", the option items, then edit1, edit2, edit4, edit5.
QString branchRequest(const QStringList& on, const QStringList& dates = {"", "", "", ""}) {
  // The button names carry other meanings than in the head-office window: here RadioButton1, 2 and
  // 3 take new, all and a period's documents, and RadioButton4 with CheckBox1 takes all customers.
  // A request built for one window would therefore ask for something else from the other window's
  // method.
  static const QStringList order{"RadioButton1", "RadioButton2",  "RadioButton3",  "CheckBox1",     "RadioButton4",
                                 "RadioButton5", "CheckBox6",     "RadioButton12", "RadioButton13", "RadioButton14"};
  common::TextItems items;
  for (const QString& name : order) items.append({name, on.contains(name) ? "true" : "false"});
  // There is no edit3 here: the third and fourth dates, which bound the records, go out as edit4
  // and edit5. Callers can so pass the dates of both windows in the same order.
  const char* edits[] = {"edit1", "edit2", "edit4", "edit5"};
  for (int i = 0; i < 4; ++i) items.append({QLatin1String(edits[i]), dates.value(i)});
  return "|" + common::NameValueText::build(items);
}

// Tests set up and inspect the shop through db_, past the transport, while the exports themselves
// run through a session. The outgoing folder is the third piece of shared state: a finished set
// stays in it, so a test that expects a file to be absent has to call clearOut before the export.
class ExchangeTest : public admintest::AdminTest {
 protected:
  void SetUp() override {
    host::registerFolderOps();
    records::registerMethods();
    AdminTest::SetUp();
    db_ = database();
  }
  void TearDown() override { db_.reset(); }

  QString out() const { return QDir(root.path()).filePath("outtemp"); }
  void clearOut() {
    // Hidden entries are included because the temporary files of an unfinished export start with a
    // dot. Folders are not removed, so a test that plants a folder named like a table file has to
    // remove it itself.
    for (const QString& f : QDir(out()).entryList(QDir::Files | QDir::Hidden | QDir::System)) QFile::remove(QDir(out()).filePath(f));
  }
  // Hidden names are listed too, so comparing with an exact list also shows that no temporary file
  // was left. Folders are not listed. The names come sorted, which the expected lists rely on.
  QStringList files() const { return QDir(out()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }

  // A row with the next id of its table's counter, as the writers add them.
  qint64 add(const QString& table, const std::map<QString, QVariant>& values = {}) {
    // The counter step and the row are committed together. Use insert directly, inside one
    // transaction of the caller, when many rows or related rows belong together, as customers and
    // head do.
    db::Transaction t(*db_);
    const qint64 id = insert(table, values);
    t.commit();
    return id;
  }
  qint64 insert(const QString& table, const std::map<QString, QVariant>& values) {
    const qint64 id = common::NextId(*db_, table);
    QStringList cols{"id"}, marks{"?"};
    QVariantList params{id};
    for (const auto& [k, v] : values) {
      // Column, placeholder and value are appended in the same pass, so they stay aligned whatever
      // order the map yields. Only the column names are quoted; the table name enters the
      // statement as given.
      cols << common::QuoteIdentifier(k);
      marks << "?";
      params << v;
    }
    db_->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(',')), params);
    return id;
  }
  // n customers; answers their ids.
  Ids customers(int n) {
    // The ids rise with the index, which the callers depend on: they compare the returned list, or
    // a slice from its beginning, with ids sorted in ascending order.
    Ids ids;
    db::Transaction t(*db_);
    for (int i = 0; i < n; ++i) ids.push_back(insert("customer", {{"number", QStringLiteral("K%1").arg(i)}, {"name", "客户"}}));
    t.commit();
    return ids;
  }
  qint64 head(const QString& rq, const QVariant& customer = {}, int lines = 1) {
    db::Transaction t(*db_);
    // The head is stored as posted, with ifcheck "true", because a branch export refuses while an
    // ordinary draft waits. The customer is null unless given, and the lines name goods 1 whether
    // or not the test adds goods.
    const qint64 id = insert("maincheck", {{"djtype", "零售单"}, {"rq", rq}, {"customerid", customer}, {"ifcheck", "true"}});
    for (int i = 0; i < lines; ++i) insert("detailcheck", {{"checkid", id}, {"goodsid", 1}});
    t.commit();
    return id;
  }

  // The ids a package file holds, ascending; nullopt when the file is absent or unreadable.
  std::optional<Ids> packaged(const QString& table) {
    // The two empty outcomes differ and the cases use both: nullopt means that no readable package
    // file is there, while an empty list means a package table without rows. The reader returns
    // rows in the file's order, so they are sorted here to match what the ids helper reads.
    const auto t = package::Table::open(out(), table);
    if (!t) return std::nullopt;
    Ids ids;
    for (const db::Row& r : t->rows({"id"})) ids.push_back(r.integer("id"));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  Ids ids(const QString& table, const QString& where = {}, const QVariantList& params = {}) {
    Ids out;
    for (const db::Row& r : db_->query("SELECT id FROM " + table + (where.isEmpty() ? QString() : QString(" WHERE " + where)) + " ORDER BY id", params))
      out.push_back(r.integer("id"));
    return out;
  }
  QString lastId(const QString& group, const QString& name) {
    // The default text tells a row that does not exist from one that holds "0", the value a first
    // export creates.
    return common::SettingOr(*db_, group, name, QStringLiteral("<none>"));
  }
  void setLastId(const QString& group, const QString& name, qint64 value) {
    db::Transaction t(*db_);
    common::WriteSetting(*db_, group, name, QString::number(value));
    t.commit();
  }
  // The answer is the number of marks that moved. A reply without that field also reads as 0, so
  // expecting 0 alone does not show that the request was understood.
  static qint64 exportdone(ClientConnection& c) { return c.request("exportdone").value(QStringLiteral("updated")).toInteger(); }

  std::unique_ptr<db::Connection> db_;
};

// Each case starts from the shop below, the outgoing folder empty.
TEST_F(ExchangeTest, HeadOfficeExportWritesWhatEachChoiceAsks) {
  // The customers are told apart by what names them: the first has only a record, the second only
  // a document, the third nothing. The companion cases below can so show which selection brought a
  // customer into the package.
  const Ids cust = customers(3);
  const qint64 store = add("store", {{"name", "总店"}});
  const qint64 goods1 = add("goods", {{"name", "镜架"}}), goods2 = add("goods", {{"name", "镜片"}});
  add("storegoods", {{"storeid", store}, {"goodsid", goods1}});
  add("storegoods", {{"storeid", store}, {"goodsid", goods2}});
  add("employee", {{"name", "甲"}});
  const qint64 staff2 = add("employee", {{"name", "乙"}});
  add("customerbl", {{"customerid", cust[0]}, {"jcrq", "2024-02-01"}});
  const qint64 h1 = head("2024-02-01", cust[1], 2);
  const qint64 h2 = head("2024-03-01", QVariant(), 1);
  auto c = session();

  // The first export creates the seven rows with "0" and sends every row of what is added since.
  ASSERT_EQ(call(*c, "dcalldata", {headRequest({"CheckBox1", "RadioButton2", "CheckBox2", "RadioButton4", "CheckBox3",
                                                "RadioButton6", "CheckBox4", "RadioButton8", "CheckBox6", "RadioButton13",
                                                "RadioButton9"})}),
            "true");
  for (const char* name : {"最后一个客商的标识", "最后一个客户病历的标识", "最后一个商品的标识", "最后一个库存商品的标识",
                           "最后一个职员的标识", "最后一个科目的标识", "最后一张业务单据的标识"}) {
    EXPECT_EQ(lastId(kHead, name), "0") << name;
  }
  // The stores come with CheckBox2 and t_blob without any item of its own. The users are missing
  // because CheckBox5 is not ticked, and the attendance table because it has its own method,
  // dckqdata.
  EXPECT_EQ(files(), (QStringList{"customer.db", "customerbl.db", "detailcheck.db", "employee.db", "goods.db", "maincheck.db",
                                  "store.db", "storegoods.db", "subject.db", "t_blob.db"}));
  for (const char* table : {"customer", "customerbl", "store", "goods", "storegoods", "employee", "subject", "maincheck", "detailcheck"}) {
    EXPECT_EQ(packaged(table), ids(table)) << table;
  }
  EXPECT_EQ(package::Table::open(out(), "t_blob")->rows({"f_name"}).size(), size_t(db_->scalar("SELECT count(*) FROM t_blob").toLongLong()));

  struct Case {
    const char* what;
    QString request;
    std::map<QString, std::optional<Ids>> expected;  // file -> ids (nullopt: absent)
  };
  // A mark is inclusive: rows with an id equal to it or above are new. With the staff mark at the
  // second employee exactly that one is sent, while a document mark one past the last head leaves
  // RadioButton9 nothing to send.
  setLastId(kHead, kLastStaff, staff2);
  setLastId(kHead, kLastDocument, h2 + 1);
  const Case cases[] = {
      {"nothing ticked, no new document: two empty tables and the trees",
       headRequest({"RadioButton9"}),
       {{"maincheck", Ids{}}, {"detailcheck", Ids{}}, {"customer", std::nullopt}}},
      {"new staff from the stored id on; a customer option alone does nothing",
       headRequest({"CheckBox3", "RadioButton6", "RadioButton2", "RadioButton9"}),
       {{"employee", Ids{staff2}}, {"customer", std::nullopt}}},
      {"all subjects whatever RadioButton1 says",
       headRequest({"CheckBox4", "RadioButton7", "RadioButton1", "RadioButton9"}),
       {{"subject", ids("subject")}, {"customer", std::nullopt}}},
      {"stores always, goods and stock rows only with an option",
       headRequest({"CheckBox2", "RadioButton9"}),
       {{"store", Ids{store}}, {"goods", std::nullopt}, {"storegoods", std::nullopt}}},
      {"all documents bring all lines and all customers",
       headRequest({"RadioButton10"}),
       {{"maincheck", Ids{h1, h2}}, {"detailcheck", ids("detailcheck")}, {"customer", cust}}},
      {"documents of a period bring their lines and customers",
       headRequest({"RadioButton11"}, {"2024-02-01", "2024-02-28", "", ""}),
       {{"maincheck", Ids{h1}}, {"detailcheck", ids("detailcheck", "checkid = ?", {h1})}, {"customer", Ids{cust[1]}}}},
      {"a period without heads: empty heads and lines, customers as ticked",
       headRequest({"CheckBox1", "RadioButton1", "RadioButton11"}, {"2025-01-01", "2025-12-31", "", ""}),
       {{"maincheck", Ids{}}, {"detailcheck", Ids{}}, {"customer", cust}}},
      {"records of a period with their customer; names read without regard to case",
       headRequest({"RadioButton9", "CheckBox6", "RadioButton14"}, {"", "", "2024-01-01", "2024-12-31"})
           .replace("CheckBox6=", "checkbox6=")
           .replace("RadioButton14=", "RADIOBUTTON14="),
       {{"customerbl", ids("customerbl")}, {"customer", Ids{cust[0]}}}},
      {"\"TRUE\" is not on",
       headRequest({"RadioButton9", "RadioButton1"}).replace("CheckBox1=false", "CheckBox1=TRUE"),
       {{"customer", std::nullopt}}},
  };
  // Only the tables a case lists are checked, so what else an export wrote goes unnoticed here.
  // The folder is emptied each time, since a file left by the case before would be read as this
  // one's.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clearOut();
    ASSERT_EQ(call(*c, "dcalldata", {k.request}), "true");
    EXPECT_TRUE(files().contains("t_blob.db"));
    for (const auto& [table, expected] : k.expected) {
      EXPECT_EQ(packaged(table), expected) << table.toStdString();
    }
  }
}

// The password is set through the server and then read from both sides, the package and the
// database, so the test compares stored values and needs to know nothing of how the hash is made.
TEST_F(ExchangeTest, UsersTravelWithTheirHashesAndEveryRight) {
  const qint64 clerk = addUser("店员");
  {
    auto c = session();
    setPassword(*c, clerk, "pw-of-the-clerk");
    ASSERT_EQ(call(*c, "userright", {QString::number(clerk), "月结存权限=true|销售打折权限=false", "", ""}), "true");
    ASSERT_EQ(call(*c, "dcalldata", {headRequest({"CheckBox5", "RadioButton9"})}), "true");
  }
  EXPECT_EQ(packaged("userinfo"), ids("userinfo"));
  EXPECT_EQ(packaged("userright"), ids("userright"));
  const Ids users = *packaged("userinfo");
  EXPECT_NE(std::find(users.begin(), users.end(), 1), users.end());  // the super user too
  // The stored values are keyed by id because the package's row order need not match the query's.
  std::map<qint64, QVariant> stored;
  for (const db::Row& r : db_->query("SELECT id, f_password FROM userinfo")) stored[r.integer("id")] = r.value("f_password");
  for (const db::Row& r : package::Table::open(out(), "userinfo")->rows({"id", "f_password"})) {
    EXPECT_EQ(r.value("f_password"), stored[r.integer("id")]) << r.integer("id");
  }
  // Without this check the comparison above would also pass if no password had been stored for the
  // clerk, with empty values on both sides.
  EXPECT_FALSE(stored[clerk].toString().isEmpty());
}

TEST_F(ExchangeTest, CompanionCustomersFollowTheThousandIdLimit) {
  // Three customers beyond the limit make the two outcomes distinguishable. With 1000 named
  // customers the package must hold the first 1000 and lack the last three; with 1001 it must hold
  // all 1003, including two that no record names.
  const Ids cust = customers(1003);
  auto c = session();
  // Records of 1000 customers bring exactly those; of 1001 the whole table. A customer may hold
  // several records: it counts once.
  for (int distinct : {1000, 1001}) {
    SCOPED_TRACE(distinct);
    db_->exec("DELETE FROM customerbl");
    // A mark of 0 makes each record count as new, so RadioButton13 selects all those inserted
    // below.
    setLastId(kHead, kLastRecord, 0);
    {
      db::Transaction t(*db_);
      for (int i = 0; i < distinct; ++i) insert("customerbl", {{"customerid", cust[size_t(i)]}, {"jcrq", "2024-01-01"}});
      // The first customer gets a second record, so the first round has 1001 records but 1000
      // distinct customers. A limit that counted records instead of customers would send the whole
      // table here and fail.
      insert("customerbl", {{"customerid", cust[0]}, {"jcrq", "2024-02-01"}});
      t.commit();
    }
    clearOut();
    ASSERT_EQ(call(*c, "dcalldata", {headRequest({"CheckBox6", "RadioButton13", "RadioButton9"})}), "true");
    EXPECT_EQ(packaged("customer"), distinct == 1000 ? Ids(cust.begin(), cust.begin() + 1000) : cust);
  }

  // The same for heads: 1000 heads bring their lines and customers, 1001 the whole tables. Records and
  // documents naming the same customers leave one row per id.
  db_->exec("DELETE FROM customerbl");
  // The records name the customers at index 5 and 6, and the heads below cycle through 5, 6 and 7.
  // The overlap shows that a customer reached both ways is packed once.
  add("customerbl", {{"customerid", cust[5]}, {"jcrq", "2024-01-01"}});
  add("customerbl", {{"customerid", cust[6]}, {"jcrq", "2024-01-01"}});
  // This head is older than the others and lies below both marks used later, so it is never
  // selected itself. Its line can reach the package only when the lines are sent as a whole table,
  // which the round with 1001 heads looks for.
  const qint64 stray = head("2023-01-01", cust[1002], 1);
  Ids heads;
  {
    db::Transaction t(*db_);
    for (int i = 0; i < 1001; ++i) {
      const qint64 h = insert("maincheck", {{"djtype", "零售单"}, {"rq", "2024-05-01"}, {"customerid", cust[size_t(5 + i % 3)]}});
      insert("detailcheck", {{"checkid", h}});
      heads.push_back(h);
    }
    t.commit();
  }
  for (int count : {1000, 1001}) {
    SCOPED_TRACE(count);
    clearOut();
    setLastId(kHead, kLastRecord, 0);
    // The mark picks how many heads are new: for 1000 it is heads[1], which leaves out one of the
    // 1001, and for 1001 it is heads[0]. Since the mark is inclusive, the head it names is
    // counted.
    setLastId(kHead, kLastDocument, heads[size_t(1001 - count)]);
    ASSERT_EQ(call(*c, "dcalldata", {headRequest({"CheckBox6", "RadioButton13", "RadioButton9"})}), "true");
    EXPECT_EQ(packaged("maincheck")->size(), size_t(count));
    if (count == 1000) {
      EXPECT_EQ(packaged("customer"), (Ids{cust[5], cust[6], cust[7]}));
      // The lines are selected through their head's id, not through a mark of their own, so the
      // expected set starts at the first selected head.
      EXPECT_EQ(packaged("detailcheck"), ids("detailcheck", "checkid >= ?", {heads[1]}));
    } else {
      EXPECT_EQ(packaged("customer"), cust);
      EXPECT_EQ(packaged("detailcheck"), ids("detailcheck"));
      const Ids lines = *packaged("detailcheck");
      EXPECT_NE(std::find(lines.begin(), lines.end(), ids("detailcheck", "checkid = ?", {stray}).at(0)), lines.end());
    }
  }
}

TEST_F(ExchangeTest, AllRecordsWhileNoCustomerExistsLeaveCustomersAsTicked) {
  // Customer 77 is not stored, so the record names nobody who could be packed. The export must
  // still succeed, and must leave customer.db out rather than write an empty one, because
  // CheckBox1 is not ticked.
  add("customerbl", {{"customerid", 77}, {"jcrq", "2024-01-01"}});
  auto c = session();
  ASSERT_EQ(call(*c, "dcalldata", {headRequest({"CheckBox6", "RadioButton12", "RadioButton9"})}), "true");
  EXPECT_EQ(packaged("customerbl"), ids("customerbl"));
  EXPECT_FALSE(QFile::exists(QDir(out()).filePath("customer.db")));
}

TEST_F(ExchangeTest, BranchExportWritesWhatEachChoiceAsks) {
  // The first two customers are named only by records and the last two only by documents, so each
  // expected customer list below shows which of the two selections it came from.
  const Ids cust = customers(4);
  add("customerbl", {{"customerid", cust[0]}, {"jcrq", "2024-02-01"}});
  add("customerbl", {{"customerid", cust[1]}, {"jcrq", "2024-06-01"}});
  const qint64 h1 = head("2024-02-01", cust[2], 2);
  const qint64 h2 = head("2024-03-01", cust[3], 1);
  {
    db::Transaction t(*db_);
    // Four prefix rows are stored under the numbering group, then a password under another group.
    // The check of systemset.db further down expects the former and no row of any other group.
    for (const char* kind : {"零售客户", "批发客户", "供货商", "单据"})
      common::WriteSetting(*db_, "自动编号配置", QString::fromUtf8(kind) + "自动编号前缀", "XJ");
    common::WriteSetting(*db_, "短信管理", "密码", "not-for-a-package");
    t.commit();
  }
  auto c = session();

  // A text starting with "|" is read like any other; the first export creates the three rows.
  ASSERT_EQ(call(*c, "fdtozb", {branchRequest({"RadioButton1"})}), "true");
  for (const QString& name : {kLastCustomer, kLastRecord, kLastDocument}) {
    EXPECT_EQ(lastId(kBranch, name), "0");
  }
  // A branch export keeps marks for customers, records and documents alone; the staff mark belongs
  // to the head-office group and must not appear here.
  EXPECT_EQ(lastId(kBranch, QStringLiteral("最后一个职员的标识")), "<none>");
  EXPECT_EQ(files(), (QStringList{"customer.db", "detailcheck.db", "maincheck.db", "systemset.db"}));
  EXPECT_EQ(packaged("maincheck"), (Ids{h1, h2}));
  // The branch's number prefixes travel, and nothing else of its settings.
  {
    // The inner query sorts before group_concat joins, so the result is one predictable text. The
    // expected names stand in the order of their characters' codes, not in the order they were
    // written above.
    db::Connection prefixes(QDir(out()).filePath("systemset.db"), db::OpenMode::ReadOnly);
    EXPECT_EQ(prefixes.scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM systemset ORDER BY name)").toString(),
              "供货商自动编号前缀,单据自动编号前缀,批发客户自动编号前缀,零售客户自动编号前缀");
    EXPECT_EQ(prefixes.scalar("SELECT count(*) FROM systemset WHERE mkey <> '自动编号配置'").toInt(), 0);
  }
  EXPECT_EQ(packaged("customer"), (Ids{cust[2], cust[3]}));

  struct Case {
    const char* what;
    QString request;
    std::map<QString, std::optional<Ids>> expected;
  };
  // In the second case the June record brings the second customer and the March document the
  // fourth, so customer.db holds both. In the last case no head falls in 2030: the heads become an
  // empty table, but customers ticked without an option get no file at all.
  const Case cases[] = {
      {"documents of a period with their lines and customers only",
       branchRequest({"RadioButton3"}, {"2024-03-01", "2024-03-31", "", ""}),
       {{"maincheck", Ids{h2}}, {"detailcheck", ids("detailcheck", "checkid = ?", {h2})}, {"customer", Ids{cust[3]}}}},
      {"records of a period bring their customers, merged with the documents'",
       branchRequest({"CheckBox6", "RadioButton14", "RadioButton3"}, {"2024-03-01", "2024-03-31", "2024-06-01", "2024-06-30"}),
       {{"customerbl", ids("customerbl", "jcrq = '2024-06-01'")}, {"customer", Ids{cust[1], cust[3]}}}},
      {"all customers, all documents",
       branchRequest({"CheckBox1", "RadioButton4", "RadioButton2"}),
       {{"customer", cust}, {"maincheck", Ids{h1, h2}}, {"detailcheck", ids("detailcheck")}, {"customerbl", std::nullopt}}},
      {"customers ticked without an option: none",
       branchRequest({"CheckBox1", "RadioButton3"}, {"2030-01-01", "2030-01-31", "", ""}),
       {{"customer", std::nullopt}, {"maincheck", Ids{}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clearOut();
    ASSERT_EQ(call(*c, "fdtozb", {k.request}), "true");
    EXPECT_FALSE(files().contains("t_blob.db"));
    for (const auto& [table, expected] : k.expected) {
      EXPECT_EQ(packaged(table), expected) << table.toStdString();
    }
  }

  // A failure while the tables take their names answers "false" and leaves none of them: the
  // customers, named before the documents failed, go again with the rest of the set.
  clearOut();
  // A folder with the name of a table file makes the export's last step fail, since a file cannot
  // be renamed over a folder.
  ASSERT_TRUE(QDir(out()).mkdir("maincheck.db"));
  EXPECT_EQ(call(*c, "fdtozb", {branchRequest({"CheckBox1", "RadioButton4", "RadioButton2"})}), "false");
  // The list is empty although the planted folder is still there, because files() names no
  // folders. It also shows that no hidden temporary file remained.
  EXPECT_EQ(files(), QStringList());
  // The folder still blocks maincheck.db, so the head-office export fails in the same way.
  EXPECT_EQ(call(*c, "dcalldata", {headRequest({"RadioButton10"})}), "false");
}

TEST_F(ExchangeTest, AttendanceExportTakesADateRange) {
  const qint64 staff = add("employee", {{"name", "甲"}});
  const qint64 jan = add("timebook", {{"rq", "2024-01-15"}, {"employeeid", staff}});
  const qint64 feb = add("timebook", {{"rq", "2024-02-01"}, {"employeeid", staff}});
  // The month is written without its leading zero, so this row tells a comparison of texts from
  // one of dates.
  const qint64 odd = add("timebook", {{"rq", "2024-1-20"}, {"employeeid", staff}});
  auto c = session();
  struct Case {
    const char* pstring;
    const char* reply;
    std::optional<Ids> rows;
  };
  // The dates compare as texts. Against the range "2024-1-1" to "2024-1-31" the sixth character
  // decides first: "2024-01-15" has "0" there and falls below, while "2024-1-20" lies inside. For
  // the same reason that row is missing from the zero-padded January range. The text before the
  // first bar is ignored, and a request with too few parts writes no file.
  const Case cases[] = {
      {"|2024-01-01|2024-01-31", "true", Ids{jan}},
      {"x|2024-01-01|2024-02-01", "true", Ids{jan, feb}},
      {"|2024-03-01|2024-03-31", "true", Ids{}},   // no rows: an empty table
      {"|2024-02-01|2024-01-01", "true", Ids{}},   // reversed: nothing
      {"|2024-1-1|2024-1-31", "true", Ids{odd}},  // text order: "2024-01-15" sorts before "2024-1-1"
      {"|2024-01-01", "false", std::nullopt},
      {"", "false", std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.pstring);
    clearOut();
    EXPECT_EQ(call(*c, "dckqdata", {k.pstring}), k.reply);
    EXPECT_EQ(packaged("timebook"), k.rows);
  }
}

TEST_F(ExchangeTest, PackageFilesStandAloneOwnerOnlyWithTheTablesColumnsAndNoGatewaySecret) {
  // The same text is stored in two places, as a setting and in smsaccount, and later searched for
  // in the raw bytes of each file. The search covers everything in the file, not only the columns
  // a query would return.
  const QString secret = QStringLiteral("gateway-secret-8841");
  {
    db::Transaction t(*db_);
    common::WriteSetting(*db_, "短信管理", "密码", secret);
    db_->exec("INSERT INTO smsaccount (slot, f_password) VALUES (1, ?)", {secret});
    t.commit();
  }
  const Ids cust = customers(2);
  const qint64 store = add("store", {{"name", "总店"}});
  const qint64 goods = add("goods", {{"name", "镜架"}});
  add("storegoods", {{"storeid", store}, {"goodsid", goods}});
  add("employee", {{"name", "甲"}});
  add("customerbl", {{"customerid", cust[0]}, {"jcrq", "2024-01-01"}});
  add("timebook", {{"rq", "2024-01-01"}});
  head("2024-01-01", cust[1], 2);
  auto c = session();
  ASSERT_EQ(call(*c, "dcalldata", {headRequest({"CheckBox1", "RadioButton1", "CheckBox2", "RadioButton3", "CheckBox3",
                                                "RadioButton5", "CheckBox4", "RadioButton7", "CheckBox5", "CheckBox6",
                                                "RadioButton12", "RadioButton10"})}),
            "true");
  ASSERT_EQ(call(*c, "dckqdata", {"|2024-01-01|2024-12-31"}), "true");
  // The head-office and attendance exports together should make each file on the common list
  // except the branch's. A table added to that list must also be written by one of the two calls
  // above, or this comparison fails.
  QStringList expected = common::PackageTableFiles();
  expected.removeAll("systemset.db");  // a branch package's prefixes
  expected.sort();
  EXPECT_EQ(files(), expected);  // no -wal, -shm or -journal beside them

  for (const QString& file : files()) {
    SCOPED_TRACE(file.toStdString());
    const QString path = QDir(out()).filePath(file);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries. The
    // expected mode lets the owner read and write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    // These two bytes of the SQLite header are the write and read format versions; 1 stands for
    // the rollback journal and 2 for WAL. A file in WAL mode could need side files next to it,
    // which a package does not carry.
    EXPECT_EQ(bytes.mid(18, 2), QByteArray("\x01\x01", 2));  // rollback journal, not WAL

    // The file is opened alone in an empty folder, so a table that depended on a neighbour would
    // fail here.
    testsupport::TempDir alone;
    ASSERT_TRUE(QFile::copy(path, QDir(alone.path()).filePath(file)));
    const QString table = file.chopped(3);
    const auto t = package::Table::open(alone.path(), table);
    ASSERT_TRUE(t);
    const QList<db::Column> local = db_->tableColumns(table);
    // The sizes are asserted first, which keeps the index below in range for both lists. Columns
    // must agree in order as well as in name and declared type.
    ASSERT_EQ(t->columns().size(), local.size());
    for (qsizetype i = 0; i < local.size(); ++i) {
      EXPECT_EQ(t->columns()[i].name, local[i].name);
      EXPECT_EQ(t->columns()[i].declaredType, local[i].declaredType);
    }
    // The table is still open at this point, so a side file made by reading it would show up in
    // the list.
    EXPECT_EQ(QDir(alone.path()).entryList(QDir::Files), QStringList{file});
  }
}

// The branch export refuses while a draft waits for posting, with the export window's text, before it
// writes a table or keeps a mark: a package made then would move the 新增 mark past a sale that never
// travels. Orders, templates and drafts dated before the open month wait for nothing.
TEST_F(ExchangeTest, ABranchExportRefusesWhileADraftWaits) {
  const Ids cust = customers(1);
  // The date lies far in the future so that the head, like the draft added later, falls after the
  // start of the open month whenever the test runs.
  const qint64 posted = head("2099-01-01", cust[0]);
  setLastId(kBranch, kLastDocument, posted);
  const QString monthStart = db_->scalar("SELECT qsdate FROM monthtable WHERE yf = '本月'").toString();
  add("maincheck", {{"djtype", "销售订单"}, {"rq", "2099-01-02"}, {"ifcheck", "false"}});
  add("maincheck", {{"djtype", "零售单模板"}, {"rq", "2099-01-02"}, {"ifcheck", "false"}});
  // A draft can be older than the open month only if a month start is stored, so this row is added
  // only then.
  if (!monthStart.isEmpty()) add("maincheck", {{"djtype", "零售单"}, {"rq", "1999-01-01"}, {"ifcheck", "false"}});
  auto c = session();
  c->request("exchangebegin");  // the window holds the lease until the package is packed
  ASSERT_EQ(call(*c, "fdtozb", {branchRequest({"RadioButton1"})}), "true");
  // The answer is 1 because RadioButton1 completes the document mark alone. The order, the
  // template and the old draft are already stored, which shows that they did not hold the export
  // back.
  EXPECT_EQ(exportdone(*c), 1);
  clearOut();

  const qint64 draft = add("maincheck", {{"djtype", "零售单"}, {"number", "000002"}, {"rq", "2099-01-03"}, {"ifcheck", "false"}, {"customerid", cust[0]}});
  const QString mark = lastId(kBranch, kLastDocument);
  // The temporary QFile closes at the end of the statement and leaves an empty file. Finding it
  // later, still with size 0, shows that the refused export neither removed it nor wrote over it.
  ASSERT_TRUE(QFile(QDir(out()).filePath("customer.db")).open(QIODevice::WriteOnly));  // an earlier export's, left there
  const QString reply = call(*c, "fdtozb", {branchRequest({"RadioButton1"})});
  const QStringList lines = reply.split('\n');
  // The reply is a text of several lines: the sentence, the number of waiting drafts, then a line
  // for the draft. The number is 1, so the order, the template and the old draft are not counted.
  EXPECT_EQ(lines.value(0), "还有些单据没有审核，请审核所有单据后再进行数据导出。") << reply.toStdString();
  EXPECT_EQ(lines.value(1), "未审核的单据（共 1 张）：");
  EXPECT_TRUE(lines.value(2).startsWith("零售单 000002 2099-01-03 客户")) << reply.toStdString();
  EXPECT_EQ(files(), QStringList{"customer.db"});
  EXPECT_EQ(QFileInfo(QDir(out()).filePath("customer.db")).size(), 0);
  // A refused export leaves nothing for exportdone to complete, so no mark moves even though this
  // connection still holds the lease.
  EXPECT_EQ(exportdone(*c), 0);
  EXPECT_EQ(lastId(kBranch, kLastDocument), mark);

  // Posted, the draft travels with the next 新增 export.
  db_->exec("UPDATE maincheck SET ifcheck = 'true' WHERE id = ?", {draft});
  clearOut();
  ASSERT_EQ(call(*c, "fdtozb", {branchRequest({"RadioButton1"})}), "true");
  const std::optional<Ids> sent = packaged("maincheck");
  ASSERT_TRUE(sent);
  // Only the former draft is looked for, not an exact list, because the mark is inclusive and
  // other heads were stored before it.
  EXPECT_TRUE(std::find(sent->begin(), sent->end(), draft) != sent->end());
  c->request("exchangeend");
}

// A draft stored after the export's first look for drafts and before the snapshot it writes from is
// refused all the same: nothing packed, the 新增 mark unmoved; posted, it travels with the next 新增
// export.
TEST_F(ExchangeTest, ADraftStoredJustBeforeTheBranchExportsSnapshotIsRefusedToo) {
  const Ids cust = customers(1);
  const qint64 posted = head("2099-01-01", cust[0]);
  setLastId(kBranch, kLastDocument, posted);
  qint64 draft = 0;
  // The callback stores the draft at the export's "snapshot" point, after the first look for
  // drafts has already passed. The test on 0 lets it act once; the id it stores then keeps it idle
  // if the point is reached again.
  admin::setExportPoint([&](const QString& point) {
    if (point == "snapshot" && draft == 0)
      draft = add("maincheck", {{"djtype", "零售单"}, {"number", "000002"}, {"rq", "2099-01-03"}, {"ifcheck", "false"}, {"customerid", cust[0]}});
  });
  auto c = session();
  c->request("exchangebegin");
  const QString reply = call(*c, "fdtozb", {branchRequest({"RadioButton1"})});
  // The callback refers to local variables of this test, so it is taken out before they go out of
  // scope.
  admin::setExportPoint({});
  EXPECT_TRUE(reply.startsWith("还有些单据没有审核，请审核所有单据后再进行数据导出。\n未审核的单据（共 1 张）：\n零售单 000002 2099-01-03")) << reply.toStdString();
  EXPECT_EQ(files(), QStringList{});
  EXPECT_EQ(exportdone(*c), 0);
  EXPECT_EQ(lastId(kBranch, kLastDocument), QString::number(posted));

  db_->exec("UPDATE maincheck SET ifcheck = 'true' WHERE id = ?", {draft});
  ASSERT_EQ(call(*c, "fdtozb", {branchRequest({"RadioButton1"})}), "true");
  // The mark did not move, so the posted head it names is sent again together with the draft. Had
  // the refusal advanced it past the draft, this list would be shorter.
  EXPECT_EQ(packaged("maincheck"), (Ids{posted, draft}));
  EXPECT_EQ(exportdone(*c), 1);
  EXPECT_EQ(lastId(kBranch, kLastDocument), QString::number(draft));
  c->request("exchangeend");
}

// The last-id rows move only through exportdone, to the counters the export read with its rows.
TEST_F(ExchangeTest, ExportdoneAdvancesOnlyWhatTheLastGoodExportWroteWhole) {
  const Ids cust = customers(2);
  head("2024-01-01");
  auto c = session();
  c->request("exchangebegin");
  // Customers and documents are both asked for as new, so a completed export of this request moves
  // two marks, the number expected below.
  const QString incremental = headRequest({"CheckBox1", "RadioButton2", "RadioButton9"});

  ASSERT_EQ(call(*c, "dcalldata", {incremental}), "true");
  EXPECT_EQ(exportdone(*c), 2);
  const QString customersAt = lastId(kHead, kLastCustomer), documentsAt = lastId(kHead, kLastDocument);
  EXPECT_EQ(customersAt, QString::number(cust[1]));
  EXPECT_EQ(documentsAt, QString::number(ids("maincheck").back()));
  EXPECT_EQ(exportdone(*c), 0);  // twice: nothing more

  // The next incremental export sends the last row again (the overlap of one row) and nothing else.
  clearOut();
  ASSERT_EQ(call(*c, "dcalldata", {incremental}), "true");
  EXPECT_EQ(packaged("customer"), (Ids{cust[1]}));
  EXPECT_EQ(packaged("maincheck"), (Ids{ids("maincheck").back()}));

  // This head is newer than the stored document mark. If one of the cases below wrongly completed,
  // the mark would move to it or past it and the comparison would fail.
  const qint64 later = head("2024-02-01", cust[0]);
  struct Case {
    const char* what;
    std::function<void()> between;  // after the export, before exportdone
    QString request;
    const char* reply;
  };
  const Case cases[] = {
      {"a false export", [this] { ASSERT_TRUE(QDir(out()).mkdir("maincheck.db")); }, incremental, "false"},
      {"documents of a period", nullptr, headRequest({"RadioButton11"}, {"2024-01-01", "2024-12-31", "", ""}), "true"},
      {"customers ticked without an option", nullptr, headRequest({"CheckBox1", "RadioButton11"}), "true"},
      {"the lease ended in between", [&] { c->request("exchangeend"); c->request("exchangebegin"); }, incremental, "true"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    clearOut();
    // The expected reply decides when the extra step runs. The planted folder must be there before
    // the export to make it fail, while ending and retaking the lease must come after an export
    // that succeeded.
    if (k.between && std::string(k.reply) == "false") k.between();
    EXPECT_EQ(call(*c, "dcalldata", {k.request}), k.reply);
    if (k.between && std::string(k.reply) == "true") k.between();
    EXPECT_EQ(exportdone(*c), 0);
    EXPECT_EQ(lastId(kHead, kLastCustomer), customersAt);
    EXPECT_EQ(lastId(kHead, kLastDocument), documentsAt);
    // clearOut leaves folders alone, so the planted one is removed here. In the other cases
    // maincheck.db is a file or absent, and rmdir does nothing to it.
    QDir(out()).rmdir("maincheck.db");
  }

  // Without the lease held, the export's lease ends with the call, and with it what it kept.
  c->request("exchangeend");
  ASSERT_EQ(call(*c, "dcalldata", {incremental}), "true");
  EXPECT_EQ(exportdone(*c), 0);
  EXPECT_EQ(lastId(kHead, kLastDocument), documentsAt);

  // A new export forgets the one before: only the staff row advances here.
  add("employee", {{"name", "甲"}});
  c->request("exchangebegin");
  ASSERT_EQ(call(*c, "dcalldata", {incremental}), "true");
  // This second export completes staff only, since documents of a period do not advance their
  // mark. It replaces what the incremental export kept, so those marks must stay where they were.
  ASSERT_EQ(call(*c, "dcalldata", {headRequest({"CheckBox3", "RadioButton5", "RadioButton11"})}), "true");
  add("employee", {{"name", "乙"}});  // after the export: not counted
  EXPECT_EQ(exportdone(*c), 1);
  // The employee added after the export has the highest id, so one less is the employee the export
  // saw. A mark taken from the counter at the time of exportdone would be one too high.
  EXPECT_EQ(lastId(kHead, kLastStaff), QString::number(ids("employee").back() - 1));
  EXPECT_EQ(lastId(kHead, kLastDocument), documentsAt);

  // The branch export advances its own group.
  ASSERT_EQ(call(*c, "fdtozb", {branchRequest({"RadioButton1"})}), "true");
  EXPECT_EQ(exportdone(*c), 1);
  EXPECT_EQ(lastId(kBranch, kLastDocument), QString::number(later));
  // The customers in this package came only as companions of the documents, so their mark stays at
  // the "0" the first export created.
  EXPECT_EQ(lastId(kBranch, kLastCustomer), "0");
}

// A client posts sales while another exports, packs and completes: the next incremental export holds
// every head the first missed.
TEST_F(ExchangeTest, SalesDuringAnExportReachTheNextIncrementalExport) {
  auto seller = session();
  auto exporter = session();
  exporter->request("exchangebegin");
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  // The seller works on its own connection and counts only the sales the server accepted. Both
  // variables it shares with the test thread are atomic; stop ends its loop.
  std::thread selling([&] {
    const QString headText = common::BuildRecordText({{"djtype", "批发单"}, {"customerid", "0"}, {"subjectid", "0"}, {"rq", "2024-03-05"}});
    while (!stop) {
      if (seller->call("writecheckinfo", {"批发单录入", "添加", "0", headText, "", "false", "false"}).value_or("false") != "false") ++written;
      QThread::msleep(1);
    }
  });
  // The wait polls about once a millisecond, up to 30000 times, and returns whether the count was
  // reached, so a stalled server fails the test instead of hanging it.
  const auto waitFor = [&](int count) {
    for (int i = 0; i < 30000 && written < count; ++i) QThread::msleep(1);
    return written >= count;
  };
  ASSERT_TRUE(waitFor(5)) << "no sale was stored";
  const QString incremental = headRequest({"RadioButton9"});
  ASSERT_EQ(call(*exporter, "dcalldata", {incremental}), "true");
  const Ids first = *packaged("maincheck");
  const int before = written;
  // Five more sales have to be stored between the export and exportdone, otherwise the test would
  // not exercise the gap. The result is kept and checked after the thread has been joined, so the
  // seller is stopped either way.
  const bool more = waitFor(before + 5);  // the packing, while sales go on
  exportdone(*exporter);
  stop = true;
  selling.join();
  ASSERT_TRUE(more);

  clearOut();
  ASSERT_EQ(call(*exporter, "dcalldata", {incremental}), "true");
  const Ids second = *packaged("maincheck");
  // The set drops the head that both exports carry and sorts the rest, so it can be compared with
  // the table. The union must be complete, and the second export may repeat at most one head: with
  // 20 in the first and 30 stored, it may hold 11.
  std::set<qint64> both(first.begin(), first.end());
  both.insert(second.begin(), second.end());
  EXPECT_EQ(Ids(both.begin(), both.end()), ids("maincheck"));
  EXPECT_LE(second.size(), ids("maincheck").size() - first.size() + 1);
}

// A customer recoded while an export waits for its exportdone: the package carries her under her old
// code, so the next 新增 export carries her latest sale again with her new code (without it the other
// site adds her again), whether the recode set the mark back (her sale sent before) or her sales all
// travel in that package. Recoded before the export, the package itself carries her sale with her new
// code, and exportdone moves the mark to its end.
TEST_F(ExchangeTest, ARecodeBetweenAnExportAndItsExportdoneKeepsHerSaleForTheNextExport) {
  // The first value recodes after the export when her sale lies before the mark, so the package
  // lacks it. The second recodes after an export that carries her sale. The third recodes before
  // the export, which then has to include the sale although it had been sent before.
  enum class When { AfterSentBefore, AfterInThisPackage, BeforeExport };
  struct Case {
    const char* what;
    const char* method;
    QString request;
    const QString& group;
    When when;
  };
  const QString branch = branchRequest({"RadioButton1", "CheckBox1", "RadioButton5"});
  const QString headOffice = headRequest({"CheckBox1", "RadioButton2", "RadioButton9"});
  const Case cases[] = {
      {"branch, her sale sent before", "fdtozb", branch, kBranch, When::AfterSentBefore},
      {"head office, her sale sent before", "dcalldata", headOffice, kHead, When::AfterSentBefore},
      {"branch, her sale in this package alone", "fdtozb", branch, kBranch, When::AfterInThisPackage},
      {"head office, her sale in this package alone", "dcalldata", headOffice, kHead, When::AfterInThisPackage},
      {"branch, recoded before the export", "fdtozb", branch, kBranch, When::BeforeExport},
  };
  auto clerk = session();
  int code = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Rows of earlier cases stay in the database, so each case makes its own customers and heads
    // and sets the mark on one of them.
    const Ids cust = customers(2);
    qint64 hers = k.when == When::AfterInThisPackage ? 0 : head("2024-03-01", cust[0]);
    const qint64 others = head("2024-03-02", cust[1]);
    setLastId(k.group, kLastDocument, others);  // sent before
    if (k.when == When::AfterInThisPackage) hers = head("2024-03-03", cust[0]);
    const qint64 later = head("2024-03-04", cust[1]);
    // The counter is padded to six digits, as in DL000001, and gives each case a code of its own.
    const QString number = QStringLiteral("DL%1").arg(++code, 6, 10, QLatin1Char('0'));
    // The recode goes through the server's own edit method on another connection, not through db_,
    // since it is that method's effect on the marks that is tested. A failed ASSERT in here leaves
    // only the lambda, and the case goes on.
    const auto recode = [&] {
      const QString record = common::BuildRecordText({{"number", number}, {"name", "客户"}});
      ASSERT_EQ(call(*clerk, "writeBaseinfo", {"零售客户录入", "修改", QString::number(cust[0]), record, "false"}), QString::number(cust[0]));
    };
    auto c = session();
    c->request("exchangebegin");
    clearOut();
    if (k.when == When::BeforeExport) recode();
    ASSERT_EQ(call(*c, k.method, {k.request}), "true");
    // In the first situation the package starts at the mark, so it holds only the other customer's
    // two sales. In the rest it holds all three; which of the first two ids is lower depends on
    // when her sale was stored, hence the min and max.
    const Ids first = k.when == When::AfterSentBefore ? Ids{others, later} : Ids{std::min(hers, others), std::max(hers, others), later};
    EXPECT_EQ(packaged("maincheck"), first);
    if (k.when != When::BeforeExport) recode();
    exportdone(*c);
    // After a recode the package did not see, exportdone has to leave the mark on her sale instead
    // of the end of the package, so that the next export starts there.
    EXPECT_EQ(lastId(k.group, kLastDocument), QString::number(k.when == When::BeforeExport ? later : hers));

    // The next 新增 export: her sale again after a recode the package did not see, with her new code.
    clearOut();
    ASSERT_EQ(call(*c, k.method, {k.request}), "true");
    const std::optional<Ids> sent = packaged("maincheck");
    ASSERT_TRUE(sent);
    // With the mark on her sale the inclusive selection sends it once more. Recoded before the
    // export, the mark already stands at the last sale, and hers is not repeated.
    EXPECT_EQ(std::count(sent->begin(), sent->end(), hers), k.when == When::BeforeExport ? 0 : 1);
    if (k.when != When::BeforeExport) {
      const auto customer = package::Table::open(out(), "customer");
      ASSERT_TRUE(customer);
      QStringList numbers;
      for (const db::Row& r : customer->rows({"id", "number"}))
        if (r.integer("id") == cust[0]) numbers << r.text("number");
      // Comparing the whole list checks two things: she is in the package exactly once, and with
      // the new code.
      EXPECT_EQ(numbers, QStringList{number});
    }
    exportdone(*c);
    c->request("exchangeend");
  }
}

TEST_F(ExchangeTest, RightsAndTheLease) {
  // Each clerk gets one of the two export rights and not the other. Both are then refused the
  // attendance export, so neither right covers it.
  const qint64 branchClerk = addUser("分店员");
  const qint64 headClerk = addUser("总部员");
  {
    auto s = session();
    ASSERT_EQ(call(*s, "userright", {QString::number(branchClerk), "导出数据给总部=true", "", ""}), "true");
    ASSERT_EQ(call(*s, "userright", {QString::number(headClerk), "导出数据给分店=true", "", ""}), "true");
  }
  auto branch = session("分店员");
  auto headOffice = session("总部员");
  const auto refused = [](ClientConnection& c, const char* method, const QString& arg) {
    return failure([&] { c.call(method, {arg}); });
  };
  EXPECT_EQ(refused(*branch, "dcalldata", headRequest({"RadioButton9"})).second, kNoRight);
  EXPECT_EQ(refused(*branch, "dckqdata", "|2024-01-01|2024-12-31").second, kNoRight);
  // The branch export answers its refusals as sentences the window shows.
  EXPECT_EQ(call(*headOffice, "fdtozb", {branchRequest({"RadioButton1"})}), kNoRight);
  EXPECT_EQ(refused(*headOffice, "dckqdata", "|2024-01-01|2024-12-31").second, kNoRight);
  EXPECT_EQ(call(*branch, "fdtozb", {branchRequest({"RadioButton1"})}), "true");
  EXPECT_EQ(call(*headOffice, "dcalldata", {headRequest({"RadioButton9"})}), "true");
  EXPECT_EQ(lastId(kHead, kLastDocument), "0");

  // exportdone tests the right of the export it completes.
  headOffice->request("exchangebegin");
  ASSERT_EQ(call(*headOffice, "dcalldata", {headRequest({"RadioButton9"})}), "true");
  {
    auto s = session();
    // The right is withdrawn after a successful export and before its completion. The following
    // exportdone must be refused, which shows that the right is tested again instead of being
    // remembered.
    ASSERT_EQ(call(*s, "userright", {QString::number(headClerk), "导出数据给分店=false", "", ""}), "true");
  }
  add("maincheck", {{"djtype", "零售单"}});
  EXPECT_EQ(failure([&] { headOffice->request("exportdone"); }).second, kNoRight);
  EXPECT_EQ(lastId(kHead, kLastDocument), "0");

  // While another connection holds the lease every export answers "false" and writes nothing.
  clearOut();
  // The head-office clerk still holds the lease, which the refused exportdone did not end. Even a
  // session with every right gets "false" until exchangeend, after which the last call succeeds.
  auto super = session();
  EXPECT_EQ(call(*super, "dcalldata", {headRequest({"RadioButton9"})}), "false");
  EXPECT_EQ(call(*super, "fdtozb", {branchRequest({"RadioButton1"})}), "false");
  EXPECT_EQ(call(*super, "dckqdata", {"|2024-01-01|2024-12-31"}), "false");
  EXPECT_TRUE(files().isEmpty());
  headOffice->request("exchangeend");
  EXPECT_EQ(call(*super, "dckqdata", {"|2024-01-01|2024-12-31"}), "true");
}

// The reader takes nothing but a plain package table, and names only the local table's columns.
TEST(PackageReaderTest, OpensOnlyAPlainTableAndReadsSharedColumns) {
  testsupport::TempDir dir;
  // The connection closes when the lambda returns, so the file is finished before the reader opens
  // it.
  const auto make = [&](const QString& file, const QString& script) {
    db::Connection c(QDir(dir.path()).filePath(file), db::OpenMode::Create);
    c.execScript(script);
  };
  // This is the one acceptable file. Its column names differ in case from the local ones, it has a
  // column the local table lacks, and its rows are not in id order; each of these is used by a
  // check below.
  make("customer.db",
       "PRAGMA journal_mode=DELETE; CREATE TABLE customer (ID INTEGER, Name TEXT, extra TEXT);"
       "INSERT INTO customer VALUES (5, 'e', 'x'), (2, 'b', 'y'), (9, 'i', 'z');");
  // The files from here on each hold something the reader must refuse: a view, a trigger, a second
  // table, a table not named after the file, a virtual table, a table without rowid, and bytes
  // that are no database.
  make("goods.db", "PRAGMA journal_mode=DELETE; CREATE TABLE goods (id INTEGER); CREATE VIEW v AS SELECT 1;");
  make("store.db", "PRAGMA journal_mode=DELETE; CREATE TABLE store (id INTEGER); CREATE TRIGGER t AFTER INSERT ON store BEGIN SELECT 1; END;");
  make("employee.db", "PRAGMA journal_mode=DELETE; CREATE TABLE employee (id INTEGER); CREATE TABLE other (id INTEGER);");
  make("subject.db", "PRAGMA journal_mode=DELETE; CREATE TABLE elsewhere (id INTEGER);");
  make("customerbl.db", "PRAGMA journal_mode=DELETE; CREATE VIRTUAL TABLE customerbl USING fts5(id);");
  make("timebook.db", "PRAGMA journal_mode=DELETE; CREATE TABLE timebook (id INTEGER PRIMARY KEY) WITHOUT ROWID;");
  QFile junk(QDir(dir.path()).filePath("userinfo.db"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a database");
  junk.close();
  // userright.db is a symbolic link and not a regular file.
  ASSERT_TRUE(QFile::link(QDir(dir.path()).filePath("customer.db"), QDir(dir.path()).filePath("userright.db")));

  // Besides the files made above, the list has maincheck, for which no file exists, and a name
  // that is a path out of the folder. Refusal means an empty result, not an exception.
  for (const char* table : {"goods", "store", "employee", "subject", "customerbl", "timebook", "userinfo", "userright", "maincheck",
                            "../customer"}) {
    EXPECT_FALSE(package::Table::open(dir.path(), table)) << table;
  }
  const auto t = package::Table::open(dir.path(), "customer");
  ASSERT_TRUE(t);
  const QList<db::Column> local{{"id", "INTEGER"}, {"name", "TEXT"}, {"number", "TEXT"}};
  // Names match without regard to case, and the answer uses the local spelling and order. The
  // file's own extra column is left out, and so is number, which the file does not have.
  EXPECT_EQ(t->sharedColumns(local), (QStringList{"id", "name"}));
  QStringList read;
  for (const db::Row& r : t->rows({"id", "name"})) read << r.text("id") + r.text("name");
  EXPECT_EQ(read, (QStringList{"5e", "2b", "9i"}));  // the file's order
  // AtLeast includes the bound: of 5, 2 and 9 it keeps 5 and 9.
  EXPECT_EQ(t->rows({"id"}, package::Table::Filter::AtLeast, "id", 5).size(), 2u);
  EXPECT_EQ(t->rows({"name"}, package::Table::Filter::Equal, "ID", 2).at(0).text("name"), "b");
  // A column the file lacks is an error, not a null value, so callers should ask sharedColumns
  // first. The next line checks that a name carrying SQL text is rejected in the same way.
  EXPECT_THROW(t->rows({"number"}), std::exception);
  EXPECT_THROW(t->rows({"id\" FROM customer; --"}), std::exception);
}

}  // namespace

namespace {

// What an export or a backup cut before all its tables were named left in outtemp (its temporary
// files and the tables it had named) goes before the next export writes, each file with a log line
// naming the export that removed it; a set the next export finished is whole.
TEST_F(ExchangeTest, TheNextExportRemovesASetCutBeforeItsLastTableWithALogLineEach) {
  const auto place = [&](const QString& name, const QByteArray& bytes) {
    QFile f(QDir(out()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  auto c = session();
  // One temporary name is an export's and the other a backup's, so both kinds must be recognised
  // by whichever export comes next.
  const struct {
    const char* what;
    const char* method;
    QString request;
    QString temporary;
  } cases[] = {
      {"an export cut, then a branch export", "fdtozb", branchRequest({"RadioButton2"}), ".unfinished-export~t_blob.db-0"},
      {"a backup cut, then a head-office export", "dcalldata", headRequest({"RadioButton10"}), ".unfinished-backup~T_BLOB.DB-0"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    clearOut();
    place(k.temporary, QByteArray(100, 'x'));
    // Neither request asks for users, so the export will not write this file itself and its
    // absence afterwards can only mean removal. The two planted files differ in size, which lets
    // each log line be matched to its file.
    place("userinfo.db", QByteArray(4096, 'h'));  // named already: the password hashes of the cut set
    admintest::ServerLog log;
    ASSERT_EQ(call(*c, k.method, {k.request}), "true");
    EXPECT_FALSE(files().contains("userinfo.db"));
    EXPECT_TRUE(files().contains("maincheck.db"));
    EXPECT_EQ(files().filter(QRegularExpression("^\\.unfinished-")), QStringList());
    const QStringList lines = log.lines({"lumora.files", QString(k.method) + " removed outtemp/"});
    // Exactly two lines are expected, one per planted file, each with the method that removed it,
    // the file's name and its size.
    ASSERT_EQ(lines.size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.filter(k.temporary + ", 100 bytes").size() == 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("userinfo.db, 4096 bytes").size() == 1) << lines.join('\n').toStdString();
  }
  // A finished set of an earlier export is no cut one: it stays until the window empties the folder.
  clearOut();
  // The same file stands here without a temporary beside it. It is the temporary that marks a set
  // as cut, so this export must keep the file and log nothing.
  place("userinfo.db", QByteArray(4096, 'h'));
  admintest::ServerLog log;
  ASSERT_EQ(call(*c, "dckqdata", {"|2024-01-01|2024-12-31"}), "true");
  EXPECT_TRUE(files().contains("userinfo.db"));
  EXPECT_EQ(log.lines({"lumora.files"}), QStringList());
}

}  // namespace
