// The money documents in the entry window on the demo shop, typed by keys and clicks as a clerk does:
// a payment that settles a purchase picked through its picker, a receipt started from a retail sale
// sold on credit, the expense and income documents and a cash transfer; posted, printed through both
// layouts with the amount in capitals, and reversed.
#include "client/tests/goodsdocumentsfixture.h"

#include "common/capitals.h"
#include "common/textformats.h"

#include <QAction>
#include <QMenu>

namespace {

using goodsdocs::GoodsDocumentsTest;

struct SubjectRow {
  qint64 id = 0;
  QString number, name;
};

class MoneyDocumentsTest : public GoodsDocumentsTest {
 protected:
  SubjectRow cash, bank;

  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    cash = subjectWhere("name = '现金'");
    bank = subjectWhere("class LIKE '/资产类/银行存款合计%'");
    ASSERT_GT(cash.id, 0);
    ASSERT_GT(bank.id, 0);
  }
  void TearDown() override {
    Fwcheck = nullptr;
    GoodsDocumentsTest::TearDown();
  }
  SubjectRow subjectWhere(const QString& condition) {
    const auto r = books->queryOne("SELECT id, number, name FROM subject WHERE " + condition + " ORDER BY id LIMIT 1");
    return r ? SubjectRow{r->integer("id"), r->text("number"), r->text("name")} : SubjectRow{};
  }
  // An expense or income item added as the master-data window adds it.
  SubjectRow addItem(const QString& kind, const QString& number, const QString& name, const QString& cls) {
    const QString record = common::BuildRecordText({{"number", number}, {"name", name}, {"class", cls}});
    const auto reply = connection().call("writeBaseinfo", {kind, "添加", "0", record, "false"});
    EXPECT_NE(reply.value_or("false"), "false");
    return subjectWhere("number = '" + number + "'");
  }
  double balanceOf(const SubjectRow& s) { return real("SELECT ljmoney FROM subject WHERE id = ?", {s.id}); }
  double partner(const QString& id, const char* field) {
    return real(QString("SELECT %1 FROM customer WHERE id = ?").arg(field), {id});
  }
  double headField(qint64 id, const char* field) {
    return real(QString("SELECT %1 FROM maincheck WHERE id = ?").arg(field), {id});
  }
  QStringList partnerOf(const char* classPrefix) {
    const db::Row c = *books->queryOne("SELECT id, name, class FROM customer WHERE class LIKE ? ORDER BY id LIMIT 1",
                                       {QVariant(QString(classPrefix) + "%")});
    return {c.text("id"), c.text("name"), c.text("class")};
  }
  int amountColumn(TFwcheck* w) { return captions(w->grid()).indexOf("金额") + 2; }
  // A subject line as the clerk types it: the subject's number and Enter, which fills the line and
  // moves on to the amount, then the amount and Enter.
  void typeSubjectLine(TFwcheck* w, int row, const SubjectRow& s, const QString& amount) {
    widgets::StringGrid* g = w->grid();
    g->setFocus();
    g->setCurrent(2, row);
    g->setCell(1, row, QString::number(row));
    g->setCell(2, row, s.number);
    QTest::keyClick(g, Qt::Key_Return);
    ASSERT_EQ(g->cell(0, row), QString::number(s.id)) << s.name.toStdString();
    EXPECT_EQ(g->cell(3, row), s.name);
    ASSERT_EQ(g->col(), amountColumn(w));
    g->setCell(g->col(), row, amount);
    QTest::keyClick(g, Qt::Key_Return);
  }
  // A head item picked through its button: the picker of its kind opens, the row is chosen there
  // (under the category node where the kind lists by category); listed takes the ids it offered.
  void pick(TFwcheck* w, const QString& caption, const QString& pickerKind, const QString& id, const QString& node = {},
            QStringList* listed = nullptr) {
    QToolButton* button = buttonOf(w, caption);
    ASSERT_NE(button, nullptr) << caption.toStdString();
    script.then([=](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      EXPECT_EQ(p->ChooseKind, pickerKind);
      if (!node.isEmpty()) selectNode(p, node);
      for (int r = 1; listed && r < p->StringGrid1->rowCount(); ++r)
        if (!p->StringGrid1->cell(0, r).isEmpty()) *listed << p->StringGrid1->cell(0, r);
      chooseRow(p, id);
    });
    button->click();
    ASSERT_TRUE(script.done()) << caption.toStdString();
  }
  // A typed figure below the grid (实付金额, 实收金额).
  static void typeFigure(TFwcheck* w, const QString& caption, const QString& amount) {
    QLineEdit* e = after(w, caption);
    ASSERT_NE(e, nullptr) << caption.toStdString();
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, amount);
  }
  // Both layouts print the number, what is named and the line total in figures and in capitals.
  void expectPrintedWithTotal(const QString& kind, qint64 id, QStringList expected, const QString& total) {
    expected << numberOf(id) << total << common::AmountToCapitals(total);
    expectPrinted(kind, id, expected);
  }
};

// A payment to a supplier settling the purchase it picks: the purchase's settled amount rises.
TEST_F(MoneyDocumentsTest, PaymentSettlesThePurchasePickedThroughItsPicker) {
  auto purchase = openShown("进货单录入");
  choose(purchase.get(), "入库仓库", "jhstoreid", from, fromName);
  choose(purchase.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  typeLine(purchase.get(), 1, goods[0], "4", "25");
  takeDeal(purchase.get(), "0");
  const qint64 bought = post(purchase.get());
  ASSERT_GT(bought, 0);
  const double settled0 = headField(bought, "skje");
  auto cashPurchase = openShown("进货单录入");
  choose(cashPurchase.get(), "入库仓库", "jhstoreid", from, fromName);
  choose(cashPurchase.get(), "供货商", "customerid", supplier[0].toLongLong(), supplier[1]);
  choose(cashPurchase.get(), "付款帐户", "subjectid", cash.id, cash.name);
  typeLine(cashPurchase.get(), 1, goods[1], "1", "25");
  takeDeal(cashPurchase.get(), "25");
  const qint64 paidUp = post(cashPurchase.get());
  ASSERT_GT(paidUp, 0);
  const QString supplierClass = text("SELECT class FROM customer WHERE id = ?", {supplier[0]});

  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double payable = partner(supplier[0], "yfmoney"), cash0 = balanceOf(cash), owed0 = subject("应付款");
  auto w = openShown("付款单录入");
  // The document to settle is picked after the partner.
  messages->clear();
  buttonOf(w.get(), "结算单据")->click();
  EXPECT_EQ(messages->texts(), QStringList{"请先选择收款单位。"});
  EXPECT_EQ(script.strays(), 0);

  pick(w.get(), "往来客商", "供货商选择", supplier[0], supplierClass);
  EXPECT_EQ(after(w.get(), "往来客商")->text(), supplier[1]);
  EXPECT_DOUBLE_EQ(num(after(w.get(), "应付款")->text()), payable);
  // The picker offers the supplier's own purchases still owing: the credit one, not the one paid up.
  QStringList listed;
  pick(w.get(), "结算单据", "应付单据选择", QString::number(bought), {}, &listed);
  EXPECT_TRUE(listed.contains(QString::number(bought)));
  EXPECT_FALSE(listed.contains(QString::number(paidUp)));
  for (const QString& id : listed) EXPECT_EQ(text("SELECT customerid FROM maincheck WHERE id = ?", {id}), supplier[0]);
  EXPECT_EQ(after(w.get(), "结算单据")->text(), numberOf(bought));
  typeSubjectLine(w.get(), 1, cash, "60");
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), 60);
  picture(w.get(), "付款单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0) << messages->texts().join("|").toStdString();

  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  EXPECT_DOUBLE_EQ(headField(id, "ysdjid"), bought);
  EXPECT_DOUBLE_EQ(headField(bought, "skje"), settled0 + 60);
  EXPECT_DOUBLE_EQ(partner(supplier[0], "yfmoney"), payable - 60);
  EXPECT_DOUBLE_EQ(balanceOf(cash), cash0 - 60);
  EXPECT_DOUBLE_EQ(subject("应付款"), owed0 - 60);
  EXPECT_DOUBLE_EQ(headField(id, "sfmoney"), 60);
  EXPECT_DOUBLE_EQ(headField(id, "decrease"), 60);
  EXPECT_DOUBLE_EQ(headField(id, "increase"), 0);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  expectPrintedWithTotal("付款单录入", id, {supplier[1], numberOf(bought), "现金"}, "60");
  reverse("付款单录入", id);
  EXPECT_DOUBLE_EQ(headField(bought, "skje"), settled0);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
}

// A retail sale sold on credit starts its receipt: the receipt takes the customer, posts, and the
// customer owes less; posting the sale afterwards books what it left owing.
TEST_F(MoneyDocumentsTest, ReceiptStartedFromACreditRetailSaleLowersTheReceivable) {
  const QStringList member = partnerOf("/零售客户");
  const double owes0 = partner(member[0], "ysmoney"), spent0 = partner(member[0], "xfmoney");
  const double cash0 = balanceOf(cash), receivable0 = subject("应收款");

  auto sale = openShown("零售单录入");
  Fwcheck = sale.get();
  choose(sale.get(), "出货仓库", "chstoreid", from, fromName);
  choose(sale.get(), "客户全名", "customerid", member[0].toLongLong(), member[1]);
  typeLine(sale.get(), 1, goods[0], "1", "200");
  QLineEdit* received = after(sale.get(), "收款");
  ASSERT_NE(received, nullptr);
  received->setFocus();
  QTest::keyClicks(received, "50");

  qint64 receiptId = 0;
  script.then([&](QWidget* m) {
    auto* r = qobject_cast<TFwcheck*>(m);
    ASSERT_NE(r, nullptr) << m->metaObject()->className();
    EXPECT_EQ(r->WriteName, "收款单录入");
    EXPECT_EQ(after(r, "往来客商")->text(), member[1]);
    typeSubjectLine(r, 1, cash, "150");
    picture(r, "收款单录入-from-sale.png");
    messages->answer({true});
    r->SpeedButton4->click();
    receiptId = r->DocId;
    EXPECT_FALSE(r->isVisible());
  });
  sale->N4->trigger();
  ASSERT_TRUE(script.done()) << messages->texts().join("|").toStdString();
  ASSERT_GT(receiptId, 0) << messages->texts().join("|").toStdString();
  ASSERT_GT(sale->DocId, 0);
  EXPECT_EQ(sale->DoType, "修改");

  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {receiptId}), "true");
  EXPECT_DOUBLE_EQ(headField(receiptId, "customerid"), member[0].toDouble());
  EXPECT_DOUBLE_EQ(partner(member[0], "ysmoney"), owes0 - 150);
  EXPECT_DOUBLE_EQ(partner(member[0], "xfmoney"), spent0 + 150);
  EXPECT_DOUBLE_EQ(headField(receiptId, "decrease"), 150);
  EXPECT_DOUBLE_EQ(headField(receiptId, "sfmoney"), 150);
  EXPECT_DOUBLE_EQ(balanceOf(cash), cash0 + 150);
  EXPECT_DOUBLE_EQ(subject("应收款"), receivable0 - 150);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  // The sale, still open, is posted now: what it leaves owing is booked on the customer.
  const qint64 saleId = post(sale.get());
  ASSERT_GT(saleId, 0);
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {saleId}), "true");
  const double owing = headField(saleId, "cjmoney") - headField(saleId, "sfmoney");
  EXPECT_DOUBLE_EQ(owing, 150);
  EXPECT_DOUBLE_EQ(partner(member[0], "ysmoney"), owes0);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

  expectPrintedWithTotal("收款单录入", receiptId, {member[1], "现金"}, "150");
}

// 合计金额 adds up the amounts the lines show, as the query windows' totals do: cents that make no
// binary sum total what they add up to (0 shows empty), and an amount of three decimals keeps them.
// The receipt stored as a draft and opened again shows the same total.
TEST_F(MoneyDocumentsTest, TheTotalIsWhatTheLinesAddUpToWithoutTheSumsBinaryRest) {
  const QStringList wholesale = partnerOf("/批发客户");
  auto w = openShown("收款单录入");
  pick(w.get(), "往来客商", "批发客户选择", wholesale[0], wholesale[2]);
  struct Step {
    const char* amount;
    const char* total;  // 合计金额 after the line
  } steps[] = {{"10.1", "10.1"}, {"20.2", "30.3"}, {"-30.3", ""}, {"0.07", "0.07"}, {"1.005", "1.075"}};
  int row = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.amount);
    ++row;
    typeSubjectLine(w.get(), row, cash, step.amount);
    EXPECT_EQ(label(w.get(), "hjmoney"), step.total);
  }
  w->resize(1366, 768);
  picture(w.get(), "收款单录入-cents.png");
  w->SpeedButton1->click();
  const qint64 id = w->DocId;
  ASSERT_GT(id, 0) << messages->texts().join("|").toStdString();
  auto stored = openShown("收款单录入", "修改", id);
  EXPECT_EQ(label(stored.get(), "hjmoney"), "1.075");
  // Down to the lines of 0: what they add up to shows as a total of 0 does when opened.
  auto lines = stored->grid();
  for (int r = 4; r <= 5; ++r) lines->clearRow(r);
  stored->TotalsOfGrid(lines);
  EXPECT_EQ(label(stored.get(), "hjmoney"), "");
}

// The expense and income documents, a receivable written off and a fixed asset bought: each typed,
// posted, printed and reversed.
TEST_F(MoneyDocumentsTest, SubjectLinesTypedPostedPrintedAndReversed) {
  const SubjectRow rent = addItem("费用类型录入", "F01", "房租", "/费用成本类/费用合计");
  const SubjectRow power = addItem("费用类型录入", "F02", "电费", "/费用成本类/费用合计");
  const SubjectRow rebate = addItem("其它收入录入", "S01", "厂家返利", "/收入成果类/其它收入合计");
  const SubjectRow computer = addItem("固定资产录入", "G01", "收银电脑", "/资产类/固定资产合计");
  for (const SubjectRow* s : {&rent, &power, &rebate, &computer}) ASSERT_GT(s->id, 0);
  const QStringList wholesale = partnerOf("/批发客户");
  const QString supplierClass = text("SELECT class FROM customer WHERE id = ?", {supplier[0]});
  struct Line {
    const SubjectRow* item;
    const char* amount;
  };
  struct Case {
    const char* name;
    const char* kind;
    const QStringList* partner;  // none: no partner typed
    const char* partnerPicker;
    QString partnerNode;
    std::vector<Line> lines;
    const char* paid;  // typed 实付金额/实收金额; nullptr: none typed
    const SubjectRow* account;
    const char* total;
    double yf, ys, increase, decrease;  // the partner's balances and the head's columns
    const char* owedName;               // 应付款 or 应收款
    double owedMove;
    double cashMove, bankMove;
  } cases[] = {
      {"expense paid in part to a supplier", "一般费用单录入", &supplier, "供货商选择", supplierClass,
       {{&rent, "100"}, {&power, "50"}}, "120", &cash, "150", 30, 0, 30, 0, "应付款", 30, -120, 0},
      // Cents that make no binary sum: settled in full, no partner needed, nothing owed. The window
      // shows the total without trailing zeros.
      {"expense of cents paid in full, no partner", "一般费用单录入", nullptr, nullptr, {},
       {{&rent, "10.10"}, {&power, "20.20"}}, "30.30", &bank, "30.3", 0, 0, 0, 0, "应付款", 0, 0, -30.30},
      {"cash expense", "现金费用单录入", nullptr, nullptr, {}, {{&power, "80"}}, nullptr, nullptr, "80", 0, 0, 0, 0,
       "应付款", 0, -80, 0},
      {"income received in part", "其它收入单录入", &wholesale, "批发客户选择", wholesale.value(2), {{&rebate, "80"}}, "30",
       &bank, "80", 0, 50, 50, 0, "应收款", 50, 0, 30},
      {"receivable written off as an expense", "应收款减少单录入", &wholesale, "批发客户选择", wholesale.value(2),
       {{&rent, "45"}}, nullptr, nullptr, "45", 0, -45, 0, 45, "应收款", -45, 0, 0},
      {"fixed asset bought, part paid", "固定资产购置单录入", &supplier, "供货商选择", supplierClass, {{&computer, "3000"}},
       "1000", &bank, "3000", 2000, 0, 2000, 0, "应付款", 2000, 0, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
    const double owed0 = subject(c.owedName), cash0 = balanceOf(cash), bank0 = balanceOf(bank);
    QList<double> items0;
    for (const Line& l : c.lines) items0 << balanceOf(*l.item);
    const double yf0 = c.partner ? partner((*c.partner)[0], "yfmoney") : 0;
    const double ys0 = c.partner ? partner((*c.partner)[0], "ysmoney") : 0;

    auto w = openShown(c.kind);
    if (c.partner) pick(w.get(), "往来客商", c.partnerPicker, (*c.partner)[0], c.partnerNode);
    for (int i = 0; i < static_cast<int>(c.lines.size()); ++i) typeSubjectLine(w.get(), i + 1, *c.lines[i].item, c.lines[i].amount);
    EXPECT_EQ(label(w.get(), "hjmoney"), c.total);
    const bool receives = after(w.get(), "实收金额") != nullptr;
    if (c.paid) typeFigure(w.get(), receives ? "实收金额" : "实付金额", c.paid);
    if (c.account) pick(w.get(), receives ? "收款帐户" : "付款帐户", "科目选择", QString::number(c.account->id));
    picture(w.get(), QString(c.kind) + "-typed.png");
    const qint64 id = post(w.get());
    ASSERT_GT(id, 0) << messages->texts().join("|").toStdString();

    EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
    for (int i = 0; i < static_cast<int>(c.lines.size()); ++i)
      EXPECT_NEAR(balanceOf(*c.lines[i].item) - items0[i], num(c.lines[i].amount), 1e-9);
    if (c.paid) {
      EXPECT_DOUBLE_EQ(headField(id, "sfmoney"), num(c.paid));
    }
    if (c.partner) {
      EXPECT_DOUBLE_EQ(partner((*c.partner)[0], "yfmoney") - yf0, c.yf);
      EXPECT_DOUBLE_EQ(partner((*c.partner)[0], "ysmoney") - ys0, c.ys);
    }
    EXPECT_EQ(headField(id, "increase"), c.increase);
    EXPECT_EQ(headField(id, "decrease"), c.decrease);
    EXPECT_EQ(subject(c.owedName) - owed0, c.owedMove);
    EXPECT_NEAR(balanceOf(cash) - cash0, c.cashMove, 1e-9);
    EXPECT_NEAR(balanceOf(bank) - bank0, c.bankMove, 1e-9);
    EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());

    QStringList named;
    for (const Line& l : c.lines) named << l.item->name;
    if (c.partner) named << (*c.partner)[1];
    expectPrintedWithTotal(c.kind, id, named, c.total);
    reverse(c.kind, id);
    EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
  }
}

// Cash taken out of the bank: the bank pays, cash receives.
TEST_F(MoneyDocumentsTest, CashTransferTypedPostedPrintedAndReversed) {
  const posting::ledger::Snapshot before = posting::ledger::TakeSnapshot(*books);
  const double cash0 = balanceOf(cash), bank0 = balanceOf(bank);
  auto w = openShown("提现/存现/转帐单录入");
  pick(w.get(), "付款帐户", "科目选择", QString::number(bank.id));
  EXPECT_EQ(after(w.get(), "付款帐户")->text(), bank.name);
  typeSubjectLine(w.get(), 1, cash, "300");
  picture(w.get(), "提现存现转帐单录入-typed.png");
  const qint64 id = post(w.get());
  ASSERT_GT(id, 0) << messages->texts().join("|").toStdString();
  EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true");
  EXPECT_DOUBLE_EQ(headField(id, "subjectid"), bank.id);
  EXPECT_DOUBLE_EQ(balanceOf(cash), cash0 + 300);
  EXPECT_DOUBLE_EQ(balanceOf(bank), bank0 - 300);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
  expectPrintedWithTotal("提现/存现/转帐单录入", id, {bank.name, "现金"}, "300");
  reverse("提现/存现/转帐单录入", id);
  EXPECT_EQ(posting::ledger::CompareRestored(*books, before, id), QStringList());
}

}  // namespace
