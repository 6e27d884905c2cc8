// The master-data writer through the session: numbers, stock rows, guards, rights, protected tables.
#include "fixture.h"

#include "common/replies.h"

#include "common/rights.h"
#include "common/strings.h"
#include "common/textformats.h"
#include "data/layoutcheck.h"
#include "server/records/kinds.h"
#include "server/records/masterdata.h"

#include "platform/transport/errors.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>


namespace recordstest {
namespace {

class MasterDataTest : public RecordsTest {
 protected:
  QString addStore(const QString& name) { return writeBaseinfo("分店仓库录入", "添加", "0", Record({{"name", name}})); }
  QString addGoods(const QString& kind, const QString& name, const QString& cls) {
    return writeBaseinfo(kind, "添加", "0", Record({{"name", name}, {"class", cls}, {"jhprice", "12.5"}}));
  }
  QString addCustomer(const QString& kind, const QString& name, const QString& cls) {
    return writeBaseinfo(kind, "添加", "0", Record({{"name", name}, {"class", cls}}));
  }
  std::vector<qint64> stockIds(const QString& where, const QVariantList& params) {
    std::vector<qint64> ids;
    for (const db::Row& r : db().query("SELECT id FROM storegoods WHERE " + where + " ORDER BY id", params))
      ids.push_back(r.integer("id"));
    return ids;
  }
  static bool consecutive(const std::vector<qint64>& ids) {
    for (size_t i = 1; i < ids.size(); ++i)
      if (ids[i] != ids[i - 1] + 1) return false;
    return true;
  }
};

TEST_F(MasterDataTest, NewGoodsGetAStockRowInEveryStoreAndServicesNone) {
  for (const QString& s : QStringList{"总店", "一分店", "仓库"}) ASSERT_NE(addStore(s), "false");
  EXPECT_EQ(count("storegoods"), 0);  // no goods yet

  const QString lens = writeBaseinfo("镜片录入", "添加", "0",
                                     Record({{"number", "client"}, {"name", "树脂片"}, {"class", "/镜片"}}), "true");
  ASSERT_NE(lens, "false");
  const auto ids = stockIds("goodsid = ?", {lens.toLongLong()});
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_TRUE(consecutive(ids));
  EXPECT_EQ(value("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = 'storegoods'").toLongLong(), ids.back());
  const auto row = db().queryOne("SELECT * FROM storegoods WHERE id = ?", {ids.front()});
  for (const char* column : {"kcnumber", "kcmoney", "qckcnumber", "qckcmoney", "reallynumber"})
    EXPECT_EQ(row->value(column), QVariant(0.0)) << column;
  EXPECT_EQ(row->text("ifcheck"), " ");
  // The server's number replaces the client's; the goods kind adds no missing prefix row.
  EXPECT_EQ(text("SELECT number FROM goods WHERE id = ?", {lens.toLongLong()}), "000001");
  EXPECT_EQ(value("SELECT count(*) FROM systemset WHERE name = '商品自动编号前缀'").toLongLong(), 0);
  // Empty floating-point fields of a new record become 0.
  EXPECT_EQ(db().queryOne("SELECT lsprice FROM goods WHERE id = ?", {lens.toLongLong()})->value("lsprice"), QVariant(0.0));

  const QString service = addGoods("服务项目录入", "验光", "/服务项目");
  ASSERT_NE(service, "false");
  EXPECT_TRUE(stockIds("goodsid = ?", {service.toLongLong()}).empty());
}

// Each new customer gets her own key from the server, through 零售客户录入, 批发客户录入 and a retail
// sale's new customer; a key a window sends is never taken, and 修改 (a recode and a rename) keeps hers.
TEST_F(MasterDataTest, EveryNewCustomerGetsHerOwnKeyWhichAModifyKeeps) {
  const QString retail = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "甲"}, {"class", "/零售客户"}, {"khkey", "sent"}}));
  const QString wholesale = addCustomer("批发客户录入", "乙行", "/批发客户");
  const QString sale = writecheckinfo("零售单录入", "添加", "0",
                                      common::BuildRecordText({{"djtype", "零售单"}, {"rq", "2024-03-15"}, {"customerid", "0"}, {"khname", "丙"}}),
                                      common::BuildRecordListText({}), "true", "false");
  ASSERT_NE(retail, "false");
  ASSERT_NE(wholesale, "false");
  ASSERT_NE(sale, "false");
  const QString walkIn = text("SELECT customerid FROM maincheck WHERE id = ?", {sale.toLongLong()});
  QSet<QString> keys;
  for (const QString& id : {retail, wholesale, walkIn}) {
    const QString key = text("SELECT khkey FROM customer WHERE id = ?", {id.toLongLong()});
    EXPECT_TRUE(QRegularExpression("\\A[0-9a-f]{32}\\z").match(key).hasMatch()) << id.toStdString() << " " << key.toStdString();
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 3);
  const QString before = text("SELECT khkey FROM customer WHERE id = ?", {retail.toLongLong()});
  EXPECT_EQ(writeBaseinfo("零售客户录入", "修改", retail, Record({{"number", "VIP000123"}, {"name", "甲改"}, {"khkey", "sent"}})), retail);
  EXPECT_EQ(text("SELECT number || ' ' || name || ' ' || khkey FROM customer WHERE id = ?", {retail.toLongLong()}), "VIP000123 甲改 " + before);
}

TEST_F(MasterDataTest, NewStoreGetsAStockRowForEveryStockedGoodsItemInOneTransaction) {
  for (int i = 0; i < 250; ++i) ASSERT_NE(addGoods("镜架录入", QString("镜架%1").arg(i), "/镜架"), "false");
  ASSERT_NE(addGoods("服务项目录入", "加工", "/服务项目"), "false");

  // A store whose record fails after its stock rows were written leaves nothing behind.
  const QString counters = "SELECT group_concat(f_value) FROM systemset WHERE mkey = '标识' AND name IN ('store', 'storegoods')";
  const QString before = text(counters);
  EXPECT_EQ(writeBaseinfo("分店仓库录入", "添加", "0", Record({{"name", "坏店"}, {"id", "x"}})), "false");
  EXPECT_EQ(count("storegoods"), 0);
  EXPECT_EQ(count("store"), 0);
  EXPECT_EQ(text(counters), before);

  const QString store = addStore("新店");
  ASSERT_NE(store, "false");
  const auto ids = stockIds("storeid = ?", {store.toLongLong()});
  EXPECT_EQ(ids.size(), 250u);
  EXPECT_TRUE(consecutive(ids));
  EXPECT_EQ(value("SELECT count(*) FROM storegoods sg JOIN goods g ON g.id = sg.goodsid WHERE g.class LIKE '/服务项目%'")
                .toLongLong(),
            0);
  // A store added from the store picker, in its layout 仓库录入, is a store like any other.
  const QString picked = writeBaseinfo("仓库录入", "添加", "0", Record({{"number", "09"}, {"name", "选出的店"}}));
  ASSERT_NE(picked, "false");
  EXPECT_EQ(stockIds("storeid = ?", {picked.toLongLong()}).size(), 250u);
  EXPECT_EQ(common::MasterDataEntryRight("仓库录入"), common::MasterDataEntryRight("分店仓库录入"));
}

TEST_F(MasterDataTest, DeleteGuardsRefuseWhileBalancesOrStockRemain) {
  const QString store = addStore("总店");
  const QString frame = addGoods("镜架录入", "钛架", "/镜架");
  const QString lent = addGoods("商品录入", "借出的货", "/其它");
  const QString owing = addCustomer("批发客户录入", "欠款客户", "/批发客户");
  const QString opening = addCustomer("零售客户录入", "老客户", "/零售客户");
  const QString borrower = addCustomer("供货商录入", "借货商", "/供货商");
  const QString bank = writeBaseinfo("银行帐户录入", "添加", "0", Record({{"name", "工行"}, {"class", "/资产类/银行"}}));
  exec("UPDATE storegoods SET kcnumber = 1 WHERE goodsid = ?", {frame.toLongLong()});
  exec("UPDATE customer SET ysmoney = 0.01 WHERE id = ?", {owing.toLongLong()});
  exec("UPDATE customer SET qcysmoney = 80 WHERE id = ?", {opening.toLongLong()});
  exec("INSERT INTO goodsinout (id, customerid, goodsid, jjnumber, jcnumber) VALUES (1, ?, 0, 2, 0), (2, 0, ?, 0, 1)",
       {borrower.toLongLong(), lent.toLongLong()});
  exec("UPDATE subject SET ljmoney = 5 WHERE id = ?", {bank.toLongLong()});
  exec("INSERT INTO customerbl (id, customerid, number, name) VALUES (1, ?, 'K1', '老客户')", {opening.toLongLong()});

  struct Case {
    QString kind;
    QString key;
    QString reply;
  };
  const std::vector<Case> cases{
      {"科目录入", "1", "本科目为系统科目不可以删除。"},  // 现金, although its amounts are 0
      {"银行帐户录入", bank, "本科目的金额不为零，不允许删除。"},
      {"批发客户录入", owing, "此往来客商的应收应付款不为零，不允许删除。"},
      {"供货商录入", borrower, "此客商的借进借出商品数量不为零，不允许删除。"},
      {"镜架录入", frame, "此商品的库存不为零，不允许删除。"},
      {"商品录入", lent, "此商品借进借出数量不为零，不允许删除。"},
      {"分店仓库录入", store, "此分店仓库的库存不为零，不允许删除。"},
      // Another kind of the same table meets the same guards; the opening kinds never reach them.
      {"服务项目录入", frame, "此商品的库存不为零，不允许删除。"},
      {"现金银行期初录入", "1", common::reply::kNoRight},
      {"期初应收应付款录入", owing, common::reply::kNoRight},
      // Only current balances refuse: an opening receivable alone does not.
      {"零售客户录入", opening, "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(writeBaseinfo(c.kind, "删除", c.key, ""), c.reply) << c.kind.toStdString();
  EXPECT_EQ(count("subject"), 25);
  EXPECT_EQ(value("SELECT count(*) FROM storegoods WHERE goodsid = ?", {frame.toLongLong()}).toLongLong(), 1);
  EXPECT_EQ(count("customerbl"), 0);
  EXPECT_EQ(writeBaseinfo("零售客户录入", "删除", opening, ""), "此数据已被删除。");

  // Once the stock is gone the goods go with their stock rows.
  exec("UPDATE storegoods SET kcnumber = 0");
  EXPECT_EQ(writeBaseinfo("镜架录入", "删除", frame, ""), "true");
  EXPECT_EQ(value("SELECT count(*) FROM storegoods WHERE goodsid = ?", {frame.toLongLong()}).toLongLong(), 0);
  EXPECT_EQ(writeBaseinfo("分店仓库录入", "删除", store, ""), "true");
}

TEST_F(MasterDataTest, ProtectedTablesAreNeverWrittenThroughTheGenericWriter) {
  exec("INSERT INTO maincheck (id, djtype, ifcheck) VALUES (7, '进货单', 'true')");
  const QString before = text("SELECT group_concat(name || f_value) FROM systemset");
  // Each kind's layout names a table that only its own writer may change.
  for (const QString& kind : QStringList{"进货单录入", "用户信息录入", "系统配置信息录入", "期初库存商品录入", "期初借进商品录入"}) {
    EXPECT_EQ(writeBaseinfo(kind, "添加", "0", Record({{"name", "x"}, {"ifcheck", "false"}})), common::reply::kNoRight)
        << kind.toStdString();
    EXPECT_EQ(writeBaseinfo(kind, "删除", "1", ""), common::reply::kNoRight) << kind.toStdString();
  }
  // Un-posting a document or renaming the super user is refused.
  EXPECT_EQ(writeBaseinfo("进货单录入", "修改", "7", Record({{"ifcheck", "false"}})), common::reply::kNoRight);
  EXPECT_EQ(writeBaseinfo("用户信息录入", "修改", "1", Record({{"name", "黑客"}})), common::reply::kNoRight);
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = 7"), "true");
  EXPECT_EQ(text("SELECT name FROM userinfo WHERE id = 1"), "超级用户");
  EXPECT_EQ(count("userinfo"), 1);
  EXPECT_EQ(text("SELECT group_concat(name || f_value) FROM systemset"), before);
  // A kind in no row of the writer's table is refused the same way.
  EXPECT_EQ(writeBaseinfo("没有这种录入", "添加", "0", Record({{"name", "x"}})), common::reply::kNoRight);
}

TEST_F(MasterDataTest, RetailCustomerNumbersSpellingAndCaseRecords) {
  exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (100, '自动编号配置', '零售客户自动编号当前号码', '41'),"
       "(101, '自动编号配置', '零售客户自动编号前缀', 'LS')");
  const QString id = writeBaseinfo("零售客户录入", "添加", "0",
                                   Record({{"number", "X9"}, {"name", "张三"}, {"class", "/零售客户"}}), "true");
  ASSERT_NE(id, "false");
  EXPECT_EQ(text("SELECT number FROM customer WHERE id = ?", {id.toLongLong()}), "LS000042");
  EXPECT_EQ(text("SELECT spelling FROM customer WHERE id = ?", {id.toLongLong()}), common::GetPinyinInitials("张三"));

  exec("INSERT INTO customerbl (id, customerid, number, name) VALUES (1, ?, 'LS000042', '张三')", {id.toLongLong()});
  EXPECT_EQ(writeBaseinfo("零售客户录入", "修改", id, Record({{"number", "LS1"}, {"name", "张三丰"}})), id);
  EXPECT_EQ(text("SELECT number || name FROM customerbl WHERE id = 1"), "LS1张三丰");
  EXPECT_EQ(writeBaseinfo("零售客户录入", "修改", "999", Record({{"name", "无"}})), "false");
  EXPECT_EQ(writeBaseinfo("零售客户录入", "修改", id, Record({{"ysuplimit", ""}})), "false");  // empty number field
  EXPECT_EQ(writeBaseinfo("零售客户录入", "替换", id, ""), "");
}

// A partner whose code or name changes after her documents travelled: the next 新增 export must carry
// her latest document again (the other site knows her by it), so each last-document mark above it is
// set back to it. Another field, a reversed document, one not sent yet and a mark of 0 move nothing.
TEST_F(MasterDataTest, ACodeOrNameChangedSetsTheExportMarkBackToHerLatestDocument) {
  const QString huang = addCustomer("零售客户录入", "黄斌凤", "/零售客户");
  const QString other = addCustomer("零售客户录入", "王芳", "/零售客户");
  ASSERT_NE(huang, "false");
  // Her sales 10 and 20 (30 reversed), 王芳's 40; 60 her sale not sent yet.
  for (const auto& [id, customer, reversed] : {std::tuple{10, huang, "false"}, std::tuple{20, huang, "false"}, std::tuple{30, huang, "true"},
                                              std::tuple{40, other, "false"}, std::tuple{60, huang, "false"}})
    exec("INSERT INTO maincheck (id, djtype, number, ifcheck, ifrollback, customerid) VALUES (?, '零售单', ?, 'true', ?, ?)",
         {id, QStringLiteral("DM%1").arg(id), QString(reversed), customer.toLongLong()});
  const auto marks = [&] {
    return text("SELECT group_concat(f_value, '/') FROM (SELECT f_value FROM systemset WHERE name = '最后一张业务单据的标识' ORDER BY mkey)");
  };
  struct Case {
    const char* what;
    const char* branchMark;  // 分店导出数据到总部 before the save; 导出公司数据 is 0 throughout
    QString record;
    const char* after;       // 分店导出数据到总部/导出公司数据 after it
  };
  const Case cases[] = {
      {"recoded", "50", Record({{"number", "DL000009"}}), "20/0"},
      {"renamed", "50", Record({{"name", "黄斌凤改"}}), "20/0"},
      {"recoded and renamed, the mark on her latest: sent again all the same", "20", Record({{"number", "DL000010"}, {"name", "黄斌凤"}}), "20/0"},
      {"the mark below her documents: nothing sent yet", "5", Record({{"number", "DL000011"}}), "5/0"},
      {"her telephone", "50", Record({{"lxphone", "13800138000"}}), "50/0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    exec("DELETE FROM systemset WHERE name = '最后一张业务单据的标识'");
    exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (9800, '分店导出数据到总部', '最后一张业务单据的标识', ?), "
         "(9801, '导出公司数据', '最后一张业务单据的标识', '0')",
         {QString(k.branchMark)});
    ASSERT_EQ(writeBaseinfo("零售客户录入", "修改", huang, k.record), huang);
    EXPECT_EQ(marks(), QString(k.after));
  }
}

// A retail customer's name is a person's: its first character is read as a surname. Suppliers and
// wholesale customers are read as words, and a spelling the clerk typed is kept.
TEST_F(MasterDataTest, SpellingReadsRetailCustomersAsPersons) {
  const struct {
    const char* kind;
    const char* name;
    const char* spelling;  // typed by the clerk
    const char* stored;
  } cases[] = {
      {"零售客户录入", "曾慧朝", "", "ZHC"},   {"零售客户录入", "单丽", "", "SL"},
      {"供货商录入", "曾经眼镜", "", "CJYJ"},  {"批发客户录入", "单县银行", "", "SXYH"},
      {"零售客户录入", "区伟", "QW", "QW"},
  };
  for (const auto& k : cases) {
    const QString id =
        writeBaseinfo(k.kind, "添加", "0", Record({{"name", k.name}, {"spelling", k.spelling}}), "true");
    ASSERT_NE(id, "false") << k.name;
    EXPECT_EQ(text("SELECT spelling FROM customer WHERE id = ?", {id.toLongLong()}), k.stored) << k.name;
  }
  // A record saved again with its spelling emptied takes the new reading.
  const QString id = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "翟亮"}, {"spelling", "DL"}}), "true");
  ASSERT_EQ(writeBaseinfo("零售客户录入", "修改", id, Record({{"spelling", ""}})), id);
  EXPECT_EQ(text("SELECT spelling FROM customer WHERE id = ?", {id.toLongLong()}), "ZL");
}

TEST_F(MasterDataTest, BalancesStartAtZeroAndKeepTheirStoredValues) {
  const QString id = writeBaseinfo("批发客户录入", "添加", "0",
                                   Record({{"name", "甲"}, {"ysmoney", "100"}, {"qcyfmoney", "5"}, {"qcjf", "7"}}));
  EXPECT_EQ(text("SELECT ysmoney || '/' || qcyfmoney || '/' || qcjf FROM customer WHERE id = ?", {id.toLongLong()}),
            "0.0/0.0/0.0");
  exec("UPDATE customer SET ysmoney = 50 WHERE id = ?", {id.toLongLong()});
  ASSERT_EQ(writeBaseinfo("批发客户录入", "修改", id, Record({{"name", "乙"}, {"YSMONEY", "999"}})), id);
  EXPECT_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {id.toLongLong()}), 50);
  EXPECT_EQ(text("SELECT name FROM customer WHERE id = ?", {id.toLongLong()}), "乙");

  const QString bank = writeBaseinfo("银行帐户录入", "添加", "0", Record({{"name", "农行"}, {"qcmoney", "300"}, {"ljmoney", "300"}}));
  EXPECT_EQ(real("SELECT qcmoney + ljmoney + bymoney FROM subject WHERE id = ?", {bank.toLongLong()}), 0);
}

TEST_F(MasterDataTest, MemberLevelAndPointsNeedTheirRights) {
  exec("INSERT INTO userinfo (id, name) VALUES (2, '店员')");
  const QString sent = Record({{"name", "会员"}, {"hyjb", "金卡"}, {"jf", "100"}, {"xfmoney", "900"}, {"gmcs", "3"}});
  const QString columns = "SELECT ifnull(hyjb, '') || '/' || jf || '/' || xfmoney || '/' || gmcs FROM customer WHERE id = ?";

  records::WriterContext clerk = contextFor("店员");
  const QString plain = records::writeBaseinfo(clerk, "零售客户录入", "添加", "0", sent, "false");
  EXPECT_EQ(text(columns, {plain.toLongLong()}), "/0.0/0.0/0.0");
  // Other kinds are not guarded.
  const QString wholesale = records::writeBaseinfo(clerk, "批发客户录入", "添加", "0", sent, "false");
  EXPECT_EQ(text(columns, {wholesale.toLongLong()}), "金卡/100.0/900.0/3.0");

  auto grant = [&](const QString& right) {
    exec("INSERT INTO userright (id, userid, rightid, ifhave) SELECT ?, 2, id, 'true' FROM rightinfo WHERE name = ?",
         {count("userright") + 1, right});
  };
  grant("会员级别修改权限");
  EXPECT_EQ(records::writeBaseinfo(clerk, "零售客户录入", "修改", plain, sent, ""), plain);
  EXPECT_EQ(text(columns, {plain.toLongLong()}), "金卡/0.0/0.0/0.0");
  grant("客户积分及消费金额修改权限");
  EXPECT_EQ(records::writeBaseinfo(clerk, "零售客户录入", "修改", plain, sent, ""), plain);
  EXPECT_EQ(text(columns, {plain.toLongLong()}), "金卡/100.0/900.0/3.0");
}

TEST_F(MasterDataTest, NotesTakeTheOperatorAndNoticesReachTheServerState) {
  const QString note = writeBaseinfo("客户备注录入", "添加", "0", Record({{"content", "复查"}, {"runner", "别人"}}));
  EXPECT_EQ(text("SELECT runner FROM customerbz WHERE id = ?", {note.toLongLong()}), "超级用户");

  const QString notice = writeBaseinfo("消息录入", "添加", "0", Record({{"fsr", "超级用户"}, {"content", "盘点"}}));
  ASSERT_NE(notice, "false");
  EXPECT_EQ(state.newsId(session->AccountSetName), notice);
}

}  // namespace
}  // namespace recordstest

namespace recordstest {
namespace {

// Posting finds the system subjects by name: a change keeps their name and class, other columns change.
TEST_F(MasterDataTest, ASystemSubjectKeepsItsNameAndClassWhateverIsSent) {
  const qint64 cash = value("SELECT id FROM subject WHERE name = '现金'").toLongLong();
  const QString cls = text("SELECT class FROM subject WHERE id = ?", {cash});
  ASSERT_GT(cash, 0);
  const QString sent = Record({{"id", QString::number(cash)}, {"number", "1001-9"}, {"name", "零钱"}, {"class", "/负债类"}});
  EXPECT_EQ(writeBaseinfo("科目录入", "修改", QString::number(cash), sent, "false"), QString::number(cash));
  EXPECT_EQ(text("SELECT name || '|' || class || '|' || number FROM subject WHERE id = ?", {cash}), "现金|" + cls + "|1001-9");
  // Another subject takes a new name.
  const QString bank = writeBaseinfo("银行帐户录入", "添加", "0", Record({{"name", "工行"}, {"class", "/资产类/银行存款合计"}}));
  writeBaseinfo("银行帐户录入", "修改", bank, Record({{"name", "建行"}, {"class", "/资产类/银行存款合计"}}));
  EXPECT_EQ(text("SELECT name FROM subject WHERE id = ?", {bank}), "建行");
}

// The layout checker lets 自动编号 into the record layouts of exactly the kinds this writer numbers.
TEST(NumberedKinds, TheLayoutCheckerAndTheWriterAgree) {
  for (const char* kind : {"零售客户录入", "批发客户录入", "供货商录入", "商品录入", "镜架录入", "镜片录入", "设备录入",
                           "隐形眼镜录入", "其它商品录入", "服务项目录入", "员工录入", "分店仓库录入", "科目录入",
                           "银行帐户录入", "客户病历录入", "客户备注录入", "短信录入", "消息录入", "工资录入", "型号录入",
                           "期初借进商品录入"})
    EXPECT_EQ(layoutcheck::isNumberedKind(QString::fromUtf8(kind)), !records::NumberKindOf(QString::fromUtf8(kind)).isEmpty())
        << kind;
}

// A number saved under the site's own prefix and six digits above its counter (a customer recoded to
// the number on her card, a code typed with automatic numbering off) moves the counter past it, so
// that the numbering never gives it to a second record; any other code leaves the counter.
TEST_F(MasterDataTest, ANumberSavedAboveItsCounterIsNeverGivenAgain) {
  exec("DELETE FROM systemset WHERE mkey = '自动编号配置' AND (name LIKE '零售客户%' OR name LIKE '单据自动编号%')");
  exec("INSERT INTO systemset (id, mkey, name, f_value) VALUES (9900, '自动编号配置', '零售客户自动编号当前号码', '2'), "
       "(9901, '自动编号配置', '零售客户自动编号前缀', 'NL'), (9902, '自动编号配置', '单据自动编号当前号码', '6'), "
       "(9903, '自动编号配置', '单据自动编号前缀', 'JH')");
  const auto counter = [&](const char* kind) {
    return text("SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = ?", {QVariant(QString::fromUtf8(kind) + "自动编号当前号码")});
  };
  const QString huang = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "黄斌凤"}, {"class", "/零售客户"}}), "true");
  ASSERT_NE(huang, "false");
  EXPECT_EQ(text("SELECT number FROM customer WHERE id = ?", {huang}), "NL000003");
  struct Case {
    const char* what;
    std::function<QString()> save;
    const char* retail;    // the counters after it
    const char* document;
  };
  const Case cases[] = {
      {"recoded in 零售客户修改 to the number on her card",
       [&] { return writeBaseinfo("零售客户录入", "修改", huang, Record({{"number", "NL000050"}, {"name", "黄斌凤"}})); }, "50", "6"},
      {"typed below the counter", [&] { return writeBaseinfo("零售客户录入", "添加", "0", Record({{"number", "NL000040"}, {"name", "甲"}})); }, "50", "6"},
      {"typed, seven digits", [&] { return writeBaseinfo("零售客户录入", "添加", "0", Record({{"number", "NL0000600"}, {"name", "乙"}})); }, "50", "6"},
      {"a telephone number", [&] { return writeBaseinfo("零售客户录入", "添加", "0", Record({{"number", "NL13800138000"}, {"name", "丙"}})); }, "50", "6"},
      {"another site's prefix", [&] { return writeBaseinfo("零售客户录入", "添加", "0", Record({{"number", "XM000070"}, {"name", "丁"}})); }, "50", "6"},
      {"a sale numbered by hand",
       [&] {
         return writecheckinfo("零售单录入", "添加", "0",
                               Record({{"djtype", "零售单"}, {"number", "JH000090"}, {"rq", "2024-05-20"}, {"ifcheck", "false"},
                                       {"ifrollback", "false"}, {"customerid", huang}}),
                               "");
       },
       "50", "90"},
      {"a sale's new customer with the number typed",
       [&] {
         return writecheckinfo("零售单录入", "添加", "0",
                               Record({{"djtype", "零售单"}, {"number", "JH000091"}, {"rq", "2024-05-20"}, {"ifcheck", "false"},
                                       {"ifrollback", "false"}, {"customerid", "0"}, {"khname", "戊"}, {"khnumber", "NL000077"}}),
                               "", "false", "false");
       },
       "77", "91"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_NE(k.save(), "false");
    EXPECT_EQ(counter("零售客户"), k.retail);
    EXPECT_EQ(counter("单据"), k.document);
  }
  // The next new customer and sale take the numbers after the highest saved.
  const QString next = writeBaseinfo("零售客户录入", "添加", "0", Record({{"name", "己"}, {"class", "/零售客户"}}), "true");
  EXPECT_EQ(text("SELECT number FROM customer WHERE id = ?", {next}), "NL000078");
  const QString sale = writecheckinfo("零售单录入", "添加", "0",
                                      Record({{"djtype", "零售单"}, {"rq", "2024-05-20"}, {"ifcheck", "false"}, {"ifrollback", "false"}}), "", "true");
  EXPECT_EQ(text("SELECT number FROM maincheck WHERE id = ?", {sale}), "JH000092");
}

}  // namespace
}  // namespace recordstest
