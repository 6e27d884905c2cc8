// Posting and reversal of 拆装/生产单: materials out of the sending store at cost, products into the
// receiving store at that store's average, the difference on 库存商品 and 商品拆装/生产差价.
#include "goodsfixture.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

const QString kAssembly = "拆装/生产单";
const QString kDifference = "商品拆装/生产差价";

struct AssemblyLine {
  qint64 goodsId = 0;
  double number = 0;
  QString sptype;  // 原材料, 成品, or anything else for both
};

class AssemblyTest : public GoodsTest {
 protected:
  qint64 lensBlank = goods("镜片毛坯", 60);  // 10 worth 1000 in the shop
  qint64 frameKit = goods("镜架配件", 50);   // 5 worth 400 in the shop
  qint64 glasses = goods("成品眼镜", 200);   // 2 worth 600 in the branch store
  void SetUp() override {
    GoodsTest::SetUp();
    books.stock(shop, lensBlank, 10, 1000);
    books.stock(shop, frameKit, 5, 400);
    books.stock(branchStore, glasses, 2, 600);
    books.stock(branchStore, lensBlank, 1, 120);
  }
  qint64 assembly(const std::vector<AssemblyLine>& lines, qint64 from, qint64 to) {
    const qint64 doc = books.transferDocument(kAssembly, from, to, {});
    for (const AssemblyLine& l : lines)
      addLine(doc, {{"goodsid", l.goodsId}, {"number", l.number}, {"sptype", l.sptype}, {"price", 1.0}, {"je", 1.0}});
    return doc;
  }
  // The journal of the document on a subject, increases less decreases.
  double journal(qint64 doc, const QString& subjectName) {
    return books.real("SELECT total(COALESCE(zjmoney, 0) - COALESCE(jsmoney, 0)) FROM subchange WHERE checkid = ? AND "
                      "subjectid = ?",
                      {doc, books.subjectId(subjectName)});
  }
  std::vector<db::Row> lineFields(qint64 doc) {
    return books.db().query("SELECT cknumber, ckmoney, rknumber, rkmoney FROM detailcheck WHERE checkid = ? ORDER BY id",
                            {doc});
  }
};

// Every case posts, is checked against the books, and its reversal leaves the books as they were.
TEST_F(AssemblyTest, MaterialsLeaveAtCostProductsEnterAtTheReceivingAverage) {
  const qint64 fresh = goods("新款镜架", 25);  // no stock yet in the branch store
  books.stock(branchStore, fresh, 0, 0);
  struct Stock {
    qint64 store, goods;
    double number, value;
  };
  struct Case {
    const char* what;
    std::vector<AssemblyLine> lines;
    bool oneStore;
    double out, in;             // O and I
    std::vector<Stock> after;   // rows after posting
    bool materialFields, productFields;  // on the first line
  };
  const Case cases[] = {
      {"materials only", {{lensBlank, 2, "原材料"}}, false, 200, 0, {{shop, lensBlank, 8, 800}}, true, false},
      {"products only", {{glasses, 2, "成品"}}, false, 0, 600, {{branchStore, glasses, 4, 1200}}, false, true},
      {"180 out and 300 in",
       {{lensBlank, 1, "原材料"}, {frameKit, 1, "原材料"}, {glasses, 1, "成品"}},
       false, 180, 300,
       {{shop, lensBlank, 9, 900}, {shop, frameKit, 4, 320}, {branchStore, glasses, 3, 900}}, true, false},
      {"a product into an empty row at jhprice", {{fresh, 4, "成品"}}, false, 0, 100, {{branchStore, fresh, 4, 100}}, false, true},
      // Out of the shop at 100, into the branch store at its own average 120.
      {"an empty sptype is both", {{lensBlank, 1, ""}}, false, 100, 120,
       {{shop, lensBlank, 9, 900}, {branchStore, lensBlank, 2, 240}}, true, true},
      // The product pass reads the row the material pass emptied, so the goods' jhprice counts, not 80.
      {"one store as both stores", {{frameKit, 5, "原材料"}, {frameKit, 1, "成品"}}, true, 400, 50,
       {{shop, frameKit, 1, 50}}, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const double stockWas = subject("库存商品"), differenceWas = subject(kDifference);
    const qint64 doc = assembly(k.lines, shop, k.oneStore ? shop : branchStore);
    ASSERT_EQ(post(doc), "true");
    for (const Stock& s : k.after) {
      EXPECT_DOUBLE_EQ(stockNumber(s.store, s.goods), s.number);
      EXPECT_DOUBLE_EQ(stockValue(s.store, s.goods), s.value);
    }
    const double d = k.in - k.out;
    EXPECT_DOUBLE_EQ(subject("库存商品") - stockWas, d);
    EXPECT_DOUBLE_EQ(subject(kDifference) - differenceWas, d);
    EXPECT_DOUBLE_EQ(journal(doc, "库存商品"), d);
    EXPECT_DOUBLE_EQ(journal(doc, kDifference), d);
    // The journal carries the size of D on the side of its sign.
    const char* side = d > 0 ? "zjmoney" : "jsmoney";
    EXPECT_EQ(books.count(QString("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND %1 = ?").arg(side), {doc, std::abs(d)}),
              2);
    const auto lines = lineFields(doc);
    double out = 0, in = 0;
    for (const db::Row& l : lines) {
      out += l.real("ckmoney");
      in += l.real("rkmoney");
    }
    EXPECT_DOUBLE_EQ(out, k.out);
    EXPECT_DOUBLE_EQ(in, k.in);
    EXPECT_EQ(!lines.front().value("cknumber").isNull(), k.materialFields);
    EXPECT_EQ(!lines.front().value("rknumber").isNull(), k.productFields);
    ASSERT_EQ(reverse(doc), "true");
    expectRestored(before, doc);
    EXPECT_EQ(journalRows(doc), 0);
  }
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description = '红字反冲【2024-01-15】的【拆装/生产单】'"), 6);
}

TEST_F(AssemblyTest, ProductsValuedFromTheReceivingRowWhateverItsSign) {
  // A row of positive quantity and negative value gives the product a negative value, as it is.
  const qint64 odd = goods("旧镜架", 30);
  books.stock(branchStore, odd, 2, -50);
  books.setting("其它配置", "允许负库存", "true");
  const qint64 doc = assembly({{lensBlank, 1, "原材料"}, {odd, 1, "成品"}}, shop, branchStore);
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(stockNumber(branchStore, odd), 3);
  EXPECT_DOUBLE_EQ(stockValue(branchStore, odd), -75);
  EXPECT_DOUBLE_EQ(lineFields(doc).at(1).real("rkmoney"), -25);
  EXPECT_DOUBLE_EQ(journal(doc, kDifference), -125);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND jsmoney = 125", {doc}), 2);
  ASSERT_EQ(reverse(doc), "true");

  // The cost rule then judges the row.
  books.setting("其它配置", "不允许成本单价为负数", "true");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 refused = assembly({{lensBlank, 1, "原材料"}, {odd, 1, "成品"}}, shop, branchStore);
  EXPECT_EQ(post(refused), text::NegativeCost("旧镜架"));
  expectUntouched(refused, before);
}

TEST_F(AssemblyTest, RefusalsLeaveNothingChanged) {
  const qint64 priceless = goods("无进价镜架", 0);
  books.stock(branchStore, priceless, 0, 0);
  const qint64 elsewhere = goods("别处的镜架", 40);
  struct Case {
    qint64 from, to;
    std::vector<AssemblyLine> lines;
    QString reply;
  };
  const Case cases[] = {
      {0, 0, {{lensBlank, 1, "原材料"}}, text::kEnterShippingStore},
      {shop, 0, {{lensBlank, 1, "原材料"}}, text::kEnterReceivingStore},
      {shop, branchStore, {}, "请录入拆装/生产的商品。"},
      // A product at zero stock needs a last purchase price; the material pass is rolled back too.
      {shop, branchStore, {{lensBlank, 1, "原材料"}, {priceless, 1, "成品"}}, text::EnterPurchasePriceFirst("无进价镜架")},
      {shop, branchStore, {{lensBlank, 1, "原材料"}, {elsewhere, 1, "成品"}}, text::kGoodsNotEntered},
      {shop, branchStore, {{lensBlank, 11, "原材料"}}, text::NegativeStock("镜片毛坯")},
      // A negative material would gain quantity and lose value; products keep their sign rule.
      {shop, branchStore, {{glasses, 1, "成品"}, {lensBlank, -2, "原材料"}}, text::kNegativeQuantity},
      {shop, branchStore, {{lensBlank, -1, ""}}, text::kNegativeQuantity},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reply.toStdString());
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = assembly(k.lines, k.from, k.to);
    EXPECT_EQ(post(doc), k.reply);
    expectUntouched(doc, before);
  }
}

TEST_F(AssemblyTest, ReversalTakesAnEmptiedRowsRestWithTheProducts) {
  const qint64 fresh = goods("新款镜架", 25);
  books.stock(branchStore, fresh, 0, 0);
  const qint64 doc = assembly({{fresh, 4, "成品"}}, shop, branchStore);
  ASSERT_EQ(post(doc), "true");  // 4 worth 100
  const qint64 revalue = books.goodsDocument("商品调价单", branchStore, {}, {{fresh, 4, 120}});
  ASSERT_EQ(post(revalue), "true");  // 4 worth 120
  // The sweep moves the subjects by the rest without a journal row, which the checker lists as an
  // exception: the reversal is called without it.
  ASSERT_EQ(call(doc, "反冲"), "true");
  EXPECT_EQ(stockNumber(branchStore, fresh), 0);
  EXPECT_EQ(stockValue(branchStore, fresh), 0);
  EXPECT_DOUBLE_EQ(subject("库存商品"), 0);
  EXPECT_DOUBLE_EQ(subject(kDifference), -20);
  EXPECT_EQ(journalRows(doc), 0);
}

}  // namespace
