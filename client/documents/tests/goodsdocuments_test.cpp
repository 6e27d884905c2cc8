// The purchase return, the two transfers and the loan documents in the entry window on the demo
// shop: opened, typed, saved, posted and reversed, printed through both layouts; and a purchase paid
// in part through its account.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/documents/documentcommands.h"
#include "client/commands/commandtable.h"
#include "client/shell/navigator.h"
#include "client/widgets/stringgrid.h"
#include "common/capitals.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "platform/poledisplay/poledisplay.h"
#include "platform/poledisplay/tests/pty.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

using goodsdocs::GoodsDocumentsTest;

// Each round clicks one navigator button. The callback queued before the click reads the window
// that opens, and the values it collects are checked after the click has returned.
TEST_F(GoodsDocumentsTest, NewKindsOpenFromTheNavigatorWithTheirDefaults) {
  documents::registerDocumentCommands();
  main->UpdateCommands();
  struct Case {
    const char* button;
    const char* title;
    QStringList items;  // head items shown (the stores of the goods documents)
    // Compared as a whole list, so a missing, an extra or a moved column of the lines grid fails
    // the case.
    QStringList grid;
  } cases[] = {
      {"OutlookBtn13", "进货退货单", {"出货仓库"}, {"商品编号", "商品全名", "库存数量", "数量", "价格", "金额"}},
      {"OutlookBtn21", "同价调拨单", {"出货仓库", "入库仓库"}, {"商品编号", "商品全名", "数量"}},
      {"OutlookBtn22", "变价调拨单", {"出货仓库", "入库仓库"}, {"商品编号", "商品全名", "数量", "价格", "金额"}},
      // The money documents: head items and subject lines.
      {"OutlookBtn12", "付款单", {"往来客商", "应付款", "结算单据", "备注"}, {"科目编号", "科目全名", "金额"}},
      {"OutlookBtn27", "现金费用单", {"备注"}, {"科目编号", "科目全名", "金额"}},
      {"OutlookBtn28", "一般费用单", {"往来客商", "实付金额", "付款帐户"}, {"科目编号", "科目全名", "金额"}},
      {"OutlookBtn31", "其它收入单", {"往来客商", "实收金额", "收款帐户"}, {"科目编号", "科目全名", "金额"}},
      {"OutlookBtn32", "提现/存现/转帐单", {"付款帐户"}, {"科目编号", "科目全名", "金额"}},
  };
  // The button string does double duty: it is the command's key for commandAvailable() and the
  // object name by which the tool button is found in Panel4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(main->commandAvailable(c.button));
    // Declared outside the callback and captured by reference, because the window is closed again
    // by the time they are checked. If no window comes up they stay empty, and the title check
    // fails.
    QString title, date, agent, number;
    QStringList grid;
    // Starts true and drops to false at the first caption that has no editor beside it. For the
    // money documents the same flag covers partner, account and remark fields, not stores.
    bool storesShown = true;
    script.then([&](QWidget* w) {
      auto* e = qobject_cast<TFwcheck*>(w);
      ASSERT_NE(e, nullptr);
      title = e->windowTitle();
      date = after(e, "日期")->text();
      agent = after(e, "经手人")->text();
      number = after(e, "单据编号")->text();
      grid = captions(e->grid());
      for (const QString& s : c.items) storesShown = storesShown && after(e, s) != nullptr;
      // One title contains slashes, which a path would take for folders: 提现/存现/转帐单 becomes
      // 提现-存现-转帐单录入.png.
      picture(e, QString(c.title).replace("/", "-") + "录入.png");
      QTest::keyClick(w, Qt::Key_Escape);
    });
    auto* button = main->navigator->Panel4->findChild<QToolButton*>(c.button);
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(script.done());
    // Only the beginning is compared, because the title goes on after the operator's name.
    EXPECT_TRUE(title.startsWith(QString(c.title) + " 【操作员：超级用户")) << title.toStdString();
    EXPECT_EQ(date, "2024-03-05");
    EXPECT_EQ(agent, "超级用户");
    EXPECT_FALSE(number.isEmpty());
    EXPECT_TRUE(storesShown);
    EXPECT_EQ(grid, c.grid);
  }
  client::unregisterCommandWindow("TFwcheck");
}

// Follows one purchase return through its whole life. Stock, stock value and payable are read
// first, the posted document is checked by the differences it makes, and reversing it has to bring
// the ledger back to the snapshot.
TEST_F(GoodsDocumentsTest, PurchaseReturnTypedPostedPrintedAndReversed) {
  // Has to be taken before anything is posted, since CompareRestored() at the end measures the
  // reversed books against it.
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double stock0 = stock(from, 0), value0 = stockValue(from, 0);
  const double payable = real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]});

  auto w = openShown("进货退货单录入");
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  typeLine(w.get(), 1, goods[0], "2", "30");
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->AmountCol, 1)), 60);
  // Nothing changes hands in cash, so the full 2 x 30 = 60 has to come off what the shop owes the
  // supplier, as the payable check below expects.
  takeDeal(w.get(), "0");
  picture(w.get(), "进货退货单录入-typed.png");
  const qint64 id = post(w.get());
  // Every query further down is keyed by this id, so the test stops here when posting yields none.
  ASSERT_GT(id, 0);

  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  EXPECT_DOUBLE_EQ(real("SELECT number FROM detailcheck WHERE checkid = ?", {id}), -2);  // stored negated
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 - 2);
  // The goods leave at their average cost in the store, not at the return price of 30. With 5
  // pieces worth 100 in stock, for example, 2 pieces take 40 along and 60 remains. The division
  // can leave a rounding residue, hence the tolerance.
  EXPECT_NEAR(stockValue(from, 0), value0 - 2 * value0 / stock0, 1e-6);
  EXPECT_DOUBLE_EQ(real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]}), payable - 60);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  expectPrinted("进货退货单录入", id, {numberOf(id), goods[0].name, "60"});
  reverse("进货退货单录入", id);
  // An empty list means that no difference was found. Comparing with an empty list, instead of
  // testing for emptiness, makes a failure print the differences.
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// Two lines go from one store to the other. The quantities are checked per store and goods, the
// cost only as the sum over both stores, which a transfer at the same price must leave unchanged.
TEST_F(GoodsDocumentsTest, SamePriceTransferTypedPostedPrintedAndReversed) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double from0 = stock(from, 0), from1 = stock(from, 1), to0 = stock(to, 0), to1 = stock(to, 1);
  // Covers the first goods only, in both stores together, so that whatever cost leaves one store
  // and reaches the other cancels out.
  const double value = stockValue(from, 0) + stockValue(to, 0);

  auto w = openShown("同价调拨单录入");
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  choose(w.get(), "入库仓库", "jhstoreid", to, toName);
  // No price is passed, because this kind's grid has only the code, name and quantity columns.
  typeLine(w.get(), 1, goods[0], "3");
  typeLine(w.get(), 2, goods[1], "1");
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjnumber")), 4);
  picture(w.get(), "同价调拨单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);

  // The description names only the goods of the first line, followed by 等商品, although two lines
  // were posted.
  EXPECT_EQ(text("SELECT description FROM maincheck WHERE id = ?", {id}),
            "同价调拨【" + goods[0].name + "】等商品从【" + fromName + "】到【" + toName + "】：超级用户");
  EXPECT_DOUBLE_EQ(stock(from, 0), from0 - 3);
  EXPECT_DOUBLE_EQ(stock(from, 1), from1 - 1);
  EXPECT_DOUBLE_EQ(stock(to, 0), to0 + 3);
  EXPECT_DOUBLE_EQ(stock(to, 1), to1 + 1);
  EXPECT_NEAR(stockValue(from, 0) + stockValue(to, 0), value, 1e-6);  // the cost moves over
  // A transfer at unchanged cost touches no account, so the document must have no row in subchange
  // at all, not even one of amount zero.
  EXPECT_EQ(real("SELECT COUNT(*) FROM subchange WHERE checkid = ?", {id}), 0);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  expectPrinted("同价调拨单录入", id, {numberOf(id), goods[0].name, goods[1].name, fromName, toName});
  reverse("同价调拨单录入", id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
}

// Unlike the transfer at the same price, this one carries a price of its own: 2 x 45.5 = 91 in the
// amount column and on the print.
TEST_F(GoodsDocumentsTest, RepricedTransferPrintsThroughBothLayouts) {
  auto w = openShown("变价调拨单录入");
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  choose(w.get(), "入库仓库", "jhstoreid", to, toName);
  typeLine(w.get(), 1, goods[0], "2", "45.5");
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->AmountCol, 1)), 91);
  picture(w.get(), "变价调拨单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  // Posting also writes the transfer price back to the goods record.
  EXPECT_DOUBLE_EQ(real("SELECT dbprice FROM goods WHERE id = ?", {goods[0].id}), 45.5);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  expectPrinted("变价调拨单录入", id, {numberOf(id), goods[0].name, "91"});
}

// Four pieces at 25 make 100. Of that, 40 is paid at once from the cash account and the other 60
// is added to what the shop owes the supplier.
TEST_F(GoodsDocumentsTest, PurchasePaidInPartThroughItsAccount) {
  const qint64 cash = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));
  const double cash0 = subject("现金"), payable = real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]});
  auto w = openShown("进货单录入");
  choose(w.get(), "入库仓库", "jhstoreid", from, fromName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  choose(w.get(), "付款帐户", "subjectid", cash, "现金");
  typeLine(w.get(), 1, goods[0], "4", "25");
  takeDeal(w.get(), "40");
  picture(w.get(), "进货单录入-paid.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  // The id is read through the helper for real numbers, so the comparison is between doubles,
  // which hold ids of this size exactly.
  EXPECT_DOUBLE_EQ(real("SELECT subjectid FROM maincheck WHERE id = ?", {id}), cash);
  EXPECT_DOUBLE_EQ(subject("现金"), cash0 - 40);
  EXPECT_DOUBLE_EQ(real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]}), payable + 60);
  // The purchase price of 25 is carried over to the goods record by posting.
  EXPECT_DOUBLE_EQ(real("SELECT jhprice FROM goods WHERE id = ?", {goods[0].id}), 25);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// With two decimals on, lines of 10.10 and 20.20 total 30.30 in the window, the stored deal amount
// is 30.3 and the purchase books no discount of a binary residue.
TEST_F(GoodsDocumentsTest, TwoDecimalPurchaseOfCentAmountsBooksNoDiscount) {
  const double discount = subject("进货打折收入");
  auto w = openShown("进货单录入");
  // Set before the first line is typed, so that the amounts and the total are worked out under
  // this setting from the start.
  w->TwoDecimals = true;
  choose(w.get(), "入库仓库", "jhstoreid", from, fromName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  typeLine(w.get(), 1, goods[0], "1", "10.10");
  typeLine(w.get(), 2, goods[1], "1", "20.20");
  // Compared as text, because the trailing zero is part of what is checked: a numeric comparison
  // would also accept 30.3.
  EXPECT_EQ(label(w.get(), "hjmoney"), "30.30");
  takeDeal(w.get(), "0");
  EXPECT_EQ(after(w.get(), "成交金额")->text(), "30.30");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  // Deliberately an exact comparison. Added as doubles, 10.10 and 20.20 give 30.299999999999997,
  // one step below 30.3, and EXPECT_DOUBLE_EQ would let that pass.
  EXPECT_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {id}), 30.3);
  EXPECT_EQ(subject("进货打折收入"), discount);
  // Counts rows as well as comparing the balance, so that a booking of a tiny residue, or of zero,
  // shows up too.
  EXPECT_EQ(real("SELECT COUNT(*) FROM subchange WHERE checkid = ? AND subjectid = (SELECT id FROM subject WHERE name = "
                 "'进货打折收入')",
                 {id}),
            0);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// ---- The loan documents: goods lent to a wholesale customer and settled as a sale, goods borrowed
// from a supplier, given back and bought.

class LoanDocumentsTest : public GoodsDocumentsTest {
 protected:
  QStringList customer;  // id, name: a wholesale customer
  // The base fixture is set up first, because the queries here run on its books connection.
  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    // Takes a customer without any loan row, so the tests can expect plain quantities on loan (3,
    // then 1, then 0) instead of differences from an earlier balance.
    const db::Row c = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/批发客户%' AND NOT EXISTS (SELECT 1 FROM goodsinout l WHERE "
        "l.customerid = customer.id) ORDER BY id LIMIT 1");
    customer = {c.text("id"), c.text("name")};
    cash = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));
  }
  // The column name is put into the SQL text because a placeholder can stand only for a value. SUM
  // over no rows is NULL, which COALESCE turns into 0 for a partner who has no loans. Only the
  // first goods is counted, the one typed() enters.
  double onLoan(const QStringList& partner, const char* column) {
    return real(QString("SELECT COALESCE(SUM(%1), 0) FROM goodsinout WHERE customerid = ? AND goodsid = ?").arg(column),
                {partner[0], goods[0].id});
  }
  // A loan document of one line for the partner (往来客商 or 供货商), from or into the first store.
  std::unique_ptr<TFwcheck> typed(const QString& kind, const QString& partnerCaption, const QStringList& partner,
                                  const QString& qty, const QString& price = {}) {
    // One helper serves all the loan kinds: a store or account is chosen only where the window has
    // a field of that caption. Whichever store field is there gets the same store, so the stock of
    // that one store shows the effect of every document. The caller still has to enter the deal,
    // if there is one, and post.
    auto w = openShown(kind);
    if (after(w.get(), "出货仓库")) choose(w.get(), "出货仓库", "chstoreid", from, fromName);
    if (after(w.get(), "入库仓库")) choose(w.get(), "入库仓库", "jhstoreid", from, fromName);
    choose(w.get(), partnerCaption, "customerid", partner[0].toLongLong(), partner[1]);
    if (after(w.get(), "收款帐户")) choose(w.get(), "收款帐户", "subjectid", cash, "现金");
    if (after(w.get(), "付款帐户")) choose(w.get(), "付款帐户", "subjectid", cash, "现金");
    typeLine(w.get(), 1, goods[0], qty, price);
    return w;
  }
};

// Three pieces are lent, two of them are then sold to the borrower and one comes back, which
// leaves 3 - 2 - 1 = 0 on loan. Stock moves only when goods leave or return, so it ends at 2 below
// the start.
TEST_F(LoanDocumentsTest, LentGoodsAreSettledAsASaleToTheSameCustomer) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double stock0 = stock(from, 0), value0 = stockValue(from, 0), revenue = subject("销售收入");

  auto lend = typed("借出单录入", "往来客商", customer, "3");
  picture(lend.get(), "借出单录入-typed.png");
  const qint64 lent = post(lend.get());
  ASSERT_GT(lent, 0);
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 - 3);
  EXPECT_DOUBLE_EQ(onLoan(customer, "jcnumber"), 3);
  // The loan is valued at the store's average cost before lending, the same rate at which the
  // pieces left stock.
  EXPECT_NEAR(onLoan(customer, "jcmoney"), 3 * value0 / stock0, 1e-6);

  auto sale = typed("借转销售单录入", "往来客商", customer, "2", "50");
  EXPECT_DOUBLE_EQ(num(sale->grid()->cell(sale->AmountCol, 1)), 100);
  // The sale of 2 x 50 is paid in full, so skje below has to be the whole 100.
  takeDeal(sale.get(), "100");
  picture(sale.get(), "借转销售单录入-typed.png");
  const qint64 sold = post(sale.get());
  ASSERT_GT(sold, 0);
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {sold}), "true");
  EXPECT_DOUBLE_EQ(real("SELECT skje FROM maincheck WHERE id = ?", {sold}), 100);
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 - 3);  // no stock moves on settling
  EXPECT_DOUBLE_EQ(onLoan(customer, "jcnumber"), 1);
  EXPECT_DOUBLE_EQ(subject("销售收入"), revenue + 100);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  auto back = typed("借出还回单录入", "往来客商", customer, "1");
  const qint64 returned = post(back.get());
  ASSERT_GT(returned, 0);
  EXPECT_EQ(onLoan(customer, "jcnumber"), 0);
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 - 2);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  expectPrinted("借出单录入", lent, {numberOf(lent), goods[0].name, customer[1]});
  expectPrinted("借转销售单录入", sold, {numberOf(sold), goods[0].name, "100"});
  expectPrinted("借出还回单录入", returned, {numberOf(returned), goods[0].name});
  // Undone newest first, the opposite of the posting order, because the return and the sale both
  // draw on the loan that the first document created.
  reverse("借出还回单录入", returned);
  reverse("借转销售单录入", sold);
  reverse("借出单录入", lent);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, lent), QStringList());
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// Four pieces are borrowed, one is given back and three are bought. Stock rises by 4 and falls by
// 1, and the purchase moves none of it, since the goods are already in the store.
TEST_F(LoanDocumentsTest, BorrowedGoodsAreGivenBackAndBought) {
  const double stock0 = stock(from, 0), payable = real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]});
  // The supplier, unlike the customer chosen in SetUp(), is not picked for having no loans, so the
  // final balance is compared with this starting value: 4 - 1 - 3 = 0 on top of it.
  const double borrowed0 = onLoan(supplier, "jjnumber");
  auto borrow = typed("借进单录入", "供货商", supplier, "4");
  const qint64 borrowed = post(borrow.get());
  ASSERT_GT(borrowed, 0);
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 + 4);
  auto giveBack = typed("借进还出单录入", "供货商", supplier, "1");
  const qint64 givenBack = post(giveBack.get());
  ASSERT_GT(givenBack, 0);
  auto buy = typed("借进转进货单录入", "供货商", supplier, "3", "20");
  takeDeal(buy.get(), "20");
  picture(buy.get(), "借进转进货单录入-typed.png");
  const qint64 bought = post(buy.get());
  ASSERT_GT(bought, 0);
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 + 3);
  EXPECT_DOUBLE_EQ(onLoan(supplier, "jjnumber"), borrowed0);
  // Three pieces at 20 cost 60. With 20 paid at once, 40 is added to the payable.
  EXPECT_DOUBLE_EQ(real("SELECT yfmoney FROM customer WHERE id = ?", {supplier[0]}), payable + 40);
  EXPECT_DOUBLE_EQ(real("SELECT skje FROM maincheck WHERE id = ?", {bought}), 20);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  expectPrinted("借进单录入", borrowed, {numberOf(borrowed), goods[0].name, supplier[1]});
  expectPrinted("借进还出单录入", givenBack, {numberOf(givenBack), goods[0].name});
  expectPrinted("借进转进货单录入", bought, {numberOf(bought), goods[0].name, "60"});
}

// Posting has to be refused as a whole: the clerk gets a single message naming partner, goods and
// both quantities' conflict, and no loan row is left behind.
TEST_F(LoanDocumentsTest, ReturningGoodsNeverLentShowsPartnerAndGoodsInOneMessage) {
  auto w = typed("借出还回单录入", "往来客商", customer, "1");
  // Drops whatever was shown while the document was typed, so that the list below holds only the
  // messages of posting.
  messages->clear();
  // Agrees to the question whether to post. Without that yes, posting would end before the
  // quantity on loan is checked.
  messages->answer({true});
  w->SpeedButton4->click();
  const QChar cr(13);
  const QString expected = "往来客商：【" + customer[1] + "】。" + cr + "商品全名：【" + goods[0].name + "】。" + cr +
                           "借出数量：【0】。" + cr + "还回数量大于借出数量。";
  // The order counts: first the question, then one refusal whose parts are separated by carriage
  // returns rather than spread over several messages.
  EXPECT_EQ(messages->texts(), QStringList({"请再次确认是否让此单据过帐？", expected}));
  picture(w.get(), "借出还回单录入-refused.png");
  // Zero is the right figure because SetUp() chose a customer without loan rows.
  EXPECT_EQ(real("SELECT COUNT(*) FROM goodsinout WHERE customerid = ?", {customer[0]}), 0);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

}  // namespace

namespace {

// A retail sale as the clerk types it: the goods, maybe a deal amount, the cash received, then Tab on
// to 找零. An empty 成交金额 stands for the goods total wherever the change, the amount owing and the
// printed capitals read it; a typed one (a discount) wins.
TEST_F(GoodsDocumentsTest, RetailSaleChangeAndDebtFollowTheDealAmount) {
  // The pseudo terminal takes the place of the pole display, so the test can read back the bytes
  // sent to the device.
  testsupport::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(poledisplay::init(pty.slavePath()));
  const db::Row c = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/零售客户%' ORDER BY id LIMIT 1");
  struct Case {
    const char* name;
    double dealBelowTotal;  // typed 成交金额 = total - this; < 0: left empty
    double receivedOverDeal;
    double change, owed;
    const char* firstQty;  // the first store keeps five of each goods
  } cases[] = {
      {"paid more, no deal typed", -1, 80, 80, 0, "2"},
      {"discount typed, paid more", 120, 200, 200, 0, "2"},
      {"paid less, no deal typed", -1, -320, 0, 320, "1"},
  };
  // The totals are 2 x 1000 + 1320 = 3320 in the first two rounds and 2320 in the third. Round one
  // receives 3400 and gives 80 change; round two deals at 3200, receives 3400 and gives 200; round
  // three receives 2000 and leaves 320 owing. No sale is reversed, so the first goods uses up 2 +
  // 2 + 1 = 5 pieces, all that the store has.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Read again in each round, because all rounds post to the same customer.
    const double owedBefore = real("SELECT ysmoney FROM customer WHERE id = ?", {c.integer("id")});
    auto w = openShown("零售单录入");
    choose(w.get(), "出货仓库", "chstoreid", from, fromName);
    choose(w.get(), "客户全名", "customerid", c.integer("id"), c.text("name"));
    typeLine(w.get(), 1, goods[0], k.firstQty, "1000");
    typeLine(w.get(), 2, goods[1], "1", "1320");
    // Qt reports a focus widget only for the active window, and both the focus changes and the Tab
    // loop below depend on it.
    QApplication::setActiveWindow(w.get());
    const double total = num(label(w.get(), "hjmoney"));
    ASSERT_GT(total, 0);
    QLineEdit* deal = after(w.get(), "成交金额");
    QLineEdit* received = after(w.get(), "收款");
    QLineEdit* change = after(w.get(), "找零");
    ASSERT_TRUE(deal && received && change);
    // The amount the sale should count with: the goods total when the deal field stays empty,
    // otherwise the typed amount, for example 3320 - 120 = 3200.
    const double dealt = k.dealBelowTotal < 0 ? total : total - k.dealBelowTotal;
    if (k.dealBelowTotal >= 0) {
      deal->setFocus();  // entering it offers the goods total, selected, so typing replaces it
      QTest::keyClicks(deal, QString::number(dealt, 'f', 2));
    }
    received->setFocus();  // a mouse click on 收款
    QTest::keyClicks(received, QString::number(dealt + k.receivedOverDeal, 'f', 2));
    // Throws away what the display was sent during typing, so that the bytes read after the Tab
    // loop come from leaving the fields.
    pty.drain();
    // Tabs on as a clerk would, which makes each field handle being left. Ten steps are the limit,
    // so a tab order that never reaches 找零 fails at the check below instead of looping forever.
    for (int i = 0; i < 10 && QApplication::focusWidget() && QApplication::focusWidget() != change; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), change);
    EXPECT_DOUBLE_EQ(num(change->text()), k.change);
    const QByteArray pole = pty.drain();
    const QByteArray changeShown = QByteArray("\x1bs4\x1bQA") + db::formatReadable(k.change).toUtf8() + QByteArray("\r");
    // Looks for the change within the output instead of comparing all of it, since other fields
    // passed on the way may write to the display too.
    EXPECT_TRUE(pole.contains(changeShown)) << pole.toStdString();

    // The print, before the save, fills 成交金额大写 from the deal.
    w->PrintDirectly = true;
    // Printed while the deal field may still be empty, so the amount in capitals has to come from
    // the goods total in that case.
    w->PrintDocument(false);
    {
      // Opened after printing, which is what fills the row, and closed with its block before the
      // document is posted.
      db::Connection printset(QDir(dataDir).filePath("printset.db"), db::OpenMode::ReadOnly);
      EXPECT_EQ(db::valueText(printset.scalar("SELECT content FROM printset WHERE pname = '零售单打印' AND cfname = '成交金额大写'")),
                common::AmountToCapitals(db::formatReadable(dealt)));
    }

    const qint64 id = post(w.get());
    ASSERT_GT(id, 0);
    const db::Row head = *books->queryOne("SELECT * FROM maincheck WHERE id = ?", {id});
    // The empty deal field must not reach the books as zero: the stored deal is the goods total.
    EXPECT_DOUBLE_EQ(head.real("cjmoney"), dealt);
    EXPECT_DOUBLE_EQ(head.real("skmoney"), dealt + k.receivedOverDeal);
    EXPECT_DOUBLE_EQ(head.real("zbmoney"), k.change);
    // What was really kept is the deal less the debt: 3320, 3200 and 2000 in the three rounds. The
    // change handed back is not part of it.
    EXPECT_DOUBLE_EQ(head.real("sfmoney"), dealt - k.owed);
    EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {c.integer("id")}), owedBefore + k.owed);
    EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  }
}

}  // namespace
