// The writes clients make with statements of their own ("execute", "apply"): only those of the
// direct-write table, under its rights, and a refusal leaves every row as it was.
#include "adminfixture.h"
#include "common/sweeprecords.h"
#include "platform/transport/dataset.h"

#include <QCryptographicHash>

#include <map>

using namespace admintest;
using transport::ApplyRow;
using transport::ClientConnection;

namespace {

const QString kPrices = QStringLiteral("物价员");      // 物价管理权限 only
const QString kNone = QStringLiteral("无权");          // nothing; 物价管理权限 granted "false"
const QString kLimits = QStringLiteral("库管");        // 库存上下限设置权限
const QString kCount = QStringLiteral("盘点员");       // 库存盘点权限
const QString kHistory = QStringLiteral("经营");       // 经营历程查询权限
const QString kWorkshop = QStringLiteral("加工");      // 加工查询权限
const QString kReceivable = QStringLiteral("应收");    // 应收查询权限
const QString kAccounts = QStringLiteral("往来");      // 应收应付查询权限
const QString kNews = QStringLiteral("消息");          // 消息删除权限
const QString kSms = QStringLiteral("短信");           // 短信管理权限
const QString kNotes = QStringLiteral("备注");         // 客户备注删除权限
const QString kGoods = QStringLiteral("商品员");      // 商品录入权限
const QString kTrees = QStringLiteral("类别");        // 类别树管理权限
const QString kBorrowed = QStringLiteral("借进");     // 期初借进商品录入权限
const QString kLent = QStringLiteral("借出");         // 期初借出商品录入权限
const QString kEvery = QStringLiteral("全权");         // every right there is

class ProviderWritesTest : public AdminTest {
 protected:
  std::map<QString, std::unique_ptr<ClientConnection>> sessions;

  void SetUp() override {
    AdminTest::SetUp();
    const std::pair<QString, QString> users[] = {
        {kPrices, "物价管理权限"},     {kNone, ""},         {kLimits, "库存上下限设置权限"}, {kCount, "库存盘点权限"},
        {kHistory, "经营历程查询权限"}, {kWorkshop, "加工查询权限"}, {kReceivable, "应收查询权限"},
        {kAccounts, "应收应付查询权限"}, {kNews, "消息删除权限"}, {kSms, "短信管理权限"}, {kNotes, "客户备注删除权限"},
        {kGoods, "商品录入权限"}, {kTrees, "类别树管理权限"}, {kBorrowed, "期初借进商品录入权限"},
        {kLent, "期初借出商品录入权限"}, {kEvery, ""}};
    for (const auto& [name, right] : users) {
      const qint64 id = addUser(name);
      if (!right.isEmpty()) grant(id, right, "true");
    }
    grant(database()->scalar("SELECT id FROM userinfo WHERE name = ?", {kNone}).toLongLong(), "物价管理权限", "false");
    {
      auto c = database();
      c->exec("INSERT INTO userright (id, userid, rightid, ifhave, f_param) "
              "SELECT 1000 + rightinfo.id, userinfo.id, rightinfo.id, 'true', '' FROM userinfo, rightinfo "
              "WHERE userinfo.name = ?",
              {kEvery});
      db::Transaction t(*c);
      c->exec("INSERT INTO goods (id, number, name, lsprice, xzcs, uplimit) VALUES (1, 'J01', '镜架', 100, 0, 5), "
              "(2, 'J02', '镜片', 30, 2, 0)");
      c->exec("INSERT INTO storegoods (id, storeid, goodsid, kcnumber, uplimit, pdnumber) VALUES (1, 1, 1, 4, 9, 0), "
              "(2, 1, 2, 7, 0, 0)");
      c->exec("INSERT INTO customer (id, number, name, class, jf, qcjf, ystime) VALUES (1, 'P1', '批发甲', '/批发客户', 30, 3, ''), "
              "(2, 'R1', '零售乙', '/零售客户', 12, 0, '')");
      c->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, customerid, cjmoney, skje, yjstate) VALUES "
              "(1, '批发单', 'D1', '2024-03-01', 'true', 'false', 1, 80, 0, ''), "
              "(2, '零售单', 'D2', '2024-03-02', 'true', 'false', 2, 50, 0, '')");
      c->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, je) VALUES (1, 1, 1, 1, 80, 80)");
      c->exec("INSERT INTO news (id, fsr, jsr, rq, content) VALUES (1, '甲', '乙', '2024-03-01', '到货'), "
              "(2, '乙', '甲', '2024-03-02', '收到'), (3, '甲', '丙', '2024-03-03', '开会')");
      c->exec("INSERT INTO noteinout (id, sjnumber, way, content) VALUES (1, '139', '手动发送', '你好'), "
              "(2, '138', '自动发送', '生日快乐'), (3, '137', '自动接收', '收到')");
      c->exec("INSERT INTO customerbz (id, customerid, rq, zt) VALUES (1, 1, '2024-03-01', '回访'), "
              "(2, 2, '2024-03-02', '复查'), (3, 2, '2024-03-03', '取镜')");
      c->exec("INSERT INTO systemparam (id, mkey, pname, pvalue) VALUES (1, '数据字典', '付款方式', '现金'), "
              "(2, '数据字典', '付款方式', '刷卡'), (3, '数据字典', '付款方式', '支票')");
      c->exec("INSERT INTO goodsinout (id, customerid, goodsid, qcjjnumber, qcjjmoney, qcjcnumber, qcjcmoney) VALUES "
              "(1, 1, 1, 0, 0, 0, 0), (2, 2, 1, 0, 0, 0, 0), (3, 2, 2, 0, 0, 0, 0)");
      t.commit();
    }
  }

  void grant(qint64 user, const QString& right, const QString& ifhave) {
    auto c = database();
    c->exec("INSERT INTO userright (id, userid, rightid, ifhave, f_param) "
            "SELECT (SELECT coalesce(max(id), 0) + 1 FROM userright), ?, id, ?, '' FROM rightinfo WHERE name = ?",
            {user, ifhave, right});
  }
  ClientConnection& as(const QString& user) {
    auto& c = sessions[user];
    if (!c) c = session(user);
    return *c;
  }
  // Every row of every table a client could reach, as one digest.
  QByteArray checksum() {
    QCryptographicHash h(QCryptographicHash::Sha256);
    auto c = database();
    for (const char* table : {"goods", "storegoods", "customer", "maincheck", "detailcheck", "news", "noteinout",
                              "customerbz", "userinfo", "userright", "systemset", "systemparam", "goodsinout", "t_blob"}) {
      for (const db::Row& row : c->query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
        for (const QVariant& v : row.values()) h.addData(QByteArray(db::valueText(v).toUtf8() + '\x1f'));
        h.addData("\x1e");
      }
    }
    return h.result();
  }
  QString cell(const QString& sql) { return db::valueText(database()->scalar(sql)); }

  struct Case {
    QString user;
    QString sql;
    QVariantList params;
    QString expected;  // rows changed, or "refused"
    QString probe = {};  // read after an allowed write ...
    QString seen = {};   // ... and what it shows
  };
  // Runs the cases in order, each on the rows the cases before it left.
  template <std::size_t N>
  void run(const Case (&cases)[N]) {
    for (const Case& k : cases) {
      const QByteArray before = checksum();
      const QString got = outcome([&] { return QString::number(as(k.user).execute(2, k.sql, k.params)); });
      EXPECT_EQ(got, k.expected) << k.user.toStdString() << ": " << k.sql.toStdString();
      if (k.expected == QLatin1String("refused")) {
        EXPECT_EQ(checksum(), before) << k.user.toStdString() << ": " << k.sql.toStdString();
      } else if (!k.probe.isEmpty()) {
        EXPECT_EQ(cell(k.probe), k.seen) << k.sql.toStdString();
      }
    }
  }

  // "refused" (checked to carry the no-right text), another error kind, or what the request answered.
  template <typename F>
  static QString outcome(F&& request) {
    try {
      return request();
    } catch (const transport::ServerError& e) {
      if (e.kind() == QLatin1String("refused")) {
        EXPECT_EQ(e.message(), kNoRight);
      }
      return e.kind();
    }
  }
};

TEST_F(ProviderWritesTest, EachDirectWriteGoesThroughUnderItsRightsOnly) {
  const Case cases[] = {
      // The picker counts a tick for everybody.
      {kNone, "update goods set xzcs=coalesce(xzcs,0)+? where id=?", {1, 2}, "1", "select xzcs from goods where id=2", "3"},
      // Prices and discounts.
      {kNone, "update goods set lsprice=?, lszk7=? where id=1", {88, 0.9}, "refused"},
      {kLimits, "update goods set lsprice=? where id=1", {88}, "refused"},
      {kPrices, "update goods set lsprice=?, price2=?, price3=?, price4=?, dbprice=?, jhprice=? where id=1",
       {88, 70, 66, 60, 50, 40}, "1", "select lsprice||'/'||price2||'/'||jhprice from goods where id=1", "88.0/70.0/40.0"},
      {kPrices, "update goods set lszk=?, lszk1=?, lszk2=?, lszk3=?, lszk4=?, lszk5=?, lszk6=?, lszk7=?",
       {0.9, 0.9, 0.9, 0.9, 0.9, 0.85, 0.8, 0.7}, "2", "select sum(lszk7) from goods", "1.4"},
      {kSuper, "update goods set lsprice=? where id=2", {35}, "1", "select lsprice from goods where id=2", "35"},
      // Stock limits, of the goods and of one store.
      {kPrices, "update goods set uplimit=?, downlimit=? where id=1", {20, 2}, "refused"},
      {kLimits, "update goods set uplimit=?, downlimit=? where id=1", {20, 2}, "1", "select uplimit||'/'||downlimit from goods where id=1", "20.0/2.0"},
      {kNone, "update storegoods set uplimit=?, downlimit=? where id=1", {12, 3}, "refused"},
      {kLimits, "update storegoods set uplimit=?, downlimit=? where id=1", {12, 3}, "1", "select uplimit from storegoods where id=1", "12"},
      // Stocktaking.
      {kLimits, "update storegoods set reallynumber=? where id=2", {6}, "refused"},
      {kCount, "update storegoods set pdnumber=kcnumber, pdmoney=?, reallynumber=?, ifcheck='true' where id=2", {21, 6}, "1",
       "select pdnumber||'/'||reallynumber||'/'||ifcheck from storegoods where id=2", "7.0/6.0/true"},
      // Corrections of a document's head.
      {kWorkshop, "update maincheck set zy=?, description=? where id=1", {"改", "备注"}, "refused"},
      {kHistory, "update maincheck set agentid=?, number=?, zy=?, description=? where id=1", {3, "D1-1", "改", "备注"}, "1",
       "select number||zy from maincheck where id=1", "D1-1改"},
      // The glasses state, under any of the four query rights; keys from a bound list.
      {kNone, "update maincheck set yjstate=? where id=?", {"已取镜", 2}, "refused"},
      {kWorkshop, "update maincheck set yjstate=? where id in (select value from json_each(?))", {"加工中", "[1, 2]"}, "2",
       "select group_concat(yjstate) from maincheck", "加工中,加工中"},
      {kHistory, "update maincheck set yjstate=? where id=?", {"已取镜", 2}, "1", "select yjstate from maincheck where id=2", "已取镜"},
      // Due dates and the settled mark of documents.
      {kWorkshop, "update maincheck set ysrq=? where id=1", {"2024-04-01"}, "refused"},
      {kReceivable, "update maincheck set ysrq=? where id=1", {"2024-04-01"}, "1", "select ysrq from maincheck where id=1", "2024-04-01"},
      {kAccounts, "update maincheck set skje=cjmoney where id=?", {1}, "1", "select skje from maincheck where id=1", "80"},
      // Terms and limits of customers; rows chosen by a subquery over joined tables.
      {kPrices, "update customer set ysuplimit=?, yfuplimit=? where id=1", {500, 0}, "refused"},
      {kReceivable,
       "update customer set ystime=?, yftime=? where id in (select customer.id from customer join maincheck "
       "on maincheck.customerid=customer.id where maincheck.djtype='批发单')",
       {"2024-05-01", ""}, "1", "select group_concat(ystime, '|') from customer", "2024-05-01|"},
      {kAccounts, "update customer set ysuplimit=?, yfuplimit=? where id=1", {500, 0}, "1", "select ysuplimit from customer where id=1", "500"},
      // Points: the super user alone, whatever rights another holds.
      {kEvery, "update customer set jf=0", {}, "refused"},
      {kEvery, "update customer set qcjf=0, jf=0 where id=1", {}, "refused"},
      {kSuper, "update customer set qcjf=0, jf=0 where class like '/零售%'", {}, "1", "select sum(jf) from customer", "30"},
      // Deletions of messages, the text-message log and customer notes.
      {kSms, "delete from news where id=1", {}, "refused"},
      {kNews, "delete from news where id=1", {}, "1", "select group_concat(id) from news", "2,3"},
      {kNews, "delete from noteinout where id=1", {}, "refused"},
      {kSms, "delete from noteinout where id in (select value from json_each(?))", {"[1, 2]"}, "2", "select group_concat(id) from noteinout", "3"},
      {kSms, "delete from customerbz where id=1", {}, "refused"},
      {kNotes, "delete from customerbz where customerid=?", {2}, "2", "select group_concat(id) from customerbz", "1"},
      {kSuper, "delete from news", {}, "2", "select count(*) from news", "0"},
  };
  run(cases);
}

TEST_F(ProviderWritesTest, MasterDataTreesAndDictionariesWriteUnderTheirRights) {
  const QString dictionary =
      "select group_concat(id||pvalue, ',') from (select id, pvalue from systemparam where pname='付款方式' order by id)";
  const Case cases[] = {
      // The goods batch update: commission, points, unit and category of the selected goods.
      {kNone, "update goods set tcl=?, tcje=?, jfl=?, unit=?, class=? where id=1 or id=2", {0.05, 2, 1, "盒", "/镜片"},
       "refused"},
      {kPrices, "update goods set unit=? where id=1", {"盒"}, "refused"},
      {kTrees, "update goods set class=? where id=1", {"/镜片"}, "refused"},
      {kGoods, "update goods set tcl=?, tcje=?, jfl=?, unit=?, class=? where id=1 or id=2", {0.05, 2, 1, "盒", "/镜片"},
       "2", "select group_concat(tcl||'|'||tcje||'|'||jfl||'|'||unit||'|'||class, ';') from goods",
       "0.05|2.0|1.0|盒|/镜片;0.05|2.0|1.0|盒|/镜片"},
      {kSuper, "update goods set unit=? where id=2", {"副"}, "1", "select unit from goods where id=2", "副"},
      // The unit is allowed, the price is not: the whole statement is refused.
      {kGoods, "update goods set lsprice=?, unit=? where id=1", {1, "只"}, "refused"},
      // A category tree saved whole.
      {kNone, "update t_blob set f_value=? where f_name=?", {"镜架\r\n镜片", "商品类别"}, "refused"},
      {kGoods, "update t_blob set f_value=? where f_name=?", {"镜架\r\n镜片", "商品类别"}, "refused"},
      {kTrees, "update t_blob set f_value=? where f_name=?", {"镜架\r\n镜片", "商品类别"}, "1",
       "select f_value from t_blob where f_name='商品类别'", "镜架\r\n镜片"},
      {kSuper, "update t_blob set f_value=? where f_name=?", {"零售客户\r\n批发客户\r\n供货商\r\n\t厂家", "客商类别"}, "1",
       "select f_value from t_blob where f_name='客商类别'", "零售客户\r\n批发客户\r\n供货商\r\n\t厂家"},
      {kGoods, "insert into t_blob (f_name, f_value) values (?, ?)", {"新树", ""}, "refused"},
      // Dictionary values: anybody moves them, by swapping two values in one statement, and deletes them.
      {kNone, "update systemparam set pvalue=case id when ? then ? else ? end where id in (?, ?)",
       {2, "现金", "刷卡", 1, 2}, "2", dictionary, "1刷卡,2现金,3支票"},
      {kGoods, "delete from systemparam where id=?", {3}, "1", dictionary, "1刷卡,2现金"},
      {kSuper, "delete from systemparam where id=?", {1}, "1", dictionary, "2现金"},
      // Opening rows of borrowed and lent goods, under either opening right.
      {kNone, "delete from goodsinout where id=?", {1}, "refused"},
      {kGoods, "delete from goodsinout where id=?", {1}, "refused"},
      {kBorrowed, "delete from goodsinout where id=?", {1}, "1", "select group_concat(id) from goodsinout", "2,3"},
      {kLent, "delete from goodsinout where id=?", {2}, "1", "select group_concat(id) from goodsinout", "3"},
      {kSuper, "delete from goodsinout where id=?", {3}, "1", "select count(*) from goodsinout", "0"},
  };
  run(cases);
}

TEST_F(ProviderWritesTest, WritesOutsideTheTableAreRefusedToEveryone) {
  const QString statements[] = {
      "update maincheck set ifcheck='false'",
      "update maincheck set ifrollback='true' where id=1",
      "update storegoods set kcnumber=0",
      "update goods set number='X01' where id=1",
      "update detailcheck set number=0",
      "delete from maincheck",
      "insert into news (id, fsr, jsr, content) values (9, '甲', '乙', '假消息')",
      "update userinfo set sell='零售'",
      "insert into userright (id, userid, rightid, ifhave, f_param) values (9999, 2, 1, 'true', '')",
      "update systemset set f_value='true' where mkey='其它配置'",
      // Customers are deleted by the server, which tests their balances; dictionary values keep their
      // ids and are added by the server; a tree keeps its name; loan rows change through the server.
      "delete from customer where id=2",
      "update systemparam set id=-1 where id=1",
      "insert into systemparam (id, mkey, pname, pvalue) values (9, '数据字典', '付款方式', '赊账')",
      "update t_blob set f_name='商品' where f_name='商品类别'",
      "delete from t_blob",
      "update goodsinout set qcjjnumber=5 where id=1",
      "insert into goodsinout (id, customerid, goodsid, qcjjnumber) values (9, 1, 1, 5)",
      // One refused column refuses the whole statement, the allowed one with it.
      "update goods set lsprice=1, number='X01' where id=1",
      "update maincheck set yjstate='x', ifcheck='false' where id=1",
  };
  const QByteArray before = checksum();
  for (const QString& user : {kSuper, kEvery, kPrices, kGoods, kTrees, kBorrowed, kNone})
    for (const QString& sql : statements)
      EXPECT_EQ(outcome([&] { return QString::number(as(user).execute(1, sql)); }), "refused") << user.toStdString() << ": " << sql.toStdString();
  EXPECT_EQ(checksum(), before);
  EXPECT_EQ(cell("select group_concat(ifcheck) from maincheck"), "true,true");
  EXPECT_EQ(cell("select lsprice from goods where id=1"), "100");
  EXPECT_EQ(cell("select count(*) from customer"), "2");
}

TEST_F(ProviderWritesTest, ApplyIsJudgedColumnByColumnAsExecuteIs) {
  const auto price = [](double was, double now) { return ApplyRow{{{"id", 1}}, {{"lsprice", now}}, {{"lsprice", was}}}; };
  struct Case {
    QString user;
    QString table;
    QList<ApplyRow> rows;
    QString expected;  // "applied" or the error kind
  };
  const Case cases[] = {
      {kNone, "goods", {price(100, 90)}, "refused"},
      {kPrices, "goods", {ApplyRow{{{"id", 1}}, {{"lsprice", 90}, {"number", "X"}}, {{"lsprice", 100}, {"number", "J01"}}}},
       "refused"},
      // A refused second row undoes the first.
      {kPrices, "goods", {price(100, 90), ApplyRow{{{"id", 2}}, {{"name", "改名"}}, {{"name", "镜片"}}}}, "refused"},
      {kPrices, "goods", {ApplyRow{{}, {{"id", 3}, {"name", "新货"}}, {}}}, "refused"},
      {kSuper, "maincheck", {ApplyRow{{{"id", 1}}, {{"ifcheck", "false"}}, {{"ifcheck", "true"}}}}, "refused"},
      {kPrices, "goods", {price(100, 90)}, "applied"},
  };
  for (const Case& k : cases) {
    const QByteArray before = checksum();
    const QString got = outcome([&] {
      as(k.user).apply(k.table, k.rows);
      return QStringLiteral("applied");
    });
    EXPECT_EQ(got, k.expected) << k.user.toStdString();
    if (k.expected == QLatin1String("refused")) {
      EXPECT_EQ(checksum(), before);
    }
  }
  EXPECT_EQ(cell("select group_concat(lsprice||'/'||name, ';') from goods"), "90.0/镜架;30.0/镜片");
}

// 修改单据编号/摘要/说明 writes number, zy and description of any head under 经营历程查询权限; the
// server keeps the heads a reversal wrote for itself as they are, and the reversed original's number
// that pairs them; it makes no other head one, nor gives one a sweep record's or a red copy's text (a
// text a head carries from before stays through a renumbering): a refusal says why and leaves every
// row as it was, for the super user too, through execute and apply.
TEST_F(ProviderWritesTest, NoDirectWriteChangesWhatMarksASweepRecordOrARedCopy) {
  const QString sweepText = common::SweepRecordDescription("2024-03-05", "同价调拨单");
  {
    auto c = database();
    db::Transaction t(*c);
    // T1 reversed (10), its red copy (11) and the sweep record (12); a real transfer (13) and a
    // posted transfer without quantities (14) of numbers of their own.
    c->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, zy, description) VALUES "
            "(10, '同价调拨单', 'T1', '2024-03-05', 'true', 'true', '', ''), "
            "(11, '同价调拨单', 'T1', '2024-03-05', 'true', 'true', '', '红字反冲【2024-03-05】的【同价调拨单】'), "
            "(12, '同价调拨单', 'T1', '2024-03-05', 'true', 'false', '', ?), "
            "(13, '同价调拨单', 'T2', '2024-03-06', 'true', 'false', '', ''), "
            "(14, '同价调拨单', 'T3', '2024-03-06', 'true', 'false', '', ''), "
            "(15, '收款单', 'SK1', '2024-03-06', 'true', 'false', '', ?), "
            "(16, '收款单', 'SK1', '2024-03-06', 'true', 'true', '', '')",
            {sweepText, common::SweepRecordDescription("2024-03-06", "收款单")});
    c->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, rknumber, rkmoney, cknumber, ckmoney) VALUES "
            "(10, 10, 1, 2, 2, 54, 2, 54), (12, 12, 1, 0, 0, -3.5, 0, -3.5), (13, 13, 1, 2, 2, 54, 2, 54), (14, 14, 1, 0, 0, 0, 0, 0)");
    t.commit();
  }
  const QString correction = "update maincheck set number=?, zy=?, description=? where id=?";
  struct Case {
    const char* what;
    QString user;
    QVariantList params;
    QString refusal;  // empty: written
  };
  const Case cases[] = {
      {"a remark added to the sweep record", kHistory, {"T1", "", QString(sweepText + "（已核对）"), 12}, common::kSweepRecordKept},
      {"the sweep record renumbered", kSuper, {"T9", "", sweepText, 12}, common::kSweepRecordKept},
      {"the red copy renumbered", kHistory, {"T9", "", "红字反冲【2024-03-05】的【同价调拨单】", 11}, common::kRedCopyKept},
      {"the red copy's text changed", kHistory, {"T1", "", "作废", 11}, common::kRedCopyKept},
      {"a transfer without quantities given the text and the reversed number", kHistory, {"T1", "", sweepText, 14},
       common::kNotMadeSweepRecord},
      {"the reversed document given a red copy's text", kHistory, {"T1", "", "红字反冲【2024-03-05】的【同价调拨单】", 10},
       common::kNotMadeRedCopy},
      {"the sweep record's summary", kHistory, {"T1", "已核对", sweepText, 12}, ""},
      {"the reversed document's own remark", kHistory, {"T1", "", "顾客退回", 10}, ""},
      {"the reversed document given its sweep record's text", kHistory, {"T1", "", sweepText, 10}, common::kSweepTextReserved},
      {"a reversed receipt given the text", kSuper, {"SK1", "", common::SweepRecordDescription("2024-03-06", "收款单"), 16},
       common::kSweepTextReserved},
      {"a real transfer given the text and the reversed number", kHistory, {"T1", "", sweepText, 13}, common::kSweepTextReserved},
      {"a real transfer given the text", kSuper, {"T2", "", sweepText, 13}, common::kSweepTextReserved},
      {"a posted transfer given a red copy's text of its date", kHistory, {"T2", "", "红字反冲【2024-03-06】的【同价调拨单】", 13},
       common::kNotMadeRedCopy},
      // Its red copy and sweep record follow it in the same write (below).
      {"the reversed document renumbered", kHistory, {"T1X", "", "顾客退回", 10}, ""},
      {"a reversed receipt renumbered", kSuper, {"SK9", "", "", 16}, ""},
      {"the red copy renumbered after it", kHistory, {"T1", "", "红字反冲【2024-03-05】的【同价调拨单】", 11}, common::kRedCopyKept},
      {"a receipt that carries the text from before renumbered", kHistory,
       {"SK2", "", common::SweepRecordDescription("2024-03-06", "收款单"), 15}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QByteArray before = checksum();
    QString got;
    try {
      got = QString::number(as(k.user).execute(2, correction, k.params));
    } catch (const transport::ServerError& e) {
      got = e.kind() + ": " + e.message();
    }
    if (k.refusal.isEmpty()) {
      EXPECT_EQ(got, "1");
      EXPECT_EQ(cell(QString("select number||'|'||zy||'|'||description from maincheck where id=%1").arg(k.params.at(3).toLongLong())),
                QString("%1|%2|%3").arg(k.params.at(0).toString(), k.params.at(1).toString(), k.params.at(2).toString()));
    } else {
      EXPECT_EQ(got, "refused: " + k.refusal);
      EXPECT_EQ(checksum(), before);
    }
  }
  // The reversed T1 took its red copy and sweep record to T1X; the transfers of T1 stay where they were.
  EXPECT_EQ(cell("select group_concat(id||'='||number, ',') from (select id, number from maincheck where id between 10 and 14 order by id)"),
            "10=T1X,11=T1X,12=T1X,13=T2,14=T3");
  // The real transfer stays a document; the sweep record stays one.
  EXPECT_FALSE(common::IsSweepRecord(*database(), 13));
  EXPECT_TRUE(common::IsSweepRecord(*database(), 12));
  // apply: the refused row undoes the row before it in the same request.
  const QByteArray before = checksum();
  try {
    as(kHistory).apply("maincheck", {ApplyRow{{{"id", 13}}, {{"zy", "先改"}}, {{"zy", ""}}},
                                     ApplyRow{{{"id", 12}}, {{"description", "改了"}}, {{"description", sweepText}}}});
    ADD_FAILURE() << "applied";
  } catch (const transport::ServerError& e) {
    EXPECT_EQ(e.message(), common::kSweepRecordKept);
  }
  EXPECT_EQ(checksum(), before);
}

// 修改单据编号 of a reversed document takes only its own red copy and sweep record: those that name it,
// or, written before they named one, those of its number and type where no other reversed document of
// the type shares the number. A number another document of the type holds is refused with the reason.
TEST_F(ProviderWritesTest, ARenumberMovesOnlyTheDocumentsOwnRedCopyAndSweepRecord) {
  const auto sweep = [](const char* rq) { return common::SweepRecordDescription(rq, "进货单"); };
  const auto red = [](const char* rq) { return QString("红字反冲【%1】的【进货单】").arg(rq); };
  {
    auto c = database();
    db::Transaction t(*c);
    // A (20) and B (23) reversed as the reversal now writes them; C (26) before its red copy named it;
    // D (29) and E (30) both reversed under one number before that; F (33) unreversed.
    const QString sql = "INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, zy, description, hcdjid) VALUES "
                        "(?, '进货单', ?, ?, 'true', ?, '', ?, ?)";
    const QVariant none;
    const QList<QVariantList> rows{
        {20, "ZB000001", "2024-03-01", "true", "", none},  {21, "ZB000001", "2024-03-01", "true", red("2024-03-01"), 20},
        {22, "ZB000001", "2024-03-01", "false", sweep("2024-03-01"), 20},
        {23, "ZB000003", "2024-03-02", "true", "", none},  {24, "ZB000003", "2024-03-02", "true", red("2024-03-02"), 23},
        {25, "ZB000003", "2024-03-02", "false", sweep("2024-03-02"), 23},
        {26, "ZB000005", "2024-03-03", "true", "", none},  {27, "ZB000005", "2024-03-03", "true", red("2024-03-03"), none},
        {28, "ZB000005", "2024-03-03", "false", sweep("2024-03-03"), none},
        {29, "ZB000007", "2024-03-04", "true", "", none},  {30, "ZB000007", "2024-03-04", "true", "", none},
        {31, "ZB000007", "2024-03-04", "true", red("2024-03-04"), none}, {32, "ZB000007", "2024-03-04", "true", red("2024-03-04"), none},
        {33, "ZB000009", "2024-03-05", "false", "", none},
        // G1 (34) and G2 (35) saved under one number, each reversed as the reversal now writes it.
        {34, "ZB000011", "2024-03-06", "true", "", none},  {35, "ZB000011", "2024-03-06", "true", "", none},
        {36, "ZB000011", "2024-03-06", "true", red("2024-03-06"), 34}, {37, "ZB000011", "2024-03-06", "true", red("2024-03-06"), 35},
    };
    for (const QVariantList& r : rows) c->exec(sql, r);
    t.commit();
  }
  ASSERT_TRUE(common::IsSweepRecord(*database(), 22));
  ASSERT_TRUE(common::IsSweepRecord(*database(), 28));
  const QString correction = "update maincheck set number=?, zy=?, description=? where id=?";
  const auto numbers = [&] {
    return cell("select group_concat(id||'='||number, ',') from (select id, number from maincheck where id between 20 and 33 order by id)");
  };
  struct Case {
    const char* what;
    qint64 head;
    QString number;
    QString refusal;  // empty: written
    QString after;    // the numbers of 20..33 afterwards
  };
  const QString start = "20=ZB000001,21=ZB000001,22=ZB000001,23=ZB000003,24=ZB000003,25=ZB000003,26=ZB000005,27=ZB000005,"
                        "28=ZB000005,29=ZB000007,30=ZB000007,31=ZB000007,32=ZB000007,33=ZB000009";
  const QString aAway = "20=ZB000002,21=ZB000002,22=ZB000002,23=ZB000003,24=ZB000003,25=ZB000003,26=ZB000005,27=ZB000005,"
                        "28=ZB000005,29=ZB000007,30=ZB000007,31=ZB000007,32=ZB000007,33=ZB000009";
  const QString cAway = "20=ZB000001,21=ZB000001,22=ZB000001,23=ZB000003,24=ZB000003,25=ZB000003,26=ZB000006,27=ZB000006,"
                        "28=ZB000006,29=ZB000007,30=ZB000007,31=ZB000007,32=ZB000007,33=ZB000009";
  const Case cases[] = {
      {"A onto B's number", 20, "ZB000003", common::kNumberHeld.arg("进货单", "ZB000003"), start},
      {"A onto an unreversed document's number", 20, "ZB000009", common::kNumberHeld.arg("进货单", "ZB000009"), start},
      {"the unreversed document onto A's number", 33, "ZB000001", common::kNumberHeld.arg("进货单", "ZB000001"), start},
      {"A keeps its number, its summary changed", 20, "ZB000001", "", start},
      {"A to a free number", 20, "ZB000002", "", aAway},
      {"B onto A's old number, now free", 23, "ZB000001", "", QString(aAway).replace("23=ZB000003,24=ZB000003,25=ZB000003",
                                                                                       "23=ZB000001,24=ZB000001,25=ZB000001")},
      {"B back", 23, "ZB000003", "", aAway},
      {"A back", 20, "ZB000001", "", start},
      {"C, reversed before, alone under its number", 26, "ZB000006", "", cAway},
      {"D, reversed before, beside E under its number", 29, "ZB000008", common::kReversalsShareNumber.arg("进货单", "ZB000007"), cAway},
      {"E likewise", 30, "ZB000008", common::kReversalsShareNumber.arg("进货单", "ZB000007"), cAway},
      {"G1, beside G2 under its number, to a free one", 34, "ZB000012", "", cAway},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QByteArray before = checksum();
    QString got;
    try {
      got = QString::number(as(kHistory).execute(2, correction, {k.number, k.what, "", k.head}));
    } catch (const transport::ServerError& e) {
      got = e.kind() + ": " + e.message();
    }
    EXPECT_EQ(got, k.refusal.isEmpty() ? QString("1") : "refused: " + k.refusal);
    if (!k.refusal.isEmpty()) {
      EXPECT_EQ(checksum(), before);
    }
    EXPECT_EQ(numbers(), k.after);
  }
  EXPECT_EQ(cell("select group_concat(id||'='||number, ',') from (select id, number from maincheck where id between 34 and 37 order by id)"),
            "34=ZB000012,35=ZB000011,36=ZB000012,37=ZB000011");
  // Each reversed document still has its own red copy and sweep record, and they are what they were.
  for (const qint64 record : {22, 25, 28}) EXPECT_TRUE(common::IsSweepRecord(*database(), record)) << record;
}

// The tree editor reads a tree's row, writes the whole text and applies it keyed by the tree's name;
// a tree whose row is missing is added.
TEST_F(ProviderWritesTest, CategoryTreesAreAppliedByTheirNameUnderTheTreeRight) {
  database()->exec("DELETE FROM t_blob WHERE f_name = '短信类别'");
  const auto save = [&](const QString& user) -> QString {
    transport::ClientDataset goods, sms;
    goods.open(as(user), 3, "select * from t_blob where f_name=?", {"商品类别"});
    sms.open(as(user), 3, "select * from t_blob where f_name=?", {"短信类别"});
    EXPECT_EQ(goods.rowCount(), 1);
    EXPECT_EQ(sms.rowCount(), 0);
    goods.setValue(0, "f_value", "镜架\r\n\t金属架\r\n镜片");
    sms.appendRow({"短信类别", "生日祝福\r\n节日问候"});
    const auto apply = [&](transport::ClientDataset& tree) {
      return outcome([&] {
        tree.applyTo(as(user), "t_blob", {"f_name"});
        return QStringLiteral("applied");
      });
    };
    // The saved tree, then the added one.
    return apply(goods) + "," + apply(sms);
  };
  const QString trees = "select group_concat(f_name||'='||f_value, ';') from t_blob "
                        "where f_name in ('商品类别', '短信类别')";
  const QString shipped = cell(trees);
  ASSERT_TRUE(shipped.startsWith("商品类别=镜架\r\n镜片\r\n")) << shipped.toStdString();

  for (const QString& user : {kNone, kGoods, kPrices}) {
    const QByteArray before = checksum();
    EXPECT_EQ(save(user), "refused,refused") << user.toStdString();
    EXPECT_EQ(checksum(), before) << user.toStdString();
  }
  EXPECT_EQ(cell(trees), shipped);

  EXPECT_EQ(save(kTrees), "applied,applied");
  EXPECT_EQ(cell(trees), "商品类别=镜架\r\n\t金属架\r\n镜片;短信类别=生日祝福\r\n节日问候");
  EXPECT_EQ(cell("select count(*) from t_blob where f_name='短信类别'"), "1");
}

// 修改单据编号 writes a head's number directly: a number of the site's prefix and six digits above the
// 单据 counter raises the counter past it, as the document writer does, so the numbering never gives it
// to another document. Any other number, a number below the counter, a kept number and a refused
// write leave the counter as it is.
TEST_F(ProviderWritesTest, ADocumentNumberGivenDirectlyIsNeverGivenAgain) {
  {
    auto c = database();
    db::Transaction t(*c);
    common::WriteSetting(*c, "自动编号配置", "单据自动编号前缀", "JH");
    common::WriteSetting(*c, "自动编号配置", "单据自动编号当前号码", "6");
    t.commit();
  }
  const QString correction = "update maincheck set number=?, zy=?, description=? where id=?";
  struct Case {
    const char* what;
    QString user;
    QString number;
    qint64 head;
    const char* counter;  // afterwards
    bool refused = false;
  };
  const Case cases[] = {
      {"a number of the prefix above the counter", kHistory, "JH000050", 1, "50"},
      {"the same number kept, the summary changed", kHistory, "JH000050", 1, "50"},
      {"below the counter", kHistory, "JH000003", 2, "50"},
      {"seven digits", kHistory, "JH0000990", 2, "50"},
      {"another prefix", kHistory, "XX000099", 2, "50"},
      {"above, by a user without the right", kPrices, "JH000070", 2, "50", true},
      {"above again, by the super user", kSuper, "JH000060", 2, "60"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QString got = outcome([&] { return QString::number(as(k.user).execute(2, correction, {k.number, k.what, "", k.head})); });
    EXPECT_EQ(got, k.refused ? "refused" : "1");
    EXPECT_EQ(cell("select f_value from systemset where mkey='自动编号配置' and name='单据自动编号当前号码'"), k.counter);
  }
  {
    auto c = database();
    db::Transaction t(*c);
    EXPECT_EQ(common::NextAutoNumber(*c, "单据", common::MissingPrefix::Skip), "JH000061");
  }
  // A counter that is no whole number is the setting's fault, not the number's: the number is saved,
  // the counter stays as the owner left it.
  {
    auto c = database();
    db::Transaction t(*c);
    common::WriteSetting(*c, "自动编号配置", "单据自动编号当前号码", "abc");
    t.commit();
  }
  EXPECT_EQ(outcome([&] { return QString::number(as(kSuper).execute(2, correction, {"JH000080", "bad counter", "", 2})); }), "1");
  EXPECT_EQ(cell("select number from maincheck where id=2"), "JH000080");
  EXPECT_EQ(cell("select f_value from systemset where mkey='自动编号配置' and name='单据自动编号当前号码'"), "abc");
}

}  // namespace
