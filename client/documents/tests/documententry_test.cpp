// Typing a document into the entry window on a real server with the demo shop: head lookups,
// goods by code and by the picker, the line arithmetic, the money editors and the pole display.
#include "client/tests/demoshopfixture.h"
#include "client/tests/wholetext.h"

#include "client/documents/tfwcheck.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/poledisplay/poledisplay.h"
#include "platform/poledisplay/tests/pty.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

class DocumentEntryTest : public DemoShopTest {
 protected:
  void TearDown() override {
    poledisplay::reset();
    DemoShopTest::TearDown();
  }
};

TEST_F(DocumentEntryTest, RetailSaleTypedFromTheKeyboardWithTotalsChangeAndPoleDisplay) {
  testsupport::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(poledisplay::init(pty.slavePath()));
  // Goods with a retail price and discountable, without their own discount, so the line arithmetic is plain.
  accountSetExec("update goods set lszk=0, lszk1=0, ifdz='是', jfl=1");
  const QStringList g1 = serverRow("select id, number, name, lsprice from goods where lsprice>0 order by id limit 1");
  const QStringList g2 = serverRow("select id, number, name, lsprice from goods where lsprice>0 order by id limit 1 offset 1");
  const QStringList g3 = serverRow("select id, number, name, lsprice from goods where lsprice>0 order by id limit 1 offset 2");
  ASSERT_EQ(g3.size(), 4);
  const QStringList customer = serverRow("select id, number, name from customer where number<>'' order by id desc limit 1");
  ASSERT_EQ(customer.size(), 3);

  auto w = open("零售单录入");
  widgets::StringGrid* g = w->grid();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(w->QtyCol, 4);
  ASSERT_EQ(w->PriceCol, 5);
  ASSERT_EQ(w->DiscountCol, 6);
  ASSERT_EQ(w->AmountCol, 7);

  // Customer by number: Enter in the customer-number field takes the customer without a picker.
  QLineEdit* number = after(w.get(), "客户编号");
  ASSERT_NE(number, nullptr);
  number->setFocus();
  number->setText(customer[1]);
  QTest::keyClick(number, Qt::Key_Return);
  EXPECT_EQ(w->Qmcheck.text("customerid"), customer[0]);
  EXPECT_EQ(after(w.get(), "客户全名")->text(), customer[2]);

  // First goods by its code; the cursor lands on the quantity.
  g->setFocus();
  g->setCurrent(2, 1);
  g->setCell(2, 1, g1[1]);
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(g->cell(0, 1), g1[0]);
  EXPECT_EQ(g->cell(3, 1), g1[2]);
  EXPECT_EQ(num(g->cell(5, 1)), num(g1[3]));
  EXPECT_EQ(g->col(), 4);
  // Quantity 2, Enter walks to the price: the line is recalculated with discount 1.
  g->setCell(4, 1, "2");
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(g->col(), 5);
  QTest::keyClick(g, Qt::Key_Return);  // price kept
  EXPECT_EQ(g->cell(6, 1), "1");
  EXPECT_DOUBLE_EQ(num(g->cell(7, 1)), 2 * num(g1[3]));
  // Discount 0.5 typed, Enter to the amount, then amount typed: the discount follows the amount.
  g->setCell(6, 1, "0.5");
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(g->col(), 7);
  EXPECT_DOUBLE_EQ(num(g->cell(7, 1)), num(g1[3]));
  const double amount1 = 1.5 * num(g1[3]);
  g->setCell(7, 1, db::formatNumber(amount1));
  QTest::keyClick(g, Qt::Key_Return);  // to the points
  QTest::keyClick(g, Qt::Key_Return);  // past the last column: a new line, column 2
  EXPECT_EQ(g->row(), 2);
  EXPECT_EQ(g->col(), 2);
  EXPECT_EQ(g->cell(6, 1), db::formatNumber(std::trunc(amount1 / (2 * num(g1[3])) * 1000 + 1e-9) / 1000));

  // Second goods by code, quantity from the default 1.
  g->setCell(2, 2, g2[1]);
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(g->cell(0, 2), g2[0]);
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(g->cell(4, 2), "1");

  // Third goods by code on the next line.
  g->setCurrent(2, 3);
  g->setCell(1, 3, "3");
  g->setCell(2, 3, g3[1]);
  QTest::keyClick(g, Qt::Key_Return);
  EXPECT_EQ(g->cell(0, 3), g3[0]);
  g->setCurrent(4, 3);
  g->setCurrent(5, 4);  // leaving line 3 recalculates it
  EXPECT_EQ(g->cell(4, 3), "1");
  EXPECT_DOUBLE_EQ(num(g->cell(7, 3)), num(g3[3]));

  const double total = amount1 + num(g2[3]) + num(g3[3]);
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), total);
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjnumber")), 4);
  const QByteArray shown = QByteArray("\x1bs2\x1bQA") + db::formatNumber(total).toUtf8() + "\r";
  EXPECT_TRUE(pty.read(4096).endsWith(shown));

  // The deal amount takes the goods total; received 1000 gives the change, also on the display.
  QLineEdit* deal = after(w.get(), "成交金额");
  QLineEdit* received = after(w.get(), "收款");
  QLineEdit* change = after(w.get(), "找零");
  ASSERT_TRUE(deal && received && change);
  w->MoneyEditEnter(deal);
  EXPECT_DOUBLE_EQ(num(deal->text()), total);
  w->Qmcheck.setText("cjmoney", deal->text());
  received->setText("1000");
  w->Qmcheck.setText("skmoney", "1000");
  pty.drain();
  w->MoneyEditEnter(change);
  const QString changeText = db::formatNumber(1000 - num(deal->text()));
  EXPECT_EQ(change->text(), changeText);
  EXPECT_EQ(pty.read(4096), QByteArray("\x1bs4\x1bQA") + changeText.toUtf8() + "\r");
  // Received less than the deal: no negative change.
  w->Qmcheck.setText("skmoney", "1");
  w->MoneyEditEnter(change);
  EXPECT_EQ(change->text(), "0");
}

TEST_F(DocumentEntryTest, LineArithmeticCases) {
  accountSetExec("update goods set lszk=0, lszk1=0, ifdz='是', jfl=1");
  auto w = open("零售单录入");
  widgets::StringGrid* g = w->grid();
  w->LinePointRates = QStringList{"1=1"};
  w->LineDiscountable = QStringList{"1=是"};
  w->Qmcheck.setText("hykh", "K1");
  struct Case {
    const char *qty, *price, *disc, *amount;
    int left;  // the column left
    const char *wantDisc, *wantAmount, *wantPoints;
  } cases[] = {
      {"2", "50", "", "75", 7, "0.75", "75", "0.75"},      // an amount typed sets the discount
      {"1", "123.45", "1", "", 4, "1", "123.45", "1.23"},  // points cut to whole hundredths
      {"x", "10", "1", "", 4, "1", "", ""},                // a quantity that is no number counts 0
      {"2", "10", "abc", "", 4, "1", "20", "0.2"},         // a bad discount becomes 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    g->setCell(0, 1, "1");
    g->setCell(1, 1, "1");
    g->setCell(4, 1, c.qty);
    g->setCell(5, 1, c.price);
    g->setCell(6, 1, c.disc);
    g->setCell(7, 1, c.amount);
    g->setCell(8, 1, "");
    w->LastCol = c.left;
    w->LastRow = 1;
    w->RecalcGrid(g, 2, 2);
    EXPECT_EQ(g->cell(6, 1), c.wantDisc);
    EXPECT_EQ(g->cell(7, 1), c.wantAmount);
    EXPECT_EQ(g->cell(8, 1), c.wantPoints);
  }
  // No member card and no introducer: no points.
  w->Qmcheck.setText("hykh", "");
  g->setCell(8, 1, "");
  w->LastCol = 4;
  w->LastRow = 1;
  w->RecalcGrid(g, 2, 2);
  EXPECT_EQ(g->cell(8, 1), "0");
  // A total of 0 shows an empty label.
  g->clearRow(1);
  w->TotalsOfGrid(g);
  EXPECT_EQ(label(w.get(), "hjmoney"), "");
}

// Ctrl+R and Ctrl+L append the right or the left eye's sphere and cylinder from the head to the current
// cell, "：" between; an empty cylinder takes the sphere's sign, and with both empty nothing happens.
TEST_F(DocumentEntryTest, PrescriptionKeysAppendTheEyesPowersToTheCurrentCell) {
  auto w = open("零售单录入");
  w->show();
  widgets::StringGrid* g = w->grid();
  ASSERT_NE(g, nullptr);
  struct Case {
    const char *sphere, *cylinder;  // of the eye the key names
    Qt::Key key;
    const char *before, *after;
  } cases[] = {
      {"-1.00", "-0.50", Qt::Key_R, "镜片", "镜片：-1.00/-0.50"},
      {"+2.25", "", Qt::Key_R, "", "：+2.25/+0.00"},
      {"-3.00", "", Qt::Key_L, "x", "x：-3.00/-0.00"},
      {"1.00", "", Qt::Key_L, "x", "x：1.00/"},
      {"", "-0.75", Qt::Key_L, "", "：/-0.75"},
      {"", "", Qt::Key_R, "x", "x"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.after) + (k.key == Qt::Key_R ? " right" : " left"));
    const bool right = k.key == Qt::Key_R;
    // The other eye holds other powers, which must not be taken.
    w->Qmcheck.setText(right ? "ABC75" : "ABC74", k.sphere);
    w->Qmcheck.setText(right ? "ABC77" : "ABC76", k.cylinder);
    w->Qmcheck.setText(right ? "ABC74" : "ABC75", "+9.00");
    w->Qmcheck.setText(right ? "ABC76" : "ABC77", "+8.00");
    g->setFocus();
    g->setCurrent(3, 1);
    g->setCell(3, 1, k.before);
    QTest::keyClick(g, k.key, Qt::ControlModifier);
    EXPECT_EQ(g->cell(3, 1), k.after);
    // A key with another modifier as well is not a prescription key.
    QTest::keyClick(g, k.key, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(g->cell(3, 1), k.after);
  }

  // With the cell editor open the powers follow what has been typed so far, and stay when the cell is left.
  w->Qmcheck.setText("ABC75", "-1.25");
  w->Qmcheck.setText("ABC77", "-0.25");
  g->setCell(3, 1, "");
  g->setCurrent(3, 1);
  ASSERT_TRUE(g->columnEditable(3));
  g->edit(g->currentIndex());
  auto* editor = g->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->insert("远用");  // typed, not yet committed to the cell
  QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
  EXPECT_EQ(editor->text(), "远用：-1.25/-0.25");
  g->setCurrent(4, 1);
  EXPECT_EQ(g->cell(3, 1), "远用：-1.25/-0.25");
}

// In scanner mode a code scanned again raises the quantity of its first line and leaves the cursor on
// an empty line for the next scan; the totals count every scan once.
TEST_F(DocumentEntryTest, ScannerModeMergesARepeatedCodeIntoItsFirstLine) {
  {
    db::Connection set(QDir(dataDir).filePath("darevar.gdb"));
    set.exec("update goods set lszk=0, lszk1=0, ifdz='是', jfl=1");
  }
  const QStringList g1 = serverRow("select id, number, lsprice from goods where lsprice>0 order by id limit 1");
  const QStringList g2 = serverRow("select id, number, lsprice from goods where lsprice>0 order by id limit 1 offset 1");
  ASSERT_EQ(g2.size(), 3);
  auto w = open("零售单录入");
  w->ScannerMode = true;
  widgets::StringGrid* g = w->grid();
  g->setFocus();
  g->setCurrent(2, 1);
  auto scan = [&](const QString& code) {
    g->setCell(2, g->row(), code);
    QTest::keyClick(g, Qt::Key_Return);
  };
  scan(g1[1]);
  EXPECT_EQ(g->row(), 2);
  EXPECT_EQ(g->col(), 2);
  scan(g2[1]);
  EXPECT_EQ(g->row(), 3);
  scan(g1[1]);
  scan(g1[1]);
  // Line 1 holds the first goods three times, line 2 the second; line 3 is empty but for its number.
  EXPECT_EQ(g->cell(0, 1), g1[0]);
  EXPECT_EQ(g->cell(w->QtyCol, 1), "3");
  EXPECT_DOUBLE_EQ(num(g->cell(w->AmountCol, 1)), 3 * num(g1[2]));
  EXPECT_EQ(g->cell(0, 2), g2[0]);
  EXPECT_EQ(g->cell(w->QtyCol, 2), "1");
  EXPECT_EQ(g->cell(0, 3), "");
  EXPECT_EQ(g->cell(2, 3), "");
  EXPECT_EQ(g->cell(w->QtyCol, 3), "");
  EXPECT_EQ(g->cell(1, 3), "3");
  EXPECT_EQ(g->row(), 3);
  EXPECT_EQ(g->col(), 2);
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjnumber")), 4);
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), 3 * num(g1[2]) + num(g2[2]));

  // Without scanner mode the same code takes a line of its own.
  w->ScannerMode = false;
  scan(g1[1]);
  EXPECT_EQ(g->cell(0, 3), g1[0]);
  EXPECT_EQ(g->cell(w->QtyCol, 1), "3");
}

TEST_F(DocumentEntryTest, MoneyEditorsCutToTwoDecimalsAndShowTheDealAmount) {
  testsupport::PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  ASSERT_TRUE(poledisplay::init(pty.slavePath()));
  auto w = open("零售单录入");
  w->TwoDecimals = true;
  QLineEdit* deal = after(w.get(), "成交金额");
  ASSERT_NE(deal, nullptr);
  const struct {
    const char *typed, *shown;
  } cases[] = {{"12", "12.00"}, {"12.5", "12.50"}, {"12.567", "12.56"}, {"1.2.3", "1.2.3"}};
  for (const auto& c : cases) {
    pty.drain();
    deal->setText(c.typed);
    w->MoneyEditExit(deal);
    EXPECT_EQ(deal->text(), c.shown);
    const QByteArray shown = db::parseNumber(c.shown) ? QByteArray(c.shown) : QByteArray("0");
    EXPECT_EQ(pty.read(64), QByteArray("\x1bs2\x1bQA") + shown + "\r");
  }
  pty.drain();
  deal->clear();
  w->MoneyEditExit(deal);
  EXPECT_EQ(pty.drain(), QByteArray());
  QLineEdit* received = after(w.get(), "收款");
  received->setText("100");
  w->MoneyEditExit(received);
  EXPECT_EQ(pty.read(2), QByteArray("\x02\x4d"));
}

// Sums of cent amounts carry binary residues (3 x 10.10 is 30.299999999999997); the window shows
// and cuts numbers of at most 15 significant digits, so two decimals keep the cent.
TEST_F(DocumentEntryTest, TwoDecimalsKeepTheCentOfBinarySums) {
  auto w = open("进货单录入");
  w->TwoDecimals = true;
  widgets::StringGrid* g = w->grid();
  ASSERT_GT(w->AmountCol, 0);
  auto typeLine = [&](int row, const char* qty, const char* price) {
    g->setCell(0, row, "1");
    g->setCell(1, row, QString::number(row));
    g->setCell(w->QtyCol, row, qty);
    g->setCell(w->PriceCol, row, price);
    g->setCell(w->AmountCol, row, "");
    w->LastCol = w->PriceCol;
    w->LastRow = row;
    w->RecalcGrid(g, 2, row);
  };
  typeLine(1, "3", "10.10");
  EXPECT_EQ(g->cell(w->AmountCol, 1), "30.30");
  EXPECT_EQ(label(w.get(), "hjmoney"), "30.30");

  typeLine(1, "1", "10.10");
  typeLine(2, "1", "20.20");
  EXPECT_EQ(g->cell(w->AmountCol, 2), "20.20");
  EXPECT_EQ(label(w.get(), "hjmoney"), "30.30");
  QLineEdit* deal = after(w.get(), "成交金额");
  ASSERT_NE(deal, nullptr);
  w->MoneyEditEnter(deal);
  EXPECT_EQ(deal->text(), "30.30");
  EXPECT_EQ(db::parseNumber(w->money().amountToStore("cjmoney")), 30.3);
}

}  // namespace

namespace {

// Keys typed where the clerk types them: into the grid's open cell editor and the head editors of a
// shown window. One Enter moves one column on the committed text; the cashier's "+" goes on to 收款.
TEST_F(DocumentEntryTest, KeysTypedIntoTheOpenEditorsOfTheShownWindow) {
  accountSetExec("update goods set lszk=0, lszk1=0, ifdz='是', jfl=1");
  const QStringList goods = serverRow("select id, number, name, lsprice from goods where lsprice>0 and number<>'' order by id limit 1");
  ASSERT_EQ(goods.size(), 4);
  const QStringList customer = serverRow("select id, number, name from customer where number<>'' order by id desc limit 1");
  ASSERT_EQ(customer.size(), 3);

  auto shown = [](bool cashier) {
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = "零售单录入";
    w->DoType = "添加";
    w->CashierMode = cashier;
    w->FormShow();
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
  };

  struct Case {
    const char* name;
    bool cashier;
    std::function<void(TFwcheck*)> walk;
  } cases[] = {
      {"a goods code and Enter fill the line without a picker; the cursor is on 数量", false,
       [&](TFwcheck* w) {
         widgets::StringGrid* g = w->grid();
         typeInCell(g, 2, 1, goods[1], Qt::Key_Return);
         EXPECT_EQ(g->cell(0, 1), goods[0]);
         EXPECT_EQ(g->cell(3, 1), goods[2]);
         EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
         EXPECT_EQ(g->col(), w->QtyCol);
       }},
      {"Enter in 数量 moves to 价格, the next one to 折扣", false,
       [&](TFwcheck* w) {
         widgets::StringGrid* g = w->grid();
         typeInCell(g, 2, 1, goods[1], Qt::Key_Return);
         typeInCell(g, w->QtyCol, 1, "2", Qt::Key_Return);
         EXPECT_EQ(g->col(), w->PriceCol);
         EXPECT_EQ(g->cell(w->QtyCol, 1), "2");
         typeInCell(g, w->PriceCol, 1, g->cell(w->PriceCol, 1), Qt::Key_Return);
         EXPECT_EQ(g->col(), w->DiscountCol);
         EXPECT_DOUBLE_EQ(num(g->cell(w->AmountCol, 1)), 2 * num(goods[3]));
       }},
      {"Tab into 客户编号 selects the previewed number; the typed one replaces it and Enter takes it", false,
       [&](TFwcheck* w) {
         QLineEdit* number = after(w, "客户编号");
         ASSERT_NE(number, nullptr);
         QWidget* before = number->previousInFocusChain();
         before->setFocus(Qt::TabFocusReason);
         QTest::keyClick(before, Qt::Key_Tab);
         ASSERT_EQ(QApplication::focusWidget(), number);
         QTest::keyClicks(number, customer[1]);
         QTest::keyClick(number, Qt::Key_Return);
         EXPECT_EQ(w->Qmcheck.text("customerid"), customer[0]);
         EXPECT_EQ(after(w, "客户全名")->text(), customer[2]);
       }},
      {"the cashier's keypad + in a cell editor fills 成交金额 and selects 收款", true,
       [&](TFwcheck* w) {
         widgets::StringGrid* g = w->grid();
         typeInCell(g, 2, 1, goods[1], Qt::Key_Return);
         g->setCurrent(w->QtyCol, 1);
         g->edit(g->currentIndex());
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::KeypadModifier);
         QLineEdit* received = after(w, "收款");
         ASSERT_NE(received, nullptr);
         EXPECT_EQ(QApplication::focusWidget(), received);
         EXPECT_EQ(received->selectedText(), received->text());
         EXPECT_DOUBLE_EQ(num(after(w, "成交金额")->text()), num(label(w, "hjmoney")));
         EXPECT_GT(num(label(w, "hjmoney")), 0);
       }},
      {"Alt+A from the open cell editor asks to post; No leaves the document unposted and the window open", false,
       [&](TFwcheck* w) {
         widgets::StringGrid* g = w->grid();
         typeInCell(g, 2, 1, goods[1], Qt::Key_Return);
         const int posted = serverRow("select count(*) from maincheck where ifcheck='true'").value(0).toInt();
         messages->clear();
         messages->answer({false});
         g->edit(g->currentIndex());
         pressAlt(Qt::Key_A, [&] { return !messages->texts().isEmpty(); });
         EXPECT_EQ(messages->texts(), QStringList{"请再次确认是否让此单据过帐？"});
         EXPECT_EQ(serverRow("select count(*) from maincheck where ifcheck='true'").value(0).toInt(), posted);
         EXPECT_TRUE(w->isVisible());
       }},
      {"Alt+S from the open cell editor stores the draft with its line and closes the window", false,
       [&](TFwcheck* w) {
         widgets::StringGrid* g = w->grid();
         typeInCell(g, 2, 1, goods[1], Qt::Key_Return);
         const QString last = serverRow("select max(id) from maincheck").value(0);
         w->Qmcheck.setText("chstoreid", serverRow("select min(id) from store").value(0));  // 出货仓库
         messages->clear();
         g->edit(g->currentIndex());
         pressAlt(Qt::Key_S, [&] { return !w->isVisible() || !messages->texts().isEmpty(); });
         EXPECT_FALSE(w->isVisible()) << messages->texts().join(" / ").toStdString();
         const QStringList draft = serverRow("select m.djtype, m.ifcheck, d.goodsid from maincheck m join detailcheck d on d.checkid=m.id "
                                             "where m.id>? order by m.id desc limit 1", {last.toLongLong()});
         EXPECT_EQ(draft, (QStringList{"零售单", "false", goods[0]}));
       }},
      {"Alt+Q from the open cell editor leaves without storing", false,
       [&](TFwcheck* w) {
         widgets::StringGrid* g = w->grid();
         typeInCell(g, 2, 1, goods[1], Qt::Key_Return);
         const QString documents = serverRow("select count(*) from maincheck").value(0);
         g->edit(g->currentIndex());
         pressAlt(Qt::Key_Q, [&] { return !w->isVisible(); });
         EXPECT_FALSE(w->isVisible());
         EXPECT_EQ(serverRow("select count(*) from maincheck").value(0), documents);
       }},
      {"the cashier's =+ key does the same from a head editor", true,
       [&](TFwcheck* w) {
         QLineEdit* number = after(w, "客户编号");
         number->setFocus();
         QTest::keyClick(number, Qt::Key_Equal);
         EXPECT_EQ(QApplication::focusWidget(), after(w, "收款"));
         EXPECT_FALSE(number->text().contains('='));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = shown(c.cashier);
    c.walk(w.get());
  }
}

}  // namespace

namespace {

TEST_F(DocumentEntryTest, HeadDateEditsShowAWholeDate) {
  for (const char* kind : {"零售单录入", "进货单录入"}) {
    SCOPED_TRACE(kind);
    auto w = open(kind);
    w->show();
    const QList<QLineEdit*> dates = dateEdits(w.get());
    EXPECT_FALSE(dates.isEmpty());
    for (QLineEdit* e : dates) {
      e->setText("2024-12-31");
      EXPECT_TRUE(showsWholeText(e)) << e->width();
    }
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      w->grab().save(QDir(dir).filePath(QString(kind) + ".png"));
  }
}

}  // namespace
