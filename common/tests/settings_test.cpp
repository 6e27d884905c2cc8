#include "common/settings.h"
#include "common/autonumbers.h"
#include "testsupport/loglines.h"
#include "testsupport/tempdir.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using common::IdRun;
using common::MissingPrefix;
using common::NextAutoNumber;
using common::NextId;
using db::Connection;
using db::Transaction;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  QString path = dir.file("set.gdb");
  Connection c{path, db::OpenMode::Create};

  void SetUp() override {
    c.execScript("CREATE TABLE systemset (id INTEGER, mkey TEXT, name TEXT, f_value TEXT, f_param TEXT)");
  }
  QString value(const QString& group, const QString& key) {
    return c.scalar("SELECT f_value FROM systemset WHERE mkey = ? AND name = ?", {group, key}).toString();
  }
  qint64 idOf(const QString& group, const QString& key) {
    return c.scalar("SELECT id FROM systemset WHERE mkey = ? AND name = ?", {group, key}).toLongLong();
  }
  qint64 rows() { return c.scalar("SELECT count(*) FROM systemset").toLongLong(); }
};

TEST_F(SettingsTest, FirstIdOnEmptyTableCreatesOwnCounterThenTableCounter) {
  Transaction t(c);
  EXPECT_EQ(NextId(c, "customer"), 1);
  EXPECT_EQ(idOf("标识", "systemset"), 1);
  EXPECT_EQ(value("标识", "systemset"), "2");
  EXPECT_EQ(idOf("标识", "customer"), 2);
  EXPECT_EQ(NextId(c, "customer"), 2);
  EXPECT_EQ(value("标识", "customer"), "2");
  // A second new counter takes the next settings id.
  EXPECT_EQ(NextId(c, "goods"), 1);
  EXPECT_EQ(idOf("标识", "goods"), 3);
  EXPECT_EQ(NextId(c, "systemset"), 4);
}

TEST_F(SettingsTest, CounterNameIgnoresCaseButGroupIsExact) {
  c.exec("INSERT INTO systemset VALUES (1, '标识', 'systemset', '5', ''), (5, '标识', 'Customer', '41', '')");
  Transaction t(c);
  EXPECT_EQ(NextId(c, "customer"), 42);
  EXPECT_EQ(value("标识", "Customer"), "42");
  EXPECT_EQ(rows(), 2);
}

TEST_F(SettingsTest, NonIntegerCounterFailsAndRollsBack) {
  c.exec("INSERT INTO systemset VALUES (1, '标识', 'systemset', '2', ''), (2, '标识', 'goods', '1.5', '')");
  {
    Transaction t(c);
    EXPECT_THROW(NextId(c, "goods"), common::CounterError);
  }
  EXPECT_EQ(value("标识", "goods"), "1.5");
}

TEST_F(SettingsTest, CountersOnlyInsideTransaction) {
  EXPECT_THROW(NextId(c, "goods"), std::logic_error);
}

TEST_F(SettingsTest, RolledBackIdIsGivenAgain) {
  {
    Transaction t(c);
    EXPECT_EQ(NextId(c, "maincheck"), 1);
  }
  Transaction t(c);
  EXPECT_EQ(NextId(c, "maincheck"), 1);
}

TEST_F(SettingsTest, RunOfIdsKeepsCounterAtLastRow) {
  Transaction t(c);
  NextId(c, "detailcheck");  // 1
  IdRun run(c, "detailcheck");
  EXPECT_EQ(run.next(), 2);
  EXPECT_EQ(value("标识", "detailcheck"), "2");
  EXPECT_EQ(run.next(), 3);
  EXPECT_EQ(run.next(), 4);
  EXPECT_EQ(value("标识", "detailcheck"), "4");
  EXPECT_EQ(run.last(), 4);
}

TEST_F(SettingsTest, AutoNumbers) {
  struct Case {
    const char* prefix;    // nullptr = no prefix row
    const char* counter;   // nullptr = no counter row
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, "000001"},
      {"LS", "41", "LS000042"},
      {"", "1234566", "1234567"},
      {"DJ", "999999", "DJ1000000"},
  };
  for (const auto& cs : cases) {
    c.exec("DELETE FROM systemset");
    if (cs.prefix) c.exec("INSERT INTO systemset VALUES (10, '自动编号配置', '单据自动编号前缀', ?, '')", {cs.prefix});
    if (cs.counter) c.exec("INSERT INTO systemset VALUES (11, '自动编号配置', '单据自动编号当前号码', ?, '')", {cs.counter});
    Transaction t(c);
    EXPECT_EQ(NextAutoNumber(c, "单据", MissingPrefix::Skip), QString::fromUtf8(cs.expected)) << cs.expected;
  }
}

// A counter the numbering cannot count on (typed into the set, or carried by an old one) gives no number:
// it is refused naming the setting and what to put there, and stays as it was, never wrapped to a
// negative number. A number saved under a typed code goes through all the same, the log naming the setting.
TEST_F(SettingsTest, ACounterThatIsNoWholeNumberUpTo999999999IsRefusedAndNeverBlocksATypedNumber) {
  c.execScript("CREATE TABLE customer (id INTEGER, number TEXT, class TEXT)");
  struct Case {
    const char* counter;
    const char* number;  // empty: refused
  } cases[] = {
      {"0", "LS000001"},         {" 41 ", "LS000042"},     {"999998", "LS999999"}, {"999999998", "LS999999999"},
      {"abc", ""},               {"", ""},                 {"-1", ""},             {"1.5", ""},
      {"1000000000", ""},        {"9223372036854775807", ""}, {"12345678901234567890", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.counter);
    c.exec("DELETE FROM systemset");
    c.exec("INSERT INTO systemset VALUES (10, '自动编号配置', '零售客户自动编号前缀', 'LS', ''), "
           "(11, '自动编号配置', '零售客户自动编号当前号码', ?, '')",
           {QString::fromUtf8(k.counter)});
    Transaction t(c);
    if (*k.number) {
      EXPECT_EQ(NextAutoNumber(c, "零售客户", MissingPrefix::Skip), QString::fromUtf8(k.number));
      continue;
    }
    try {
      NextAutoNumber(c, "零售客户", MissingPrefix::Skip);
      ADD_FAILURE() << "a number was given";
    } catch (const common::CounterError& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()),
                QStringLiteral("“系统配置”→“自动编号配置”中零售客户的当前号码是“%1”，不是 0 到 999999999 之间的整数，不能自动编号。"
                               "请在那里把零售客户的当前号码改为已经用过的最大编号的数字部分（例如已用到 LS000123 就填 123，还没有用过就填 0），再保存。")
                    .arg(QString::fromUtf8(k.counter)));
    }
    EXPECT_EQ(value("自动编号配置", "零售客户自动编号当前号码"), QString::fromUtf8(k.counter));

    // A typed number of the prefix and six digits: saved, the counter left for the shop to mend.
    testsupport::LogLines log;
    common::RaiseAutoNumberPast(c, "零售客户", "LS000500");
    EXPECT_EQ(value("自动编号配置", "零售客户自动编号当前号码"), QString::fromUtf8(k.counter));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().at(0).startsWith("lumora.numbers: counter 零售客户自动编号当前号码 not raised past LS000500: "
                                             "“系统配置”→“自动编号配置”中零售客户的当前号码是“"))
        << log.lines().at(0).toStdString();
  }
  // The largest counter the numbering takes gives no longer number: refused with what to put there
  // instead (a new prefix, the counter 0), and left as it is.
  c.exec("UPDATE systemset SET f_value = '999999999' WHERE id = 11");
  {
    Transaction t(c);
    try {
      const QString n = NextAutoNumber(c, "零售客户", MissingPrefix::Skip);
      ADD_FAILURE() << "gave " << n.toStdString();
    } catch (const common::AutoNumberRefused& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()),
                "“系统配置”→“自动编号配置”中零售客户的当前号码已是 999999999，自动编号最大只到 999999999，不能再编号。"
                "请在那里给零售客户换一个还没有用过的编号前缀，并把当前号码改为 0，再保存。");
    }
    EXPECT_EQ(value("自动编号配置", "零售客户自动编号当前号码"), "999999999");
  }
  // A good counter is raised past the typed number, and nothing is logged.
  c.exec("UPDATE systemset SET f_value = '7' WHERE id = 11");
  Transaction t(c);
  testsupport::LogLines log;
  common::RaiseAutoNumberPast(c, "零售客户", "LS000500");
  EXPECT_EQ(value("自动编号配置", "零售客户自动编号当前号码"), "500");
  EXPECT_EQ(log.lines(), QStringList());
}

TEST_F(SettingsTest, MissingPrefixRowAddedOnlyWhenAsked) {
  {
    Transaction t(c);
    EXPECT_EQ(NextAutoNumber(c, "商品", MissingPrefix::Skip), "000001");
    EXPECT_EQ(NextAutoNumber(c, "商品", MissingPrefix::Skip), "000002");
    t.commit();
  }
  EXPECT_EQ(c.scalar("SELECT count(*) FROM systemset WHERE name = '商品自动编号前缀'").toLongLong(), 0);
  EXPECT_EQ(value("自动编号配置", "商品自动编号当前号码"), "2");

  Transaction t(c);
  EXPECT_EQ(NextAutoNumber(c, "单据", MissingPrefix::Add), "000001");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM systemset WHERE name = '单据自动编号前缀' AND f_value = ''").toLongLong(), 1);
  // The new rows take their ids from the settings counter.
  EXPECT_EQ(c.scalar("SELECT count(DISTINCT id) FROM systemset").toLongLong(), rows());
}

TEST_F(SettingsTest, SettingsLookupAndFlags) {
  c.exec("INSERT INTO systemset VALUES (1, '其它配置', '允许负库存', 'true', ''),"
         "(2, '其它配置', 'AllowX', 'True', ''), (3, 'ABC', 'Key', 'v', 'p')");
  EXPECT_EQ(common::Setting(c, "abc", "KEY"), QString("v"));
  EXPECT_EQ(common::SettingParam(c, "ABC", "key"), QString("p"));
  EXPECT_FALSE(common::Setting(c, "ABC", "missing"));
  EXPECT_EQ(common::SettingOr(c, "ABC", "missing", "dflt"), "dflt");
  EXPECT_TRUE(common::SettingFlag(c, "其它配置", "允许负库存"));
  EXPECT_FALSE(common::SettingFlag(c, "其它配置", "allowx"));  // "True" is not "true"
  EXPECT_FALSE(common::SettingFlag(c, "其它配置", "absent"));
}

TEST_F(SettingsTest, WriteSettingUpdatesOrCreatesOnce) {
  Transaction t(c);
  common::WriteSetting(c, "本单位信息", "单位全名", "明亮眼镜");
  common::WriteSetting(c, "本单位信息", "单位全名", "明亮眼镜店");
  common::WriteSetting(c, "打折配置", "销售时按成交金额积分", "true", QString("0.5"));
  EXPECT_EQ(value("本单位信息", "单位全名"), "明亮眼镜店");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM systemset WHERE mkey = '本单位信息'").toLongLong(), 1);
  EXPECT_EQ(idOf("本单位信息", "单位全名"), 2);
  EXPECT_EQ(common::SettingParam(c, "打折配置", "销售时按成交金额积分"), QString("0.5"));
}

// Two sessions raising one counter at once: the second waits for the first and gets the next id.
TEST_F(SettingsTest, ConcurrentSessionsNeverShareAnId) {
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::vector<qint64>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Connection mine(path);
      for (int i = 0; i < kEach; ++i) {
        Transaction tx(mine);
        got[t].push_back(NextId(mine, "maincheck"));
        tx.commit();
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<qint64> all;
  for (const auto& v : got) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), size_t(kThreads * kEach));
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), kThreads * kEach);
}

// Numbers taken by hand or brought in by an exchange are passed over: goods by the goods table,
// partners within their family only, documents by every document of the set; a raise after an import
// moves the counter past its own prefix's six-digit numbers alone.
TEST_F(SettingsTest, AutoNumbersPassOverTakenNumbers) {
  c.execScript(
      "CREATE TABLE goods (id INTEGER, number TEXT); CREATE TABLE customer (id INTEGER, number TEXT, class TEXT);"
      "CREATE TABLE maincheck (id INTEGER, number TEXT, djtype TEXT);"
      "INSERT INTO maincheck VALUES (1, '000001', '零售单'), (2, '000002', '进货单'), (3, 'ZB000004', '零售单'), (4, '000004', '批发单');"
      "INSERT INTO goods VALUES (1, '000001'), (2, '0000015'), (3, '000002'), (4, '000004'), (5, 'K9'), (6, '1234567');"
      "INSERT INTO customer VALUES (1, 'LS000001', '/零售客户/会员'), (2, 'LS000002', '/批发客户'), (3, 'GYS000005', '/供货商'),"
      "(4, 'GYS000009', '/零售客户'), (5, '000001', '/供货商');"
      "INSERT INTO systemset VALUES (100, '自动编号配置', '零售客户自动编号前缀', 'LS', ''), (101, '自动编号配置', '供货商自动编号前缀', 'GYS', '');");
  {
    Transaction t(c);
    EXPECT_EQ(NextAutoNumber(c, "商品", MissingPrefix::Skip), "000003");
    EXPECT_EQ(NextAutoNumber(c, "商品", MissingPrefix::Skip), "000005");
    EXPECT_EQ(value("自动编号配置", "商品自动编号当前号码"), "5");
    EXPECT_EQ(NextAutoNumber(c, "零售客户", MissingPrefix::Skip), "LS000002");  // LS000002 is a wholesale customer's
    EXPECT_EQ(NextAutoNumber(c, "批发客户", MissingPrefix::Skip), "000001");    // 000001 is a supplier's
    EXPECT_EQ(NextAutoNumber(c, "单据", MissingPrefix::Skip), "000003");       // whatever the type holding it
    EXPECT_EQ(NextAutoNumber(c, "单据", MissingPrefix::Skip), "000005");
    t.commit();
  }
  c.exec("DELETE FROM systemset WHERE name LIKE '%当前号码'");
  {
    Transaction t(c);
    for (const char* kind : {"商品", "零售客户", "批发客户", "供货商", "单据"}) common::RaiseAutoNumberPast(c, kind);
    t.commit();
  }
  EXPECT_EQ(value("自动编号配置", "单据自动编号当前号码"), "4");
  EXPECT_EQ(value("自动编号配置", "商品自动编号当前号码"), "4");
  EXPECT_EQ(value("自动编号配置", "零售客户自动编号当前号码"), "1");
  EXPECT_EQ(value("自动编号配置", "供货商自动编号当前号码"), "5");
  EXPECT_EQ(c.scalar("SELECT count(*) FROM systemset WHERE name = '批发客户自动编号当前号码'").toLongLong(), 0);
  {
    // A counter already past the numbers stays.
    Transaction t(c);
    c.exec("UPDATE systemset SET f_value = '40' WHERE name = '商品自动编号当前号码'");
    common::RaiseAutoNumberPast(c, "商品");
    EXPECT_EQ(value("自动编号配置", "商品自动编号当前号码"), "40");
  }
  EXPECT_EQ(common::CustomerFamily("/零售客户/会员/金卡"), "/零售客户");
  EXPECT_EQ(common::CustomerFamily(" /供货商 "), "/供货商");
  EXPECT_EQ(common::CustomerFamily(""), "");
}

}  // namespace
