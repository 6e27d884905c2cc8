/*
 * Tests the generator that builds a shop's root folder: the template account set, the default set
 * copied from it and the local tables, one database file each. The FreshRoot tests share one
 * generated root, made once, and open it read-only; those that need to write copy the account set
 * to a scratch folder first. The RootGenerator tests change, delete or regenerate files, so each
 * works in temporary folders of its own. Results are compared in two ways: as text dumps where
 * equal contents are enough, and as file hashes where a file must not have been touched at all.
 */
#include "data/rootgen.h"

#include "common/settings.h"
#include "platform/db/database.h"
#include "testsupport/tablerows.h"
#include "testsupport/tempdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// An empty name is allowed and gives the data folder itself with a trailing slash: root "/r" and
// name "" make "/r/data/". The upgrade tests pass that to upgradeLocalTables.
QString dataFile(const QString& root, const QString& name) { return QDir(root).filePath("data/" + name); }

// Sorted by name, so that two lists can be compared directly whatever order the tables were
// created in. Indexes and views have other types in sqlite_master and are left out, so dump() does
// not notice a difference in them.
QStringList tablesOf(db::Connection& c) {
  QStringList out;
  for (const db::Row& r : c.query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
    out.append(r.text("name"));
  return out;
}

// Every row of every table in stored order, as text: two databases with equal dumps hold the same data.
QStringList dump(const QString& path) {
  db::Connection c(path, db::OpenMode::ReadOnly);
  QStringList out;
  for (const QString& table : tablesOf(c)) {
    // A heading with the column names and declared types goes before the rows, so that a changed
    // schema shows up even when the table is empty.
    QStringList cols;
    for (const db::Column& col : c.tableColumns(table)) cols.append(col.name + " " + col.declaredType);
    out.append(table + ": " + cols.join(", "));
    for (const db::Row& r : c.query(testsupport::everyRowSql(c, table))) {
      QStringList values;
      for (const QVariant& v : r.values()) values.append(db::valueText(v));
      out.append(values.join('\t'));
    }
  }
  return out;
}

// An empty result means that the file could not be opened: a SHA-256 digest has 32 bytes even for
// a file of length zero.
QByteArray fileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A fresh root made once for the read-only checks of this file.
class FreshRoot : public ::testing::Test {
 protected:
  // Runs once before the first test of the fixture. The folder must exist before ensureRoot fills
  // it, and the list of created paths is kept because only this first run reports them; a later
  // run on the same root would return an empty list.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    created_ = new QStringList(rootgen::ensureRoot(dir_->path()));
  }
  // Frees both objects after the last test of the fixture. Connections opened by the tests are
  // locals and are closed by then, before the folder goes.
  static void TearDownTestSuite() {
    delete created_;
    delete dir_;
  }
  // Valid only between SetUpTestSuite and TearDownTestSuite, since it reads through dir_.
  static QString root() { return dir_->path(); }
  // Opens a new connection at each call. Read-only mode keeps one test from changing what the next
  // one sees, because the tests may run in any order.
  static db::Connection accountSet() { return db::Connection(dataFile(root(), "darevar.gdb"), db::OpenMode::ReadOnly); }

  // Owned by the fixture class, not by a test object: googletest makes a new object for each test,
  // so state shared between tests has to be static.
  static testsupport::TempDir* dir_;
  static QStringList* created_;
};
testsupport::TempDir* FreshRoot::dir_ = nullptr;
QStringList* FreshRoot::created_ = nullptr;

TEST_F(FreshRoot, HasItsFoldersTemplateDefaultSetAndLocalTables) {
  // EXPECT is used rather than ASSERT, so one run names each missing folder instead of stopping at
  // the first.
  for (const QString& folder : QStringList{"data", "outtemp", "intemp", "backup", "autobackup", "peizhi"})
    EXPECT_TRUE(QFileInfo(QDir(root()).filePath(folder)).isDir()) << folder.toStdString();
  for (const QString& file : QStringList{"darevar_backup.gdb", "darevar.gdb", "systemset.db", "writeset.db", "readset.db",
                              "printset.db", "databaseset.db"}) {
    EXPECT_TRUE(QFileInfo::exists(dataFile(root(), file))) << file.toStdString();
    // The path has to be reported in exactly the spelling dataFile gives, since the list is
    // searched for an equal string.
    EXPECT_TRUE(created_->contains(dataFile(root(), file))) << file.toStdString();
  }
  // No build leftovers beside them: each file is complete in itself.
  for (const QString& f : QDir(QDir(root()).filePath("data")).entryList(QDir::Files))
    EXPECT_FALSE(f.contains("building") || f.endsWith("-wal") || f.endsWith("-journal")) << f.toStdString();
  // The default set is a plain copy of the template.
  EXPECT_EQ(dump(dataFile(root(), "darevar.gdb")), dump(dataFile(root(), "darevar_backup.gdb")));
}

TEST_F(FreshRoot, AccountSetHasTheTablesAndDeclaredTypes) {
  db::Connection c = accountSet();
  const QStringList tables = tablesOf(c);
  for (const QString& t : QStringList{"systemset", "maincheck", "detailcheck", "customer", "customerbl", "customerbz",
                           "customergoods", "goods", "store", "storegoods", "goodsinout", "subject", "subchange",
                           "monthtable", "submonth", "employee", "pay", "timebook", "noteinout", "note", "notemb",
                           "news", "userinfo", "userright", "rightinfo", "systemparam", "t_blob", "databaseset"})
    EXPECT_TRUE(tables.contains(t)) << t.toStdString();

  // Gives the declared type of a column, ignoring case in the column name as SQLite itself does. A
  // column that isn't there yields "<missing>", which equals no type and so fails the comparison
  // with a readable message.
  auto typeOf = [&](const QString& table, const QString& column) {
    for (const db::Column& col : c.tableColumns(table))
      if (col.name.compare(column, Qt::CaseInsensitive) == 0) return col.declaredType;
    return QStringLiteral("<missing>");
  };
  const struct {
    const char* table;
    const char* column;
    const char* type;
  } cases[] = {
      {"maincheck", "id", "INTEGER"},        {"maincheck", "customerid", "INTEGER"},
      {"maincheck", "cjmoney", "REAL"},      {"maincheck", "skje", "REAL"},
      {"maincheck", "rq", "TEXT"},           {"maincheck", "ifcheck", "TEXT"},
      {"maincheck", "pjdid", "TEXT"},        {"maincheck", "ysdjid", "INTEGER"},
      {"maincheck", "ABC85", "TEXT"},        {"detailcheck", "checkid", "INTEGER"},
      {"detailcheck", "number", "REAL"},     {"detailcheck", "lender", "REAL"},
      {"customer", "Birthday", "TEXT"},      {"customer", "ysuplimit", "REAL"},
      {"goods", "qgd", "TEXT"},              {"goods", "xzcs", "INTEGER"},
      {"storegoods", "kcmoney", "REAL"},     {"storegoods", "ifcheck", "TEXT"},
      {"subject", "ljmoney", "REAL"},        {"userinfo", "newsid", "INTEGER"},
      {"rightinfo", "ord", "INTEGER"},       {"timebook", "employeeid", "INTEGER"},
      {"noteinout", "customerid", "INTEGER"}, {"pay", "sfmoney", "REAL"},
      {"monthtable", "zzdate", "TEXT"},      {"t_blob", "f_value", "TEXT"},
  };
  // The type text is compared exactly, upper case included, though the column name before it is
  // not.
  for (const auto& k : cases) EXPECT_EQ(typeOf(k.table, k.column), k.type) << k.table << "." << k.column;
}

TEST_F(FreshRoot, KeysKeepOneStockRowPerStoreAndGoods) {
  // Declared before the connection, so it is destroyed after it: the database is closed before its
  // folder is removed. The copy is needed because the root is shared with the other tests of the
  // fixture.
  testsupport::TempDir scratch;
  const QString copy = scratch.file("set.gdb");
  ASSERT_TRUE(QFile::copy(dataFile(root(), "darevar.gdb"), copy));
  db::Connection c(copy);
  c.exec("INSERT INTO storegoods (id, storeid, goodsid) VALUES (1, 1, 1)");
  // The same goods in a second store is allowed; only the pair of store and goods must be unique.
  c.exec("INSERT INTO storegoods (id, storeid, goodsid) VALUES (2, 2, 1)");
  // The id 3 is new, so the refusal can't come from the id; it has to come from the repeated pair
  // (1, 1).
  EXPECT_THROW(c.exec("INSERT INTO storegoods (id, storeid, goodsid) VALUES (3, 1, 1)"), db::Error);
  c.exec("INSERT INTO userright (id, userid, rightid, ifhave) VALUES (1, 1, 1, 'true')");
  // Again a new id with a user and right already present: a right is held in one row per user.
  EXPECT_THROW(c.exec("INSERT INTO userright (id, userid, rightid, ifhave) VALUES (2, 1, 1, 'true')"), db::Error);
  // The document, stock and journal paths find their rows through indexes.
  for (const QString& sql : QStringList{"SELECT * FROM maincheck WHERE djtype = 'x' AND number = 'y'",
                             "SELECT * FROM detailcheck WHERE checkid = 1", "SELECT * FROM storegoods WHERE goodsid = 1",
                             "SELECT * FROM subchange WHERE checkid = 1"}) {
    // SQLite describes a lookup as "SEARCH ... USING INDEX name" and a full read as "SCAN". The
    // steps are joined because a plan can have several rows. A lookup by rowid reads "USING
    // INTEGER PRIMARY KEY" and would not satisfy this check.
    QStringList plan;
    for (const db::Row& r : c.query("EXPLAIN QUERY PLAN " + sql)) plan.append(r.text("detail"));
    EXPECT_TRUE(plan.join(' ').contains("USING INDEX")) << sql.toStdString() << ": " << plan.join(' ').toStdString();
  }
}

TEST_F(FreshRoot, CountersAndTheGuideRowOnlyAndEveryCounterCoversItsTable) {
  db::Connection c = accountSet();
  // Nothing but id counters and the guide's start-up row, off: absent settings keep their defaults,
  // and the set is in its opening stage.
  QStringList settings;
  // The rows under 标识 are the id counters, checked further down; what remains must be the single
  // guide row.
  for (const db::Row& r : c.query("SELECT mkey, name, f_value FROM systemset WHERE mkey <> '标识' ORDER BY id"))
    settings << r.text("mkey") + "|" + r.text("name") + "|" + r.text("f_value");
  EXPECT_EQ(settings, QStringList{"启动显示|操作流程|false"});
  EXPECT_FALSE(common::Setting(c, "期初建帐", "是否为期初建帐阶段"));
  EXPECT_FALSE(common::Setting(c, "自动编号配置", "单据自动编号当前号码"));
  // The counters are themselves rows of systemset, so the counter for that table has to cover the
  // counter rows too, its own included.
  EXPECT_EQ(*common::CounterValue(c, "systemset"), c.scalar("SELECT max(id) FROM systemset").toLongLong());
  for (const QString& table : tablesOf(c)) {
    bool hasId = false;
    for (const db::Column& col : c.tableColumns(table)) hasId = hasId || col.name == "id";
    // A table without an id column needs no counter. The name is matched exactly here, so a column
    // spelled "ID" would be passed over.
    if (!hasId) continue;
    const auto counter = common::CounterValue(c, table);
    // ASSERT, because the next check dereferences the counter.
    ASSERT_TRUE(counter) << table.toStdString();
    // The counter holds the last id used, not the next one. An empty table has no max(id), so
    // coalesce makes it 0 and the counter must be 0 as well; the first row then gets id 1.
    EXPECT_EQ(*counter, c.scalar("SELECT coalesce(max(id), 0) FROM \"" + table + "\"").toLongLong())
        << table.toStdString();
  }
}

TEST_F(FreshRoot, NewRowsContinueAfterTheShippedOnes) {
  testsupport::TempDir scratch;
  const QString copy = scratch.file("set.gdb");
  ASSERT_TRUE(QFile::copy(dataFile(root(), "darevar.gdb"), copy));
  db::Connection c(copy);
  // The ids are drawn inside one transaction, and the queries below run on the same connection, so
  // they see its changes before any commit.
  db::Transaction t(c);
  // Each result is the highest shipped id plus one: customer ships empty and starts at 1, subject
  // holds 24 rows and continues at 25, userinfo holds the one user and continues at 2.
  EXPECT_EQ(common::NextId(c, "customer"), 1);
  EXPECT_EQ(common::NextId(c, "subject"), 25);
  EXPECT_EQ(common::NextId(c, "userinfo"), 2);
  // Read before the number is drawn, because drawing the first number of a kind adds a row to
  // systemset and would move the maximum.
  const qint64 lastSetting = c.scalar("SELECT max(id) FROM systemset").toLongLong();
  // The first number of every kind is 000001, and its counter row takes the next settings id.
  EXPECT_EQ(common::NextAutoNumber(c, "单据", common::MissingPrefix::Add), "000001");
  EXPECT_EQ(c.scalar("SELECT id FROM systemset WHERE name = '单据自动编号当前号码'").toLongLong(), lastSetting + 1);
}

TEST_F(FreshRoot, SystemSubjectsWithTheirClasses) {
  db::Connection c = accountSet();
  // The second text is the root at the start of the subject's class path. A subject may sit deeper
  // under that root, so only the beginning is compared.
  const struct {
    const char* name;
    const char* classRoot;
  } subjects[] = {
      {"现金", "/资产类"},          {"应收款", "/资产类"},          {"借出商品", "/资产类"},
      {"库存商品", "/资产类"},      {"应付款", "/负债类"},          {"借进商品", "/负债类"},
      {"销售收入", "/收入成果类"},  {"商品报溢收入", "/收入成果类"}, {"商品获赠收入", "/收入成果类"},
      {"成本调价收入", "/收入成果类"}, {"变价调拨差价", "/收入成果类"}, {"商品拆装/生产差价", "/收入成果类"},
      {"借转进货结算与成本差", "/收入成果类"}, {"进货打折收入", "/收入成果类"}, {"进货退货差价", "/收入成果类"},
      {"销售退货打折收入", "/收入成果类"}, {"销售成本", "/费用成本类"}, {"商品报损", "/费用成本类"},
      {"商品赠出", "/费用成本类"},  {"固定资产折旧", "/费用成本类"}, {"进货退货打折亏损", "/费用成本类"},
      {"销售打折亏损", "/费用成本类"}, {"期初资本", "/所有者权益类"}, {"利润", "/所有者权益类"},
  };
  // This table lists 24 different names. With the count fixed at 24 and each name found below,
  // there can be no further subject; a new one has to be added in both places.
  EXPECT_EQ(c.scalar("SELECT count(*) FROM subject").toInt(), 24);
  for (const auto& s : subjects) {
    // The names are plain char literals, so they are decoded as UTF-8 before being bound to the
    // query.
    auto row = c.queryOne("SELECT * FROM subject WHERE name = ?", {QString::fromUtf8(s.name)});
    ASSERT_TRUE(row) << s.name;
    EXPECT_TRUE(row->text("class").startsWith(QString::fromUtf8(s.classRoot))) << s.name;
    EXPECT_EQ(row->real("qcmoney"), 0.0);
    // Tested for NULL rather than for a value, since reading a number alone might not tell the two
    // apart.
    EXPECT_FALSE(row->isNull("ljmoney"));
  }
  // The opening-capital step sums by these words; the capital itself must not count as an asset or a liability.
  auto capital = c.queryOne("SELECT class FROM subject WHERE name = '期初资本'");
  // The row is dereferenced without a check of its own: 期初资本 is in the list above, and the ASSERT
  // there ends the test if it is not found.
  EXPECT_FALSE(capital->text("class").contains("资产类") || capital->text("class").contains("负债类"));
}

TEST_F(FreshRoot, SuperUserWithoutPassword) {
  db::Connection c = accountSet();
  auto su = c.queryOne("SELECT * FROM userinfo WHERE id = 1");
  ASSERT_TRUE(su);
  EXPECT_EQ(su->text("name"), "超级用户");
  EXPECT_EQ(su->text("f_password"), "");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM userinfo").toInt(), 1);
  // The shipped user has no rows of its own in userright; the table starts empty.
  EXPECT_EQ(c.scalar("SELECT count(*) FROM userright").toInt(), 0);
}

TEST_F(FreshRoot, RightsCatalogueInSixClasses) {
  db::Connection c = accountSet();
  const QStringList classes = {"基本信息权限", "期初信息权限", "业务录入权限", "业务审核权限", "业务查询权限", "其它权限"};
  // The classes are checked in both directions: here that no right is in a class outside the six,
  // and below that none of the six is empty.
  for (const db::Row& r : c.query("SELECT class, count(*) AS n FROM rightinfo GROUP BY class"))
    EXPECT_TRUE(classes.contains(r.text("class"))) << r.text("class").toStdString();
  for (const QString& cls : classes)
    EXPECT_GT(c.scalar("SELECT count(*) FROM rightinfo WHERE class = ?", {cls}).toInt(), 0) << cls.toStdString();
  // Equal counts mean that no two rights share a name, so a lookup by name, as done below, can
  // match only one row.
  EXPECT_EQ(c.scalar("SELECT count(DISTINCT name) FROM rightinfo").toInt(),
            c.scalar("SELECT count(*) FROM rightinfo").toInt());
  // The inner query keeps a group for each class and ord used more than once, and the outer one
  // counts those groups. Two rights with ord 3 in one class would give 1; ord 3 in two different
  // classes is fine.
  EXPECT_EQ(c.scalar("SELECT count(*) FROM (SELECT class, ord FROM rightinfo GROUP BY class, ord HAVING count(*) > 1)")
                .toInt(),
            0);

  const char* named[] = {
      "销售单录入权限", "销售单审核权限", "批量审核权限", "允许审核有超额应收款的批发单", "用户管理权限",
      "系统配置权限", "销售打折权限", "收款去零头权限", "查看成本及毛利权限", "只能修改和删除自己录入的单据",
      "年结存权限", "系统重建权限", "月结存权限", "会员级别修改权限", "客户积分及消费金额修改权限",
      "零售客户删除权限", "类别树管理权限", "期初客户消费金额录入权限", "提现/存现/转帐单录入权限",
      "会计凭证审核权限", "借进转进货单审核权限", "进货订货权限", "销售订货发货权限", "业务模板管理权限",
      "库存查询权限", "经营情况表（损益表）查询权限", "资产负债表（树形表）查询权限", "一次只能查询一个客商的应收应付",
      "只能查询当天的商品销售", "只能查询单个客户的配镜记录", "导出数据给分店", "导入总部的数据", "数据备份权限",
      "消息查询权限", "短信管理权限", "工资管理权限", "应收应付查询权限", "迟到早退查询权限", "客户备注删除权限",
  };
  // Only the presence of these names is checked, so rights can be added to the catalogue without
  // changing this list.
  for (const char* name : named)
    EXPECT_TRUE(c.queryOne("SELECT id FROM rightinfo WHERE name = ?", {QString::fromUtf8(name)})) << name;
  // 零售单 and 批发单 are tested under 销售单: separate rights for them would never be asked for.
  EXPECT_FALSE(c.queryOne("SELECT id FROM rightinfo WHERE name LIKE '零售单%' OR name LIKE '批发单%'"));
}

TEST_F(FreshRoot, CategoryTreesWithFixedRoots) {
  db::Connection c = accountSet();
  // A tree is stored as one text in t_blob: a node per line, each line ended by CR LF, with a tab
  // in front of a node below a root. A name without a row gives "<missing>", so an absent tree
  // can't be mistaken for an empty one.
  auto tree = [&](const QString& name) {
    auto r = c.queryOne("SELECT f_value FROM t_blob WHERE f_name = ?", {name});
    return r ? r->text("f_value") : QStringLiteral("<missing>");
  };
  // The whole text is compared, so the order of the nodes and the line end after the last one
  // count too.
  EXPECT_EQ(tree("客商类别"), "零售客户\r\n批发客户\r\n供货商\r\n");
  EXPECT_EQ(tree("科目类别"),
            "资产类\r\n\t银行存款合计\r\n\t固定资产合计\r\n\t待摊费用合计\r\n负债类\r\n所有者权益类\r\n"
            "收入成果类\r\n\t其它收入合计\r\n费用成本类\r\n\t费用合计\r\n");
  // The tree is split into lines and a line must equal the name. A child keeps its leading tab and
  // would not match, so this also proves that each name is a root.
  for (const QString& root : QStringList{"镜架", "镜片", "隐形眼镜", "设备", "服务项目"})
    EXPECT_TRUE(tree("商品类别").split("\r\n").contains(root)) << root.toStdString();
  // These trees must have a row even though they hold no nodes yet.
  for (const QString& empty : QStringList{"职员类别", "客户备注类别", "短信类别"}) EXPECT_EQ(tree(empty), "") << empty.toStdString();
}

TEST_F(FreshRoot, LocalTablesEachHoldOneTable) {
  for (const QString& name : rootgen::localTableNames()) {
    db::Connection c(dataFile(root(), name + ".db"), db::OpenMode::ReadOnly);
    // Comparing with a list of one name proves both that the table is called like its file and
    // that there is no other table in it.
    EXPECT_EQ(tablesOf(c), QStringList{name}) << name.toStdString();
  }
  db::Connection w(dataFile(root(), "writeset.db"), db::OpenMode::ReadOnly);
  EXPECT_EQ(w.tableColumns("writeset").size(), 26);
  // This is the local systemset in a file of its own; the account set has a different table of the
  // same name, which holds the id counters.
  db::Connection s(dataFile(root(), "systemset.db"), db::OpenMode::ReadOnly);
  EXPECT_EQ(s.tableColumns("systemset").size(), 5);
}

TEST_F(FreshRoot, WriterRowsNameTheTargetTables) {
  db::Connection w(dataFile(root(), "writeset.db"), db::OpenMode::ReadOnly);
  db::Connection set = accountSet();
  // Finds the table a kind of entry writes to in the given group. Anything but exactly one row
  // gives a text such as "<0 rows>" or "<2 rows>", which fails the comparison and shows the count
  // in the message.
  auto tableOf = [&](const QString& kind, const QString& group) {
    const auto rows = w.query("SELECT etname FROM writeset WHERE wname = ? AND setname = ?", {kind, group});
    return rows.size() == 1 ? rows.front().text("etname") : QStringLiteral("<%1 rows>").arg(rows.size());
  };
  const QStringList documents = {
      "零售单", "批发单", "销售退货单", "进货单", "进货退货单", "拆装/生产单", "同价调拨单", "变价调拨单", "报损单",
      "报溢单", "商品调价单", "获赠单", "赠送单", "加工检测单", "现金费用单", "一般费用单", "其它收入单",
      "提现/存现/转帐单", "收款单", "付款单", "固定资产购置单", "固定资产变卖单", "固定资产折旧单", "待摊费用发生单",
      "待摊费用摊销单", "借出单", "借出还回单", "借转销售单", "借进单", "借进还出单", "借进转进货单", "应收款减少单",
      "应收款增加单", "应付款减少单", "应付款增加单", "资金减少单", "资金增加单", "收入转期初单", "费用转期初单",
      "会计凭证", "进货订单", "销售订单", "零售订单"};
  // Each document kind writes to the same pair of tables, so both the main and the detail row are
  // checked for every name; 录入 is added to form the name used in writeset.
  for (const QString& d : documents) {
    EXPECT_EQ(tableOf(d + "录入", "主表名"), "maincheck") << d.toStdString();
    EXPECT_EQ(tableOf(d + "录入", "细表名"), "detailcheck") << d.toStdString();
  }
  const struct {
    const char* kind;
    const char* table;
  } kinds[] = {
      {"零售客户录入", "customer"},   {"批发客户录入", "customer"},     {"供货商录入", "customer"},
      {"商品录入", "goods"},          {"镜片录入", "goods"},            {"镜架录入", "goods"},
      {"设备录入", "goods"},          {"隐形眼镜录入", "goods"},        {"其它商品录入", "goods"},
      {"服务项目录入", "goods"},      {"分店仓库录入", "store"},        {"员工录入", "employee"},
      {"科目录入", "subject"},        {"银行帐户录入", "subject"},      {"费用类型录入", "subject"},
      {"其它收入录入", "subject"},    {"固定资产录入", "subject"},      {"待摊费用录入", "subject"},
      {"客户病历录入", "customerbl"}, {"客户备注录入", "customerbz"},   {"短信录入", "notemb"},
      {"消息录入", "news"},           {"工资录入", "pay"},              {"用户信息录入", "userinfo"},
      {"期初库存商品录入", "storegoods"}, {"期初应收应付款录入", "customer"}, {"期初客户消费金额录入", "customer"},
      {"现金银行期初录入", "subject"}, {"固定资产期初录入", "subject"}, {"待摊费用期初录入", "subject"},
      {"期初借进商品录入", "goodsinout"}, {"期初借出商品录入", "goodsinout"}, {"型号录入", "systemparam"},
      {"颜色录入", "systemparam"},
  };
  // Only the main table is checked for these kinds.
  for (const auto& k : kinds) EXPECT_EQ(tableOf(QString::fromUtf8(k.kind), "主表名"), k.table) << k.kind;

  // Every table a layout names exists in the account set, and no kind has two table rows of one group.
  const QStringList tables = tablesOf(set);
  for (const db::Row& r : w.query("SELECT DISTINCT etname FROM writeset WHERE setname IN ('主表名', '细表名')"))
    EXPECT_TRUE(tables.contains(r.text("etname"))) << r.text("etname").toStdString();
  // The groups are counted per kind and setname: one 主表名 row and one 细表名 row for the same kind is
  // normal, two of either is not.
  EXPECT_FALSE(w.queryOne("SELECT wname FROM writeset WHERE setname IN ('主表名', '细表名') "
                          "GROUP BY wname, setname HAVING count(*) > 1"));
  // Shipped rows carry empty texts, not NULL, so that comparisons like cfname<>'' behave.
  EXPECT_EQ(w.scalar("SELECT count(*) FROM writeset WHERE cfname IS NULL OR ifw IS NULL OR ord IS NULL").toInt(), 0);
}

TEST(RootGenerator, RunningTwiceChangesNothing) {
  testsupport::TempDir dir;
  rootgen::ensureRoot(dir.path());
  const QString setPath = dataFile(dir.path(), "darevar.gdb");
  {
    // Work done in the default set must survive a later run.
    db::Connection c(setPath);
    c.exec("INSERT INTO customer (id, name) VALUES (1, '顾客甲')");
  }
  // Maps each file path to its hash. Comparing the two maps finds added and removed files as well
  // as changed ones, and the order in which the iterator returns them doesn't matter. The
  // connection above is closed by its block before the hashing begins.
  QHash<QString, QByteArray> before;
  QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    before.insert(f, fileHash(f));
  }
  // An empty list is how ensureRoot says that nothing had to be made.
  EXPECT_EQ(rootgen::ensureRoot(dir.path()), QStringList());
  QHash<QString, QByteArray> after;
  QDirIterator again(dir.path(), QDir::Files, QDirIterator::Subdirectories);
  while (again.hasNext()) {
    const QString f = again.next();
    after.insert(f, fileHash(f));
  }
  EXPECT_EQ(before, after);
  // Equal hashes show only that nothing moved between the two runs; reading the row back shows
  // that the insert had really reached the file.
  db::Connection c(setPath, db::OpenMode::ReadOnly);
  EXPECT_EQ(c.scalar("SELECT name FROM customer WHERE id = 1").toString(), "顾客甲");
}

// An installation's tables from before the postcode and the list columns shipped: what its windows
// need is added where a layout lacks it, and no row it holds changes.
TEST(RootGenerator, AnOlderInstallationGainsThePostcodeAndListColumnsAndKeepsItsRows) {
  testsupport::TempDir dir;
  rootgen::ensureRoot(dir.path());
  const QString writeset = dataFile(dir.path(), "writeset.db"), readset = dataFile(dir.path(), "readset.db"),
                printset = dataFile(dir.path(), "printset.db");
  {
    // The three connections live in a block of their own, so they are closed before the upgrade
    // opens the same files.
    db::Connection w(writeset);
    w.exec("DELETE FROM writeset WHERE cfname = '邮编'");
    // A shop's own custom field captioned 邮编 stays the one used.
    w.exec("INSERT INTO writeset (wname, setname, ord, cfname, efname, idstring, ifw) VALUES ('供货商录入', '主表字段', 40, '邮编', 'ABC300', 'ABC300', 'true')");
    w.exec("UPDATE writeset SET width = 333 WHERE wname = '零售客户录入' AND cfname = '通信地址'");  // the shop's choice
    db::Connection r(readset);
    r.exec("DELETE FROM readset WHERE cfname = '邮编'");
    db::Connection p(printset);
    // Both lists are emptied, but only the one of 零售客户打印 gets a row back below. That leaves one
    // layout with no list at all and one with a list of a single row.
    p.exec("DELETE FROM printset WHERE pname IN ('镜架打印', '零售客户打印') AND setname = '表格'");
    // A list printed before keeps the rows its print made.
    p.exec("INSERT INTO printset (pname, setname, ord, cfname, efname, ifp, width, idstring) VALUES ('零售客户打印', '表格', 1, '全名', 'AB2', 'true', 99, '全名')");
  }
  // Hides the file-wide dump for this test. It reads a single table by rowid, so rows the upgrade
  // adds come last and the older rows can be compared as a prefix.
  auto dump = [](const QString& file, const QString& table) {
    db::Connection c(file, db::OpenMode::ReadOnly);
    QStringList rows;
    for (const db::Row& r : c.query("SELECT * FROM " + table + " ORDER BY rowid")) {
      QStringList cells;
      for (int i = 0; i < r.size(); ++i) cells << db::valueText(r.at(i));
      rows << cells.join('\t');
    }
    return rows;
  };
  // Taken after the older state has been set up and before the upgrade, so it includes the shop's
  // own field, width and printed list.
  const QStringList writesetBefore = dump(writeset, "writeset"), readsetBefore = dump(readset, "readset"),
                    printsetBefore = dump(printset, "printset");

  const QStringList changed = rootgen::upgradeLocalTables(dataFile(dir.path(), ""));
  // Two names are absent on purpose: 供货商录入 already has a field captioned 邮编, and 零售客户打印 already
  // has a list row. The comparison also fixes the order of the entries: writeset, readset,
  // printset.
  EXPECT_EQ(changed, (QStringList{"writeset [零售客户录入]: 邮编", "writeset [批发客户录入]: 邮编", "readset [往来客商自定义查询]: 邮编",
                                  "readset [回访客户查询]: 邮编", "printset [镜架打印]: 表格"}));
  // Every row held before is there unchanged, the new ones after it.
  const QStringList writesetAfter = dump(writeset, "writeset"), readsetAfter = dump(readset, "readset"),
                    printsetAfter = dump(printset, "printset");
  // The first rows, as many as there were before, must be equal in each cell. This also covers the
  // width 333 set above.
  EXPECT_EQ(writesetAfter.mid(0, writesetBefore.size()), writesetBefore);
  // Two fields are added, for retail and wholesale customers; the supplier's is the shop's own and
  // was counted before.
  EXPECT_EQ(writesetAfter.size(), writesetBefore.size() + 2);
  EXPECT_EQ(readsetAfter.mid(0, readsetBefore.size()), readsetBefore);
  EXPECT_EQ(readsetAfter.size(), readsetBefore.size() + 2);
  EXPECT_EQ(printsetAfter.mid(0, printsetBefore.size()), printsetBefore);

  db::Connection w(writeset, db::OpenMode::ReadOnly);
  // ABC300 in the last case shows that the shop's field was neither replaced nor joined by a
  // shipped one; the other two must have the shipped yb.
  struct Case {
    const char* kind;
    const char* efname;
    const char* ifw;
  } kinds[] = {{"零售客户录入", "yb", "false"}, {"批发客户录入", "yb", "false"}, {"供货商录入", "ABC300", "true"}};
  for (const Case& c : kinds) {
    SCOPED_TRACE(c.kind);
    const auto rows = w.query("SELECT * FROM writeset WHERE wname = ? AND cfname = '邮编'", {QString::fromUtf8(c.kind)});
    // A second 邮编 row would mean that the upgrade had added one beside an existing field. ASSERT
    // keeps rows[0] from being read when there is none.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("efname"), c.efname);
    EXPECT_EQ(rows[0].text("ifw"), c.ifw);
    EXPECT_EQ(rows[0].text("ifcanw"), "");
    // The postcode must have the highest ord among the kind's main fields, so an added one stands
    // at the end. For 供货商录入 that highest value is the 40 inserted above.
    EXPECT_EQ(rows[0].integer("ord"),
              w.scalar("SELECT max(ord) FROM writeset WHERE wname = ? AND setname = '主表字段'", {QString::fromUtf8(c.kind)}).toLongLong());
  }
  db::Connection r(readset, db::OpenMode::ReadOnly);
  const auto result = r.queryOne("SELECT * FROM readset WHERE rname = '回访客户查询' AND cfname = '邮编'");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->text("efname"), "yb");
  EXPECT_EQ(result->text("ifr"), "false");
  db::Connection p(printset, db::OpenMode::ReadOnly);
  // All 32 rows come from the upgrade, since the list was emptied above. The next check is the
  // opposite case: a list with one row stays at one and isn't filled up.
  EXPECT_EQ(p.scalar("SELECT count(*) FROM printset WHERE pname = '镜架打印' AND setname = '表格'").toInt(), 32);
  EXPECT_EQ(p.scalar("SELECT count(*) FROM printset WHERE pname = '零售客户打印' AND setname = '表格'").toInt(), 1);

  // Done once: a second run finds nothing to add and leaves the files as they are.
  const QByteArray hash = fileHash(writeset);
  EXPECT_EQ(rootgen::upgradeLocalTables(dataFile(dir.path(), "")), QStringList());
  // Equal bytes, not just equal rows: the second run must not rewrite the file.
  EXPECT_EQ(fileHash(writeset), hash);
}

// Rows an earlier build shipped and this one ships changed: a row still as it was shipped takes the
// change, a row the shop changed stays its own, and a second run changes nothing.
TEST(RootGenerator, AnOlderInstallationTakesChangedShippedRowsItHasNotChanged) {
  testsupport::TempDir dir;
  rootgen::ensureRoot(dir.path());
  const QString writeset = dataFile(dir.path(), "writeset.db"), readset = dataFile(dir.path(), "readset.db");
  {
    // As the earlier build shipped them; the revisit query's telephone the shop's own choice.
    db::Connection w(writeset);
    // Puts back the three values of the earlier build together; the upgrade is expected to replace
    // all of them, as the first case below checks.
    w.exec("UPDATE writeset SET wobject = 'dbedit', slist = '', width = 70 WHERE wname = '零售客户录入' AND idstring = 'hyjb'");
    db::Connection r(readset);
    r.exec("UPDATE readset SET efname = 'customer.lxphone' WHERE rname = '往来客商自定义查询' AND idstring = 'lxphone'");
    // The value bp is neither the earlier shipped one nor the new one, so the row counts as
    // changed by the shop. It has the same idstring as the row above in another query, which shows
    // that the decision is made per query.
    r.exec("UPDATE readset SET efname = 'bp' WHERE rname = '回访客户查询' AND idstring = 'lxphone'");
  }
  const QString levels = "，一级会员，二级会员，三级会员，四级会员，五级会员，六级会员，七级会员";
  // The revisit query is missing from the list because its row was left alone.
  EXPECT_EQ(rootgen::upgradeLocalTables(dataFile(dir.path(), "")),
            (QStringList{"writeset [零售客户录入]: hyjb", "readset [往来客商自定义查询]: lxphone"}));
  // Each statement returns one text. SQLite's || turns the width into text, so 80 appears as "80",
  // and a NULL in any part would make the whole result NULL and fail. In the new telephone
  // expression nullif turns an empty lxphone into NULL, and coalesce then takes bp.
  struct Case {
    const char* file;
    const char* sql;
    QString expected;
  } cases[] = {
      {"writeset.db", "SELECT wobject || '|' || slist || '|' || width FROM writeset WHERE wname = '零售客户录入' AND idstring = 'hyjb'",
       "dbcombobox|" + levels + "|80"},
      {"readset.db", "SELECT efname FROM readset WHERE rname = '往来客商自定义查询' AND idstring = 'lxphone'",
       "coalesce(nullif(customer.lxphone,''),customer.bp) as lxphone"},
      {"readset.db", "SELECT efname FROM readset WHERE rname = '回访客户查询' AND idstring = 'lxphone'", "bp"},
  };
  for (const Case& c : cases) {
    db::Connection file(dataFile(dir.path(), c.file), db::OpenMode::ReadOnly);
    EXPECT_EQ(db::valueText(file.scalar(c.sql)), c.expected) << c.sql;
  }
  // The second run has to leave the shop's own row alone too, so the file that holds it is the one
  // hashed.
  const QByteArray hash = fileHash(readset);
  EXPECT_EQ(rootgen::upgradeLocalTables(dataFile(dir.path(), "")), QStringList());
  EXPECT_EQ(fileHash(readset), hash);
}

TEST(RootGenerator, MissingPiecesAreMadeAgainAlone) {
  testsupport::TempDir dir;
  rootgen::ensureRoot(dir.path());
  const QString writeset = dataFile(dir.path(), "writeset.db");
  // Taken before anything is removed; it stands for the files that the second run must leave
  // alone.
  const QByteArray systemsetHash = fileHash(dataFile(dir.path(), "systemset.db"));
  ASSERT_TRUE(QFile::remove(writeset));
  // A folder is removed as well as a file, since ensureRoot has to restore and report both kinds.
  ASSERT_TRUE(QDir(QDir(dir.path()).filePath("peizhi")).removeRecursively());
  const QStringList created = rootgen::ensureRoot(dir.path());
  // Compared as sets, so the order in which the pieces are made again is left open.
  EXPECT_EQ(QSet<QString>(created.begin(), created.end()),
            (QSet<QString>{writeset, QDir(dir.path()).filePath("peizhi")}));
  // The hash shows that the file was not rebuilt; a dump would be equal even after a rebuild with
  // the same rows.
  EXPECT_EQ(fileHash(dataFile(dir.path(), "systemset.db")), systemsetHash);
}

// Two separate builds must give the same data, so nothing in it may depend on the folder, the file
// name or the moment of building. Contents are compared here, not bytes.
TEST(RootGenerator, ServerAndClientCopiesAgree) {
  testsupport::TempDir server, client;
  rootgen::buildLocalTables(server.path());
  rootgen::buildLocalTables(client.path());
  for (const QString& name : rootgen::localTableNames()) {
    const QStringList a = dump(server.file(name + ".db"));
    // Two empty dumps would be equal and prove nothing, so an empty one fails by itself.
    EXPECT_FALSE(a.isEmpty());
    EXPECT_EQ(a, dump(client.file(name + ".db"))) << name.toStdString();
  }
  rootgen::buildTemplate(server.file("a.gdb"));
  rootgen::buildTemplate(client.file("b.gdb"));
  EXPECT_EQ(dump(server.file("a.gdb")), dump(client.file("b.gdb")));
}

TEST(RootGenerator, RebuildingReplacesAnOldFile) {
  testsupport::TempDir dir;
  // The build functions write straight into the folder they are given, without the data subfolder
  // that ensureRoot uses; hence dir.file here and not dataFile.
  rootgen::buildLocalTable(dir.path(), "writeset");
  const QStringList fresh = dump(dir.file("writeset.db"));
  {
    db::Connection c(dir.file("writeset.db"));
    c.exec("DELETE FROM writeset");
  }
  // Unlike ensureRoot, which keeps a file that exists, this call has to replace it: the emptied
  // table must come back with its shipped rows.
  rootgen::buildLocalTables(dir.path());
  EXPECT_EQ(dump(dir.file("writeset.db")), fresh);
  // A name that is no local table is refused with an exception.
  EXPECT_THROW(rootgen::buildLocalTable(dir.path(), "nosuchtable"), rootgen::Error);
}

// The library carries exactly the sources checked in under data/.
TEST(RootGenerator, EmbeddedSourcesMatchTheSourceTree) {
  const QDir data(QDir(testsupport::sourceDir()).filePath("data"));
  // Paths are collected relative to data/, such as "schema/...", because that is the form in which
  // sourceFiles() returns them and sourceText() takes them.
  QStringList onDisk;
  for (const QString& sub : QStringList{"schema", "template", "local"}) {
    QDirIterator it(data.filePath(sub), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) onDisk.append(data.relativeFilePath(it.next()));
  }
  // The iterator promises no order, so the list is sorted; sourceFiles() must return its names in
  // the same order for the lists to be equal.
  onDisk.sort();
  EXPECT_EQ(rootgen::sourceFiles(), onDisk);
  for (const QString& f : onDisk) {
    QFile file(data.filePath(f));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Catches a source that was edited without the library being built again. Both sides are
    // compared as text decoded from UTF-8.
    EXPECT_EQ(rootgen::sourceText(f), QString::fromUtf8(file.readAll())) << f.toStdString();
  }
  // Row folders under local/ name local tables only; anything else would be silently ignored.
  for (const QString& entry : QDir(data.filePath("local")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    EXPECT_TRUE(rootgen::localTableNames().contains(QFileInfo(entry).completeBaseName())) << entry.toStdString();
}

TEST(RootGenerator, MkrootMakesARoot) {
  testsupport::TempDir dir;
  // This folder doesn't exist yet, so the program has to create the root itself and not just fill
  // it.
  const QString root = QDir(dir.path()).filePath("shop");
  QProcess p;
  p.start(MKROOT_BINARY, {"--root", root});
  // Waits up to 30 seconds. ASSERT ends the test on a timeout or a failed start, because the exit
  // code means nothing before the process has finished.
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(QFileInfo::exists(dataFile(root, "darevar.gdb")));
  EXPECT_TRUE(QFileInfo::exists(dataFile(root, "writeset.db")));
  // A second run on a finished root must succeed too, and report nothing as created.
  p.start(MKROOT_BINARY, {"--root", root});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_FALSE(QString::fromUtf8(p.readAllStandardOutput()).contains("created"));
}

}  // namespace
