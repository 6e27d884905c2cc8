// Posting and reversal of the loan documents: goods lent and returned, borrowed and given back, and
// the settlements as a sale or a purchase; the loan ledger goodsinout beside stock and subjects.
#include "goodsfixture.h"
#include "common/settings.h"
#include "common/sweeprecords.h"
#include "server/admin/closing.h"
#include "server/posting/messages.h"

using namespace posting;
using namespace postingtest;

namespace {

const QString kLend = "借出单";
const QString kLendReturn = "借出还回单";
const QString kLendToSale = "借转销售单";
const QString kBorrow = "借进单";
const QString kBorrowReturn = "借进还出单";
const QString kBorrowToPurchase = "借进转进货单";

class LoanTest : public GoodsTest {
 protected:
  qint64 frame = goods("镜架甲", 12);
  qint64 buyer = customer("批发甲", "/批发客户");
  qint64 supplier = customer("供货商甲", "/供货商");
  void SetUp() override {
    GoodsTest::SetUp();
    books.stock(shop, frame, 10, 100);
  }
  // A goods document of the loan types in the shop (its store field by type).
  qint64 doc(const QString& type, qint64 partner, const std::vector<Line>& lines, const QVariantMap& more = {}) {
    QVariantMap head{{"customerid", partner}};
    for (auto it = more.cbegin(); it != more.cend(); ++it) head.insert(it.key(), it.value());
    return books.goodsDocument(type, shop, head, lines);
  }
  // A settlement: sale or purchase amounts on the head, paid through the bank.
  qint64 settle(const QString& type, qint64 partner, double cj, double sf, const std::vector<Line>& lines) {
    return books.document(type, {{"customerid", partner}, {"cjmoney", cj}, {"sfmoney", sf}, {"subjectid", bank}}, lines);
  }
  double loan(qint64 partner, const char* column) { return loanOfPair(partner, frame, column); }
  double loanOfPair(qint64 partner, qint64 goodsId, const char* column) {
    return books.real(QString("SELECT SUM(%1) FROM goodsinout WHERE customerid = ? AND goodsid = ?").arg(column),
                      {partner, goodsId});
  }
  // Buy 3 at 250, borrow 2 (they enter at the row's average, 500), buy 2 at 300, sell 5: the shop's
  // row of the new goods holds 2 worth 528.57, the supplier's loan row 2 worth 500.
  qint64 borrowedAndSoldDown(const QString& name) {
    const qint64 lens = goods(name, 250);
    books.stock(shop, lens, 0, 0);
    EXPECT_EQ(post(purchase(supplier, 750, 750, {{lens, 3, 750, 250}})), "true");
    EXPECT_EQ(post(doc(kBorrow, supplier, {{lens, 2, 0}})), "true");
    EXPECT_EQ(post(purchase(supplier, 600, 600, {{lens, 2, 600, 300}})), "true");
    EXPECT_EQ(post(cashSale({{lens, 5, 2000}})), "true");
    return lens;
  }
  // The refusal names the partner, the goods and what all of the partner's rows of them hold.
  static QString quantityMessage(const QString& partner, const QString& goods, double held, const QString& ending) {
    const QString side = ending.endsWith("借出数量。") ? "借出数量：【" : "借进数量：【";
    return "往来客商：【" + partner + "】。" + QChar(13) + "商品全名：【" + goods + "】。" + QChar(13) + side + QString::number(held) +
           "】。" + QChar(13) + ending;
  }
};

TEST_F(LoanTest, LendReturnAndSellMoveStockLedgerAndSubjectsAndReverseInTurn) {
  struct Step {
    QString type;
    double number, je;
    double stockNumber, stockValue, jcnumber, jcmoney, lent, stock;
  };
  // 10 worth 100 in the shop: lend 4 at 10, 1 comes back at the lent cost, 3 are sold for 45.
  const Step steps[] = {
      {kLend, 4, 0, 6, 60, 4, 40, 40, -40},
      {kLendReturn, 1, 0, 7, 70, 3, 30, 30, -30},
      {kLendToSale, 3, 45, 7, 70, 0, 0, 0, -30},
  };
  std::vector<std::pair<qint64, ledger::Snapshot>> posted;
  for (const Step& s : steps) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = s.type == kLendToSale ? settle(s.type, buyer, 45, 45, {{frame, s.number, s.je}})
                                            : doc(s.type, buyer, {{frame, s.number, 0}});
    ASSERT_EQ(post(id), "true") << s.type.toStdString();
    EXPECT_DOUBLE_EQ(stockNumber(shop, frame), s.stockNumber) << s.type.toStdString();
    EXPECT_NEAR(stockValue(shop, frame), s.stockValue, 1e-9) << s.type.toStdString();
    EXPECT_DOUBLE_EQ(loan(buyer, "jcnumber"), s.jcnumber) << s.type.toStdString();
    EXPECT_NEAR(loan(buyer, "jcmoney"), s.jcmoney, 1e-9) << s.type.toStdString();
    EXPECT_NEAR(subject("借出商品"), s.lent, 1e-9) << s.type.toStdString();
    EXPECT_NEAR(subject("库存商品"), s.stock, 1e-9) << s.type.toStdString();
    posted.emplace_back(id, before);
  }
  const qint64 sale = posted.back().first;
  EXPECT_DOUBLE_EQ(subject("销售收入"), 45);
  EXPECT_DOUBLE_EQ(subject("销售成本"), 30);
  EXPECT_DOUBLE_EQ(subject("工商银行"), 45);
  EXPECT_EQ(subject("应收款"), 0);
  EXPECT_EQ(customerField(buyer, "ysmoney"), 0);
  EXPECT_DOUBLE_EQ(books.real("SELECT skje FROM maincheck WHERE id = ?", {sale}), 45);
  EXPECT_DOUBLE_EQ(books.real("SELECT ml FROM detailcheck WHERE checkid = ?", {sale}), 15);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM goodsinout"), 1);
  for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
    ASSERT_EQ(reverse(it->first), "true");
    expectRestored(it->second, it->first);
  }
  // The row posting created stays, at zero.
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM goodsinout WHERE jcnumber = 0 AND jcmoney = 0"), 1);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description = '红字反冲【2024-01-15】的【借转销售单】'"), 1);
}

TEST_F(LoanTest, BorrowGiveBackAndBuyMoveStockLedgerAndSubjectsAndReverseInTurn) {
  struct Step {
    QString type;
    double number;
    double stockNumber, stockValue, jjnumber, jjmoney, borrowed, stock;
  };
  // Borrowed goods enter at the store's average cost (10), whatever the document says.
  const Step steps[] = {
      {kBorrow, 4, 14, 140, 4, 40, 40, 40},
      {kBorrowReturn, 1, 13, 130, 3, 30, 30, 30},
      {kBorrowToPurchase, 3, 13, 130, 0, 0, 0, 30},
  };
  std::vector<std::pair<qint64, ledger::Snapshot>> posted;
  for (const Step& s : steps) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 id = s.type == kBorrowToPurchase ? settle(s.type, supplier, 36, 36, {{frame, 3, 36, 12}})
                                                  : doc(s.type, supplier, {{frame, s.number, 99, 99}});
    ASSERT_EQ(post(id), "true") << s.type.toStdString();
    EXPECT_DOUBLE_EQ(stockNumber(shop, frame), s.stockNumber) << s.type.toStdString();
    EXPECT_NEAR(stockValue(shop, frame), s.stockValue, 1e-9) << s.type.toStdString();
    EXPECT_DOUBLE_EQ(loan(supplier, "jjnumber"), s.jjnumber) << s.type.toStdString();
    EXPECT_NEAR(loan(supplier, "jjmoney"), s.jjmoney, 1e-9) << s.type.toStdString();
    EXPECT_NEAR(subject("借进商品"), s.borrowed, 1e-9) << s.type.toStdString();
    EXPECT_NEAR(subject("库存商品"), s.stock, 1e-9) << s.type.toStdString();
    posted.emplace_back(id, before);
  }
  // Bought for 36 what entered at 30: the difference is booked on its own subject.
  EXPECT_DOUBLE_EQ(subject("借转进货结算与成本差"), -6);
  EXPECT_DOUBLE_EQ(subject("工商银行"), -36);
  EXPECT_EQ(subject("应付款"), 0);
  for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
    ASSERT_EQ(reverse(it->first), "true");
    expectRestored(it->second, it->first);
  }
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description = '红字反冲【2024-01-15】的【借转进货单】'"), 1);
}

TEST_F(LoanTest, SettlementsBookPartnerDiscountAndDifferenceAsTheirTablesSay) {
  // Buying 2 of 4 borrowed at 10 for 25: borrowed goods -20, difference -5 on the paying side.
  ASSERT_EQ(post(doc(kBorrow, supplier, {{frame, 4, 0}})), "true");
  const qint64 purchase = settle(kBorrowToPurchase, supplier, 24, 10, {{frame, 2, 25}});
  ASSERT_EQ(post(purchase), "true");
  EXPECT_DOUBLE_EQ(subject("借进商品"), 20);
  EXPECT_DOUBLE_EQ(subject("借转进货结算与成本差"), -5);
  EXPECT_DOUBLE_EQ(books.real("SELECT jsmoney FROM subchange s JOIN subject j ON j.id = s.subjectid "
                              "WHERE s.checkid = ? AND j.name = '借转进货结算与成本差'", {purchase}),
                   5);
  EXPECT_DOUBLE_EQ(subject("进货打折收入"), 1);
  EXPECT_DOUBLE_EQ(subject("应付款"), 14);
  EXPECT_DOUBLE_EQ(customerField(supplier, "yfmoney"), 14);
  EXPECT_DOUBLE_EQ(books.real("SELECT skje FROM maincheck WHERE id = ?", {purchase}), 10);

  // An overpaid loan sale by a wholesale customer lowers the receivable; a zero sale moves neither revenue nor cost.
  ASSERT_EQ(post(doc(kLend, buyer, {{frame, 4, 0}})), "true");
  const qint64 overpaid = settle(kLendToSale, buyer, 30, 35, {{frame, 2, 30}});
  ASSERT_EQ(post(overpaid), "true");
  EXPECT_DOUBLE_EQ(customerField(buyer, "ysmoney"), -5);
  EXPECT_DOUBLE_EQ(books.real("SELECT decrease FROM maincheck WHERE id = ?", {overpaid}), 5);
  EXPECT_DOUBLE_EQ(subject("应收款"), -5);
  const qint64 free = settle(kLendToSale, buyer, 0, 0, {{frame, 2, 0}});
  ASSERT_EQ(post(free), "true");
  EXPECT_DOUBLE_EQ(subject("借出商品"), 0);
  EXPECT_DOUBLE_EQ(subject("销售收入"), 30);
  EXPECT_DOUBLE_EQ(subject("销售成本"), 20);

  // A payment without an account rolls the whole call back.
  ASSERT_EQ(post(doc(kBorrow, supplier, {{frame, 1, 0}})), "true");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 noAccount =
      books.document(kBorrowToPurchase, {{"customerid", supplier}, {"cjmoney", 10}, {"sfmoney", 10}}, {{frame, 1, 10}});
  EXPECT_EQ(post(noAccount), text::kEnterPaymentSubject);
  expectUntouched(noAccount, before);
}

TEST_F(LoanTest, PaidPurchaseFromBorrowingIsNoLongerOpenForPayment) {
  ASSERT_EQ(post(doc(kBorrow, supplier, {{frame, 2, 0}})), "true");
  const qint64 paid = settle(kBorrowToPurchase, supplier, 30, 30, {{frame, 2, 30}});
  ASSERT_EQ(post(paid), "true");
  EXPECT_DOUBLE_EQ(books.real("SELECT skje FROM maincheck WHERE id = ?", {paid}), 30);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE id = ? AND cjmoney > skje", {paid}), 0);
  EXPECT_EQ(customerField(supplier, "yfmoney"), 0);
  // The reversal leaves skje, as a purchase's does.
  ASSERT_EQ(reverse(paid), "true");
  EXPECT_DOUBLE_EQ(books.real("SELECT skje FROM maincheck WHERE id = ?", {paid}), 30);
}

// A settlement left open for payment whose partner has since gone cannot be reversed: the balance
// has nowhere to go back to. The purchase from borrowing answers the reversal's own message, the sale
// from a loan the posting's; the refused call changes nothing.
TEST_F(LoanTest, ReversingAnOpenSettlementWhosePartnerIsGoneIsRefused) {
  const qint64 lender = customer("供货商乙", "/供货商");
  ASSERT_EQ(post(doc(kBorrow, lender, {{frame, 2, 0}})), "true");
  const qint64 purchase = settle(kBorrowToPurchase, lender, 24, 10, {{frame, 2, 25}});
  ASSERT_EQ(post(purchase), "true");
  const qint64 borrower = customer("批发乙", "/批发客户");
  ASSERT_EQ(post(doc(kLend, borrower, {{frame, 2, 0}})), "true");
  const qint64 sale = settle(kLendToSale, borrower, 30, 10, {{frame, 2, 30}});
  ASSERT_EQ(post(sale), "true");
  books.db().exec("DELETE FROM customer WHERE id IN (?, ?)", {lender, borrower});
  struct Case {
    qint64 doc;
    QString reply;
  };
  for (const Case& k : {Case{purchase, "此往来客商尚未录入，请先录入再反冲。"}, Case{sale, text::kPartnerMissing}}) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 journal = journalRows(k.doc);
    EXPECT_EQ(reverse(k.doc), k.reply);
    EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty())
        << ledger::CompareRestored(books.db(), before, 0).join("\n").toStdString();
    EXPECT_EQ(books.text("SELECT ifcheck || '|' || COALESCE(ifrollback, '') FROM maincheck WHERE id = ?", {k.doc}),
              "true|false");
    EXPECT_EQ(journalRows(k.doc), journal);
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM maincheck WHERE description LIKE '红字反冲%'"), 0);
  }
}

TEST_F(LoanTest, ReturnsAndSettlementsBeyondTheLoanNamePartnerAndGoods) {
  const qint64 stranger = customer("散客乙", "/批发客户");
  books.loan(stranger, frame, 0, 0, 0, 0);  // a row holding nothing
  ASSERT_EQ(post(doc(kLend, buyer, {{frame, 2, 0}})), "true");
  ASSERT_EQ(post(doc(kBorrow, supplier, {{frame, 2, 0}})), "true");
  struct Case {
    QString type;
    qint64 partner;
    double number, held;
    QString ending;
  };
  const Case cases[] = {
      {kLendReturn, buyer, 3, 2, "还回数量大于借出数量。"},       {kLendReturn, stranger, 1, 0, "还回数量大于借出数量。"},
      {kLendReturn, supplier, 1, 0, "还回数量大于借出数量。"},    {kLendToSale, buyer, 2.5, 2, "结算数量大于借出数量。"},
      {kLendToSale, stranger, 1, 0, "结算数量大于借出数量。"},    {kBorrowReturn, supplier, 3, 2, "还出数量大于借进数量。"},
      {kBorrowReturn, buyer, 1, 0, "还出数量大于借进数量。"},     {kBorrowToPurchase, supplier, 2.01, 2, "结算数量大于借进数量。"},
      {kBorrowToPurchase, stranger, 1, 0, "结算数量大于借进数量。"},
  };
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const bool settlement = k.type == kLendToSale || k.type == kBorrowToPurchase;
    const qint64 id = settlement ? settle(k.type, k.partner, 10, 0, {{frame, k.number, 10}}) : doc(k.type, k.partner, {{frame, k.number, 0}});
    const QString name = books.text("SELECT name FROM customer WHERE id = ?", {k.partner});
    EXPECT_EQ(post(id), quantityMessage(name, "镜架甲", k.held, k.ending)) << k.type.toStdString() << k.number;
    expectUntouched(id, before);
  }
}

TEST_F(LoanTest, HeadTestsAndTheLineSignGuard) {
  struct Case {
    QString type;
    QVariantMap head;
    std::vector<Line> lines;
    QString reply;
  };
  const Case cases[] = {
      {kLend, {{"chstoreid", 0}}, {}, text::kEnterShippingStore},
      {kLend, {{"customerid", 0}}, {}, text::kEnterPartner},
      {kLend, {}, {}, "请录入借出的商品。"},
      {kLendReturn, {{"jhstoreid", 0}}, {}, text::kEnterReceivingStore},
      {kLendReturn, {}, {}, "请录入借出还回的商品。"},
      {kLendToSale, {}, {}, "请录入借转销售的商品。"},
      {kBorrow, {{"jhstoreid", 0}}, {}, text::kEnterReceivingStore},
      {kBorrow, {}, {}, "请录入借进商品。"},
      {kBorrowReturn, {{"chstoreid", 0}}, {}, text::kEnterShippingStore},
      {kBorrowReturn, {}, {}, "请录入借进还出的商品。"},
      {kBorrowToPurchase, {{"customerid", 0}}, {}, text::kEnterPartner},
      {kBorrowToPurchase, {}, {}, "请录入借进转进货的商品。"},
      // Wrong-sign lines would move quantity and value apart.
      {kLend, {}, {{frame, -1, 0}}, text::kNegativeQuantity},
      {kBorrow, {}, {{frame, -1, 0}}, text::kNegativeQuantity},
      {kBorrowReturn, {}, {{frame, -1, 0}}, text::kNegativeQuantity},
      {kBorrowToPurchase, {}, {{frame, -1, -10}}, text::kNegativeQuantity},
  };
  books.loan(supplier, frame, 0, 0, 5, 50);
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    QVariantMap head{{"customerid", supplier}, {"cjmoney", 0}, {"sfmoney", 0}};
    head.insert(Books::StoreFieldOf(k.type), shop);
    for (auto it = k.head.cbegin(); it != k.head.cend(); ++it) head.insert(it.key(), it.value());
    const qint64 id = books.document(k.type, head, k.lines);
    EXPECT_EQ(post(id), k.reply) << k.type.toStdString();
    expectUntouched(id, before);
  }
}

TEST_F(LoanTest, LinesOfOneDocumentShareTheRowTheyCreateAndOpeningRowsAreSummed) {
  const qint64 newGoods = goods("镜架乙", 8);
  const qint64 newPartner = customer("批发丙", "/批发客户");
  books.stock(shop, newGoods, 5, 40);
  ASSERT_EQ(post(doc(kLend, newPartner, {{newGoods, 1, 0}, {newGoods, 2, 0}})), "true");
  const auto rows = books.db().query("SELECT jcnumber, jcmoney FROM goodsinout WHERE customerid = ?", {newPartner});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].real("jcnumber"), 3);
  EXPECT_DOUBLE_EQ(rows[0].real("jcmoney"), 24);

  // Two opening rows of one pair: the checker sums them, posting takes from them as one pool (5 / 65)
  // and leaves it on the first by id.
  const qint64 first = books.loan(buyer, frame, 2, 20);
  const qint64 second = books.loan(buyer, frame, 3, 45);
  EXPECT_TRUE(ledger::CheckLoans(books.db()).isEmpty());
  ASSERT_EQ(post(doc(kLendReturn, buyer, {{frame, 2, 0}})), "true");
  EXPECT_DOUBLE_EQ(books.real("SELECT jcnumber FROM goodsinout WHERE id = ?", {first}), 3);
  EXPECT_DOUBLE_EQ(books.real("SELECT jcmoney FROM goodsinout WHERE id = ?", {first}), 39);
  EXPECT_DOUBLE_EQ(books.real("SELECT jcnumber FROM goodsinout WHERE id = ?", {second}), 0);
  EXPECT_DOUBLE_EQ(books.real("SELECT jcmoney FROM goodsinout WHERE id = ?", {second}), 0);
  EXPECT_TRUE(ledger::CheckLoans(books.db()).isEmpty());

  // A ledger row changed outside the documents is found.
  books.db().exec("UPDATE goodsinout SET jcmoney = jcmoney + 1 WHERE id = ?", {second});
  EXPECT_EQ(ledger::CheckLoans(books.db()).size(), 1);
  books.db().exec("UPDATE goodsinout SET jcmoney = jcmoney - 1 WHERE id = ?", {second});
}

TEST_F(LoanTest, ReversingALoanWhoseGoodsCameBackOrWereSettledIsRefused) {
  struct Case {
    QString loanType, laterType;
    bool toCustomer;
    QString ending;
  };
  const Case cases[] = {
      {kLend, kLendReturn, true, "还回数量大于借出数量。"},
      {kLend, kLendToSale, true, "还回数量大于借出数量。"},
      {kBorrow, kBorrowReturn, false, "还出数量大于借进数量。"},
      {kBorrow, kBorrowToPurchase, false, "还出数量大于借进数量。"},
  };
  for (const Case& k : cases) {
    const qint64 partner = k.toCustomer ? buyer : supplier;
    const ledger::Snapshot opening = ledger::TakeSnapshot(books.db());
    const qint64 loanDoc = doc(k.loanType, partner, {{frame, 5, 0}});
    ASSERT_EQ(post(loanDoc), "true");
    const bool settlement = k.laterType == kLendToSale || k.laterType == kBorrowToPurchase;
    const qint64 later = settlement ? settle(k.laterType, partner, 60, 60, {{frame, 5, 60}}) : doc(k.laterType, partner, {{frame, 5, 0}});
    ASSERT_EQ(post(later), "true") << k.laterType.toStdString();
    const ledger::Snapshot settled = ledger::TakeSnapshot(books.db());
    const QString name = books.text("SELECT name FROM customer WHERE id = ?", {partner});
    EXPECT_EQ(reverse(loanDoc), quantityMessage(name, "镜架甲", 0, k.ending)) << k.laterType.toStdString();
    const QStringList changed = ledger::CompareRestored(books.db(), settled, later);
    EXPECT_EQ(changed.size(), 1) << changed.join("\n").toStdString();  // only the later document's own journal
    EXPECT_TRUE(changed.value(0).contains("条流水"));
    EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {loanDoc}), "false");
    // The later document first, then the loan: back to the opening books.
    ASSERT_EQ(reverse(later), "true");
    ASSERT_EQ(reverse(loanDoc), "true");
    expectRestored(opening, loanDoc);
  }
}

TEST_F(LoanTest, ReversingALoanWithoutItsLedgerRowKeepsTheStockRule) {
  const qint64 lent = doc(kLend, buyer, {{frame, 2, 0}});
  ASSERT_EQ(post(lent), "true");
  const qint64 back = doc(kLendReturn, buyer, {{frame, 1, 0}});
  ASSERT_EQ(post(back), "true");
  books.db().exec("DELETE FROM goodsinout");
  // The return's reversal passes the line over; the loan's puts the goods back into stock.
  EXPECT_EQ(call(back, "反冲"), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 9);
  EXPECT_EQ(call(lent, "反冲"), "true");
  EXPECT_DOUBLE_EQ(stockNumber(shop, frame), 11);
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM goodsinout"), 0);
}

// The reversals of 借出还回单 and 借进单 that empty the stock row sweep its rest R into a sweep record:
// 借出还回单 carries it back on loan with the goods; 借进单 books it to 成本调价收入, as a cost price
// adjustment books a change of value, and the lender's row takes back only what was borrowed, so that
// nothing is owed for goods no longer borrowed. Stock, loans and subjects all agree with the documents.
class SweepTest : public LoanTest {
 protected:
  qint64 other = customer("批发丁", "/批发客户");
  struct Swept {
    qint64 partner = 0;           // whose loan row
    const char* side = "";        // "jc" (lent) or "jj" (borrowed)
    double loanNumber = 0, loanMoney = 0;
    double lent = 0, borrowed = 0, stock = 0, revalued = 0;  // 借出商品, 借进商品, 库存商品, 成本调价收入 moved by
    qint64 recordPartner = 0;     // the sweep record's partner
    const char* recordLoanMoney = nullptr;  // and the line's loan column holding -R
  };
  // After the document was posted, the shop's row is refilled by a purchase of 2 for 30 and left
  // holding 2 worth 25, so the reversal of 2 at 10 empties it with R = 5.
  void expectSwept(qint64 id, const Swept& e) {
    ASSERT_EQ(post(purchase(supplier, 30, 30, {{frame, 2, 30, 15}})), "true");
    ASSERT_EQ(post(doc(kLend, other, {{frame, 2, 0}})), "true");
    ASSERT_NEAR(stockValue(shop, frame), 25, 1e-9);
    const char* names[] = {"借出商品", "借进商品", "库存商品", "成本调价收入"};
    const double expected[] = {e.lent, e.borrowed, e.stock, e.revalued};
    std::vector<double> was;
    for (const char* n : names) was.push_back(subject(n));
    ASSERT_EQ(call(id, "反冲"), "true");
    EXPECT_EQ(stockNumber(shop, frame), 0);
    EXPECT_EQ(stockValue(shop, frame), 0);
    EXPECT_NEAR(loan(e.partner, (std::string(e.side) + "number").c_str()), e.loanNumber, 1e-9);
    EXPECT_NEAR(loan(e.partner, (std::string(e.side) + "money").c_str()), e.loanMoney, 1e-9);
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_NEAR(subject(names[i]) - was[i], expected[i], 1e-9) << names[i];
    EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty()) << ledger::CheckLedger(books.db()).join("\n").toStdString();
    const qint64 record = books.count(
        "SELECT MAX(m.id) FROM maincheck m JOIN detailcheck d ON d.checkid = m.id WHERE m.ifcheck = 'true' AND m.ifrollback = 'false' "
        "AND m.description LIKE '%余值' AND d.rkmoney = -5");
    ASSERT_GT(record, 0);
    EXPECT_EQ(books.count(QString("SELECT customerid FROM maincheck WHERE id = %1").arg(record)), e.recordPartner);
    for (const char* column : {"zjmoney", "jsmoney"}) {
      const bool holds = e.recordLoanMoney && QString(column) == e.recordLoanMoney;
      EXPECT_NEAR(books.real(QString("SELECT COALESCE(SUM(%1), 0) FROM detailcheck WHERE checkid = ?").arg(column), {record}),
                  holds ? -5 : 0, 1e-9)
          << column;
    }
  }
};

TEST_F(SweepTest, ReturnReversalCarriesTheRestOntoTheLentGoods) {
  ASSERT_EQ(post(doc(kLend, buyer, {{frame, 2, 0}})), "true");
  ASSERT_EQ(post(doc(kLend, other, {{frame, 8, 0}})), "true");
  const qint64 back = doc(kLendReturn, buyer, {{frame, 2, 0}});
  ASSERT_EQ(post(back), "true");
  // 2 lent at 10 go back on loan with the row's rest of 5.
  expectSwept(back, {.partner = buyer, .side = "jc", .loanNumber = 2, .loanMoney = 25, .lent = 25, .stock = -25,
                     .recordPartner = buyer, .recordLoanMoney = "jsmoney"});
}

TEST_F(SweepTest, BorrowReversalOwesTheLenderNothingAndBooksTheRestAsACostAdjustment) {
  const double owed = subject("借进商品");
  const qint64 borrowed = doc(kBorrow, supplier, {{frame, 2, 0}});
  ASSERT_EQ(post(borrowed), "true");
  ASSERT_EQ(post(doc(kLend, buyer, {{frame, 10, 0}})), "true");
  // The 2 borrowed at 10 go back to the lender at 10; the row's rest of 5 leaves stock through
  // 成本调价收入, journalled under the sweep record on the decrease side as a cost fall is.
  expectSwept(borrowed, {.partner = supplier, .side = "jj", .loanNumber = 0, .loanMoney = 0, .borrowed = -20, .stock = -25,
                         .revalued = -5});
  const qint64 record = books.count("SELECT MAX(id) FROM maincheck WHERE description LIKE '%余值'");
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {record}), 2);
  for (const char* name : {"成本调价收入", "库存商品"})
    EXPECT_NEAR(books.real("SELECT SUM(j.jsmoney) FROM subchange j JOIN subject s ON s.id = j.subjectid WHERE j.checkid = ? AND s.name = ?",
                           {record, QString::fromUtf8(name)}),
                5, 1e-9)
        << name;
  // 借进商品 stands where it stood before the borrowing; borrowing and giving back again leave it so.
  EXPECT_NEAR(subject("借进商品"), owed, 1e-9);
  const qint64 again = doc(kBorrow, supplier, {{frame, 3, 0}});
  ASSERT_EQ(post(again), "true");
  const qint64 back = doc(kBorrowReturn, supplier, {{frame, 3, 0}});
  ASSERT_EQ(post(back), "true");
  EXPECT_NEAR(loan(supplier, "jjnumber"), 0, 1e-9);
  EXPECT_NEAR(loan(supplier, "jjmoney"), 0, 1e-9);
  EXPECT_NEAR(subject("借进商品"), owed, 1e-9);
}

// A give-back that takes the last pieces of its stock row owes the lender what was borrowed, no more:
// the row holds 2 worth 528.57 of which 500 were borrowed, and the 2 are given back. The loan row ends at 0 / 0, 借进商品 where it stood
// before the borrowing, and the rest of 28.57 leaves stock through 成本调价收入; the line records what
// left the stock row (ckmoney) and what left the loan row (jsmoney). The reversal puts each back.
TEST_F(LoanTest, AGiveBackThatEmptiesItsRowOwesTheLenderOnlyWhatWasBorrowed) {
  const double owed = subject("借进商品"), revalued = subject("成本调价收入");
  const qint64 lens = borrowedAndSoldDown("镜架乙");
  ASSERT_NEAR(stockValue(shop, lens), 528.57, 0.005);
  const auto loanOf = [&](const char* column) { return loanOfPair(supplier, lens, column); };
  ASSERT_NEAR(loanOf("jjmoney"), 500, 1e-9);
  const double stockSubject = subject("库存商品"), held = stockValue(shop, lens);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());

  const qint64 back = doc(kBorrowReturn, supplier, {{lens, 2, 0}});
  ASSERT_EQ(post(back), "true");
  EXPECT_EQ(stockNumber(shop, lens), 0);
  EXPECT_EQ(stockValue(shop, lens), 0);
  EXPECT_EQ(loanOf("jjnumber"), 0);
  EXPECT_EQ(loanOf("jjmoney"), 0);
  EXPECT_NEAR(subject("借进商品"), owed, 1e-9);
  EXPECT_NEAR(subject("库存商品") - stockSubject, -held, 1e-9);
  EXPECT_NEAR(subject("成本调价收入") - revalued, -(held - 500), 1e-9);
  EXPECT_NEAR(subject("成本调价收入") - revalued, -28.57, 0.005);
  const auto line = books.db().queryOne("SELECT cknumber, ckmoney, jsnumber, jsmoney FROM detailcheck WHERE checkid = ?", {back});
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->real("cknumber"), 2);
  EXPECT_NEAR(line->real("ckmoney"), held, 1e-9);
  EXPECT_EQ(line->real("jsnumber"), 2);
  EXPECT_NEAR(line->real("jsmoney"), 500, 1e-9);
  // Journalled with the give-back, each on the side of its move: 借进商品 and 库存商品 down, 成本调价收入
  // down by the rest.
  std::map<std::string, std::pair<double, double>> journal;
  for (const db::Row& r : books.db().query("SELECT s.name, SUM(COALESCE(j.zjmoney, 0)) AS zj, SUM(COALESCE(j.jsmoney, 0)) AS js FROM "
                                           "subchange j JOIN subject s ON s.id = j.subjectid WHERE j.checkid = ? GROUP BY s.name",
                                           {back}))
    journal[r.text("name").toStdString()] = {r.real("zj"), r.real("js")};
  EXPECT_EQ(journal.size(), 3u);
  EXPECT_NEAR(journal["借进商品"].second, 500, 1e-9);
  EXPECT_NEAR(journal["库存商品"].second, held, 1e-9);
  EXPECT_NEAR(journal["成本调价收入"].second, held - 500, 1e-9);
  for (const auto& [name, sides] : journal) EXPECT_EQ(sides.first, 0) << name;

  ASSERT_EQ(reverse(back), "true");
  expectRestored(before, back);
  EXPECT_EQ(stockNumber(shop, lens), 2);
  EXPECT_NEAR(stockValue(shop, lens), held, 1e-9);
  EXPECT_EQ(loanOf("jjnumber"), 2);
  EXPECT_NEAR(loanOf("jjmoney"), 500, 1e-9);
  EXPECT_NEAR(subject("成本调价收入"), revalued, 1e-9);
}

// A give-back posted when the loan row took the stock row's rest too has ckmoney and jsmoney equal;
// it reverses as it was posted, and a row it left at 0 pieces with money is cleared as
// server/posting/README.md tells: borrow 1 piece into a store that holds none and give it back.
TEST_F(LoanTest, AnEarlierGiveBackReversesAsPostedAndItsRowIsClearedByBorrowingOnceMore) {
  const double owed = subject("借进商品"), revalued = subject("成本调价收入");
  const qint64 lens = borrowedAndSoldDown("镜架丙");
  const double held = stockValue(shop, lens), rest = held - 500;
  const qint64 borrowed = books.subjectId("借进商品"), income = books.subjectId("成本调价收入");
  // A give-back as the earlier rule posted it: the whole 528.57 off the loan row as well, none of it
  // on 成本调价收入.
  const auto giveBackAsEarlier = [&] {
    const qint64 id = doc(kBorrowReturn, supplier, {{lens, 2, 0}});
    EXPECT_EQ(post(id), "true");
    books.db().exec("UPDATE detailcheck SET jsmoney = ckmoney WHERE checkid = ?", {id});
    books.db().exec("UPDATE goodsinout SET jjmoney = jjmoney - ? WHERE customerid = ? AND goodsid = ?", {rest, supplier, lens});
    books.db().exec("UPDATE subject SET ljmoney = ljmoney - ?, bymoney = bymoney - ? WHERE id = ?", {rest, rest, borrowed});
    books.db().exec("UPDATE subject SET ljmoney = ljmoney + ?, bymoney = bymoney + ? WHERE id = ?", {rest, rest, income});
    books.db().exec("UPDATE subchange SET jsmoney = ? WHERE checkid = ? AND subjectid = ?", {held, id, borrowed});
    books.db().exec("DELETE FROM subchange WHERE checkid = ? AND subjectid = ?", {id, income});
    EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty()) << ledger::CheckLedger(books.db()).join("\n").toStdString();
    EXPECT_EQ(loanOfPair(supplier, lens, "jjnumber"), 0);
    EXPECT_NEAR(loanOfPair(supplier, lens, "jjmoney"), -rest, 1e-9);
    EXPECT_NEAR(subject("借进商品") - owed, -rest, 1e-9);
    return id;
  };
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 back = giveBackAsEarlier();
  ASSERT_EQ(reverse(back), "true");
  expectRestored(before, back);
  EXPECT_NEAR(subject("成本调价收入"), revalued, 1e-9);

  giveBackAsEarlier();
  books.stock(lensStore, lens, 0, 0);
  const double incomeBefore = subject("成本调价收入");
  ASSERT_EQ(post(books.goodsDocument(kBorrow, lensStore, {{"customerid", supplier}}, {{lens, 1, 0}})), "true");
  ASSERT_EQ(post(books.goodsDocument(kBorrowReturn, lensStore, {{"customerid", supplier}}, {{lens, 1, 0}})), "true");
  EXPECT_EQ(loanOfPair(supplier, lens, "jjnumber"), 0);
  EXPECT_NEAR(loanOfPair(supplier, lens, "jjmoney"), 0, 1e-9);
  EXPECT_NEAR(subject("借进商品"), owed, 1e-9);
  EXPECT_EQ(stockNumber(lensStore, lens), 0);
  EXPECT_EQ(stockValue(lensStore, lens), 0);
  EXPECT_NEAR(subject("成本调价收入") - incomeBefore, -rest, 1e-9);
}

// Every give-back at its own rows' costs: the store gives what a sale's line would take from its row
// (its rest when it empties), the lender gets what was borrowed (the loan row's own average, the whole
// row when all goes back), and the difference is booked on 成本调价收入. The pieces a store keeps stay
// worth what they were, and a loan row given back whole owes nothing.
class GiveBackTest : public LoanTest {
 protected:
  qint64 west = books.store("西街分店");
  // A goods of the given last purchase price with an empty row in each store.
  qint64 freshGoods(const QString& name, double jhprice = 100) {
    const qint64 g = goods(name, jhprice);
    for (qint64 s : {shop, lensStore, west}) books.stock(s, g, 0, 0);
    return g;
  }
  qint64 inStore(const QString& type, qint64 store, qint64 g, double q, double je = 0, qint64 partner = 0) {
    QVariantMap head{{"customerid", partner ? partner : supplier}};
    if (type == "进货单") {
      head.insert("cjmoney", je);
      head.insert("sfmoney", je);
      head.insert("subjectid", bank);
    }
    return books.goodsDocument(type, store, head, {{g, q, je, q != 0 ? je / q : 0}});
  }
  QString buy(qint64 store, qint64 g, double q, double je) { return post(inStore("进货单", store, g, q, je)); }
  QString borrow(qint64 store, qint64 g, double q) { return post(inStore(kBorrow, store, g, q)); }
  QString revalue(qint64 store, qint64 g, double q, double je) { return post(inStore("商品调价单", store, g, q, je)); }
  qint64 giveBack(qint64 store, qint64 g, double q) { return inStore(kBorrowReturn, store, g, q); }
  std::pair<double, double> row(qint64 store, qint64 g) { return {stockNumber(store, g), stockValue(store, g)}; }
  std::pair<double, double> loanRow(qint64 g) { return {loanOfPair(supplier, g, "jjnumber"), loanOfPair(supplier, g, "jjmoney")}; }
  double line(qint64 doc, const char* column) {
    return books.real(QString("SELECT %1 FROM detailcheck WHERE checkid = ?").arg(column), {doc});
  }
  // The subjects a give-back moves, as they stand.
  struct Subjects {
    double borrowed, stock, income;
  };
  Subjects subjects() { return {subject("借进商品"), subject("库存商品"), subject("成本调价收入")}; }
  void expectMovedSince(const Subjects& was, const Subjects& by) {
    const Subjects now = subjects();
    EXPECT_NEAR(now.borrowed - was.borrowed, by.borrowed, 1e-9) << "借进商品";
    EXPECT_NEAR(now.stock - was.stock, by.stock, 1e-9) << "库存商品";
    EXPECT_NEAR(now.income - was.income, by.income, 1e-9) << "成本调价收入";
  }
  void setNegativeStock(bool allowed) { books.setting("其它配置", "允许负库存", allowed ? "true" : "false"); }
};

#define EXPECT_PAIR(actual, n, v)                       \
  do {                                                  \
    const auto got = (actual);                          \
    EXPECT_NEAR(got.first, (n), 1e-9) << #actual;      \
    EXPECT_NEAR(got.second, (v), 1e-6) << #actual;     \
  } while (0)

// Buy 2 at 100, borrow 2 (they enter at 100), revalue the store's 4 pieces to 100 in all, give back 2:
// the store keeps 2 worth 50 (not -100), the lender gets the 200 borrowed, 成本调价收入 takes the 150
// the revaluation lowered the borrowed pieces by. The sale of the 2 costs 50; both reverse to before.
TEST_F(GiveBackTest, AfterARevaluationTheKeptPiecesKeepTheirValue) {
  const qint64 g = freshGoods("镜架调价");
  ASSERT_EQ(buy(shop, g, 2, 200), "true");
  ASSERT_EQ(borrow(shop, g, 2), "true");
  ASSERT_EQ(revalue(shop, g, 4, 100), "true");
  EXPECT_PAIR(row(shop, g), 4, 100);
  EXPECT_PAIR(loanRow(g), 2, 200);
  const Subjects was = subjects();
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 back = giveBack(shop, g, 2);
  ASSERT_EQ(post(back), "true");
  EXPECT_PAIR(row(shop, g), 2, 50);
  EXPECT_PAIR(loanRow(g), 0, 0);
  EXPECT_NEAR(line(back, "ckmoney"), 50, 1e-9);
  EXPECT_NEAR(line(back, "jsmoney"), 200, 1e-9);
  expectMovedSince(was, {-200, -50, 150});
  EXPECT_NEAR(subject("借进商品"), 0, 1e-9);

  const ledger::Snapshot given = ledger::TakeSnapshot(books.db());
  const qint64 sold = cashSale({{g, 2, 1140}});
  ASSERT_EQ(post(sold), "true");
  EXPECT_NEAR(line(sold, "ckmoney"), 50, 1e-9);
  EXPECT_NEAR(line(sold, "ml"), 1090, 1e-9);
  EXPECT_NEAR(subject("销售成本"), 50, 1e-9);
  ASSERT_EQ(reverse(sold), "true");
  expectRestored(given, sold);
  ASSERT_EQ(reverse(back), "true");
  expectRestored(before, back);
  EXPECT_PAIR(row(shop, g), 4, 100);
  EXPECT_PAIR(loanRow(g), 2, 200);
}

// 总店 borrowed 2 at 215 and 西街分店 2 at 110 from one lender (loan row 4 / 650); each gives back 2.
// Each store keeps its last piece at what it was bought for; the lender gets 325 twice, and the two
// differences on 成本调价收入 cancel.
TEST_F(GiveBackTest, TwoStoresGiveBackEachAtItsOwnCost) {
  const qint64 g = freshGoods("镜架两店");
  ASSERT_EQ(buy(shop, g, 1, 215), "true");
  ASSERT_EQ(borrow(shop, g, 2), "true");
  ASSERT_EQ(buy(west, g, 1, 110), "true");
  ASSERT_EQ(borrow(west, g, 2), "true");
  EXPECT_PAIR(loanRow(g), 4, 650);
  const Subjects was = subjects();
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 fromWest = giveBack(west, g, 2);
  ASSERT_EQ(post(fromWest), "true");
  EXPECT_PAIR(row(west, g), 1, 110);
  EXPECT_PAIR(loanRow(g), 2, 325);
  expectMovedSince(was, {-325, -220, 105});
  const ledger::Snapshot between = ledger::TakeSnapshot(books.db());
  const qint64 fromShop = giveBack(shop, g, 2);
  ASSERT_EQ(post(fromShop), "true");
  EXPECT_PAIR(row(shop, g), 1, 215);
  EXPECT_PAIR(loanRow(g), 0, 0);
  expectMovedSince(was, {-650, -650, 0});
  // Each store's last piece sells at what it was bought for.
  for (const auto& [store, cost] : {std::pair{west, 110.0}, std::pair{shop, 215.0}}) {
    const ledger::Snapshot unsold = ledger::TakeSnapshot(books.db());
    const qint64 sold = cashSale({{g, 1, 300}}, {{"chstoreid", store}});
    ASSERT_EQ(post(sold), "true");
    EXPECT_NEAR(line(sold, "ckmoney"), cost, 1e-9);
    EXPECT_NEAR(line(sold, "ml"), 300 - cost, 1e-9);
    ASSERT_EQ(reverse(sold), "true");
    expectRestored(unsold, sold);
  }
  ASSERT_EQ(reverse(fromShop), "true");
  expectRestored(between, fromShop);
  ASSERT_EQ(reverse(fromWest), "true");
  expectRestored(before, fromWest);
}

// Each case posts its steps on a fresh goods (jhprice 100) and gives back last; the line, the store's
// row and the loan row are then as given, the books agree, and the reversal puts everything back.
TEST_F(GiveBackTest, GiveBacksAtTheirRowsCosts) {
  enum Op { Buy, Borrow, Revalue, GiveBack, Sell, YearEnd };
  struct Step {
    Op op;
    int store = 0;  // 0 总店, 1 西街分店
    double q = 0, je = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;  // the last is the give-back looked at
    double ckmoney, jsmoney, rowNumber, rowValue, loanNumber, loanValue;
  };
  const Case cases[] = {
      {"partial", {{Buy, 0, 3, 300}, {Borrow, 0, 2}, {GiveBack, 0, 1}}, 100, 100, 4, 400, 1, 100},
      {"whole, the store's average below the borrowed", {{Buy, 0, 1, 130}, {Borrow, 0, 2}, {Buy, 0, 1, 70}, {GiveBack, 0, 2}},
       230, 260, 2, 230, 0, 0},
      {"twice",
       {{Buy, 0, 1, 100}, {Borrow, 0, 3}, {Buy, 0, 2, 160}, {GiveBack, 0, 1}, {GiveBack, 0, 2}},
       560.0 / 6 * 2, 200, 3, 280, 0, 0},
      {"after a revaluation", {{Buy, 0, 2, 200}, {Borrow, 0, 2}, {Revalue, 0, 4, 100}, {GiveBack, 0, 2}}, 50, 200, 2, 50, 0, 0},
      {"across two stores", {{Borrow, 0, 2}, {Buy, 1, 1, 60}, {Borrow, 1, 2}, {GiveBack, 1, 2}}, 120, 160, 1, 60, 2, 160},
      {"after a year-end", {{Buy, 0, 1, 100}, {Borrow, 0, 2}, {YearEnd}, {Buy, 0, 1, 160}, {GiveBack, 0, 2}}, 230, 200, 2, 230, 0, 0},
      {"the store's last pieces", {{Borrow, 0, 2}, {Buy, 0, 1, 130}, {Sell, 0, 1, 150}, {GiveBack, 0, 2}}, 220, 200, 0, 0, 0, 0},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const qint64 g = freshGoods(QString("还出%1").arg(++n));
    const ledger::Snapshot* last = nullptr;
    ledger::Snapshot before;
    qint64 back = 0;
    double incomeBefore = 0;
    for (const Step& s : k.steps) {
      const qint64 store = s.store == 0 ? shop : west;
      switch (s.op) {
        case Buy: ASSERT_EQ(buy(store, g, s.q, s.je), "true"); break;
        case Borrow: ASSERT_EQ(borrow(store, g, s.q), "true"); break;
        case Revalue: ASSERT_EQ(revalue(store, g, s.q, s.je), "true"); break;
        case Sell: ASSERT_EQ(post(cashSale({{g, s.q, s.je}})), "true"); break;
        case YearEnd:
          ASSERT_EQ(admin::njc(books.db()), admin::kYearClosed);
          books.openMonth("2024-01-01");
          expectBooksAgree("after the year-end");
          break;
        case GiveBack:
          before = ledger::TakeSnapshot(books.db());
          last = &before;
          incomeBefore = subject("成本调价收入");
          back = giveBack(store, g, s.q);
          ASSERT_EQ(post(back), "true");
          break;
      }
    }
    ASSERT_TRUE(last);
    const qint64 store = k.steps.back().store == 0 ? shop : west;
    EXPECT_NEAR(line(back, "ckmoney"), k.ckmoney, 1e-9);
    EXPECT_NEAR(line(back, "jsmoney"), k.jsmoney, 1e-9);
    EXPECT_PAIR(row(store, g), k.rowNumber, k.rowValue);
    EXPECT_PAIR(loanRow(g), k.loanNumber, k.loanValue);
    EXPECT_NEAR(subject("成本调价收入") - incomeBefore, k.jsmoney - k.ckmoney, 1e-9);
    ASSERT_EQ(reverse(back), "true");
    expectRestored(*last, back);
  }
}

// Where negative stock is not allowed a give-back beyond the store's pieces is refused, naming the goods,
// the store and what it holds; where it is allowed it goes through and the row goes below 0 at the
// pieces' cost. A row left so (-2 / -200) no longer blocks a purchase with "将会出现负库存": one that
// would leave it worth less than nothing is refused with that value and the way out.
TEST_F(GiveBackTest, AGiveBackBeyondTheStoresPiecesAndTheRowItLeftBehind) {
  const qint64 g = freshGoods("镜架负库存");
  ASSERT_EQ(borrow(shop, g, 2), "true");
  ASSERT_EQ(post(cashSale({{g, 2, 300}})), "true");
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 back = giveBack(shop, g, 2);
  EXPECT_EQ(post(back), "【镜架负库存】在【总店】的库存数量只有0，不够还出2，请先审核别的单据。");
  expectUntouched(back, before);
  ASSERT_EQ(buy(shop, g, 1, 100), "true");
  EXPECT_EQ(post(back), "【镜架负库存】在【总店】的库存数量只有1，不够还出2，请先审核别的单据。");
  ASSERT_EQ(post(purchaseReturn(supplier, 100, 100, {{g, -1, -100}})), "true");

  setNegativeStock(true);
  ASSERT_EQ(post(back), "true");
  EXPECT_PAIR(row(shop, g), -2, -200);
  EXPECT_PAIR(loanRow(g), 0, 0);
  setNegativeStock(false);

  struct Case {
    double q, je;
    QString value;
  };
  // 2 at 40, 3 at 40 and 2 at 99 would leave the row worth less than nothing.
  const Case refused[] = {{2, 80, "-120"}, {3, 120, "-80"}, {2, 198, "-2"}};
  for (const Case& k : refused) {
    const ledger::Snapshot was = ledger::TakeSnapshot(books.db());
    const qint64 doc = inStore("进货单", shop, g, k.q, k.je);
    EXPECT_EQ(post(doc), "此操作后【镜架负库存】在【总店】的库存金额将会变成" + k.value +
                             "，请先用商品调价单调高此商品在该仓库的成本后再审核。")
        << k.q << " for " << k.je;
    expectUntouched(doc, was);
  }
  // A purchase line that lowers the pieces is still refused for them.
  const ledger::Snapshot was = ledger::TakeSnapshot(books.db());
  const qint64 lowering = inStore("进货单", shop, g, -1, -100);
  EXPECT_EQ(post(lowering), text::NegativeStock("镜架负库存"));
  expectUntouched(lowering, was);
  // Fewer pieces owed, at a cost price above 0; then none, worth nothing.
  ASSERT_EQ(buy(shop, g, 1, 40), "true");
  EXPECT_PAIR(row(shop, g), -1, -160);
  ASSERT_EQ(buy(shop, g, 1, 160), "true");
  EXPECT_PAIR(row(shop, g), 0, 0);
  // The give-back's reversal puts its pieces and their cost back on the row, and the borrowing on the loan row.
  ASSERT_EQ(reverse(back), "true");
  EXPECT_PAIR(row(shop, g), 2, 200);
  EXPECT_PAIR(loanRow(g), 2, 200);
}

// A row's money follows its pieces, whatever moved them: a stock row, or a partner's loan rows of one
// goods, left with 0 pieces holds 0 money. A reversal sweeps the rest into a sweep record booked on
// 成本调价收入; a posting keeps it on its own line, so that its reversal puts it back. The books'
// reports read the subjects: 库存商品, 借进商品 and 借出商品 stay equal to the rows, and the balance
// sheet balances with the year's result.
class EmptiedRowTest : public GiveBackTest {
 protected:
  qint64 lender = supplier;
  qint64 borrower = buyer;
  std::pair<double, double> lentRow(qint64 g) { return {loanOfPair(borrower, g, "jcnumber"), loanOfPair(borrower, g, "jcmoney")}; }
  // Goods on loan from two stores at other costs, 东门's document answered: borrowed 2 into 东门 at
  // 134 and 2 into 西街 at 100 (4 / 468), or lent 2 from 东门 at 130 and 2 from 西街 at 100 (4 / 460).
  qint64 loanedFromTwoStores(bool borrowed, qint64 g) {
    if (borrowed) {
      EXPECT_EQ(buy(shop, g, 1, 134), "true");
      const qint64 east = inStore(kBorrow, shop, g, 2);
      EXPECT_EQ(post(east), "true");
      EXPECT_EQ(buy(west, g, 1, 100), "true");
      EXPECT_EQ(borrow(west, g, 2), "true");
      return east;
    }
    EXPECT_EQ(buy(shop, g, 2, 260), "true");
    EXPECT_EQ(buy(west, g, 2, 200), "true");
    const qint64 east = inStore(kLend, shop, g, 2, 0, borrower);
    EXPECT_EQ(post(east), "true");
    EXPECT_EQ(post(inStore(kLend, west, g, 2, 0, borrower)), "true");
    return east;
  }
  qint64 sweepRecords(const QString& type) {
    return books.count("SELECT COUNT(*) FROM maincheck m WHERE m.djtype = ? AND " + common::SweepRecordTerm("m"), {type});
  }
  // What the balance sheet and the operating statement read agrees with the rows they stand for.
  void expectReportsAgree() {
    EXPECT_TRUE(ledger::CheckLedger(books.db()).isEmpty()) << ledger::CheckLedger(books.db()).join("\n").toStdString();
    auto movedSince = [&](const char* now, const char* opening) {
      return books.real(QString("SELECT total(COALESCE(%1, 0) - COALESCE(%2, 0)) FROM goodsinout").arg(now, opening));
    };
    auto subjectMoved = [&](const QString& name) {
      return books.real("SELECT ljmoney - COALESCE(qcmoney, 0) FROM subject WHERE name = ?", {name});
    };
    EXPECT_NEAR(subjectMoved("借进商品"), movedSince("jjmoney", "qcjjmoney"), 1e-9);
    EXPECT_NEAR(subjectMoved("借出商品"), movedSince("jcmoney", "qcjcmoney"), 1e-9);
    EXPECT_NEAR(subjectMoved("库存商品"), books.real("SELECT total(kcmoney - COALESCE(qckcmoney, 0)) FROM storegoods"), 1e-9);
    // Assets and costs on one side, liabilities, equity and income on the other.
    EXPECT_NEAR(books.real("SELECT total(CASE WHEN class LIKE '/资产类%' OR class LIKE '/费用成本类%' THEN ljmoney ELSE -ljmoney END) "
                           "FROM subject"),
                0, 1e-6);
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM storegoods WHERE kcnumber = 0 AND abs(kcmoney) > 1e-9"), 0);
    EXPECT_EQ(books.count("SELECT COUNT(*) FROM (SELECT SUM(jcnumber) AS n, SUM(jcmoney) AS m, SUM(jjnumber) AS bn, SUM(jjmoney) AS bm "
                          "FROM goodsinout GROUP BY customerid, goodsid) WHERE (n = 0 AND abs(m) > 1e-9) OR (bn = 0 AND abs(bm) > 1e-9)"),
              0);
  }
};

// Finding: a reversal that takes a row's last pieces. 东门: buy 2 at 100 and 2 at 40, sell 2 (cost 140),
// reverse the purchase at 40; or buy 2 at 200, value them at 100, sell 2, reverse the valuation. The
// row ends at 0 / 0, the rest (60, 100) leaves 库存商品 through 成本调价收入, and 销售成本 keeps the
// cost of what was sold.
TEST_F(EmptiedRowTest, AReversalThatTakesTheLastPiecesSweepsTheRest) {
  struct Case {
    const char* what;
    QString type;
    double rest;      // the row's money after the reversal took back what the posting put in
    double soldCost;  // 销售成本 of the 2 sold
  };
  const Case cases[] = {{"purchase", "进货单", 60, 140}, {"revaluation", "商品调价单", 100, 100}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const qint64 g = freshGoods(QString("镜架清零") + k.what);
    ASSERT_EQ(buy(shop, g, 2, 200), "true");
    const qint64 reversed = inStore(k.type, shop, g, 2, k.type == "进货单" ? 80 : 100);
    ASSERT_EQ(post(reversed), "true");
    const double soldBefore = subject("销售成本"), incomeBefore = subject("成本调价收入"), stockBefore = subject("库存商品");
    ASSERT_EQ(post(cashSale({{g, 2, 500}})), "true");
    EXPECT_NEAR(subject("销售成本") - soldBefore, k.soldCost, 1e-9);
    EXPECT_PAIR(row(shop, g), k.type == "进货单" ? 2 : 0, (k.type == "进货单" ? 280 : 100) - k.soldCost);
    const double bank0 = subject("工商银行");
    ASSERT_EQ(reverse(reversed), "true");
    EXPECT_PAIR(row(shop, g), 0, 0);
    EXPECT_EQ(sweepRecords(k.type), 1);
    EXPECT_NEAR(books.real("SELECT d.rkmoney FROM detailcheck d JOIN maincheck m ON m.id = d.checkid WHERE m.djtype = ? AND " +
                               common::SweepRecordTerm("m"),
                           {k.type}),
                -k.rest, 1e-9);
    // The purchase's 80 goes back to the bank; whatever the reversal took back the rest follows.
    if (k.type == "进货单") {
      EXPECT_NEAR(subject("工商银行") - bank0, 80, 1e-9);
    }
    // What was sold, what the reversal took back and the rest: the row's whole value.
    EXPECT_NEAR(subject("库存商品") - stockBefore, -(k.type == "进货单" ? 280 : 100), 1e-9);
    const double revaluation = k.type == "进货单" ? 0 : -100;  // the valuation's own change, taken back
    EXPECT_NEAR(subject("成本调价收入") - incomeBefore, -revaluation - k.rest, 1e-9);
    expectReportsAgree();
  }
}

// Finding: a borrowing or a lending reversed after some of its pair's goods went back at the loan
// row's average. Borrowed 2 into 东门 at 134 and 2 into 西街 at 100 (loan row 4 / 468), 西街 gives
// back 2 (jsmoney 234) or buys them (借进转进货单); reversing 东门's borrowing leaves 0 / -34, swept.
// Lent 2 from 东门 at 130 and 2 from 西街 at 100 (4 / 460), 2 come back into 西街 (at 115) or are
// sold (借转销售单); reversing 东门's lending leaves 0 / -30, swept.
TEST_F(EmptiedRowTest, ALoanReversedAfterItsGoodsWentBackLeavesTheLoanRowEmpty) {
  struct Case {
    const char* what;
    bool borrowed;
    bool conversion;
    double rest;
  };
  const Case cases[] = {{"give-back", true, false, -34}, {"borrowed and bought", true, true, -34},
                        {"take-back", false, false, -30}, {"lent and sold", false, true, -30}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const qint64 g = freshGoods(QString("镜架借") + k.what);
    const qint64 partner = k.borrowed ? lender : borrower;
    const qint64 east = loanedFromTwoStores(k.borrowed, g);
    if (k.borrowed) {
      EXPECT_PAIR(loanRow(g), 4, 468);
      const qint64 back = k.conversion ? settle(kBorrowToPurchase, lender, 250, 250, {{g, 2, 250}})
                                       : inStore(kBorrowReturn, west, g, 2);
      ASSERT_EQ(post(back), "true");
      EXPECT_PAIR(loanRow(g), 2, 234);
    } else {
      EXPECT_PAIR(lentRow(g), 4, 460);
      const qint64 back = k.conversion ? settle(kLendToSale, borrower, 300, 300, {{g, 2, 300}})
                                       : inStore(kLendReturn, west, g, 2, 0, borrower);
      ASSERT_EQ(post(back), "true");
      EXPECT_PAIR(lentRow(g), 2, 230);
      if (!k.conversion) EXPECT_PAIR(row(west, g), 2, 230);
    }
    const auto eastBefore = row(shop, g);
    const double incomeBefore = subject("成本调价收入");
    const double loanSubjectBefore = subject(k.borrowed ? "借进商品" : "借出商品");
    const qint64 recordsBefore = sweepRecords(k.borrowed ? kBorrow : kLend);
    ASSERT_EQ(reverse(east), "true");
    EXPECT_PAIR(k.borrowed ? loanRow(g) : lentRow(g), 0, 0);
    EXPECT_PAIR(row(shop, g), eastBefore.first + (k.borrowed ? -2 : 2), eastBefore.second + (k.borrowed ? -268 : 260));
    EXPECT_EQ(sweepRecords(k.borrowed ? kBorrow : kLend), recordsBefore + 1);
    EXPECT_NEAR(books.real("SELECT d.zjmoney FROM detailcheck d JOIN maincheck m ON m.id = d.checkid WHERE m.djtype = ? AND m.customerid = ? AND " +
                               common::SweepRecordTerm("m"),
                           {k.borrowed ? kBorrow : kLend, partner}),
                -k.rest, 1e-9);
    // The loan subject falls to what is still borrowed or lent (nothing); the rest is a change of valuation:
    // less owed is a gain, less lent a loss.
    EXPECT_NEAR(subject(k.borrowed ? "借进商品" : "借出商品"), 0, 1e-9);
    EXPECT_NEAR(subject(k.borrowed ? "借进商品" : "借出商品") - loanSubjectBefore, k.borrowed ? -234 : -230, 1e-9);
    EXPECT_NEAR(subject("成本调价收入") - incomeBefore, k.borrowed ? k.rest : -k.rest, 1e-9);
    expectReportsAgree();
    // Sweep records are the last of the books: a later borrowing of the pair starts from 0 / 0.
    lender = customer(QString("供货商") + k.what, "/供货商");
    borrower = customer(QString("批发") + k.what, "/批发客户");
    supplier = lender;
  }
  // The year-end carries no row of no pieces that holds money.
  ASSERT_EQ(admin::njc(books.db()), admin::kYearClosed);
  books.openMonth("2024-01-01");
  expectReportsAgree();
}

// Finding: on the demo's settings (negative cost allowed, negative stock not), a borrowing whose
// reversal would leave pieces worth less than nothing is refused as a purchase's is: borrow 2 at 60,
// buy 3 at 1, sell 1, reverse the borrowing: 2 pieces at -21.6. Every reversal that takes goods out
// takes that test (a sales return, a take-back, a surplus, a transfer's receiving store).
TEST_F(EmptiedRowTest, EveryReversalThatTakesGoodsOutTakesThePurchasesValueTest) {
  const QString refusal = "此操作后【%1】在【总店】的库存金额将会变成-21.6，请先用商品调价单调高此商品在该仓库的成本后再反冲。";
  struct Case {
    const char* what;
    QString type;
  };
  const Case cases[] = {{"borrowing", kBorrow}, {"purchase", "进货单"}, {"surplus", "报溢单"}, {"gift received", "获赠单"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const QString name = QString("镜架负值") + k.what;
    const qint64 g = freshGoods(name, 60);
    const qint64 in = inStore(k.type, shop, g, 2, k.type == "进货单" ? 120 : 0);
    ASSERT_EQ(post(in), "true");
    EXPECT_PAIR(row(shop, g), 2, 120);
    ASSERT_EQ(buy(shop, g, 3, 3), "true");
    ASSERT_EQ(post(cashSale({{g, 1, 240}})), "true");
    EXPECT_PAIR(row(shop, g), 4, 98.4);
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    EXPECT_EQ(reverse(in), refusal.arg(name));
    EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
    // Raised by a 商品调价单 first, it goes through and the 2 left keep what they are worth.
    ASSERT_EQ(revalue(shop, g, 4, 200), "true");
    ASSERT_EQ(reverse(in), "true");
    EXPECT_PAIR(row(shop, g), 2, 80);
    expectReportsAgree();
  }
  // A sales return: 2 bought at 120, 2 returned at their average (120), the 4 valued at 100 in all.
  const QString name = "镜架负值退回";
  const qint64 g = freshGoods(name, 60);
  ASSERT_EQ(buy(shop, g, 2, 120), "true");
  const qint64 returned = salesReturn(buyer, 120, 120, {{g, -2, -120, 60}});
  ASSERT_EQ(post(returned), "true");
  EXPECT_PAIR(row(shop, g), 4, 240);
  ASSERT_EQ(revalue(shop, g, 4, 100), "true");
  const auto kept = row(shop, g);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  EXPECT_EQ(reverse(returned), QString(refusal).replace("-21.6", "-20").arg(name));
  EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
  EXPECT_PAIR(row(shop, g), kept.first, kept.second);
}

// A posting that brings a row to 0 pieces from below (where negative stock is allowed) keeps the rest
// on its line: -2 / -130 and a purchase of 2 for 80 leave 0 / 0, rkmoney 130, 成本调价收入 +50; its
// reversal puts every figure back.
TEST_F(EmptiedRowTest, APostingKeepsTheRestOnItsLineAndItsReversalPutsItBack) {
  setNegativeStock(true);
  const qint64 g = freshGoods("镜架补负");
  books.db().exec("UPDATE storegoods SET kcnumber = -2, kcmoney = -130, qckcnumber = -2, qckcmoney = -130 WHERE storeid = ? AND goodsid = ?",
                  {shop, g});
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const double income = subject("成本调价收入"), stock = subject("库存商品");
  const qint64 doc = inStore("进货单", shop, g, 2, 80);
  ASSERT_EQ(post(doc), "true");
  EXPECT_PAIR(row(shop, g), 0, 0);
  EXPECT_NEAR(line(doc, "rkmoney"), 130, 1e-9);
  EXPECT_NEAR(subject("库存商品") - stock, 130, 1e-9);
  EXPECT_NEAR(subject("成本调价收入") - income, 50, 1e-9);
  expectReportsAgree();
  ASSERT_EQ(reverse(doc), "true");
  expectRestored(before, doc);
  EXPECT_PAIR(row(shop, g), -2, -130);
  EXPECT_EQ(sweepRecords("进货单"), 0);
}

// Finding: where negative stock is not allowed, a purchase into a row an earlier version left at -2 /
// -130 is refused for the value it would leave (2 at 40: -50; 3 at 40: 1 piece at -10) and sent to a
// 商品调价单, which was refused both ways. Followed literally: a 商品调价单 of the row's -2 pieces raising
// its value to -80 (成本调价收入 +50; its reversal puts -130 back), then the purchase goes in.
TEST_F(EmptiedRowTest, APurchaseIntoARowLeftBelowZeroFollowsItsMessage) {
  struct Case {
    const char* what;
    bool strict;
    double number, je, refusedAt, pieces, value;
  };
  const Case cases[] = {{"demo, to 0", false, 2, 80, -50, 0, 0},
                        {"demo, above 0", false, 3, 120, -10, 1, 40},
                        {"strict, to 0", true, 2, 80, -50, 0, 0}};
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    setNegativeStock(false);
    books.setting("其它配置", "不允许成本单价为负数", k.strict ? "true" : "false");
    const QString name = QString("镜架缺货%1").arg(++n);
    const qint64 g = freshGoods(name);
    books.db().exec("UPDATE storegoods SET kcnumber = -2, kcmoney = -130, qckcnumber = -2, qckcmoney = -130 WHERE storeid = ? AND goodsid = ?",
                    {shop, g});
    const qint64 purchase = inStore("进货单", shop, g, k.number, k.je);
    const ledger::Snapshot opening = ledger::TakeSnapshot(books.db());
    EXPECT_EQ(post(purchase), text::NegativeValue(name, "总店", k.refusedAt, "审核"));
    expectUntouched(purchase, opening);
    // The way the message names: the missing pieces' value raised by 50.
    const qint64 first = inStore("商品调价单", shop, g, -2, -80);
    ASSERT_EQ(post(first), "true");
    EXPECT_PAIR(row(shop, g), -2, -80);
    ASSERT_EQ(reverse(first), "true");
    expectRestored(opening, first);
    const double income = subject("成本调价收入"), stock = subject("库存商品");
    ASSERT_EQ(revalue(shop, g, -2, -80), "true");
    EXPECT_NEAR(subject("成本调价收入") - income, 50, 1e-9);
    ASSERT_EQ(post(purchase), "true");
    EXPECT_PAIR(row(shop, g), k.pieces, k.value);
    EXPECT_NEAR(line(purchase, "rkmoney"), k.je, 1e-9);
    EXPECT_NEAR(subject("库存商品") - stock, 50 + k.je, 1e-9);
    expectReportsAgree();
    // Reversing the purchase would bring the missing pieces back below 0, which the shop does not allow.
    const ledger::Snapshot bought = ledger::TakeSnapshot(books.db());
    EXPECT_EQ(reverse(purchase), text::NegativeStock(name));
    EXPECT_TRUE(ledger::CompareRestored(books.db(), bought, 0).isEmpty());
    EXPECT_EQ(books.text("SELECT ifrollback FROM maincheck WHERE id = ?", {purchase}), "false");
  }
}

// Rows an earlier version left with money and no pieces are cleared one way each (the posting README):
// a stock row by a 商品调价单 of 0 pieces at 0; a lent row by lending 1 piece once more and taking it
// back into the same store (the take-back takes the loan row's whole amount, the store's row takes the
// rest) and a 商品调价单 that puts the store's pieces back at their value. Each books the rest on
// 成本调价收入; a borrowed row: AnEarlierGiveBackReversesAsPostedAndItsRowIsClearedByBorrowingOnceMore.
TEST_F(EmptiedRowTest, RowsLeftByEarlierVersionsAreCleared) {
  const qint64 g = freshGoods("镜架旧行");
  books.db().exec("UPDATE storegoods SET kcmoney = 40, qckcmoney = 40 WHERE storeid = ? AND goodsid = ?", {west, g});
  {
    db::Transaction t(books.db(), db::Transaction::Kind::Immediate);
    books.db().exec("INSERT INTO goodsinout (id, customerid, goodsid, jcnumber, jcmoney, qcjcnumber, qcjcmoney) VALUES (?, ?, ?, 0, -30, 0, -30)",
                    {common::NextId(books.db(), "goodsinout"), borrower, g});
    t.commit();
  }
  double income = subject("成本调价收入");
  ASSERT_EQ(revalue(west, g, 0, 0), "true");
  EXPECT_PAIR(row(west, g), 0, 0);
  EXPECT_NEAR(subject("成本调价收入") - income, -40, 1e-9);

  ASSERT_EQ(buy(shop, g, 2, 200), "true");
  ASSERT_EQ(post(inStore(kLend, shop, g, 1, 0, borrower)), "true");
  EXPECT_PAIR(lentRow(g), 1, 70);
  ASSERT_EQ(post(inStore(kLendReturn, shop, g, 1, 0, borrower)), "true");
  EXPECT_PAIR(lentRow(g), 0, 0);
  EXPECT_PAIR(row(shop, g), 2, 170);
  income = subject("成本调价收入");
  ASSERT_EQ(revalue(shop, g, 2, 200), "true");
  EXPECT_PAIR(row(shop, g), 2, 200);
  EXPECT_NEAR(subject("成本调价收入") - income, 30, 1e-9);
  EXPECT_NEAR(subject("借出商品"), books.real("SELECT total(jcmoney - qcjcmoney) FROM goodsinout"), 1e-9);
}

// Finding: a loan reversal left a pair worth less than nothing where negative cost is allowed. Buy 2
// at 40 into 东门 and 1 at 300 into 西街, borrow (or lend) 2 from 东门 and 1 from 西街 (3 / 380), give
// back (take back) 1 (2 / 253.33): reversing 西街's borrowing would leave 1 piece at -46.67. On every
// shop it is refused with nothing changed, and the message's way works: the give-back reversed first,
// the borrowing reverses and the pair is 2 / 80.
TEST_F(EmptiedRowTest, ALoanPairLeftWorthLessThanNothingIsRefusedOnEveryShop) {
  struct Shop {
    const char* what;
    bool negativeStock, negativeCost;
  };
  const Shop shops[] = {{"loose", true, true}, {"demo", false, true}, {"strict", false, false}};
  int n = 0;
  for (const Shop& k : shops)
    for (const bool borrowed : {true, false}) {
      SCOPED_TRACE(std::string(k.what) + (borrowed ? " borrowed" : " lent"));
      setNegativeStock(k.negativeStock);
      books.setting("其它配置", "不允许成本单价为负数", k.negativeCost ? "false" : "true");
      const QString name = QString("镜架负值%1").arg(++n);
      const qint64 g = freshGoods(name);
      const qint64 partner = customer(name + "客商", borrowed ? "/供货商" : "/批发客户");
      ASSERT_EQ(buy(shop, g, 2, 80), "true");
      ASSERT_EQ(buy(west, g, 1, 300), "true");
      const QString loanType = borrowed ? kBorrow : kLend;
      ASSERT_EQ(post(inStore(loanType, shop, g, 2, 0, partner)), "true");
      const qint64 fromWest = inStore(loanType, west, g, 1, 0, partner);
      ASSERT_EQ(post(fromWest), "true");
      const qint64 back = inStore(borrowed ? kBorrowReturn : kLendReturn, shop, g, 1, 0, partner);
      ASSERT_EQ(post(back), "true");
      const auto pairNow = [&] { return borrowed ? std::pair{loanOfPair(partner, g, "jjnumber"), loanOfPair(partner, g, "jjmoney")}
                                                 : std::pair{loanOfPair(partner, g, "jcnumber"), loanOfPair(partner, g, "jcmoney")}; };
      EXPECT_PAIR(pairNow(), 2, 380.0 * 2 / 3);
      const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
      const QString reply = reverse(fromWest);
      EXPECT_EQ(reply, text::LoanPairBelowNothing(name + "客商", name, borrowed, 1, 380.0 * 2 / 3 - 300, true));
      EXPECT_TRUE(reply.contains("-46.66")) << reply.toStdString();
      EXPECT_TRUE(ledger::CompareRestored(books.db(), before, 0).isEmpty());
      // As the message says: the give-back (take-back) first, then the borrowing (lending).
      ASSERT_EQ(reverse(back), "true");
      ASSERT_EQ(reverse(fromWest), "true");
      EXPECT_PAIR(pairNow(), 2, 80);
      expectReportsAgree();
    }
}

// The one posting that could leave a pair worth less than nothing: where negative cost is allowed, the
// last piece of a stock row worth -20 lent carries the row's rest, 1 piece at -20. Refused naming the
// stock row's adjustment; after the 商品调价单 it names (1 piece to 30) the lending posts at 30.
TEST_F(EmptiedRowTest, ALendingOfAStockRowWorthLessThanNothingIsRefusedAndTheAdjustmentItNamesWorks) {
  for (const bool negativeStock : {true, false}) {
    SCOPED_TRACE(negativeStock ? "loose" : "demo");
    setNegativeStock(negativeStock);
    books.setting("其它配置", "不允许成本单价为负数", "false");
    const QString name = negativeStock ? "镜架负值借出甲" : "镜架负值借出乙";
    const qint64 g = freshGoods(name);
    books.db().exec("UPDATE storegoods SET kcnumber = 1, kcmoney = -20, qckcnumber = 1, qckcmoney = -20 WHERE storeid = ? AND goodsid = ?",
                    {shop, g});
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const qint64 lending = inStore(kLend, shop, g, 1, 0, borrower);
    EXPECT_EQ(post(lending), text::LoanPairBelowNothing("批发甲", name, false, 1, -20, false));
    expectUntouched(lending, before);
    ASSERT_EQ(revalue(shop, g, 1, 30), "true");
    ASSERT_EQ(post(lending), "true");
    EXPECT_PAIR(lentRow(g), 1, 30);
    EXPECT_PAIR(row(shop, g), 0, 0);
  }
}

// A partner's goods are one holding however many rows hold them: the opening window adds a row per
// entry, and every give-back, take-back and conversion takes from all of them at their pooled
// average, each emptied row keeping no money. The rows are entered through the opening writer as a
// clerk's 添加 stores them.
class OneHoldingTest : public EmptiedRowTest {
 protected:
  // An opening row of lent (借出) or borrowed (借进) goods, added as the window adds it.
  qint64 openingRow(bool borrowed, qint64 partner, qint64 g, double n, double money) {
    const QString id = books.openingLoan(borrowed, partner, g, n, money);
    EXPECT_NE(id, "false");
    return id.toLongLong();
  }
  std::pair<double, double> pair(bool borrowed, qint64 g) { return borrowed ? loanRow(g) : lentRow(g); }
  // A goods with a row in each store, the shop's holding n worth v.
  qint64 goodsHeld(const QString& name, double n, double v) {
    const qint64 g = goods(name, 100);
    books.stock(shop, g, n, v);
    for (qint64 s : {lensStore, west}) books.stock(s, g, 0, 0);
    return g;
  }
};

// Opening 2 @ 100 and 2 @ 150 entered as two rows: two give-backs, take-backs or conversions of 2 each
// take 250 each (the pool's 125), the first leaves the first row at 2 / 250 and the second at 0 / 0,
// the second empties both; each reversal, last first, puts the pair back where it was.
TEST_F(OneHoldingTest, EveryTakingTakesFromAllOfThePartnersRows) {
  struct Case {
    const char* what;
    QString type;
    bool borrowed;
    double stockAfter;  // the shop's row after both, from 4 / 500 (given back) or 0 / 0 (taken back)
  };
  const Case cases[] = {{"give-back", kBorrowReturn, true, 0},
                        {"bought", kBorrowToPurchase, true, 500},
                        {"take-back", kLendReturn, false, 500},
                        {"sold", kLendToSale, false, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const bool givesStock = k.type == kBorrowReturn || k.type == kLendReturn;
    const qint64 g = goodsHeld(QString("镜架两行") + k.what, k.borrowed ? 4 : 0, k.borrowed ? 500 : 0);
    const qint64 partner = k.borrowed ? lender : borrower;
    const qint64 first = openingRow(k.borrowed, partner, g, 2, 200);
    const qint64 second = openingRow(k.borrowed, partner, g, 2, 300);
    ASSERT_EQ(books.count("SELECT COUNT(*) FROM goodsinout WHERE customerid = ? AND goodsid = ?", {partner, g}), 2);
    const char* number = k.borrowed ? "jjnumber" : "jcnumber";
    const char* money = k.borrowed ? "jjmoney" : "jcmoney";
    auto rowOf = [&](qint64 id) {
      return std::pair{books.real(QString("SELECT %1 FROM goodsinout WHERE id = ?").arg(number), {id}),
                       books.real(QString("SELECT %1 FROM goodsinout WHERE id = ?").arg(money), {id})};
    };
    const QString loanSubject = k.borrowed ? "借进商品" : "借出商品";
    std::vector<std::pair<qint64, ledger::Snapshot>> posted;
    for (int n = 1; n <= 2; ++n) {
      const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
      const double loanBefore = subject(loanSubject), stockBefore = subject("库存商品");
      const bool settlement = !givesStock;
      const qint64 id = settlement ? settle(k.type, partner, 300, 300, {{g, 2, 300}}) : inStore(k.type, shop, g, 2, 0, partner);
      ASSERT_EQ(post(id), "true") << n;
      EXPECT_NEAR(line(id, "jsmoney"), 250, 1e-9);
      EXPECT_PAIR(pair(k.borrowed, g), 4 - 2 * n, 500 - 250 * n);
      EXPECT_PAIR(rowOf(first), 4 - 2 * n, 500 - 250 * n);
      EXPECT_PAIR(rowOf(second), 0, 0);
      EXPECT_NEAR(subject(loanSubject) - loanBefore, -250, 1e-9);
      EXPECT_NEAR(subject("库存商品") - stockBefore, givesStock ? (k.borrowed ? -250 : 250) : 0, 1e-9);
      if (k.type == kLendToSale) {
        EXPECT_NEAR(line(id, "ml"), 50, 1e-9);
      }
      if (k.type == kBorrowToPurchase) {
        EXPECT_NEAR(books.real("SELECT ljmoney FROM subject WHERE name = '借转进货结算与成本差'"), -50 * n, 1e-9);
      }
      posted.emplace_back(id, before);
    }
    if (givesStock) {
      EXPECT_PAIR(row(shop, g), k.borrowed ? 0 : 4, k.stockAfter);
    }
    // Nothing is left: a further piece is refused with what the rows hold together.
    const qint64 more = givesStock ? inStore(k.type, shop, g, 1, 0, partner) : settle(k.type, partner, 10, 10, {{g, 1, 10}});
    const QString ending = k.type == kBorrowReturn ? "还出数量大于借进数量。" : k.type == kLendReturn ? "还回数量大于借出数量。"
                           : k.borrowed                   ? "结算数量大于借进数量。"
                                                          : "结算数量大于借出数量。";
    EXPECT_EQ(post(more), quantityMessage(books.text("SELECT name FROM customer WHERE id = ?", {partner}), QString("镜架两行") + k.what, 0, ending));
    expectReportsAgree();
    for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
      ASSERT_EQ(reverse(it->first), "true");
      expectRestored(it->second, it->first);
    }
    EXPECT_PAIR(pair(k.borrowed, g), 4, 500);
    expectReportsAgree();
  }
}

// The rows together decide: 3 borrowed on two rows (2 and 1) cannot give back 4, and the message
// names the 3 they hold; 3 go back at once.
TEST_F(OneHoldingTest, OnlyTheRowsTogetherHoldingTooFewAreRefused) {
  const qint64 g = goodsHeld("镜架合计", 5, 500);
  openingRow(true, lender, g, 2, 200);
  openingRow(true, lender, g, 1, 90);
  const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
  const qint64 four = inStore(kBorrowReturn, shop, g, 4, 0, lender);
  EXPECT_EQ(post(four), quantityMessage("供货商甲", "镜架合计", 3, "还出数量大于借进数量。"));
  expectUntouched(four, before);
  const qint64 three = inStore(kBorrowReturn, shop, g, 3, 0, lender);
  ASSERT_EQ(post(three), "true");
  EXPECT_NEAR(line(three, "jsmoney"), 290, 1e-9);
  EXPECT_PAIR(loanRow(g), 0, 0);
  EXPECT_PAIR(row(shop, g), 2, 200);
  // 成本调价收入 takes the difference between what the store gave (300) and what was borrowed (290).
  EXPECT_NEAR(subject("成本调价收入"), -10, 1e-9);
  expectReportsAgree();
}

// Posted 4 / 468 (2 into 东门 at 134, 2 into 西街 at 100) and an opening row of 1 / 150 added after:
// 2 go back from 西街 at the pool's 123.6, reversing 东门's borrowing leaves 1 / 102.8, and the last
// piece goes back, the pair at 0 / 0. Lent alike: 4 / 460 and 1 / 150, 2 come back into 西街 at 122,
// the last piece at 106 after 东门's lending is reversed. The year-end carries nothing.
TEST_F(OneHoldingTest, AnOpeningRowAddedAfterPostingsGoesBackWithTheRest) {
  for (const bool borrowed : {true, false}) {
    SCOPED_TRACE(borrowed ? "borrowed" : "lent");
    const qint64 g = freshGoods(borrowed ? "镜架后加借进" : "镜架后加借出");
    const qint64 partner = borrowed ? lender : borrower;
    const qint64 east = loanedFromTwoStores(borrowed, g);
    openingRow(borrowed, partner, g, 1, 150);
    EXPECT_PAIR(pair(borrowed, g), 5, borrowed ? 618 : 610);
    const qint64 two = borrowed ? inStore(kBorrowReturn, west, g, 2) : inStore(kLendReturn, west, g, 2, 0, borrower);
    ASSERT_EQ(post(two), "true");
    EXPECT_NEAR(line(two, "jsmoney"), borrowed ? 247.2 : 244, 1e-9);
    EXPECT_PAIR(pair(borrowed, g), 3, borrowed ? 370.8 : 366);
    ASSERT_EQ(reverse(east), "true");
    EXPECT_PAIR(pair(borrowed, g), 1, borrowed ? 102.8 : 106);
    const qint64 last = borrowed ? inStore(kBorrowReturn, west, g, 1) : inStore(kLendReturn, west, g, 1, 0, borrower);
    ASSERT_EQ(post(last), "true");
    EXPECT_NEAR(line(last, "jsmoney"), borrowed ? 102.8 : 106, 1e-9);
    EXPECT_PAIR(pair(borrowed, g), 0, 0);
    EXPECT_NEAR(subject(borrowed ? "借进商品" : "借出商品"), 0, 1e-9);
    expectReportsAgree();
  }
  ASSERT_EQ(admin::njc(books.db()), admin::kYearClosed);
  books.openMonth("2024-01-01");
  EXPECT_EQ(books.count("SELECT COUNT(*) FROM goodsinout WHERE jjnumber = 0 AND jcnumber = 0 AND (abs(jjmoney) > 1e-9 OR abs(jcmoney) > 1e-9)"), 0);
  expectReportsAgree();
}

}  // namespace
