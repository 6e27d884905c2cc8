// 批量选择(&B) of the entry window on the demo shop's lenses, with the lens power grid answered by a
// scripted result: where the new lines go, what they are priced and discounted at, an order in 修改
// taking its quantities, the other kinds deleting a line, and a retail sale filled this way posted.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/dialogs/tfjpchoose.h"

#include "client/printing/layout.h"
#include "client/printing/tfprintset.h"

#include <QAction>
#include <QApplication>

namespace {

using goodsdocs::GoodsDocumentsTest;

struct Lens {
  qint64 id = 0;
  QString number, name, key;  // key: the grid's cell of its powers
  double jhprice = 0, lsprice = 0, price2 = 0;
};

class BatchChoiceTest : public GoodsDocumentsTest {
 protected:
  qint64 lensStore = 0;
  QString lensStoreName;
  QList<Lens> lenses;  // in number order, each of its own powers, three or more in stock in lensStore

  // What the picker was given when it opened.
  QString shownMode;
  QStringList shownHeader, header;
  int rowsWhenShown = 0, rowWhenShown = 0;

  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    if (HasFatalFailure()) return;
    lensStore = db::valueInteger(books->scalar(
        "SELECT s.storeid FROM storegoods s JOIN goods g ON g.id = s.goodsid WHERE g.class LIKE '/镜片%' AND s.kcnumber >= 3 "
        "AND s.kcmoney > 0 GROUP BY s.storeid ORDER BY COUNT(*) DESC, s.storeid LIMIT 1"));
    lensStoreName = text("SELECT name FROM store WHERE id = ?", {lensStore});
    QSet<QString> keys;
    for (const db::Row& r : books->query("SELECT g.* FROM goods g JOIN storegoods s ON s.goodsid = g.id WHERE s.storeid = ? AND "
                                         "g.class LIKE '/镜片%' AND s.kcnumber >= 3 AND s.kcmoney > 0 ORDER BY g.number",
                                         {lensStore})) {
      const QString key = TFjpchoose::PowerKey(r.text("qgd"), r.text("sgd"));
      if (keys.contains(key)) continue;
      keys.insert(key);
      lenses << Lens{r.integer("id"), r.text("number"), r.text("name"), key, r.real("jhprice"), r.real("lsprice"), r.real("price2")};
      if (lenses.size() == 4) break;
    }
    ASSERT_EQ(lenses.size(), 4);
    // Retail lines keep the discount they are given.
    books->exec("UPDATE goods SET ifdz = '是', jfl = 1, lszk = 0, lszk3 = 0");
  }

  // The grid's next showing answered: the goods of the lenses with the cells typed for them, or cancelled.
  void answer(const QList<std::pair<int, QString>>& cells, TFwcheck* w, const QString& pictureName = {}) {
    script.then([this, cells, w, pictureName](QWidget* shown) {
      auto* p = qobject_cast<TFjpchoose*>(shown);
      ASSERT_NE(p, nullptr) << shown->metaObject()->className();
      shownMode = p->BatchMode;
      shownHeader = p->HeaderValues;
      rowsWhenShown = w->grid()->rowCount();
      rowWhenShown = w->grid()->row();
      if (!pictureName.isEmpty()) picture(p, pictureName);
      if (cells.isEmpty()) return p->SpeedButton5Click();
      QStringList ids;
      for (const auto& [i, cell] : cells) {
        ids << QString::number(lenses[i].id);
        p->CellValues << lenses[i].key + "=" + cell;
      }
      p->ResultSet.open(connection(), 1, "select * from goods where id in (" + ids.join(',') + ") order by number");
      p->Confirmed = true;
      p->accept();
    });
  }
  void batch(TFwcheck* w, const QList<std::pair<int, QString>>& cells, const QString& pictureName = {}) {
    answer(cells, w, pictureName);
    w->SpeedButton6->click();
    EXPECT_TRUE(script.done());
  }
  // A line as the goods code and Enter left it, with its quantity.
  void typeLens(TFwcheck* w, int row, const Lens& l, const QString& qty) {
    typeGoods(w, row, goodsdocs::Goods{l.id, l.number, l.name});
    w->grid()->setCell(w->QtyCol, row, qty);
  }
  static QStringList rowOf(widgets::StringGrid* g, int row) {
    QStringList out;
    for (int c = 0; c < g->colCount(); ++c) out << g->cell(c, row);
    return out;
  }
  static QList<QStringList> rowsOf(widgets::StringGrid* g) {
    QList<QStringList> out;
    for (int r = 0; r < g->rowCount(); ++r) out << rowOf(g, r);
    return out;
  }
};

// Three lenses chosen after three typed lines go to rows 4 to 6 with the purchase price, or the price
// typed in the cell, and the selection comes back to row 4; the grid is opened as a purchase with the
// document's head.
TEST_F(BatchChoiceTest, PurchaseLinesFollowTheTypedLines) {
  auto w = openShown("进货单录入");
  EXPECT_EQ(w->SpeedButton6->text(), "批量选择(&B)");
  EXPECT_TRUE(w->SpeedButton6->isEnabled());
  choose(w.get(), "入库仓库", "jhstoreid", lensStore, lensStoreName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  for (int r = 1; r <= 3; ++r) typeLens(w.get(), r, lenses[3], "1");
  widgets::StringGrid* g = w->grid();
  const QList<QStringList> before = rowsOf(g);
  const QString deal = label(w.get(), "hjmoney");  // 成交金额 not typed shows the lines' total

  batch(w.get(), {{0, "2"}, {1, "2*35"}, {2, "1"}}, "batch-进货单录入-grid.png");
  EXPECT_EQ(shownMode, "进货");
  // The store and the supplier by their head fields, whatever the layout calls them.
  // And the supplier's phone, or else its mobile, which the head does not show.
  QStringList header{"djbh=" + after(w.get(), "单据编号")->text(), "rq=2024-03-05", "fdck=" + lensStoreName,
                     "jsr=超级用户", "ksqm=" + supplier[1], "cjje=" + deal, "sfje=", "sfzh=" + after(w.get(), "付款帐户")->text()};
  const QString phone = text("SELECT coalesce(nullif(lxphone, ''), bp) FROM customer WHERE id = ?", {supplier[0].toLongLong()});
  if (!phone.isEmpty()) header << "lxdh=" + phone;
  EXPECT_EQ(shownHeader, header);
  EXPECT_EQ(rowWhenShown, 4);

  for (int r = 1; r <= 3; ++r) EXPECT_EQ(rowOf(g, r), before[r]) << r;
  struct Line {
    int row, lens;
    QString qty;
    double price;
  } lines[] = {{4, 0, "2", lenses[0].jhprice}, {5, 1, "2", 35}, {6, 2, "1", lenses[2].jhprice}};
  for (const Line& l : lines) {
    SCOPED_TRACE(l.row);
    EXPECT_EQ(g->cell(0, l.row), QString::number(lenses[l.lens].id));
    EXPECT_EQ(g->cell(1, l.row), QString::number(l.row));
    EXPECT_EQ(g->cell(2, l.row), lenses[l.lens].number);
    EXPECT_EQ(g->cell(3, l.row), lenses[l.lens].name);
    EXPECT_EQ(g->cell(w->QtyCol, l.row), l.qty);
    EXPECT_DOUBLE_EQ(num(g->cell(w->PriceCol, l.row)), l.price);
    // The selection passed through each line, which the grid recalculated on the way.
    EXPECT_DOUBLE_EQ(num(g->cell(w->AmountCol, l.row)), num(l.qty) * l.price);
  }
  EXPECT_EQ(g->cell(0, 7), "");
  EXPECT_EQ(g->rowCount(), before.size());
  EXPECT_EQ(g->row(), 4);
  picture(w.get(), "batch-进货单录入.png");
  // Nothing is stored before the save.
  EXPECT_EQ(real("SELECT COUNT(*) FROM detailcheck WHERE goodsid = ?", {lenses[1].id}), 0);
}

// With every row taken the grid grows by a numbered row before the grid opens, cancelling keeps only
// that row, and each goods written into the last row adds one more.
TEST_F(BatchChoiceTest, AFullGridGrowsBeforeTheGridAndAfterEachGoodsInTheLastRow) {
  auto w = openShown("批发单录入");
  widgets::StringGrid* g = w->grid();
  const int rows = g->rowCount();
  for (int r = 1; r < rows; ++r) {
    g->setCell(0, r, QString::number(goods[r % 2].id));
    g->setCell(1, r, QString::number(r));
    g->setCell(2, r, goods[r % 2].number);
    g->setCell(w->QtyCol, r, "1");
  }
  const QList<QStringList> before = rowsOf(g);

  batch(w.get(), {});
  EXPECT_EQ(rowsWhenShown, rows + 1);
  EXPECT_EQ(rowWhenShown, rows);
  QList<QStringList> grown = before;
  // A new document's cursor stands on the first line's goods: leaving it for the grid completes that
  // line as leaving any line does (its discount 1).
  grown[1][w->DiscountCol] = "1";
  grown << rowOf(g, rows);
  EXPECT_EQ(rowOf(g, rows), QStringList({"", QString::number(rows)}) + QStringList(g->colCount() - 2, ""));
  EXPECT_EQ(rowsOf(g), grown);

  batch(w.get(), {{0, "1"}, {1, "3"}});
  EXPECT_EQ(rowsWhenShown, rows + 1);  // the free row of the cancelled choice is taken first
  EXPECT_EQ(shownMode, "批发");
  EXPECT_EQ(g->rowCount(), rows + 3);
  EXPECT_EQ(g->cell(0, rows), QString::number(lenses[0].id));
  EXPECT_EQ(g->cell(0, rows + 1), QString::number(lenses[1].id));
  EXPECT_EQ(g->cell(w->QtyCol, rows + 1), "3");
  EXPECT_EQ(rowOf(g, rows + 2), QStringList({"", QString::number(rows + 2)}) + QStringList(g->colCount() - 2, ""));
  EXPECT_EQ(g->row(), rows);
}

// A deleted line leaves its row free among lines in use: the first goods takes it, the next ones go
// below the last line, which stays as it was.
TEST_F(BatchChoiceTest, GoodsSkipTheLinesInUseBelowADeletedLine) {
  auto w = openShown("批发单录入");
  choose(w.get(), "出货仓库", "chstoreid", lensStore, lensStoreName);
  widgets::StringGrid* g = w->grid();
  for (int r = 1; r <= 3; ++r) typeLens(w.get(), r, lenses[3], QString::number(r));
  QApplication::setActiveWindow(w.get());
  g->setFocus();
  g->setCurrent(2, 2);
  messages->answer({true});
  w->N3->trigger();
  ASSERT_EQ(g->cell(0, 2), "");
  const QStringList third = rowOf(g, 3);

  batch(w.get(), {{0, "1"}, {1, "1"}, {2, "1"}});
  EXPECT_EQ(rowWhenShown, 2);
  EXPECT_EQ(g->cell(0, 2), QString::number(lenses[0].id));
  EXPECT_EQ(g->cell(1, 2), "2");
  EXPECT_EQ(rowOf(g, 3), third);
  EXPECT_EQ(g->cell(0, 4), QString::number(lenses[1].id));
  EXPECT_EQ(g->cell(0, 5), QString::number(lenses[2].id));
  EXPECT_EQ(g->cell(0, 6), "");
  EXPECT_EQ(g->row(), 2);
}

// A wholesale customer's tracked price and discount replace the wholesale price; goods without one
// keep it.
TEST_F(BatchChoiceTest, WholesaleLinesTakeTheCustomersTrackedPrice) {
  const db::Row c = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/批发客户%' ORDER BY id LIMIT 1");
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "其它配置", "启用客户价格跟踪", "true");
    books->exec("INSERT INTO customergoods (id, customerid, goodsid, price, zk) VALUES (?, ?, ?, 77, 0.95)",
                {common::NextId(*books, "customergoods"), c.integer("id"), lenses[1].id});
    // A customer with a mobile only: the lens grid's 联系电话 shows it, as an envelope would.
    books->exec("UPDATE customer SET lxphone = '', bp = '13912345678' WHERE id = ?", {c.integer("id")});
    t.commit();
  }
  auto w = openShown("批发单录入");
  choose(w.get(), "出货仓库", "chstoreid", lensStore, lensStoreName);
  choose(w.get(), "客户全名", "customerid", c.integer("id"), c.text("name"));
  batch(w.get(), {{0, "1"}, {1, "2"}});
  widgets::StringGrid* g = w->grid();
  EXPECT_DOUBLE_EQ(num(g->cell(w->PriceCol, 1)), lenses[0].price2);
  EXPECT_EQ(g->cell(w->DiscountCol, 1), "1");
  EXPECT_DOUBLE_EQ(num(g->cell(w->PriceCol, 2)), 77);
  EXPECT_DOUBLE_EQ(num(g->cell(w->DiscountCol, 2)), 0.95);
  EXPECT_DOUBLE_EQ(num(g->cell(w->AmountCol, 2)), 2 * 77 * 0.95);
  EXPECT_EQ(shownHeader, QStringList({"djbh=" + after(w.get(), "单据编号")->text(), "rq=2024-03-05", "fdck=" + lensStoreName,
                                      "jsr=超级用户", "ksqm=" + c.text("name"), "cjje=", "sfje=", "lxdh=13912345678"}));
}

// A member of 三级会员 gets the goods' third-level discount where it has one, else its retail
// discount; the sale saves and posts, taking the lenses from stock with the books in balance.
TEST_F(BatchChoiceTest, RetailSaleOfAMemberDiscountedByLevelAndPosted) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  // The last customer: the first one's number is the one a new customer would get.
  const db::Row c = *books->queryOne("SELECT id, number, name FROM customer WHERE class LIKE '/零售客户%' AND number <> '' "
                                     "ORDER BY id DESC LIMIT 1");
  books->exec("UPDATE customer SET hyjb = '三级会员' WHERE id = ?", {c.integer("id")});
  books->exec("UPDATE goods SET lszk = 0.9, lszk3 = 0.8 WHERE id = ?", {lenses[0].id});
  books->exec("UPDATE goods SET lszk = 0.9, lszk3 = 0 WHERE id = ?", {lenses[1].id});
  auto stockOf = [&](const Lens& l) {
    return real("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?", {lensStore, l.id});
  };
  const double stock0 = stockOf(lenses[0]), stock1 = stockOf(lenses[1]);

  auto w = openShown("零售单录入");
  choose(w.get(), "出货仓库", "chstoreid", lensStore, lensStoreName);
  QLineEdit* number = after(w.get(), "客户编号");
  number->setFocus();
  number->setText(c.text("number"));
  QTest::keyClick(number, Qt::Key_Return);
  ASSERT_EQ(w->MemberLevel, "三级会员");

  batch(w.get(), {{0, "1"}, {1, "2*100"}});
  EXPECT_EQ(shownMode, "");
  EXPECT_TRUE(shownHeader.contains("ksqm=" + c.text("name")));
  widgets::StringGrid* g = w->grid();
  EXPECT_DOUBLE_EQ(num(g->cell(w->PriceCol, 1)), lenses[0].lsprice);
  EXPECT_EQ(g->cell(w->DiscountCol, 1), "0.8");
  EXPECT_EQ(g->cell(w->DiscountCol, 2), "0.9");
  EXPECT_DOUBLE_EQ(num(g->cell(w->AmountCol, 2)), 180);
  EXPECT_EQ(w->LinePointRates, QStringList({"1=1", "2=1"}));
  EXPECT_EQ(w->LineDiscountable, QStringList({"1=是", "2=是"}));
  const double total = lenses[0].lsprice * 0.8 + 180;
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), total);
  picture(w.get(), "batch-零售单录入.png");

  takeDeal(w.get(), db::formatReadable(total));
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  const auto stored = books->query("SELECT goodsid, number, price, zk FROM detailcheck WHERE checkid = ? ORDER BY id", {id});
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].integer("goodsid"), lenses[0].id);
  EXPECT_DOUBLE_EQ(stored[0].real("price"), lenses[0].lsprice);
  EXPECT_DOUBLE_EQ(stored[0].real("zk"), 0.8);
  EXPECT_EQ(stored[1].integer("goodsid"), lenses[1].id);
  EXPECT_DOUBLE_EQ(stored[1].real("number"), 2);
  EXPECT_DOUBLE_EQ(stored[1].real("price"), 100);
  EXPECT_DOUBLE_EQ(stored[1].real("zk"), 0.9);
  EXPECT_DOUBLE_EQ(stockOf(lenses[0]), stock0 - 1);
  EXPECT_DOUBLE_EQ(stockOf(lenses[1]), stock1 - 2);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  reverse("零售单录入", id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
}

// A purchase order being changed takes the received quantities (and a typed price) of its own lines;
// goods it has no line for are not added, and a layout without the received column changes nothing.
TEST_F(BatchChoiceTest, AnOrderInChangeTakesTheReceivedQuantitiesOfItsLines) {
  auto w = openShown("进货订单录入");
  choose(w.get(), "入库仓库", "jhstoreid", lensStore, lensStoreName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  typeLens(w.get(), 1, lenses[0], "5");
  typeLens(w.get(), 2, lenses[1], "5");
  w->grid()->setCell(w->PriceCol, 2, "30");
  ASSERT_TRUE(w->SaveDocument()) << messages->texts().join("|").toStdString();
  const qint64 id = w->DocId;
  w->close();

  auto edit = openShown("进货订单录入", "修改", id);
  widgets::StringGrid* g = edit->grid();
  const int taken = captions(g).indexOf("收货数量") + 2;
  ASSERT_GT(taken, 1);
  const QList<QStringList> before = rowsOf(g);
  batch(edit.get(), {{0, "3"}, {1, "2*35"}, {2, "4"}});
  EXPECT_EQ(shownMode, "进货");
  EXPECT_EQ(g->cell(taken, 1), "3");
  EXPECT_EQ(g->cell(taken, 2), "2");
  EXPECT_EQ(g->cell(edit->PriceCol, 2), "35");
  EXPECT_EQ(rowOf(g, 3), before[3]);  // the third goods is on no line
  EXPECT_EQ(g->rowCount(), before.size());
  EXPECT_EQ(g->row(), 1);
  EXPECT_EQ(g->col(), 2);
  ASSERT_TRUE(edit->SaveDocument()) << messages->texts().join("|").toStdString();
  const auto stored = books->query("SELECT goodsid, sfnumber, price FROM detailcheck WHERE checkid = ? ORDER BY id", {id});
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].integer("goodsid"), lenses[0].id);
  EXPECT_DOUBLE_EQ(stored[0].real("sfnumber"), 3);
  EXPECT_EQ(stored[1].integer("goodsid"), lenses[1].id);
  EXPECT_DOUBLE_EQ(stored[1].real("sfnumber"), 2);
  EXPECT_DOUBLE_EQ(stored[1].real("price"), 35);
  edit->close();

  // The same order in a layout whose quantity column is captioned otherwise.
  {
    db::Connection local(forms::writesetPath(client::sessionRoot()));
    local.exec("UPDATE writeset SET cfname = '本次收货' WHERE wname = '进货订单录入' AND setname = '细表字段' AND efname = 'sfnumber'");
  }
  auto other = openShown("进货订单录入", "修改", id);
  const QList<QStringList> unchanged = rowsOf(other->grid());
  batch(other.get(), {{0, "4"}, {1, "1*50"}});
  EXPECT_EQ(rowsOf(other->grid()), unchanged);
}

// Outside the batch kinds the button deletes the current line after its question, as the popup does.
TEST_F(BatchChoiceTest, OtherKindsDeleteTheCurrentLine) {
  auto w = openShown("借出单录入");
  EXPECT_EQ(w->SpeedButton6->text(), "删除一行(&D)");
  EXPECT_TRUE(w->SpeedButton6->isEnabled());
  widgets::StringGrid* g = w->grid();
  typeGoods(w.get(), 1, goods[0]);
  typeGoods(w.get(), 2, goods[1]);
  const QStringList second = rowOf(g, 2);
  QApplication::setActiveWindow(w.get());
  g->setFocus();
  g->setCurrent(2, 1);
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    messages->clear();
    messages->answer({yes});
    w->SpeedButton6->click();
    EXPECT_EQ(messages->texts(), QStringList{"当前行被删除后将不可恢复，是否真的删除？"});
    EXPECT_EQ(g->cell(0, 1), yes ? QString() : QString::number(goods[0].id));
  }
  EXPECT_EQ(rowOf(g, 1), QStringList({"", "1"}) + QStringList(g->colCount() - 2, ""));
  EXPECT_EQ(rowOf(g, 2), second);
  EXPECT_TRUE(script.done());

  auto inspection = openShown("加工检测单录入");
  EXPECT_FALSE(inspection->SpeedButton6->isEnabled());
}

// The retail order opens the grid without a mode and without the head, which hides the grid's own.
TEST_F(BatchChoiceTest, TheRetailOrderOpensTheGridWithoutItsHead) {
  auto w = openShown("零售订单录入");
  batch(w.get(), {{0, "1"}}, "batch-零售订单录入-grid.png");
  EXPECT_EQ(shownMode, "");
  EXPECT_EQ(shownHeader, QStringList());
  EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->PriceCol, 1)), lenses[0].lsprice);
}


// The lens order as the grid prints it names the supplier and the store of the document it was
// opened from, captioned 供货商 and 入库仓库 in the shipped layout.
TEST_F(BatchChoiceTest, ALensOrderPrintedFromTheGridNamesItsSupplierAndStore) {
  if (QStandardPaths::findExecutable("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils is not installed";
  auto w = openShown("进货订单录入");
  choose(w.get(), "入库仓库", "jhstoreid", lensStore, lensStoreName);
  choose(w.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  QString shownSupplier, shownStore;
  script.then([&](QWidget* shown) {
    auto* p = qobject_cast<TFjpchoose*>(shown);
    ASSERT_NE(p, nullptr) << shown->metaObject()->className();
    shownSupplier = p->Edit8->text();
    shownStore = p->Edit11->text();
    header = p->HeaderValues;
    p->SpeedButton5Click();
  });
  w->SpeedButton6->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(shownSupplier, supplier[1]);
  EXPECT_EQ(shownStore, lensStoreName);

  // The grid opened with that header prints it.
  TFjpchoose grid;
  grid.BatchMode = "进货";
  grid.HeaderValues = header;
  grid.show();
  script.then([](QWidget* shown) {
    auto* window = qobject_cast<TFprintset*>(shown);
    ASSERT_NE(window, nullptr) << shown->metaObject()->className();
    window->SpeedButton11Click();
    window->close();
  });
  QFile::remove(pdf);
  messages->clear();
  grid.SpeedButton8->click();
  ASSERT_TRUE(script.done());
  const auto layout = printing::readLayout(printing::sessionStore().layouts(), "镜片进货订货打印");
  const printing::LayoutRow* partner = printing::findItem(layout, printing::kTop, "客商全名");
  const printing::LayoutRow* store = printing::findItem(layout, printing::kTop, "分店仓库");
  ASSERT_TRUE(partner && store);
  EXPECT_EQ(partner->content, supplier[1]);
  EXPECT_EQ(store->content, lensStoreName);
  ASSERT_TRUE(QFile::exists(pdf));
  QProcess p;
  p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains(supplier[1])) << text.toStdString();
  EXPECT_TRUE(text.contains(lensStoreName)) << text.toStdString();
  grid.close();
}

}  // namespace
