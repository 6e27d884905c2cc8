// Posting and reversal of the loan documents: goods lent and returned, borrowed and given back, and
// the settlements as a sale or a purchase; the loan ledger goodsinout beside stock and subjects.
#include "goodsfixture.h"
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
  static QString quantityMessage(const QString& partner, const QString& goods, const QString& ending) {
    return "往来客商：【" + partner + "】。" + QChar(13) + "商品全名：【" + goods + "】。" + QChar(13) + ending;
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
    double number;
    QString ending;
  };
  const Case cases[] = {
      {kLendReturn, buyer, 3, "还回数量大于借出数量。"},       {kLendReturn, stranger, 1, "还回数量大于借出数量。"},
      {kLendReturn, supplier, 1, "还回数量大于借出数量。"},    {kLendToSale, buyer, 2.5, "结算数量大于借出数量。"},
      {kLendToSale, stranger, 1, "结算数量大于借出数量。"},    {kBorrowReturn, supplier, 3, "还出数量大于借进数量。"},
      {kBorrowReturn, buyer, 1, "还出数量大于借进数量。"},     {kBorrowToPurchase, supplier, 2.01, "结算数量大于借进数量。"},
      {kBorrowToPurchase, stranger, 1, "结算数量大于借进数量。"},
  };
  for (const Case& k : cases) {
    const ledger::Snapshot before = ledger::TakeSnapshot(books.db());
    const bool settlement = k.type == kLendToSale || k.type == kBorrowToPurchase;
    const qint64 id = settlement ? settle(k.type, k.partner, 10, 0, {{frame, k.number, 10}}) : doc(k.type, k.partner, {{frame, k.number, 0}});
    const QString name = books.text("SELECT name FROM customer WHERE id = ?", {k.partner});
    EXPECT_EQ(post(id), quantityMessage(name, "镜架甲", k.ending)) << k.type.toStdString() << k.number;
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

  // Two opening rows of one pair: the checker sums them, posting uses the first by id.
  const qint64 first = books.loan(buyer, frame, 2, 20);
  const qint64 second = books.loan(buyer, frame, 3, 45);
  EXPECT_TRUE(ledger::CheckLoans(books.db()).isEmpty());
  ASSERT_EQ(post(doc(kLendReturn, buyer, {{frame, 2, 0}})), "true");
  EXPECT_DOUBLE_EQ(books.real("SELECT jcnumber FROM goodsinout WHERE id = ?", {first}), 0);
  EXPECT_DOUBLE_EQ(books.real("SELECT jcnumber FROM goodsinout WHERE id = ?", {second}), 3);
  EXPECT_EQ(post(doc(kLendReturn, buyer, {{frame, 1, 0}})), quantityMessage("批发甲", "镜架甲", "还回数量大于借出数量。"));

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
    EXPECT_EQ(reverse(loanDoc), quantityMessage(name, "镜架甲", k.ending)) << k.laterType.toStdString();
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

}  // namespace
