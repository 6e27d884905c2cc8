// A receipt started from a retail sale on a real server with the demo shop: the sale is saved and
// reopened for editing, and a receipt for its customer and agent opens on top of it.
#include "client/tests/demoshopfixture.h"

#include "client/documents/tfwcheck.h"
#include "client/widgets/stringgrid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

class ReceiptFromDocumentTest : public DemoShopTest {
 protected:
  void TearDown() override {
    Fwcheck = nullptr;
    DemoShopTest::TearDown();
  }
  // A retail sale of one goods for the customer and agent given, opened as the main window opens it.
  std::unique_ptr<TFwcheck> retailSale(const QString& customer, const QString& agent, const QString& goodsNumber) {
    auto w = std::make_unique<TFwcheck>();
    Fwcheck = w.get();
    w->WriteName = "零售单录入";
    w->DoType = "添加";
    w->FormShow();
    w->Qmcheck.setText("customerid", customer);
    // The head shows the taken customer's number, as a picker or a typed number leaves it.
    if (auto* number = qobject_cast<QLineEdit*>(w->builtControl("khnumber")))
      number->setText(serverRow("select number from customer where id=?", {customer}).value(0));
    w->Qmcheck.setText("agentid", agent);
    w->Qmcheck.setText("chstoreid", serverRow("select min(id) from store").value(0));
    widgets::StringGrid* g = w->grid();
    g->setFocus();
    g->setCurrent(2, 1);
    g->setCell(2, 1, goodsNumber);
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_FALSE(g->cell(0, 1).isEmpty());
    g->setCell(w->QtyCol, 1, "1");
    g->setCurrent(4, 2);
    return w;
  }
};

TEST_F(ReceiptFromDocumentTest, SavesTheSaleKeepsItOpenInModifyAndOpensAReceiptForItsCustomerAndAgent) {
  const QStringList customer = serverRow("select id, name from customer where class like '/零售客户%' order by id limit 1");
  const QStringList agent = serverRow("select id from employee order by id desc limit 1");
  const QStringList goods = serverRow("select id, number from goods where lsprice>0 order by id limit 1");
  ASSERT_EQ(customer.size(), 2);
  ASSERT_EQ(agent.size(), 1);
  ASSERT_EQ(goods.size(), 2);
  auto w = retailSale(customer[0], agent[0], goods[1]);

  // On a retail sale the button offers the menu of follow-up documents; the processing sheet is offered too.
  EXPECT_EQ(w->SpeedButton13->text(), "生成单据(&M)");
  w->SpeedButton13->click();
  EXPECT_EQ(QApplication::activePopupWidget(), w->PopupMenu3);
  w->PopupMenu3->hide();
  EXPECT_TRUE(w->N4->isEnabled());
  EXPECT_TRUE(w->N5->isEnabled());

  bool opened = false;
  script.then([&](QWidget* m) {
    auto* r = qobject_cast<TFwcheck*>(m);
    ASSERT_NE(r, nullptr) << m->metaObject()->className();
    opened = true;
    EXPECT_EQ(Fwcheck, r);
    EXPECT_EQ(r->WriteName, "收款单录入");
    EXPECT_EQ(r->DoType, "添加");
    EXPECT_EQ(r->Qmcheck.text("customerid"), customer[0]);
    EXPECT_EQ(r->Qmcheck.text("agentid"), agent[0]);
    ASSERT_NE(after(r, "往来客商"), nullptr);
    EXPECT_EQ(after(r, "往来客商")->text(), customer[1]);
    // The sale was stored and reopened before the receipt opened.
    EXPECT_EQ(w->DoType, "修改");
    r->close();
  });
  w->N4->trigger();
  ASSERT_TRUE(opened) << messages->texts().join("|").toStdString();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(messages->texts(), QStringList());

  ASSERT_GT(w->DocId, 0);
  EXPECT_EQ(serverRow("select djtype, customerid, agentid, ifcheck from maincheck where id=?", {w->DocId}),
            (QStringList{"零售单", customer[0], agent[0], "false"}));
  EXPECT_EQ(serverRow("select count(*), min(goodsid) from detailcheck where checkid=?", {w->DocId}), (QStringList{"1", goods[0]}));
  // The sale stays open for editing, shown as stored; generating a receipt is no change to report.
  EXPECT_EQ(w->DoType, "修改");
  EXPECT_EQ(w->grid()->cell(0, 1), goods[0]);
  EXPECT_FALSE(w->Changed);
  EXPECT_EQ(Fwcheck, w.get());
}

TEST_F(ReceiptFromDocumentTest, AFailedSaveOpensNoReceiptAndLeavesTheSaleAsEntered) {
  const QStringList customer = serverRow("select id from customer where class like '/零售客户%' order by id limit 1");
  const QStringList goods = serverRow("select number from goods where lsprice>0 order by id limit 1");
  auto w = retailSale(customer.value(0), "", goods.value(0));
  // A right-eye cylinder without its axis: the save refuses and says why.
  w->Qmcheck.setText("ABC77", "-1.00");
  w->N4->trigger();
  EXPECT_EQ(messages->texts(), QStringList{"请录入右眼的轴向。"});
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(w->DoType, "添加");
  EXPECT_EQ(w->DocId, 0);
  EXPECT_FALSE(w->grid()->cell(0, 1).isEmpty());
}

}  // namespace
