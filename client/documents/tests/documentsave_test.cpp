// Saving, posting and reversing documents from the entry window on a real server with the demo shop:
// the checks that refuse a save, the stored head and lines, the posting dialogue with its two
// questions, and the figures a posting moves and a reversal puts back.
#include "client/tests/demoshopfixture.h"

#include "client/documents/tfwcheck.h"
#include "client/session/sms.h"
#include "client/widgets/stringgrid.h"
#include "common/replies.h"
#include "common/settings.h"
#include "platform/db/numbers.h"
#include "server/posting/ledgercheck.h"
#include "server/posting/methods.h"
#include "testsupport/fakesmsgateway.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

namespace {

struct Line {
  qint64 goodsId;
  QString number, name, qty, price, discount, amount, points;
};

class DocumentSaveTest : public DemoShopTest {
 protected:
  std::unique_ptr<db::Connection> books;
  qint64 storeId = 0;
  QString storeName;
  QList<QStringList> goods;  // id, number, name of goods in stock at the store

  void SetUp() override {
    DemoShopTest::SetUp();
    posting::registerMethods();
    books = std::make_unique<db::Connection>(QDir(dataDir).filePath("darevar.gdb"));
    const db::Row store = *books->queryOne("SELECT id, name FROM store ORDER BY id LIMIT 1");
    storeId = store.integer("id");
    storeName = store.text("name");
    for (const db::Row& r : books->query("SELECT g.id, g.number, g.name FROM goods g JOIN storegoods s ON s.goodsid = g.id "
                                         "WHERE s.storeid = ? AND s.kcnumber >= 5 AND s.kcmoney > 0 ORDER BY g.id LIMIT 2",
                                         {storeId}))
      goods << QStringList{r.text("id"), r.text("number"), r.text("name")};
    ASSERT_EQ(goods.size(), 2);
    // Points make members: one tier at 50 points.
    db::Transaction t(*books);
    books->exec("DELETE FROM systemset WHERE mkey = '打折配置'");
    common::WriteSetting(*books, "打折配置", "50", "0.95");
    t.commit();
  }
  void TearDown() override {
    books.reset();
    DemoShopTest::TearDown();
  }

  qint64 count(const QString& where) { return db::valueInteger(books->scalar("SELECT COUNT(*) FROM " + where)); }
  double real(const QString& sql, const QVariantList& params = {}) { return db::valueReal(books->scalar(sql, params)); }
  QString text(const QString& sql, const QVariantList& params = {}) { return db::valueText(books->scalar(sql, params)); }

  // Posting is past its opening phase, so the engine asks no opening question.
  void leaveOpeningPhase() {
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "false");
    books->exec("INSERT INTO monthtable (id, yf, qsdate) VALUES (?, '本月', '2024-03-01')", {common::NextId(*books, "monthtable")});
    t.commit();
  }

  std::unique_ptr<TFwcheck> open(const QString& kind, const QString& mode = "添加", qint64 id = 0) {
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = kind;
    w->DoType = mode;
    w->DocId = id;
    w->show();
    return w;
  }
  void setStore(TFwcheck* w) {
    w->Qmcheck.setValue("chstoreid", storeId);
    after(w, "出货仓库")->setText(storeName);
  }
  void setCustomer(TFwcheck* w, qint64 id, const QString& name) {
    w->Qmcheck.setValue("customerid", id);
    after(w, "客户全名")->setText(name);
  }
  // Lines typed into the grid as the line editing leaves them, then the totals.
  void setLines(TFwcheck* w, const QList<Line>& lines) {
    widgets::StringGrid* g = w->grid();
    const int name = 3, qty = w->QtyCol, price = w->PriceCol, discount = w->DiscountCol, amount = w->AmountCol;
    for (int i = 0; i < lines.size(); ++i) {
      const Line& l = lines[i];
      const int row = i + 1;
      g->setCell(0, row, QString::number(l.goodsId));
      g->setCell(1, row, QString::number(row));
      g->setCell(2, row, l.number);
      g->setCell(name, row, l.name);
      g->setCell(qty, row, l.qty);
      g->setCell(price, row, l.price);
      g->setCell(discount, row, l.discount);
      g->setCell(amount, row, l.amount);
      if (w->PointsCol > 0) g->setCell(w->PointsCol, row, l.points);
    }
    w->TotalsOfGrid(g);
  }
  Line line(int i, const QString& qty, const QString& price, const QString& discount, const QString& amount, const QString& points = "0") {
    return Line{goods[i][0].toLongLong(), goods[i][1], goods[i][2], qty, price, discount, amount, points};
  }
  QStringList retailCustomer() {
    const db::Row r = *books->queryOne(
        "SELECT id, number, name FROM customer WHERE class LIKE '/零售客户%' AND number <> '' ORDER BY id LIMIT 1");
    books->exec("UPDATE customer SET jf = 0, hyjb = '', ysmoney = 0, ysuplimit = 0 WHERE id = ?", {r.integer("id")});
    return {r.text("id"), r.text("number"), r.text("name")};
  }
  QStringList wholesaleCustomer(double limit) {
    const db::Row r = *books->queryOne("SELECT id, name FROM customer WHERE class LIKE '/批发客户%' ORDER BY id LIMIT 1");
    books->exec("UPDATE customer SET ysmoney = 0, ysuplimit = ? WHERE id = ?", {limit, r.integer("id")});
    return {r.text("id"), r.text("name")};
  }
  // A retail sale of two goods for 130, 100 received: the first 2 × 50, the second 1 × 30 without a discount.
  std::unique_ptr<TFwcheck> retailSale(const QStringList& customer) {
    auto w = open("零售单录入");
    setStore(w.get());
    setCustomer(w.get(), customer[0].toLongLong(), customer[2]);
    after(w.get(), "客户编号")->setText(customer[1]);
    setLines(w.get(), {line(0, "2", "50", "1", "100", "40"), line(1, "1", "30", "", "30", "20")});
    w->Qmcheck.setText("skmoney", "100");
    return w;
  }
  std::unique_ptr<TFwcheck> wholesaleSale(const QStringList& customer) {
    auto w = open("批发单录入");
    setStore(w.get());
    setCustomer(w.get(), customer[0].toLongLong(), customer[1]);
    setLines(w.get(), {line(0, "2", "50", "1", "100")});
    w->Qmcheck.setText("sfmoney", "0");
    return w;
  }
  double stock(int i) {
    return real("SELECT kcnumber FROM storegoods WHERE storeid = ? AND goodsid = ?", {storeId, goods[i][0].toLongLong()});
  }
  double subject(const QString& name) { return real("SELECT ljmoney FROM subject WHERE name = ?", {name}); }
};

TEST_F(DocumentSaveTest, RefusedSavesShowTheirMessageAndStoreNothing) {
  const QStringList customer = retailCustomer();
  struct Case {
    const char* what;
    std::function<void(TFwcheck*)> spoil;
    QString message;
  } cases[] = {
      {"store empty", [](TFwcheck* w) { w->Qmcheck.setValue("chstoreid", QVariant()); }, "请输入出货仓库"},
      {"date with slashes", [](TFwcheck* w) { w->Qmcheck.setText("rq", "2024/03/05"); }, "日期的格式应为'xxxx-xx-xx',例如：'2000-01-01'。"},
      {"date without leading zeros", [](TFwcheck* w) { w->Qmcheck.setText("rq", "2024-3-5"); }, "日期的格式应为'xxxx-xx-xx',例如：'2000-01-01'。"},
      {"cylinder without axis", [](TFwcheck* w) { w->Qmcheck.setText("ABC76", "-0.50"); w->Qmcheck.setText("ABC78", ""); }, "请录入左眼的轴向。"},
      {"prism without base", [](TFwcheck* w) { w->Qmcheck.setText("ABC142", "1"); w->Qmcheck.setText("ABC144", ""); }, "请录入右眼的基底。"},
      {"quantity zero", [](TFwcheck* w) { w->grid()->setCell(w->QtyCol, 2, "0"); }, "数量不允许为零或负数。"},
      {"negative price", [](TFwcheck* w) { w->grid()->setCell(w->PriceCol, 1, "-1"); }, "价格不允许为负数。"},
      {"negative discount", [](TFwcheck* w) { w->grid()->setCell(w->DiscountCol, 1, "-0.5"); }, "折扣不允许为负数。"},
      {"quantity not a number", [](TFwcheck* w) { w->grid()->setCell(w->QtyCol, 1, "two"); }, "操作失败。"},
  };
  const qint64 before = count("maincheck");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = retailSale(customer);
    messages->clear();
    c.spoil(w.get());
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList{c.message});
    EXPECT_TRUE(w->isVisible());  // the window stays for the correction
    EXPECT_FALSE(w->Changed);
    EXPECT_EQ(count("maincheck"), before);
  }
  // The line refusal selects the offending cell.
  auto w = retailSale(customer);
  w->grid()->setCell(w->DiscountCol, 2, "-1");
  messages->clear();
  EXPECT_FALSE(w->SaveDocument());
  EXPECT_EQ(w->grid()->row(), 2);
  EXPECT_EQ(w->grid()->col(), w->DiscountCol);
}

// A sale saved while another program holds the set for writing past the server's busy timeout says
// so in the busy text, not "操作失败。", and stores nothing; the same click stores it once the set is free.
TEST_F(DocumentSaveTest, ASaleOnAHeldSetSaysToWaitAndIsStoredOnceItIsFree) {
  const QStringList customer = retailCustomer();
  const qint64 before = count("maincheck");
  auto w = retailSale(customer);
  messages->clear();
  {
    db::Connection holder(QDir(dataDir).filePath("darevar.gdb"));
    holder.execScript("BEGIN IMMEDIATE");
    w->SpeedButton1->click();  // 存入草稿
    holder.execScript("ROLLBACK");
  }
  EXPECT_EQ(messages->texts(), QStringList{common::reply::kBusy});
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->Changed);
  EXPECT_EQ(count("maincheck"), before);
  messages->clear();
  w->SpeedButton1->click();
  EXPECT_TRUE(w->Changed) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(count("maincheck"), before + 1);
}

// A numbered sale the server refuses for the 单据 counter (not a whole number the numbering takes, or
// at 999999999, the largest it takes) shows the counter's instruction, not "操作失败。", and stores
// nothing; no number longer than the numbering's is ever stored.
TEST_F(DocumentSaveTest, ABadCounterShowsWhereToMendIt) {
  const QStringList customer = retailCustomer();
  const QString prefix = books->scalar("SELECT f_value FROM systemset WHERE mkey = '自动编号配置' AND name = '单据自动编号前缀'").toString();
  for (const QString& counter : {QStringLiteral("abc"), QStringLiteral("999999999")}) {
    SCOPED_TRACE(counter.toStdString());
    {
      db::Transaction t(*books);
      common::WriteSetting(*books, "自动编号配置", "单据自动编号当前号码", counter);
      t.commit();
    }
    const qint64 before = count("maincheck");
    auto w = retailSale(customer);
    ASSERT_TRUE(w->AutoNumber);
    messages->clear();
    w->SpeedButton1->click();  // 存入草稿
    EXPECT_EQ(messages->texts(), QStringList{counter == "abc" ? common::badAutoNumberCounter("单据", counter, prefix)
                                                              : common::usedUpAutoNumberCounter("单据")});
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Changed);
    EXPECT_EQ(count("maincheck"), before);
  }
  EXPECT_EQ(count("maincheck WHERE number = '" + prefix + "1000000000'"), 0);
}

// A clerk without 销售打折权限 hears of a member's discount once per sale: when the member is
// taken, not again when the sale is saved and shown stored, nor when it is saved again; a stored sale
// opened in a window of its own says it once, after the window is drawn; the next sale says it anew.
TEST_F(DocumentSaveTest, TheMemberDiscountWarningComesOncePerSale) {
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "打折配置", "自动打折", "true");
    common::WriteSetting(*books, "打折配置", "打折依据", "按消费积分打折");
    books->exec("INSERT INTO userinfo (id, number, name, f_password) VALUES (9301, '9301', '收银员', '')");
    t.commit();
  }
  const QStringList customer = retailCustomer();
  books->exec("UPDATE customer SET jf = 100 WHERE id = ?", {customer[0].toLongLong()});
  main->UserName = "收银员";
  const QString said = "本单已按会员折扣 0.95 打折：过帐本单需要销售打折权限，请由有此权限的人员过帐。";
  auto told = [&] { return messages->texts().count(said); };
  auto takeMember = [&](TFwcheck* w) {
    auto* number = qobject_cast<QLineEdit*>(after(w, "客户编号"));
    ASSERT_NE(number, nullptr);
    number->setFocus();
    number->setText(customer[1]);
    QTest::keyClick(number, Qt::Key_Return);
    QApplication::processEvents();
  };
  auto w = open("零售单录入");
  setStore(w.get());
  setLines(w.get(), {line(0, "2", "50", "1", "100"), line(1, "1", "30", "", "30")});
  w->Qmcheck.setText("skmoney", "130");
  messages->clear();
  takeMember(w.get());
  EXPECT_EQ(told(), 1) << messages->texts().join("|").toStdString();
  EXPECT_DOUBLE_EQ(w->MemberDiscount, 0.95);
  // Saved and shown stored (as printing or a refused posting shows it), twice.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(w->SaveDocument()) << messages->texts().join("|").toStdString();
    w->ClearBuilt();
    w->DoType = "修改";
    w->FormShow();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(w->MemberDiscount, 0.95);
    EXPECT_EQ(told(), 1) << messages->texts().join("|").toStdString();
  }
  const qint64 id = w->DocId;
  ASSERT_GT(id, 0);
  // The stored sale in a window of its own: said once, after the window is built.
  auto stored = open("零售单录入", "修改", id);
  EXPECT_EQ(told(), 1);
  QApplication::processEvents();
  EXPECT_EQ(told(), 2);
  stored->close();
  // 存盘继续: the next sale is a sale of its own.
  setLines(w.get(), {line(0, "2", "50", "1", "100"), line(1, "1", "30", "", "30")});
  w->SpeedButton2Click();
  EXPECT_EQ(w->DoType, "添加");
  setStore(w.get());
  takeMember(w.get());
  EXPECT_EQ(told(), 3) << messages->texts().join("|").toStdString();
  main->UserName = "超级用户";
}

TEST_F(DocumentSaveTest, DraftStoresTheHeadTheLinesAndAComposedDescription) {
  const QStringList customer = retailCustomer();
  auto w = retailSale(customer);
  const QString agent = after(w.get(), "经手人")->text();
  messages->clear();
  w->SpeedButton1->click();
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('/').toStdString();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->Changed);
  const qint64 id = w->DocId;
  const db::Row head = *books->queryOne("SELECT * FROM maincheck WHERE id = ?", {id});
  EXPECT_EQ(head.text("djtype"), "零售单");
  EXPECT_EQ(head.text("ifcheck"), "false");
  EXPECT_EQ(head.text("runner"), "超级用户");
  EXPECT_EQ(head.integer("customerid"), customer[0].toLongLong());
  EXPECT_EQ(head.integer("chstoreid"), storeId);
  EXPECT_DOUBLE_EQ(head.real("cjmoney"), 130);  // the grid total, no deal amount typed
  EXPECT_DOUBLE_EQ(head.real("sfmoney"), 100);  // received less change
  EXPECT_EQ(head.text("description"), "销售【" + goods[0][2] + "】等给【" + customer[2] + "】：" + agent) << head.text("description").toStdString();
  const auto lines = books->query("SELECT * FROM detailcheck WHERE checkid = ? ORDER BY id", {id});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].integer("goodsid"), goods[0][0].toLongLong());
  EXPECT_DOUBLE_EQ(lines[0].real("number"), 2);
  EXPECT_DOUBLE_EQ(lines[0].real("je"), 100);
  EXPECT_DOUBLE_EQ(lines[0].real("untaxje"), 100);
  EXPECT_DOUBLE_EQ(lines[0].real("untaxprice"), 50);
  EXPECT_DOUBLE_EQ(lines[1].real("zk"), 1);  // an empty discount is no discount
  EXPECT_DOUBLE_EQ(lines[1].real("jf"), 20);

  // Saved again in 修改, a typed description stays as typed and the lines are replaced.
  auto again = open("零售单录入", "修改", id);
  again->Qmcheck.setText("description", "自己写的");
  again->grid()->setCell(again->QtyCol, 1, "3");
  ASSERT_TRUE(again->SaveDocument());
  EXPECT_EQ(again->DocId, id);
  EXPECT_EQ(text("SELECT description FROM maincheck WHERE id = ?", {id}), "自己写的");
  EXPECT_DOUBLE_EQ(real("SELECT SUM(number) FROM detailcheck WHERE checkid = ?", {id}), 4);
  EXPECT_EQ(count("maincheck WHERE djtype = '零售单'"), 1);
}

TEST_F(DocumentSaveTest, EnterInTheLastFieldSavesTheDraftAndCloses) {
  const QStringList customer = retailCustomer();
  auto w = retailSale(customer);
  QWidget* last = nullptr;
  for (QWidget* b : w->builtControls())
    if (b->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(b)) last = b;
  ASSERT_NE(qobject_cast<QLineEdit*>(last), nullptr);
  last->setFocus();
  QTest::keyClick(last, Qt::Key_Return);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->Changed);
  EXPECT_EQ(count("maincheck WHERE djtype = '零售单'"), 1);
}

TEST_F(DocumentSaveTest, RetailSalePostedMovesEveryFigureAndItsReversalPutsThemBack) {
  const QStringList customer = retailCustomer();
  const qint64 customerId = customer[0].toLongLong();
  const double stock0 = stock(0), stock1 = stock(1), cash = subject("现金"), receivable = subject("应收款");
  const double xf = real("SELECT xfmoney FROM customer WHERE id = ?", {customerId});
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);

  auto w = retailSale(customer);
  messages->clear();
  messages->answer({true, true});  // post it; and yes, the books leave their opening phase
  w->SpeedButton4->click();
  EXPECT_TRUE(messages->scriptUsedUp());
  ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join('/').toStdString();
  EXPECT_EQ(messages->texts()[0], "请再次确认是否让此单据过帐？");
  EXPECT_TRUE(messages->texts()[1].contains("本单据审核后，就意味着您已经进入了正轨"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->Changed);
  const qint64 id = w->DocId;
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  EXPECT_DOUBLE_EQ(stock(0), stock0 - 2);
  EXPECT_DOUBLE_EQ(stock(1), stock1 - 1);
  EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {customerId}), 30);
  EXPECT_DOUBLE_EQ(real("SELECT jf FROM customer WHERE id = ?", {customerId}), 60);
  EXPECT_EQ(text("SELECT hyjb FROM customer WHERE id = ?", {customerId}), "一级会员");
  EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {customerId}), xf + 100);
  EXPECT_DOUBLE_EQ(subject("现金"), cash + 100);
  EXPECT_DOUBLE_EQ(subject("应收款"), receivable + 30);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  // The reversal from the view page, after its two confirmations.
  auto view = open("零售单录入", "查看", id);
  EXPECT_EQ(view->Notebook1->currentIndex(), 1);
  messages->clear();
  messages->answer({true, true});
  view->SpeedButton9->click();
  EXPECT_EQ(messages->texts(), QStringList({"红字反冲将反算此张单据，是否真的反冲？", "请再次确认是否真的反冲？"}));
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(view->Changed);
  EXPECT_EQ(text("SELECT ifrollback FROM maincheck WHERE id = ?", {id}), "true");
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  EXPECT_EQ(text("SELECT hyjb FROM customer WHERE id = ?", {customerId}), "");

  // Reversed once, the document cannot be reversed again: the window says so and stays.
  auto twice = open("零售单录入", "查看", id);
  messages->clear();
  twice->SpeedButton9->click();
  EXPECT_EQ(messages->texts(), QStringList{"此单据已经被冲帐，不能再进行反冲。"});
  EXPECT_TRUE(twice->isVisible());
}

TEST_F(DocumentSaveTest, ARefusedOrDeclinedPostingReopensTheStoredDocument) {
  const QStringList customer = retailCustomer();
  // Declining the opening question: no message, the draft stays stored and opens in 修改.
  auto w = retailSale(customer);
  messages->clear();
  messages->answer({true, false});
  w->SpeedButton4->click();
  EXPECT_EQ(messages->texts().size(), 2);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->DoType, "修改");
  const qint64 id = w->DocId;
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "false");
  EXPECT_EQ(w->Qmcheck.text("id"), QString::number(id));
  // A refusal by the engine is shown; saving again changes the same document.
  leaveOpeningPhase();
  books->exec("UPDATE storegoods SET kcnumber = 1 WHERE storeid = ? AND goodsid = ?", {storeId, goods[0][0].toLongLong()});
  messages->clear();
  messages->answer({true});
  w->SpeedButton4->click();
  ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join('/').toStdString();
  EXPECT_TRUE(messages->texts()[1].contains("负库存")) << messages->texts()[1].toStdString();
  EXPECT_EQ(w->DoType, "修改");
  w->SpeedButton1->click();
  EXPECT_EQ(count("maincheck WHERE djtype = '零售单'"), 1);
}

TEST_F(DocumentSaveTest, WholesaleOverTheReceivableLimitAsksAndPostsAfterYes) {
  leaveOpeningPhase();
  const QStringList customer = wholesaleCustomer(10);
  auto w = wholesaleSale(customer);
  messages->clear();
  messages->answer({true, true});
  w->SpeedButton4->click();
  ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join('/').toStdString();
  EXPECT_EQ(messages->texts()[1], customer[1] + "的应收款已经超过其应收上限，是否继续发货。");
  EXPECT_EQ(messages->shown()[1].title, "确认");
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {w->DocId}), "true");
  EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {customer[0].toLongLong()}), 100);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

TEST_F(DocumentSaveTest, OverLimitRefusedThenSavedAgainStoresOneDocument) {
  leaveOpeningPhase();
  // A salesman who may enter and post sales, but not over a customer's limit.
  books->exec("INSERT INTO userinfo (id, number, name, f_password, store) VALUES (50, '050', '店员', '', '')");
  books->exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 50, id, 'true', '' FROM rightinfo "
              "WHERE name IN ('销售单录入权限', '销售单审核权限')");
  const QStringList customer = wholesaleCustomer(10);
  const qint64 before = count("maincheck WHERE djtype = '批发单'");
  auto w = wholesaleSale(customer);
  main->UserName = "店员";
  messages->clear();
  messages->answer({true});
  w->SpeedButton4->click();
  EXPECT_EQ(messages->texts(), QStringList({"请再次确认是否让此单据过帐？", "对不起，您不能审核有超额应收款的批发单。"}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->DoType, "修改");
  EXPECT_EQ(count("maincheck WHERE djtype = '批发单'"), before + 1);
  messages->clear();
  w->SpeedButton1->click();
  main->UserName = "超级用户";
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('/').toStdString();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(count("maincheck WHERE djtype = '批发单'"), before + 1);
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {w->DocId}), "false");
}

}  // namespace

namespace {

TEST_F(DocumentSaveTest, SaveAndContinueStartsABlankDocumentOfTheSameKind) {
  auto w = retailSale(retailCustomer());
  ASSERT_TRUE(w->isVisible());
  w->move(40, 50);  // where the clerk put it
  w->SpeedButton2->click();
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->pos(), QPoint(40, 50));  // the blank document stays where the window was
  EXPECT_TRUE(w->Changed);
  EXPECT_EQ(w->DoType, "添加");
  EXPECT_EQ(w->grid()->cell(0, 1), "");
  EXPECT_EQ(w->Qmcheck.text("customerid"), "");
  EXPECT_EQ(count("maincheck WHERE djtype = '零售单'"), 1);
}

// The entry window needs no main window: it reads the user and the rights from the session.
class DocumentSaveSessionTest : public DocumentSaveTest {
 protected:
  void startClient() override { makeSession("超级用户", "2024-03-05"); }
};

TEST_F(DocumentSaveSessionTest, AnotherUsersDraftAndAStoreOutsideTheUsersListAreRefused) {
  ASSERT_EQ(main, nullptr);
  books->exec("INSERT INTO userinfo (id, number, name, f_password, store) VALUES (50, '050', '店员', '', '某分店')");
  books->exec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT 50, id, 'true', '' FROM rightinfo "
              "WHERE name IN ('销售单录入权限', '只能修改和删除自己录入的单据')");
  auto draft = retailSale(retailCustomer());
  ASSERT_TRUE(draft->SaveDocument());
  const qint64 id = draft->DocId;

  session->UserName = "店员";
  auto edit = open("零售单录入", "修改", id);
  messages->clear();
  EXPECT_FALSE(edit->SaveDocument());
  auto fresh = retailSale(retailCustomer());
  EXPECT_FALSE(fresh->SaveDocument());
  session->UserName = "超级用户";
  EXPECT_EQ(messages->texts(), QStringList({"对不起，您只能修改自己录入的单据。",
                                            "对不起，您的分店权限范围不允许您保存此单据，请重新选择分店仓库。"}));
  EXPECT_EQ(count("maincheck WHERE djtype = '零售单'"), 1);
}

}  // namespace

namespace {

// A new customer named like a known one: Cancel at the question saves nothing and opens no picker.
TEST_F(DocumentSaveTest, CancelAtTheSameNameQuestionSavesNothing) {
  const QStringList known = retailCustomer();
  auto w = open("零售单录入");
  setStore(w.get());
  after(w.get(), "客户全名")->setText(known[2]);  // typed, not picked: no customer id
  setLines(w.get(), {line(0, "2", "50", "1", "100", "40")});
  w->Qmcheck.setText("skmoney", "100");
  const qint64 documents = count("maincheck"), customers = count("customer");
  messages->clear();
  messages->answer({ui::Answer::Cancel});
  EXPECT_FALSE(w->SaveDocument());
  EXPECT_EQ(messages->texts(), QStringList{"已存在名叫【" + known[2] + "】的客户。是否需要选择一个同名客户用于保存当前的客户资料？"});
  EXPECT_EQ(count("maincheck"), documents);
  EXPECT_EQ(count("customer"), customers);
  EXPECT_EQ(script.strays(), 0);
}

// The text message to the customer after a posted retail sale, sent by the server through a fake gateway.
class AfterSaleSmsTest : public DocumentSaveTest {
 protected:
  testsupport::FakeSmsGateway gateway;

  void SetUp() override {
    DocumentSaveTest::SetUp();
    gateway.addAccount("shop", {"gw-secret"});
    state.sms.address = gateway.address();
    state.sms.sourceNumber = "13900000000";
    leaveOpeningPhase();
    db::Transaction t(*books);
    common::WriteSetting(*books, "短信配置", "零售单审核后是否自动发送", "true");
    common::WriteSetting(*books, "短信配置", "零售单审核后的发送内容", "<xm>您好，您的眼镜已配好|请来店取镜。");
    t.commit();
  }
  void registerAccount() {
    ASSERT_EQ(client::SmsRequest("register", {"organisation", "", "user", "shop", "password", "gw-secret"}).result, "done");
  }
  // Posts a retail sale to the customer with the mobile number typed; the messages shown after the confirmation.
  QStringList post(const QStringList& customer, const QString& mobile, qint64* id = nullptr) {
    auto w = retailSale(customer);
    after(w.get(), "手机")->setText(mobile);
    messages->clear();
    messages->answer({true});
    w->SpeedButton4->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {w->DocId}), "true");
    if (id) *id = w->DocId;
    return messages->texts().mid(1);
  }
};

TEST_F(AfterSaleSmsTest, TheShopsTextWithTheCustomersNameGoesToTheMobileAndIsLogged) {
  registerAccount();
  const QStringList customer = retailCustomer();
  qint64 id = 0;
  EXPECT_EQ(post(customer, "13811112222", &id), QStringList());
  ASSERT_EQ(gateway.sent().size(), 1);
  EXPECT_EQ(gateway.sent().at(0).destination, "13811112222");
  EXPECT_EQ(gateway.sent().at(0).text, customer[2] + "您好，您的眼镜已配好|请来店取镜。");
  const auto row = books->queryOne("SELECT * FROM noteinout");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->text("way") + ";" + row->text("content") + ";" + row->text("customerid"),
            "自动发送;" + customer[2] + "您好，您的眼镜已配好|请来店取镜。;" + customer[0]);
}

TEST_F(AfterSaleSmsTest, ARefusedPartAsksForAManualSendUnlessThereIsNoNumber) {
  registerAccount();
  const QStringList customer = retailCustomer();
  gateway.setSendResult(-10);
  EXPECT_EQ(post(customer, "13811112222"), QStringList{"短信发送失败，请手动发送。"});
  // Neither the field nor the sale holds a number: the clerk is told nothing went out.
  EXPECT_EQ(post(customer, ""), QStringList{"本单没有客户的手机号码，短信没有发送。"});
  EXPECT_EQ(count("noteinout"), 0);
  EXPECT_TRUE(gateway.sent().isEmpty());  // the gateway keeps only what it accepted
}

// A walk-in sale without any customer: posted without a word about messages.
TEST_F(AfterSaleSmsTest, AWalkInSaleIsPostedWithoutAWordAboutMessages) {
  registerAccount();
  auto w = open("零售单录入");
  setStore(w.get());
  setLines(w.get(), {line(0, "2", "50", "1", "100", "40")});
  w->Qmcheck.setText("skmoney", "100");
  messages->clear();
  messages->answer({true});
  w->SpeedButton4->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {w->DocId}), "true");
  EXPECT_EQ(messages->texts().mid(1), QStringList());
}

// The usual way: the customer taken by member card, the head holding the customer's mobile number
// while the screen's 手机 stays empty.
TEST_F(AfterSaleSmsTest, ACustomerTakenByCardGetsTheMessageOnTheNumberTheSaleStored) {
  registerAccount();
  const QStringList customer = retailCustomer();
  books->exec("UPDATE customer SET hykh = 'HY900059', bp = '13866667777' WHERE id = ?", {customer[0]});
  auto w = open("零售单录入");
  setStore(w.get());
  QLineEdit* card = after(w.get(), "会员卡号");
  ASSERT_TRUE(card);
  card->setFocus();
  QTest::keyClicks(card, "HY900059");
  QTest::keyClick(card, Qt::Key_Return);
  EXPECT_EQ(after(w.get(), "客户全名")->text(), customer[2]);
  EXPECT_EQ(w->Qmcheck.text("khsj"), "13866667777");
  if (QLineEdit* mobile = after(w.get(), "手机")) mobile->clear();
  setLines(w.get(), {line(0, "2", "50", "1", "100", "40"), line(1, "1", "30", "", "30", "20")});
  w->Qmcheck.setText("skmoney", "100");
  messages->clear();
  messages->answer({true});
  w->SpeedButton4->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(messages->texts().mid(1), QStringList());
  ASSERT_EQ(gateway.sent().size(), 1);
  EXPECT_EQ(gateway.sent().at(0).destination, "13866667777");
  EXPECT_EQ(text("SELECT sjnumber || ';' || customerid FROM noteinout"), "13866667777;" + customer[0]);
}

TEST_F(AfterSaleSmsTest, WithoutAnAccountTheWindowSaysSoAndCloses) {
  EXPECT_EQ(post(retailCustomer(), "13811112222"), QStringList{"请先注册短信用户。"});
  EXPECT_TRUE(gateway.sent().isEmpty());
}

}  // namespace
