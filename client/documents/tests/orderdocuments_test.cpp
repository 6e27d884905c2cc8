// The three orders in the entry window on the demo shop: each opens from its command, the quantity
// taken this time is editable only when an order is changed, an order is typed, saved, changed and
// printed through both layouts; "录入收款单(&L)" on a sales order saves it and opens a receipt for its
// customer and agent, unless the user may not enter receipts.
#include "client/tests/goodsdocumentsfixture.h"

#include <QAction>
#include <QPushButton>

namespace {

using goodsdocs::GoodsDocumentsTest;

// The helpers work on what the fixture provides: the database behind books, the goods list and the
// first store in from and fromName. Each test body owns its windows through unique_ptr, so they
// are destroyed before TearDown runs.
class OrderDocumentsTest : public GoodsDocumentsTest {
 protected:
  void TearDown() override {
    // The receipt test points this global at a window it owns, and that window is gone by now.
    // Clearing it first keeps the base teardown from following a dangling pointer.
    Fwcheck = nullptr;
    GoodsDocumentsTest::TearDown();
  }
  // Returns the id and name as text, so callers turn element 0 back with toLongLong. A customer of
  // this class must exist because the row is used unchecked; ordering by id makes the pick
  // repeatable.
  QStringList wholesaleCustomer() {
    const db::Row c = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/批发客户%' ORDER BY id LIMIT 1");
    return {c.text("id"), c.text("name")};
  }
  QStringList retailCustomer() {
    const db::Row c = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/零售客户%' ORDER BY id LIMIT 1");
    return {c.text("id"), c.text("name")};
  }
  // The grid column captioned caption.
  static int column(TFwcheck* w, const QString& caption) {
    // The caption list starts at grid column 2, hence the shift: in the sales order 发货数量 is at
    // index 4, so its column is 6. indexOf matches the whole caption, so 数量 does not find 库存数量. A
    // missing caption gives -1.
    const int i = captions(w->grid()).indexOf(caption);
    return i < 0 ? -1 : i + 2;
  }
  // A new sales order from the first store for the customer, one line of 5.
  std::unique_ptr<TFwcheck> salesOrder(const QStringList& customer) {
    // The order is left unsaved, with DocId still 0, so each test decides what triggers the save.
    auto w = openShown("销售订单录入");
    choose(w.get(), "出货仓库", "chstoreid", from, fromName);
    choose(w.get(), "客户全名", "customerid", customer[0].toLongLong(), customer[1]);
    typeGoods(w.get(), 1, goods[0]);
    w->grid()->setCell(w->QtyCol, 1, "5");
    return w;
  }
};

struct OrderKind {
  const char* command;  // the menu item
  // Window name given to openShown and expected in WriteName. Without 录入 it is the djtype stored
  // in maincheck.
  const char* kind;
  // Start of the window title, which can differ from kind: 销售订单录入 is titled 批发订单.
  const char* title;
  const char* store;
  // The maincheck column that holds the store; it is also pasted into the SQL of the save test.
  const char* storeColumn;
  const char* partner;
  const char* prepaid;
  QStringList grid;
  // With 已 put in front, this is also the caption of the quantity taken so far.
  const char* taken;  // the column of the quantity taken this time
};

// The save test pairs these rows by index with its partners, so keep the order purchase,
// wholesale, retail.
const OrderKind kOrders[] = {
    {"N104", "进货订单录入", "进货订单", "入库仓库", "jhstoreid", "供货商", "预付金额",
     {"商品编号", "商品全名", "库存数量", "数量", "收货数量", "已收货数量", "价格", "金额"}, "收货数量"},
    {"N109", "销售订单录入", "批发订单", "出货仓库", "chstoreid", "客户全名", "预收金额",
     {"商品编号", "商品全名", "库存数量", "数量", "发货数量", "已发货数量", "价格", "折扣", "金额"}, "发货数量"},
    {"N191", "零售订单录入", "零售订单", "出货仓库", "chstoreid", "客户全名", "预收金额",
     {"商品编号", "商品全名", "数量", "发货数量", "已发货数量", "价格", "折扣", "金额"}, "发货数量"},
};

TEST_F(OrderDocumentsTest, EachOrderOpensFromItsCommandWithItsLayout) {
  documents::registerDocumentCommands();
  main->UpdateCommands();
  for (const OrderKind& o : kOrders) {
    SCOPED_TRACE(o.kind);
    QString title, number, agent;
    QStringList grid;
    // These start at values the checks below reject. A failed assertion inside the callback only
    // leaves the callback, so the test must still fail if nothing was read.
    bool headShown = false, takenEditable = true, soFarEditable = true;
    // Queued before the command is triggered. Everything is copied into locals because Escape
    // closes the window at the end of the callback.
    script.then([&](QWidget* shown) {
      auto* w = qobject_cast<TFwcheck*>(shown);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->WriteName, o.kind);
      EXPECT_EQ(w->DoType, "添加");
      title = w->windowTitle();
      number = after(w, "单据编号")->text();
      agent = after(w, "经手人")->text();
      grid = captions(w->grid());
      headShown = after(w, o.store) && after(w, o.partner) && after(w, o.prepaid) && after(w, "备注");
      takenEditable = w->grid()->columnEditable(column(w, o.taken));
      soFarEditable = w->grid()->columnEditable(column(w, QString("已") + o.taken));
      picture(w, QString(o.kind) + ".png");
      QTest::keyClick(shown, Qt::Key_Escape);
    });
    main->menuItem(o.command)->trigger();
    EXPECT_TRUE(script.done());
    // The trailing space stops a longer word that merely begins with the title from passing.
    EXPECT_TRUE(title.startsWith(QString(o.title) + " ")) << title.toStdString();
    EXPECT_FALSE(number.isEmpty());
    EXPECT_EQ(agent, "超级用户");
    EXPECT_TRUE(headShown);
    EXPECT_EQ(grid, o.grid);
    EXPECT_FALSE(takenEditable);
    EXPECT_FALSE(soFarEditable);
  }
  // Undoes the registration made at the start so that it does not carry over into other tests.
  client::unregisterCommandWindow("TFwcheck");
}

TEST_F(OrderDocumentsTest, OrdersAreSavedChangedWithTheQuantityTakenAndPrinted) {
  // Same order as kOrders: supplier, wholesale customer, retail customer.
  const QStringList partners[] = {supplier, wholesaleCustomer(), retailCustomer()};
  for (int i = 0; i < 3; ++i) {
    const OrderKind& o = kOrders[i];
    SCOPED_TRACE(o.kind);
    auto w = openShown(o.kind);
    choose(w.get(), o.store, o.storeColumn, from, fromName);
    choose(w.get(), o.partner, "customerid", partners[i][0].toLongLong(), partners[i][1]);
    typeGoods(w.get(), 1, goods[0]);
    w->grid()->setCell(w->QtyCol, 1, "5");
    w->grid()->setCell(w->PriceCol, 1, "12");
    w->Qmcheck.setText("sfmoney", "20");
    ASSERT_TRUE(w->SaveDocument()) << messages->texts().join("|").toStdString();
    const qint64 id = w->DocId;
    ASSERT_GT(id, 0);
    // For the purchase order this reads 进货订单, the supplier id, the store id, 20.0 and false,
    // joined by bars. The store column is concatenated because a column name cannot be bound as a
    // parameter.
    EXPECT_EQ(text("SELECT djtype || '|' || customerid || '|' || " + QString(o.storeColumn) + " || '|' || sfmoney || '|' || "
                   "ifcheck FROM maincheck WHERE id = ?", {id}),
              QString(o.kind).remove("录入") + "|" + partners[i][0] + "|" + QString::number(from) + "|20.0|false");
    w->close();

    // Changed: the quantity taken this time is typed and stored, the quantity so far stays.
    auto edit = openShown(o.kind, "修改", id);
    const int taken = column(edit.get(), o.taken);
    // Stops here on -1, before the column is used to write a cell.
    ASSERT_GT(taken, 0);
    EXPECT_TRUE(edit->grid()->columnEditable(taken));
    EXPECT_FALSE(edit->grid()->columnEditable(column(edit.get(), QString("已") + o.taken)));
    edit->grid()->setCell(taken, 1, "2");
    picture(edit.get(), QString(o.kind) + "-修改.png");
    ASSERT_TRUE(edit->SaveDocument()) << messages->texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(real("SELECT sfnumber FROM detailcheck WHERE checkid = ?", {id}), 2);
    EXPECT_DOUBLE_EQ(real("SELECT number FROM detailcheck WHERE checkid = ?", {id}), 5);
    edit->close();

    expectPrinted(o.kind, id, {numberOf(id), goods[0].name, partners[i][1]});
  }
}

// The server's order for negative stock opens in the purchase order's layout, the whole shortfall
// ready to be received.
TEST_F(OrderDocumentsTest, TheOrderForNegativeStockOpensInItsLayout) {
  // Other shortfalls are cleared first so the server's order has a single line. Swapping the two
  // updates would wipe out the -3 as well.
  books->exec("UPDATE storegoods SET kcnumber = 0 WHERE kcnumber < 0");
  books->exec("UPDATE storegoods SET kcnumber = -3 WHERE storeid = ? AND goodsid = ?", {from, goods[0].id});
  // A call without a result becomes 0 and fails the next assertion.
  const qint64 id = connection().call("makejhdd_main", {}).value_or("").toLongLong();
  ASSERT_GT(id, 0);
  auto w = openShown("进货订单录入", "修改", id);
  widgets::StringGrid* g = w->grid();
  EXPECT_EQ(g->cell(0, 1), QString::number(goods[0].id));
  EXPECT_EQ(g->cell(column(w.get(), "商品全名"), 1), goods[0].name);
  // Stock of -3 needs 3 pieces to get back to zero.
  EXPECT_EQ(g->cell(w->QtyCol, 1), "3");
  EXPECT_EQ(g->cell(column(w.get(), "收货数量"), 1), "3");
  EXPECT_TRUE(g->columnEditable(column(w.get(), "收货数量")));
  // An empty second row shows that no other goods came into the order.
  EXPECT_EQ(g->cell(1, 2), "");
  picture(w.get(), "进货订单录入-负库存.png");
}

TEST_F(OrderDocumentsTest, DeliveredMoreThanOrderedIsRefused) {
  auto w = salesOrder(wholesaleCustomer());
  ASSERT_TRUE(w->SaveDocument());
  const qint64 id = w->DocId;
  w->close();
  auto edit = openShown("销售订单录入", "修改", id);
  // One more than the 5 that salesOrder typed.
  edit->grid()->setCell(column(edit.get(), "发货数量"), 1, "6");
  messages->clear();
  EXPECT_FALSE(edit->SaveDocument());
  EXPECT_EQ(messages->texts(), QStringList{"合计发货数量不能大于订货数量。"});
  // The column may be NULL while nothing has been taken, so both NULL and 0 count as unchanged.
  EXPECT_EQ(real("SELECT ifnull(sfnumber, 0) FROM detailcheck WHERE checkid = ?", {id}), 0);
}

TEST_F(OrderDocumentsTest, ReceiptFromASalesOrderSavesItAndOpensForItsCustomerAndAgent) {
  const QStringList customer = wholesaleCustomer();
  const qint64 before = real("SELECT count(*) FROM maincheck WHERE djtype = '销售订单'");
  auto w = salesOrder(customer);
  Fwcheck = w.get();
  const QString agent = w->Qmcheck.text("agentid");
  ASSERT_FALSE(agent.isEmpty());
  EXPECT_TRUE(w->SpeedButton13->isVisible());
  EXPECT_EQ(w->SpeedButton13->text(), "录入收款单(&L)");

  bool opened = false;
  // The callback captures locals by reference, which holds because the click below runs it before
  // returning.
  script.then([&](QWidget* shown) {
    auto* r = qobject_cast<TFwcheck*>(shown);
    ASSERT_NE(r, nullptr);
    opened = true;
    EXPECT_EQ(r->WriteName, "收款单录入");
    EXPECT_EQ(r->DoType, "添加");
    EXPECT_EQ(r->Qmcheck.text("customerid"), customer[0]);
    EXPECT_EQ(r->Qmcheck.text("agentid"), agent);
    ASSERT_NE(after(r, "往来客商"), nullptr);
    EXPECT_EQ(after(r, "往来客商")->text(), customer[1]);
    // The order was stored and reopened before the receipt opened.
    EXPECT_EQ(w->DoType, "修改");
    picture(r, "收款单录入-from-order.png");
    r->close();
  });
  w->SpeedButton13->click();
  ASSERT_TRUE(opened) << messages->texts().join("|").toStdString();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList());
  ASSERT_GT(w->DocId, 0);
  // Exactly one more: reopening the order in 修改 did not store a second one.
  EXPECT_EQ(real("SELECT count(*) FROM maincheck WHERE djtype = '销售订单'"), before + 1);
  EXPECT_EQ(text("SELECT customerid || '|' || agentid || '|' || ifcheck FROM maincheck WHERE id = ?", {w->DocId}),
            customer[0] + "|" + agent + "|false");
  // Back on the order, in 修改, as stored.
  EXPECT_EQ(w->DoType, "修改");
  EXPECT_EQ(w->grid()->cell(0, 1), QString::number(goods[0].id));
  // The receipt is a TFwcheck too, so the global must name the order once the receipt has closed.
  EXPECT_EQ(Fwcheck, w.get());
  picture(w.get(), "销售订单录入-after-receipt.png");
}

TEST_F(OrderDocumentsTest, ReceiptFromAnOrderIsRefusedWithoutTheReceiptRight) {
  books->exec("INSERT INTO userinfo (id, number, name, f_password, store) VALUES (50, '050', '店员', '', '')");
  // Grants only the two sales order rights, so the receipt right is the one lacking.
  books->exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 50, id, 'true', '' FROM rightinfo "
              "WHERE name IN ('销售订货权限', '销售订货发货权限')");
  const qint64 before = real("SELECT count(*) FROM maincheck");
  auto w = salesOrder(wholesaleCustomer());
  // The order was opened and typed as 超级用户; the name changes only around the click, so the refusal
  // comes from the button.
  main->UserName = "店员";
  messages->clear();
  w->SpeedButton13->click();
  main->UserName = "超级用户";
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您没有此项操作的权限。"});
  EXPECT_EQ(script.strays(), 0);
  // Counts documents of every type: the refusal comes before the order is saved, not just before
  // the receipt opens.
  EXPECT_EQ(real("SELECT count(*) FROM maincheck"), before);
  EXPECT_EQ(w->DocId, 0);
  EXPECT_EQ(w->DoType, "添加");
  EXPECT_EQ(w->grid()->cell(0, 1), QString::number(goods[0].id));
}

}  // namespace
