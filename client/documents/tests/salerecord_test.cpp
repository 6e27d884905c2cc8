// A retail sale as the books keep it, walked by keys on the demo shop: what the entry window shows,
// what the sale is stored with and what its receipt prints are the same values, before and after
// saving, editable or read-only.
#include "client/documents/tests/salerecordfixture.h"

namespace {

// A posted sale opened from the history is read-only: its powers and an empty sex are shown and
// printed as stored, not as the first item of their lists (-0.00, 男).
TEST_F(SaleRecordTest, APostedSaleReopenedReadOnlyShowsAndPrintsItsStoredPrescription) {
  const QList<std::pair<const char*, const char*>> typed = {{"球镜(右)", "-2.00"}, {"柱镜(右)", "-0.50"}, {"轴向(右)", "90"},
                                                            {"球镜(左)", "-2.00"}, {"柱镜(左)", "-0.75"}, {"轴向(左)", "180"}};
  auto w = shown();
  typeStore(w.get());
  for (const auto& [caption, value] : typed) typeInto(editorAfter(w.get(), caption), value);
  typeInto(editorAfter(w.get(), "性别"), "");
  typeLine(w.get());
  typeInto(editorAfter(w.get(), "收款"), goods[2]);
  messages->answer({true, true});  // post it; and yes, the books leave their opening stage
  w->SpeedButton4->click();
  ASSERT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {w->DocId}), "true") << messages->texts().join('/').toStdString();
  const qint64 id = w->DocId;
  EXPECT_EQ(text("SELECT ABC75 || '|' || ABC77 || '|' || ABC74 || '|' || ABC76 || '|' || ifnull(khxb, '') FROM maincheck WHERE id = ?", {id}),
            "-2.00|-0.50|-2.00|-0.75|");

  auto view = shown("查看", id);
  ASSERT_EQ(view->Notebook1->currentIndex(), 1);
  for (const auto& [caption, value] : typed) EXPECT_EQ(shownText(view.get(), caption), value) << caption;
  EXPECT_EQ(shownText(view.get(), "性别"), "");
  auto* sex = qobject_cast<QComboBox*>(editorAfter(view.get(), "性别"));
  ASSERT_NE(sex, nullptr);
  EXPECT_FALSE(sex->isEnabled());  // still read-only
  // The powers in their read-only combo boxes are as legible as the axes in their read-only edits.
  auto* axis = qobject_cast<QLineEdit*>(editorAfter(view.get(), "轴向(右)"));
  ASSERT_NE(axis, nullptr);
  ASSERT_LT(darkest(axis), 100);
  for (const char* caption : {"球镜(右)", "柱镜(右)", "球镜(左)", "柱镜(左)"}) {
    auto* power = qobject_cast<QComboBox*>(editorAfter(view.get(), caption));
    ASSERT_NE(power, nullptr);
    EXPECT_FALSE(power->isEnabled()) << caption;
    EXPECT_LE(darkest(power->lineEdit()), darkest(axis) + 30) << caption;
  }
  screenPicture(view.get(), "sale-posted-view.png");
  const QMap<QString, QString> printed = printedHead(view.get());
  for (const auto& [caption, value] : typed) EXPECT_EQ(printed.value(caption), value) << caption;
  EXPECT_EQ(printed.value("性别", "<none>"), "");
  // Viewing and printing changed nothing of the stored sale.
  EXPECT_EQ(text("SELECT ABC75 || '|' || ABC77 || '|' || ifnull(khxb, '') FROM maincheck WHERE id = ?", {id}), "-2.00|-0.50|");
}

// A customer taken by number or from the picker brings its prescription, phone, sex and card onto
// the screen; the draft stores what the screen shows, and the receipt printed before saving prints it.
TEST_F(SaleRecordTest, APickedCustomersCopiedColumnsAreOnTheScreenAndStoredAsShown) {
  const QStringList c = serverRow(
      "select id, number, name from customer c where class like '/零售客户%' and ifnull(hykh,'')<>'' and ifnull(ABC76,'')<>'' "
      "and ifnull(ABC78,'')<>'' and (ifnull(ABC77,'')='' or ifnull(ABC79,'')<>'') and ifnull(bp,'')<>'' and ifnull(sex,'')<>'' "
      "and (select count(*) from customer d where d.number=c.number or upper(d.spelling)=upper(c.number))=1 order by id limit 1");
  ASSERT_EQ(c.size(), 3);
  for (bool byPicker : {false, true}) {
    SCOPED_TRACE(byPicker ? "picker" : "number");
    // The saved sale wrote its powers back into the customer: read what the customer holds now.
    const QStringList stored = serverRow("select bp, sex, hykh, ABC75, ABC77, ABC79, ABC74, ABC76, ABC78 from customer where id=?", {c[0]});
    const qint64 before = sales();
    auto w = shown();
    typeStore(w.get());
    screenPicture(w.get(), byPicker ? "sale-before-picker.png" : "sale-before-number.png");
    if (byPicker) {
      typeInto(editorAfter(w.get(), "客户全名"), c[2]);
      script.then([&](QWidget* m) {
        auto* p = qobject_cast<TFchoose*>(m);
        ASSERT_NE(p, nullptr) << m->metaObject()->className();
        chooseRow(p, c[0]);
      });
      buttonOf(w.get(), "客户全名")->click();
      ASSERT_TRUE(script.done());
      QApplication::setActiveWindow(w.get());  // the picker has closed
    } else {
      typeInto(editorAfter(w.get(), "客户编号"), c[1]);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    ASSERT_EQ(w->Qmcheck.text("customerid"), c[0]);
    screenPicture(w.get(), byPicker ? "sale-after-picker.png" : "sale-after-number.png");
    for (int i = 0; i < kCopiedItems.size(); ++i)
      EXPECT_EQ(shownText(w.get(), kCopiedItems[i].first), stored[i]) << kCopiedItems[i].first;
    // The clerk corrects one power; the other eye's axis stays the customer's.
    typeInto(editorAfter(w.get(), "球镜(右)"), "-4.25");
    typeLine(w.get());
    const QMap<QString, QString> printed = printedHead(w.get());
    EXPECT_EQ(sales(), before);  // printed before saving
    for (const auto& [caption, column] : kCopiedItems) EXPECT_EQ(printed.value(caption), shownText(w.get(), caption)) << caption;

    QMap<QString, QString> screen;
    for (const auto& [caption, column] : kCopiedItems) screen.insert(column, shownText(w.get(), caption));
    w->SpeedButton1->click();  // 存入草稿
    ASSERT_EQ(sales(), before + 1) << messages->texts().join('/').toStdString();
    EXPECT_EQ(screen.value("ABC75"), "-4.25");
    for (const auto& [caption, column] : kCopiedItems)
      EXPECT_EQ(text(QString("SELECT ifnull(%1, '') FROM maincheck WHERE id = ?").arg(column), {w->DocId}), screen.value(column)) << caption;
  }
}

// A sale stored without payment (a draft, or a posting refused for stock) is changed later with the
// payment and posted: the cash account takes what was received.
TEST_F(SaleRecordTest, ADraftSavedWithoutPaymentIsPostedWithPaymentAndTheCashAccountMoves) {
  const double cash = real("SELECT ljmoney FROM subject WHERE name = '现金'");
  const qint64 cashId = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));
  const double price = num(goods[2]);
  const qint64 id = unpaidDraft();
  ASSERT_GT(id, 0);
  EXPECT_EQ(db::valueInteger(books->scalar("SELECT subjectid FROM maincheck WHERE id = ?", {id})), 0);
  EXPECT_DOUBLE_EQ(real("SELECT sfmoney FROM maincheck WHERE id = ?", {id}), 0);

  // 业务草稿 → 修改: 收款 typed, 审核入帐.
  auto change = shown("修改", id);
  typeInto(editorAfter(change.get(), "收款"), goods[2]);
  messages->clear();
  messages->answer({true, true});
  change->SpeedButton4->click();
  EXPECT_FALSE(messages->texts().contains("请录入收款帐户。")) << messages->texts().join('/').toStdString();
  ASSERT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true") << messages->texts().join('/').toStdString();
  EXPECT_EQ(db::valueInteger(books->scalar("SELECT subjectid FROM maincheck WHERE id = ?", {id})), cashId);
  EXPECT_DOUBLE_EQ(real("SELECT sfmoney FROM maincheck WHERE id = ?", {id}), price);
  EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {id}), price);
  EXPECT_DOUBLE_EQ(real("SELECT ljmoney FROM subject WHERE name = '现金'"), cash + price);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// A draft stored unpaid is reopened and paid. Clicked into, or reached by Enter, 收款 takes the
// amount typed in place of its 0; once 找零 shows the change, 实收金额 shows what posting stores.
TEST_F(SaleRecordTest, AReopenedUnpaidDraftTakesThePaymentTypedAndShowsWhatPostingStores) {
  const double price = num(goods[2]);
  const QString handed = db::formatNumber(price + 60);
  for (bool byMouse : {true, false}) {
    SCOPED_TRACE(byMouse ? "clicked" : "Enter");
    const qint64 id = unpaidDraft();
    ASSERT_GT(id, 0);

    auto change = shown("修改", id);
    auto* received = qobject_cast<QLineEdit*>(editorAfter(change.get(), "收款"));
    auto* paid = qobject_cast<QLineEdit*>(editorAfter(change.get(), "实收金额"));
    ASSERT_TRUE(received && paid);
    ASSERT_FALSE(received->text().isEmpty());  // the stored 0
    if (byMouse) {
      QTest::mouseClick(received, Qt::LeftButton, {}, QPoint(received->width() - 4, received->height() / 2));
    } else {
      paid->setFocus();
      QTest::keyClick(paid, Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), received);
    QTest::keyClicks(received, handed);
    EXPECT_EQ(received->text(), handed);
    QTest::keyClick(received, Qt::Key_Tab);  // on to 找零
    EXPECT_DOUBLE_EQ(num(shownText(change.get(), "找零")), 60);
    EXPECT_DOUBLE_EQ(num(paid->text()), price);
    screenPicture(change.get(), byMouse ? "sale-draft-paid.png" : "sale-draft-paid-keys.png");

    messages->clear();
    messages->answer({true, true});
    change->SpeedButton4->click();
    ASSERT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true") << messages->texts().join('/').toStdString();
    EXPECT_DOUBLE_EQ(real("SELECT sfmoney FROM maincheck WHERE id = ?", {id}), price);
    EXPECT_DOUBLE_EQ(real("SELECT skmoney FROM maincheck WHERE id = ?", {id}), price + 60);
  }
}

// The demo shop's goods carry points and its discount settings hold the level thresholds: a posted
// sale that takes a member past the first threshold makes him 一级会员.
TEST_F(SaleRecordTest, APostedSaleRaisesTheMembersLevel) {
  const QStringList member = serverRow(
      "select id, number from customer c where class like '/零售客户%' and ifnull(hykh,'')<>'' "
      "and (select count(*) from customer d where d.number=c.number or upper(d.spelling)=upper(c.number))=1 order by id limit 1");
  ASSERT_EQ(member.size(), 2);
  const QString threshold = serverRow("select name from systemset where mkey='打折配置' order by id limit 1").value(0);
  ASSERT_GT(num(threshold), 1);
  accountSetExec("update customer set jf=?, hyjb='' where id=?", {num(threshold) - 1, member[0]});
  auto w = shown();
  typeStore(w.get());
  takeByNumber(w.get(), member);
  typeLine(w.get());
  EXPECT_GT(num(w->grid()->cell(w->PointsCol, 1)), 0);
  typeInto(editorAfter(w.get(), "收款"), goods[2]);
  messages->answer({true, true});
  w->SpeedButton4->click();
  ASSERT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {w->DocId}), "true") << messages->texts().join('/').toStdString();
  EXPECT_GE(real("SELECT jf FROM customer WHERE id = ?", {member[0]}), num(threshold));
  EXPECT_EQ(text("SELECT hyjb FROM customer WHERE id = ?", {member[0]}), "一级会员");
}

// A member's code typed into 客户全名 (clerks type the code wherever the cursor stands) takes her as
// 客户编号 does, however the field is left: her figures are shown, the sale is posted on her and nobody
// new is made. A name that is no customer's number stays the name of a new walk-in customer.
TEST_F(SaleRecordTest, AMembersCodeTypedAsTheNameTakesHerAndTheSaleIsPostedOnHer) {
  const QStringList member = serverRow(
      "select id, number, name from customer c where class like '/零售客户%' and ifnull(hykh,'')<>'' "
      "and (select count(*) from customer d where d.number=c.number)=1 order by number='LS000002' desc, id limit 1");
  ASSERT_EQ(member.size(), 3);
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "false");
    t.commit();
  }
  const double price = num(goods[2]);
  const auto customers = [this] { return db::valueInteger(books->scalar("SELECT count(*) FROM customer")); };
  struct Way {
    const char* how;
    QString typed;
    std::function<void(TFwcheck*, QWidget*)> leave;
    bool member;
  };
  const Way ways[] = {
      {"Enter", member[1], [](TFwcheck*, QWidget* name) { QTest::keyClick(name, Qt::Key_Return); }, true},
      {"Tab", member[1], [](TFwcheck*, QWidget* name) { QTest::keyClick(name, Qt::Key_Tab); }, true},
      {"a click elsewhere", member[1], [](TFwcheck* w, QWidget*) { QTest::mouseClick(editorAfter(w, "备注"), Qt::LeftButton); }, true},
      {"not left before 审核入帐", member[1], nullptr, true},
      {"a walk-in's name", "王小明", [](TFwcheck*, QWidget* name) { QTest::keyClick(name, Qt::Key_Tab); }, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    accountSetExec("update customer set jf=150, xfmoney=1000, hyjb='一级会员' where id=?", {member[0]});
    const qint64 before = customers();
    auto w = shown();
    typeStore(w.get());
    if (!way.leave) {  // the line and the payment first; the code typed last, and the sale posted from there
      typeLine(w.get());
      typeInto(editorAfter(w.get(), "收款"), goods[2]);
    }
    QWidget* name = editorAfter(w.get(), "客户全名");
    typeInto(name, way.typed);
    if (way.leave) {
      way.leave(w.get(), name);
      QCoreApplication::processEvents();
      EXPECT_NE(QApplication::focusWidget(), name);
    }
    if (!way.leave) {
      EXPECT_EQ(QApplication::focusWidget(), name);  // taken at the latest when the sale is saved
    } else if (way.member) {
      EXPECT_EQ(w->Qmcheck.text("customerid"), member[0]);
      EXPECT_EQ(shownText(w.get(), "客户全名"), member[2]);
      EXPECT_EQ(shownText(w.get(), "客户编号"), member[1]);
      EXPECT_EQ(shownText(w.get(), "积分"), "150");
      EXPECT_EQ(shownText(w.get(), "会员级别"), "一级会员");
    } else {
      EXPECT_EQ(db::valueInteger(w->Qmcheck.value("customerid")), 0);
      EXPECT_EQ(shownText(w.get(), "客户全名"), way.typed);
    }
    if (way.leave) {
      typeLine(w.get());
      if (way.member && std::string(way.how) == "Enter") screenPicture(w.get(), "sale-member-code-in-name.png");
      typeInto(editorAfter(w.get(), "收款"), goods[2]);
    }
    messages->clear();
    messages->answer({true});
    w->SpeedButton4->click();  // 审核入帐
    const qint64 sale = w->DocId;
    // Her card counts the points of a line typed before she was taken too.
    const double points = real("SELECT sum(jf) FROM detailcheck WHERE checkid = ?", {sale});
    EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->PointsCol, 1)), points);
    if (way.member) {
      EXPECT_GT(points, 0);
    }
    if (text("SELECT ifcheck FROM maincheck WHERE id = ?", {sale}) != "true") {  // the next way still runs
      ADD_FAILURE() << "not posted: " << messages->texts().join('/').toStdString();
      continue;
    }
    const QString buyer = text("SELECT customerid FROM maincheck WHERE id = ?", {sale});
    if (way.member) {
      EXPECT_EQ(buyer, member[0]);
      EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {member[0]}), 1000 + price);
      EXPECT_DOUBLE_EQ(real("SELECT jf FROM customer WHERE id = ?", {member[0]}), 150 + points);
      EXPECT_EQ(customers(), before);
      EXPECT_EQ(text("SELECT count(*) FROM customer WHERE name = ?", {member[1]}), "0");
    } else {
      EXPECT_EQ(text("SELECT name FROM customer WHERE id = ?", {buyer}), way.typed);
      EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {buyer}), price);
      EXPECT_EQ(customers(), before + 1);
      EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {member[0]}), 1000);
    }
  }
}

// Her name typed into 客户全名 asks the save's question as the field is left (Enter, Tab, a click), or at
// the save when it never was; picked, she is taken as her number takes her: her number on the head, her
// figures and prescription, the points of every line, and the sale posts on her, paid. Her code finds
// her in any letter case and between spaces. Declined at the field, the save does not ask again and the
// sale makes a walk-in of that name; a name nobody has asks nothing.
TEST_F(SaleRecordTest, HerNameFindsHerBeforeTheSave) {
  const QStringList her = serverRow(
      "select id, number, name, ABC75 from customer c where class like '/零售客户%' and ifnull(hykh,'')<>'' and ifnull(ABC75,'')<>'' "
      "and (ifnull(ABC76,'')='' or ifnull(ABC78,'')<>'') and (ifnull(ABC77,'')='' or ifnull(ABC79,'')<>'') "
      "and (ifnull(ABC142,'')='' or ifnull(ABC144,'')<>'') and (ifnull(ABC143,'')='' or ifnull(ABC145,'')<>'') "
      "and (select count(*) from customer d where upper(d.number)=upper(c.number))=1 order by number='LS000002' desc, id limit 1");
  ASSERT_EQ(her.size(), 4);
  ASSERT_EQ(serverRow("select count(*) from customer where name='王小明'").value(0), "0");
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "false");
    common::WriteSetting(*books, "其它配置", "允许负库存", "true");  // more sales than the store holds
    t.commit();
  }
  const QString question = "已存在名叫【" + her[2] + "】的客户。是否需要选择一个同名客户用于保存当前的客户资料？";
  const auto customers = [this] { return db::valueInteger(books->scalar("SELECT count(*) FROM customer")); };
  enum Leave { Enter, Tab, Click, AtTheSave };
  struct Way {
    const char* how;
    QString typed;
    Leave leave;
    std::optional<ui::Answer> answer;  // to the question, when it is asked
    bool takesHer;
  };
  const Way ways[] = {
      {"her name + Enter, 是", her[2], Enter, ui::Answer::Yes, true},
      {"her name + a click elsewhere, 是", her[2], Click, ui::Answer::Yes, true},
      {"her name, 审核入帐 from the field, 是", her[2], AtTheSave, ui::Answer::Yes, true},
      {"her code in lower case + Enter", her[1].toLower(), Enter, std::nullopt, true},
      {"her code between spaces + Tab", "  " + her[1] + " ", Tab, std::nullopt, true},
      {"her code between spaces, 审核入帐 from the field", " " + her[1], AtTheSave, std::nullopt, true},
      {"her name + Tab, 否", her[2], Tab, ui::Answer::No, false},
      {"a walk-in's name + Tab", "王小明", Tab, std::nullopt, false},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    accountSetExec("update customer set jf=0, xfmoney=1000, gmcs=3, ysmoney=0, hyjb='' where id=?", {her[0]});
    const qint64 before = customers();
    messages->clear();
    auto w = shown();
    typeStore(w.get());
    if (way.leave == AtTheSave) typeLine(w.get());  // the lines first: her points come to them when she is taken
    QWidget* name = editorAfter(w.get(), "客户全名");
    typeInto(name, way.typed);
    if (way.answer) messages->answer({*way.answer});
    if (way.answer == ui::Answer::Yes)
      script.then([&](QWidget* m) {
        auto* p = qobject_cast<TFchoose*>(m);
        ASSERT_NE(p, nullptr) << m->metaObject()->className();
        EXPECT_EQ(p->ChooseKind, "相同客户选择");
        chooseRow(p, her[0]);
      });
    if (way.leave == Enter) QTest::keyClick(name, Qt::Key_Return);
    if (way.leave == Tab) QTest::keyClick(name, Qt::Key_Tab);
    if (way.leave == Click) QTest::mouseClick(editorAfter(w.get(), "备注"), Qt::LeftButton);
    QCoreApplication::processEvents();
    if (way.leave != AtTheSave) {
      ASSERT_TRUE(script.done());
      QApplication::setActiveWindow(w.get());  // the picker has closed
      EXPECT_EQ(messages->texts().count(question), way.answer ? 1 : 0);
      EXPECT_EQ(w->Qmcheck.text("customerid"), way.takesHer ? her[0] : "");
      if (way.takesHer) {
        EXPECT_EQ(shownText(w.get(), "客户编号"), her[1]);
        EXPECT_EQ(shownText(w.get(), "客户全名"), her[2]);
        EXPECT_EQ(shownText(w.get(), "积分"), "0");
        EXPECT_EQ(shownText(w.get(), "球镜(右)"), her[3]);
        if (way.answer) screenPicture(w.get(), "sale-her-name-taken.png");
      } else {
        EXPECT_EQ(shownText(w.get(), "客户编号"), w->NewCustomerNumber);
        EXPECT_EQ(shownText(w.get(), "客户全名"), way.typed);
      }
      typeLine(w.get());
    }
    const double amount = num(label(w.get(), "hjmoney"));
    messages->answer({true});  // 请再次确认是否让此单据过帐？
    w->SpeedButton4->click();  // 审核入帐; nothing typed in 实收金额 or 收款
    ASSERT_TRUE(script.done());
    const qint64 sale = w->DocId;
    if (text("SELECT ifcheck FROM maincheck WHERE id = ?", {sale}) != "true") {  // the next way still runs
      ADD_FAILURE() << "not posted: " << messages->texts().join('/').toStdString();
      continue;
    }
    // Asked once: declined at the field, not again at the save.
    EXPECT_EQ(messages->texts().count(question), way.answer ? 1 : 0) << messages->texts().join('/').toStdString();
    EXPECT_DOUBLE_EQ(real("SELECT sfmoney FROM maincheck WHERE id = ?", {sale}), amount);
    const QString buyer = text("SELECT customerid FROM maincheck WHERE id = ?", {sale});
    if (way.takesHer) {
      const double points = real("SELECT sum(jf) FROM detailcheck WHERE checkid = ?", {sale});
      EXPECT_GT(points, 0);
      EXPECT_DOUBLE_EQ(num(w->grid()->cell(w->PointsCol, 1)), points);
      EXPECT_EQ(buyer, her[0]);
      EXPECT_EQ(text("SELECT khnumber FROM maincheck WHERE id = ?", {sale}), her[1]);
      EXPECT_EQ(text("SELECT ABC75 FROM maincheck WHERE id = ?", {sale}), her[3]);
      EXPECT_DOUBLE_EQ(real("SELECT jf FROM customer WHERE id = ?", {her[0]}), points);
      EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {her[0]}), 1000 + amount);
      EXPECT_DOUBLE_EQ(real("SELECT gmcs FROM customer WHERE id = ?", {her[0]}), 4);
      EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {her[0]}), 0);
      EXPECT_EQ(customers(), before);
    } else {
      EXPECT_NE(buyer, her[0]);
      EXPECT_EQ(text("SELECT name FROM customer WHERE id = ?", {buyer}), way.typed);
      EXPECT_EQ(text("SELECT khnumber FROM maincheck WHERE id = ?", {sale}), text("SELECT number FROM customer WHERE id = ?", {buyer}));
      EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {buyer}), amount);
      EXPECT_DOUBLE_EQ(real("SELECT xfmoney FROM customer WHERE id = ?", {her[0]}), 1000);
      EXPECT_EQ(customers(), before + 1);
    }
    EXPECT_EQ(script.strays(), 0);
  }
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// A code typed over a line's goods that names no goods never stands beside them: after the word and the
// picker closed empty, after Tab out of the cell, after a click on the head, the line shows its own code
// again, and Delete leaves it there. A line whose code found no goods is not stored as goods; the stored
// line is the goods the screen shows.
TEST_F(SaleRecordTest, AnUnknownCodeOverALineGivesWayToTheLinesOwnCode) {
  const QString code = "ZZ7777";
  ASSERT_EQ(serverRow("select count(*) from goods where number like '%ZZ7777%'").value(0), "0");
  const QString told = "没有编号为【" + code + "】的商品：请在列表中选择，或按“查询”按其它编号、名称查找。";
  auto w = shown();
  typeStore(w.get());
  typeInto(editorAfter(w.get(), "客户全名"), "王小明");
  typeLine(w.get());
  widgets::StringGrid* g = w->grid();
  const int nameCol = g->columnHeaded("商品全名");
  const QString goodsName = g->cell(nameCol, 1);
  ASSERT_FALSE(goodsName.isEmpty());
  const auto closePicker = [this] {
    script.then([](QWidget* m) {
      ASSERT_NE(qobject_cast<TFchoose*>(m), nullptr) << m->metaObject()->className();
      QTest::keyClick(m, Qt::Key_Escape);
    });
  };
  struct Way {
    const char* how;
    std::function<void()> typeAndLeave;
    int words;
  };
  const Way ways[] = {
      {"Enter: the word, the picker closed empty",
       [&] {
         closePicker();
         typeInCell(g, 2, 1, code, Qt::Key_Return);
         ASSERT_TRUE(script.done());
         QApplication::setActiveWindow(w.get());
       },
       1},
      {"Tab out of the open cell", [&] { typeInCell(g, 2, 1, code, Qt::Key_Tab); }, 0},
      {"a click on the head from the open cell",
       [&] {
         g->setFocus();
         g->setCurrent(2, 1);
         g->edit(g->currentIndex());
         QTest::keyClicks(QApplication::focusWidget(), code);
         QTest::mouseClick(editorAfter(w.get(), "备注"), Qt::LeftButton);
         QCoreApplication::processEvents();
       },
       0},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    messages->clear();
    way.typeAndLeave();
    EXPECT_EQ(messages->texts().count(told), way.words);
    EXPECT_EQ(g->cell(2, 1), goods[1]);
    EXPECT_EQ(g->cell(0, 1), goods[0]);
    EXPECT_EQ(g->cell(nameCol, 1), goodsName);
    // Delete on the line's own code leaves it.
    g->setFocus();
    g->setCurrent(2, 1);
    QTest::keyClick(g, Qt::Key_Delete);
    EXPECT_EQ(g->cell(2, 1), goods[1]);
  }
  // On a line without goods the code stays for the clerk to see, and goes with Delete.
  closePicker();
  typeInCell(g, 2, 2, code, Qt::Key_Return);
  ASSERT_TRUE(script.done());
  QApplication::setActiveWindow(w.get());
  EXPECT_EQ(g->cell(2, 2), code);
  EXPECT_EQ(g->cell(0, 2), "");
  screenPicture(w.get(), "sale-unknown-code-over-a-line.png");
  w->SpeedButton1->click();  // 存入草稿, the unknown code still on line 2
  ASSERT_GT(w->DocId, 0) << messages->texts().join('/').toStdString();
  const auto stored = connection().open(
      1, "select g.number from detailcheck d join goods g on g.id=d.goodsid where d.checkid=? order by d.id", {w->DocId});
  ASSERT_EQ(stored.rows.size(), 1);
  EXPECT_EQ(db::valueText(stored.rows[0].value(0)), goods[1]);
  EXPECT_EQ(script.strays(), 0);
}

// A retail sale is paid at the counter: whatever key leaves its lines or saves it, a sale whose 实收金额
// and 收款 nobody typed is stored paid in full, and its draft posted by 全部审核 leaves nothing owed. A
// sale with 实收金额 typed 0 is sold on credit and owes.
TEST_F(SaleRecordTest, ASaleWhosePaymentNobodyTypedIsStoredPaid) {
  const QStringList member = serverRow(
      "select id, number from customer c where class like '/零售客户%' and (select count(*) from customer d where d.number=c.number "
      "or upper(d.spelling)=upper(c.number))=1 order by id limit 1");
  ASSERT_EQ(member.size(), 2);
  accountSetExec("update customer set jf=0, hyjb='', ysmoney=0 where id=?", {member[0]});
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "false");
    // 全部审核 below posts only the drafts of this test.
    const char* drafts = "SELECT id FROM maincheck WHERE ifcheck = 'false' AND djtype = '零售单'";
    books->exec(QString("DELETE FROM detailcheck WHERE checkid IN (%1)").arg(drafts));
    books->exec(QString("DELETE FROM maincheck WHERE id IN (%1)").arg(drafts));
    t.commit();
  }
  const auto altS = [](TFwcheck* w) { pressAlt(Qt::Key_S, [w] { return !w->isVisible(); }); };  // 存入草稿 closes the window
  struct Way {
    const char* how;
    std::function<void(TFwcheck*)> save;
    bool paid;
  };
  const Way ways[] = {
      {"存入草稿 clicked from the lines", [](TFwcheck* w) { w->SpeedButton1->click(); }, true},
      {"Ctrl+Tab to 成交金额, Alt+S there",
       [&](TFwcheck* w) {
         w->grid()->setFocus();
         QTest::keyClick(w->grid(), Qt::Key_Tab, Qt::ControlModifier);
         ASSERT_EQ(QApplication::focusWidget(), editorAfter(w, "成交金额"));
         altS(w);
       },
       true},
      {"through 成交金额 and 实收金额 by Tab, Alt+S in 收款",
       [&](TFwcheck* w) {
         editorAfter(w, "成交金额")->setFocus();
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         ASSERT_EQ(QApplication::focusWidget(), editorAfter(w, "收款"));
         altS(w);
       },
       true},
      {"实收金额 typed 0",
       [&](TFwcheck* w) {
         typeInto(editorAfter(w, "实收金额"), "0");
         altS(w);
       },
       false},
  };
  QList<std::pair<qint64, double>> drafts;  // id, what it owes
  for (const Way& way : ways) {
    SCOPED_TRACE(way.how);
    auto w = shown();
    typeStore(w.get());
    takeByNumber(w.get(), member);
    typeLine(w.get());
    const double amount = num(label(w.get(), "hjmoney"));
    // While nothing is typed, 实收金额 shows what the sale will be stored with.
    EXPECT_DOUBLE_EQ(num(shownText(w.get(), "实收金额")), amount);
    way.save(w.get());
    ASSERT_GT(w->DocId, 0) << messages->texts().join('/').toStdString();
    EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {w->DocId}), "false");
    EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {w->DocId}), amount);
    EXPECT_DOUBLE_EQ(real("SELECT sfmoney FROM maincheck WHERE id = ?", {w->DocId}), way.paid ? amount : 0);
    drafts << std::pair{w->DocId, way.paid ? 0 : amount};
  }

  // 业务草稿 → 全部审核.
  TFcheckinfo list(main.get());
  list.Mode = "业务草稿";
  list.KindFilter = "零售单";
  list.show();
  messages->clear();
  messages->answer({true, true});
  list.button("SpeedButton4")->click();
  ASSERT_TRUE(messages->texts().value(2).startsWith("已审核")) << messages->texts().join('/').toStdString();
  double owed = 0;
  for (const auto& [id, owes] : drafts) {
    EXPECT_EQ(text("SELECT ifcheck FROM maincheck WHERE id = ?", {id}), "true") << id;
    owed += owes;
  }
  EXPECT_GT(owed, 0);
  EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {member[0]}), owed);
  EXPECT_EQ(posting::ledger::CheckLedger(*books), QStringList());
}

// The receipt printed before saving (the shop's default) shows the deal and received amounts the sale
// will be stored with, beside the deal amount in capitals.
TEST_F(SaleRecordTest, TheReceiptPrintedBeforeSavingShowsTheAmounts) {
  const double price = num(goods[2]);
  auto w = shown();
  typeStore(w.get());
  typeLine(w.get());
  typeInto(editorAfter(w.get(), "收款"), db::formatNumber(price + 40));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // on to 找零, which shows the change
  ASSERT_DOUBLE_EQ(num(shownText(w.get(), "找零")), 40);
  ASSERT_TRUE(w->Qmcheck.text("cjmoney").isEmpty());  // not typed: it shows the lines' total
  EXPECT_DOUBLE_EQ(num(shownText(w.get(), "成交金额")), price);
  const qint64 before = sales();
  const QMap<QString, QString> printed = printedHead(w.get());
  EXPECT_EQ(sales(), before);
  EXPECT_DOUBLE_EQ(num(printed.value("成交金额")), price);
  EXPECT_DOUBLE_EQ(num(printed.value("实收金额")), price);
  EXPECT_EQ(printed.value("成交金额大写"), common::AmountToCapitals(label(w.get(), "hjmoney")));

  // Saved, the sale holds the amounts the receipt printed.
  w->SpeedButton1->click();
  EXPECT_DOUBLE_EQ(real("SELECT cjmoney FROM maincheck WHERE id = ?", {w->DocId}), price);
  EXPECT_DOUBLE_EQ(real("SELECT sfmoney FROM maincheck WHERE id = ?", {w->DocId}), price);
}

}  // namespace

// A shop whose layout leaves the store to the clerk: the posting's refusal of a sale without its store
// names the field as the window shows it, after 审核入帐 and after a print that posts; nothing is posted.
TEST_F(SaleRecordTest, TheRefusalOfASaleWithoutItsStoreNamesTheFieldAsShown) {
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print ? "print" : "post");
    auto w = shown();
    for (forms::LayoutItem& item : w->Layout->headItems)
      if (item.efname == QLatin1String("name,chstoreid,id")) item.require = QStringLiteral("false");
    typeLine(w.get());
    QWidget* storeField = editorAfter(w.get(), "出货仓库");
    typeInto(storeField, "");
    QTest::keyClick(storeField, Qt::Key_Tab);
    ASSERT_EQ(w->Qmcheck.text("chstoreid"), "");
    messages->clear();
    messages->answer({true, true, true});
    if (print) {
      w->PostAfterPrint = true;
      w->SpeedButton3->click();  // 打印
    } else {
      w->SpeedButton4->click();  // 审核入帐
    }
    const QStringList told = messages->texts();
    EXPECT_TRUE(told.contains("请录入出货仓库。")) << told.join('/').toStdString();
    EXPECT_FALSE(told.join('/').contains("发货仓库")) << told.join('/').toStdString();
    ASSERT_NE(w->DocId, 0);
    EXPECT_EQ(text("SELECT ifcheck || '|' || chstoreid FROM maincheck WHERE id = ?", {w->DocId}), "false|0");
  }
}
