// The account transfers and the accounting voucher in the entry window on the demo shop: a voucher
// typed by keys and posted, one of cents saved, an unbalanced one refused; a depreciation typed and
// posted; every kind opened with its layout and printed through both print layouts.
#include "client/tests/goodsdocumentsfixture.h"

#include "common/textformats.h"

namespace {

using goodsdocs::GoodsDocumentsTest;

// A subject line is typed like a goods line: its code and Enter.
using Subject = goodsdocs::Goods;

// Drives the entry window on the demo shop's books and checks the result on screen, in the
// database and in the printed output. Before each test the fixture stores four subjects through
// the server call writeBaseinfo and looks up the existing cash subject, and the tests then use
// these as line subjects and accounts. Documents reach the books in two ways: typed into the grid
// and saved or posted by the window, or inserted as drafts straight into the tables when only
// opening and printing matter. Balances and document counts are read before an action and compared
// after it, so the tests don't depend on what the demo shop already holds.
class AccountTransferWindowTest : public GoodsDocumentsTest {
 protected:
  // The demo shop has only the system subjects besides its banks: the shop adds the rest.
  Subject truck, prepaid, rent, rebate, cash;

  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this test the
    // lines below would go on to use books and a connection that may not be ready.
    if (HasFatalFailure()) return;
    truck = add("固定资产录入", "9101", "货车", "/资产类/固定资产合计");
    prepaid = add("待摊费用录入", "9201", "预付房租", "/资产类/待摊费用合计");
    rent = add("费用类型录入", "9301", "房租", "/费用成本类/费用合计");
    rebate = add("其它收入录入", "9401", "返利", "/收入成果类/其它收入合计");
    // Cash is looked up rather than added, and the row is used unchecked, so the books must
    // already hold a subject of exactly this name.
    cash = Subject{books->queryOne("SELECT id FROM subject WHERE name = '现金'")->integer("id"), "001", "现金"};
  }
  Subject add(const QString& wname, const QString& number, const QString& name, const QString& cls) {
    const QString id = connection()
                           .call("writeBaseinfo", {wname, "添加", "0",
                                                   common::BuildRecordText({{"number", number}, {"name", name}, {"class", cls}}),
                                                   "false"})
                           .value_or("false");
    // A refusal doesn't stop the test: the text "false" converts to 0, and the subject returned
    // then carries id 0.
    EXPECT_NE(id, "false") << wname.toStdString();
    return Subject{id.toLongLong(), number, name};
  }
  double balance(const Subject& s) { return real("SELECT ljmoney FROM subject WHERE id = ?", {s.id}); }

  // A voucher line: the subject, then the debit and the credit, each followed by Enter.
  void typeVoucherLine(TFwcheck* w, int row, const Subject& s, const QString& debit, const QString& credit) {
    // The row must be the next free one, starting at 1 below the captions. The column checks that
    // follow prove that Enter moves from subject to debit, to credit, and on to the next row, even
    // when an amount is empty.
    typeGoods(w, row, s);
    if (HasFatalFailure()) return;
    widgets::StringGrid* grid = w->grid();
    EXPECT_EQ(grid->cell(3, row), s.name);
    ASSERT_EQ(grid->col(), w->DebitCol);
    grid->setCell(w->DebitCol, row, debit);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(grid->col(), w->CreditCol);
    grid->setCell(w->CreditCol, row, credit);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(grid->row(), row + 1);
  }
  // Debits 0.10 and 0.20 against one credit, typed into a new voucher.
  std::unique_ptr<TFwcheck> centsVoucher(const QString& credit) {
    // In binary, 0.10 + 0.20 gives 0.30000000000000004, while the save compares the two totals as
    // shown text. A credit of 0.30 therefore balances only if the window rounds its totals for
    // display.
    auto w = openShown("会计凭证录入");
    typeVoucherLine(w.get(), 1, rent, "0.10", "");
    typeVoucherLine(w.get(), 2, rebate, "0.20", "");
    typeVoucherLine(w.get(), 3, cash, "", credit);
    return w;
  }
  qint64 documents() { return real("SELECT COUNT(*) FROM maincheck WHERE djtype = '会计凭证'"); }

  // A stored draft of the kind with one subject line, as the window would store it.
  qint64 draft(const QString& type, qint64 account, const Subject& s, double je, double debit = 0, double lender = 0) {
    // Head and line are committed together, and the line's checkid carries the head's id. Going
    // past the window also skips its save checks, so a voucher with a debit alone can be stored.
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "maincheck");
    books->exec("INSERT INTO maincheck (id, djtype, number, rq, subjectid, ifcheck, ifrollback, description) "
                "VALUES (?, ?, ?, '2024-03-05', ?, 'false', 'false', '')",
                {id, type, QString::number(700000 + id), account});
    books->exec("INSERT INTO detailcheck (id, checkid, subjectid, je, debit, lender) VALUES (?, ?, ?, ?, ?, ?)",
                {common::NextId(*books, "detailcheck"), id, s.id, je, debit, lender});
    t.commit();
    return id;
  }
};

TEST_F(AccountTransferWindowTest, EachKindOpensWithItsLayoutAndPrintsThroughBoth) {
  struct Case {
    const char* kind;
    const char* account;  // the head's account above the grid, or none
    QStringList grid;
  };
  const QStringList amounts{"科目编号", "科目全名", "金额"};
  const std::vector<Case> cases{
      {"固定资产折旧单录入", nullptr, amounts},       {"待摊费用发生单录入", "待摊费用科目", amounts},
      {"待摊费用摊销单录入", "待摊费用科目", amounts}, {"资金减少单录入", "付款帐户", amounts},
      {"资金增加单录入", "收款帐户", amounts},         {"收入转期初单录入", nullptr, amounts},
      {"费用转期初单录入", nullptr, amounts},          {"会计凭证录入", nullptr, {"科目编号", "科目全名", "借方", "贷方"}},
  };
  db::Connection writeset(QDir(dataDir).filePath("writeset.db"), db::OpenMode::ReadOnly);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The stored djtype is the window's kind without its last two characters, as the save itself
    // writes it.
    const QString type = QString(c.kind).remove("录入");
    EXPECT_TRUE(forms::isOpenableKind(QDir(dataDir).filePath("writeset.db"), c.kind));
    auto w = openShown(c.kind);
    EXPECT_EQ(after(w.get(), "日期")->text(), "2024-03-05");
    EXPECT_FALSE(after(w.get(), "单据编号")->text().isEmpty());
    EXPECT_NE(after(w.get(), "备注"), nullptr);
    if (c.account) { EXPECT_NE(after(w.get(), c.account), nullptr); }
    EXPECT_EQ(captions(w->grid()), c.grid);
    const bool voucher = type == "会计凭证";
    // The voucher shows a debit and a credit total in place of the single amount total, so exactly
    // one of these two checks expects a label.
    EXPECT_EQ(label(w.get(), "jfhj") != "<none>", voucher);
    EXPECT_EQ(label(w.get(), "hjmoney") != "<none>", !voucher);
    picture(w.get(), QString(c.kind).replace('/', '-') + ".png");
    w->close();

    // Prepaid kinds take the prepaid subject as head account, the two fund kinds take cash, and
    // kinds without a head account store 0.
    const qint64 account = c.account == QString("待摊费用科目") ? prepaid.id : c.account ? cash.id : 0;
    const qint64 id = voucher ? draft(type, 0, rent, 0, 12.5, 0) : draft(type, account, rent, 12.5);
    // The voucher prints its debit and credit totals; the transfers their total and its capitals.
    expectPrinted(c.kind, id, {numberOf(id), rent.name, "12.5", voucher ? "借方合计" : "壹拾贰元伍角"});
    // The closer look at the voucher's printed text needs the external pdftotext; where it isn't
    // installed, this part is skipped and the test can still pass.
    if (voucher && !QStandardPaths::findExecutable("pdftotext").isEmpty()) {
      QProcess p;
      p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
      ASSERT_TRUE(p.waitForFinished(60000));
      const QString printed = QString::fromUtf8(p.readAllStandardOutput());
      EXPECT_TRUE(printed.contains("贷方合计")) << printed.toStdString();
      EXPECT_FALSE(printed.contains("大写")) << printed.toStdString();
    }
  }
}

TEST_F(AccountTransferWindowTest, VoucherTypedByKeysPostsSavesAndRefusesAnUnbalancedOne) {
  const double rent0 = balance(rent), cash0 = balance(cash);
  {
    SCOPED_TRACE("two balanced lines, posted");
    auto w = openShown("会计凭证录入");
    typeVoucherLine(w.get(), 1, rent, "100", "");
    typeVoucherLine(w.get(), 2, cash, "", "100");
    EXPECT_EQ(label(w.get(), "jfhj"), "100");
    EXPECT_EQ(label(w.get(), "dfhj"), "100");
    picture(w.get(), "会计凭证录入-typed.png");
    const qint64 id = post(w.get());
    ASSERT_GT(id, 0);
    EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
    EXPECT_DOUBLE_EQ(balance(rent) - rent0, 100);
    // The credit of 100 lowers cash by the same amount that the debit raises rent.
    EXPECT_DOUBLE_EQ(balance(cash) - cash0, -100);
    EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  }
  {
    SCOPED_TRACE("debits 0.10 and 0.20 against a credit of 0.30, saved");
    const qint64 before = documents();
    auto w = centsVoucher("0.30");
    EXPECT_EQ(label(w.get(), "jfhj"), label(w.get(), "dfhj"));
    // Earlier messages are dropped so that the next check sees only what this save says.
    messages->clear();
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList());
    // The save button closes the window only after a successful save, so a hidden window is
    // evidence that the voucher was stored.
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(documents(), before + 1);
    // The save puts the id answered by the server into DocId, which stays readable because closing
    // doesn't destroy the window held here.
    const qint64 id = w->DocId;
    // The tolerance absorbs the binary remainder of 0.1 + 0.2 - 0.3, about 5.5e-17.
    EXPECT_NEAR(real("SELECT SUM(debit) - SUM(lender) FROM detailcheck WHERE checkid = ?", {id}), 0, 1e-9);
    EXPECT_EQ(real("SELECT COUNT(*) FROM detailcheck WHERE checkid = ?", {id}), 3);
  }
  {
    SCOPED_TRACE("the same unbalanced, refused on save");
    const qint64 before = documents();
    // Debits of 0.30 against 0.40: the balance check stops the save before any line is read or
    // sent, so the count stays the same and the window stays open.
    auto w = centsVoucher("0.40");
    messages->clear();
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList{"借方合计与贷方合计不等，请检查。"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(documents(), before);
    picture(w.get(), "会计凭证录入-unbalanced.png");
  }
}

TEST_F(AccountTransferWindowTest, DepreciationTypedAndPosted) {
  const double truck0 = balance(truck), depreciation0 = subject("固定资产折旧");
  auto w = openShown("固定资产折旧单录入");
  typeGoods(w.get(), 1, truck);
  EXPECT_EQ(w->grid()->cell(3, 1), truck.name);
  // Enter on the subject must lead straight to the amount, as this kind has no debit and credit
  // columns.
  ASSERT_EQ(w->grid()->col(), w->AmountCol);
  w->grid()->setCell(w->AmountCol, 1, "300");
  QTest::keyClick(w->grid(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), 300);
  picture(w.get(), "固定资产折旧单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  // One typed line moves two balances: the asset falls by 300 and the depreciation subject, which
  // nobody typed, rises by 300.
  EXPECT_DOUBLE_EQ(balance(truck) - truck0, -300);
  EXPECT_DOUBLE_EQ(subject("固定资产折旧") - depreciation0, 300);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

}  // namespace
