// The road of the exchange through the real windows, two sites with servers of their own: the head
// office exports, a branch imports, logs in with a head-office password, posts a sale of head-office
// goods and exports; the head office imports and posts that sale; a second import at the branch
// changes nothing; the books hold at both sites.
#include "exchangefixture.h"

#include "client/exchange/importwindows.h"
#include "client/exchange/tfdcalldata.h"
#include "client/exchange/tffdtozb.h"
#include "common/settings.h"
#include "server/demo/tests/demoshopcache.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QCheckBox>
#include <QRadioButton>

namespace {

using namespace exchangetest;

const QString kManager = "店长";
const QString kManagerPassword = "zb-2024";

class RoadTest : public ExchangeTest {
 protected:
  Site branch;

  void SetUp() override {
    ExchangeTest::SetUp();
    posting::registerMethods();
    demotest::makeSmallShop(root.path(), 7);
    // Exports refuse while a document waits for posting; the demo's drafts go.
    accountSetExec("DELETE FROM detailcheck WHERE checkid IN (SELECT id FROM maincheck WHERE ifcheck = 'false')");
    accountSetExec("DELETE FROM maincheck WHERE ifcheck = 'false'");
    startServer();
    branch.start();
  }

  transport::ClientConnection& connection() { return module->SocketConnection1; }
  QString call(const QString& method, const QStringList& args) { return connection().call(method, args).value_or("false"); }
  // A retail sale of one goods row from store to customer, numbered, stored and posted.
  QString postSale(const QString& number, const QString& store, const QString& goods, const QString& customer) {
    const QString head = common::BuildRecordText({{"djtype", "零售单"},
                                                  {"number", number},
                                                  {"rq", kDate},
                                                  {"ifcheck", "false"},
                                                  {"ifrollback", "false"},
                                                  {"chstoreid", store},
                                                  {"customerid", customer},
                                                  {"cjmoney", "100.00"},
                                                  {"sfmoney", "100.00"}});
    const QString lines = common::BuildRecordListText({common::BuildRecordText(
        {{"goodsid", goods}, {"number", "1"}, {"price", "100.00"}, {"zk", "1"}, {"je", "100.00"}, {"jf", "0"}})});
    const QString id = call("writecheckinfo", {"零售单录入", "添加", "0", head, lines, "false", "false"});
    EXPECT_NE(id, "false") << number.toStdString();
    return postDocument(id);
  }
  QString postDocument(const QString& id) { return call("shcheck", {"零售单", id, "审核", "yes"}); }
  // A store, a goods row it stocks and a retail customer of the books in dataDir.
  static QStringList saleParties(const QString& dataDir) {
    return {scalarIn(dataDir, "SELECT storeid FROM storegoods WHERE kcnumber >= 2 ORDER BY id LIMIT 1"),
            scalarIn(dataDir, "SELECT goodsid FROM storegoods WHERE kcnumber >= 2 ORDER BY id LIMIT 1"),
            scalarIn(dataDir, "SELECT id FROM customer WHERE class LIKE '/零售客户%' ORDER BY id LIMIT 1")};
  }
  // What an import may change at the branch, row by row.
  static QStringList books(const QString& dataDir) {
    QStringList out;
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    for (const char* table : {"customer", "customerbl", "goods", "storegoods", "store", "employee", "subject", "userinfo",
                              "userright", "maincheck", "detailcheck", "t_blob"}) {
      const QString order = QString(table) == "t_blob" ? "f_name" : "id";
      for (const db::Row& r : c.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order))) {
        QStringList values;
        for (const QVariant& v : r.values()) values << db::valueText(v);
        out << QString(table) + ": " + values.join('|');
      }
    }
    return out;
  }
  static QStringList ledger(const QString& dataDir) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    return posting::ledger::CheckLedger(c);
  }
  void importAt(exchange::ImportWindow& w, const QString& package, const QString& success) {
    messages->clear();
    w.show();
    openPackage(package);
    w.SpeedButton4->click();
    ASSERT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), QStringList{success});
  }
};

TEST_F(RoadTest, HeadOfficeAndBranchExchangeThroughTheWindows) {
  // The head office: a manager with every right and a password, and one sale of its own that
  // travels as the new documents.
  logIn("超级用户");
  ASSERT_EQ(call("writeuserinfo", {"添加", "D1|" + kManager}), "true");
  const QString managerId = scalar("SELECT id FROM userinfo WHERE name = ?", {kManager});
  QStringList rights;
  {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    for (const db::Row& r : c.query("SELECT DISTINCT name FROM rightinfo")) rights << r.text("name") + "=true";
  }
  ASSERT_EQ(call("userright", {managerId, rights.join('|'), "", ""}), "true");
  logIn(kManager);
  QCborMap change;
  change.insert(QStringLiteral("old"), QString());
  change.insert(QStringLiteral("new"), kManagerPassword);
  connection().request("changepassword", change);
  logIn("超级用户");
  const QStringList head = saleParties(dataDir);
  ASSERT_EQ(postSale("HO-1", head[0], head[1], head[2]), "true");
  {
    // The last export ended just before this sale: it alone travels as the new documents.
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(c);
    c.exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, '导出公司数据', '最后一张业务单据的标识', ?)",
           {common::NextId(c, "systemset"), scalar("SELECT id FROM maincheck WHERE number = 'HO-1'")});
    t.commit();
  }

  const QString headPackage = path(scratch.path(), "总部.bck");
  {
    TFdcalldata w;
    w.show();
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{w.CheckBox1, w.RadioButton1, w.CheckBox2, w.RadioButton3, w.CheckBox3,
                                                                     w.RadioButton5, w.CheckBox4, w.RadioButton7, w.CheckBox5, w.CheckBox6,
                                                                     w.RadioButton12, w.RadioButton9})
      b->setChecked(true);
    saveArchive(headPackage);
    w.SpeedButton4->click();
    ASSERT_TRUE(script.done()) << messages->texts().join(' ').toStdString();
    ASSERT_EQ(messages->texts(), QStringList{"数据导出完成。"});
  }

  // The branch takes everything in; its books hold the head office's goods, stock and the sale.
  logInAt(branch, "超级用户");
  {
    TFdralldata w;
    importAt(w, headPackage, "总部的数据已完全导入系统。");
  }
  EXPECT_TRUE(QFileInfo::exists(headPackage));
  EXPECT_EQ(filesIn(branch.folder("intemp")), QStringList{});
  for (const char* table : {"goods", "store", "employee", "subject"})
    EXPECT_EQ(scalarIn(branch.dataDir(), QString("SELECT count(*) FROM ") + table), scalar(QString("SELECT count(*) FROM ") + table)) << table;
  // Customers are merged by number: one branch row per head-office number.
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM customer"), scalar("SELECT count(DISTINCT number) FROM customer"));
  const QString importedSale = scalarIn(branch.dataDir(), "SELECT id FROM maincheck WHERE number = 'HO-1' AND ifcheck = 'false'");
  ASSERT_FALSE(importedSale.isEmpty());

  // The manager logs in at the branch with the head office's password, posts the imported sale
  // and one of the branch's own of head-office goods.
  ASSERT_NO_THROW(logInAt(branch, kManager, kManagerPassword));
  EXPECT_THROW(logInAt(branch, kManager, "wrong"), std::exception);
  logInAt(branch, kManager, kManagerPassword);
  EXPECT_EQ(postDocument(importedSale), "true");
  const QStringList parties = saleParties(branch.dataDir());
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM goods WHERE id = ?", {parties[1]}), "1");
  ASSERT_EQ(postSale("FD-1", parties[0], parties[1], parties[2]), "true");
  ASSERT_EQ(call("writeinfo", {"系统配置信息录入", "", "分店导出数据到总部|本分店标识|" + parties[0]}), "true");

  const QString branchPackage = path(scratch.path(), "分店.bck");
  {
    TFfdtozb w;
    w.show();
    ASSERT_FALSE(w.Edit3->text().isEmpty());
    w.RadioButton2->setChecked(true);
    w.CheckBox1->setChecked(true);
    w.RadioButton4->setChecked(true);
    saveArchive(branchPackage);
    messages->clear();
    w.SpeedButton4->click();
    ASSERT_TRUE(script.done()) << messages->texts().join(' ').toStdString();
    ASSERT_EQ(messages->texts(), QStringList{"数据导出完成。"});
  }

  // The head office takes the branch package in: the branch's sale arrives unposted, its own sale
  // is not doubled; it posts the branch's sale. The branch package is gone.
  logIn("超级用户");
  {
    TFgetfddata w;
    importAt(w, branchPackage, "分店的数据已完全导入系统。");
  }
  EXPECT_FALSE(QFileInfo::exists(branchPackage));
  EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = 'HO-1'"), "1");
  const QString arrived = scalar("SELECT id FROM maincheck WHERE number = 'FD-1' AND ifcheck = 'false'");
  ASSERT_FALSE(arrived.isEmpty());
  EXPECT_EQ(postDocument(arrived), "true");
  EXPECT_EQ(scalar("SELECT ifcheck FROM maincheck WHERE id = ?", {arrived}), "true");

  // The head-office package again at the branch: nothing changes.
  logInAt(branch, "超级用户");
  const QStringList before = books(branch.dataDir());
  {
    TFdralldata w;
    importAt(w, headPackage, "总部的数据已完全导入系统。");
  }
  EXPECT_EQ(books(branch.dataDir()), before);

  EXPECT_EQ(ledger(dataDir), QStringList{});
  EXPECT_EQ(ledger(branch.dataDir()), QStringList{});
}

}  // namespace
