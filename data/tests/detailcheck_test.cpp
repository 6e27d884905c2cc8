// The document details as 明细帐 needs them: the shipped ones hold, and each fault of a detail's rows
// is named.
#include "data/detailcheck.h"
#include "data/rootgen.h"
#include "platform/db/database.h"
#include "testsupport/tempdir.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Gives each test a full install tree of its own in a temporary folder, so a test can damage the
// shipped rows without another one seeing it.
class DetailCheck : public ::testing::Test {
 protected:
  testsupport::TempDir root;
  // Built from root, which must therefore stay declared above it. It is no constant, because the
  // faulty-row test points it at a new tree for each case, and exec and the checker follow it
  // there.
  QString data = QDir(root.path()).filePath("data");
  void SetUp() override { rootgen::ensureRoot(root.path()); }
  // Changes readset.db only. The connection is a temporary that ends with the statement, before a
  // test calls the checker.
  void exec(const QString& sql) { db::Connection(QDir(data).filePath("readset.db")).execScript(sql); }
};

TEST_F(DetailCheck, EveryDocumentDetailShipsAndHolds) {
  // Pins the number of kinds, so that a shortened list cannot pass the check below unnoticed.
  EXPECT_EQ(layoutcheck::documentDetails().size(), 23);
  const QStringList found = layoutcheck::checkDocumentDetails(data);
  EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

TEST_F(DetailCheck, FaultyDetailRowsAreNamed) {
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"DELETE FROM readset WHERE rname='获赠明细查询'", "readset [获赠明细查询]: the document detail of 获赠查询 does not ship"},
      {"DELETE FROM readset WHERE rname='进货明细查询' AND setname='查询表名' AND etname='store'",
       "readset [进货明细查询]: 查询表名 must be maincheck,detailcheck,goods,store"},
      {"INSERT INTO readset (rname, setname, etname, ifr) VALUES ('应收单据明细查询', '查询表名', 'customer', 'true')",
       "readset [应收单据明细查询]: 查询表名 must be maincheck,"},
      {"UPDATE readset SET etname='store' WHERE rname='借出商品明细查询' AND setname='查询表名' AND etname='customer'",
       "readset [借出商品明细查询]: 查询表名 must be maincheck,detailcheck,goods,customer"},
      {"UPDATE readset SET ord=-5 WHERE rname='报损明细查询' AND setname='查询结果' AND efname='detailcheck.cknumber as sl'",
       "readset [报损明细查询]: the first result column must be the hidden maincheck.id"},
      {"DELETE FROM readset WHERE rname='商品销售明细查询' AND setname='查询结果' AND efname='detailcheck.number as sl'",
       "readset [商品销售明细查询]: 累计销售量 reads the hidden field sl"},
      {"DELETE FROM readset WHERE rname='变价调拨明细查询' AND setname='查询结果' AND efname='detailcheck.rkmoney as je'",
       "readset [变价调拨明细查询]: 累计调拨金额 reads the hidden field je"},
      {"DELETE FROM readset WHERE rname='应收单据明细查询' AND setname='查询结果' AND efname='maincheck.sfmoney as sfmoney'",
       "readset [应收单据明细查询]: 应收余额 reads the hidden field sfmoney"},
      {"DELETE FROM readset WHERE rname='应付单据明细查询' AND setname='查询条件' AND cfname='成交金额'",
       "readset [应付单据明细查询]: the running balance starts from the header's 成交金额"},
      {"UPDATE readset SET cfname='货品名称' WHERE rname='报溢明细查询' AND setname='查询条件' AND cfname='商品全名'",
       "readset [报溢明细查询]: the header caption 货品名称 is no condition or column of 报溢查询"},
  };
  // A tree per case keeps one fault from adding findings to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    testsupport::TempDir fresh;
    data = QDir(fresh.path()).filePath("data");
    rootgen::ensureRoot(fresh.path());
    exec(QString::fromUtf8(c.sql));
    const QStringList found = layoutcheck::checkDocumentDetails(data);
    // One fault must give one finding and no follow-up messages. The assertion also guards first()
    // against an empty list, and a failure here ends the whole test, leaving the later cases
    // unrun.
    ASSERT_EQ(found.size(), 1) << found.join('\n').toStdString();
    // Compares the beginning only, so an expected text may stop before the message does.
    EXPECT_TRUE(found.first().startsWith(QString::fromUtf8(c.expected))) << found.first().toStdString();
  }
}

// The category form of a pair and the borrow period are filled by 明细帐 although the source names
// them nowhere.
TEST_F(DetailCheck, PairsAndTheBorrowPeriodCountAsFilled) {
  // Puts the category caption in place of the goods name and drops both ends of the period;
  // neither change may be reported.
  exec("UPDATE readset SET cfname='商品类别' WHERE rname='进货明细查询' AND setname='查询条件' AND cfname='商品全名';"
       "DELETE FROM readset WHERE rname='借进商品查询' AND setname='查询条件' AND cfname IN ('起始日期', '终止日期')");
  const QStringList found = layoutcheck::checkDocumentDetails(data);
  EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

}  // namespace
