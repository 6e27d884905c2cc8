// The road of the exchange through the real windows, two sites with servers of their own: the head
// office exports, a branch imports, logs in with a head-office password, posts a sale of head-office
// goods and exports; the head office imports and posts that sale; a second import at the branch
// changes nothing; the books hold at both sites.
#include "exchangefixture.h"

#include "client/exchange/exportrun.h"
#include "client/exchange/importwindows.h"
#include "client/exchange/tfdcalldata.h"
#include "client/exchange/tffdtozb.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "common/autonumbers.h"
#include "common/settings.h"
#include "server/demo/tests/demoshopcache.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QRadioButton>

namespace {

using namespace exchangetest;

const QString kManager = "店长";
const QString kManagerPassword = "zb-2024";

class RoadTest : public ExchangeTest {
 protected:
  Site branch;

  // A branch exports all its documents into package through 分店导出数据到总部, as the clerk clicks it;
  // the messages it showed.
  QStringList exportBranchDocuments(const QString& package) {
    TFfdtozb w;
    w.show();
    w.RadioButton2->setChecked(true);
    w.CheckBox1->setChecked(true);
    w.RadioButton4->setChecked(true);
    saveArchive(package);
    messages->clear();
    w.SpeedButton4->click();
    EXPECT_TRUE(script.done()) << messages->texts().join(' ').toStdString();
    return messages->texts();
  }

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
  // A retail sale of one goods row from store to customer, numbered (an empty number: the site's
  // next), stored and posted; the line earns the points given.
  QString postSale(const QString& number, const QString& store, const QString& goods, const QString& customer,
                   const QString& date = kDate, const QString& points = "0") {
    const QString head = common::BuildRecordText({{"djtype", "零售单"},
                                                  {"number", number},
                                                  {"rq", date},
                                                  {"ifcheck", "false"},
                                                  {"ifrollback", "false"},
                                                  {"chstoreid", store},
                                                  {"customerid", customer},
                                                  {"cjmoney", "100.00"},
                                                  {"sfmoney", "100.00"}});
    const QString lines = common::BuildRecordListText({common::BuildRecordText(
        {{"goodsid", goods}, {"number", "1"}, {"price", "100.00"}, {"zk", "1"}, {"je", "100.00"}, {"jf", points}})});
    const QString id = call("writecheckinfo", {"零售单录入", "添加", "0", head, lines, number.isEmpty() ? "true" : "false", "false"});
    EXPECT_NE(id, "false") << number.toStdString();
    return postDocument(id);
  }
  QString postDocument(const QString& id, const QString& type = "零售单") { return call("shcheck", {type, id, "审核", "yes"}); }
  // A purchase of one goods row into store from supplier under the site's next number, stored and posted.
  QString postPurchase(const QString& store, const QString& goods, const QString& supplier, const QString& date) {
    const QString head = common::BuildRecordText({{"djtype", "进货单"}, {"rq", date}, {"ifcheck", "false"}, {"ifrollback", "false"},
                                                  {"jhstoreid", store}, {"customerid", supplier}, {"cjmoney", "50.00"}, {"sfmoney", "0"}});
    const QString lines = common::BuildRecordListText(
        {common::BuildRecordText({{"goodsid", goods}, {"number", "1"}, {"price", "50.00"}, {"je", "50.00"}})});
    const QString id = call("writecheckinfo", {"进货单录入", "添加", "0", head, lines, "true", "false"});
    EXPECT_NE(id, "false");
    return postDocument(id, "进货单");
  }
  // The site numbers its partners and documents under prefixes of its own, as 系统配置 stores them.
  static void numberApart(const QString& dataDir, const QString& prefix) {
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
    db::Transaction t(c);
    for (const auto& [kind, tail] : {std::pair{"零售客户", "LS"}, std::pair{"批发客户", "PF"}, std::pair{"供货商", "GY"}, std::pair{"单据", ""}})
      common::WriteSetting(c, "自动编号配置", QString::fromUtf8(kind) + "自动编号前缀", prefix + QString::fromLatin1(tail));
    t.commit();
  }
  // A retail customer added through its entry window; answers its id.
  qint64 addRetailCustomer(const QString& name) {
    TFwbaseinfo::ScreenSize = QSize(1366, 768);
    TFwbaseinfo w;
    w.WriteName = "零售客户录入";
    w.DoType = "添加";
    w.show();
    w.Qbaseinfo.setText("name", name);
    EXPECT_TRUE(w.SaveRecord()) << messages->texts().join(" / ").toStdString();
    TFwbaseinfo::ScreenSize.reset();
    return w.RecordId;
  }
  // The lines of a document as the books hold them: goods, quantity and amount of each, sorted.
  static QStringList linesOf(const QString& dataDir, const QString& number) {
    QStringList out;
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    for (const db::Row& r : c.query("SELECT d.goodsid, d.number, d.je FROM detailcheck d JOIN maincheck m ON m.id = d.checkid "
                                    "WHERE m.number = ? AND m.ifrollback = 'false'",
                                    {number}))
      out << r.text("goodsid") + "/" + r.text("number") + "/" + r.text("je");
    out.sort();
    return out;
  }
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
  // The import through its window; answers the one message it showed.
  QString importThrough(exchange::ImportWindow& w, const QString& package) {
    messages->clear();
    w.show();
    openPackage(package);
    w.SpeedButton4->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(messages->texts().size(), 1) << messages->texts().join(" / ").toStdString();
    return messages->texts().value(0);
  }
  // One checksum per table an import may change.
  static std::map<QString, QByteArray> checksums(const QString& dataDir) {
    std::map<QString, QByteArray> out;
    std::map<QString, QCryptographicHash> hashes;
    for (const QString& row : books(dataDir)) {
      const QString table = row.section(':', 0, 0);
      auto it = hashes.try_emplace(table, QCryptographicHash::Sha256).first;
      it->second.addData(row.toUtf8());
      it->second.addData("\n");
    }
    for (auto& [table, hash] : hashes) out[table] = hash.result().toHex();
    return out;
  }
  // A partner as a clerk knows it: family (first level of its class), code and name.
  static QStringList partners(const QString& dataDir, const QString& where = "1 = 1", const QVariantList& params = {}) {
    QStringList out;
    db::Connection c(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly);
    for (const db::Row& r : c.query("SELECT class, number, name FROM customer c WHERE " + where + " ORDER BY class, number, name", params))
      out << common::CustomerFamily(r.text("class")) + "|" + r.text("number") + "|" + r.text("name");
    return out;
  }
  static QString partnerOf(const QString& dataDir, const QString& document) {
    return partners(dataDir, "id = (SELECT customerid FROM maincheck WHERE number = ?)", {document}).value(0);
  }
  // The head office's export of everything but the users, through its window; its documents all, or
  // those added since the last export.
  void exportHeadOffice(const QString& package, bool newDocuments = false) {
    TFdcalldata w;
    w.show();
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{w.CheckBox1, w.RadioButton1, w.CheckBox2, w.RadioButton3, w.CheckBox3,
                                                                     w.RadioButton5, w.CheckBox4, w.RadioButton7, w.CheckBox6,
                                                                     w.RadioButton12, newDocuments ? w.RadioButton9 : w.RadioButton10})
      b->setChecked(true);
    saveArchive(package);
    messages->clear();
    w.SpeedButton4->click();
    ASSERT_TRUE(script.done()) << messages->texts().join(' ').toStdString();
    ASSERT_EQ(messages->texts(), QStringList{"数据导出完成。"});
  }
  // The branch's export of all customers and of all documents, or of those added since the last one.
  void exportBranch(const QString& package, bool all) {
    TFfdtozb w;
    w.show();
    (all ? w.RadioButton2 : w.RadioButton1)->setChecked(true);
    w.CheckBox1->setChecked(true);
    w.RadioButton4->setChecked(true);
    saveArchive(package);
    messages->clear();
    w.SpeedButton4->click();
    ASSERT_TRUE(script.done()) << messages->texts().join(' ').toStdString();
    ASSERT_EQ(messages->texts(), QStringList{"数据导出完成。"});
  }
  // The head office sends no documents of its own, so that only the branch's come and go; its package
  // opens the branch, which numbers under prefix. Answers a store and a goods row the branch can sell.
  std::pair<QString, QString> openBranchOnItsOwnDocuments(const QString& prefix) {
    logIn("超级用户");
    {
      db::Connection c(QDir(dataDir).filePath("darevar.gdb"));
      db::Transaction t(c);
      c.exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (?, '导出公司数据', '最后一张业务单据的标识', ?)",
             {common::NextId(c, "systemset"), common::NextId(c, "maincheck")});
      t.commit();
    }
    const QString first = path(scratch.path(), "总部1.bck");
    exportHeadOffice(first, true);
    numberApart(branch.dataDir(), prefix);
    logInAt(branch, "超级用户");
    {
      TFdralldata w;
      EXPECT_EQ(importThrough(w, first), "总部的数据已完全导入系统。");
    }
    return {scalarIn(branch.dataDir(), "SELECT storeid FROM storegoods WHERE kcnumber >= 5 ORDER BY id LIMIT 1"),
            scalarIn(branch.dataDir(), "SELECT goodsid FROM storegoods WHERE kcnumber >= 5 ORDER BY id LIMIT 1")};
  }
  // The number the entry window of a kind proposes for a new record.
  static QString proposed(const QString& kind) {
    TFwbaseinfo w;
    w.WriteName = kind;
    w.DoType = "添加";
    w.show();
    return w.Qbaseinfo.text("number");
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
  numberApart(branch.dataDir(), "FD");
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

// A head office (the demo shop) and two new branches, as a chain runs its first week. Each branch
// adds a walk-in customer before it has number prefixes; its first import is refused with nothing
// changed until it chooses prefixes of its own; then it imports, adds a walk-in customer, sells to
// both and to a head-office customer, buys from a head-office supplier, posts and exports on its
// first day, the head office's drafts it cannot post left out. The head office takes both packages:
// every customer as itself, every document on its own customer with its lines; the second branch's
// early walk-in has the first one's code under another name, and is named, never merged. A second
// run adds nothing.
TEST_F(RoadTest, TwoBranchesKeepTheirCustomersAndDocumentsApart) {
  Site second;
  second.start();
  const QString firstDay = "2024-03-10";  // the branches open their books after the head office's sale
  logIn("超级用户");
  const QStringList head = saleParties(dataDir);
  ASSERT_EQ(postSale("", head[0], head[1], head[2]), "true");
  accountSetExec("UPDATE customer SET hyjb = '一级会员' WHERE id = ?", {head[2]});  // a level the head office gave
  const QString headSale = scalar("SELECT number FROM maincheck WHERE id = (SELECT max(id) FROM maincheck)");
  EXPECT_TRUE(headSale.startsWith("ZB")) << headSale.toStdString();
  const QString headPackage = path(scratch.path(), "总部.bck");
  exportHeadOffice(headPackage);

  struct Branch {
    Site* site;
    QString prefix, early, walkIn;
    QString package{};
    QStringList documents{};  // the numbers of its own documents
  };
  std::vector<Branch> branches{{&branch, "B1", "王东门", "东门散客"}, {&second, "B2", "李西街", "西街散客"}};
  for (Branch& b : branches) {
    SCOPED_TRACE(b.prefix.toStdString());
    const QString set = b.site->dataDir();
    session.reset();
    module.reset();
    makeSessionAt(b.site->server->port(), b.site->clientRoot.path(), "超级用户", firstDay);
    const qint64 early = addRetailCustomer(b.early);
    ASSERT_EQ(scalarIn(set, "SELECT number FROM customer WHERE id = ?", {early}), "000001");
    const std::map<QString, QByteArray> before = checksums(set);
    {
      TFdralldata w;
      // Each kind named, with the head office's prefixes to keep clear of.
      EXPECT_EQ(importThrough(w, headPackage),
                "请先在系统配置的自动编号配置中为本店设置零售客户、批发客户、供货商和单据的编号前缀（各店不同，且不同于总部），再导入总部的数据。\n"
                "零售客户的前缀还没有设置（数据包中用的前缀：LS）。\n"
                "批发客户的前缀还没有设置（数据包中用的前缀：PF）。\n"
                "供货商的前缀还没有设置（数据包中用的前缀：GYS）。\n"
                "单据的前缀还没有设置（数据包中用的前缀：ZB）。");
    }
    EXPECT_EQ(checksums(set), before);
    numberApart(set, b.prefix);
    {
      TFdralldata w;
      EXPECT_EQ(importThrough(w, headPackage), "总部的数据已完全导入系统。");
    }
    const qint64 walkIn = addRetailCustomer(b.walkIn);
    EXPECT_TRUE(scalarIn(set, "SELECT number FROM customer WHERE id = ?", {walkIn}).startsWith(b.prefix + "LS"));
    const QStringList parties{scalarIn(set, "SELECT storeid FROM storegoods WHERE kcnumber >= 5 ORDER BY id LIMIT 1"),
                              scalarIn(set, "SELECT goodsid FROM storegoods WHERE kcnumber >= 5 ORDER BY id LIMIT 1")};
    const QString imported = scalarIn(set, "SELECT id FROM customer WHERE number = ? AND class LIKE '/零售客户%'",
                                      {scalar("SELECT number FROM customer WHERE id = ?", {head[2]})});
    const QString supplier = scalarIn(set, "SELECT id FROM customer WHERE class LIKE '/供货商%' ORDER BY id LIMIT 1");
    ASSERT_FALSE(imported.isEmpty());
    ASSERT_FALSE(supplier.isEmpty());
    for (const QString& customer : {QString::number(walkIn), QString::number(early), imported})
      ASSERT_EQ(postSale("", parties[0], parties[1], customer, firstDay), "true");
    // The branch has no member levels of its own (打折配置 travels in no package): the level stays.
    EXPECT_EQ(scalarIn(set, "SELECT hyjb FROM customer WHERE id = ?", {imported}), "一级会员");
    ASSERT_EQ(postPurchase(parties[0], parties[1], supplier, firstDay), "true");
    for (const db::Row& r : db::Connection(QDir(set).filePath("darevar.gdb"), db::OpenMode::ReadOnly)
                                .query("SELECT number FROM maincheck WHERE rq = ? ORDER BY id", {firstDay}))
      b.documents << r.text("number");
    ASSERT_EQ(b.documents.size(), 4);
    for (const QString& number : b.documents) EXPECT_TRUE(number.startsWith(b.prefix)) << number.toStdString();
    // The head office's sale arrived a draft dated before this branch's month: it cannot be posted
    // here, and the export goes on without it, saying so.
    EXPECT_EQ(scalarIn(set, "SELECT ifcheck FROM maincheck WHERE number = ?", {headSale}), "false");
    ASSERT_EQ(call("writeinfo", {"系统配置信息录入", "", "分店导出数据到总部|本分店标识|" + parties[0]}), "true");
    const QString drafts = scalarIn(set, "SELECT count(*) FROM maincheck WHERE ifcheck = 'false' AND djtype NOT LIKE '%订单%' AND djtype NOT LIKE '%模板%'");
    b.package = path(scratch.path(), b.prefix + ".bck");
    EXPECT_EQ(exportBranchDocuments(b.package), QStringList({exchange::neverPostableText(drafts.toLongLong(), firstDay), "数据导出完成。"}));
    EXPECT_EQ(scalarIn(set, "SELECT count(*) FROM maincheck WHERE ifcheck = 'false' AND djtype NOT LIKE '%订单%' AND djtype NOT LIKE '%模板%'"), drafts);
  }

  // The head office takes both packages in, and copies of them once more.
  logIn("超级用户");
  QStringList copies;
  for (const Branch& b : branches) {
    copies << b.package + ".copy.bck";
    ASSERT_TRUE(QFile::copy(b.package, copies.back()));
  }
  // Each walk-in has her own key: two people under one code, the branch's told to take another: the
  // next under its own customer prefix, above the codes of both sides.
  const QString otherName = "/零售客户 000001（分店：李西街；总部：王东门）：请分店在“零售客户信息”→“修改”中把 李西街 的编号 000001 改为 B2LS000003，然后导出。";
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, branches[0].package), "分店的数据已完全导入系统。");
    const QString shown = importThrough(w, branches[1].package);
    EXPECT_TRUE(shown.contains(otherName)) << shown.toStdString();
  }
  // Every customer of either branch as itself, but the second's early walk-in; every document on its
  // own customer with its lines, but the sale to her.
  const QStringList atHead = partners(dataDir);
  for (const Branch& b : branches) {
    SCOPED_TRACE(b.prefix.toStdString());
    for (const QString& p : partners(b.site->dataDir()))
      if (!p.endsWith("|李西街")) {
        EXPECT_TRUE(atHead.contains(p)) << p.toStdString();
      }
    for (const QString& number : b.documents) {
      const QString partner = partnerOf(b.site->dataDir(), number);
      if (partner.endsWith("|李西街")) {
        EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {number}), "0");
        continue;
      }
      EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {number}), "1") << number.toStdString();
      EXPECT_EQ(partnerOf(dataDir, number), partner) << number.toStdString();
      EXPECT_EQ(linesOf(dataDir, number), linesOf(b.site->dataDir(), number)) << number.toStdString();
    }
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM customer WHERE name = '李西街'"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {headSale}), "1");
  const QStringList once = books(dataDir);
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, copies[0]), "分店的数据已完全导入系统。");
    EXPECT_TRUE(importThrough(w, copies[1]).contains(otherName));
  }
  EXPECT_EQ(books(dataDir), once);

  // The second round. The head office posts what the branches brought and exports everything again.
  const QString waiting = "ifcheck = 'false' AND djtype NOT LIKE '%订单%' AND djtype NOT LIKE '%模板%'";
  const auto drafts = [&waiting](const QString& set, const QString& from) {
    std::vector<std::pair<QString, QString>> out;  // id, type
    for (const db::Row& r : db::Connection(QDir(set).filePath("darevar.gdb"), db::OpenMode::ReadOnly)
                                .query("SELECT id, djtype FROM maincheck WHERE " + waiting + " AND rq >= ? ORDER BY id", {from}))
      out.emplace_back(r.text("id"), r.text("djtype"));
    return out;
  };
  for (const auto& [id, type] : drafts(dataDir, "")) ASSERT_EQ(postDocument(id, type), "true") << type.toStdString();
  const QString headPackage2 = path(scratch.path(), "总部2.bck");
  exportHeadOffice(headPackage2);

  // Each branch takes it in (the second its walk-in's code held by another person, named), sells to
  // the other branch's walk-in, is refused at export with the other site's documents named, posts
  // (the first) or deletes (the second) them, and exports.
  const QString fromElsewhere = "（从别的店的数据包导入）";
  for (size_t i = 0; i < branches.size(); ++i) {
    Branch& b = branches[i];
    const Branch& other = branches[1 - i];
    SCOPED_TRACE(b.prefix.toStdString() + " second round");
    const QString set = b.site->dataDir();
    session.reset();
    module.reset();
    makeSessionAt(b.site->server->port(), b.site->clientRoot.path(), "超级用户", firstDay);
    {
      TFdralldata w;
      const QString shown = importThrough(w, headPackage2);
      if (i == 0)
        EXPECT_EQ(shown, "总部的数据已完全导入系统。");
      else
        EXPECT_TRUE(shown.contains("/零售客户 000001（本店：" + b.early + "；总部：" + branches[0].early + "）：请在本店的“零售客户信息”→“修改”中把 " +
                                   b.early + " 的编号 000001 改为 B2LS000003，再导入一次这个数据包，然后导出这些客户的单据："))
            << shown.toStdString();
    }
    const QString otherWalkIn = scalarIn(set, "SELECT id FROM customer WHERE name = ?", {other.walkIn});
    ASSERT_FALSE(otherWalkIn.isEmpty());
    const QStringList parties{scalarIn(set, "SELECT storeid FROM storegoods WHERE kcnumber >= 5 ORDER BY id LIMIT 1"),
                              scalarIn(set, "SELECT goodsid FROM storegoods WHERE kcnumber >= 5 ORDER BY id LIMIT 1")};
    ASSERT_EQ(postSale("", parties[0], parties[1], otherWalkIn, firstDay), "true");
    b.documents << scalarIn(set, "SELECT number FROM maincheck WHERE id = (SELECT max(id) FROM maincheck)");

    const std::vector<std::pair<QString, QString>> foreign = drafts(set, firstDay);
    ASSERT_FALSE(foreign.empty());
    {
      TFfdtozb w;
      w.show();
      w.RadioButton2->setChecked(true);
      messages->clear();
      w.SpeedButton4->click();
      ASSERT_TRUE(script.done());
      ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(" / ").toStdString();
      const QStringList lines = messages->texts().front().split('\n');
      EXPECT_EQ(lines.value(0), "还有些单据没有审核，请审核所有单据后再进行数据导出。");
      EXPECT_EQ(lines.value(1), QStringLiteral("未审核的单据（共 %1 张）：").arg(foreign.size()));
      for (const auto& [id, type] : foreign) {
        const QString number = scalarIn(set, "SELECT number FROM maincheck WHERE id = ?", {id});
        EXPECT_TRUE(number.startsWith(other.prefix)) << number.toStdString();
        const QString line = type + " " + number + " " + firstDay + " ";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(line) && l.endsWith(fromElsewhere); }))
            << line.toStdString() << "\n" << lines.join('\n').toStdString();
      }
    }
    for (const auto& [id, type] : foreign) {
      if (i == 0)
        ASSERT_EQ(postDocument(id, type), "true") << type.toStdString();
      else
        ASSERT_NE(call("writecheckinfo", {"", "删除", id, "", "", "", ""}), "false");
    }
    EXPECT_TRUE(drafts(set, firstDay).empty());
    const qint64 left = scalarIn(set, "SELECT count(*) FROM maincheck WHERE " + waiting).toLongLong();
    b.package = path(scratch.path(), b.prefix + "-2.bck");
    EXPECT_EQ(exportBranchDocuments(b.package), QStringList({exchange::neverPostableText(left, firstDay), "数据导出完成。"}));
  }

  // The head office takes both in: the second branch is told that its 000001 is another person and
  // how to recode her. Every customer once, every document on its own customer with its lines.
  logIn("超级用户");
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, branches[0].package), "分店的数据已完全导入系统。");
    const QString shown = importThrough(w, branches[1].package);
    EXPECT_TRUE(shown.contains(otherName)) << shown.toStdString();
    EXPECT_TRUE(shown.contains("同一编号下是两个不同的客户（各自有自己的客户标识）")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("名称改成一致，再导入")) << shown.toStdString();
  }
  QStringList codes;
  for (const QString& p : partners(dataDir)) codes << p.section('|', 0, 1);
  EXPECT_EQ(codes.size(), QSet<QString>(codes.begin(), codes.end()).size()) << codes.join(' ').toStdString();
  const QStringList atHead2 = partners(dataDir);
  for (const Branch& b : branches) {
    SCOPED_TRACE(b.prefix.toStdString() + " second round at the head office");
    for (const QString& p : partners(b.site->dataDir()))
      if (!p.endsWith("|李西街")) {
        EXPECT_TRUE(atHead2.contains(p)) << p.toStdString();
      }
    for (const QString& number : b.documents) {
      const QString partner = partnerOf(b.site->dataDir(), number);
      if (partner.endsWith("|李西街")) continue;
      EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {number}), "1") << number.toStdString();
      EXPECT_EQ(partnerOf(dataDir, number), partner) << number.toStdString();
      EXPECT_EQ(linesOf(dataDir, number), linesOf(b.site->dataDir(), number)) << number.toStdString();
    }
  }

  EXPECT_EQ(ledger(dataDir), QStringList{});
  for (const Branch& b : branches) EXPECT_EQ(ledger(b.site->dataDir()), QStringList{});
}

// A chain's second week. 西街 sells twice to a customer of its own and exports; the head office
// imports and posts both. 西街 runs 客户清理, which removes her (her balance is 0) while her sales stay;
// the head office's next package brings her back under a new id, with her sales here, and 西街's own
// sales back as the same documents. 西街 sells to her again and makes a 新增 export, which sends its last sale again without
// her. The head office takes it whole: each sale once, and stock, 消费金额, 积分, 会员级别 and 购买次数
// moved by each sale once. The branch agrees on stock, level and purchases; its 消费金额 and 积分 count
// only the sale made after 客户清理 removed her.
TEST_F(RoadTest, AfterCustomerCleanUpABranchsSalesAreCountedOnce) {
  const auto [store, goods] = openBranchOnItsOwnDocuments("XM");
  const QString stockRow = "SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?";
  const double branchStock = scalarIn(branch.dataDir(), stockRow, {store, goods}).toDouble();
  const double headStock = scalar(stockRow, {store, goods}).toDouble();
  const qint64 huang = addRetailCustomer("黄斌凤");
  const QString code = scalarIn(branch.dataDir(), "SELECT number FROM customer WHERE id = ?", {huang});
  const QString points = "10";  // each sale's line
  for (int i = 0; i < 2; ++i) ASSERT_EQ(postSale("", store, goods, QString::number(huang), kDate, points), "true");
  ASSERT_EQ(call("writeinfo", {"系统配置信息录入", "", "分店导出数据到总部|本分店标识|" + store}), "true");
  const QString sales = path(scratch.path(), "西街1.bck");
  exportBranch(sales, false);

  // Her figures as a site holds them: 消费金额, 积分, 会员级别, 购买次数.
  const auto figures = [&code](const QString& set) {
    return scalarIn(set, "SELECT xfmoney || '/' || jf || '/' || ifnull(hyjb, '') || '/' || gmcs FROM customer WHERE number = ? AND name = '黄斌凤'", {code});
  };
  const auto opening = [&code](const QString& set) {
    return scalarIn(set, "SELECT qcxfmoney || '/' || qcjf FROM customer WHERE number = ? AND name = '黄斌凤'", {code});
  };
  const QString waiting = "SELECT id FROM maincheck WHERE ifcheck = 'false' AND number LIKE 'XM%' ORDER BY id";
  const auto postArrived = [&] {
    for (const db::Row& r : db::Connection(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly).query(waiting))
      ASSERT_EQ(postDocument(r.text("id")), "true");
  };
  logIn("超级用户");
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, sales), "分店的数据已完全导入系统。");
  }
  postArrived();
  const QString twoSales = figures(branch.dataDir());
  EXPECT_EQ(figures(dataDir), twoSales);
  EXPECT_EQ(twoSales, "200.0/20.0//2.0");
  // She was new at the head office, so her opening values there are 0.
  EXPECT_EQ(opening(dataDir), "0.0/0.0");
  const QString second = path(scratch.path(), "总部2.bck");
  exportHeadOffice(second, true);

  // 客户清理 at the branch (its window calls the method), then the head office's package.
  logInAt(branch, "超级用户");
  ASSERT_EQ(call("khclear", {}), "true");
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM customer WHERE id = ?", {QString::number(huang)}), "0");
  {
    TFdralldata w;
    EXPECT_EQ(importThrough(w, second), "总部的数据已完全导入系统。");
  }
  const QString back = scalarIn(branch.dataDir(), "SELECT id FROM customer WHERE number = ? AND name = '黄斌凤'", {code});
  ASSERT_FALSE(back.isEmpty());
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM maincheck WHERE number LIKE 'XM%'"), "2");
  // Her sales here were on the id 客户清理 removed: they are hers again, on the customer brought back.
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM maincheck WHERE number LIKE 'XM%' AND customerid = ?", {back}), "2");
  // A new customer at the branch: her 消费金额 and 积分 start at the head office's opening values (0),
  // her level and purchases come with her row.
  EXPECT_EQ(opening(branch.dataDir()), "0.0/0.0");
  // Her figures are counted again from the posted sales held here, as the head office counts them.
  EXPECT_EQ(figures(branch.dataDir()), "200.0/20.0//2.0");
  ASSERT_EQ(postSale("", store, goods, back, kDate, points), "true");
  const QString again = path(scratch.path(), "西街2.bck");
  exportBranch(again, false);

  logIn("超级用户");
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, again), "分店的数据已完全导入系统。");
  }
  postArrived();
  for (const char* number : {"XM000001", "XM000002", "XM000003"}) {
    EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {QString(number)}), "1") << number;
    EXPECT_EQ(scalar("SELECT ifcheck FROM maincheck WHERE number = ?", {QString(number)}), "true") << number;
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM customer WHERE number = ?", {code}), "1");
  // Three sales at both sites: the stock of the row fell by 3 at each, and the head office counts her
  // three purchases once each.
  EXPECT_EQ(scalarIn(branch.dataDir(), stockRow, {store, goods}).toDouble(), branchStock - 3);
  EXPECT_EQ(scalar(stockRow, {store, goods}).toDouble(), headStock - 3);
  EXPECT_EQ(figures(dataDir), "300.0/30.0//3.0");
  // The branch agrees on her level and purchases. Its 消费金额 and 积分 hold the third sale only: 客户清理
  // removed her with the first two's 200 and 20 (it looks at receivable and payable only), and a customer
  // new at the branch starts her running values at the package's opening values, which are 0 for a
  // customer the head office took from a branch. The first two sales stay posted on her old id.
  EXPECT_EQ(figures(branch.dataDir()), "300.0/30.0//3.0");

  EXPECT_EQ(ledger(dataDir), QStringList{});
  EXPECT_EQ(ledger(branch.dataDir()), QStringList{});
}

// A chain's third week: two people under one code. 西街 adds 孙西街 and exports her; the head office
// takes her. 西街 restores an older snapshot (she is gone there, its counter back), and its new walk-in
// 周西街 gets her code. 西街 sells twice to 周西街 and makes a 新增 export: the head office holds both sales
// back and says how they travel again. The head office's next package gives 西街 the way for two
// people, which 西街 follows literally: it recodes 周西街 in 零售客户修改 to the number the numbering
// gives, imports the package again and exports all its documents. The head office takes them: each
// sale once, on 周西街, with her 消费金额, 积分 and 购买次数 as at 西街; 孙西街 as she was.
TEST_F(RoadTest, TwoPeopleUnderOneCodeGetEachSaleToTheHeadOfficeOnce) {
  const auto [store, goods] = openBranchOnItsOwnDocuments("XM");
  ASSERT_EQ(call("writeinfo", {"系统配置信息录入", "", "分店导出数据到总部|本分店标识|" + store}), "true");
  const qint64 sun = addRetailCustomer("孙西街");
  const QString code = scalarIn(branch.dataDir(), "SELECT number FROM customer WHERE id = ?", {sun});
  const QString withSun = path(scratch.path(), "西街1.bck");
  exportBranch(withSun, false);
  logIn("超级用户");
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, withSun), "分店的数据已完全导入系统。");
  }
  const QString sunAtHead = partners(dataDir, "number = ?", {code}).value(0);
  EXPECT_EQ(sunAtHead, "/零售客户|" + code + "|孙西街");

  // An older snapshot restored at 西街: 孙西街 is gone there and the counter went back with it.
  {
    db::Connection c(QDir(branch.dataDir()).filePath("darevar.gdb"));
    db::Transaction t(c);
    c.exec("DELETE FROM customer WHERE id = ?", {sun});
    common::WriteSetting(c, "自动编号配置", "零售客户自动编号当前号码", "0");
    t.commit();
  }
  logInAt(branch, "超级用户");
  const qint64 zhou = addRetailCustomer("周西街");
  ASSERT_EQ(scalarIn(branch.dataDir(), "SELECT number FROM customer WHERE id = ?", {zhou}), code);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(postSale("", store, goods, QString::number(zhou), kDate, "10"), "true");
  const QStringList sales{"XM000001", "XM000002"};
  const QString twoSales = path(scratch.path(), "西街2.bck");
  exportBranch(twoSales, false);

  // The head office holds both back: her code is 孙西街's there; the reply says how they travel again.
  const QString again = "选“全部业务单据”，或者选“一段时期内的业务单据”、从 " + kDate +
                        " 起（“上次导出数据后新增加的业务单据”不会再带上它们；总部已有的单据导入时会跳过）。";
  logIn("超级用户");
  {
    TFgetfddata w;
    const QString shown = importThrough(w, twoSales);
    EXPECT_TRUE(shown.contains("/零售客户 " + code + "（分店：周西街；总部：孙西街）")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("2 张单据没有导入，本系统中找不到或不能确定它们的客户（XM000001、XM000002）。\n"
                               "在总部改好的，再导入一次这个数据包；在分店改好的，请分店再导出这些单据：" + again))
        << shown.toStdString();
  }
  for (const QString& number : sales) EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {number}), "0");
  const QString back = path(scratch.path(), "总部2.bck");
  exportHeadOffice(back, true);

  // 西街 is told the way for two people, with the export that carries her sales again, and follows it.
  logInAt(branch, "超级用户");
  {
    TFdralldata w;
    const QString shown = importThrough(w, back);
    EXPECT_TRUE(shown.contains("/零售客户 " + code + "（本店：周西街；总部：孙西街）")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("再导入一次这个数据包，然后导出这些客户的单据：" + again)) << shown.toStdString();
  }
  TFwbaseinfo::ScreenSize = QSize(1366, 768);
  const QString recoded = proposed("零售客户录入");
  ASSERT_NE(recoded, code);
  {
    TFwbaseinfo w;
    w.WriteName = "零售客户录入";
    w.DoType = "修改";
    w.RecordId = zhou;
    w.show();
    ASSERT_EQ(w.Qbaseinfo.text("number"), code);
    w.Qbaseinfo.setText("number", recoded);
    ASSERT_TRUE(w.SaveRecord()) << messages->texts().join(" / ").toStdString();
  }
  TFwbaseinfo::ScreenSize.reset();
  {
    TFdralldata w;
    EXPECT_EQ(importThrough(w, back), "总部的数据已完全导入系统。");
  }
  EXPECT_EQ(partners(branch.dataDir(), "name IN ('孙西街', '周西街')"),
            QStringList({"/零售客户|" + code + "|孙西街", "/零售客户|" + recoded + "|周西街"}));
  const QString all = path(scratch.path(), "西街3.bck");
  exportBranch(all, true);

  const auto figures = [](const QString& set, const QString& number) {
    return scalarIn(set, "SELECT xfmoney || '/' || jf || '/' || ifnull(hyjb, '') || '/' || gmcs FROM customer WHERE number = ? AND name = '周西街'",
                    {number});
  };
  logIn("超级用户");
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, all), "分店的数据已完全导入系统。");
  }
  for (const db::Row& r : db::Connection(QDir(dataDir).filePath("darevar.gdb"), db::OpenMode::ReadOnly)
                              .query("SELECT id FROM maincheck WHERE ifcheck = 'false' AND number LIKE 'XM%' ORDER BY id"))
    ASSERT_EQ(postDocument(r.text("id")), "true");
  for (const QString& number : sales) {
    EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {number}), "1") << number.toStdString();
    EXPECT_EQ(partnerOf(dataDir, number), "/零售客户|" + recoded + "|周西街") << number.toStdString();
    EXPECT_EQ(linesOf(dataDir, number), linesOf(branch.dataDir(), number)) << number.toStdString();
  }
  EXPECT_EQ(figures(branch.dataDir(), recoded), "200.0/20.0//2.0");
  EXPECT_EQ(figures(dataDir, recoded), figures(branch.dataDir(), recoded));
  EXPECT_EQ(partners(dataDir, "number = ?", {code}), QStringList{sunAtHead});
  EXPECT_EQ(scalar("SELECT count(*) FROM customer WHERE name = '周西街'"), "1");

  EXPECT_EQ(ledger(dataDir), QStringList{});
  EXPECT_EQ(ledger(branch.dataDir()), QStringList{});
}

// The shop's own numbering, as shops set up before number prefixes have it: suppliers, wholesale and
// retail customers each from 000001, documents from 000001 at both sites. Partners arrive on the
// partner of their family, no code is proposed twice, a document number the head office already
// gives another document is reported with the package kept, and damaged or wrong packages change
// nothing.
TEST_F(RoadTest, TheShopsOwnNumberingLosesAndMisplacesNothing) {
  accountSetExec("UPDATE customer SET number = substr(number, -6)");
  accountSetExec("DELETE FROM systemset WHERE mkey = '自动编号配置' AND name IN ('供货商自动编号前缀', '批发客户自动编号前缀', '零售客户自动编号前缀')");
  ASSERT_EQ(scalar("SELECT count(*) FROM customer WHERE number = '000001'"), "3");
  logIn("超级用户");
  const QStringList head = saleParties(dataDir);
  const QString wholesale = scalar("SELECT id FROM customer WHERE class LIKE '/批发客户%' ORDER BY id LIMIT 1");
  const QString retail = scalar("SELECT id FROM customer WHERE class LIKE '/零售客户%' ORDER BY id DESC LIMIT 1");
  ASSERT_EQ(postSale("PF-001", head[0], head[1], wholesale), "true");
  ASSERT_EQ(postSale("HS081", head[0], head[1], retail), "true");
  ASSERT_EQ(postSale("000001", head[0], head[1], head[2]), "true");
  const QString headPackage = path(scratch.path(), "总部.bck");
  exportHeadOffice(headPackage);

  // The branch, a new account set with prefixes of its own, takes everything in: every partner once,
  // on its own family.
  numberApart(branch.dataDir(), "FD");
  logInAt(branch, "超级用户");
  {
    TFdralldata w;
    EXPECT_EQ(importThrough(w, headPackage), "总部的数据已完全导入系统。");
  }
  EXPECT_EQ(partners(branch.dataDir()), partners(dataDir));
  for (const char* sale : {"PF-001", "HS081", "000001"}) {
    EXPECT_FALSE(partnerOf(dataDir, sale).isEmpty()) << sale;
    EXPECT_EQ(partnerOf(branch.dataDir(), sale), partnerOf(dataDir, sale)) << sale;
  }

  // No code is proposed twice at the branch, and what the window saves keeps its own code.
  TFwbaseinfo::ScreenSize = QSize(1366, 768);
  const QString frame = proposed("镜架录入");
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM goods WHERE number = ?", {frame}), "0") << frame.toStdString();
  const QString customer = proposed("零售客户录入");
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM customer WHERE number = ? AND class LIKE '/零售客户%'", {customer}), "0");
  qint64 newcomer = 0;
  {
    TFwbaseinfo w;
    w.WriteName = "零售客户录入";
    w.DoType = "添加";
    w.show();
    w.Qbaseinfo.setText("name", "分店新客");
    ASSERT_TRUE(w.SaveRecord()) << messages->texts().join(" / ").toStdString();
    newcomer = w.RecordId;
  }
  TFwbaseinfo::ScreenSize.reset();
  const QString newcomerCode = scalarIn(branch.dataDir(), "SELECT number FROM customer WHERE id = ?", {newcomer});
  EXPECT_EQ(newcomerCode, customer);
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM customer WHERE number = ? AND class LIKE '/零售客户%'", {newcomerCode}), "1");

  // The branch posts what arrived and sells to its newcomer; its package goes to the head office.
  for (const char* sale : {"PF-001", "HS081", "000001"})
    ASSERT_EQ(postDocument(scalarIn(branch.dataDir(), "SELECT id FROM maincheck WHERE number = ?", {sale})), "true") << sale;
  const QStringList parties = saleParties(branch.dataDir());
  ASSERT_EQ(postSale("FD-2", parties[0], parties[1], QString::number(newcomer)), "true");
  ASSERT_EQ(call("writeinfo", {"系统配置信息录入", "", "分店导出数据到总部|本分店标识|" + parties[0]}), "true");
  const QString first = path(scratch.path(), "分店1.bck");
  exportBranch(first, true);

  // At the head office: the newcomer arrives as a retail customer of its own, the sale on it; the
  // head office's own sales that came back are the same documents. A second run of a copy of the
  // package adds nothing and still says so.
  logIn("超级用户");
  const QString copy = path(scratch.path(), "分店1副本.bck");
  ASSERT_TRUE(QFile::copy(first, copy));
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, first), "分店的数据已完全导入系统。");
  }
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_EQ(partnerOf(dataDir, "FD-2"), "/零售客户|" + newcomerCode + "|分店新客");
  for (const char* sale : {"PF-001", "HS081", "000001"})
    EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = ?", {QString(sale)}), "1") << sale;
  const QStringList once = books(dataDir);
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, copy), "分店的数据已完全导入系统。");
  }
  EXPECT_EQ(books(dataDir), once);

  // Both sites number a sale 000002 (typed, or from before the prefixes): the branch's is named with
  // the way out (the branch renumbers its own, never reverses it), and its package kept.
  ASSERT_EQ(postSale("000002", head[0], head[1], head[2]), "true");
  logInAt(branch, "超级用户");
  ASSERT_EQ(postSale("000002", parties[0], parties[1], QString::number(newcomer)), "true");
  // Two sales of one frame at one price on one day: their times of entry tell them apart.
  accountSetExec("UPDATE maincheck SET ldsj = '10:05:00' WHERE number = '000002'");
  {
    db::Connection c(QDir(branch.dataDir()).filePath("darevar.gdb"));
    c.exec("UPDATE maincheck SET ldsj = '16:40:00' WHERE number = '000002'");
  }
  const QString second = path(scratch.path(), "分店2.bck");
  exportBranch(second, false);
  logIn("超级用户");
  {
    TFgetfddata w;
    const QString shown = importThrough(w, second);
    EXPECT_TRUE(shown.contains("1 张单据没有导入，本系统已有别的单据使用了它们的单据编号：\n零售单 000002 " + kDate + " 分店新客 100.00\n"
                               "请分店在“经营历程”中用“修改单据”→“修改本单据的[单据编号/摘要/说明]”给分店这些编号的单据改用新的编号：000002 改为 0000"))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains("红字反冲")) << shown.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(second));
  EXPECT_FALSE(filesIn(serverFolder("intemp")).isEmpty());
  EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = '000002'"), "1");

  // A damaged maincheck.db, the head office's own package and the branch's package in the wrong
  // window: each refused by name, the books of the importing site unchanged, the file kept.
  const QString unpacked = path(scratch.path(), "unpacked");
  QDir().mkpath(unpacked);
  archive::Events events;
  ASSERT_TRUE(archive::restore(second, unpacked, common::PackageTableFiles(), events));
  std::map<QString, QByteArray> files;
  for (const QString& name : filesIn(unpacked)) {
    QFile f(path(unpacked, name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    files[name] = f.readAll();
  }
  ASSERT_TRUE(files.count("maincheck.db"));
  files["maincheck.db"].truncate(files["maincheck.db"].size() / 2);
  const QString damaged = packFiles(path(scratch.path(), "损坏.bck"), files);
  const std::map<QString, QByteArray> headBooks = checksums(dataDir);
  for (const auto& [package, reply] : std::initializer_list<std::pair<QString, QString>>{
           {damaged, "文件已经损坏：maincheck.db"}, {headPackage, "此数据包不是分店导出的数据。"}}) {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, package), reply);
    EXPECT_TRUE(QFileInfo::exists(package));
    EXPECT_EQ(checksums(dataDir), headBooks);
  }
  logInAt(branch, "超级用户");
  const std::map<QString, QByteArray> branchBooks = checksums(branch.dataDir());
  {
    TFdralldata w;
    EXPECT_EQ(importThrough(w, second), "此数据包不是总部导出的数据。");
  }
  EXPECT_TRUE(QFileInfo::exists(second));
  EXPECT_EQ(checksums(branch.dataDir()), branchBooks);

  // The way out: the branch reverses its 000002 and enters the sale again under its own number; the
  // next package arrives whole, the reversed original and its red copy passed over.
  ASSERT_EQ(call("shcheck", {"零售单", scalarIn(branch.dataDir(), "SELECT id FROM maincheck WHERE number = '000002'"), "反冲", "yes"}), "true");
  ASSERT_EQ(postSale("", parties[0], parties[1], QString::number(newcomer)), "true");
  const QString again = scalarIn(branch.dataDir(), "SELECT number FROM maincheck WHERE id = (SELECT max(id) FROM maincheck)");
  ASSERT_TRUE(again.startsWith("FD")) << again.toStdString();
  const QString third = path(scratch.path(), "分店3.bck");
  exportBranch(third, false);
  logIn("超级用户");
  {
    TFgetfddata w;
    EXPECT_EQ(importThrough(w, third), "分店的数据已完全导入系统。");
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM maincheck WHERE number = '000002'"), "1");
  EXPECT_EQ(partnerOf(dataDir, again), "/零售客户|" + newcomerCode + "|分店新客");
  EXPECT_EQ(linesOf(dataDir, again), linesOf(branch.dataDir(), again));

  EXPECT_EQ(ledger(dataDir), QStringList{});
  EXPECT_EQ(ledger(branch.dataDir()), QStringList{});
}

// A branch closes its year (年结存 on 2024-03-05: the new one begins on 03-06) and takes the head
// office's next package of all its documents through the window: a success that says once, with the
// success text, how many documents of the closed year it passed over and the day the year began. None
// of them comes back; the head office's sale of the new year arrives and posts there.
TEST_F(RoadTest, ABranchThatClosedItsYearIsToldOnceWhatThePackagePassedOver) {
  logIn("超级用户");
  const QStringList head = saleParties(dataDir);
  ASSERT_EQ(postSale("HO-OLD", head[0], head[1], head[2]), "true");
  const QString first = path(scratch.path(), "总部1.bck");
  exportHeadOffice(first);
  numberApart(branch.dataDir(), "FD");
  logInAt(branch, "超级用户");
  {
    TFdralldata w;
    EXPECT_EQ(importThrough(w, first), "总部的数据已完全导入系统。");
  }
  ASSERT_EQ(call("njc", {}), "年结存完成，现在系统进入期初建帐阶段。");
  ASSERT_EQ(scalarIn(branch.dataDir(), "SELECT count(*) FROM maincheck"), "0");

  // The head office sells on the new year's first day and sends all its documents again.
  session.reset();
  module.reset();
  makeSessionAt(server->port(), clientRoot.path(), "超级用户", "2024-03-06");
  ASSERT_EQ(postSale("HO-NEW", head[0], head[1], head[2], "2024-03-06"), "true");
  const QString closed = scalar("SELECT count(*) FROM maincheck WHERE coalesce(ifrollback, '') <> 'true' AND rq < '2024-03-06'");
  const QString open = scalar("SELECT group_concat(number) FROM (SELECT number FROM maincheck WHERE coalesce(ifrollback, '') <> 'true' "
                              "AND rq >= '2024-03-06' ORDER BY id)");
  ASSERT_GE(closed.toInt(), 1);  // HO-OLD at least
  const QString second = path(scratch.path(), "总部2.bck");
  exportHeadOffice(second);

  logInAt(branch, "超级用户");
  {
    TFdralldata w;
    EXPECT_EQ(importThrough(w, second), "总部的数据已完全导入系统。\n另有" + closed +
                                            "张单据的日期在本帐套本年度的起始日期（2024-03-06）之前，属于已经年结存的年度，没有导入。");
  }
  EXPECT_EQ(filesIn(branch.folder("intemp")), QStringList{});
  EXPECT_EQ(scalarIn(branch.dataDir(), "SELECT group_concat(number) FROM (SELECT number FROM maincheck ORDER BY id)"), open);
  EXPECT_TRUE(open.endsWith("HO-NEW")) << open.toStdString();
  EXPECT_EQ(postDocument(scalarIn(branch.dataDir(), "SELECT id FROM maincheck WHERE number = 'HO-NEW'")), "true");
  EXPECT_EQ(ledger(branch.dataDir()), QStringList{});
}

}  // namespace
