/*
 * Builds the drafts of purchases and returns for the goods tests and checks what a posting left in
 * the books. Each draft helper lays the caller's head fields over its own defaults and hands them,
 * with the lines, to the shared books; posting is a separate call. The expectations compare the
 * books with a snapshot, which a test has to take before it posts.
 */
#include "goodsfixture.h"

#include "server/posting/goodsbranches.h"
#include "server/posting/sales.h"
#include "server/posting/shcheck.h"

namespace postingtest {

// GoogleTest runs only the most derived static of this name, so the sale branches are installed
// here too, not left to the base fixture.
void GoodsTest::SetUpTestSuite() {
  posting::InstallSaleBranches();
  posting::InstallGoodsBranches();
}

namespace {
// Works on its own copy of base. insert replaces the value of a key already there, so over wins: a
// purchase given subjectid cash is paid from cash, not from the default bank.
QVariantMap merged(QVariantMap base, const QVariantMap& over) {
  for (auto it = over.cbegin(); it != over.cend(); ++it) base.insert(it.key(), it.value());
  return base;
}
}  // namespace

qint64 GoodsTest::purchase(qint64 supplier, double cj, double sf, const std::vector<Line>& lines, const QVariantMap& head) {
  return books.goodsDocument("进货单", shop,
                             merged({{"customerid", supplier}, {"cjmoney", cj}, {"sfmoney", sf}, {"subjectid", bank}}, head),
                             lines);
}

qint64 GoodsTest::purchaseReturn(qint64 supplier, double cj, double sf, const std::vector<Line>& lines,
                                 const QVariantMap& head) {
  return books.goodsDocument("进货退货单", shop,
                             merged({{"customerid", supplier}, {"cjmoney", cj}, {"sfmoney", sf}, {"subjectid", bank}}, head),
                             lines);
}

qint64 GoodsTest::salesReturn(qint64 customerId, double cj, double sf, const std::vector<Line>& lines,
                              const QVariantMap& head) {
  return books.goodsDocument(
      "销售退货单", shop,
      merged({{"customerid", customerId}, {"cjmoney", cj}, {"sfmoney", sf}, {"subjectid", cash}, {"jfchange", 0.0}}, head),
      lines);
}

QString GoodsTest::call(qint64 id, const QString& action) {
  return posting::shcheck(books.db(), posting::PostRequest{type(id), QString::number(id), action, "", "超级用户", kDate});
}

void GoodsTest::expectRestored(const posting::ledger::Snapshot& before, qint64 doc) {
  const QStringList findings = posting::ledger::CompareRestored(books.db(), before, doc);
  EXPECT_TRUE(findings.isEmpty()) << "document " << doc << "\n" << findings.join("\n").toStdString();
}

void GoodsTest::expectUntouched(qint64 doc, const posting::ledger::Snapshot& before) {
  EXPECT_EQ(ifcheck(doc), "false");
  EXPECT_EQ(journalRows(doc), 0);
  // Tests for NULL, not for 0: a posting that wrote a quantity of 0 on a line would count as a
  // trace too.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM detailcheck WHERE checkid = ? AND (rknumber IS NOT NULL OR cknumber IS NOT NULL)",
                        {doc}),
            0);
  expectRestored(before, doc);
}

}  // namespace postingtest
