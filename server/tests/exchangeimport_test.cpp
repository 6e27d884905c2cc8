// The imports of exchange packages: what a branch and a head office hold after importing, that a
// second run or a run after a stop adds nothing, hostile package files, and rights and the lease.
#include "adminfixture.h"
#include "testsupport/qtprint.h"

#include "common/autonumbers.h"
#include "common/record.h"
#include "common/rowkey.h"
#include "common/settings.h"
#include "common/sweeprecords.h"
#include "common/textformats.h"
#include "platform/transport/filetransfer.h"
#include "server/admin/exchangeimport.h"
#include "server/admin/package.h"
#include "server/host/fileops.h"
#include "server/posting/goodsbranches.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/messages.h"
#include "server/posting/shcheck.h"

#include <QRegularExpression>

#include <functional>
#include <map>

namespace {

using admintest::kNoRight;
using Values = std::map<QString, QVariant>;

const QString kTrue = QStringLiteral("true");
// The ways for a code held under another name where it may be one customer renamed or two people.
const QString kRenamedOrTwoAtBranch = QStringLiteral(
    "如果是同一个客户在一方改了名称：请把两边的名称改成一致，再导入一次这个数据包；名称一致之前，每次导入都会报告这些客户。\n"
    "如果是同一编号下的两个不同客户（本店的自动编号当前号码退回过，或者设置编号前缀之前各店都从 000001 编号）："
    "请在“零售客户信息”→“修改”中给本店的这些客户改用自动编号给出的新编号，再导入一次这个数据包，然后导出。");
const QString kRenamedOrTwoAtHeadOffice = QStringLiteral(
    "如果是同一个客户在一方改了名称：请把两边的名称改成一致，再导入一次这个数据包；名称一致之前，每次导入都会报告这些客户。\n"
    "如果是同一编号下的两个不同客户：请分店先在“系统配置”→“自动编号配置”中为客户选一个其他店都没有用过的编号前缀，"
    "再在“零售客户信息”→“修改”中给这些客户改用新的编号，然后导出。");

class ImportTest : public admintest::AdminTest {
 protected:
  void SetUp() override {
    host::registerFolderOps();
    AdminTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(in()));
    head_ = fresh("head");
    branch_ = fresh("branchset");
  }
  void TearDown() override {
    admin::setImportFault({});
    head_.reset();
    branch_.reset();
  }

  QString in() const { return QDir(root.path()).filePath("intemp"); }
  // A new account set from the template, numbering its partners and documents apart ("FD"), as a
  // branch must before it takes the head office's package.
  std::unique_ptr<db::Connection> fresh(const QString& name) {
    const QString file = QDir(work.path()).filePath(name + ".gdb");
    QFile::remove(file);
    EXPECT_TRUE(QFile::copy(QDir(data).filePath("darevar_backup.gdb"), file));
    EXPECT_TRUE(QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    auto c = std::make_unique<db::Connection>(file);
    numberApart(*c, "FD");
    return c;
  }
  static void numberApart(db::Connection& c, const QString& prefix) {
    db::Transaction t(c);
    for (const char* kind : {"零售客户", "批发客户", "供货商", "单据"})
      common::WriteSetting(c, "自动编号配置", QString::fromUtf8(kind) + "自动编号前缀", prefix);
    t.commit();
  }

  static qint64 add(db::Connection& c, const QString& table, const Values& values = {}) {
    db::Transaction t(c);
    const qint64 id = values.count("id") ? values.at("id").toLongLong() : common::NextId(c, table);
    QStringList cols{"id"}, marks{"?"};
    QVariantList params{id};
    for (const auto& [k, v] : values) {
      if (k == "id") continue;
      cols << common::QuoteIdentifier(k);
      marks << "?";
      params << v;
    }
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(',')), params);
    t.commit();
    return id;
  }
  // The head office's table written into intemp, as its export writes it.
  void pack(const QString& table, const QString& where = {}) { package::writeTable(*head_, in(), {table, where, {}, {}}); }
  void packAll(const QStringList& tables) {
    for (const QString& t : tables) pack(t);
  }
  // A package file of anyone's making.
  void craft(const QString& file, const QString& script) {
    QFile::remove(QDir(in()).filePath(file));
    db::Connection c(QDir(in()).filePath(file), db::OpenMode::Create);
    c.execScript("PRAGMA journal_mode=DELETE;" + script);
  }
  void clearIn() {
    for (const QString& f : QDir(in()).entryList(QDir::Files | QDir::System | QDir::Hidden)) QFile::remove(QDir(in()).filePath(f));
  }

  QString importBranch(db::Connection& c, const admin::MemoColumns& memos = {}) { return admin::dralldata(c, in(), memos); }
  QString importHeadOffice(db::Connection& c, const admin::MemoColumns& memos = {}) { return admin::drfddata(c, in(), memos); }

  // Everything an import may write, row by row.
  static QStringList dump(db::Connection& c) {
    QStringList out;
    for (const char* table : {"customer", "customerbl", "goods", "storegoods", "store", "employee", "subject", "userinfo", "userright",
                              "maincheck", "detailcheck", "t_blob", "systemset"}) {
      const QString order = QString(table) == "t_blob" ? "f_name" : "id";
      for (const db::Row& r : c.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order))) {
        QStringList values;
        for (int i = 0; i < r.size(); ++i)
          // A key the head office mints for a customer from before keys is random: whether she has one is what counts.
          values << (r.columnNames().at(i) == QLatin1String("khkey") && !db::valueText(r.at(i)).isEmpty() ? QStringLiteral("<key>")
                                                                                                          : db::valueText(r.at(i)));
        out << QString(table) + ": " + values.join('|');
      }
    }
    return out;
  }
  static double value(db::Connection& c, const QString& sql, const QVariantList& params = {}) { return c.scalar(sql, params).toDouble(); }
  static QString text(db::Connection& c, const QString& sql, const QVariantList& params = {}) { return c.scalar(sql, params).toString(); }
  static double subject(db::Connection& c, const QString& name, const char* column = "ljmoney") {
    return value(c, QStringLiteral("SELECT %1 FROM subject WHERE name = ? ORDER BY id LIMIT 1").arg(column), {name});
  }
  static void expectLedger(db::Connection& c) { EXPECT_EQ(posting::ledger::CheckLedger(c), QStringList{}); }
  // The refusal's line for a package number of the branch's prefix above its counter: the number, the
  // counter, and the way out of each cause.
  static QString aboveCounter(db::Connection& branch, const QString& kind, const QString& number, const QString& prefix) {
    const QString counter = common::Setting(branch, "自动编号配置", kind + "自动编号当前号码").value_or("0").trimmed();
    return QStringLiteral("数据包中的%1编号 %2 用的是本店的前缀 %3，却大于本店的%1自动编号当前号码 %4。\n"
                          "如果是本店的当前号码退回了（恢复了本店较早的备份，或者手工改小了），请在“系统配置”→“自动编号配置”中把%1自动编号当前号码改为 %5 或更大，再导入；\n"
                          "否则是总部或另一分店也在用前缀 %3，请在“系统配置”→“自动编号配置”中为本店的%1选一个其他店都没有用过的前缀，再导入。")
        .arg(kind, number, prefix, QString::number(counter.toLongLong()))
        .arg(number.right(6).toInt());
  }
  // The whole refusal of one such number: the heading, its line and the way back of the documents
  // an older snapshot lost.
  static QString refusedAbove(db::Connection& branch, const QString& kind, const QString& number, const QString& prefix) {
    return admin::kNumbersAboveCounter + "\n" + aboveCounter(branch, kind, number, prefix) + "\n" + admin::kOwnDocumentsAfterSnapshot;
  }

  // The head office of the main case: customers, a record, goods with stock rows, a store, staff,
  // a subject, a user and documents; the branch with customers of the same codes and a known number.
  void mainCase() {
    k1_ = add(*head_, "customer", {{"number", "K1"}, {"name", "新客"}, {"qcysmoney", 100}, {"qcyfmoney", 30}, {"qcjf", 5}});
    add(*head_, "customer", {{"number", "K2"}, {"name", "乙"}, {"lxphone", "总部电话"}, {"pjrq", "2023-12-01"}, {"qcysmoney", 50}});
    add(*head_, "customer", {{"number", "K3"}, {"name", "丙"}, {"lxphone", "总部新电话"}, {"pjrq", "2024-02-01"}, {"qcysmoney", 0}});
    add(*branch_, "customer", {{"number", "K2"}, {"name", "乙"}, {"lxphone", "分店电话"}, {"pjrq", "2024-01-01"}, {"qcysmoney", 10}, {"ysmoney", 25}});
    add(*branch_, "customer", {{"number", "K3"}, {"name", "丙"}, {"lxphone", "分店旧电话"}, {"pjrq", "2024-01-01"}, {"ysmoney", 8}});
    add(*head_, "customerbl", {{"number", "K1"}, {"name", "x"}, {"jcrq", "2024-03-01"}, {"customerid", k1_}});
    add(*head_, "customerbl", {{"number", "K9"}, {"name", "y"}, {"jcrq", "2024-03-01"}});
    const qint64 g1 = add(*head_, "goods", {{"name", "镜架"}}), g2 = add(*head_, "goods", {{"name", "镜片"}});
    const qint64 s1 = add(*head_, "store", {{"name", "总店"}});
    add(*head_, "storegoods", {{"storeid", s1}, {"goodsid", g1}, {"qckcnumber", 3}, {"qckcmoney", 30}, {"kcnumber", 1}, {"kcmoney", 10}});
    add(*head_, "storegoods", {{"storeid", s1}, {"goodsid", g2}, {"qckcnumber", 2}, {"qckcmoney", 20}, {"kcnumber", 2}, {"kcmoney", 20}});
    add(*head_, "employee", {{"name", "甲"}});
    add(*head_, "subject", {{"id", 500}, {"name", "新科目"}, {"qcmoney", 7}, {"ljmoney", 99}, {"bymoney", 3}});
    head_->exec("UPDATE subject SET qcmoney = 999, ljmoney = 999, number = '总部号' WHERE name = '应收款'");
    head_->exec("UPDATE t_blob SET f_value = 'TREE-HO' WHERE f_name IN ('商品类别', '职员类别', '科目类别')");
    add(*head_, "userinfo", {{"name", "店员"}, {"f_password", "stored-hash"}});
    const auto doc = [&](const QString& number, const QString& type, const Values& more = {}, int lines = 1) {
      Values v{{"number", number}, {"djtype", type}, {"ifcheck", "true"}, {"ifrollback", "false"}, {"rq", "2024-03-01"}};
      for (const auto& [k, x] : more) v[k] = x;
      const qint64 id = add(*head_, "maincheck", v);
      for (int i = 0; i < lines; ++i) add(*head_, "detailcheck", {{"checkid", id}, {"goodsid", g1}, {"number", i + 1}});
    };
    doc("D1", "进货订单");
    doc("D2", "零售单", {{"customerid", k1_}}, 2);
    doc("D3", "零售单", {{"ifrollback", "true"}});
    doc("D4", "零售单");
    doc("D5", "零售单", {{"customerid", 77}});  // not in customer.db
    add(*branch_, "maincheck", {{"number", "D4"}, {"djtype", "批发单"}, {"ifcheck", "true"}});
    packAll({"customer", "customerbl", "goods", "storegoods", "t_blob", "store", "employee", "subject", "userinfo", "userright",
             "maincheck", "detailcheck"});
  }

  testsupport::TempDir work;
  qint64 k1_{};
  std::unique_ptr<db::Connection> head_;
  std::unique_ptr<db::Connection> branch_;
};

TEST_F(ImportTest, BranchImportMergesEverySectionAndASecondRunAddsNothing) {
  mainCase();
  db::Connection& b = *branch_;
  const double receivable = subject(b, "应收款"), payable = subject(b, "应付款"), capital = subject(b, "期初资本");
  const double openingReceivable = subject(b, "应收款", "qcmoney"), openingCapital = subject(b, "期初资本", "qcmoney");
  const double stockSubject = subject(b, "库存商品");
  // What was left out is listed: D4 is a different document here, D5 and the record of K9 name
  // customers the branch lacks.
  const QString report = importBranch(b);
  EXPECT_EQ(report, QStringLiteral("数据没有完全导入：\n"
                                   "1 张单据没有导入，本系统已有别的单据使用了它们的单据编号：\n零售单 D4 2024-03-01 0.00\n"
                                   "请在“经营历程”中用“修改单据”→“修改本单据的[单据编号/摘要/说明]”给本店这些编号的单据改用新的编号：D4 改为 D000006（如果另一个店也在用单据编号前缀 D，"
                                   "请先在“系统配置”→“自动编号配置”中为本店选一个其他店都没有用过的单据编号前缀，改用这个前缀的编号），再导入一次这个数据包，"
                                   "然后导出这些单据：选“全部业务单据”（“上次导出数据后新增加的业务单据”不会再带上它们；总部已有的单据导入时会跳过）。"
                                   "总部的单据不改编号：各分店收到的都是总部的这一张。\n"
                                   "1 张单据没有导入，本系统中找不到或不能确定它们的客户（D5）。\n"
                                   "1 份客户病历没有导入，本系统中找不到或不能确定它们的客户（K9 2024-03-01）。"));
  expectLedger(b);

  // Customers: a new one with its openings as running values; an older pjrq keeps the columns but
  // takes the changed openings; a newer one takes the columns and keeps the balances.
  const auto customer = [&](const QString& number, const char* column) {
    return text(b, QStringLiteral("SELECT %1 FROM customer WHERE number = ?").arg(column), {number});
  };
  EXPECT_EQ(customer("K1", "ysmoney"), "100");
  EXPECT_EQ(customer("K1", "yfmoney"), "30");
  EXPECT_EQ(customer("K1", "jf"), "5");
  EXPECT_EQ(customer("K2", "lxphone"), "分店电话");
  EXPECT_EQ(customer("K2", "qcysmoney"), "50");
  EXPECT_EQ(customer("K2", "ysmoney"), "65");
  EXPECT_EQ(customer("K3", "lxphone"), "总部新电话");
  EXPECT_EQ(customer("K3", "ysmoney"), "8");
  EXPECT_EQ(customer("K3", "pjrq"), "2024-02-01");
  // Opening differences: K1 +100/+30, K2 +40 receivable.
  EXPECT_DOUBLE_EQ(subject(b, "应收款") - receivable, 140);
  EXPECT_DOUBLE_EQ(subject(b, "应收款", "qcmoney") - openingReceivable, 140);
  EXPECT_DOUBLE_EQ(subject(b, "应付款") - payable, 30);
  // 期初资本: +70 and +40 from the customers, +50 of opening stock.
  EXPECT_DOUBLE_EQ(subject(b, "期初资本") - capital, 160);
  EXPECT_DOUBLE_EQ(subject(b, "期初资本", "qcmoney") - openingCapital, 160);
  EXPECT_DOUBLE_EQ(subject(b, "库存商品") - stockSubject, 50);

  // Records of known codes only, on the branch's customer.
  EXPECT_EQ(text(b, "SELECT group_concat(number) FROM customerbl"), "K1");
  EXPECT_EQ(text(b, "SELECT customerid FROM customerbl"), customer("K1", "id"));
  // Goods, stores, staff and subjects with the head office's ids; the trees replaced.
  EXPECT_EQ(text(b, "SELECT group_concat(name, ',') FROM (SELECT name FROM goods ORDER BY id)"), "镜架,镜片");
  EXPECT_EQ(text(b, "SELECT count(*) FROM t_blob WHERE f_value = 'TREE-HO'"), "3");
  EXPECT_EQ(text(b, "SELECT group_concat(kcnumber || '/' || kcmoney, ',') FROM (SELECT * FROM storegoods ORDER BY id)"), "3.0/30.0,2.0/20.0");
  EXPECT_EQ(text(b, "SELECT qcmoney || '/' || ljmoney || '/' || bymoney FROM subject WHERE id = 500"), "7.0/7.0/0.0");
  EXPECT_EQ(text(b, "SELECT number FROM subject WHERE name = '应收款'"), "总部号");
  EXPECT_EQ(text(b, "SELECT f_password FROM userinfo WHERE name = '店员'"), "stored-hash");

  // Documents: reversed and known numbers skipped, orders keep their state, the rest are drafts;
  // one whose customer cannot be worked out is left out (and reported above).
  EXPECT_EQ(text(b, "SELECT group_concat(number || ':' || djtype || ':' || ifcheck || ':' || ifnull(customerid, ''), ',') FROM "
                    "(SELECT * FROM maincheck ORDER BY id)"),
            "D4:批发单:true:," "D1:进货订单:true:,D2:零售单:false:" + customer("K1", "id"));
  EXPECT_EQ(text(b, "SELECT count(*) FROM detailcheck d JOIN maincheck m ON m.id = d.checkid WHERE m.number = 'D2'"), "2");

  // The branch's own next rows take fresh ids.
  for (const char* table : {"goods", "store", "employee", "storegoods", "subject", "userinfo", "userright"}) {
    db::Transaction t(b);
    const qint64 next = common::NextId(b, table);
    EXPECT_GT(next, value(b, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM %1").arg(table))) << table;
  }

  const QStringList once = dump(b);
  ASSERT_EQ(importBranch(b), report);
  EXPECT_EQ(dump(b), once);
  expectLedger(b);
}

// Packages of a shape the sections do not expect: the reply, and no document half there.
TEST_F(ImportTest, PackageShapesAndTheirReplies) {
  struct Case {
    const char* name;
    std::function<void()> make;
    QString branchReply, headOfficeReply;
  };
  const QString head = "CREATE TABLE maincheck (id INTEGER, number TEXT, djtype TEXT, customerid INTEGER);"
                       "INSERT INTO maincheck VALUES (1, 'S-1', '零售单', NULL), (2, 'S-2', '零售单', 7);";
  const QString lines = "CREATE TABLE detailcheck (id INTEGER, checkid INTEGER, goodsid INTEGER); INSERT INTO detailcheck VALUES (1, 2, 1);";
  const std::vector<Case> cases{
      {"an empty folder", [] {}, admin::kNotHeadOfficePackage, admin::kNotBranchPackage},
      {"documents naming a customer without customer.db",
       [&] { craft("maincheck.db", head); craft("detailcheck.db", lines); craft("t_blob.db", "CREATE TABLE t_blob (f_name TEXT, f_value TEXT);"); },
       admin::kImportFailed, admin::kNotBranchPackage},
      {"documents without their lines",
       [&] { craft("maincheck.db", head); craft("t_blob.db", "CREATE TABLE t_blob (f_name TEXT, f_value TEXT);"); },
       admin::kImportFailed, admin::kNotBranchPackage},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clearIn();
    k.make();
    const QStringList before = dump(*branch_);
    EXPECT_EQ(importBranch(*branch_), k.branchReply);
    EXPECT_EQ(importHeadOffice(*branch_), k.headOfficeReply);
    // S-1 names no customer and may arrive; S-2 never does.
    EXPECT_EQ(text(*branch_, "SELECT count(*) FROM maincheck WHERE number = 'S-2'"), "0");
    if (k.branchReply == admin::kNotHeadOfficePackage) {
      EXPECT_EQ(dump(*branch_), before);
    }
    expectLedger(*branch_);
  }

  // A customer table without the opening columns changes no opening value.
  clearIn();
  add(*branch_, "customer", {{"number", "O1"}, {"qcysmoney", 10}, {"ysmoney", 10}});
  craft("customer.db", "CREATE TABLE customer (number TEXT, name TEXT); INSERT INTO customer VALUES ('O1', 'o');");
  craft("t_blob.db", "CREATE TABLE t_blob (f_name TEXT, f_value TEXT);");
  const double receivable = subject(*branch_, "应收款");
  EXPECT_EQ(importBranch(*branch_), kTrue);
  EXPECT_EQ(text(*branch_, "SELECT qcysmoney || '/' || ysmoney FROM customer WHERE number = 'O1'"), "10.0/10.0");
  EXPECT_DOUBLE_EQ(subject(*branch_, "应收款"), receivable);
}

// M is the branch's largest stock id, m the package's smallest: the package must reach back to M.
TEST_F(ImportTest, StockRowsMustContinueTheBranchsRange) {
  struct Case {
    const char* name;
    std::vector<qint64> branchIds, packageIds;
    QString reply;
    std::vector<qint64> after;
  };
  const std::vector<Case> cases{
      {"an empty branch takes every row", {}, {7, 8}, kTrue, {7, 8}},
      {"an overlap of one row", {1, 2}, {2, 3, 4}, kTrue, {1, 2, 3, 4}},
      {"rows up to M are ignored", {1, 2, 3}, {1, 4}, kTrue, {1, 2, 3, 4}},
      {"a gap of none is still a gap", {1, 2}, {3, 4}, admin::kStockNotContinued, {1, 2}},
      {"an empty package", {1}, {}, kTrue, {1}},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    head_ = fresh(QStringLiteral("head%1").arg(++n));
    branch_ = fresh(QStringLiteral("branch%1").arg(n));
    clearIn();
    add(*head_, "goods", {{"id", 1}, {"name", "总部商品"}});
    for (qint64 id : k.branchIds) add(*branch_, "storegoods", {{"id", id}, {"storeid", 1}, {"goodsid", 100 + id}, {"qckcmoney", 1}, {"kcmoney", 1}});
    for (qint64 id : k.packageIds) add(*head_, "storegoods", {{"id", id}, {"storeid", 2}, {"goodsid", 200 + id}, {"qckcmoney", 5}, {"kcmoney", 9}});
    {
      db::Transaction t(*branch_);
      common::NextId(*branch_, "storegoods");
      common::SetCounter(*branch_, "storegoods", k.branchIds.empty() ? 1 : k.branchIds.back());
      t.commit();
    }
    packAll({"goods", "storegoods", "t_blob"});
    const double before = subject(*branch_, "库存商品");
    EXPECT_EQ(importBranch(*branch_), k.reply);
    std::vector<qint64> ids;
    for (const db::Row& r : branch_->query("SELECT id FROM storegoods ORDER BY id")) ids.push_back(r.integer("id"));
    EXPECT_EQ(ids, k.after);
    // Goods stay imported whatever the stock rows did; the opening stock of the appended rows is
    // their stock and on the subjects.
    EXPECT_EQ(text(*branch_, "SELECT name FROM goods WHERE id = 1"), "总部商品");
    const double appended = 5.0 * double(k.after.size() - k.branchIds.size());
    EXPECT_DOUBLE_EQ(subject(*branch_, "库存商品") - before, appended);
    EXPECT_DOUBLE_EQ(value(*branch_, "SELECT COALESCE(SUM(kcmoney), 0) FROM storegoods"), double(k.branchIds.size()) + appended);
    expectLedger(*branch_);
  }
}

// A stop anywhere, followed by a clean run, leaves what one clean run leaves.
TEST_F(ImportTest, AStopAnywhereThenACleanRunGivesOneCleanRun) {
  mainCase();
  auto clean = fresh("clean");
  add(*clean, "customer", {{"number", "K2"}, {"name", "乙"}, {"lxphone", "分店电话"}, {"pjrq", "2024-01-01"}, {"qcysmoney", 10}, {"ysmoney", 25}});
  add(*clean, "customer", {{"number", "K3"}, {"name", "丙"}, {"lxphone", "分店旧电话"}, {"pjrq", "2024-01-01"}, {"ysmoney", 8}});
  add(*clean, "maincheck", {{"number", "D4"}, {"djtype", "批发单"}, {"ifcheck", "true"}});
  const QStringList start = dump(*branch_);
  ASSERT_EQ(dump(*clean), start);
  const QString report = importBranch(*clean);  // D4, D5 and K9's record left out
  ASSERT_TRUE(report.startsWith("数据没有完全导入：")) << report.toStdString();
  const QStringList expected = dump(*clean);

  // Each stop leaves one line in the log: the method, the section's table and the cause.
  const std::map<QString, QString> sectionOf{{"customer", "customer.db"}, {"goods", "goods.db"}, {"storegoods", "goods.db"},
                                             {"userinfo", "userinfo.db"}, {"maincheck", "maincheck.db"}};
  admintest::ServerLog log;
  for (const char* point : {"customer", "goods", "storegoods", "userinfo", "maincheck"}) {
    SCOPED_TRACE(point);
    log.clear();
    auto set = fresh(QStringLiteral("stopped-%1").arg(point));
    add(*set, "customer", {{"number", "K2"}, {"name", "乙"}, {"lxphone", "分店电话"}, {"pjrq", "2024-01-01"}, {"qcysmoney", 10}, {"ysmoney", 25}});
    add(*set, "customer", {{"number", "K3"}, {"name", "丙"}, {"lxphone", "分店旧电话"}, {"pjrq", "2024-01-01"}, {"ysmoney", 8}});
    add(*set, "maincheck", {{"number", "D4"}, {"djtype", "批发单"}, {"ifcheck", "true"}});
    int hits = 0;
    admin::setImportFault([&](const QString& at) {
      if (at == QLatin1String(point) && ++hits == 2) throw std::runtime_error("stopped");
    });
    EXPECT_EQ(importBranch(*set), admin::kImportFailed);
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(log.lines({"lumora.methods", "dralldata"}).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.lines({"dralldata", sectionOf.at(point), "stopped"}).size(), 1) << log.lines().join('\n').toStdString();
    admin::setImportFault({});
    expectLedger(*set);
    EXPECT_EQ(importBranch(*set), report);
    EXPECT_EQ(dump(*set), expected);
  }
}

// Files of anyone's making: each import ends with its reply and writes nothing a valid table would not.
TEST_F(ImportTest, HostilePackageFilesEndWithTheReply) {
  const qint64 store = add(*branch_, "store", {{"name", "分店"}});
  const qint64 goods = add(*branch_, "goods", {{"name", "分店商品"}});
  add(*branch_, "storegoods", {{"storeid", store}, {"goodsid", goods}});
  ASSERT_EQ(store, 1);  // the crafted stock row below repeats (1, 1)
  ASSERT_EQ(goods, 1);
  const QString account = branch_->path();
  const auto validCustomer = [&] { craft("customer.db", "CREATE TABLE customer (id INTEGER, number TEXT, name TEXT); INSERT INTO customer VALUES (1, 'Z1', 'z');"); };
  struct Case {
    const char* name;
    std::function<void()> make;
    QString reply;
    QStringList added;  // the customers' codes afterwards
    bool tree = true;   // the package holds t_blob.db, as every head-office package does
  };
  // A file the package holds that cannot be read as its table is a damaged package, refused whole.
  const QString damagedCustomers = admin::kDamagedPackage + "customer.db";
  const std::vector<Case> cases{
      {"a view named customer", [&] { craft("customer.db", "CREATE TABLE c (number TEXT); CREATE VIEW customer AS SELECT 'V1' AS number;"); }, damagedCustomers, {}},
      {"a trigger", [&] { craft("customer.db", "CREATE TABLE customer (number TEXT); CREATE TRIGGER t AFTER INSERT ON customer BEGIN SELECT 1; END;"
                                               "INSERT INTO customer VALUES ('T1');"); }, damagedCustomers, {}},
      {"columns named with quotes and SQL",
       [&] { craft("customer.db", "CREATE TABLE customer (number TEXT, \"name\"\"); DROP TABLE goods; --\" TEXT, \"x'y\" TEXT);"
                                  "INSERT INTO customer VALUES ('Q1', 'q', 'r');"); }, kTrue, {"Q1"}},
      {"not SQLite", [&] {
         QFile f(QDir(in()).filePath("customer.db"));
         if (f.open(QIODevice::WriteOnly)) f.write("not a database at all");
       }, damagedCustomers, {}},
      {"a truncated file", [&] {
         validCustomer();
         QFile f(QDir(in()).filePath("customer.db"));
         EXPECT_TRUE(f.resize(1000));
       }, damagedCustomers, {}},
      {"extra and missing columns", [&] { craft("customer.db", "CREATE TABLE customer (NUMBER TEXT, extra TEXT); INSERT INTO customer VALUES ('E1', 'x');"); },
       kTrue, {"E1"}},
      {"a link to the account set", [&] { EXPECT_TRUE(QFile::link(account, QDir(in()).filePath("customer.db"))); }, damagedCustomers, {}},
      {"a stock row repeating a local store and goods",
       [&] {
         craft("goods.db", "CREATE TABLE goods (id INTEGER, name TEXT); INSERT INTO goods VALUES (2, '总部商品');");
         craft("t_blob.db", "CREATE TABLE t_blob (f_name TEXT, f_value TEXT);");
         craft("storegoods.db", "CREATE TABLE storegoods (id INTEGER, storeid INTEGER, goodsid INTEGER, qckcmoney REAL);"
                                "INSERT INTO storegoods VALUES (1, 1, 1, 5), (2, 1, 1, 5);");
       }, admin::kImportFailed, {}},
      {"stock rows without the tree", [&] {
         craft("goods.db", "CREATE TABLE goods (id INTEGER, name TEXT); INSERT INTO goods VALUES (3, '另一商品');");
       }, admin::kNotHeadOfficePackage, {}, false},
      {"users without the super user",
       [&] {
         craft("userinfo.db", "CREATE TABLE userinfo (id INTEGER, name TEXT); INSERT INTO userinfo VALUES (2, '店员');");
         craft("userright.db", "CREATE TABLE userright (id INTEGER, userid INTEGER, rightid INTEGER);");
       }, admin::kImportFailed, {}},
      {"a right given twice",
       [&] {
         craft("userinfo.db", "CREATE TABLE userinfo (id INTEGER, name TEXT); INSERT INTO userinfo VALUES (1, '超级用户');");
         craft("userright.db", "CREATE TABLE userright (id INTEGER, userid INTEGER, rightid INTEGER); INSERT INTO userright VALUES (1, 1, 1), (2, 1, 1);");
       }, admin::kImportFailed, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clearIn();
    const QStringList before = dump(*branch_);
    if (k.tree) craft("t_blob.db", "CREATE TABLE t_blob (f_name TEXT, f_value TEXT);");
    k.make();
    EXPECT_EQ(importBranch(*branch_), k.reply);
    EXPECT_TRUE(branch_->hasTable("goods"));
    QStringList codes;
    for (const db::Row& r : branch_->query("SELECT number FROM customer ORDER BY id")) codes << r.text("number");
    EXPECT_EQ(codes, k.added);
    // Nothing else moved: a failed section is absent, users and stock rows as they were.
    QStringList after = dump(*branch_);
    after.removeIf([](const QString& row) { return row.startsWith("customer:") || row.startsWith("goods:") || row.startsWith("systemset:"); });
    QStringList kept = before;
    kept.removeIf([](const QString& row) { return row.startsWith("customer:") || row.startsWith("goods:") || row.startsWith("systemset:"); });
    EXPECT_EQ(after, kept);
    expectLedger(*branch_);
    branch_->exec("DELETE FROM customer");
    branch_->exec("DELETE FROM goods WHERE id <> ?", {goods});
  }
}

TEST_F(ImportTest, HeadOfficeImportOfABranchPackage) {
  // The branch's customers: a new one with balances, a known one with a newer pjrq, one with an older.
  // 购买次数 counts the branch's sales there; posting them here counts them again.
  add(*head_, "customer", {{"number", "B1"}, {"name", "分店新客"}, {"qcysmoney", 100}, {"ysmoney", 140}, {"jf", 9}, {"yt", "近视"}, {"gmcs", 1}});
  const qint64 headB2 =
      add(*head_, "customer", {{"number", "B2"}, {"name", "乙"}, {"lxphone", "分店新电话"}, {"pjrq", "2024-05-01"}, {"ysmoney", 70}, {"gmcs", 6}});
  add(*head_, "customer", {{"number", "B3"}, {"name", "丙"}, {"lxphone", "分店旧电话"}, {"pjrq", "2024-01-01"}});
  const qint64 b2 = add(*branch_, "customer",
                       {{"number", "B2"}, {"name", "乙"}, {"lxphone", "总部电话"}, {"pjrq", "2024-04-01"}, {"ysmoney", 12}, {"qcysmoney", 12}, {"gmcs", 2}});
  add(*branch_, "customer", {{"number", "B3"}, {"name", "丙"}, {"lxphone", "总部电话3"}, {"pjrq", "2024-04-01"}});
  add(*head_, "customerbl", {{"number", "B1"}, {"jcrq", "2024-03-01"}});
  const auto doc = [&](const QString& number, const QString& type, const Values& more = {}) {
    Values v{{"number", number}, {"djtype", type}, {"ifcheck", "true"}, {"ifrollback", "false"}};
    for (const auto& [k, x] : more) v[k] = x;
    const qint64 id = add(*head_, "maincheck", v);
    add(*head_, "detailcheck", {{"checkid", id}, {"goodsid", 1}});
  };
  doc("F1", "零售单", {{"customerid", headB2}});
  doc("F2", "销售订单");
  doc("F3", "零售单", {{"ifrollback", "true"}});
  doc("F4", "零售单");
  // The head office's own F4, the same document: head and lines agree.
  const qint64 f4 = add(*branch_, "maincheck", {{"number", "F4"}, {"djtype", "零售单"}, {"ifcheck", "true"}});
  add(*branch_, "detailcheck", {{"checkid", f4}, {"goodsid", 1}});

  // Customers only: no branch export writes such a package; refused before anything is written.
  packAll({"customer", "customerbl"});
  const QStringList untouched = dump(*branch_);
  ASSERT_EQ(importHeadOffice(*branch_), admin::kNotBranchPackage);
  EXPECT_EQ(dump(*branch_), untouched);
  packAll({"maincheck", "detailcheck"});
  ASSERT_EQ(importHeadOffice(*branch_), kTrue);
  expectLedger(*branch_);

  db::Connection& h = *branch_;
  EXPECT_EQ(text(h, "SELECT qcysmoney || '/' || ysmoney || '/' || jf || '/' || gmcs || '/' || yt FROM customer WHERE number = 'B1'"),
            "0.0/0.0/0.0/0.0/近视");
  EXPECT_EQ(text(h, "SELECT lxphone || '/' || ysmoney || '/' || gmcs || '/' || pjrq FROM customer WHERE number = 'B2'"), "分店新电话/12.0/2.0/2024-05-01");
  EXPECT_EQ(text(h, "SELECT lxphone FROM customer WHERE number = 'B3'"), "总部电话3");
  EXPECT_EQ(text(h, "SELECT count(*) FROM customerbl WHERE number = 'B1'"), "1");
  EXPECT_EQ(text(h, "SELECT group_concat(number || ':' || ifcheck || ':' || ifnull(customerid, ''), ',') FROM (SELECT * FROM maincheck ORDER BY id)"),
            QStringLiteral("F4:true:,F1:false:%1,F2:true:").arg(b2));
  EXPECT_EQ(text(h, "SELECT count(*) FROM detailcheck"), "3");

  const QStringList once = dump(h);
  EXPECT_EQ(importHeadOffice(h), kTrue);
  EXPECT_EQ(dump(h), once);

  // A package of an earlier version: `use` where the account set has yt.
  clearIn();
  craft("customer.db", "CREATE TABLE customer (id INTEGER, number TEXT, name TEXT, use TEXT); INSERT INTO customer VALUES (1, 'U1', 'u', '远视');");
  craft("maincheck.db", "CREATE TABLE maincheck (id INTEGER, number TEXT, djtype TEXT, customerid INTEGER, use TEXT);"
                        "INSERT INTO maincheck VALUES (1, 'U-1', '零售单', 1, '配镜');");
  craft("detailcheck.db", "CREATE TABLE detailcheck (id INTEGER, checkid INTEGER, goodsid INTEGER);");
  EXPECT_EQ(importHeadOffice(h), kTrue);
  EXPECT_EQ(text(h, "SELECT yt FROM customer WHERE number = 'U1'"), "远视");
  EXPECT_EQ(text(h, "SELECT yt || '/' || customerid FROM maincheck WHERE number = 'U-1'"),
            "配镜/" + text(h, "SELECT id FROM customer WHERE number = 'U1'"));

  // A head that names a customer while customer.db cannot be read.
  clearIn();
  craft("maincheck.db", "CREATE TABLE maincheck (id INTEGER, number TEXT, djtype TEXT, customerid INTEGER);"
                        "INSERT INTO maincheck VALUES (1, 'N-1', '零售单', 5);");
  craft("detailcheck.db", "CREATE TABLE detailcheck (id INTEGER, checkid INTEGER);");
  EXPECT_EQ(importHeadOffice(h), admin::kNotBranchPackage);
  EXPECT_EQ(text(h, "SELECT count(*) FROM maincheck WHERE number = 'N-1'"), "0");
}

// A memo column is copied only when filled, so an empty one never clears the local memo.
TEST_F(ImportTest, AnEmptyMemoNeverClearsAFilledOne) {
  add(*branch_, "customer", {{"number", "M1"}, {"pjrq", "2024-01-01"}, {"bj", "本地备注"}, {"name", "甲"}, {"lxphone", "旧"}});
  add(*head_, "customer", {{"number", "M1"}, {"pjrq", "2024-02-01"}, {"bj", ""}, {"name", "甲"}, {"lxphone", "新"}});
  pack("customer");
  admin::MemoColumns memos;
  memos.customer.insert("bj");
  pack("t_blob");
  ASSERT_EQ(importBranch(*branch_, memos), kTrue);
  EXPECT_EQ(text(*branch_, "SELECT lxphone || '/' || bj FROM customer"), "新/本地备注");
  head_->exec("UPDATE customer SET pjrq = '2024-02-15', lxphone = '更新'");
  clearIn();
  packAll({"customer", "maincheck", "detailcheck"});
  ASSERT_EQ(importHeadOffice(*branch_, memos), kTrue);
  EXPECT_EQ(text(*branch_, "SELECT lxphone || '/' || bj FROM customer"), "更新/本地备注");
  // Without a layout naming it a memo, the column is copied like any other.
  head_->exec("UPDATE customer SET pjrq = '2024-03-01'");
  clearIn();
  packAll({"customer", "t_blob"});
  ASSERT_EQ(importBranch(*branch_), kTrue);
  EXPECT_EQ(text(*branch_, "SELECT lxphone || '/' || ifnull(bj, '')  FROM customer"), "更新/");
}

// The shop numbers each partner family from 000001: a code means a customer only within its family
// (the first level of class), and a code held twice in a family here is reported, never guessed.
TEST_F(ImportTest, PartnersAreMatchedWithinTheirFamily) {
  const qint64 supplier = add(*head_, "customer", {{"number", "000001"}, {"name", "供货商甲"}, {"class", "/供货商"}, {"qcyfmoney", 50}});
  const qint64 wholesale = add(*head_, "customer", {{"number", "000001"}, {"name", "批发甲"}, {"class", "/批发客户"}, {"qcysmoney", 70}});
  const qint64 retail = add(*head_, "customer", {{"number", "000001"}, {"name", "零售甲"}, {"class", "/零售客户/会员"}});
  const qint64 seventh = add(*head_, "customer", {{"number", "000007"}, {"name", "张三"}, {"class", "/零售客户"}});
  add(*head_, "customerbl", {{"number", "000001"}, {"customerid", retail}, {"jcrq", "2024-03-01"}});
  add(*head_, "customerbl", {{"number", "000007"}, {"customerid", seventh}, {"jcrq", "2024-03-01"}});
  const auto doc = [&](db::Connection& c, const QString& number, qint64 customer) {
    const qint64 id = add(c, "maincheck", {{"number", number}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", "false"},
                                            {"rq", "2024-03-01"}, {"customerid", customer}});
    add(c, "detailcheck", {{"checkid", id}, {"goodsid", 1}});
  };
  doc(*head_, "S-1", supplier);
  doc(*head_, "W-1", wholesale);
  doc(*head_, "R-1", retail);
  doc(*head_, "R-7", seventh);
  db::Connection& b = *branch_;
  const qint64 ownSupplier = add(b, "customer", {{"number", "000001"}, {"name", "供货商甲"}, {"class", "/供货商"}});
  add(b, "customer", {{"number", "000007"}, {"name", "张三"}, {"class", "/零售客户"}});
  add(b, "customer", {{"number", "000007"}, {"name", "李四"}, {"class", "/零售客户/会员"}});
  packAll({"customer", "customerbl", "maincheck", "detailcheck", "t_blob"});
  const double receivable = subject(b, "应收款"), payable = subject(b, "应付款");

  const QString report = importBranch(b);
  EXPECT_EQ(report, QStringLiteral("数据没有完全导入：\n"
                                   "1 张单据没有导入，本系统中找不到或不能确定它们的客户（R-7）。\n"
                                   "1 份客户病历没有导入，本系统中找不到或不能确定它们的客户（000007 2024-03-01）。\n"
                                   "1 个客户没有导入（/零售客户 000007）。\n"
                                   "本系统同一类客户中有重复的客户编号，不能确定对应的客户：/零售客户 000007。请修改重复的编号后再导入一次。"));
  // One customer per family and code: the supplier merged into the branch's own, the others added.
  const auto idOf = [&](const char* family) {
    return text(b, "SELECT id FROM customer WHERE number = '000001' AND class LIKE ?", {QString(QString::fromUtf8(family) + "%")});
  };
  EXPECT_EQ(text(b, "SELECT count(*) FROM customer WHERE number = '000001'"), "3");
  EXPECT_EQ(idOf("/供货商"), QString::number(ownSupplier));
  EXPECT_EQ(text(b, "SELECT yfmoney || '/' || ysmoney FROM customer WHERE id = ?", {ownSupplier}), "50.0/0.0");
  EXPECT_EQ(text(b, "SELECT name || '/' || ysmoney FROM customer WHERE id = ?", {idOf("/批发客户")}), "批发甲/70.0");
  EXPECT_EQ(text(b, "SELECT name FROM customer WHERE id = ?", {idOf("/零售客户")}), "零售甲");
  EXPECT_EQ(text(b, "SELECT count(*) FROM customer WHERE number = '000007'"), "2");
  EXPECT_DOUBLE_EQ(subject(b, "应收款") - receivable, 70);
  EXPECT_DOUBLE_EQ(subject(b, "应付款") - payable, 50);
  // Each document and record on the customer of its family.
  EXPECT_EQ(text(b, "SELECT group_concat(number || '>' || customerid, ',') FROM (SELECT * FROM maincheck ORDER BY id)"),
            QStringLiteral("S-1>%1,W-1>%2,R-1>%3").arg(QString::number(ownSupplier), idOf("/批发客户"), idOf("/零售客户")));
  EXPECT_EQ(text(b, "SELECT group_concat(customerid || '/' || name) FROM customerbl"), idOf("/零售客户") + "/零售甲");
  expectLedger(b);

  // The doubled code mended, a second run brings in what was left out, and a third adds nothing.
  b.exec("UPDATE customer SET number = '000008' WHERE name = '李四'");
  EXPECT_EQ(importBranch(b), kTrue);
  EXPECT_EQ(text(b, "SELECT c.name FROM maincheck m JOIN customer c ON c.id = m.customerid WHERE m.number = 'R-7'"), "张三");
  const QStringList once = dump(b);
  EXPECT_EQ(importBranch(b), kTrue);
  EXPECT_EQ(dump(b), once);
}

// A branch package at the head office: a document whose number a different head-office document
// holds is reported, each by type, number, date, customer and amount, with the way out (reverse it at
// the branch and enter it again); one that went to the branch and came back is the same document only
// when its lines agree too. The reversed original and its red copy are passed over, so the report
// stops and the document entered again arrives.
TEST_F(ImportTest, NumbersHeldByDifferentDocumentsAreReported) {
  db::Connection& h = *branch_;  // the head office here, the branch's package made from head_
  const qint64 wang = add(*head_, "customer", {{"number", "FD000001"}, {"name", "王东门"}, {"class", "/零售客户"}});
  const auto doc = [&](db::Connection& c, const QString& number, const QString& date, qint64 goods = 1, const Values& more = {}) {
    Values v{{"number", number}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", "false"},
             {"rq", date}, {"runner", "店员"}, {"cjmoney", 100.0}};
    for (const auto& [k, x] : more) v[k] = x;
    const qint64 id = add(c, "maincheck", v);
    add(c, "detailcheck", {{"checkid", id}, {"goodsid", goods}, {"number", 1}, {"je", 100.0}});
  };
  for (int i = 1; i <= 7; ++i)
    doc(*head_, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), "2024-03-02", 1, i == 1 ? Values{{"customerid", wang}} : Values{});
  doc(*head_, "HO-1", "2024-03-01");     // the head office's own, back from the branch
  doc(*head_, "HO-2", "2024-03-01", 2);  // the same head as the head office's HO-2, other goods
  // The head office's own, drafts here so that the books need no movement sums.
  const Values draft{{"ifcheck", "false"}};
  for (int i = 1; i <= 6; ++i) doc(h, QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), "2024-02-01", 1, draft);
  doc(h, "HO-1", "2024-03-01", 1, draft);
  doc(h, "HO-2", "2024-03-01", 1, draft);
  packAll({"customer", "maincheck", "detailcheck"});
  // The way out names each held-back document's new number (after the largest of its prefix here and
  // in the package) and the date its branch exports from; the head office never renumbers.
  const auto heldUp = [](const QStringList& documents, const QStringList& renumbered) -> QString {
    return QStringLiteral("数据没有完全导入：\n%1 张单据没有导入，本系统已有别的单据使用了它们的单据编号：\n").arg(documents.size()) +
           documents.join('\n') + "\n请分店在“经营历程”中用“修改单据”→“修改本单据的[单据编号/摘要/说明]”给分店这些编号的单据改用新的编号：" + renumbered.join("、") +
           "（如果另一个店也在用单据编号前缀 HO-，请先在“系统配置”→“自动编号配置”中为分店选一个其他店都没有用过的单据编号前缀，改用这个前缀的编号），"
           "然后导出这些单据：选“全部业务单据”，或者选“一段时期内的业务单据”、从 2024-03-01 起（“上次导出数据后新增加的业务单据”不会再带上它们；"
           "总部已有的单据导入时会跳过）。总部的单据不改编号：各分店收到的都是总部的这一张。";
  };
  QStringList documents{"零售单 000001 2024-03-02 王东门 100.00"};
  for (int i = 2; i <= 6; ++i) documents << QStringLiteral("零售单 %1 2024-03-02 100.00").arg(i, 6, 10, QLatin1Char('0'));
  documents << "零售单 HO-2 2024-03-01 100.00";
  QStringList renumbered;
  for (int i = 1; i <= 6; ++i) renumbered << QStringLiteral("%1 改为 %2").arg(i, 6, 10, QLatin1Char('0')).arg(i + 7, 6, 10, QLatin1Char('0'));
  renumbered << "HO-2 改为 HO-000003";
  const admin::ImportResult result = admin::importBranchPackage(h, in(), {});
  const QString report = result.reply;
  EXPECT_EQ(report, heldUp(documents, renumbered));
  ASSERT_EQ(result.advice.size(), 7u);
  EXPECT_EQ(result.advice.front().kind, admin::ImportAdvice::Kind::RenumberOwnDocument);
  EXPECT_EQ(result.advice.front().newNumber, "000008");
  EXPECT_FALSE(result.advice.front().importAgain);
  EXPECT_EQ(text(h, "SELECT count(*) FROM maincheck WHERE number = '000007'"), "1");
  EXPECT_EQ(text(h, "SELECT count(*) FROM maincheck WHERE number = 'HO-1'"), "1");
  EXPECT_EQ(text(h, "SELECT count(*) FROM maincheck WHERE number = 'HO-2'"), "1");
  const QStringList once = dump(h);
  EXPECT_EQ(importHeadOffice(h), report);
  EXPECT_EQ(dump(h), once);

  // The branch reverses its 000001 (the original and its red copy are reversed) and enters the sale
  // again under its own prefix: the report no longer names it, and the sale arrives on its customer.
  head_->exec("UPDATE maincheck SET ifrollback = 'true' WHERE number = '000001'");
  doc(*head_, "000001", "2024-03-02", 1, {{"customerid", wang}, {"ifrollback", "true"}, {"description", "红字反冲"}});
  doc(*head_, "FD000002", "2024-03-05", 1, {{"customerid", wang}});
  clearIn();
  packAll({"customer", "maincheck", "detailcheck"});
  documents.removeFirst();
  renumbered.removeFirst();
  for (int i = 0; i < 5; ++i) renumbered[i] = QStringLiteral("%1 改为 %2").arg(i + 2, 6, 10, QLatin1Char('0')).arg(i + 8, 6, 10, QLatin1Char('0'));
  EXPECT_EQ(importHeadOffice(h), heldUp(documents, renumbered));
  EXPECT_EQ(text(h, "SELECT count(*) FROM maincheck WHERE number = '000001'"), "1");
  EXPECT_EQ(text(h, "SELECT c.name || '/' || d.goodsid || '/' || d.je FROM maincheck m JOIN customer c ON c.id = m.customerid "
                    "JOIN detailcheck d ON d.checkid = m.id WHERE m.number = 'FD000002'"),
            "王东门/1/100.0");
  expectLedger(h);
}

// Which documents are one: the key where both heads have one (the same key, whatever the number
// here; two keys under one number are two documents, however alike), the evidence (type, date, time
// of entry, amount, stores, lines) where either is keyless. A keyless head found the same takes the
// package's key, so that from then on the key decides. A package of a site from before keys is
// read as keyless.
TEST_F(ImportTest, ADocumentIsKnownByItsKeyAndAKeylessOneByItsEvidence) {
  db::Connection& h = *branch_;  // the head office here, the branch's package made from head_
  const auto doc = [&](db::Connection& c, const QString& number, const QString& key, const Values& more = {}) {
    Values v{{"number", number}, {"djtype", "零售单"}, {"ifcheck", "false"}, {"ifrollback", "false"}, {"rq", "2024-03-02"},
             {"ldsj", "2024-03-02 10:15"}, {"chstoreid", 1}, {"cjmoney", 100.0}};
    if (!key.isEmpty()) v["djkey"] = key;
    for (const auto& [k, x] : more) v[k] = x;
    const qint64 id = add(c, "maincheck", v);
    add(c, "detailcheck", {{"checkid", id}, {"goodsid", 1}, {"number", 1}, {"je", 100.0}});
    return id;
  };
  struct Case {
    const char* what;
    const char* number;      // the package's head (its key: `packageKey`)
    bool packageKeyed;
    const char* localNumber;  // the head office's head, nullptr for none
    bool localKeyed, sameKey;
    Values localDiffers;
    bool heldBack;
    bool localTakesKey;      // the head office's keyless head ends with the package's key
  };
  const Case cases[] = {
      {"one key, one number", "K-01", true, "K-01", true, true, {}, false, false},
      {"one key, renumbered here", "K-02", true, "K-02X", true, true, {}, false, false},
      {"two keys, alike but for the customer", "K-03", true, "K-03", true, false, {{"customerid", 9}}, true, false},
      {"keyless here, the same", "K-04", true, "K-04", false, false, {}, false, true},
      {"keyless here, another amount", "K-05", true, "K-05", false, false, {{"cjmoney", 90.0}}, true, false},
      {"keyless in the package, the same", "K-06", false, "K-06", true, false, {}, false, false},
      {"both keyless, another time of entry", "K-07", false, "K-07", false, false, {{"ldsj", "2024-03-02 10:16"}}, true, false},
      {"both keyless, the same", "K-08", false, "K-08", false, false, {}, false, false},
      {"new", "K-09", true, nullptr, false, false, {}, false, false},
  };
  std::map<QString, QString> keys;  // the package head's number -> its key
  for (const Case& k : cases) {
    const QString key = k.packageKeyed ? common::newRowKey() : QString();
    keys[k.number] = key;
    doc(*head_, k.number, key, {{"ifcheck", "true"}});
    if (k.localNumber) doc(h, k.localNumber, k.sameKey ? key : k.localKeyed ? common::newRowKey() : QString(), k.localDiffers);
  }
  const auto localKeys = [&] {
    std::map<QString, QString> out;
    for (const db::Row& r : h.query("SELECT number, coalesce(djkey, '') AS k FROM maincheck")) out[r.text("number")] += r.text("k") + ";";
    return out;
  };
  // A template keeps the number of the sale it was made from: it takes no document's number, and
  // another site's template of that number is another template.
  doc(*head_, "K-12", common::newRowKey(), {{"djtype", "零售单模板"}});
  doc(h, "K-12", common::newRowKey());
  doc(h, "K-12", common::newRowKey(), {{"djtype", "零售单模板"}});
  const std::map<QString, QString> before = localKeys();
  packAll({"customer", "maincheck", "detailcheck"});
  const admin::ImportResult result = admin::importBranchPackage(h, in(), {});
  QStringList heldBack;
  for (const admin::ImportAdvice& a : result.advice) heldBack << a.number;
  const std::map<QString, QString> after = localKeys();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(heldBack.contains(k.number), k.heldBack) << result.reply.toStdString();
    const QString number = QString::fromUtf8(k.number);
    const auto was = before.find(number);
    const QString local = was == before.end() ? QString() : was->second;
    const QString expected = !k.localNumber                  ? keys[number] + ";"
                             : k.localTakesKey                ? keys[number] + ";"
                             : number == k.localNumber        ? local
                                                              : QString();
    EXPECT_EQ(after.count(number) ? after.at(number) : QString(), expected);
  }
  EXPECT_EQ(after.at("K-02X"), before.at("K-02X"));
  EXPECT_FALSE(heldBack.contains("K-12"));
  EXPECT_EQ(text(h, "SELECT group_concat(djtype, ',') FROM (SELECT djtype FROM maincheck WHERE number = 'K-12' ORDER BY id)"), "零售单,零售单模板,零售单模板");
  // Once more: nothing changes, the same held back.
  const QStringList once = dump(h);
  EXPECT_EQ(admin::importBranchPackage(h, in(), {}).reply, result.reply);
  EXPECT_EQ(dump(h), once);

  // The same branch before its upgrade: its package has no key column, so every head is keyless and
  // the evidence alone decides; what it brings new is stored keyless.
  head_->exec("ALTER TABLE maincheck DROP COLUMN djkey");
  doc(*head_, "K-10", {}, {{"ifcheck", "true"}});
  clearIn();
  packAll({"customer", "maincheck", "detailcheck"});
  const admin::ImportResult older = admin::importBranchPackage(h, in(), {});
  heldBack.clear();
  for (const admin::ImportAdvice& a : older.advice) heldBack << a.number;
  EXPECT_EQ(heldBack, (QStringList{"K-05", "K-07"})) << older.reply.toStdString();
  EXPECT_EQ(text(h, "SELECT count(*) || '/' || coalesce(max(djkey), '') FROM maincheck WHERE number = 'K-10'"), "1/");
  EXPECT_EQ(text(h, "SELECT count(*) FROM maincheck WHERE number = 'K-03'"), "1");
}

// The wrong kind of package and a damaged table are refused before anything changes.
TEST_F(ImportTest, WrongKindsAndDamagedTablesChangeNothing) {
  mainCase();  // a head-office package in intemp
  const auto damage = [&](const QString& file, bool truncate) {
    QFile f(QDir(in()).filePath(file));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    if (truncate) {
      ASSERT_TRUE(f.resize(size / 2));
      return;
    }
    // The page type of the last page: a bit flipped deep inside the file.
    f.seek(16);
    const QByteArray field = f.read(2);
    const int pageSize = (quint8(field[0]) << 8 | quint8(field[1])) == 1 ? 65536 : (quint8(field[0]) << 8 | quint8(field[1]));
    const qint64 at = size - pageSize;
    ASSERT_GT(at, 0);
    f.seek(at);
    char type = 0;
    f.getChar(&type);
    f.seek(at);
    f.putChar(char(type ^ 0x40));
  };
  for (int i = 0; i < 400; ++i)
    add(*head_, "maincheck", {{"number", QStringLiteral("BULK-%1").arg(i)}, {"djtype", "零售单"}, {"ifcheck", "true"},
                              {"description", QString(40, QChar(u'备'))}});
  struct Case {
    const char* name;
    std::function<void()> make;
    QString branchReply, headOfficeReply;
  };
  const std::vector<Case> cases{
      {"a head-office package", [] {}, {}, admin::kNotBranchPackage},
      {"a branch package", [&] { clearIn(); packAll({"customer", "customerbl", "maincheck", "detailcheck"}); },
       admin::kNotHeadOfficePackage, {}},
      {"a truncated maincheck.db", [&] { pack("maincheck"); damage("maincheck.db", true); }, admin::kDamagedPackage + "maincheck.db",
       admin::kNotBranchPackage},
      {"a flipped bit in maincheck.db", [&] { pack("maincheck"); damage("maincheck.db", false); }, admin::kDamagedPackage + "maincheck.db",
       admin::kNotBranchPackage},
      {"a branch package with a flipped bit", [&] { clearIn(); packAll({"customer", "maincheck", "detailcheck"}); damage("maincheck.db", false); },
       admin::kNotHeadOfficePackage, admin::kDamagedPackage + "maincheck.db"},
      {"a truncated goods.db", [&] { packAll({"customer", "goods", "storegoods", "t_blob"}); damage("goods.db", true); },
       admin::kDamagedPackage + "goods.db", admin::kNotBranchPackage},
  };
  // Each refusal leaves one line in the log: the method, the table and why.
  admintest::ServerLog log;
  const auto loggedOnce = [&](const QString& method, const QString& reply) {
    const QString file = reply.startsWith(admin::kDamagedPackage) ? reply.mid(admin::kDamagedPackage.size()) : QString();
    EXPECT_EQ(log.lines({"lumora.methods", method}).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.lines({"lumora.methods", method, file}).size(), 1) << log.lines().join('\n').toStdString();
    log.clear();
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    clearIn();
    packAll({"customer", "customerbl", "goods", "storegoods", "t_blob", "store", "employee", "subject", "userinfo", "userright",
             "maincheck", "detailcheck"});
    k.make();
    const QStringList before = dump(*branch_);
    log.clear();
    if (!k.branchReply.isEmpty()) {
      EXPECT_EQ(importBranch(*branch_), k.branchReply);
      loggedOnce("dralldata", k.branchReply);
    }
    if (!k.headOfficeReply.isEmpty()) {
      EXPECT_EQ(importHeadOffice(*branch_), k.headOfficeReply);
      loggedOnce("drfddata", k.headOfficeReply);
    }
    EXPECT_EQ(dump(*branch_), before);
  }
}

// A branch takes the head office's package only with prefixes of its own for the partners and the
// documents, under which the package brings no number the branch did not give; refused, nothing
// changes, the reply names each kind that is empty (with the prefixes the package uses for it) or
// clashes, and the log says which.
TEST_F(ImportTest, ABranchTakesTheHeadOfficesPackageOnlyWithPrefixesOfItsOwn) {
  add(*head_, "customer", {{"number", "LS000001"}, {"name", "总部客户"}, {"class", "/零售客户"}});
  add(*head_, "customer", {{"number", "GYS000001"}, {"name", "总部供货商"}, {"class", "/供货商"}});
  add(*head_, "customer", {{"number", "FD000001"}, {"name", "分店的客户"}, {"class", "/零售客户"}});  // the branch's own, back
  const qint64 sale = add(*head_, "maincheck", {{"number", "ZB000001"}, {"djtype", "零售单"}, {"ifcheck", "true"}});
  add(*head_, "detailcheck", {{"checkid", sale}, {"goodsid", 1}});
  const qint64 own = add(*head_, "maincheck", {{"number", "FD000001"}, {"djtype", "零售单"}, {"ifcheck", "true"}});
  add(*head_, "detailcheck", {{"checkid", own}, {"goodsid", 1}});
  add(*branch_, "customer", {{"number", "FD000001"}, {"name", "分店的客户"}, {"class", "/零售客户"}});
  const qint64 ownHere = add(*branch_, "maincheck", {{"number", "FD000001"}, {"djtype", "零售单"}, {"ifcheck", "true"}});
  add(*branch_, "detailcheck", {{"checkid", ownHere}, {"goodsid", 1}});
  packAll({"customer", "maincheck", "detailcheck", "t_blob"});
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> prefixes;  // kind, its value
    QStringList shown;      // the lines after the way to set them
    QStringList logged;     // what the log line says
  };
  const Case cases[] = {
      {"no retail customer prefix", {{"零售客户", ""}}, {"零售客户的前缀还没有设置（数据包中用的前缀：LS、FD）。"}, {"the prefix of 零售客户 is empty"}},
      {"no wholesale customer prefix", {{"批发客户", ""}}, {"批发客户的前缀还没有设置。"}, {"the prefix of 批发客户 is empty"}},
      {"no supplier prefix", {{"供货商", " "}}, {"供货商的前缀还没有设置（数据包中用的前缀：GYS）。"}, {"the prefix of 供货商 is empty"}},
      {"no document prefix", {{"单据", ""}}, {"单据的前缀还没有设置（数据包中用的前缀：ZB、FD）。"}, {"the prefix of 单据 is empty"}},
      // "@kind number prefix": the line of a number above the counter.
      {"the head office's retail customer prefix", {{"零售客户", "LS"}}, {"@零售客户 LS000001 LS"}, {"customer.db", "LS000001"}},
      {"the head office's supplier prefix", {{"供货商", "GYS"}}, {"@供货商 GYS000001 GYS"}, {"customer.db", "GYS000001"}},
      {"the head office's document prefix", {{"单据", "ZB"}}, {"@单据 ZB000001 ZB"}, {"maincheck.db", "ZB000001"}},
      {"an empty one and two clashes",
       {{"零售客户", "LS"}, {"批发客户", ""}, {"单据", "ZB"}},
       {"@零售客户 LS000001 LS", "批发客户的前缀还没有设置。", "@单据 ZB000001 ZB"},
       {"customer.db", "the prefix of 批发客户 is empty", "LS000001", "ZB000001"}},
  };
  const auto shown = [&](const QStringList& lines) {
    QStringList out{std::any_of(lines.begin(), lines.end(), [](const QString& l) { return !l.startsWith('@'); }) ? admin::kPrefixesFirst
                                                                                                             : admin::kNumbersAboveCounter};
    for (const QString& l : lines) {
      const QStringList p = l.mid(1).split(' ');
      out << (l.startsWith('@') ? aboveCounter(*branch_, p[0], p[1], p[2]) : l);
    }
    if (std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith('@'); })) out << admin::kOwnDocumentsAfterSnapshot;
    return out.join('\n');
  };
  admintest::ServerLog log;
  const QStringList before = dump(*branch_);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& [kind, prefix] : k.prefixes)
      branch_->exec("UPDATE systemset SET f_value = ? WHERE mkey = '自动编号配置' AND name = ?",
                    {QString::fromUtf8(prefix), QString(QString::fromUtf8(kind) + "自动编号前缀")});
    const QStringList set = dump(*branch_);
    log.clear();
    EXPECT_EQ(importBranch(*branch_), shown(k.shown));
    EXPECT_EQ(dump(*branch_), set);
    EXPECT_EQ(log.lines({"lumora.methods", "dralldata"}).size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.lines(QStringList{"dralldata"} + k.logged).size(), 1) << log.lines().join('\n').toStdString();
    for (const auto& [kind, prefix] : k.prefixes)
      branch_->exec("UPDATE systemset SET f_value = 'FD' WHERE mkey = '自动编号配置' AND name = ?", {QString(QString::fromUtf8(kind) + "自动编号前缀")});
  }
  ASSERT_EQ(dump(*branch_), before);
  // Prefixes apart: everything arrives, the branch's own customer and sale once, and its next
  // numbers pass over what arrived.
  EXPECT_EQ(importBranch(*branch_), kTrue);
  EXPECT_EQ(text(*branch_, "SELECT group_concat(number, ',') FROM (SELECT number FROM customer ORDER BY number)"), "FD000001,GYS000001,LS000001");
  EXPECT_EQ(text(*branch_, "SELECT group_concat(number, ',') FROM (SELECT number FROM maincheck ORDER BY number)"), "FD000001,ZB000001");
  db::Transaction t(*branch_);
  EXPECT_EQ(common::NextAutoNumber(*branch_, "单据", common::MissingPrefix::Skip), "FD000002");
  EXPECT_EQ(common::NextAutoNumber(*branch_, "零售客户", common::MissingPrefix::Skip), "FD000002");
}

// The branch's own codes and numbers coming back in the head office's package are judged by the
// branch's counters: a customer renamed at either site is named, one removed by 客户清理 and a draft
// deleted here come back as they were; nothing refuses the package. A code or number above the
// counter cannot be the branch's own.
TEST_F(ImportTest, ABranchsOwnNumbersComeBackByItsCounters) {
  {
    db::Transaction t(*branch_);
    common::WriteSetting(*branch_, "自动编号配置", "零售客户自动编号当前号码", "4");
    common::WriteSetting(*branch_, "自动编号配置", "单据自动编号当前号码", "3");
    t.commit();
  }
  const auto retail = [](const char* number, const char* name, Values more = {}) {
    more["number"] = number;
    more["name"] = name;
    more["class"] = "/零售客户";
    return more;
  };
  add(*head_, "customer", retail("FD000001", "张三"));               // renamed 张三丰 at the branch
  add(*head_, "customer", retail("FD000002", "李四（新）"));          // renamed at the head office
  const qint64 wang = add(*head_, "customer", retail("FD000003", "王五", {{"lxphone", "135"}, {"qcysmoney", 0.0}}));  // removed here
  add(*head_, "customer", retail("FD000004", "赵六"));
  add(*branch_, "customer", retail("FD000001", "张三丰"));
  add(*branch_, "customer", retail("FD000002", "李四"));
  add(*branch_, "customer", retail("FD000004", "赵六"));
  const auto doc = [&](db::Connection& c, const QString& number, const Values& more = {}) {
    Values v{{"number", number}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", "false"}, {"rq", "2024-03-01"}};
    for (const auto& [k, x] : more) v[k] = x;
    const qint64 id = add(c, "maincheck", v);
    add(c, "detailcheck", {{"checkid", id}, {"goodsid", 1}, {"number", 1}, {"je", 20.0}});
  };
  doc(*head_, "FD000001");
  doc(*branch_, "FD000001");
  doc(*head_, "FD000002", {{"customerid", wang}, {"ifcheck", "false"}});  // a draft the branch deleted after exporting it
  packAll({"customer", "maincheck", "detailcheck", "t_blob"});

  admintest::ServerLog log;
  EXPECT_EQ(importBranch(*branch_), "数据没有完全导入：\n"
                                    "2 个客户没有导入，本系统中同一类客户的同一编号是另一个名称的客户，他们的病历和单据也没有导入：\n"
                                    "/零售客户 FD000001（数据包中：张三；本系统中：张三丰）\n"
                                    "/零售客户 FD000002（数据包中：李四（新）；本系统中：李四）\n" +
                                    kRenamedOrTwoAtBranch);
  EXPECT_TRUE(log.lines({"dralldata", "customers of another name"}).size() == 1) << log.lines().join('\n').toStdString();
  EXPECT_EQ(text(*branch_, "SELECT group_concat(number || ':' || name, ',') FROM (SELECT * FROM customer ORDER BY number)"),
            "FD000001:张三丰,FD000002:李四,FD000003:王五,FD000004:赵六");
  EXPECT_EQ(text(*branch_, "SELECT lxphone FROM customer WHERE number = 'FD000003'"), "135");
  EXPECT_EQ(text(*branch_, "SELECT c.name || '/' || m.ifcheck || '/' || d.je FROM maincheck m JOIN customer c ON c.id = m.customerid "
                           "JOIN detailcheck d ON d.checkid = m.id WHERE m.number = 'FD000002'"),
            "王五/false/20.0");
  EXPECT_EQ(text(*branch_, "SELECT count(*) FROM maincheck WHERE number = 'FD000001'"), "1");
  // The counters stay: what came back was given before.
  EXPECT_EQ(common::Setting(*branch_, "自动编号配置", "零售客户自动编号当前号码").value_or(QString()), QString("4"));
  EXPECT_EQ(common::Setting(*branch_, "自动编号配置", "单据自动编号当前号码").value_or(QString()), QString("3"));

  // Above the counters: another site numbers under the branch's prefix.
  for (const auto& [table, number, line] : std::initializer_list<std::tuple<const char*, const char*, const char*>>{
           {"customer", "FD000005", "零售客户"}, {"maincheck", "FD000004", "单据"}}) {
    SCOPED_TRACE(number);
    const qint64 id = QString(table) == "customer" ? add(*head_, "customer", retail(number, "西街的客户")) : add(*head_, "maincheck", {{"number", number}, {"djtype", "零售单"}});
    clearIn();
    packAll({"customer", "maincheck", "detailcheck", "t_blob"});
    const QStringList set = dump(*branch_);
    EXPECT_EQ(importBranch(*branch_), refusedAbove(*branch_, line, number, "FD"));
    EXPECT_EQ(dump(*branch_), set);
    head_->exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id});
  }
}

// A site's own document coming back is the same document by what it is (type, date, stores, amount,
// lines), whatever became of its customer at either site: renamed, recoded, both at once, removed by
// 客户清理 (brought back by a package or not), another customer, or absent from the package. It is
// passed over with nothing written to it and no number advice, in both directions; only a truly
// different document under the number is reported. A package customer whose code this site does not
// hold and whose documents here are all on one customer is that customer under another code: never
// added, whatever others share her name, and reported with both codes and names and the one code to
// keep (the branch's when either is of its prefix, else the head office's).
TEST_F(ImportTest, ASitesOwnDocumentIsKnownWhateverBecameOfItsCustomer) {
  struct Case {
    const char* name;
    std::function<void(qint64 here, qint64& there)> change;  // the customers' ids at both sites
    bool reported = false;
    // The customer reported under two codes: the package's code and name, this site's, and the code
    // kept (with "名称改为 …" when the names differ); at the head office and at the branch.
    QStringList recode{};
    int namesakes = 1;  // customers named 黄斌凤… at the importing site afterwards
    // Her sale here was on the customer 客户清理 removed: the package brings her back and the sale is
    // hers again (its customer the one added; nothing else of it changes).
    bool backToHer = false;
  };
  const auto recode = [](db::Connection& c, qint64 id, const char* number, const char* name = "黄斌凤") {
    c.exec("UPDATE customer SET number = ?, name = ? WHERE id = ?", {QString(number), QString::fromUtf8(name), id});
  };
  const auto namesake = [&](db::Connection& c) { add(c, "customer", {{"number", "XM000003"}, {"name", "黄斌凤"}, {"class", "/零售客户"}}); };
  const QStringList fromThere{"XM000009 黄斌凤", "XM000001 黄斌凤", "XM000001"};
  const Case cases[] = {
      {"renamed where it comes from", [&](qint64, qint64 there) { head_->exec("UPDATE customer SET name = '黄斌凤（改）' WHERE id = ?", {there}); }},
      {"renamed here", [&](qint64 here, qint64) { branch_->exec("UPDATE customer SET name = '黄斌凤（改）' WHERE id = ?", {here}); }},
      {"removed here by 客户清理 and brought back under a new id",
       [&](qint64 here, qint64) {
         branch_->exec("DELETE FROM customer WHERE id = ?", {here});
         add(*branch_, "customer", {{"number", "XM000001"}, {"name", "黄斌凤"}, {"class", "/零售客户"}});
       }},
      {"removed here by 客户清理", [&](qint64 here, qint64) { branch_->exec("DELETE FROM customer WHERE id = ?", {here}); }, false, {}, 1, true},
      {"removed where it comes from", [&](qint64, qint64 there) { head_->exec("DELETE FROM customer WHERE id = ?", {there}); }},
      {"absent from the package", [&](qint64, qint64) { head_->exec("UPDATE maincheck SET customerid = 999 WHERE number = 'XM000002'"); }},
      {"another amount", [&](qint64, qint64) { head_->exec("UPDATE maincheck SET cjmoney = 308 WHERE number = 'XM000002'"); }, true},
      {"another line", [&](qint64, qint64) { head_->exec("UPDATE detailcheck SET je = 90"); }, true},
      {"another date", [&](qint64, qint64) { head_->exec("UPDATE maincheck SET rq = '2024-03-02' WHERE number = 'XM000002'"); }, true},
      // Her sale is the evidence; the package also carries 黄斌凤's code, so 别人 is new.
      {"another customer",
       [&](qint64, qint64& there) {
         there = add(*head_, "customer", {{"number", "XM000009"}, {"name", "别人"}, {"class", "/零售客户"}});
         head_->exec("UPDATE maincheck SET customerid = ? WHERE number = 'XM000002'", {there});
       }},
      {"recoded where it comes from", [&](qint64, qint64 there) { recode(*head_, there, "XM000009"); }, false, fromThere},
      {"recoded here", [&](qint64 here, qint64) { recode(*branch_, here, "XM000009"); }, false,
       {"XM000001 黄斌凤", "XM000009 黄斌凤", "XM000009"}},
      // At the branch her new code is of its prefix above its counter: she is its own all the same.
      {"recoded where it comes from to the number on her card", [&](qint64, qint64 there) { recode(*head_, there, "XM000050"); }, false,
       {"XM000050 黄斌凤", "XM000001 黄斌凤", "XM000001"}},
      {"recoded and renamed where it comes from", [&](qint64, qint64 there) { recode(*head_, there, "XM000009", "黄斌凤（改）"); }, false,
       {"XM000009 黄斌凤（改）", "XM000001 黄斌凤", "XM000001", "黄斌凤"}},
      {"recoded and renamed here", [&](qint64 here, qint64) { recode(*branch_, here, "XM000009", "黄斌凤（改）"); }, false,
       {"XM000001 黄斌凤", "XM000009 黄斌凤（改）", "XM000009", "黄斌凤（改）"}},
      {"two of her name here, one recoded where it comes from",
       [&](qint64, qint64 there) {
         namesake(*branch_);
         recode(*head_, there, "XM000009");
       },
       false, fromThere, 2},
      {"two of her name where it comes from, one recoded there",
       [&](qint64, qint64 there) {
         namesake(*head_);
         recode(*head_, there, "XM000009");
       },
       false, fromThere, 2},
      // 客户清理 removed her here, a package brought her back and she bought again; then she was
      // recoded where it comes from: her later sale is held here on the customer brought back.
      {"removed here by 客户清理, brought back and sold to, then recoded where it comes from",
       [&](qint64 here, qint64 there) {
         branch_->exec("DELETE FROM customer WHERE id = ?", {here});
         const qint64 back = add(*branch_, "customer", {{"number", "XM000001"}, {"name", "黄斌凤"}, {"class", "/零售客户"}});
         for (const auto& [c, id] : {std::pair{branch_.get(), back}, std::pair{head_.get(), there}}) {
           const qint64 sale = add(*c, "maincheck", {{"number", "XM000005"}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", "false"},
                                                     {"rq", "2024-03-04"}, {"chstoreid", 1}, {"cjmoney", 120.0}, {"customerid", id}});
           add(*c, "detailcheck", {{"checkid", sale}, {"goodsid", 1}, {"number", 1}, {"je", 120.0}});
         }
         recode(*head_, there, "XM000009");
       },
       false, fromThere},
  };
  int run = 0;
  for (const bool atHeadOffice : {true, false}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(atHeadOffice ? "at the head office: " : "at the branch: ") + k.name);
      head_.reset();
      branch_.reset();
      head_ = fresh(QStringLiteral("head%1").arg(++run));
      branch_ = fresh(QStringLiteral("branchset%1").arg(run));
      clearIn();
      // The importing site (branch_) holds the sale; at a branch it is its own, numbered under XM.
      if (!atHeadOffice) {
        numberApart(*branch_, "XM");
        db::Transaction t(*branch_);
        common::WriteSetting(*branch_, "自动编号配置", "零售客户自动编号当前号码", "20");
        common::WriteSetting(*branch_, "自动编号配置", "单据自动编号当前号码", "20");
        t.commit();
      }
      qint64 here = 0, there = 0;
      for (db::Connection* c : {branch_.get(), head_.get()}) {
        const qint64 huang = add(*c, "customer", {{"number", "XM000001"}, {"name", "黄斌凤"}, {"class", "/零售客户"}, {"pjrq", "2024-03-01"}});
        const qint64 sale = add(*c, "maincheck", {{"number", "XM000002"}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", "false"},
                                                  {"rq", "2024-03-01"}, {"chstoreid", 1}, {"cjmoney", 280.0}, {"customerid", huang}});
        add(*c, "detailcheck", {{"checkid", sale}, {"goodsid", 1}, {"number", 1}, {"je", 280.0}});
        (c == branch_.get() ? here : there) = huang;
      }
      k.change(here, there);
      packAll(atHeadOffice ? QStringList{"customer", "maincheck", "detailcheck"} : QStringList{"customer", "maincheck", "detailcheck", "t_blob"});
      const auto holder = [&] {
        QStringList rows = dump(*branch_).filter(QRegularExpression("^(maincheck|detailcheck): "));
        return rows;
      };
      QStringList before = holder();
      const admin::ImportResult result = atHeadOffice ? admin::importBranchPackage(*branch_, in(), {}) : admin::importHeadOfficePackage(*branch_, in(), {});
      const QString& reply = result.reply;
      if (k.backToHer) {
        const QString added = text(*branch_, "SELECT id FROM customer WHERE number = 'XM000001'");
        EXPECT_EQ(text(*branch_, "SELECT customerid FROM maincheck WHERE number = 'XM000002'"), added) << reply.toStdString();
        QStringList head = before.front().split('|');
        head[12] = added;  // maincheck's customerid
        before.front() = head.join('|');
      }
      EXPECT_EQ(holder(), before) << reply.toStdString();
      EXPECT_EQ(text(*branch_, "SELECT count(*) FROM maincheck WHERE number = 'XM000002'"), "1");
      EXPECT_EQ(reply.contains("1 张单据没有导入，本系统已有别的单据使用了它们的单据编号"), k.reported) << reply.toStdString();
      if (!k.reported) {
        EXPECT_FALSE(reply.contains("单据编号")) << reply.toStdString();
      }
      if (!k.recode.isEmpty()) {
        // The package has no prefixes of the branch: at the head office its own code stands; at the
        // branch every code here is of its prefix, so its own stands.
        const QString kept = k.recode.at(2);
        const QString changed = kept == k.recode.at(0).section(' ', 0, 0) ? k.recode.at(1).section(' ', 0, 0) : k.recode.at(0).section(' ', 0, 0);
        QString way = QStringLiteral("以 %1 为准：请%2“零售客户信息”→“修改”中把 %3 改为 %1").arg(kept, atHeadOffice ? "分店在" : "总部在", changed);
        if (k.recode.size() > 3) way += "，名称改为 " + k.recode.at(3);
        EXPECT_EQ(reply, "数据没有完全导入：\n1 个客户没有再添加：两边都有这个客户的同一张单据，是同一个客户在一方改了编号或名称，她的病历和单据记在本系统的这个客户上：\n"
                         "/零售客户 数据包中：" + k.recode.at(0) + "；本系统中：" + k.recode.at(1) + "。" + way + "。\n改好之前，每次导入都会报告这些客户。");
        ASSERT_EQ(result.advice.size(), 1u);
        EXPECT_EQ(result.advice.front().keptCode, kept);
        EXPECT_EQ(result.advice.front().changeAtHeadOffice, !atHeadOffice);
      } else {
        EXPECT_FALSE(reply.contains("改了编号")) << reply.toStdString();
      }
      EXPECT_EQ(text(*branch_, "SELECT count(*) FROM customer WHERE name LIKE '黄斌凤%'").toInt(), k.namesakes) << reply.toStdString();
    }
  }
}

// A customer recoded at the branch after her sale travelled: at the head office her sale is the same,
// so she is that customer: never added, her later sales arrive on her, and the reply names the one
// code to keep. A package that carries the branch's prefixes keeps the branch's code (the head office
// recodes her); an older one, without them, keeps the head office's (the branch recodes her).
// Followed once, at the site it names, the next package comes in whole.
TEST_F(ImportTest, ARecodedCustomersSalesArriveOnHerAndOneCodeIsNamed) {
  const auto sale = [&](db::Connection& c, const char* number, const char* date, qint64 customer) {
    const qint64 id = add(c, "maincheck", {{"number", number}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", "false"},
                                           {"rq", date}, {"chstoreid", 1}, {"cjmoney", 280.0}, {"customerid", customer}});
    add(c, "detailcheck", {{"checkid", id}, {"goodsid", 1}, {"number", 1}, {"je", 280.0}});
  };
  for (const bool withPrefixes : {false, true}) {
    SCOPED_TRACE(withPrefixes ? "the package carries the branch's prefixes" : "an older package");
    head_ = fresh(withPrefixes ? "branch-a" : "branch-b");
    branch_ = fresh(withPrefixes ? "office-a" : "office-b");
    numberApart(*head_, "XM");
    clearIn();
    const qint64 there = add(*head_, "customer", {{"number", "XM000001"}, {"name", "黄斌凤"}, {"class", "/零售客户"}});
    const qint64 here = add(*branch_, "customer", {{"number", "XM000001"}, {"name", "黄斌凤"}, {"class", "/零售客户"}});
    sale(*head_, "XM000002", "2024-03-01", there);
    sale(*branch_, "XM000002", "2024-03-01", here);
    head_->exec("UPDATE customer SET number = 'XM000009', name = '黄斌凤改' WHERE id = ?", {there});
    sale(*head_, "XM000004", "2024-03-05", there);
    sale(*head_, "XM000003", "2024-03-03", there);
    const auto packBranch = [&] {
      clearIn();
      packAll({"customer", "maincheck", "detailcheck"});
      if (withPrefixes) pack("systemset", "mkey = '自动编号配置' AND name LIKE '%自动编号前缀'");
    };
    packBranch();
    const admin::ImportResult result = admin::importBranchPackage(*branch_, in(), {});
    EXPECT_EQ(result.reply, QStringLiteral("数据没有完全导入：\n"
                                           "1 个客户没有再添加：两边都有这个客户的同一张单据，是同一个客户在一方改了编号或名称，她的病历和单据记在本系统的这个客户上：\n"
                                           "/零售客户 数据包中：XM000009 黄斌凤改；本系统中：XM000001 黄斌凤。%1。\n"
                                           "改好之前，每次导入都会报告这些客户。")
                                .arg(withPrefixes ? "以 XM000009 为准：请在本店的“零售客户信息”→“修改”中把 XM000001 改为 XM000009，名称改为 黄斌凤改"
                                                  : "以 XM000001 为准：请分店在“零售客户信息”→“修改”中把 XM000009 改为 XM000001，名称改为 黄斌凤"));
    EXPECT_EQ(text(*branch_, "SELECT count(*) FROM customer"), "1");
    EXPECT_EQ(text(*branch_, "SELECT group_concat(number, ',') FROM (SELECT number FROM maincheck WHERE customerid = ? ORDER BY number)", {here}),
              "XM000002,XM000003,XM000004");
    ASSERT_EQ(result.advice.size(), 1u);
    const admin::ImportAdvice& a = result.advice.front();
    // Followed as it says, at the site it names.
    db::Connection& changing = a.changeAtHeadOffice ? *branch_ : *head_;
    changing.exec("UPDATE customer SET number = ?, name = ? WHERE number = ?", {a.keptCode, a.keptName, a.changedCode});
    packBranch();
    EXPECT_EQ(importHeadOffice(*branch_), kTrue);
    EXPECT_EQ(text(*branch_, "SELECT count(*) FROM customer"), "1");
    EXPECT_EQ(text(*branch_, "SELECT number || ' ' || name FROM customer"), withPrefixes ? "XM000009 黄斌凤改" : "XM000001 黄斌凤");
    EXPECT_EQ(text(*branch_, "SELECT count(*) FROM maincheck"), "3");
  }
}

// One code named two ways, the same customer (her sale held at both on her, or a code only the head
// office gives): the reply names the name kept by the rule both sites read alike (a code of the
// branch's prefix as the branch holds it, any other as the head office does), as an advice item.
// Followed once at the site it names, the package comes in whole and both hold one name.
TEST_F(ImportTest, OneCodeNamedTwoWaysIsNamedOneWayAndFollowingItOnceEndsIt) {
  struct Case {
    const char* what;
    const char* code;
    bool renamedAtBranch;   // else at the head office
    const char* kept;
    bool changeAtHeadOffice;
    const char* lead;       // the reply's line before the advice
  };
  const Case cases[] = {
      {"the branch's code renamed at the branch", "XM000001", true, "黄斌凤改", true, "两边都有这些客户的同一张单据"},
      {"the branch's code renamed at the head office", "XM000001", false, "黄斌凤", true, "两边都有这些客户的同一张单据"},
      {"the head office's code renamed at the branch", "FD000001", true, "黄斌凤", false, "这些编号是本系统（总部）的自动编号"},
      {"the head office's code renamed at the head office", "FD000001", false, "黄斌凤改", false, "这些编号是本系统（总部）的自动编号"},
  };
  int run = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    head_ = fresh(QStringLiteral("namebranch%1").arg(++run));  // the branch, numbering under XM
    branch_ = fresh(QStringLiteral("nameoffice%1").arg(run));  // the head office, under FD
    numberApart(*head_, "XM");
    qint64 ids[2] = {};
    for (db::Connection* c : {head_.get(), branch_.get()}) {
      const qint64 huang = add(*c, "customer", {{"number", k.code}, {"name", "黄斌凤"}, {"class", "/零售客户"}});
      const qint64 sale = add(*c, "maincheck", {{"number", "XM000002"}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", "false"},
                                                {"rq", "2024-03-01"}, {"chstoreid", 1}, {"cjmoney", 280.0}, {"customerid", huang}});
      add(*c, "detailcheck", {{"checkid", sale}, {"goodsid", 1}, {"number", 1}, {"je", 280.0}});
      ids[c == head_.get() ? 0 : 1] = huang;
    }
    (k.renamedAtBranch ? *head_ : *branch_).exec("UPDATE customer SET name = '黄斌凤改' WHERE id = ?", {ids[k.renamedAtBranch ? 0 : 1]});
    const auto packBranch = [&] {
      clearIn();
      packAll({"customer", "maincheck", "detailcheck"});
      pack("systemset", "mkey = '自动编号配置' AND name LIKE '%自动编号前缀'");
    };
    packBranch();
    const admin::ImportResult result = admin::importBranchPackage(*branch_, in(), {});
    const QString other = k.renamedAtBranch ? "黄斌凤" : "黄斌凤改";
    const QString changed = QString(k.kept) == "黄斌凤" ? "黄斌凤改" : "黄斌凤";
    EXPECT_TRUE(result.reply.contains(k.lead)) << result.reply.toStdString();
    EXPECT_TRUE(result.reply.contains(QStringLiteral("/零售客户 %1：名称以 %2 为准，请%3“零售客户信息”→“修改”中把 %1 的名称 %4 改为 %2。")
                                          .arg(k.code, k.kept, k.changeAtHeadOffice ? "在本店的" : "分店在", changed)))
        << result.reply.toStdString();
    EXPECT_FALSE(result.reply.contains("两个不同客户")) << result.reply.toStdString();
    EXPECT_EQ(text(*branch_, "SELECT name FROM customer WHERE number = ?", {k.code}), k.renamedAtBranch ? other : QString("黄斌凤改"));
    ASSERT_EQ(result.advice.size(), 1u);
    const admin::ImportAdvice& a = result.advice.front();
    EXPECT_EQ(a.kind, admin::ImportAdvice::Kind::OneCustomerTwoNames);
    EXPECT_EQ(a.keptName, k.kept);
    EXPECT_EQ(a.changeAtHeadOffice, k.changeAtHeadOffice);
    (a.changeAtHeadOffice ? *branch_ : *head_).exec("UPDATE customer SET name = ? WHERE number = ?", {a.keptName, a.changedCode});
    packBranch();
    EXPECT_EQ(importHeadOffice(*branch_), kTrue);
    for (db::Connection* c : {head_.get(), branch_.get()})
      EXPECT_EQ(text(*c, "SELECT group_concat(number || ' ' || name) FROM customer"), QString(k.code) + " " + k.kept);
  }
}

// A branch whose counter went back gave a code of its own to another person: its advice says to
// recode her, import again and export her documents so that the head office, which held them back,
// takes them: all documents, or the period from her first unreversed document here.
TEST_F(ImportTest, TheAdviceForTwoPeopleUnderOneCodeSaysHowTheirDocumentsTravelAgain) {
  {
    db::Transaction t(*branch_);
    common::WriteSetting(*branch_, "自动编号配置", "零售客户自动编号当前号码", "2");
    t.commit();
  }
  add(*head_, "customer", {{"number", "FD000002"}, {"name", "孙西街"}, {"class", "/零售客户"}});
  const qint64 zhou = add(*branch_, "customer", {{"number", "FD000002"}, {"name", "周西街"}, {"class", "/零售客户"}});
  for (const auto& [number, date, reversed] : {std::tuple{"FD000006", "2024-03-06", "false"}, std::tuple{"FD000005", "2024-03-04", "false"},
                                               std::tuple{"FD000001", "2024-03-01", "true"}})
    add(*branch_, "maincheck", {{"number", number}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", reversed}, {"rq", date},
                                {"customerid", zhou}});
  packAll({"customer", "t_blob"});
  EXPECT_EQ(importBranch(*branch_),
            "数据没有完全导入：\n"
            "1 个客户没有导入，本系统中同一类客户的同一编号是另一个名称的客户，他们的病历和单据也没有导入：\n"
            "/零售客户 FD000002（数据包中：孙西街；本系统中：周西街）\n"
            "如果是同一个客户在一方改了名称：请把两边的名称改成一致，再导入一次这个数据包；名称一致之前，每次导入都会报告这些客户。\n"
            "如果是同一编号下的两个不同客户（本店的自动编号当前号码退回过，或者设置编号前缀之前各店都从 000001 编号）："
            "请在“零售客户信息”→“修改”中给本店的这些客户改用自动编号给出的新编号，再导入一次这个数据包，然后导出这些客户的单据：选“全部业务单据”，"
            "或者选“一段时期内的业务单据”、从 2024-03-04 起（“上次导出数据后新增加的业务单据”不会再带上它们；总部已有的单据导入时会跳过）。");
}

// A number held by a different document is renumbered by its branch, never reversed and entered
// again. A branch that followed that old advice holds the number on its reversed documents only: the
// reply names the document and the way in (renumber the reversed original, its red copy follows, and
// import again). A live holder at a branch, or any holder at the head office, is the branch's own
// document to renumber and export again. Nothing says "nothing needs doing": a branch cannot tell
// another site's document from its own earlier one.
TEST_F(ImportTest, ANumberHeldByADifferentDocumentIsRenumberedByItsBranch) {
  const auto doc = [&](db::Connection& c, const QString& number, const char* reversed, double amount, const char* description = "") {
    const qint64 id = add(c, "maincheck", {{"number", number}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"ifrollback", reversed},
                                           {"rq", "2024-03-01"}, {"cjmoney", amount}, {"description", description}});
    add(c, "detailcheck", {{"checkid", id}, {"goodsid", 1}, {"number", 1}, {"je", amount}});
  };
  struct Case {
    const char* name;
    QString number;
    bool ownReversed;  // the original and its red copy; else one live document
    bool atHeadOffice;
    admin::ImportAdvice::Kind kind;
  };
  using Kind = admin::ImportAdvice::Kind;
  const Case cases[] = {
      {"reversed under an earlier prefix", "DM000001", true, false, Kind::RenumberReversed},
      {"live under an earlier prefix", "DM000001", false, false, Kind::RenumberOwnDocument},
      {"reversed under the prefix in use", "FD000001", true, false, Kind::RenumberReversed},
      {"reversed, at the head office", "DM000001", true, true, Kind::RenumberOwnDocument},
  };
  int run = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    head_ = fresh(QStringLiteral("other%1").arg(++run));
    branch_ = fresh(QStringLiteral("here%1").arg(run));
    clearIn();
    doc(*head_, k.number, "false", 80);  // the other site's sale
    if (k.ownReversed) {
      doc(*branch_, k.number, "true", 100);
      doc(*branch_, k.number, "true", -100, "红字反冲【2024-03-01】的【零售单】");
    } else {
      doc(*branch_, k.number, "false", 100);
    }
    packAll(k.atHeadOffice ? QStringList{"customer", "maincheck", "detailcheck"} : QStringList{"customer", "maincheck", "detailcheck", "t_blob"});
    const QStringList before = dump(*branch_).filter(QRegularExpression("^(maincheck|detailcheck): "));
    const admin::ImportResult result = k.atHeadOffice ? admin::importBranchPackage(*branch_, in(), {}) : admin::importHeadOfficePackage(*branch_, in(), {});
    const QString next = k.number.left(2) + "000002";
    if (k.kind == Kind::RenumberReversed) {
      EXPECT_EQ(result.reply, QStringLiteral("数据没有完全导入：\n1 张单据没有导入，本店红字反冲过的单据使用了它们的单据编号：\n零售单 %1 2024-03-01 80.00\n"
                                             "请在“经营历程”中用“修改单据”→“修改本单据的[单据编号/摘要/说明]”给本店红字反冲过的这些原单改用新的编号（它们的红字单据随它们一起改）："
                                             "%1 改为 %2，再导入一次这个数据包。")
                                  .arg(k.number, next));
    } else {
      EXPECT_TRUE(result.reply.contains(QStringLiteral("%1 改为 %2").arg(k.number, next))) << result.reply.toStdString();
      EXPECT_EQ(result.reply.contains("再导入一次这个数据包"), !k.atHeadOffice) << result.reply.toStdString();
      EXPECT_TRUE(result.reply.contains("从 2024-03-01 起")) << result.reply.toStdString();
    }
    EXPECT_FALSE(result.reply.contains("不需要做什么")) << result.reply.toStdString();
    EXPECT_FALSE(result.reply.contains("红字反冲、重新录入")) << result.reply.toStdString();
    EXPECT_EQ(dump(*branch_).filter(QRegularExpression("^(maincheck|detailcheck): ")), before);
    ASSERT_EQ(result.advice.size(), 1u);
    EXPECT_EQ(result.advice.front().kind, k.kind);
    EXPECT_EQ(result.advice.front().newNumber, next);
    if (k.atHeadOffice) continue;
    // Followed at the branch (修改单据编号 moves a reversed original's red copy with it), the package
    // comes in: the other site's sale arrives under its number, the branch's own keeps its new one.
    {
      db::Transaction t(*branch_);
      branch_->exec("UPDATE maincheck SET number = ? WHERE number = ?", {next, k.number});
      common::RaiseAutoNumberPast(*branch_, "单据", next);
      t.commit();
    }
    EXPECT_EQ(importBranch(*branch_), kTrue);
    EXPECT_EQ(text(*branch_, "SELECT group_concat(number || '/' || cjmoney || '/' || ifrollback, ',') FROM "
                             "(SELECT number, cjmoney, ifrollback FROM maincheck ORDER BY id)"),
              k.ownReversed ? QStringLiteral("%2/100.0/true,%2/-100.0/true,%1/80.0/false").arg(k.number, next)
                            : QStringLiteral("%2/100.0/false,%1/80.0/false").arg(k.number, next));
  }
}

// A package whose numbers of the branch's prefix run above its counter: the refusal names, per kind,
// how many there are and the largest, so that one raise of the counter to it lets the package in.
TEST_F(ImportTest, OneRaiseOfTheCounterToTheNumberNamedLetsThePackageIn) {
  struct Case {
    const char* kind;
    const char* table;
  };
  for (const Case& k : {Case{"单据", "maincheck"}, Case{"零售客户", "customer"}}) {
    SCOPED_TRACE(k.kind);
    head_ = fresh(QStringLiteral("office-%1").arg(k.table));
    branch_ = fresh(QStringLiteral("branch-%1").arg(k.table));
    clearIn();
    {
      db::Transaction t(*branch_);
      common::WriteSetting(*branch_, "自动编号配置", QString::fromUtf8(k.kind) + "自动编号当前号码", "3");
      t.commit();
    }
    for (const int n : {5, 7, 4, 6}) {  // the largest neither first nor last
      const QString number = QStringLiteral("FD%1").arg(n, 6, 10, QLatin1Char('0'));
      if (QString(k.table) == "customer")
        add(*head_, "customer", {{"number", number}, {"name", QString("东门的客户" + number)}, {"class", "/零售客户"}});
      else
        add(*head_, "maincheck", {{"number", number}, {"djtype", "零售单"}, {"ifcheck", "true"}});
    }
    packAll({"customer", "maincheck", "detailcheck", "t_blob"});
    const QString kind = QString::fromUtf8(k.kind);
    EXPECT_EQ(importBranch(*branch_),
              admin::kNumbersAboveCounter + "\n" +
                  QStringLiteral("数据包中有 4 个%1编号用的是本店的前缀 FD，却大于本店的%1自动编号当前号码 3，最大的是 FD000007。\n"
                                 "如果是本店的当前号码退回了（恢复了本店较早的备份，或者手工改小了），请在“系统配置”→“自动编号配置”中把%1自动编号当前号码改为 7 或更大，再导入；\n"
                                 "否则是总部或另一分店也在用前缀 FD，请在“系统配置”→“自动编号配置”中为本店的%1选一个其他店都没有用过的前缀，再导入。\n")
                      .arg(kind) +
                  admin::kOwnDocumentsAfterSnapshot);
    {
      db::Transaction t(*branch_);
      common::WriteSetting(*branch_, "自动编号配置", kind + "自动编号当前号码", "7");
      t.commit();
    }
    EXPECT_EQ(importBranch(*branch_), kTrue);
    EXPECT_EQ(text(*branch_, QStringLiteral("SELECT count(*) FROM %1 WHERE number LIKE 'FD00000%'").arg(k.table)), "4");
  }
}

// Numbers of a branch's own prefix coming back above its counter: only a number the numbering gives
// (the prefix and six digits) is judged; the refusal names the kind, the number, the counter and both
// causes with their ways out, and raising the counter gets the package in. A code the branch recoded
// (its counter raised past it on saving) and then renamed comes in with the other-name report.
TEST_F(ImportTest, ABranchAboveItsCounterIsToldBothCauses) {
  const auto counterIs = [&](const char* kind, const QString& value) {
    db::Transaction t(*branch_);
    common::WriteSetting(*branch_, "自动编号配置", QString::fromUtf8(kind) + "自动编号当前号码", value);
    t.commit();
  };
  const auto retail = [](const char* number, const char* name) {
    return Values{{"number", number}, {"name", name}, {"class", "/零售客户"}};
  };
  counterIs("零售客户", "50");
  counterIs("单据", "3");
  // Recoded to the number on her card (the writer raised the counter to 50), renamed at the head
  // office; a long code of the prefix renamed there too, and one removed here by 客户清理.
  add(*branch_, "customer", retail("FD000050", "黄斌凤"));
  add(*branch_, "customer", retail("FD13800138000", "林"));
  add(*head_, "customer", retail("FD000050", "黄斌凤（改）"));
  add(*head_, "customer", retail("FD13800138000", "林（改）"));
  add(*head_, "customer", retail("FD0000077", "清理掉的"));
  packAll({"customer", "t_blob"});
  const QString reply = importBranch(*branch_);
  EXPECT_TRUE(reply.startsWith("数据没有完全导入：\n")) << reply.toStdString();
  EXPECT_TRUE(reply.contains("/零售客户 FD000050（数据包中：黄斌凤（改）；本系统中：黄斌凤）")) << reply.toStdString();
  EXPECT_TRUE(reply.contains("/零售客户 FD13800138000（数据包中：林（改）；本系统中：林）")) << reply.toStdString();
  EXPECT_EQ(text(*branch_, "SELECT name FROM customer WHERE number = 'FD0000077'"), "清理掉的");
  {
    db::Transaction t(*branch_);
    EXPECT_EQ(common::NextAutoNumber(*branch_, "零售客户", common::MissingPrefix::Skip), "FD000051");
    t.commit();
  }

  // An older snapshot restored (counters went back), or a counter lowered by hand.
  struct Case {
    const char* kind;
    const char* table;
    const char* number;
  };
  const Case cases[] = {{"零售客户", "customer", "FD000052"}, {"单据", "maincheck", "FD000007"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    clearIn();
    const qint64 id = QString(k.table) == "customer" ? add(*head_, "customer", retail(k.number, "东门的客户"))
                                                     : add(*head_, "maincheck", {{"number", k.number}, {"djtype", "零售单"}});
    packAll({"customer", "maincheck", "detailcheck", "t_blob"});
    const QStringList set = dump(*branch_);
    EXPECT_EQ(importBranch(*branch_), refusedAbove(*branch_, k.kind, k.number, "FD"));
    EXPECT_EQ(dump(*branch_), set);
    // The counter went back here: raised past the number, the package comes in.
    counterIs(k.kind, QString::fromUtf8(k.number).right(6));
    EXPECT_FALSE(importBranch(*branch_).startsWith(admin::kNumbersAboveCounter));
    EXPECT_EQ(text(*branch_, QStringLiteral("SELECT count(*) FROM %1 WHERE number = ?").arg(k.table), {QString::fromUtf8(k.number)}), "1");
    head_->exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(k.table), {id});
  }
  // Another site numbers under the prefix: with a prefix of its own the branch takes the package, the
  // other site's customer as a customer of its own.
  clearIn();
  add(*head_, "customer", retail("FD000099", "东门的客户"));
  packAll({"customer", "maincheck", "detailcheck", "t_blob"});
  ASSERT_TRUE(importBranch(*branch_).startsWith(admin::kNumbersAboveCounter));
  numberApart(*branch_, "XI");
  EXPECT_FALSE(importBranch(*branch_).startsWith(admin::kNumbersAboveCounter));
  EXPECT_EQ(text(*branch_, "SELECT name FROM customer WHERE number = 'FD000099'"), "东门的客户");
}

// A re-import that brings nothing new answers "true" as any, and leaves one line in the log saying so.
TEST_F(ImportTest, AReimportOfNothingNewSaysSoInTheLog) {
  const qint64 k1 = add(*head_, "customer", {{"number", "K1"}, {"name", "新客"}, {"class", "/零售客户"}, {"qcysmoney", 10.0}});
  add(*head_, "customerbl", {{"number", "K1"}, {"name", "新客"}, {"jcrq", "2024-03-01"}, {"customerid", k1}});
  const qint64 g1 = add(*head_, "goods", {{"name", "镜架"}});
  const qint64 s1 = add(*head_, "store", {{"name", "总店"}});
  add(*head_, "storegoods", {{"storeid", s1}, {"goodsid", g1}, {"qckcnumber", 3}, {"qckcmoney", 30}});
  const qint64 d2 = add(*head_, "maincheck", {{"number", "D2"}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"customerid", k1}});
  add(*head_, "detailcheck", {{"checkid", d2}, {"goodsid", g1}, {"number", 1}});
  packAll({"customer", "customerbl", "goods", "storegoods", "t_blob", "store", "maincheck", "detailcheck"});
  admintest::ServerLog log;
  ASSERT_EQ(importBranch(*branch_), kTrue);
  EXPECT_TRUE(log.lines({"dralldata"}).isEmpty()) << log.lines().join('\n').toStdString();
  EXPECT_EQ(importBranch(*branch_), kTrue);
  EXPECT_EQ(log.lines({"lumora.methods", "dralldata", "imported nothing new"}).size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_EQ(log.lines({"dralldata"}).size(), 1);

  clearIn();
  add(*head_, "customer", {{"number", "B7"}, {"name", "分店客"}, {"class", "/零售客户"}});
  packAll({"customer", "maincheck", "detailcheck"});
  log.clear();
  ASSERT_EQ(importHeadOffice(*branch_), kTrue);
  EXPECT_TRUE(log.lines({"drfddata"}).isEmpty()) << log.lines().join('\n').toStdString();
  EXPECT_EQ(importHeadOffice(*branch_), kTrue);
  EXPECT_EQ(log.lines({"lumora.methods", "drfddata", "imported nothing new"}).size(), 1) << log.lines().join('\n').toStdString();
}

// A package customer of a local customer's family and code but another 全名 is another person: never
// merged, left out with its records and documents, and named in the reply until the names agree; in
// either direction.
TEST_F(ImportTest, ACustomerOfAnotherNameIsNeverMerged) {
  const qint64 li = add(*head_, "customer", {{"number", "000001"}, {"name", "李西街"}, {"class", "/零售客户"}, {"lxphone", "139"}});
  add(*head_, "customerbl", {{"number", "000001"}, {"name", "李西街"}, {"customerid", li}, {"jcrq", "2024-03-01"}});
  const qint64 sale = add(*head_, "maincheck", {{"number", "B2-000001"}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"customerid", li}});
  add(*head_, "detailcheck", {{"checkid", sale}, {"goodsid", 1}});
  const qint64 wang = add(*branch_, "customer", {{"number", "000001"}, {"name", "王东门"}, {"class", "/零售客户"}, {"lxphone", "137"}});
  // At the head office two branches gave one code to two people: the branch is told to recode its own.
  const QString listed = "数据没有完全导入：\n"
                         "1 个客户没有导入，本系统中同一类客户的同一编号是另一个名称的客户，他们的病历和单据也没有导入：\n"
                         "/零售客户 000001（数据包中：李西街；本系统中：王东门）\n";
  const QString held = "\n1 张单据没有导入，本系统中找不到或不能确定它们的客户（B2-000001）。";
  const QString record = "\n1 份客户病历没有导入，本系统中找不到或不能确定它们的客户（000001 2024-03-01）。";
  // At the head office the held-back sentence says how the branch sends the document again (the
  // package gives it no date: all documents).
  const QString again = "\n在总部改好的，再导入一次这个数据包；在分店改好的，请分店再导出这些单据：选“全部业务单据”"
                        "（“上次导出数据后新增加的业务单据”不会再带上它们；总部已有的单据导入时会跳过）。";
  const QString reported[] = {listed + kRenamedOrTwoAtHeadOffice + held + again + record, listed + kRenamedOrTwoAtBranch + held + record};
  for (const bool atHeadOffice : {true, false}) {
    SCOPED_TRACE(atHeadOffice ? "drfddata" : "dralldata");
    clearIn();
    packAll(atHeadOffice ? QStringList{"customer", "customerbl", "maincheck", "detailcheck"}
                         : QStringList{"customer", "customerbl", "maincheck", "detailcheck", "t_blob"});
    const QStringList before = dump(*branch_);
    const auto run = [&] { return atHeadOffice ? importHeadOffice(*branch_) : importBranch(*branch_); };
    EXPECT_EQ(run(), reported[atHeadOffice ? 0 : 1]);
    EXPECT_EQ(run(), reported[atHeadOffice ? 0 : 1]);
    // Nothing of 李西街 arrived, 王东门 is as he was; only the counters of the numbers may move.
    QStringList after = dump(*branch_);
    after.removeIf([](const QString& row) { return row.startsWith("systemset:"); });
    QStringList kept = before;
    kept.removeIf([](const QString& row) { return row.startsWith("systemset:"); });
    EXPECT_EQ(after, kept);
  }
  // The names made to agree (the same person renamed at one site): everything arrives on him.
  branch_->exec("UPDATE customer SET name = '李西街' WHERE id = ?", {wang});
  clearIn();
  packAll({"customer", "customerbl", "maincheck", "detailcheck"});
  EXPECT_EQ(importHeadOffice(*branch_), kTrue);
  EXPECT_EQ(text(*branch_, "SELECT count(*) FROM customer"), "1");
  EXPECT_EQ(text(*branch_, "SELECT customerid FROM maincheck WHERE number = 'B2-000001'"), QString::number(wang));
  EXPECT_EQ(text(*branch_, "SELECT customerid FROM customerbl"), QString::number(wang));
  expectLedger(*branch_);

  // A code of the head office's own numbering (its prefix FD and six digits) renamed at the head
  // office and at the branch the same day is one customer: the head office is told to make the names
  // agree, and the sale on her arrives once they do.
  clearIn();
  const qint64 there = add(*head_, "customer", {{"number", "FD000002"}, {"name", "林东门"}, {"class", "/零售客户"}});
  const qint64 sold = add(*head_, "maincheck", {{"number", "DM000006"}, {"djtype", "零售单"}, {"ifcheck", "true"}, {"customerid", there}});
  add(*head_, "detailcheck", {{"checkid", sold}, {"goodsid", 1}});
  const qint64 lin = add(*branch_, "customer", {{"number", "FD000002"}, {"name", "林总部"}, {"class", "/零售客户"}});
  packAll({"customer", "maincheck", "detailcheck"});
  const QString shown = importHeadOffice(*branch_);
  EXPECT_TRUE(shown.contains("/零售客户 FD000002（数据包中：林东门；本系统中：林总部）\n"
                             "这些编号是本系统（总部）的自动编号，是同一个客户在一方改了名称：请把两边的名称改成一致，再导入一次这个数据包；"))
      << shown.toStdString();
  EXPECT_FALSE(shown.contains("两个不同客户")) << shown.toStdString();
  branch_->exec("UPDATE customer SET name = '林东门' WHERE id = ?", {lin});
  EXPECT_EQ(importHeadOffice(*branch_), kTrue);
  EXPECT_EQ(text(*branch_, "SELECT customerid FROM maincheck WHERE number = 'DM000006'"), QString::number(lin));
}

// A branch package whose second section stops part-way: the reply is the method's, one log line names
// the section's table and the cause, what was committed stays, and a second run completes it with
// nothing doubled.
TEST_F(ImportTest, ABranchPackageStoppedPartWayIsCompletedByASecondRun) {
  for (int i = 1; i <= 3; ++i) {
    const qint64 c = add(*head_, "customer", {{"number", QStringLiteral("FD%1").arg(i, 6, 10, QLatin1Char('0'))}, {"name", QStringLiteral("客%1").arg(i)},
                                              {"class", "/零售客户"}});
    const qint64 d = add(*head_, "maincheck", {{"number", QStringLiteral("FD%1").arg(i, 6, 10, QLatin1Char('0'))}, {"djtype", "零售单"},
                                               {"ifcheck", "true"}, {"customerid", c}});
    add(*head_, "detailcheck", {{"checkid", d}, {"goodsid", i}, {"number", 1}, {"je", 10 * i}});
  }
  packAll({"customer", "maincheck", "detailcheck"});
  auto clean = fresh("clean");
  ASSERT_EQ(importHeadOffice(*clean), kTrue);
  const QStringList expected = dump(*clean);

  admintest::ServerLog log;
  int hits = 0;
  admin::setImportFault([&](const QString& at) {
    if (at == QLatin1String("maincheck") && ++hits == 2) throw std::runtime_error("stopped");
  });
  EXPECT_EQ(importHeadOffice(*branch_), "false");
  admin::setImportFault({});
  EXPECT_EQ(log.lines({"lumora.methods", "drfddata"}).size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_EQ(log.lines({"drfddata", "maincheck.db", "stopped"}).size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_EQ(text(*branch_, "SELECT count(*) FROM customer"), "3");
  EXPECT_EQ(text(*branch_, "SELECT count(*) FROM maincheck"), "2");  // the second head stored before the stop
  log.clear();
  EXPECT_EQ(importHeadOffice(*branch_), kTrue);
  EXPECT_EQ(dump(*branch_), expected);
  EXPECT_TRUE(log.lines({"drfddata"}).isEmpty());
  expectLedger(*branch_);
}

// Over the transport: the rights, the lease, and a branch user logging in with the password the
// head office gave.
TEST_F(ImportTest, RightsLeaseAndTheHeadOfficesPasswords) {
  const qint64 clerk = addUser("店员甲");
  auto super = session();
  setPassword(*super, clerk, "head-office-pw");
  auto c = session("店员甲", "head-office-pw");
  for (const char* method : {"dralldata", "drfddata"}) {
    EXPECT_EQ(call(*c, method), kNoRight) << method;  // a message the window shows
  }
  auto holder = session();
  holder->request("exchangebegin");
  EXPECT_EQ(call(*super, "dralldata"), admin::kImportFailed);
  EXPECT_EQ(call(*super, "drfddata"), "false");
  holder->request("exchangeend");

  // The head office's users: the clerk comes back with the hash as stored.
  auto own = database();
  package::writeTable(*own, in(), {"userinfo", {}, {}, {}});
  package::writeTable(*own, in(), {"userright", {}, {}, {}});
  package::writeTable(*own, in(), {"t_blob", {}, {}, {}});
  own->exec("DELETE FROM userinfo WHERE id = ?", {clerk});
  numberApart(*own, "FD");
  EXPECT_EQ(call(*super, "dralldata"), kTrue);
  auto again = connect();
  EXPECT_EQ(failure([&] { login(*again, "店员甲", "head-office-pw"); }).first, "answered");
  EXPECT_NE(failure([&] { login(*connect(), "店员甲", "wrong"); }).first, "answered");
  expectLedger(*own);
}

// The memo columns are those an entry layout of the table edits with a dbmemo.
TEST(ImportMemoColumnsTest, ComeFromTheEntryLayoutsOfCustomersAndDocuments) {
  testsupport::TempDir dir;
  db::Connection local(QDir(dir.path()).filePath("local.db"), db::OpenMode::Create);
  local.execScript(
      "CREATE TABLE writeset (wname TEXT, setname TEXT, etname TEXT, efname TEXT, wobject TEXT);"
      "INSERT INTO writeset VALUES ('客户录入', '主表名', 'Customer', NULL, NULL), ('客户录入', '主表字段', NULL, 'BJ', 'dbmemo'),"
      "('客户录入', '主表字段', NULL, 'name', 'dbedit'), ('零售单录入', '主表名', 'maincheck', NULL, NULL),"
      "('零售单录入', '主表字段', NULL, 'bz', 'dbmemo'), ('零售单录入', '细表字段', NULL, 'memo', 'dbmemo'),"
      "('商品录入', '主表名', 'goods', NULL, NULL), ('商品录入', '主表字段', NULL, 'sm', 'dbmemo');");
  const admin::MemoColumns memos = admin::memoColumns(local);
  EXPECT_EQ(memos.customer, QSet<QString>{"bj"});
  EXPECT_EQ(memos.maincheck, QSet<QString>{"bz"});
}

// Two installations: the head office's package fetched from its outtemp and put into the branch's
// intemp over the file requests, then imported.
TEST_F(ImportTest, AHeadOfficePackageTravelsBetweenTwoServers) {
  testsupport::TempDir headRoot;
  rootgen::ensureRoot(headRoot.path());
  {
    db::Connection h(QDir(headRoot.path()).filePath("data/darevar.gdb"));
    const qint64 store = add(h, "store", {{"name", "总部新店"}});
    const qint64 goods = add(h, "goods", {{"name", "总部新品"}});
    add(h, "storegoods", {{"storeid", store}, {"goodsid", goods}, {"qckcnumber", 4}, {"qckcmoney", 40}, {"kcnumber", 4}, {"kcmoney", 40}});
    const qint64 sale = add(h, "maincheck", {{"number", "HO-1"}, {"djtype", "零售单"}, {"ifcheck", "true"}});
    add(h, "detailcheck", {{"checkid", sale}, {"goodsid", goods}, {"number", 1}});
  }
  servertest::InProcessServer headServer(headRoot.path());
  ASSERT_TRUE(headServer.ready());
  auto hc = headServer.connect();
  login(*hc, admintest::kSuper);
  ASSERT_EQ(hc->call("setparam", {admintest::kSuper + "|2024-03-05"}).value_or(""), "darevar|默认帐套");
  hc->request("exchangebegin");
  common::TextItems choices;
  for (const char* on : {"CheckBox1", "RadioButton1", "CheckBox2", "RadioButton3", "CheckBox3", "RadioButton5", "CheckBox4",
                         "RadioButton7", "CheckBox5", "CheckBox6", "RadioButton12", "RadioButton9"})
    choices.append({QLatin1String(on), "true"});
  ASSERT_EQ(call(*hc, "dcalldata", {common::NameValueText::build(choices)}), kTrue);

  numberApart(*database(), "FD");
  auto bc = session();
  bc->request("exchangebegin");
  const QString carried = QDir(work.path()).filePath("carried");
  ASSERT_TRUE(QDir().mkpath(carried));
  int files = 0;
  for (const transport::RemoteFile& f : transport::listFiles(*hc, "outtemp")) {
    const QString local = QDir(carried).filePath(f.name);
    transport::downloadFile(*hc, "outtemp", f.name, local);
    transport::uploadFile(*bc, local, "intemp", f.name);
    ++files;
  }
  EXPECT_GE(files, 10);
  ASSERT_EQ(call(*bc, "dralldata"), kTrue);
  bc->request("exchangeend");

  auto b = database();
  const QString goodsId = text(*b, "SELECT id FROM goods WHERE name = '总部新品'");
  ASSERT_FALSE(goodsId.isEmpty());
  EXPECT_EQ(text(*b, "SELECT kcnumber FROM storegoods WHERE goodsid = ?", {goodsId}), "4");
  EXPECT_EQ(text(*b, "SELECT d.goodsid || '/' || m.ifcheck FROM maincheck m JOIN detailcheck d ON d.checkid = m.id WHERE m.number = 'HO-1'"),
            goodsId + "/false");
  expectLedger(*b);
}

}  // namespace

namespace {

// A reversal that sweeps a rest leaves a sweep record beside its red copy. The package carries both;
// the other site passes them over with the reversed document, so each site's stock still agrees with
// the lines its stock movement report reads.
TEST_F(ImportTest, SweepRecordsTravelAndArePassedOverLikeRedCopies) {
  posting::InstallGoodsBranches();
  db::Connection& a = *head_;
  const qint64 s1 = add(a, "store", {{"name", "总店"}}), s2 = add(a, "store", {{"name", "东门分店"}});
  const auto stocked = [&](const QString& name) {
    const qint64 g = add(a, "goods", {{"name", name}, {"jhprice", 27}});
    add(a, "storegoods", {{"storeid", s1}, {"goodsid", g}, {"qckcnumber", 45}, {"qckcmoney", 1215}, {"kcnumber", 45}, {"kcmoney", 1215}});
    add(a, "storegoods", {{"storeid", s2}, {"goodsid", g}, {"qckcnumber", 4}, {"qckcmoney", 240}, {"kcnumber", 4}, {"kcmoney", 240}});
    return g;
  };
  const qint64 chain = stocked("镜链"), case_ = stocked("眼镜盒");
  a.exec("UPDATE subject SET qcmoney = 2910, ljmoney = 2910 WHERE name = '库存商品'");
  const auto call = [&](const QString& type, qint64 id, const QString& action) {
    return posting::shcheck(a, posting::PostRequest{type, QString::number(id), action, "yes", "超级用户", "2024-03-05"});
  };
  const auto document = [&](const QString& number, const QString& type, qint64 from, qint64 to, qint64 goods, double n, double je) {
    const qint64 id = add(a, "maincheck", {{"number", number}, {"djtype", type}, {"rq", "2024-03-05"}, {"ifcheck", "false"},
                                           {"ifrollback", "false"}, {"chstoreid", from}, {"jhstoreid", to}});
    add(a, "detailcheck", {{"checkid", id}, {"goodsid", goods}, {"number", n}, {"price", n == 0 ? 0 : je / n}, {"je", je}});
    EXPECT_EQ(call(type, id, "审核"), kTrue) << number.toStdString();
    return id;
  };
  // Ten move to 东门分店, which then writes off four: the reversal empties its row, and the rest
  // goes back to 总店 (同价调拨单) or into the price difference (变价调拨单).
  const qint64 same = document("FD-1", "同价调拨单", s1, s2, chain, 10, 270);
  const qint64 repriced = document("FD-2", "变价调拨单", s1, s2, case_, 10, 350);
  document("FD-3", "报损单", s2, 0, chain, 4, 0);
  document("FD-4", "报损单", s2, 0, case_, 4, 0);
  ASSERT_EQ(call("同价调拨单", same, "反冲"), kTrue);
  ASSERT_EQ(call("变价调拨单", repriced, "反冲"), kTrue);
  EXPECT_EQ(value(a, "SELECT kcnumber + abs(kcmoney) FROM storegoods WHERE storeid = ? AND goodsid = ?", {s2, chain}), 0);
  EXPECT_EQ(text(a, "SELECT group_concat(number || ':' || djtype || ':' || ifrollback, ',') FROM (SELECT * FROM maincheck "
                    "WHERE description LIKE '%余值' ORDER BY id)"),
            "FD-1:同价调拨单:false,FD-2:变价调拨单:false");
  EXPECT_NE(value(a, "SELECT rkmoney FROM detailcheck d JOIN maincheck m ON m.id = d.checkid WHERE m.description LIKE '%余值' "
                     "AND m.number = 'FD-1'"),
            0);
  expectLedger(a);
  // A clerk's remark of a sweep record's text makes no document one: it travels and can be reversed.
  const qint64 remarked = document("FD-5", "报损单", s1, 0, chain, 1, 0);
  a.exec("UPDATE maincheck SET description = ? WHERE id = ?", {common::SweepRecordDescription("2024-03-05", "报损单"), remarked});
  // Nor does a real transfer given the text and the reversed number: it has quantities.
  const qint64 renamed = document("FD-6", "同价调拨单", s1, s2, chain, 1, 27);
  a.exec("UPDATE maincheck SET number = 'FD-1', description = ? WHERE id = ?", {common::SweepRecordDescription("2024-03-05", "同价调拨单"), renamed});
  // A loss that moves nothing and carries the text would be read as one once a loss of its number is
  // reversed (a loss's reversal may sweep a row it puts goods back into): that reversal waits, naming
  // the number, until the text is changed.
  const qint64 lossRemark = document("FD-7", "报损单", s1, 0, chain, 0, 0);
  a.exec("UPDATE maincheck SET description = ? WHERE id = ?", {common::SweepRecordDescription("2024-03-05", "报损单"), lossRemark});
  const qint64 otherLoss = document("FD-7", "报损单", s1, 0, chain, 1, 0);
  EXPECT_EQ(call("报损单", otherLoss, "反冲"), posting::text::SweepTextOnOtherDocument("FD-7"));
  a.exec("UPDATE maincheck SET description = '盘点报损' WHERE id = ?", {lossRemark});
  ASSERT_EQ(call("报损单", otherLoss, "反冲"), kTrue);
  EXPECT_FALSE(common::IsSweepRecord(a, lossRemark));

  packAll({"maincheck", "detailcheck"});
  const QStringList before = dump(*branch_);
  ASSERT_EQ(importHeadOffice(*branch_), kTrue);
  // The losses arrive as drafts; the transfers, their red copies and their sweep records do not.
  EXPECT_EQ(text(*branch_, "SELECT group_concat(number || ':' || ifcheck, ',') FROM (SELECT * FROM maincheck ORDER BY id)"),
            "FD-3:false,FD-4:false,FD-5:false,FD-1:false,FD-7:false");
  expectLedger(*branch_);
  // And back: the site's own package brings nothing of them again.
  clearIn();
  package::writeTable(*branch_, in(), {"maincheck", {}, {}, {}});
  package::writeTable(*branch_, in(), {"detailcheck", {}, {}, {}});
  const QStringList sent = dump(a);
  ASSERT_EQ(importHeadOffice(a), kTrue);
  EXPECT_EQ(dump(a), sent);
  expectLedger(a);
  EXPECT_NE(before, dump(*branch_));
  EXPECT_EQ(call("报损单", remarked, "反冲"), kTrue);
  EXPECT_EQ(call("同价调拨单", renamed, "反冲"), kTrue);
  EXPECT_EQ(call("报损单", lossRemark, "反冲"), kTrue);
}

}  // namespace
