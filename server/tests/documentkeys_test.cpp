// Each document head has its own key: every way of writing a new head from another (a template, a
// document from a template, an order's document, 存盘继续, the red copy, the sweep record) takes a
// fresh one, and 修改, 修改单据编号, posting and reversal keep the head's.
#include "testsupport/tempdir.h"

#include "common/rights.h"
#include "common/settings.h"
#include "common/textformats.h"
#include "data/rootgen.h"
#include "platform/transport/providersql.h"
#include "server/admin/login.h"
#include "server/host/localtables.h"
#include "server/host/tglasses.h"
#include "server/posting/goodsbranches.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"
#include "server/records/wire/methods.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <map>

namespace {

class DocumentKeysTest : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  host::ServerState server;
  std::unique_ptr<host::LocalTables> localTables;
  std::unique_ptr<db::Connection> c;

  void SetUp() override {
    posting::InstallSaleBranches();
    posting::InstallGoodsBranches();
    records::registerMethods();
    admin::registerLogin();  // setparam: the business date the drafts take
    rootgen::ensureRoot(root.path());
    const QString data = QDir(root.path()).filePath("data");
    server.root = root.path();
    server.dataDir = server.databasePath = data;
    server.databaseReady = true;
    localTables = std::make_unique<host::LocalTables>(data);
    const QString file = QDir(data).filePath("店.gdb");
    ASSERT_TRUE(QFile::copy(QDir(data).filePath("darevar_backup.gdb"), file));
    QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    server.setAccountSets({{"店", "店"}});
    c = std::make_unique<db::Connection>(file);
    db::Transaction t(*c);
    c->exec("INSERT INTO goods (id, name, jhprice, class) VALUES (1, '镜架', 10, '/镜架')");
    c->exec("INSERT INTO store (id, name) VALUES (1, '总店'), (2, '东门店')");
    c->exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, kcmoney, qckcnumber, qckcmoney) VALUES (1, 1, 1, 10, 100, 10, 100), (2, 2, 1, 0, 0, 0, 0)");
    c->exec("INSERT INTO customer (id, number, name, class, ysmoney, yfmoney, jf, xfmoney, gmcs) VALUES (1, 'L1', '王芳', '/零售客户', 0, 0, 0, 0, 0)");
    c->exec("UPDATE subject SET qcmoney = 100, ljmoney = 100 WHERE name IN ('库存商品', '期初资本')");
    for (const char* table : {"goods", "store", "storegoods", "customer"}) common::SetCounter(*c, QString::fromLatin1(table), 2);
    t.commit();
  }

  QString call(const QString& method, const QStringList& args) {
    host::Tglasses session(server, *localTables, {});
    EXPECT_EQ(session.setzt("店"), "true");
    session.bindUser(common::kSuperUser);
    EXPECT_EQ(session.call("setparam", {common::kSuperUser + "|2024-03-05"}).value_or(""), "店|店");
    return session.call(method, args).value_or("<no reply>");
  }
  qint64 execute(const QString& sql, const QVariantList& params) {
    host::Tglasses session(server, *localTables, {});
    EXPECT_EQ(session.setzt("店"), "true");
    session.bindUser(common::kSuperUser);
    return transport::executeClientSql(session.requireDatabase(), sql, params, session.writeDecision());
  }
  // A new head through the document writer, as the entry window saves it; its id.
  qint64 write(const QString& kind, const QString& action, qint64 id, const common::TextItems& head, const common::TextItems& line) {
    const QString reply = call("writecheckinfo", {kind, action, QString::number(id), common::BuildRecordText(head),
                                                  common::BuildRecordText(line), "false", "false"});
    bool ok = false;
    const qint64 written = reply.toLongLong(&ok);
    EXPECT_TRUE(ok) << kind.toStdString() << " " << action.toStdString() << ": " << reply.toStdString();
    return written;
  }
  QString post(qint64 id, const QString& action = "审核") {
    return posting::shcheck(*c, posting::PostRequest{db::valueText(c->scalar("SELECT djtype FROM maincheck WHERE id = ?", {id})),
                                                     QString::number(id), action, "yes", common::kSuperUser, "2024-03-05"});
  }
  QString key(qint64 id) { return db::valueText(c->scalar("SELECT djkey FROM maincheck WHERE id = ?", {id})); }
  qint64 newest() { return c->scalar("SELECT max(id) FROM maincheck").toLongLong(); }
};

TEST_F(DocumentKeysTest, EveryNewHeadTakesItsOwnKeyAndEveryChangeKeepsIt) {
  std::map<QString, qint64> heads;  // the way it was written -> the head
  const common::TextItems sale{{"djtype", "零售单"}, {"rq", "2024-03-05"}, {"chstoreid", "1"}, {"customerid", "1"},
                               {"cjmoney", "30"}, {"sfmoney", "30"}, {"subjectid", "1"}};
  const common::TextItems saleLine{{"goodsid", "1"}, {"number", "1"}, {"price", "30"}, {"zk", "1"}, {"je", "30"}};
  heads["writer"] = write("零售单录入", "添加", 0, sale, saleLine);
  const QString first = key(heads["writer"]);
  // 存盘继续 stores the window's record again as a new document: the key it shows is not its own.
  common::TextItems again = sale;
  again.append(common::TextItem{"djkey", first});
  heads["存盘继续"] = write("零售单录入", "添加", 0, again, saleLine);

  // 修改 keeps the key, whatever the window sends for it.
  common::TextItems changed = sale;
  changed.append(common::TextItem{"djkey", QString(32, QLatin1Char('f'))});
  changed.append(common::TextItem{"zy", "改过"});
  EXPECT_EQ(write("零售单录入", "修改", heads["writer"], changed, saleLine), heads["writer"]);
  EXPECT_EQ(key(heads["writer"]), first);
  // 修改单据编号 (the window's own statement) and posting keep it.
  EXPECT_EQ(execute("update maincheck set number=?, zy=?, description=? where id=?", {"XX000009", "改过", "", heads["writer"]}), 1);
  ASSERT_EQ(post(heads["writer"]), "true");
  EXPECT_EQ(key(heads["writer"]), first);

  // A template, a document from it.
  ASSERT_EQ(call("makemb_query", {QString::number(heads["writer"])}), "当前单据的业务模板已经生成，您可以到业务模板里查看。");
  heads["template"] = newest();
  const QString fromTemplate = call("makeywdj_checkinfo", {QString::number(heads["template"])});
  heads["document from a template"] = fromTemplate.toLongLong();
  ASSERT_GT(heads["document from a template"], heads["template"]) << fromTemplate.toStdString();

  // A retail order with one frame delivered, and its sale.
  heads["order"] = write("零售订单录入", "添加", 0, {{"djtype", "零售订单"}, {"rq", "2024-03-05"}, {"chstoreid", "1"}, {"customerid", "1"}},
                         {{"goodsid", "1"}, {"number", "1"}, {"sfnumber", "1"}, {"price", "30"}, {"zk", "1"}, {"je", "30"}});
  const QString fromOrder = call("makexsd_checkinfo", {QString::number(heads["order"])});
  heads["order's document"] = fromOrder.toLongLong();
  ASSERT_GT(heads["order's document"], heads["order"]) << fromOrder.toStdString();

  // The reversal keeps the sale's key; its red copy is a document of its own.
  ASSERT_EQ(post(heads["writer"], "反冲"), "true");
  EXPECT_EQ(key(heads["writer"]), first);
  heads["red copy"] = c->scalar("SELECT id FROM maincheck WHERE description LIKE '红字反冲%' AND djtype = '零售单'").toLongLong();

  // A sweep record: 东门店 holds 5 frames at 10 and 5 at 20; after 5 go back at the average, the
  // reversal of the first transfer empties the row and sweeps its rest of 25.
  const auto transfer = [&](const QString& type, qint64 from, qint64 to, const QString& je) {
    const qint64 id = write(type + "录入", "添加", 0, {{"djtype", type}, {"rq", "2024-03-05"}, {"chstoreid", QString::number(from)}, {"jhstoreid", QString::number(to)}},
                            {{"goodsid", "1"}, {"number", "5"}, {"price", je.isEmpty() ? "0" : "20"}, {"je", je.isEmpty() ? "0" : je}});
    EXPECT_EQ(post(id), "true") << type.toStdString();
    return id;
  };
  heads["transfer"] = transfer("同价调拨单", 1, 2, "");
  transfer("变价调拨单", 1, 2, "100");
  transfer("同价调拨单", 2, 1, "");
  ASSERT_EQ(post(heads["transfer"], "反冲"), "true");
  heads["sweep record"] = c->scalar("SELECT id FROM maincheck WHERE description LIKE '%余值'").toLongLong();
  ASSERT_GT(heads["sweep record"], 0) << "no sweep record";
  // Each names the head whose reversal wrote it, which 修改单据编号 moves them with.
  const auto reversalOf = [&](qint64 id) { return c->scalar("SELECT hcdjid FROM maincheck WHERE id = ?", {id}).toLongLong(); };
  EXPECT_EQ(reversalOf(heads["red copy"]), heads["writer"]);
  EXPECT_EQ(reversalOf(heads["sweep record"]), heads["transfer"]);
  EXPECT_EQ(c->scalar("SELECT count(*) FROM maincheck WHERE hcdjid IS NOT NULL").toInt(), 3);  // the transfer's red copy too

  std::map<QString, QString> owners;  // key -> the way that wrote it
  const QRegularExpression form("^[0-9a-f]{32}$");
  for (const auto& [way, id] : heads) {
    const QString k = key(id);
    EXPECT_TRUE(form.match(k).hasMatch()) << way.toStdString() << ": " << k.toStdString();
    const auto [at, fresh] = owners.emplace(k, way);
    EXPECT_TRUE(fresh) << way.toStdString() << " took the key of " << at->second.toStdString();
  }
  // Every head of the set, those written along the way included, has a key of its own.
  EXPECT_EQ(c->scalar("SELECT count(DISTINCT djkey) FROM maincheck").toLongLong(), c->scalar("SELECT count(*) FROM maincheck").toLongLong());
}

}  // namespace
