// The loss, the gifts, the surplus, the cost price adjustment and the processing note in the entry
// window on the demo shop: their layouts open with their defaults; a loss and a cost adjustment are
// typed with the prices and quantities the window proposes, posted, printed and reversed; a retail
// sale's processing note posts the sale with it.
#include "client/tests/goodsdocumentsfixture.h"

#include <QAction>
#include <QMenu>

namespace {

using goodsdocs::GoodsDocumentsTest;

class AdjustmentDocumentsTest : public GoodsDocumentsTest {
 protected:
  // A test's own windows are destroyed when its body returns, which is before TearDown runs.
  // Fwcheck may still point at the sale that retailSale() made, so it is cleared before the base
  // class tears down the rest.
  void TearDown() override {
    Fwcheck = nullptr;
    GoodsDocumentsTest::TearDown();
  }
  // Returns the id at index 0 and the name at index 1, both as text. The lowest id is taken so
  // that repeated calls give the same customer. The result is dereferenced unchecked, so the shop
  // must hold at least one customer of the retail class.
  QStringList customer() {
    const db::Row c = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/零售客户%' ORDER BY id LIMIT 1");
    return {c.text("id"), c.text("name")};
  }
};

TEST_F(AdjustmentDocumentsTest, NewLayoutsOpenWithTheirDefaults) {
  documents::registerDocumentCommands();
  main->UpdateCommands();
  struct Case {
    const char* kind;
    QStringList head;  // captions above and below the grid besides number, date and agent
    QStringList grid;
  } cases[] = {
      {"报损单录入", {"出货仓库", "备注"}, {"商品编号", "商品全名", "数量", "价格", "金额"}},
      {"赠送单录入", {"出货仓库", "往来客商", "积分变化", "备注"}, {"商品编号", "商品全名", "数量"}},
      {"获赠单录入", {"入库仓库", "供货商", "备注"}, {"商品编号", "商品全名", "数量"}},
      {"报溢单录入", {"分店仓库", "备注"}, {"商品编号", "商品全名", "数量", "价格", "金额"}},
      {"商品调价单录入", {"分店仓库", "备注"}, {"商品编号", "商品全名", "数量", "价格", "金额"}},
      {"加工检测单录入", {"配镜单号", "加工师", "检验员", "取镜日期", "取镜时间", "球镜(右)", "瞳距(左)", "总瞳距", "备注"},
       {"商品编号"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto w = openShown(c.kind);
    EXPECT_EQ(after(w.get(), "日期")->text(), "2024-03-05");
    EXPECT_EQ(after(w.get(), "经手人")->text(), "超级用户");
    EXPECT_FALSE(after(w.get(), "单据编号")->text().isEmpty());
    for (const QString& h : c.head) EXPECT_NE(after(w.get(), h), nullptr) << h.toStdString();
    // The column captions are compared as a whole list, so an extra, missing or reordered column
    // fails. The head captions above are only looked up one by one.
    EXPECT_EQ(captions(w->grid()), c.grid);
    // The processing note keeps its grid hidden.
    EXPECT_EQ(w->grid()->isVisible(), QString(c.kind) != "加工检测单录入");
    picture(w.get(), QString(c.kind) + ".png");
    w->close();
  }
  // The loss, the surplus and the cost adjustment open from the navigator; the gifts through the
  // business kind chooser.
  for (const char* button : {"OutlookBtn23", "OutlookBtn25", "OutlookBtn26"}) EXPECT_TRUE(main->commandAvailable(button)) << button;
  // Takes back the registration made at the start of the test. The checks before it are EXPECTs,
  // which do not return early, so a failed comparison still reaches this line.
  client::unregisterCommandWindow("TFwcheck");
}

TEST_F(AdjustmentDocumentsTest, LossTakesTheAverageCostPostsAndReverses) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  // Read before posting, because the proposed price and the expected cost are both worked out from
  // the stock and value as they stood then.
  const double stock0 = stock(from, 0), value0 = stockValue(from, 0);
  const double loss0 = subject("商品报损");
  auto w = openShown("报损单录入");
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  typeGoods(w.get(), 1, goods[0]);
  QTest::keyClick(w->grid(), Qt::Key_Return);
  // The proposed price is the average cost cut to two decimals, not rounded: 3 pieces worth 200
  // give 66.66, not 66.67. The store must hold some of the goods, or the division has no meaning.
  const double average = std::trunc(value0 / stock0 * 100) / 100;
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->PriceCol, 1)), average);
  w->grid()->setCell(w->QtyCol, 1, "2");
  picture(w.get(), "报损单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0 - 2);
  // Posting takes the full average, not the truncated price in the grid. With 3 pieces worth 200,
  // two cost 133.333..., while 2 * 66.66 would be 133.32 and miss the 1e-6 tolerance below.
  const double cost = 2 * value0 / stock0;
  EXPECT_NEAR(stockValue(from, 0), value0 - cost, 1e-6);
  EXPECT_NEAR(subject("商品报损") - loss0, cost, 1e-6);
  // Checked while the loss is still in the books; the comparison after the reversal covers the way
  // back.
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  expectPrinted("报损单录入", id, {numberOf(id), goods[0].name, fromName});
  reverse("报损单录入", id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
}

TEST_F(AdjustmentDocumentsTest, CostAdjustmentTakesTheStockQuantityAndRevalues) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double stock0 = stock(from, 0), value0 = stockValue(from, 0);
  auto w = openShown("商品调价单录入");
  choose(w.get(), "分店仓库", "jhstoreid", from, fromName);
  typeGoods(w.get(), 1, goods[0]);
  // The quantity is already filled in once the goods are typed, before Return is pressed, and is
  // the store's whole stock: the adjustment revalues what is there and moves nothing.
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->QtyCol, 1)), stock0);
  QTest::keyClick(w->grid(), Qt::Key_Return);
  // The price is written to this column next, and the second Return then leaves it, after which
  // the amount is expected to be multiplied out.
  ASSERT_EQ(w->grid()->col(), w->PriceCol);
  w->grid()->setCell(w->PriceCol, 1, "12.5");
  QTest::keyClick(w->grid(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->AmountCol, 1)), stock0 * 12.5);
  picture(w.get(), "商品调价单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  EXPECT_DOUBLE_EQ(stock(from, 0), stock0);
  EXPECT_NEAR(stockValue(from, 0), stock0 * 12.5, 1e-6);
  // With 10 pieces worth 100, the new price makes them worth 125 and the subject shows 25. Unlike
  // the loss test, no earlier balance is subtracted, so this subject has to start at zero.
  EXPECT_NEAR(subject("成本调价收入"), stock0 * 12.5 - value0, 1e-6);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  expectPrinted("商品调价单录入", id, {numberOf(id), goods[0].name});
  reverse("商品调价单录入", id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
}

TEST_F(AdjustmentDocumentsTest, GiftsAndSurplusPostPrintAndReverse) {
  const QStringList member = customer();
  struct Case {
    const char* kind;
    const char* store;
    const char* storeColumn;
    const char* partner;  // caption of the partner, none for the surplus
    double direction;     // -1 out of the store, +1 in
  } cases[] = {
      {"赠送单录入", "出货仓库", "chstoreid", "往来客商", -1},
      {"获赠单录入", "入库仓库", "jhstoreid", "供货商", 1},
      {"报溢单录入", "分店仓库", "jhstoreid", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Taken anew for each kind, so a difference left by one document is reported under that kind's
    // trace and not carried into the next.
    const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
    const double stock0 = stock(from, 1);
    auto w = openShown(c.kind);
    choose(w.get(), c.store, c.storeColumn, from, fromName);
    if (c.partner) {
      // The caption is wrapped in a QString to compare its text; two plain char pointers would
      // compare addresses. Both lists hold the id first and the name second.
      const QStringList partner = QString(c.partner) == "供货商" ? supplier : member;
      choose(w.get(), c.partner, "customerid", partner[0].toLongLong(), partner[1]);
    }
    typeLine(w.get(), 1, goods[1], "3");
    const qint64 id = post(w.get());
    ASSERT_GT(id, 0) << messages->texts().join("|").toStdString();
    // With 10 in stock, the gift given leaves 7, while the gift received and the surplus leave 13.
    EXPECT_DOUBLE_EQ(stock(from, 1), stock0 + 3 * c.direction);
    EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
    expectPrinted(c.kind, id, {numberOf(id), goods[1].name, fromName});
    reverse(c.kind, id);
    EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
  }
}

// The helpers work as a pair: retailSale() leaves an unsaved sale on screen, and postNote() queues
// the answer to the note. The answer has to be queued before N5 is triggered, since the note opens
// and is dealt with inside that call.
class ProcessingNoteTest : public AdjustmentDocumentsTest {
 protected:
  // A retail sale of the goods from the first store, with a prescription; shown as the
  // main window shows it.
  std::unique_ptr<TFwcheck> retailSale(const QString& quantity) {
    auto w = std::make_unique<TFwcheck>();
    // The global only borrows the window; the returned unique_ptr owns it, so the caller must keep
    // it for as long as the sale is in use.
    Fwcheck = w.get();
    w->WriteName = "零售单录入";
    w->DoType = "添加";
    w->show();
    const QStringList member = customer();
    w->Qmcheck.setText("customerid", member[0]);
    // The head shows the taken customer's number, as a picker or a typed number leaves it.
    if (auto* number = qobject_cast<QLineEdit*>(w->builtControl("khnumber")))
      number->setText(serverRow("select number from customer where id=?", {member[0]}).value(0));
    w->Qmcheck.setValue("chstoreid", from);
    // These three values are what the note has to take over: postNote() reads them back from the
    // note as -2.00, 32 and 1.50.
    w->Qmcheck.setText("ABC75", "-2.00");
    w->Qmcheck.setText("ABC83", "32");
    w->Qmcheck.setText("radd", "1.50");
    typeGoods(w.get(), 1, goods[0]);
    w->grid()->setCell(w->QtyCol, 1, quantity);
    w->grid()->setCurrent(4, 2);
    return w;
  }
  // The processing note that opens on top: what it shows, then 审核入帐 with its confirmation.
  void postNote(TFwcheck* sale, QString* shown) {
    // The step runs after postNote() has returned. It copies the two pointers, so the sale and the
    // string must outlive the trigger that opens the note.
    script.then([=, this](QWidget* m) {
      auto* note = qobject_cast<TFwcheck*>(m);
      ASSERT_NE(note, nullptr);
      EXPECT_EQ(note->WriteName, "加工检测单录入");
      // DocId is read when the note opens, not when the step is queued. It is 0 until the sale is
      // saved, so the sale is saved before its note appears.
      EXPECT_EQ(note->Qmcheck.text("pjdid"), QString::number(sale->DocId));
      *shown = after(note, "配镜单号")->text() + "|" + note->Qmcheck.text("ABC75") + "|" + after(note, "瞳距(右)")->text() +
               "|" + after(note, "下加光")->text();
      picture(note, "加工检测单录入-preset.png");
      // Queued before the click, because the confirmation is asked while click() is still running.
      messages->answer({true});
      note->SpeedButton4->click();
    });
  }
};

TEST_F(ProcessingNoteTest, PostingTheNotePostsTheSaleAndClosesBoth) {
  auto sale = retailSale("1");
  sale->SpeedButton13->click();
  // The click returns with the menu still open, so it can be found as the active popup. It is then
  // hidden and its entry triggered directly.
  EXPECT_EQ(QApplication::activePopupWidget(), sale->PopupMenu3);
  sale->PopupMenu3->hide();
  ASSERT_TRUE(sale->N5->isEnabled());
  QString shown;
  postNote(sale.get(), &shown);
  sale->N5->trigger();
  ASSERT_TRUE(script.done()) << messages->texts().join("|").toStdString();
  const qint64 saleId = sale->DocId;
  ASSERT_GT(saleId, 0);
  EXPECT_EQ(shown, numberOf(saleId) + "|-2.00|32|1.50");
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {saleId}), "true");
  const qint64 note = db::valueInteger(books->scalar("SELECT id FROM maincheck WHERE djtype = '加工检测单' AND pjdid = ?", {saleId}));
  ASSERT_GT(note, 0);
  // The three columns are joined without a separator: "true", "-2.00" and "1.50" read as
  // "true-2.001.50".
  EXPECT_EQ(text("SELECT ifcheck || ABC75 || radd FROM maincheck WHERE id = ?", {note}), "true-2.001.50");
  EXPECT_EQ(text("SELECT description FROM maincheck WHERE id = ?", {note}),
            "对单据编号为【" + numberOf(saleId) + "】的配镜单进行加工检测。");
  EXPECT_FALSE(sale->isVisible());
  EXPECT_TRUE(sale->Changed);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  expectPrinted("加工检测单录入", note, {numberOf(saleId), "-2.00", "1.50", "超级用户"});
}

TEST_F(ProcessingNoteTest, ARefusedSaleStaysOpenInModify) {
  // More than the store holds: the sale's posting is refused after the note posted.
  auto sale = retailSale(QString::number(stock(from, 0) + 100));
  sale->show();
  QString shown;
  postNote(sale.get(), &shown);
  sale->N5->trigger();
  ASSERT_TRUE(script.done());
  const qint64 saleId = sale->DocId;
  ASSERT_GT(saleId, 0);
  EXPECT_TRUE(messages->texts().contains("本单对应的零售单审核失败，请修改后重新审核。")) << messages->texts().join("|").toStdString();
  // The refusal undoes the posting but not the save: the sale keeps its row and id, unposted. That
  // is why its mode has gone from 添加 to 修改 below.
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {saleId}), "false");
  EXPECT_TRUE(sale->isVisible());
  EXPECT_EQ(sale->DoType, "修改");
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

TEST_F(ProcessingNoteTest, WithoutTheRightNothingIsSaved) {
  auto sale = retailSale("1");
  const QString user = main->UserName;
  // The unknown user is in place only for the trigger and is put back before the checks, so a
  // failed check cannot leave it behind.
  main->UserName = "没有此人";
  messages->clear();
  sale->N5->trigger();
  main->UserName = user;
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  // No step was queued for the script, as no note is expected to open.
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(sale->DoType, "添加");
  // An id of 0 and the unchanged mode show that the right is checked before the sale is saved.
  EXPECT_EQ(sale->DocId, 0);
}

}  // namespace
