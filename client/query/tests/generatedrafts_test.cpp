// The drafts the server generates from a result, on the real generators over the demo shop: what is
// asked, what is sent, what is written and what opens.
#include "documentrowsfixture.h"

#include "client/session/failures.h"
#include "server/registry/registry.h"

namespace {

using namespace documentrows;

// Each test opens a query window, queues its answers to the message boxes, clicks a bar button and
// then compares the texts shown with the drafts found in maincheck and detailcheck. Where the
// arguments of the call matter, a spy takes the generator's place and nothing is written; where
// the draft matters, the real generator runs. Answers and scripted windows have to be queued
// before the click, because the action consumes them while it runs.
class GeneratedDraftsTest : public DocumentRowsTest {
 protected:
  // The generator's calls answered by a spy that keeps the arguments.
  QList<QStringList> spied;
  // Registers under the generator's own name, so the client's call arrives here instead. The
  // lambda holds this, so the registration must not outlive the fixture.
  void spyOn(const QString& method, const QString& answer) {
    registry::registerMethod(method, [this, answer](registry::CallContext&, const QStringList& args) -> std::optional<QString> {
      spied << args;
      return answer;
    });
  }
  void TearDown() override {
    // Comes before the base teardown, so that no spy pointing at this fixture stays registered for
    // a later test.
    records::registerMethods();  // the real generators again
    DocumentRowsTest::TearDown();
  }
  QString draftsOf(const QString& type) {
    return text("SELECT COUNT(*) FROM maincheck WHERE djtype = ? AND ifcheck = 'false'", {type});
  }
  // The entry window the action opens: kind, mode and document; closed unchanged.
  void expectEntry(QString* opened) {
    // The step is queued here and runs once the click opens the window, so opened must live until
    // the click returns. It then holds, for example, 收款单录入|修改|17.
    script.then([opened](QWidget* m) {
      auto* e = qobject_cast<TFwcheck*>(m);
      ASSERT_NE(e, nullptr) << m->metaObject()->className();
      *opened = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
      e->reject();
    });
  }
};

TEST_F(GeneratedDraftsTest, NothingIsAskedBeforeTheFirstRunOnAnEmptyResultOrByCategoryWhichSaysWhy) {
  // Built, not yet shown: no statement.
  for (const char* kind : {"库存下限报警", "成本异常报警"}) {
    // The window is built by hand because open() would click the query button and so run the
    // statement.
    TFquery q(main.get());
    q.QueryKind = kind;
    q.RunAction("MakePurchaseClick", nullptr);
    q.RunAction("MakePriceAdjustClick", nullptr);
  }
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('/').toStdString();
  // 生成调拨单 asks before the first run too; the generator's failure says in Chinese that the
  // query has not run, through the error handler, and nothing is written.
  {
    const QString count = heads();
    TFquery q(main.get());
    q.QueryKind = "库存上限报警";
    // The yes lets the action pass its question and reach the generator, whose failure is the
    // second text expected below.
    messages->answer({true});
    client::guarded([&] { q.RunAction("MakeTransferClick", nullptr); });
    EXPECT_EQ(messages->texts(), QStringList({"系统将根据库存报警的商品及商品的类别自动生成同价调拨单。请确认是否让系统自动生成同价调拨单？",
                                              "发生查询尚未执行错误"}));
    EXPECT_EQ(heads(), count);
    messages->clear();
  }

  // An empty result of the cost alarm: its statement ran, but there is no row.
  auto alarm = open("成本异常报警");
  querytest::setEdit(*alarm, "商品全名", "没有这种商品");
  alarm->SpeedButton1Click();
  // A statement with no listed row tells this case from the one above, where no statement had run.
  ASSERT_FALSE(alarm->ResultSql.isEmpty());
  ASSERT_TRUE(listed(*alarm).isEmpty());
  click(*alarm, "生成商品调价单(&S)");
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('/').toStdString();

  // 商品销售查询 by category lists categories, which carry no goods id: nothing is asked or made, and
  // the clerk reads why.
  posted("批发单", buyers[0], 2);
  auto sales = open("商品销售查询");
  sales->SpeedButton7Click(sales->SpeedButton7);
  ASSERT_EQ(sales->QueryMode, "常用按类查询");
  // Counted after the sale is posted, so only a draft made by the click could change it.
  const QString count = heads();
  click(*sales, "生成进货单(&M)");
  EXPECT_EQ(messages->texts(), QStringList{"按类查询的结果是商品类别，不能生成进货单。请在一般查询中查询后再生成进货单。"});
  EXPECT_EQ(heads(), count);
}

TEST_F(GeneratedDraftsTest, PurchaseDraftsFromTheSalesResultTakeTheListedQuantitiesAtThePurchasePrice) {
  // Goods 0 is sold twice, 2 and 3, to different buyers, so the result grouped by goods differs
  // from the single document lines. A generator that copied document lines would not match the
  // grid.
  posted("批发单", buyers[0], 2, 0);
  posted("批发单", buyers[1], 3, 0);
  posted("批发单", buyers[0], 4, 1);
  auto q = open("商品销售查询");
  const int quantityCol = q->StringGrid1->columnHeaded("销售数量");
  ASSERT_GT(quantityCol, 0);
  QStringList listedLines;
  for (int r = 1; r < q->StringGrid1->rowCount(); ++r)
    if (!q->StringGrid1->cell(q->StringGrid1->fixedCols() - 1, r).isEmpty()) {
      const QString id = q->StringGrid1->cell(0, r);
      // The expected draft line is goods id, listed quantity and the goods' jhprice; the sales
      // themselves were made at 50.
      listedLines << QString("%1|%2|%3").arg(id, q->StringGrid1->cell(quantityCol, r),
                                             text("SELECT jhprice FROM goods WHERE id = ?", {id.toLongLong()}));
    }
  ASSERT_FALSE(listedLines.isEmpty());

  // The statement goes as it filled the grid, grouping and ordering included, with the kind.
  spyOn("makejhd_query", "false");
  messages->answer({true});
  click(*q, "生成进货单(&M)");
  ASSERT_EQ(spied.size(), 1);
  EXPECT_EQ(spied[0], QStringList({q->ResultSql, "商品销售查询"}));
  EXPECT_TRUE(q->ResultSql.contains("group by goods.id") && q->ResultSql.endsWith("order by xsje desc"))
      << q->ResultSql.toStdString();
  EXPECT_EQ(messages->texts().size(), 1);  // "false" shows nothing

  // No: no call.
  messages->clear();
  messages->answer({false});
  click(*q, "生成进货单(&M)");
  // Still the one call from the first click.
  EXPECT_EQ(spied.size(), 1);

  // The spy would go on answering "false" and write nothing, so the real generator returns before
  // the click that must produce a draft.
  records::registerMethods();
  messages->clear();
  messages->answer({true});
  click(*q, "生成进货单(&M)");
  EXPECT_EQ(messages->texts(), QStringList({"系统将根据商品的销售数量自动生成进货单。请确认是否让系统自动生成进货单？",
                                            "系统自动生成的进货单已放入业务草稿中。"}));
  QStringList written;
  for (const db::Row& r : books->query("SELECT d.goodsid, d.number, d.price, d.je FROM detailcheck d JOIN maincheck m ON m.id = d.checkid "
                                       "WHERE m.djtype = '进货单' AND m.ifcheck = 'false'")) {
    written << QString("%1|%2|%3").arg(r.text("goodsid"), r.text("number"), r.text("price"));
    EXPECT_DOUBLE_EQ(r.real("je"), r.real("number") * r.real("price"));
  }
  // The grid is ordered by xsje and the draft lines are read without an order, so both sides are
  // sorted before comparing.
  listedLines.sort();
  written.sort();
  EXPECT_EQ(written, listedLines);
  EXPECT_TRUE(listed(*q).size() == listedLines.size());  // not run again
}

TEST_F(GeneratedDraftsTest, TheLowerAlarmGivesPurchaseAndTransferDraftsOfTheListedAdjustments) {
  // With all other limits cleared, only the goods given limits below can raise the alarm.
  books->exec("UPDATE goods SET uplimit = NULL, downlimit = NULL");
  books->exec("UPDATE storegoods SET uplimit = NULL, downlimit = NULL");
  const double total = real("SELECT SUM(kcnumber) FROM storegoods WHERE goodsid = ?", {goods[0].id});
  // With a stock of 40 in all stores, the limits become 50 and 65: the goods are 10 under the
  // lower limit, and the adjustment fills up to the upper one, 65 - 40 = 25.
  books->exec("UPDATE goods SET downlimit = ?, uplimit = ? WHERE id = ?", {total + 10, total + 25, goods[0].id});
  auto q = open("库存下限报警");
  const int adjustCol = q->StringGrid1->columnHeaded("调整数量");
  ASSERT_GT(adjustCol, 0);
  QStringList shown;
  for (int r = 1; r < q->StringGrid1->rowCount(); ++r)
    if (!q->StringGrid1->cell(q->StringGrid1->fixedCols() - 1, r).isEmpty())
      shown << q->StringGrid1->cell(0, r) + "|" + q->StringGrid1->cell(adjustCol, r);
  ASSERT_EQ(shown, QStringList{QString("%1|25").arg(goods[0].id)});
  picture(q.get(), "generatedrafts-alarm.png");

  const auto lines = [&](const QString& type) {
    QStringList out;
    for (const db::Row& r : books->query("SELECT d.goodsid, d.number, d.price FROM detailcheck d JOIN maincheck m ON m.id = d.checkid "
                                         "WHERE m.djtype = ? AND m.ifcheck = 'false'",
                                         {type}))
      out << r.text("goodsid") + "|" + r.text("number") + "|" + r.text("price");
    return out;
  };
  messages->answer({true});
  click(*q, "生成进货单(&M)");
  EXPECT_EQ(messages->texts(), QStringList({"系统将根据库存下限报警的商品及商品的类别自动生成进货单。请确认是否让系统自动生成进货单？",
                                            "系统自动生成的进货单已放入业务草稿中。"}));
  EXPECT_EQ(lines("进货单"), QStringList{shown[0] + "|" + text("SELECT jhprice FROM goods WHERE id = ?", {goods[0].id})});

  messages->clear();
  messages->answer({true});
  click(*q, "生成调拨单(&D)");
  EXPECT_EQ(messages->texts(), QStringList({"系统将根据库存报警的商品及商品的类别自动生成同价调拨单。请确认是否让系统自动生成同价调拨单？",
                                            "系统自动生成的同价调拨单已放入业务草稿中。"}));
  ASSERT_EQ(lines("同价调拨单").size(), 1);
  // The price is left open; the closing bar keeps a quantity of 25 from matching 250.
  EXPECT_TRUE(lines("同价调拨单")[0].startsWith(shown[0] + "|"));
}

TEST_F(GeneratedDraftsTest, ASalesOrderForTheFirstPartnerOnly) {
  // Buyer 0 has two orders, 2 of goods 0 and 3 of goods 1, and buyer 1 has one of 5. An order
  // mixing the partners would show in the quantities checked at the end.
  const qint64 a1 = draft("销售订单", buyers[0], 2, "超级用户", 0);
  draft("销售订单", buyers[1], 5, "超级用户", 0);
  const qint64 a2 = draft("销售订单", buyers[0], 3, "超级用户", 1);
  // The result orders by the customer's name: its first partner.
  const qint64 first = db::valueInteger(
      books->scalar("SELECT id FROM customer WHERE id IN (?, ?) ORDER BY name, id LIMIT 1", {buyers[0], buyers[1]}));
  auto q = open("销售订单统计");
  ASSERT_EQ(listed(*q).size(), 3);

  messages->answer({false});
  const QString count = heads();
  click(*q, "生成销售订单(&M)");
  EXPECT_EQ(messages->texts(), QStringList{"系统将根据未给货数量生成销售订单。请确认是否让系统自动生成销售订单？"});
  EXPECT_EQ(heads(), count);

  messages->clear();
  messages->answer({true});
  QString opened;
  expectEntry(&opened);
  click(*q, "生成销售订单(&M)");
  // The generated order is taken as the one with the highest id, above the three drafts made here.
  const qint64 order = db::valueInteger(books->scalar("SELECT MAX(id) FROM maincheck WHERE djtype = '销售订单'"));
  EXPECT_EQ(opened, QString("销售订单录入|修改|%1").arg(order));
  EXPECT_EQ(Fquery, q.get());
  EXPECT_EQ(field(order, "customerid"), QString::number(first));
  // The inner select fixes the line order before the quantities are joined. Buyer 0 first gives
  // 2.0,3.0 and buyer 1 first gives 5.0.
  const QString lines = text("SELECT group_concat(sfnumber, ',') FROM (SELECT sfnumber FROM detailcheck WHERE checkid = ? ORDER BY id)", {order});
  EXPECT_EQ(lines, first == buyers[0] ? "2.0,3.0" : "5.0") << a1 << " " << a2;
}

TEST_F(GeneratedDraftsTest, AReceiptSettlesTheSelectedReceivable) {
  // Two pieces at 50 with nothing paid leave 100 receivable.
  const qint64 sale = posted("批发单", buyers[0], 2);
  auto q = open("应收单据查询");
  // An empty row below the result asks nothing.
  const int below = int(listed(*q).size()) + 1;
  // Row 0 is the heading, so with one receivable listed the first empty row is 2 and the grid
  // needs at least 3 rows.
  q->StringGrid1->setRowCount(std::max(q->StringGrid1->rowCount(), below + 1));
  q->StringGrid1->setCurrent(q->StringGrid1->fixedCols(), below);
  click(*q, "生成收款单(&D)");
  EXPECT_TRUE(messages->texts().isEmpty());

  select(*q, sale);
  messages->answer({true});
  QString opened;
  expectEntry(&opened);
  click(*q, "生成收款单(&D)");
  EXPECT_EQ(messages->texts(), QStringList{"请确认是否让系统根据当前选中的应收单据自动生成相应的收款单？"});
  const qint64 receipt = db::valueInteger(books->scalar("SELECT MAX(id) FROM maincheck WHERE djtype = '收款单'"));
  EXPECT_EQ(opened, QString("收款单录入|修改|%1").arg(receipt));
  // The receipt refers to the sale through ysdjid and stays a draft.
  EXPECT_EQ(field(receipt, "ysdjid"), QString::number(sale));
  EXPECT_EQ(field(receipt), "false");
  expectBooksHold();
}

TEST_F(GeneratedDraftsTest, AFailedOrderIsTold) {
  auto q = open("进货订单统计");
  spyOn("makejhdd_query", "false");
  messages->answer({true});
  click(*q, "生成进货订单(&M)");
  // Here the answer "false" is told to the clerk, whereas the purchase note from the sales result
  // passes over it in silence.
  EXPECT_EQ(messages->texts(), QStringList({"系统将根据未到货数量生成进货订单。请确认是否让系统自动生成进货订单？", "操作失败。"}));
  ASSERT_EQ(spied.size(), 1);
  // This generator gets the statement alone, without the query kind.
  EXPECT_EQ(spied[0], QStringList{q->ResultSql});
  EXPECT_TRUE(script.done());
}

}  // namespace
