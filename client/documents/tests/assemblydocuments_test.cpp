// 拆装/生产单 in the entry window on the demo shop: materials under "原材料：" and products under
// "成品：", each grid with its row buttons and totals; a document typed from the keyboard is posted,
// shown again line by line in its grid, printed through both layouts and reversed.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/masterdata/tfwbaseinfo.h"

namespace {

using goodsdocs::GoodsDocumentsTest;

const QString kKind = "拆装/生产单录入";

class AssemblyDocumentsTest : public GoodsDocumentsTest {
 protected:
  static widgets::StringGrid* materials(TFwcheck* w) {
    return qobject_cast<widgets::StringGrid*>(w->builtControl("mystringgrid"));
  }
  static widgets::StringGrid* products(TFwcheck* w) {
    return qobject_cast<widgets::StringGrid*>(w->builtControl("mystringgrid1"));
  }
  static QLabel* captionLabel(TFwcheck* w, const QString& text) {
    for (QWidget* c : w->builtControls())
      if (auto* l = qobject_cast<QLabel*>(c); l && l->text() == text) return l;
    return nullptr;
  }
  static QStringList lineCells(widgets::StringGrid* g, int col) {
    QStringList out;
    for (int r = 1; r < g->rowCount() && !g->cell(0, r).isEmpty(); ++r) out << g->cell(col, r);
    return out;
  }
};

TEST_F(AssemblyDocumentsTest, TwoGridsUnderTheirCaptionsWithTheirOwnButtonsAndTotals) {
  documents::registerDocumentCommands();
  main->UpdateCommands();
  EXPECT_TRUE(main->commandAvailable("OutlookBtn24"));
  client::unregisterCommandWindow("TFwcheck");

  auto w = openShown(kKind);
  widgets::StringGrid* m = materials(w.get());
  widgets::StringGrid* p = products(w.get());
  ASSERT_NE(m, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(captions(m), QStringList({"商品编号", "商品全名", "数量"}));
  EXPECT_EQ(captions(p), QStringList({"商品编号", "商品全名", "数量", "成本单价", "成本金额"}));
  EXPECT_EQ(m->height(), 112);
  EXPECT_EQ(p->height(), 112);
  // The quantity column has one index in both grids; price and amount are the products'.
  EXPECT_EQ(m->cell(w->QtyCol, 0), "数量");
  EXPECT_EQ(p->cell(w->QtyCol, 0), "数量");
  EXPECT_EQ(p->cell(w->PriceCol, 0), "成本单价");
  EXPECT_EQ(p->cell(w->AmountCol, 0), "成本金额");
  EXPECT_EQ(w->StockCol, 0);
  // Each caption above its grid, the products below the materials' totals.
  QLabel* overMaterials = captionLabel(w.get(), "原材料：");
  QLabel* overProducts = captionLabel(w.get(), "成品：");
  ASSERT_NE(overMaterials, nullptr);
  ASSERT_NE(overProducts, nullptr);
  EXPECT_LT(overMaterials->geometry().bottom(), m->y());
  EXPECT_GT(overProducts->y(), m->geometry().bottom());
  EXPECT_LT(overProducts->geometry().bottom(), p->y());
  EXPECT_GT(w->builtControl("hjnumber1")->y(), p->geometry().bottom());
  EXPECT_NE(w->builtControl("hjmoney1"), nullptr);
  // Four row buttons beside each grid.
  for (int k = 1; k <= 8; ++k) {
    QWidget* b = w->builtControl(QString("mySpeedButton%1").arg(k));
    ASSERT_NE(b, nullptr) << k;
    widgets::StringGrid* beside = k <= 4 ? m : p;
    EXPECT_TRUE(b->y() > beside->y() && b->geometry().bottom() < beside->geometry().bottom()) << k;
  }
  EXPECT_EQ(w->builtControl("mySpeedButton9"), nullptr);
  EXPECT_NE(after(w.get(), "出货仓库"), nullptr);
  EXPECT_NE(after(w.get(), "入库仓库"), nullptr);
  EXPECT_NE(after(w.get(), "备注"), nullptr);
  picture(w.get(), "拆装生产单录入.png");
}

TEST_F(AssemblyDocumentsTest, TypedPostedShownPrintedAndReversed) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double from0 = stock(from, 0), from1 = stock(from, 1), to1 = stock(to, 1);
  const double fromValue0 = stockValue(from, 0), fromValue1 = stockValue(from, 1), toValue1 = stockValue(to, 1);
  const double difference0 = subject("商品拆装/生产差价"), stock0 = subject("库存商品");

  auto w = openShown(kKind);
  choose(w.get(), "出货仓库", "chstoreid", from, fromName);
  choose(w.get(), "入库仓库", "jhstoreid", to, toName);
  typeLine(w.get(), 1, goods[0], "2", {}, materials(w.get()));
  typeLine(w.get(), 2, goods[1], "1", {}, materials(w.get()));
  typeLine(w.get(), 1, goods[1], "1", {}, products(w.get()));
  w->SpeedButton4->setFocus();  // leaving the grid totals it
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjnumber")), 3);
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjnumber1")), 1);
  // The products' cost is proposed from the last purchase price and multiplied out.
  const double jhprice = real("SELECT jhprice FROM goods WHERE id = ?", {goods[1].id});
  EXPECT_DOUBLE_EQ(num(products(w.get())->cell(w->AmountCol, 1)), jhprice);
  picture(w.get(), "拆装生产单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0);

  EXPECT_EQ(text("SELECT group_concat(sptype, ',') FROM (SELECT sptype FROM detailcheck WHERE checkid = ? ORDER BY id)", {id}),
            "原材料,原材料,成品");
  EXPECT_EQ(text("SELECT description FROM maincheck WHERE id = ?", {id}), "用【" + goods[0].name + "】等原材料进行拆装/生产：超级用户");
  // Materials out of the sending store at cost, the product into the receiving store at its average there.
  EXPECT_DOUBLE_EQ(stock(from, 0), from0 - 2);
  EXPECT_DOUBLE_EQ(stock(from, 1), from1 - 1);
  EXPECT_DOUBLE_EQ(stock(to, 1), to1 + 1);
  const double out = 2 * fromValue0 / from0 + fromValue1 / from1;
  const double in = to1 != 0 ? toValue1 / to1 : jhprice;
  EXPECT_NEAR(stockValue(to, 1), toValue1 + in, 1e-6);
  EXPECT_NEAR(subject("商品拆装/生产差价") - difference0, in - out, 1e-6);
  EXPECT_NEAR(subject("库存商品") - stock0, in - out, 1e-6);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  // Shown again, each line in its own grid; a row button selects a line of the grid beside it.
  {
    auto view = openShown(kKind, "查看", id);
    EXPECT_EQ(lineCells(materials(view.get()), 3), QStringList({goods[0].name, goods[1].name}));
    EXPECT_EQ(lineCells(products(view.get()), 3), QStringList({goods[1].name}));
    EXPECT_DOUBLE_EQ(num(label(view.get(), "hjnumber")), 3);
    EXPECT_DOUBLE_EQ(num(label(view.get(), "hjnumber1")), 1);
    EXPECT_DOUBLE_EQ(num(label(view.get(), "hjmoney1")), num(products(view.get())->cell(view->AmountCol, 1)));
    // The line's goods opens for viewing; a row button below the lines opens nothing.
    script.then([id = goods[1].id](QWidget* d) {
      auto* entry = qobject_cast<TFwbaseinfo*>(d);
      ASSERT_NE(entry, nullptr) << d->metaObject()->className();
      EXPECT_EQ(entry->WriteName, "商品录入");
      EXPECT_EQ(entry->DoType, "查看");
      EXPECT_EQ(entry->RecordId, id);
      entry->reject();
    });
    qobject_cast<QToolButton*>(view->builtControl("mySpeedButton2"))->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(materials(view.get())->row(), 2);
    EXPECT_EQ(products(view.get())->row(), 0);
    qobject_cast<QToolButton*>(view->builtControl("mySpeedButton7"))->click();
    EXPECT_EQ(products(view.get())->row(), 3);
    EXPECT_EQ(materials(view.get())->row(), 2);
    picture(view.get(), "拆装生产单录入-view.png");
  }

  expectPrinted(kKind, id, {numberOf(id), "拆装/生产单", "原材料：", "成品：", goods[0].name, goods[1].name, fromName, toName, "合计出库数量",
                            "合计入库数量", "合计入库金额"});
  reverse(kKind, id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

}  // namespace
