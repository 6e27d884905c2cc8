// The customer a retail sale is charged to is the one its head shows, whatever order the clerk typed
// things in: another name typed over a taken customer chooses again, a member taken after the lines
// pays her price, and a changed document is not lost to a key. Walked by keys on the demo shop, saved
// and posted through the server.
#include "client/documents/tests/salerecordfixture.h"

namespace {

class SaleCustomerTest : public SaleRecordTest {
 protected:
  QStringList anna, bo;  // id, number, name, hykh, ABC75 of two members with cards and powers

  void SetUp() override {
    SaleRecordTest::SetUp();
    const QString pick =
        "select id, number, name, hykh, ABC75 from customer c where class like '/零售客户%' and ifnull(hykh,'')<>'' "
        "and ifnull(ABC75,'')<>'' and (ifnull(ABC76,'')='' or ifnull(ABC78,'')<>'') and (ifnull(ABC77,'')='' or ifnull(ABC79,'')<>'') "
        "and (ifnull(ABC142,'')='' or ifnull(ABC144,'')<>'') and (ifnull(ABC143,'')='' or ifnull(ABC145,'')<>'') "
        "and (select count(*) from customer d where d.name=c.name)=1 and (select count(*) from customer d where upper(d.number)=upper(c.number))=1 "
        "and id<>? order by id limit 1";
    anna = serverRow(pick, {0});
    ASSERT_EQ(anna.size(), 5);
    bo = serverRow(pick, {anna[0]});
    ASSERT_EQ(bo.size(), 5);
    ASSERT_NE(anna[4] + anna[3], bo[4] + bo[3]);
    resetMembers();
    accountSetExec("update goods set lszk1=0, lszk2=0.9, lszk3=0, lszk4=0, lszk5=0, lszk6=0, lszk7=0 where id=?", {goods[0]});
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "false");
    common::WriteSetting(*books, "其它配置", "允许负库存", "true");
    common::WriteSetting(*books, "打折配置", "自动打折", "true");
    common::WriteSetting(*books, "打折配置", "打折依据", "按会员级别打折");
    t.commit();
  }

  // Anna is 一级会员 (0.98 for every goods); Bo 二级会员, for whom these goods have their own 0.9. A posted
  // sale counts their levels again from their points, so each case starts from here.
  void resetMembers() {
    accountSetExec("update customer set jf=0, xfmoney=1000, gmcs=3, ysmoney=0, hyjb='一级会员' where id=?", {anna[0]});
    accountSetExec("update customer set jf=0, xfmoney=2000, gmcs=5, ysmoney=0, hyjb='二级会员' where id=?", {bo[0]});
  }
  // Line n of the goods by code, quantity 1, the 折扣 typed when given; left for the head.
  void typeLineN(TFwcheck* w, int n, const QString& discount = QString()) {
    widgets::StringGrid* g = w->grid();
    if (g->rowCount() <= n) g->setRowCount(n + 1);
    typeInCell(g, 2, n, goods[1], Qt::Key_Return);
    ASSERT_EQ(g->cell(0, n), goods[0]);
    typeInCell(g, w->QtyCol, n, "1", Qt::Key_Return);
    if (!discount.isEmpty()) typeInCell(g, w->DiscountCol, n, discount, Qt::Key_Return);
    w->GridExit(g);
  }
  QString cell(TFwcheck* w, int col, int row) { return w->grid()->cell(col, row); }
  // A new 批发单 (or another partner's sale) with its store typed.
  std::unique_ptr<TFwcheck> shownWholesale(const QString& kind = "批发单录入", const QString& storeCaption = "出货仓库",
                                           const QString& storeColumn = "chstoreid") {
    auto w = std::make_unique<TFwcheck>();
    w->WriteName = kind;
    w->DoType = "添加";
    w->show();
    QApplication::setActiveWindow(w.get());
    typeStore(w.get(), storeCaption, storeColumn);
    return w;
  }
  // A wholesale partner (id, number, name) other than the one given.
  QStringList partnerOtherThan(const QString& id) {
    return serverRow("select id, number, name from customer where class like '/批发客户%' and number<>'' and id<>? order by id limit 1", {id});
  }
  // The partner taken by her code typed into 客户全名 and Enter.
  static QLineEdit* partnerField(TFwcheck* w) {
    const forms::LayoutItem* item = w->Layout->headByEfname("name,customerid,id");
    return item ? qobject_cast<QLineEdit*>(w->controlByTag(item->ord)) : nullptr;
  }
  static void takePartner(TFwcheck* w, const QStringList& partner) {
    QLineEdit* name = partnerField(w);
    ASSERT_NE(name, nullptr);
    typeInto(name, partner[1]);
    QTest::keyClick(name, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->Qmcheck.text("customerid"), partner[0]);
  }
  // 客户全名 typed over and left as the way says; the question's answer and the picker's row given first.
  void typeName(TFwcheck* w, const QString& name, std::optional<ui::Answer> answer, const QString& pickId, Qt::Key leave) {
    if (answer) messages->answer({*answer});
    if (!pickId.isEmpty())
      script.then([pickId](QWidget* m) {
        auto* p = qobject_cast<TFchoose*>(m);
        ASSERT_NE(p, nullptr) << m->metaObject()->className();
        chooseRow(p, pickId);
      });
    QWidget* name_ = editorAfter(w, "客户全名");
    typeInto(name_, name);
    if (leave != Qt::Key_unknown) QTest::keyClick(name_, leave);
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(w);
  }
  struct Figures {
    double jf, xfmoney, gmcs;
  };
  Figures figures(const QString& id) {
    return {real("SELECT jf FROM customer WHERE id = ?", {id}), real("SELECT xfmoney FROM customer WHERE id = ?", {id}),
            real("SELECT gmcs FROM customer WHERE id = ?", {id})};
  }
  // 审核入帐 with its confirmation; the sale's id when it was posted, else 0.
  qint64 post(TFwcheck* w) {
    messages->answer({true});
    w->SpeedButton4->click();
    EXPECT_TRUE(script.done());
    const qint64 sale = w->DocId;
    if (text("SELECT ifcheck FROM maincheck WHERE id = ?", {sale}) != "true") {
      ADD_FAILURE() << "not posted: " << messages->texts().join('/').toStdString();
      return 0;
    }
    return sale;
  }
};

QString question(const QString& name) { return "已存在名叫【" + name + "】的客户。是否需要选择一个同名客户用于保存当前的客户资料？"; }

// Anna taken first, then another name typed over 客户全名: Bo picked replaces her wholly (number,
// figures, card, powers, her level's price on the line); a name declined or nobody's leaves a walk-in
// holding nothing of Anna's. The screen, the stored head, the receipt and the customers' figures after
// posting all name one customer; Anna's own name retyped keeps her without a question.
TEST_F(SaleCustomerTest, AnotherNameTypedOverATakenCustomerChoosesAgain) {
  const double price = num(goods[2]);
  enum Who { Anna, Bo, WalkIn };
  struct Way {
    const char* how;
    QString typed;
    std::optional<ui::Answer> answer;
    bool picksBo;
    Qt::Key leave;  // Qt::Key_unknown: 审核入帐 from the field
    Who buyer;
  };
  const Way ways[] = {
      {"Bo's name + Enter, 是", bo[2], ui::Answer::Yes, true, Qt::Key_Return, Bo},
      {"Bo's name, 审核入帐 from the field, 是", bo[2], ui::Answer::Yes, true, Qt::Key_unknown, Bo},
      {"Bo's name + Tab, 否", bo[2], ui::Answer::No, false, Qt::Key_Tab, WalkIn},
      {"a walk-in's name + Enter", "王小明", std::nullopt, false, Qt::Key_Return, WalkIn},
      {"a walk-in's name, 审核入帐 from the field", "王小红", std::nullopt, false, Qt::Key_unknown, WalkIn},
      {"Anna's own name between spaces + Enter", " " + anna[2] + " ", std::nullopt, false, Qt::Key_Return, Anna},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    resetMembers();
    const Figures annaBefore = figures(anna[0]), boBefore = figures(bo[0]);
    const qint64 customersBefore = db::valueInteger(books->scalar("SELECT count(*) FROM customer"));
    messages->clear();
    auto w = shown();
    typeStore(w.get());
    takeByNumber(w.get(), anna);
    typeLineN(w.get(), 1);
    EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), "0.98");
    typeName(w.get(), way.typed, way.answer, way.picksBo ? bo[0] : QString(), way.leave);
    const QString expectedName = way.buyer == Bo ? bo[2] : way.buyer == Anna ? anna[2] : way.typed;
    const QString zk = way.buyer == Bo ? "0.9" : way.buyer == Anna ? "0.98" : "1";
    if (way.leave != Qt::Key_unknown) {
      ASSERT_TRUE(script.done());
      EXPECT_EQ(messages->texts().count(question(bo[2])), way.answer ? 1 : 0);
      const QStringList& who = way.buyer == Bo ? bo : anna;
      EXPECT_EQ(w->Qmcheck.text("customerid"), way.buyer == WalkIn ? "" : who[0]);
      EXPECT_EQ(shownText(w.get(), "客户全名").trimmed(), expectedName.trimmed());
      EXPECT_EQ(shownText(w.get(), "客户编号"), way.buyer == WalkIn ? w->NewCustomerNumber : who[1]);
      EXPECT_EQ(shownText(w.get(), "会员卡号"), way.buyer == WalkIn ? "" : who[3]);
      EXPECT_EQ(shownText(w.get(), "球镜(右)"), way.buyer == WalkIn ? "" : who[4]);
      EXPECT_EQ(shownText(w.get(), "积分"), way.buyer == WalkIn ? "" : "0");
      EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), zk);
      EXPECT_DOUBLE_EQ(num(cell(w.get(), w->AmountCol, 1)), price * num(zk));
      if (way.buyer == WalkIn) {
        EXPECT_EQ(num(cell(w.get(), w->PointsCol, 1)), 0);
      }
      if (way.buyer == Bo && way.leave == Qt::Key_Return) screenPicture(w.get(), "sale-another-name-picked.png");
      if (way.buyer == WalkIn && way.answer) screenPicture(w.get(), "sale-another-name-walk-in.png");
      EXPECT_EQ(printedHead(w.get()).value("客户全名").trimmed(), expectedName.trimmed());
    }
    const qint64 sale = post(w.get());
    if (!sale) continue;
    EXPECT_EQ(messages->texts().count(question(bo[2])), way.answer ? 1 : 0) << messages->texts().join('/').toStdString();
    const QString buyer = text("SELECT customerid FROM maincheck WHERE id = ?", {sale});
    const double amount = real("SELECT sum(je) FROM detailcheck WHERE checkid = ?", {sale});
    const double points = real("SELECT sum(jf) FROM detailcheck WHERE checkid = ?", {sale});
    EXPECT_EQ(text("SELECT zk FROM detailcheck WHERE checkid = ?", {sale}), zk);
    EXPECT_DOUBLE_EQ(amount, price * num(zk));
    EXPECT_EQ(text("SELECT khname FROM maincheck WHERE id = ?", {sale}).trimmed(), expectedName.trimmed());
    EXPECT_EQ(text("SELECT name FROM customer WHERE id = ?", {buyer}).trimmed(), expectedName.trimmed());
    EXPECT_EQ(text("SELECT khnumber FROM maincheck WHERE id = ?", {sale}), text("SELECT number FROM customer WHERE id = ?", {buyer}));
    EXPECT_EQ(text("SELECT ifnull(hykh, '') || '|' || ifnull(ABC75, '') FROM maincheck WHERE id = ?", {sale}),
              way.buyer == WalkIn ? QString("|") : (way.buyer == Bo ? bo : anna)[3] + "|" + (way.buyer == Bo ? bo : anna)[4]);
    const Figures annaAfter = figures(anna[0]), boAfter = figures(bo[0]);
    const bool annaBuys = way.buyer == Anna, boBuys = way.buyer == Bo;
    EXPECT_EQ(buyer == anna[0], annaBuys);
    EXPECT_EQ(buyer == bo[0], boBuys);
    EXPECT_DOUBLE_EQ(annaAfter.xfmoney, annaBefore.xfmoney + (annaBuys ? amount : 0));
    EXPECT_DOUBLE_EQ(annaAfter.gmcs, annaBefore.gmcs + (annaBuys ? 1 : 0));
    EXPECT_DOUBLE_EQ(annaAfter.jf, annaBefore.jf + (annaBuys ? points : 0));
    EXPECT_DOUBLE_EQ(boAfter.xfmoney, boBefore.xfmoney + (boBuys ? amount : 0));
    EXPECT_DOUBLE_EQ(boAfter.gmcs, boBefore.gmcs + (boBuys ? 1 : 0));
    EXPECT_DOUBLE_EQ(boAfter.jf, boBefore.jf + (boBuys ? points : 0));
    if (annaBuys || boBuys) {
      EXPECT_GT(points, 0);
    }
    if (way.buyer == WalkIn) {
      EXPECT_EQ(points, 0);
      EXPECT_EQ(db::valueInteger(books->scalar("SELECT count(*) FROM customer")), customersBefore + 1);
      EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {buyer}), amount);
    }
    EXPECT_EQ(script.strays(), 0);
  }
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// A member taken after the lines gets her level's price on every line whose 折扣 nobody typed, by
// code, by name at the field and by name at the save; a typed 折扣 stays. A draft reopened keeps the
// 折扣 typed before it was stored, and a line priced for the customer stored with it follows the next.
TEST_F(SaleCustomerTest, AMemberTakenAfterTheLinesPaysHerPrice) {
  const double price = num(goods[2]);
  enum How { ByCode, ByNameAtTheField, ByNameAtTheSave };
  struct Way {
    const char* how;
    How take;
  };
  const Way ways[] = {{"by code", ByCode}, {"by name + Enter", ByNameAtTheField}, {"by name, 审核入帐 from the field", ByNameAtTheSave}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    resetMembers();
    const Figures before = figures(anna[0]);
    messages->clear();
    auto w = shown();
    typeStore(w.get());
    typeLineN(w.get(), 1);
    typeLineN(w.get(), 2, "0.8");
    EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), "1");
    if (way.take == ByCode) takeByNumber(w.get(), anna);
    else typeName(w.get(), anna[2], ui::Answer::Yes, anna[0], way.take == ByNameAtTheField ? Qt::Key_Return : Qt::Key_unknown);
    if (way.take != ByNameAtTheSave) {
      EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), "0.98");
      EXPECT_DOUBLE_EQ(num(cell(w.get(), w->AmountCol, 1)), price * 0.98);
      EXPECT_EQ(cell(w.get(), w->DiscountCol, 2), "0.8");
      EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), price * 0.98 + price * 0.8);
      if (way.take == ByCode) screenPicture(w.get(), "sale-member-after-lines.png");
    }
    const qint64 sale = post(w.get());
    if (!sale) continue;
    EXPECT_EQ(text("SELECT group_concat(zk, '|') FROM (SELECT zk FROM detailcheck WHERE checkid = ? ORDER BY id)", {sale}), "0.98|0.8");
    const double amount = real("SELECT sum(je) FROM detailcheck WHERE checkid = ?", {sale});
    EXPECT_DOUBLE_EQ(amount, price * 0.98 + price * 0.8);
    EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {sale}), amount);
    const Figures after = figures(anna[0]);
    EXPECT_DOUBLE_EQ(after.xfmoney, before.xfmoney + amount);
    EXPECT_DOUBLE_EQ(after.gmcs, before.gmcs + 1);
    EXPECT_DOUBLE_EQ(after.jf, before.jf + real("SELECT sum(jf) FROM detailcheck WHERE checkid = ?", {sale}));
    EXPECT_GT(after.jf, before.jf);
  }

  // Drafts reopened: one stored without a customer, one stored for Anna; each then takes a member.
  struct Draft {
    const char* how;
    bool storedForAnna;
    const QStringList& next;
    QString zk;  // line 1's 折扣 for the member taken
  };
  const Draft drafts[] = {{"stored without a customer, Anna taken", false, anna, "0.98"},
                          {"stored for Anna, Bo taken", true, bo, "0.9"}};
  for (const Draft& d : drafts) {
    SCOPED_TRACE(d.how);
    resetMembers();
    qint64 id = 0;
    {
      auto w = shown();
      typeStore(w.get());
      if (d.storedForAnna) takeByNumber(w.get(), anna);
      typeLineN(w.get(), 1);
      typeLineN(w.get(), 2, "0.8");
      w->SpeedButton1->click();  // 存入草稿
      id = w->DocId;
      ASSERT_NE(id, 0) << messages->texts().join('/').toStdString();
    }
    auto w = shown("修改", id);
    EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), d.storedForAnna ? "0.98" : "1");
    takeByNumber(w.get(), d.next);
    EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), d.zk);
    EXPECT_EQ(cell(w.get(), w->DiscountCol, 2), "0.8");
    const qint64 sale = post(w.get());
    if (!sale) continue;
    EXPECT_EQ(text("SELECT customerid FROM maincheck WHERE id = ?", {sale}), d.next[0]);
    EXPECT_EQ(text("SELECT group_concat(zk, '|') FROM (SELECT zk FROM detailcheck WHERE checkid = ? ORDER BY id)", {sale}), d.zk + "|0.8");
    EXPECT_DOUBLE_EQ(real("SELECT sum(je) FROM detailcheck WHERE checkid = ?", {sale}), price * num(d.zk) + price * 0.8);
  }
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// A 折扣 typed as 1 on purpose (what a walk-in gets anyway) stays 1 when a member is taken after it,
// beside an untyped line that takes her price; posted, she pays and earns for exactly that.
TEST_F(SaleCustomerTest, ADiscountTypedAsOneStaysForAMemberTakenLater) {
  const double price = num(goods[2]);
  const Figures before = figures(bo[0]);
  auto w = shown();
  typeStore(w.get());
  typeLineN(w.get(), 1, "1");
  typeLineN(w.get(), 2);
  takeByNumber(w.get(), bo);
  EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), "1");
  EXPECT_EQ(cell(w.get(), w->DiscountCol, 2), "0.9");
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), price + price * 0.9);
  const qint64 sale = post(w.get());
  ASSERT_NE(sale, 0);
  EXPECT_EQ(text("SELECT group_concat(printf('%g', zk), '|') FROM (SELECT zk FROM detailcheck WHERE checkid = ? ORDER BY id)", {sale}), "1|0.9");
  EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {sale}), price + price * 0.9);
  const Figures after = figures(bo[0]);
  EXPECT_DOUBLE_EQ(after.xfmoney, before.xfmoney + price + price * 0.9);
  EXPECT_DOUBLE_EQ(after.jf, before.jf + real("SELECT sum(jf) FROM detailcheck WHERE checkid = ?", {sale}));
}

// A typed 金额 that the 折扣 cut to three decimals cannot give (184 of 240 is 0.766…) is what the line
// charges when it is left and when it is posted; a quantity changed afterwards counts the line again.
TEST_F(SaleCustomerTest, ATypedAmountStandsWhenTheLineIsLeft) {
  const double price = num(goods[2]);
  const double typed = std::floor(price * 0.7708);
  const double e = std::trunc(typed / price * 1000) / 1000;
  ASSERT_NE(std::round(e * price * 100), std::round(typed * 100)) << "the goods' price gives the typed amount exactly";
  for (bool quantityChanged : {false, true}) {
    SCOPED_TRACE(quantityChanged ? "quantity changed afterwards" : "left as typed");
    auto w = shown();
    typeStore(w.get());
    typeLineN(w.get(), 1);
    widgets::StringGrid* g = w->grid();
    typeInCell(g, w->AmountCol, 1, QString::number(typed), Qt::Key_Return);
    QTest::keyClick(g, Qt::Key_Left);
    QTest::keyClick(g, Qt::Key_Left);
    w->GridExit(g);
    EXPECT_DOUBLE_EQ(num(cell(w.get(), w->DiscountCol, 1)), e);
    if (quantityChanged) {
      typeInCell(g, w->QtyCol, 1, "2", Qt::Key_Return);
      w->GridExit(g);
    }
    const double charged = quantityChanged ? std::trunc(e * price * 2 * 100 + 1e-6) / 100 : typed;
    EXPECT_DOUBLE_EQ(num(cell(w.get(), w->AmountCol, 1)), charged);
    EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), charged);
    const qint64 sale = post(w.get());
    if (!sale) continue;
    EXPECT_DOUBLE_EQ(real("SELECT je FROM detailcheck WHERE checkid = ?", {sale}), charged);
    EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {sale}), charged);
  }
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// A reopened draft charges what its lines say: 成交金额 and 实收金额 stored as the lines gave them follow
// the lines again (a member taken, a line added); only an amount typed away from them stays. 备注 names
// the customer shown. The screen, the printed slip, the stored head and the buyer's figures agree.
TEST_F(SaleCustomerTest, AReopenedDraftChargesWhatItsLinesSay) {
  const double price = num(goods[2]);
  enum Then { TakeBo, AddALine };
  struct Way {
    const char* how;
    bool storedForAnna;
    QString dealTyped, receivedTyped;  // typed before the draft was stored
    Then then;
    double deal, received;  // the amounts charged afterwards
  };
  const Way ways[] = {
      {"a walk-in's draft, Bo taken", false, "", "", TakeBo, price * 0.9 * 2, price * 0.9 * 2},
      {"Anna's draft, Bo taken", true, "", "", TakeBo, price * 0.9 * 2, price * 0.9 * 2},
      {"a walk-in's draft, a line added", false, "", "", AddALine, price * 3, price * 3},
      {"成交金额 typed, Bo taken", false, QString::number(price * 2 - 10), "", TakeBo, price * 2 - 10, price * 2 - 10},
      {"实收金额 typed 0, Bo taken", false, "", "0", TakeBo, price * 0.9 * 2, 0},
  };
  int n = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    resetMembers();
    messages->clear();
    qint64 id = 0;
    QString walkIn;
    const QString walkInName = "王小东" + QString::number(++n);
    {
      auto w = shown();
      typeStore(w.get());
      if (way.storedForAnna) takeByNumber(w.get(), anna);
      else typeName(w.get(), walkInName, std::nullopt, QString(), Qt::Key_Return);
      typeLineN(w.get(), 1);
      typeLineN(w.get(), 2);
      if (!way.dealTyped.isEmpty()) typeInto(editorAfter(w.get(), "成交金额"), way.dealTyped);
      if (!way.receivedTyped.isEmpty()) typeInto(editorAfter(w.get(), "实收金额"), way.receivedTyped);
      w->SpeedButton1->click();  // 存入草稿
      id = w->DocId;
      ASSERT_NE(id, 0) << messages->texts().join('/').toStdString();
      walkIn = text("SELECT customerid FROM maincheck WHERE id = ?", {id});
    }
    const QString firstName = way.storedForAnna ? anna[2] : walkInName;
    EXPECT_TRUE(text("SELECT description FROM maincheck WHERE id = ?", {id}).contains("【" + firstName + "】"));
    const Figures firstBefore = figures(walkIn), boBefore = figures(bo[0]);
    auto w = shown("修改", id);
    if (way.then == TakeBo) takeByNumber(w.get(), bo);
    else typeLineN(w.get(), 3);
    const QString buyer = way.then == TakeBo ? bo[2] : firstName;
    EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), way.then == TakeBo ? price * 0.9 * 2 : price * 3);
    EXPECT_DOUBLE_EQ(num(shownText(w.get(), "成交金额")), way.deal);
    EXPECT_DOUBLE_EQ(num(shownText(w.get(), "实收金额")), way.received);
    EXPECT_TRUE(shownText(w.get(), "备注").contains("【" + buyer + "】")) << shownText(w.get(), "备注").toStdString();
    if (way.then == TakeBo && !way.storedForAnna && way.dealTyped.isEmpty() && way.receivedTyped.isEmpty())
      screenPicture(w.get(), "sale-reopened-draft-follows.png");
    const QMap<QString, QString> printed = printedHead(w.get());
    EXPECT_DOUBLE_EQ(num(printed.value("成交金额")), way.deal);
    EXPECT_DOUBLE_EQ(num(printed.value("实收金额")), way.received);
    EXPECT_TRUE(printed.value("备注").contains("【" + buyer + "】")) << printed.value("备注").toStdString();
    const qint64 sale = post(w.get());
    if (!sale) continue;
    EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {sale}), way.deal);
    EXPECT_DOUBLE_EQ(real("SELECT sfmoney FROM maincheck WHERE id = ?", {sale}), way.received);
    EXPECT_DOUBLE_EQ(real("SELECT sum(je) FROM detailcheck WHERE checkid = ?", {sale}), way.then == TakeBo ? price * 0.9 * 2 : price * 3);
    EXPECT_TRUE(text("SELECT description FROM maincheck WHERE id = ?", {sale}).contains("【" + buyer + "】"));
    const Figures firstAfter = figures(walkIn), boAfter = figures(bo[0]);
    const bool boBuys = way.then == TakeBo;
    EXPECT_DOUBLE_EQ(boAfter.xfmoney, boBefore.xfmoney + (boBuys ? way.received : 0));
    EXPECT_DOUBLE_EQ(boAfter.gmcs, boBefore.gmcs + (boBuys ? 1 : 0));
    EXPECT_DOUBLE_EQ(firstAfter.xfmoney, firstBefore.xfmoney + (boBuys ? 0 : way.received));
    EXPECT_DOUBLE_EQ(firstAfter.jf, firstBefore.jf + (boBuys ? 0 : real("SELECT sum(jf) FROM detailcheck WHERE checkid = ?", {sale})));
  }
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// Points and spending stored before they were kept to the cent show as the cent they stand for.
TEST_F(SaleCustomerTest, StoredFiguresShowToTheCent) {
  accountSetExec("update customer set jf=? where id=?", {502.0499999999999, anna[0]});
  auto w = shown();
  typeStore(w.get());
  takeByNumber(w.get(), anna);
  EXPECT_EQ(shownText(w.get(), "积分"), "502.05");
}

// A card finds its member and never moves to another: Bo's card typed over Anna takes Bo whole; a card
// nobody holds becomes the taken customer's where she has none and replaces hers only when the clerk
// says so; a card another holds, left in the field without Enter, is refused at the save. Both
// customers' stored cards and figures are read back after posting.
TEST_F(SaleCustomerTest, ACardFindsItsMemberAndNeverMoves) {
  const QStringList carl = serverRow(
      "select id, number, name from customer c where class like '/零售客户%' and id not in (?, ?) "
      "and (select count(*) from customer d where d.name=c.name)=1 order by id limit 1",
      {anna[0], bo[0]});
  ASSERT_EQ(carl.size(), 3);
  accountSetExec("update customer set hykh='' where id=?", {carl[0]});
  const QString asked = "客户【" + anna[2] + "】的会员卡号是【" + anna[3] + "】，是否改为【HYNEW1】？";
  enum Who { Anna, Bo, Carl, Nobody };
  struct Way {
    const char* how;
    Who first;
    QString card;
    std::optional<ui::Answer> answer;  // the question of a card replacing hers
    Qt::Key leave;
    Who buyer;       // Nobody: the save refused
    QString stored;  // the buyer's card afterwards
  };
  const Way ways[] = {
      {"Bo's card + Enter over Anna", Anna, bo[3], std::nullopt, Qt::Key_Return, Bo, bo[3]},
      {"a new card + Enter over Anna, 否", Anna, "HYNEW1", ui::Answer::No, Qt::Key_Return, Anna, anna[3]},
      {"a new card + Enter over Anna, 是", Anna, "HYNEW1", ui::Answer::Yes, Qt::Key_Return, Anna, "HYNEW1"},
      {"a new card + Enter over Carl, who has none", Carl, "HYNEW2", std::nullopt, Qt::Key_Return, Carl, "HYNEW2"},
      {"Bo's card + Tab over Anna", Anna, bo[3], std::nullopt, Qt::Key_Tab, Nobody, anna[3]},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    resetMembers();
    accountSetExec("update customer set hykh=? where id=?", {anna[3], anna[0]});
    accountSetExec("update customer set hykh='' where id=?", {carl[0]});
    const Figures annaBefore = figures(anna[0]), boBefore = figures(bo[0]);
    const qint64 before = sales();
    messages->clear();
    auto w = shown();
    typeStore(w.get());
    takeByNumber(w.get(), way.first == Carl ? carl : anna);
    typeLineN(w.get(), 1);
    if (way.answer) messages->answer({*way.answer});
    QWidget* card = editorAfter(w.get(), "会员卡号");
    typeInto(card, way.card);
    QTest::keyClick(card, way.leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(messages->texts().count(asked), way.answer ? 1 : 0) << messages->texts().join('/').toStdString();
    if (way.buyer == Bo) {
      EXPECT_EQ(w->Qmcheck.text("customerid"), bo[0]);
      EXPECT_EQ(shownText(w.get(), "客户全名"), bo[2]);
      EXPECT_EQ(shownText(w.get(), "客户编号"), bo[1]);
      EXPECT_EQ(shownText(w.get(), "球镜(右)"), bo[4]);
      EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), "0.9");
      screenPicture(w.get(), "sale-card-takes-its-member.png");
    }
    if (way.buyer == Nobody) {
      messages->answer({true});
      w->SpeedButton4->click();
      EXPECT_TRUE(messages->texts().contains("已存在会员卡号为【" + bo[3] + "】的客户。")) << messages->texts().join('/').toStdString();
      EXPECT_EQ(sales(), before);
      EXPECT_TRUE(w->isVisible());
    } else {
      EXPECT_EQ(shownText(w.get(), "会员卡号"), way.stored);
      const qint64 sale = post(w.get());
      if (!sale) continue;
      const QStringList& buyer = way.buyer == Bo ? bo : way.buyer == Carl ? carl : anna;
      EXPECT_EQ(text("SELECT customerid FROM maincheck WHERE id = ?", {sale}), buyer[0]);
      EXPECT_EQ(text("SELECT hykh FROM maincheck WHERE id = ?", {sale}), way.stored);
      EXPECT_EQ(text("SELECT hykh FROM customer WHERE id = ?", {buyer[0]}), way.stored);
    }
    // Nobody else's card moved, and only the buyer's figures did.
    EXPECT_EQ(text("SELECT hykh FROM customer WHERE id = ?", {bo[0]}), bo[3]);
    if (way.buyer != Anna) {
      EXPECT_EQ(text("SELECT hykh FROM customer WHERE id = ?", {anna[0]}), anna[3]);
    }
    EXPECT_EQ(db::valueInteger(books->scalar("SELECT count(*) FROM customer WHERE hykh = ?", {bo[3]})), 1);
    const Figures annaAfter = figures(anna[0]), boAfter = figures(bo[0]);
    EXPECT_EQ(annaAfter.gmcs, annaBefore.gmcs + (way.buyer == Anna ? 1 : 0));
    EXPECT_EQ(annaAfter.xfmoney > annaBefore.xfmoney, way.buyer == Anna);
    EXPECT_EQ(boAfter.gmcs, boBefore.gmcs + (way.buyer == Bo ? 1 : 0));
    EXPECT_EQ(boAfter.jf > boBefore.jf, way.buyer == Bo);
    EXPECT_EQ(script.strays(), 0);
  }
}

// A text that is Anna's code and Carl's full name asks which is meant: 是 takes Anna, 否 the picker of
// that name, 取消 nobody.
TEST_F(SaleCustomerTest, ACodeThatIsAnotherCustomersNameAsksWhich) {
  const QStringList carl = serverRow(
      "select id from customer where class like '/零售客户%' and id not in (?, ?) order by id limit 1", {anna[0], bo[0]});
  ASSERT_EQ(carl.size(), 1);
  accountSetExec("update customer set name=? where id=?", {anna[1], carl[0]});
  const QString asked = "【" + anna[1] + "】是客户【" + anna[2] + "】的编号，也是另一位客户的全名。";
  struct Way {
    const char* how;
    ui::Answer answer;
    QString takes;
    Qt::Key leave;
  };
  const Way ways[] = {{"是 + Enter", ui::Answer::Yes, anna[0], Qt::Key_Return},
                      {"否 + Enter", ui::Answer::No, carl[0], Qt::Key_Return},
                      {"否 + Tab", ui::Answer::No, carl[0], Qt::Key_Tab},
                      {"取消 + Enter", ui::Answer::Cancel, QString(), Qt::Key_Return}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    messages->clear();
    auto w = shown();
    typeStore(w.get());
    typeName(w.get(), anna[1], way.answer, way.answer == ui::Answer::No ? carl[0] : QString(), way.leave);
    ASSERT_TRUE(script.done());
    int times = 0;
    for (const QString& t : messages->texts()) times += t.startsWith(asked) ? 1 : 0;
    EXPECT_EQ(times, 1) << messages->texts().join('/').toStdString();
    EXPECT_EQ(w->Qmcheck.text("customerid"), way.takes);
  }
}

// A wholesale sale takes its partner by code or spelling: another name typed over it drops the partner
// until one is taken, and the save refuses a name that names none.
TEST_F(SaleCustomerTest, AWholesalePartnersNameChangedDropsThePartner) {
  const QStringList partner = serverRow("select id, number, name from customer where class like '/批发客户%' and number<>'' order by id limit 1");
  ASSERT_EQ(partner.size(), 3);
  const auto wholesales = [this] { return db::valueInteger(books->scalar("SELECT count(*) FROM maincheck WHERE djtype = '批发单'")); };
  auto w = shownWholesale();
  QLineEdit* name = partnerField(w.get());
  ASSERT_NE(name, nullptr);
  takePartner(w.get(), partner);
  EXPECT_EQ(name->text(), partner[2]);
  typeInto(name, "无此客商");
  QTest::keyClick(name, Qt::Key_Tab);
  QCoreApplication::processEvents();
  EXPECT_EQ(db::valueInteger(w->Qmcheck.value("customerid")), 0);
  const qint64 before = wholesales();
  messages->clear();
  w->SpeedButton1->click();  // 存入草稿
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(wholesales(), before);
  EXPECT_TRUE(messages->texts().contains("请输入" + w->Layout->headByEfname("name,customerid,id")->cfname)) << messages->texts().join('/').toStdString();
  typeInto(name, partner[1]);
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(w->Qmcheck.text("customerid"), partner[0]);
  EXPECT_EQ(name->text(), partner[2]);
}

// A wholesale line priced while one partner was taken follows the next partner taken, as a retail line
// follows the member; a 折扣 typed stays. Posted, the sale charges what the screen shows.
TEST_F(SaleCustomerTest, AWholesaleLineFollowsThePartnerTakenLater) {
  const QStringList first = partnerOtherThan("0");
  ASSERT_EQ(first.size(), 3);
  const QStringList second = partnerOtherThan(first[0]);
  ASSERT_EQ(second.size(), 3);
  accountSetExec("update customer set hyjb='二级会员', jf=0, ysmoney=0, Ysuplimit=0 where id=?", {first[0]});
  accountSetExec("update customer set hyjb='', jf=0, ysmoney=0, Ysuplimit=0 where id=?", {second[0]});
  accountSetExec("update goods set price2=? where id=?", {200, goods[0]});
  auto w = shownWholesale();
  takePartner(w.get(), first);
  typeLineN(w.get(), 1);
  typeLineN(w.get(), 2, "0.8");
  const QString firstRate = cell(w.get(), w->DiscountCol, 1);
  EXPECT_LT(num(firstRate), 1);
  takePartner(w.get(), second);
  EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), "1");
  EXPECT_EQ(cell(w.get(), w->DiscountCol, 2), "0.8");
  EXPECT_DOUBLE_EQ(num(cell(w.get(), w->AmountCol, 1)), 200);
  EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), 200 + 160);
  screenPicture(w.get(), "wholesale-partner-taken-later.png");
  takePartner(w.get(), first);
  EXPECT_EQ(cell(w.get(), w->DiscountCol, 1), firstRate);
  takePartner(w.get(), second);
  messages->clear();
  messages->answer({true, true, true});
  w->SpeedButton4->click();  // 审核入帐
  const qint64 sale = w->DocId;
  ASSERT_NE(sale, 0) << messages->texts().join('/').toStdString();
  EXPECT_EQ(text("SELECT customerid || '|' || ifcheck FROM maincheck WHERE id = ?", {sale}), second[0] + "|true")
      << messages->texts().join('/').toStdString();
  EXPECT_EQ(text("SELECT group_concat(printf('%g', zk), '|') FROM (SELECT zk FROM detailcheck WHERE checkid = ? ORDER BY id)", {sale}), "1|0.8");
  EXPECT_DOUBLE_EQ(real("SELECT sum(je) FROM detailcheck WHERE checkid = ?", {sale}), 360);
  EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {sale}), 360);
}

// The partner's tracked 折扣 follows the partner taken later, in a 批发单 and a 销售退货单 alike (the
// layout's 批发价 default stands over the tracked price); a line whose 折扣 was typed keeps it. Posted, the document charges what the screen shows.
TEST_F(SaleCustomerTest, ALineFollowsTheTrackedDiscountOfThePartnerTakenLater) {
  const QStringList first = partnerOtherThan("0");
  ASSERT_EQ(first.size(), 3);
  const QStringList second = partnerOtherThan(first[0]);
  ASSERT_EQ(second.size(), 3);
  accountSetExec("update goods set price2=? where id=?", {200, goods[0]});
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "其它配置", "启用客户价格跟踪", "true");
    t.commit();
  }
  struct Kind {
    const char *name, *storeCaption, *storeColumn, *djtype;
  };
  for (const Kind& kind : {Kind{"批发单录入", "出货仓库", "chstoreid", "批发单"}, Kind{"销售退货单录入", "入库仓库", "jhstoreid", "销售退货单"}}) {
    SCOPED_TRACE(kind.name);
    accountSetExec("update customer set hyjb='', jf=0, ysmoney=0, Ysuplimit=0 where id in (?, ?)", {first[0], second[0]});
    {
      db::Transaction t(*books);
      books->exec("DELETE FROM customergoods WHERE goodsid = ?", {goods[0]});
      books->exec("INSERT INTO customergoods (id, customerid, goodsid, price, zk) VALUES (?, ?, ?, 150, 0.9)",
                  {common::NextId(*books, "customergoods"), first[0].toLongLong(), goods[0].toLongLong()});
      t.commit();
    }
    auto w = shownWholesale(kind.name, kind.storeCaption, kind.storeColumn);
    const auto shownLine = [&](int row) -> QString {
      return cell(w.get(), w->PriceCol, row) + "|" + cell(w.get(), w->DiscountCol, row) + "|" + cell(w.get(), w->AmountCol, row);
    };
    takePartner(w.get(), first);
    typeLineN(w.get(), 1);
    typeLineN(w.get(), 2, "0.8");
    EXPECT_EQ(shownLine(1).toStdString(), "200|0.9|180");
    EXPECT_EQ(shownLine(2).toStdString(), "200|0.8|160");
    takePartner(w.get(), second);
    EXPECT_EQ(shownLine(1).toStdString(), "200|1|200");
    EXPECT_EQ(shownLine(2).toStdString(), "200|0.8|160");
    EXPECT_DOUBLE_EQ(num(label(w.get(), "hjmoney")), 200 + 160);
    takePartner(w.get(), first);
    EXPECT_EQ(shownLine(1).toStdString(), "200|0.9|180");
    takePartner(w.get(), second);
    screenPicture(w.get(), QStringLiteral("%1-partner-taken-later.png").arg(kind.djtype));
    messages->clear();
    messages->answer({true, true, true});
    w->SpeedButton4->click();  // 审核入帐
    const qint64 doc = w->DocId;
    ASSERT_NE(doc, 0) << messages->texts().join('/').toStdString();
    EXPECT_EQ(text("SELECT customerid || '|' || ifcheck || '|' || djtype FROM maincheck WHERE id = ?", {doc}),
              second[0] + "|true|" + kind.djtype)
        << messages->texts().join('/').toStdString();
    EXPECT_EQ(text("SELECT group_concat(printf('%g/%g/%g', price, zk, abs(je)), '|') FROM (SELECT price, zk, je FROM detailcheck WHERE checkid = ? ORDER BY id)", {doc})
                  .toStdString(),
              "200/1/200|200/0.8/160");
    EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {doc}), 360);
  }
}

// Esc in an open cell cancels the cell only; Esc on a changed sale asks 保存 / 不保存 / 取消 (保存 stores
// the draft as 存入草稿 does); an unchanged one and 放弃退出 close without a word.
TEST_F(SaleCustomerTest, AChangedSaleIsNotLostToAKey) {
  const QString asked = "单据已经修改，是否保存？";
  {  // Esc in the cell editor
    auto w = shown();
    typeStore(w.get());
    typeLineN(w.get(), 1);
    widgets::StringGrid* g = w->grid();
    g->setFocus();
    g->setCurrent(w->QtyCol, 1);
    g->edit(g->currentIndex());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && g->isAncestorOf(editor));
    QTest::keyClicks(editor, "7");
    messages->clear();
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(num(g->cell(w->QtyCol, 1)), 1);
    // Esc on the window now: 取消 keeps it, 不保存 leaves without storing.
    const qint64 before = sales();
    messages->answerButtons({ui::Button::Cancel});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(messages->texts().count(asked), 1);
    messages->answerButtons({ui::Button::Discard});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(sales(), before);
  }
  {  // Esc, 保存: the draft is stored with its line
    const qint64 before = sales();
    auto w = shown();
    typeStore(w.get());
    takeByNumber(w.get(), anna);
    typeLineN(w.get(), 1);
    messages->clear();
    messages->answerButtons({ui::Button::Save});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    ASSERT_EQ(sales(), before + 1) << messages->texts().join('/').toStdString();
    EXPECT_TRUE(w->Changed);
    EXPECT_EQ(text("SELECT customerid || '|' || ifcheck FROM maincheck WHERE id = ?", {w->DocId}), anna[0] + "|false");
    EXPECT_EQ(text("SELECT count(*) FROM detailcheck WHERE checkid = ?", {w->DocId}), "1");
  }
  {  // 放弃退出 leaves a changed sale without a word
    const qint64 before = sales();
    auto w = shown();
    typeStore(w.get());
    typeLineN(w.get(), 1);
    messages->clear();
    w->SpeedButton5->click();  // 放弃退出
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(sales(), before);
  }
  {  // nothing changed: Esc closes at once
    auto w = shown();
    messages->clear();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(messages->texts(), QStringList());
  }
}

// An empty sale is no change: the arrows through its lines leave nothing behind, and Esc closes without a
// word; a sale holding only a remark is asked about, 不保存 the default, and the default stores nothing.
TEST_F(SaleCustomerTest, AnEmptySaleIsNotStoredByAKey) {
  const QString asked = "单据已经修改，是否保存？";
  const qint64 before = sales();
  {
    auto w = shown();
    widgets::StringGrid* g = w->grid();
    g->setFocus();
    QCoreApplication::processEvents();
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left}) QTest::keyClick(g, k);
    QCoreApplication::processEvents();
    for (int r = 1; r < g->rowCount(); ++r) EXPECT_EQ(g->cell(w->PointsCol, r), "") << r;
    messages->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(messages->texts(), QStringList());
  }
  {
    auto w = shown();
    typeInto(editorAfter(w.get(), "备注"), "x");
    messages->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // unanswered: the default button
    ASSERT_EQ(messages->texts().count(asked), 1);
    EXPECT_EQ(messages->shown().back().defaultButton, ui::Button::Discard);
    EXPECT_FALSE(w->isVisible());
  }
  EXPECT_EQ(sales(), before);
  {  // with a line the default is still 保存
    auto w = shown();
    typeStore(w.get());
    typeLineN(w.get(), 1);
    messages->clear();
    messages->answerButtons({ui::Button::Discard});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(messages->shown().empty());
    EXPECT_EQ(messages->shown().back().defaultButton, ui::Button::Save);
  }
}

// Ctrl+Tab into lines never entered lands on the first line's goods code: a code typed (or scanned:
// keys and Enter) there takes its goods, from whichever head field the clerk left.
TEST_F(SaleCustomerTest, CtrlTabIntoNewLinesTakesTheTypedCode) {
  for (const char* from : {"经手人", "会员卡号", "备注"}) {
    SCOPED_TRACE(from);
    messages->clear();
    auto w = shown();
    typeStore(w.get());
    QWidget* field = editorAfter(w.get(), from);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QCoreApplication::processEvents();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::processEvents();
    widgets::StringGrid* g = w->grid();
    EXPECT_EQ(g->col(), 2);
    EXPECT_EQ(g->row(), 1);
    for (QChar ch : goods[1]) QTest::keyClicks(QApplication::focusWidget(), QString(ch));  // each key where the focus is
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(g->cell(0, 1), goods[0]) << messages->texts().join('/').toStdString();
    if (QString(from) == "经手人") screenPicture(w.get(), "sale-ctrl-tab-code-typed.png");
    messages->answerButtons({ui::Button::Discard});
  }
}

// Ctrl+Tab from every head field a clerk types into reaches the line grid.
TEST_F(SaleCustomerTest, CtrlTabLeavesEveryHeadFieldForTheLines) {
  auto w = shown();
  QCoreApplication::processEvents();
  widgets::StringGrid* g = w->grid();
  ASSERT_NE(g, nullptr);
  int tried = 0;
  for (QWidget* c : w->builtControls()) {
    if (c == g || TFwcheck::tagOf(c) <= 0 || !c->isEnabled() || !c->isVisibleTo(w.get()) || !(c->focusPolicy() & Qt::TabFocus)) continue;
    QWidget* target = c;
    if (auto* box = qobject_cast<QComboBox*>(c); box && box->lineEdit()) target = box->lineEdit();
    else if (!qobject_cast<QLineEdit*>(c)) continue;
    if (auto* e = qobject_cast<QLineEdit*>(target); e && e->isReadOnly()) continue;
    const QString caption = w->Layout->headByOrd(TFwcheck::tagOf(c)) ? w->Layout->headByOrd(TFwcheck::tagOf(c))->cfname : QString();
    SCOPED_TRACE(caption.toStdString());
    target->setFocus();
    QCoreApplication::processEvents();
    messages->answer({false, false, false});  // whatever a field left asks
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(w.get());
    QWidget* now = QApplication::focusWidget();
    EXPECT_TRUE(now == g || (now && g->isAncestorOf(now))) << (now ? now->metaObject()->className() : "none");
    ++tried;
  }
  EXPECT_GE(tried, 5);
  EXPECT_NE(editorAfter(w.get(), "会员卡号"), nullptr);
}

}  // namespace
