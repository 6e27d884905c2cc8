// Posting and reversal of 报损单, 赠送单, 获赠单, 报溢单, 商品调价单 and 加工检测单: one store's stock
// against a subject, the gift's points, the revaluation of stock, and the note that moves nothing.
#include "goodsfixture.h"
#include "common/sweeprecords.h"
#include "common/textformats.h"
#include "server/posting/messages.h"
#include "server/records/documents.h"

using namespace posting;
using namespace postingtest;

namespace {

const QString kLoss = "报损单";
const QString kGift = "赠送单";
const QString kReceived = "获赠单";
const QString kSurplus = "报溢单";
const QString kRevalue = "商品调价单";
const QString kNote = "加工检测单";

class AdjustmentTest : public GoodsTest {
 protected:
  qint64 member = customer("会员甲", "/零售客户", {{"jf", 100.0}});
  qint64 supplier = customer("眼镜厂", "/供货商");
  qint64 frame = goods("镜架甲", 40);
  void SetUp() override {
    GoodsTest::SetUp();
    books.stock(shop, frame, 10, 500.01);
  }
  // A draft in the shop with the head the type needs (the gifts name a partner); head overrides.
  qint64 draft(const QString& type, const std::vector<Line>& lines, const QVariantMap& head = {}) {
    QVariantMap h;
    if (type == kGift) h.insert("customerid", member);
    if (type == kReceived) h.insert("customerid", supplier);
    for (auto it = head.cbegin(); it != head.cend(); ++it) h.insert(it.key(), it.value());
    return books.goodsDocument(type, shop, h, lines);
  }
  // A goods with its own row in the shop.
  qint64 stocked(const QString& name, double kcnumber, double kcmoney, double jhprice = 40) {
    const qint64 g = goods(name, jhprice);
    books.stock(shop, g, kcnumber, kcmoney);
    return g;
  }
  double line(qint64 doc, const QString& field, int index = 0) {
    const auto rows = books.db().query("SELECT " + field + " AS v FROM detailcheck WHERE checkid = ? ORDER BY id", {doc});
    return rows.at(index).real("v");
  }
  // The journal amount of the document on a subject and side.
  double journal(qint64 doc, const QString& subjectName, const char* side) {
    return books.real(QString("SELECT total(%1) FROM subchange WHERE checkid = ? AND subjectid = ?").arg(side),
                      {doc, books.subjectId(subjectName)});
  }
  qint64 redCopies(const QString& type) {
    return books.count("SELECT COUNT(*) FROM maincheck WHERE description = ?", {QString("红字反冲【2024-01-15】的【" + type + "】")});
  }
};

// Out at average cost, the last units carrying the row's rest; the counter subject takes the cost.
TEST_F(AdjustmentTest, OutflowsTakeTheCostAndBookItAgainstTheirSubject) {
  struct Case {
    QString type, counter;
  };
  for (const Case& k : {Case{kLoss, "商品报损"}, Case{kGift, "商品赠出"}}) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = draft(k.type, {{frame, 4, 0, 99}, {frame, 6, 0, 99}});
    ASSERT_EQ(post(doc), "true") << k.type.toStdString();
    EXPECT_EQ(stockNumber(shop, frame), 0);
    EXPECT_EQ(stockValue(shop, frame), 0);
    EXPECT_DOUBLE_EQ(line(doc, "cknumber", 0), 4);
    EXPECT_DOUBLE_EQ(line(doc, "ckmoney", 0), 200.004);
    EXPECT_NEAR(line(doc, "ckmoney", 1), 300.006, 1e-9);
    EXPECT_NEAR(subject("库存商品"), -500.01, 1e-9);
    EXPECT_NEAR(subject(k.counter), 500.01, 1e-9);
    EXPECT_NEAR(journal(doc, "库存商品", "jsmoney"), 500.01, 1e-9);
    EXPECT_NEAR(journal(doc, k.counter, "zjmoney"), 500.01, 1e-9);
    EXPECT_EQ(journalRows(doc), 2);
    ASSERT_EQ(reverse(doc), "true");
    expectRestored(before, doc);
    EXPECT_EQ(redCopies(k.type), 1);
    EXPECT_DOUBLE_EQ(stockValue(shop, frame), 500.01);
  }
}

// In at the receiving row's own average whatever the line's price; an empty row takes jhprice.
TEST_F(AdjustmentTest, InflowsEnterAtTheRowsAverage) {
  struct Case {
    QString type, counter;
  };
  for (const Case& k : {Case{kReceived, "商品获赠收入"}, Case{kSurplus, "商品报溢收入"}}) {
    const qint64 g = stocked("镜片" + k.type, 10, 50);
    const qint64 empty = stocked("镜布" + k.type, 0, 0, 2.5);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const double stockWas = subject("库存商品");
    const qint64 doc = draft(k.type, {{g, 4, 999, 999}, {empty, 2, 999, 999}});
    ASSERT_EQ(post(doc), "true") << k.type.toStdString();
    EXPECT_DOUBLE_EQ(stockNumber(shop, g), 14);
    EXPECT_DOUBLE_EQ(stockValue(shop, g), 70);
    EXPECT_DOUBLE_EQ(stockValue(shop, empty), 5);
    EXPECT_DOUBLE_EQ(line(doc, "rknumber", 0), 4);
    EXPECT_DOUBLE_EQ(line(doc, "rkmoney", 0), 20);
    EXPECT_DOUBLE_EQ(line(doc, "rkmoney", 1), 5);
    EXPECT_DOUBLE_EQ(subject("库存商品") - stockWas, 25);
    EXPECT_DOUBLE_EQ(subject(k.counter), 25);
    EXPECT_DOUBLE_EQ(journal(doc, "库存商品", "zjmoney"), 25);
    EXPECT_DOUBLE_EQ(journal(doc, k.counter, "zjmoney"), 25);
    ASSERT_EQ(reverse(doc), "true");
    expectRestored(before, doc);
    EXPECT_EQ(redCopies(k.type), 1);
  }
}

TEST_F(AdjustmentTest, RefusalsLeaveNothingChanged) {
  const qint64 valueless = stocked("无值镜架", 5, 0);
  const qint64 unpriced = stocked("无价镜架", 0, 0, 0);
  const qint64 negativePrice = stocked("负价镜架", 0, 0, -1);
  const qint64 elsewhere = goods("别仓镜架", 40);
  books.stock(lensStore, elsewhere, 5, 50);
  const qint64 emptyRow = stocked("空行镜架", 0, 0);
  const qint64 restRow = stocked("余值镜架", 0, 3);
  struct Case {
    QString type;
    std::vector<Line> lines;
    QVariantMap head;
    QString reply;
  };
  const Case cases[] = {
      {kLoss, {{frame, 1}}, {{"chstoreid", 0}}, "请录入发货仓库。"},
      {kGift, {{frame, 1}}, {{"chstoreid", 0}}, "请录入发货仓库。"},
      {kReceived, {{frame, 1}}, {{"jhstoreid", 0}}, "请录入收货仓库。"},
      {kSurplus, {{frame, 1}}, {{"jhstoreid", 0}}, "请录入分店仓库。"},
      {kRevalue, {{frame, 1, 60}}, {{"jhstoreid", 0}}, "请录入分店仓库。"},
      {kLoss, {}, {}, "请录入报损的商品。"},
      {kReceived, {}, {{"customerid", 0}}, "请录入获赠的商品。"},  // lines before the partner
      {kSurplus, {}, {}, "请录入报溢的商品。"},
      {kRevalue, {}, {}, "请录入调价的商品。"},
      {kGift, {{frame, 1}}, {{"customerid", 0}}, "请输入往来客商。"},
      {kReceived, {{frame, 1}}, {{"customerid", 0}}, "请录入往来客商。"},
      {kLoss, {{frame, 1}, {valueless, 1}}, {}, text::AdjustCostFirst("无值镜架")},
      {kSurplus, {{frame, 1}, {valueless, 1}}, {}, text::AdjustCostFirst("无值镜架")},
      {kLoss, {{unpriced, 1}}, {}, text::EnterPurchasePriceFirst("无价镜架")},
      {kGift, {{unpriced, 1}}, {}, text::EnterPurchasePriceFirst("无价镜架")},
      {kSurplus, {{unpriced, 1}}, {}, text::EnterPurchasePriceFirst("无价镜架")},
      {kReceived, {{frame, 1}, {negativePrice, 1}}, {}, text::EnterPurchasePriceFirst("负价镜架")},
      {kLoss, {{frame, 1}, {elsewhere, 1}}, {}, text::kGoodsNotEntered},
      {kGift, {{frame, 1}, {987654, 1}}, {}, text::kGoodsNotEntered},
      {kReceived, {{elsewhere, 1}}, {}, text::kGoodsNotEntered},
      {kSurplus, {{elsewhere, 1}}, {}, text::kGoodsNotEntered},
      {kRevalue, {{elsewhere, 0, 5}}, {}, text::kGoodsNotEntered},
      {kLoss, {{frame, 4}, {frame, 7}}, {}, text::NegativeStock("镜架甲")},
      {kGift, {{frame, 11}}, {}, text::NegativeStock("镜架甲")},
      {kRevalue, {{frame, 11, 600}}, {}, "【镜架甲】的调价数量已经超过了其库存数量。"},
      {kRevalue, {{frame, 10, -1}}, {}, text::NegativeStock("镜架甲")},
      // An amount on a row of no pieces would be stored and move nothing.
      {kRevalue, {{emptyRow, 0, 50}}, {}, "【空行镜架】的库存数量为0，调价金额只能为0。"},
      {kRevalue, {{frame, 1, 60}, {restRow, 0, 50}}, {}, "【余值镜架】的库存数量为0，调价金额只能为0。"},
      {kRevalue, {{restRow, -1, 5}}, {}, "【余值镜架】的库存数量为0，调价金额只能为0。"},
      {kNote, {{frame, 1}}, {{"pjdid", ""}}, "请录入配镜单号。"},
  };
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 doc = draft(k.type, k.lines, k.head);
    EXPECT_EQ(post(doc), k.reply) << k.type.toStdString() << " " << k.reply.toStdString();
    expectUntouched(doc, before);
  }
}

// The line-sign guard: a negative line would move quantity and value apart.
TEST_F(AdjustmentTest, WrongSignLineIsRefusedBeforeAnythingChanges) {
  for (const QString& type : {kLoss, kGift, kReceived, kSurplus}) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 wrong = draft(type, {{frame, 1}, {frame, -2}});
    EXPECT_EQ(post(wrong), "数量不允许为负数。") << type.toStdString();
    expectUntouched(wrong, before);
    EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 10);
    EXPECT_DOUBLE_EQ(stockValue(shop, frame), 500.01);
  }
  // A quantity of 0 passes.
  const qint64 zero = draft(kLoss, {{frame, 0}});
  EXPECT_EQ(post(zero), "true");
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 500.01);
}

// What the gifts keep of their own: cost 0 from a row without value, jhprice 0 accepted, points.
TEST_F(AdjustmentTest, GiftsKeepTheirOwnRules) {
  const qint64 valueless = stocked("无值镜架", 5, 0);
  const qint64 unpriced = stocked("无价镜架", 0, 0, 0);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());

  const qint64 given = draft(kGift, {{valueless, 2}}, {{"jfchange", -30.0}});
  ASSERT_EQ(post(given), "true");
  EXPECT_EQ(line(given, "ckmoney"), 0);
  EXPECT_DOUBLE_EQ(stockNumber(shop, valueless), 3);
  EXPECT_EQ(journalRows(given), 0);
  EXPECT_DOUBLE_EQ(customerField(member, "jf"), 70);

  const qint64 received = draft(kReceived, {{unpriced, 3, 90}});
  ASSERT_EQ(post(received), "true");
  EXPECT_EQ(line(received, "rkmoney"), 0);
  EXPECT_DOUBLE_EQ(stockNumber(shop, unpriced), 3);
  // The supplier's balance and points are not the gift's business.
  EXPECT_EQ(customerField(supplier, "yfmoney"), 0);

  ASSERT_EQ(reverse(received), "true");
  ASSERT_EQ(reverse(given), "true");
  expectRestored(before, given);
}

TEST_F(AdjustmentTest, GiftWithoutLinesStillMovesThePoints) {
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = draft(kGift, {}, {{"jfchange", 25.0}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(customerField(member, "jf"), 125);
  EXPECT_EQ(journalRows(doc), 0);
  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  EXPECT_DOUBLE_EQ(customerField(member, "jf"), 100);
  // A partner that is gone is passed over for the points.
  const qint64 orphan = draft(kGift, {{frame, 1}}, {{"customerid", 987654}, {"jfchange", 25.0}});
  EXPECT_EQ(post(orphan), "true");
  EXPECT_EQ(reverse(orphan), "true");
}

// A service item has no stock row: the gift passes its line over, and the reversal needs the row.
TEST_F(AdjustmentTest, GiftPassesOverGoodsWithoutAStockRow) {
  const qint64 service = goods("验光服务", 0, "/服务项目");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = draft(kGift, {{frame, 2}, {service, 1}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 8);
  EXPECT_NEAR(subject("商品赠出"), 100.002, 1e-9);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM detailcheck WHERE checkid = ? AND cknumber IS NULL", {doc}), 1);

  const ledger::Snapshot posted = ledger::TakeSnapshot(books.db());
  EXPECT_EQ(reverse(doc), text::kGoodsNotEntered);
  EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {doc}), "false");
  EXPECT_EQ(redCopies(kGift), 0);
  EXPECT_TRUE(ledger::CompareRestored(books.db(), posted, 0).isEmpty());

  books.stock(shop, service, 0, 0);
  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
}

// The journal sides stay fixed when a swept remainder makes the total negative.
TEST_F(AdjustmentTest, NegativeTotalKeepsTheFixedSides) {
  const qint64 g = stocked("镜架乙", 2, -10);
  const qint64 doc = draft(kLoss, {{g, 2}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_DOUBLE_EQ(line(doc, "ckmoney"), -10);
  EXPECT_DOUBLE_EQ(journal(doc, "库存商品", "jsmoney"), -10);
  EXPECT_DOUBLE_EQ(journal(doc, "商品报损", "zjmoney"), -10);
  EXPECT_DOUBLE_EQ(subject("商品报损"), -10);
}

TEST_F(AdjustmentTest, InflowReversalTestsTheQuantityAndSweepsAnEmptiedRow) {
  // Goods received, then partly written off: taking the gift back would leave negative stock.
  const qint64 g = stocked("镜架乙", 0, 0, 10);
  const qint64 received = draft(kReceived, {{g, 3}});
  ASSERT_EQ(post(received), "true");
  ASSERT_EQ(post(draft(kLoss, {{g, 1}})), "true");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  EXPECT_EQ(reverse(received), text::NegativeStock("镜架乙"));
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());

  // A surplus whose row was revalued meanwhile: the reversal empties the row and takes its rest.
  const qint64 h = stocked("镜架丙", 0, 0, 10);
  const qint64 surplus = draft(kSurplus, {{h, 2}});
  ASSERT_EQ(post(surplus), "true");
  ASSERT_EQ(post(draft(kRevalue, {{h, 2, 26}})), "true");
  const double income = subject("商品报溢收入");
  ASSERT_EQ(call(surplus, "反冲"), "true");
  EXPECT_EQ(stockNumber(shop, h), 0);
  EXPECT_EQ(stockValue(shop, h), 0);
  EXPECT_DOUBLE_EQ(subject("商品报溢收入") - income, -26);
  EXPECT_TRUE((ledger::CheckStock(books.db()) + ledger::CheckIds(books.db())).isEmpty());
}

TEST_F(AdjustmentTest, CostAdjustmentRevaluesWithoutMovingTheQuantity) {
  struct Case {
    const char* name;
    double kcnumber, kcmoney;  // the row before
    double number, je;         // the line
    double valueAfter, rkmoney, ckmoney;
    const char* side;  // the journal side of both subjects, none when nothing moved
  };
  const Case cases[] = {
      {"rise", 10, 100, 4, 60, 120, 20, 0, "zjmoney"},
      {"whole row", 10, 100, 10, 80, 80, 0, 20, "jsmoney"},
      {"zero of a stocked row adds", 10, 100, 0, 5, 105, 5, 0, "zjmoney"},
      {"unchanged", 10, 100, 4, 40, 100, 0, 0, nullptr},
      {"empty row's rest cleared", 0, 3, 0, 0, 0, 0, 3, "jsmoney"},
  };
  for (const Case& k : cases) {
    const qint64 g = stocked(k.name, k.kcnumber, k.kcmoney);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const double stockWas = subject("库存商品"), incomeWas = subject("成本调价收入");
    const qint64 doc = draft(kRevalue, {{g, k.number, k.je}});
    ASSERT_EQ(post(doc), "true") << k.name;
    EXPECT_DOUBLE_EQ(stockNumber(shop, g), k.kcnumber) << k.name;
    EXPECT_DOUBLE_EQ(stockValue(shop, g), k.valueAfter) << k.name;
    EXPECT_EQ(line(doc, "rknumber") + line(doc, "cknumber"), 0) << k.name;
    EXPECT_DOUBLE_EQ(line(doc, "rkmoney"), k.rkmoney) << k.name;
    EXPECT_DOUBLE_EQ(line(doc, "ckmoney"), k.ckmoney) << k.name;
    const double d = k.rkmoney - k.ckmoney;
    EXPECT_DOUBLE_EQ(subject("库存商品") - stockWas, d) << k.name;
    EXPECT_DOUBLE_EQ(subject("成本调价收入") - incomeWas, d) << k.name;
    if (k.side) {
      EXPECT_DOUBLE_EQ(journal(doc, "库存商品", k.side), std::abs(d)) << k.name;
      EXPECT_DOUBLE_EQ(journal(doc, "成本调价收入", k.side), std::abs(d)) << k.name;
    } else {
      EXPECT_EQ(journalRows(doc), 0) << k.name;
    }
    ASSERT_EQ(reverse(doc), "true") << k.name;
    if (k.kcnumber == 0) {
      // Pieces of none are worth nothing after a reversal too: the rest it would put back is swept
      // out again through 成本调价收入, recorded under the document's number.
      EXPECT_EQ(stockValue(shop, g), 0) << k.name;
      EXPECT_DOUBLE_EQ(subject("成本调价收入") - incomeWas, -3) << k.name;
      EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE " + common::SweepRecordTerm("maincheck") +
                            " AND djtype = '商品调价单'"),
                1);
      EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty());
      continue;
    }
    expectRestored(before, doc);
    EXPECT_EQ(stockValue(shop, g), k.kcmoney) << k.name;
  }
  EXPECT_EQ(redCopies(kRevalue), 5);
}

// Stored by the writer, a falling line that arrived with rkmoney keeps 0 there: the reversal's
// rkmoney - ckmoney then gives the row back exactly.
TEST_F(AdjustmentTest, StoredCostAdjustmentReversesExactly) {
  records::WriterContext writer{books.db(), "超级用户",
                                [](const QString&, const QString& setname) -> std::optional<QString> {
                                  return setname == "主表名" ? QString("maincheck") : QString("detailcheck");
                                },
                                {}};
  const QString head = common::BuildRecordText(
      {{"djtype", kRevalue}, {"rq", "2024-01-15"}, {"jhstoreid", QString::number(shop)}});
  const QString lines = common::BuildRecordListText({common::BuildRecordText(
      {{"goodsid", QString::number(frame)}, {"number", "5"}, {"je", "200"}, {"rkmoney", "50"}})});
  const QString id = records::writecheckinfo(writer, "商品调价单录入", "添加", "0", head, lines, "false", "false");
  ASSERT_NE(id, "false");
  const qint64 doc = id.toLongLong();
  EXPECT_EQ(line(doc, "rkmoney"), 0);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  ASSERT_EQ(post(doc), "true");
  EXPECT_NEAR(line(doc, "ckmoney"), 50.005, 1e-9);
  EXPECT_NEAR(stockValue(shop, frame), 450.005, 1e-9);
  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  EXPECT_DOUBLE_EQ(stockValue(shop, frame), 500.01);
}

TEST_F(AdjustmentTest, CostAdjustmentAnswersItsOwnCostMessage) {
  books.setting("其它配置", "允许负库存", "true");
  books.setting("其它配置", "不允许成本单价为负数", "true");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = draft(kRevalue, {{frame, 10, -5}});
  EXPECT_EQ(post(doc), "此操作后【镜架甲】的成本单价将会变成负数，请调整价格后再进行此项操作。");
  expectUntouched(doc, before);
  // The reversal tests the row again: goods written off meanwhile leave the lowered value negative.
  books.setting("其它配置", "允许负库存", "false");
  const qint64 rise = draft(kRevalue, {{frame, 10, 600}});
  ASSERT_EQ(post(rise), "true");
  ASSERT_EQ(post(draft(kLoss, {{frame, 9}})), "true");
  // One piece stays: it is the value, not the stock, that would fall below 0, and the clerk is told
  // where, how far, and what raises it.
  EXPECT_EQ(reverse(rise), "此操作后【镜架甲】在【总店】的库存金额将会变成-39.99，请先用商品调价单调高此商品在该仓库的成本后再反冲。");
  // Raised first by a cost price adjustment, the value stays above 0 and the reversal goes through.
  ASSERT_EQ(post(draft(kRevalue, {{frame, 1, 100}})), "true");
  EXPECT_EQ(reverse(rise), "true");
  EXPECT_NEAR(stockValue(shop, frame), 0.01, 1e-9);
}

// The refusal names the value cut to cents as the windows show it, not the raw float: a rise of
// 10 pieces to 556.0133, 9 written off at 55.60133, leaves 55.60133 against a rise of 56.0033.
TEST_F(AdjustmentTest, TheValueRefusalShowsItsAmountCut) {
  const qint64 rise = draft(kRevalue, {{frame, 10, 556.0133}});
  ASSERT_EQ(post(rise), "true");
  ASSERT_EQ(post(draft(kLoss, {{frame, 9}})), "true");
  const double left = stockValue(shop, frame) - (556.0133 - 500.01);
  ASSERT_NEAR(left, -0.40197, 1e-9);
  EXPECT_EQ(reverse(rise), "此操作后【镜架甲】在【总店】的库存金额将会变成-0.4，请先用商品调价单调高此商品在该仓库的成本后再反冲。");
}

// A value under a cent below 0 would show as 0 cut to cents, a reason that contradicts itself: the
// refusal names it as a negative under a cent. A rise of 55.5611 on 10 pieces, 9 written off, leaves
// 0.004 less than the rise.
TEST_F(AdjustmentTest, TheValueRefusalNamesANegativeUnderACent) {
  const double rise = 50.005 / 0.9;
  const qint64 doc = draft(kRevalue, {{frame, 10, 500.01 + rise}});
  ASSERT_EQ(post(doc), "true");
  ASSERT_EQ(post(draft(kLoss, {{frame, 9}})), "true");
  ASSERT_NEAR(stockValue(shop, frame) - rise, -0.004, 1e-9);
  EXPECT_EQ(reverse(doc), "此操作后【镜架甲】在【总店】的库存金额将会变成负数（小于0.01），请先用商品调价单调高此商品在该仓库的成本后再反冲。");
}

// Costs of a fraction of a cent move the subjects as they move the stock: losses, gifts, cost
// adjustments and assembly of goods worth 0.001 a piece, posted and reversed, leave 库存商品 equal to
// the stock value. The whole-cents rule, which skipped such totals, left the stock and its subject
// apart without a journal row to show for it: the ledger checker finds that alone.
TEST_F(AdjustmentTest, FractionalCostsMoveTheSubjectsAsTheyMoveTheStock) {
  const qint64 screw = stocked("螺丝", 1000, 1.0);    // 0.001 a piece
  const qint64 pad = stocked("鼻托", 1000, 2.0);      // 0.002 a piece
  auto stockMoved = [&] { return books.real("SELECT total(kcmoney - qckcmoney) FROM storegoods"); };
  auto expectSubjectFollowsTheStock = [&](const QString& where) {
    EXPECT_NEAR(subject("库存商品"), stockMoved(), 1e-12) << where.toStdString();
  };
  auto assembly = [&](double materials, double products) {
    const qint64 doc = books.transferDocument("拆装/生产单", shop, shop, {});
    addLine(doc, {{"goodsid", screw}, {"number", materials}, {"sptype", "原材料"}, {"price", 1.0}, {"je", 1.0}});
    addLine(doc, {{"goodsid", pad}, {"number", products}, {"sptype", "成品"}, {"price", 1.0}, {"je", 1.0}});
    return doc;
  };
  struct Case {
    const char* what;
    qint64 doc;
    QString counter;
    double moved;  // 库存商品's move on posting
  };
  const Case cases[] = {
      {"loss", draft(kLoss, {{screw, 3}}), "商品报损", -0.003},
      {"gift", draft(kGift, {{pad, 2}}), "商品赠出", -0.004},
      {"assembly", assembly(3, 1), "商品拆装/生产差价", -0.001},
      {"cost rise", draft(kRevalue, {{screw, 1, 0.0014}}), "成本调价收入", 0.0004},
      {"cost fall", draft(kRevalue, {{pad, 1, 0.0017}}), "成本调价收入", -0.0003},
  };
  int round = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const double stockWas = subject("库存商品"), counterWas = subject(k.counter);
    ASSERT_EQ(post(k.doc), "true");
    EXPECT_NEAR(subject("库存商品") - stockWas, k.moved, 1e-12);
    // 库存商品 and the counter subject move the same way for gains, opposite ways for outflows.
    const bool outflow = k.counter == "商品报损" || k.counter == "商品赠出";
    EXPECT_NEAR(subject(k.counter) - counterWas, outflow ? -k.moved : k.moved, 1e-12);
    EXPECT_GT(journalRows(k.doc), 0);
    expectSubjectFollowsTheStock(QString("after posting ") + k.what);
    // Every other document is taken back again.
    if (++round % 2 == 0) {
      ASSERT_EQ(reverse(k.doc), "true");
      expectSubjectFollowsTheStock(QString("after reversing ") + k.what);
    }
  }
  EXPECT_NE(stockMoved(), 0);

  // What the whole-cents rule left behind for the loss: its stock and line as now, no subject moves
  // and no journal. Each row still agrees with its documents and each subject with its journal; only
  // the stock value finds 库存商品 apart from the stock.
  db::Transaction t(books.db());
  books.db().exec("DELETE FROM subchange WHERE checkid = ?", {cases[0].doc});
  books.db().exec("UPDATE subject SET ljmoney = ljmoney + 0.003, bymoney = bymoney + 0.003 WHERE name = '库存商品'");
  books.db().exec("UPDATE subject SET ljmoney = ljmoney - 0.003, bymoney = bymoney - 0.003 WHERE name = '商品报损'");
  EXPECT_TRUE(ledger::CheckStock(books.db()).isEmpty());
  EXPECT_TRUE(ledger::CheckSubjects(books.db()).isEmpty()) << ledger::CheckSubjects(books.db()).join("\n").toStdString();
  const QStringList found = ledger::CheckStockValue(books.db());
  ASSERT_EQ(found.size(), 1);
  EXPECT_TRUE(found.first().contains("库存商品")) << found.first().toStdString();
  EXPECT_TRUE(ledger::CheckLedger(books.db()).contains(found.first()));
  t.rollback();
  EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty());
}

TEST_F(AdjustmentTest, ProcessingNoteMovesNothing) {
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 doc = draft(kNote, {{frame, 3, 30}}, {{"pjdid", "不存在的单号"}});
  ASSERT_EQ(post(doc), "true");
  EXPECT_EQ(ifcheck(doc), "true");
  EXPECT_EQ(books.text("SELECT runner FROM maincheck WHERE id = ?", {doc}), "超级用户");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 10);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM detailcheck WHERE checkid = ? AND cknumber IS NOT NULL", {doc}), 0);
  // A month opened since does not stop the reversal, and the red copy has the head only.
  books.db().exec("UPDATE monthtable SET qsdate = '2024-02-01'");
  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  const qint64 red = books.count("SELECT id FROM maincheck WHERE description = '红字反冲【2024-01-15】的【加工检测单】'");
  ASSERT_GT(red, 0);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM detailcheck WHERE checkid = ?", {red}), 0);
  EXPECT_EQ(books.text("SELECT pjdid || djtype || ifrollback FROM maincheck WHERE id = ?", {red}), "不存在的单号加工检测单true");
  // Dated before the open month, a posting is refused by the framework.
  const qint64 late = draft(kNote, {}, {{"pjdid", "1"}});
  EXPECT_EQ(post(late), text::kBeforeMonthStart + "2024-02-01");
}

}  // namespace
