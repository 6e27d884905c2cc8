// The small demo on a fresh root, written once and read back: what the writers made of it, and the
// tool that makes the same shop from the same seed.
#include "server/demo/demodata.h"

#include "testsupport/tempdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>

namespace {

const demo::Sizes kSizes = demo::smallSizes();

// Every row of the tables the demo writes, in id order, as one text. A customer's own key is random
// and the stamp of her change the time she was stored, by design: only that she has them is written.
QString dump(db::Connection& c) {
  QString out;
  for (const char* table : {"store", "employee", "customer", "goods", "storegoods", "subject", "systemparam", "systemset"}) {
    out += QLatin1String(table) + QLatin1Char('\n');
    for (const db::Row& r : c.query(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(QLatin1String(table)))) {
      QStringList values;
      for (int i = 0; i < r.values().size(); ++i) {
        const QString v = db::valueText(r.values().at(i));
        const bool unrepeatable = r.columnNames().at(i) == QLatin1String("khkey") || r.columnNames().at(i) == QLatin1String("khstamp");
        values << (unrepeatable ? QString::number(v.size()) : v);
      }
      out += values.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
  }
  return out;
}

class DemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new testsupport::TempDir;
    server_ = new demo::DemoServer(root_->path());
    demo::generate(server_->session(), kSizes, 1);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete root_;
  }

  static db::Connection& db() { return server_->session().requireDatabase(); }
  static qint64 integer(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).toLongLong(); }
  static double real(const QString& sql, const QVariantList& params = {}) { return db().scalar(sql, params).toDouble(); }
  static double qcmoney(const QString& subject) { return real("SELECT qcmoney FROM subject WHERE name = ?", {subject}); }
  static double ljmoney(const QString& subject) { return real("SELECT ljmoney FROM subject WHERE name = ?", {subject}); }

  static testsupport::TempDir* root_;
  static demo::DemoServer* server_;
};

testsupport::TempDir* DemoTest::root_ = nullptr;
demo::DemoServer* DemoTest::server_ = nullptr;

TEST_F(DemoTest, RecordsOfEveryKindInTheSizesAsked) {
  EXPECT_EQ(kSizes.goods(), 208);  // the README's demo: some hundred goods
  const struct {
    const char* sql;
    qint64 expected;
  } cases[] = {
      {"SELECT count(*) FROM store", kSizes.stores},
      {"SELECT count(*) FROM employee", kSizes.staff},
      {"SELECT count(*) FROM customer WHERE class = '/供货商'", kSizes.suppliers},
      {"SELECT count(*) FROM customer WHERE class = '/批发客户'", kSizes.wholesaleCustomers},
      {"SELECT count(*) FROM customer WHERE class = '/零售客户'", kSizes.retailCustomers},
      {"SELECT count(*) FROM customer", kSizes.customers()},
      {"SELECT count(*) FROM goods", kSizes.goods()},
      {"SELECT count(*) FROM goods WHERE class = '/镜片'", kSizes.lenses()},
      {"SELECT count(*) FROM goods WHERE class = '/隐形眼镜'", kSizes.contactLenses()},
      {"SELECT count(*) FROM goods WHERE class = '/镜架'", kSizes.frames()},
      {"SELECT count(*) FROM goods WHERE class = '/其它'", kSizes.sundries},
      {"SELECT count(*) FROM goods WHERE class = '/服务项目'", kSizes.services},
      {"SELECT count(*) FROM systemparam WHERE mkey = '数据字典' AND pname = '型号'",
       qint64(kSizes.frameLines) * kSizes.frameModels},
      // Every name is what the shop sees in its lists: none empty, each with its search code.
      {"SELECT count(*) FROM goods WHERE name = '' OR spelling = ''", 0},
      {"SELECT count(*) FROM customer WHERE name = '' OR spelling = ''", 0},
      // One frame per model and colour, one lens per power of a line.
      {"SELECT count(*) FROM (SELECT DISTINCT pm, xh, color FROM goods WHERE class = '/镜架')", kSizes.frames()},
      {"SELECT count(*) FROM (SELECT DISTINCT pm, zsl, mcqk, jplx, qgd, sgd FROM goods WHERE class = '/镜片')",
       kSizes.lenses()},
  };
  for (const auto& c : cases) EXPECT_EQ(integer(c.sql), c.expected) << c.sql;
}

TEST_F(DemoTest, NumbersComeFromTheServerInOrder) {
  // Goods share one counter; each partner kind has its own, under a prefix of its own, so that no
  // two partners share a code.
  const struct {
    const char* where;
    const char* counter;
    const char* prefix;
  } kinds[] = {{"goods", "商品自动编号当前号码", ""},
               {"customer WHERE class = '/零售客户'", "零售客户自动编号当前号码", "LS"},
               {"customer WHERE class = '/批发客户'", "批发客户自动编号当前号码", "PF"},
               {"customer WHERE class = '/供货商'", "供货商自动编号当前号码", "GYS"}};
  for (const auto& k : kinds) {
    int n = 0;
    for (const db::Row& r : db().query(QStringLiteral("SELECT number FROM %1 ORDER BY id").arg(QString::fromUtf8(k.where))))
      EXPECT_EQ(r.text("number"), QString::fromLatin1(k.prefix) + QStringLiteral("%1").arg(++n, 6, 10, QLatin1Char('0'))) << k.where;
    EXPECT_EQ(integer("SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = ?", {QString::fromUtf8(k.counter)}),
              n);
  }
  EXPECT_EQ(integer("SELECT count(*) FROM (SELECT number FROM customer GROUP BY number HAVING count(*) > 1)"), 0);
  // Ids come from their counters too.
  for (const char* table : {"goods", "customer", "store", "storegoods", "systemparam"})
    EXPECT_EQ(integer(QStringLiteral("SELECT max(id) FROM %1").arg(QLatin1String(table))),
              integer("SELECT f_value FROM systemset WHERE mkey = '标识' AND name = ?", {QLatin1String(table)}))
        << table;
}

// Members by level: the discount settings hold seven points thresholds, each member's level is the
// one his points reach, several members have one, and every stocked goods earns points when sold.
TEST_F(DemoTest, MembersHoldTheLevelsTheirPointsReachAndGoodsEarnPoints) {
  const QStringList levels{"", "一级会员", "二级会员", "三级会员", "四级会员", "五级会员", "六级会员", "七级会员"};
  QList<double> thresholds;
  for (const db::Row& r : db().query("SELECT name FROM systemset WHERE mkey = '打折配置' ORDER BY id")) thresholds << r.text("name").toDouble();
  ASSERT_EQ(thresholds.size(), 7);
  int levelled = 0;
  for (const db::Row& r : db().query("SELECT id, jf, ifnull(hyjb, '') AS hyjb FROM customer WHERE class = '/零售客户'")) {
    int reached = 0;
    for (double t : thresholds) reached += t <= r.real("jf") ? 1 : 0;
    EXPECT_EQ(r.text("hyjb"), levels.at(reached)) << r.integer("id") << " with " << r.real("jf") << " points";
    levelled += reached > 0 ? 1 : 0;
  }
  EXPECT_GE(levelled, 3);
  EXPECT_EQ(integer("SELECT count(*) FROM goods WHERE class <> '/服务项目' AND jfl > 0"), kSizes.goods() - kSizes.services);
  // Whether the levels discount stays the shop's choice.
  EXPECT_EQ(integer("SELECT count(*) FROM systemset WHERE mkey = '打折配置' AND name = '自动打折'"), 0);
}

TEST_F(DemoTest, OneStockRowPerStoreAndStockedGoods) {
  const qint64 stocked = kSizes.goods() - kSizes.services;
  EXPECT_EQ(integer("SELECT count(*) FROM storegoods"), stocked * kSizes.stores);
  EXPECT_EQ(integer("SELECT count(*) FROM (SELECT DISTINCT storeid, goodsid FROM storegoods)"), stocked * kSizes.stores);
  EXPECT_EQ(integer("SELECT count(*) FROM storegoods JOIN goods ON goods.id = goodsid WHERE goods.class = '/服务项目'"), 0);
  EXPECT_EQ(integer("SELECT count(*) FROM storegoods WHERE storeid NOT IN (SELECT id FROM store)"
                    " OR goodsid NOT IN (SELECT id FROM goods)"),
            0);
}

TEST_F(DemoTest, OpeningStockAndItsSubjects) {
  // The head store holds every stocked item; the others part of them; nothing but opening stock yet.
  const qint64 head = integer("SELECT min(id) FROM store");
  EXPECT_EQ(integer("SELECT count(*) FROM storegoods WHERE storeid = ? AND qckcnumber <= 0", {head}), 0);
  const qint64 others = integer("SELECT count(*) FROM storegoods WHERE storeid <> ? AND qckcnumber > 0", {head});
  EXPECT_GT(others, 0);
  EXPECT_LT(others, integer("SELECT count(*) FROM storegoods WHERE storeid <> ?", {head}));
  EXPECT_EQ(integer("SELECT count(*) FROM storegoods WHERE kcnumber <> qckcnumber OR kcmoney <> qckcmoney"), 0);
  // Quantity and unit cost were sent: the value is their product at the goods' purchase price.
  EXPECT_EQ(integer("SELECT count(*) FROM storegoods JOIN goods ON goods.id = goodsid"
                    " WHERE abs(qckcmoney - qckcnumber * goods.jhprice) > 0.001"),
            0);

  const double stock = real("SELECT sum(qckcmoney) FROM storegoods");
  EXPECT_GT(stock, 0);
  EXPECT_NEAR(qcmoney("库存商品"), stock, 0.005);
  EXPECT_NEAR(ljmoney("库存商品"), stock, 0.005);
  EXPECT_NEAR(qcmoney("应收款"), real("SELECT sum(qcysmoney) FROM customer"), 0.005);
  EXPECT_NEAR(qcmoney("应付款"), real("SELECT sum(qcyfmoney) FROM customer"), 0.005);
  EXPECT_GT(qcmoney("应收款"), 0);
  EXPECT_GT(qcmoney("应付款"), 0);
  EXPECT_GT(qcmoney("现金"), 0);
  EXPECT_GT(real("SELECT qcmoney FROM subject WHERE class LIKE '/资产类/银行存款合计%'"), 0);
  // The opening balance sheet balances.
  const double assets = real("SELECT sum(qcmoney) FROM subject WHERE class LIKE '%资产类%'");
  const double liabilities = real("SELECT sum(qcmoney) FROM subject WHERE class LIKE '%负债类%'");
  EXPECT_NEAR(qcmoney("期初资本"), assets - liabilities, 0.005);
  EXPECT_NEAR(ljmoney("期初资本"), assets - liabilities, 0.005);
  // Receivables only on customers, payables only on suppliers; the current balances follow.
  EXPECT_EQ(integer("SELECT count(*) FROM customer WHERE qcysmoney <> 0 AND class <> '/批发客户'"), 0);
  EXPECT_EQ(integer("SELECT count(*) FROM customer WHERE qcyfmoney <> 0 AND class <> '/供货商'"), 0);
  EXPECT_EQ(integer("SELECT count(*) FROM customer WHERE ysmoney <> qcysmoney OR yfmoney <> qcyfmoney"), 0);
  // Members: a card and their opening consumption and points.
  EXPECT_GT(integer("SELECT count(*) FROM customer WHERE hykh <> '' AND qcxfmoney > 0 AND qcjf > 0"), 0);
  EXPECT_EQ(integer("SELECT count(*) FROM customer WHERE xfmoney <> qcxfmoney OR jf <> qcjf"), 0);
  EXPECT_EQ(integer("SELECT count(*) FROM customer WHERE qcxfmoney <> 0 AND hykh = ''"), 0);
}

bool quarterStep(const QString& text) {
  const double v = text.toDouble();
  return std::fabs(v * 4 - std::round(v * 4)) < 1e-9;
}

TEST_F(DemoTest, LensPowersInTheFormsTheWindowsCheck) {
  // Goods: unsigned with two decimals, signs in jplx, the name ending in the signed powers.
  const QRegularExpression unsignedPower(QStringLiteral("^\\d+\\.\\d\\d$"));
  const QStringList pairs{"+/+", "-/-", "+/-", "-/+"};
  QSet<QString> seenPairs;
  int lenses = 0;
  for (const db::Row& r : db().query("SELECT name, jplx, qgd, sgd FROM goods WHERE class IN ('/镜片', '/隐形眼镜')")) {
    ++lenses;
    const QString qgd = r.text("qgd"), sgd = r.text("sgd"), jplx = r.text("jplx");
    EXPECT_TRUE(unsignedPower.match(qgd).hasMatch() && quarterStep(qgd)) << qgd.toStdString();
    EXPECT_TRUE(unsignedPower.match(sgd).hasMatch() && quarterStep(sgd)) << sgd.toStdString();
    EXPECT_TRUE(pairs.contains(jplx)) << jplx.toStdString();
    seenPairs.insert(jplx);
    const QString tail = QStringLiteral("：") + jplx.left(1) + qgd + QLatin1Char('/') + jplx.mid(2, 1) + sgd;
    EXPECT_TRUE(r.text("name").endsWith(tail)) << r.text("name").toStdString();
  }
  EXPECT_EQ(lenses, kSizes.lenses() + kSizes.contactLenses());
  EXPECT_EQ(seenPairs, (QSet<QString>{"-/-", "+/+"}));
  // The sphere range of a line runs 0.00, 0.25 ... in quarter steps.
  EXPECT_EQ(db().scalar("SELECT max(qgd) FROM goods WHERE class = '/镜片'").toString(), "2.00");
  EXPECT_EQ(db().scalar("SELECT max(sgd) FROM goods WHERE class = '/镜片'").toString(), "1.00");

  // Prescriptions: signed powers in quarter steps as the power list offers them; an axis with every cylinder.
  const QRegularExpression signedPower(QStringLiteral("^[+-]\\d+\\.\\d\\d$"));
  int withCylinder = 0;
  for (const db::Row& r : db().query("SELECT * FROM customer WHERE class = '/零售客户'")) {
    for (const char* sphere : {"ABC74", "ABC75"})
      EXPECT_TRUE(signedPower.match(r.text(sphere)).hasMatch() && quarterStep(r.text(sphere))) << r.text(sphere).toStdString();
    for (const auto& [cylinder, axis] : {std::pair{"ABC76", "ABC78"}, std::pair{"ABC77", "ABC79"}}) {
      if (r.text(cylinder).isEmpty()) {
        EXPECT_TRUE(r.text(axis).isEmpty());
        continue;
      }
      ++withCylinder;
      EXPECT_TRUE(signedPower.match(r.text(cylinder)).hasMatch() && quarterStep(r.text(cylinder)));
      const int a = r.text(axis).toInt();
      EXPECT_TRUE(a >= 1 && a <= 180) << r.text(axis).toStdString();
    }
  }
  EXPECT_GT(withCylinder, 0);
}

TEST_F(DemoTest, AFilledAccountSetIsRefused) {
  const QString before = dump(db());
  EXPECT_THROW(demo::generate(server_->session(), kSizes, 2), demo::Error);
  EXPECT_EQ(dump(db()), before);
}

// The tool on another root with the same seed makes the same shop, byte for byte.
TEST_F(DemoTest, TheToolMakesTheSameShopFromTheSameSeed) {
  testsupport::TempDir other;
  QProcess tool;
  tool.start(QStringLiteral(MKDEMO_BINARY), {"--root", other.path(), "--size", "small", "--seed", "1"});
  ASSERT_TRUE(tool.waitForFinished(300000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  EXPECT_TRUE(tool.readAllStandardOutput().contains("期初库存商品录入"));
  db::Connection made(QDir(other.path()).filePath("data/darevar.gdb"));
  EXPECT_EQ(dump(made), dump(db()));
  // The demo's server hashes passwords at a low count; the rest of the shipped settings stay.
  QFile ini(QDir(other.path()).filePath("server.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QString settings = QString::fromUtf8(ini.readAll());
  EXPECT_TRUE(settings.contains("\npassword-iterations=1000\n")) << settings.toStdString();
  EXPECT_TRUE(settings.contains("max-upload-bytes=")) << settings.toStdString();
}

}  // namespace
