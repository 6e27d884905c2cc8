// A new clerk's walk through the document head on the demo shop: what a head field shows is what the
// document stores. A customer number shared by several classes, a store typed over, spellings in
// lower case, the focus after a picker and the first keys of a new retail sale.
#include "client/tests/demoshopfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/documents/tfwcheck.h"
#include "platform/db/database.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// How a customer is taken when its number cannot take it.
const QString kTakeCustomer = "请点击客户全名旁的按钮选择客户（先在客户全名中录入名称或拼音码，按钮只列出相符的客户）。";

class HeadAgreementTest : public DemoShopTest {
 protected:
  qint64 documents() { return serverRow("select count(*) from maincheck").value(0).toLongLong(); }
  // A new document shown and active, so that the focus moves as the clerk sees it.
  std::unique_ptr<TFwcheck> shown(const QString& kind) {
    auto w = open(kind);
    w->show();
    QApplication::setActiveWindow(w.get());
    return w;
  }
  // The stored head of the document the window saved last.
  QStringList storedHead(const TFwcheck& w, const QString& columns) {
    return serverRow("select " + columns + " from maincheck where id=?", {w.DocId});
  }
  // The first store by its number, typed and confirmed with Enter.
  void typeStore(TFwcheck* w, const QString& number) {
    QLineEdit* store = after(w, "出货仓库");
    store->setFocus();
    store->selectAll();
    QTest::keyClicks(store, number);
    QTest::keyClick(store, Qt::Key_Return);
  }
};

// A retail customer's number that a wholesale customer and a supplier hold too (as in a shop numbering
// each family from 000001 without a prefix): typed, it takes none of them, and the sale is refused rather
// than stored for nobody; taken from the picker, it is stored with the customer.
TEST_F(HeadAgreementTest, ACustomerNumberSharedByClassesIsRefusedAtTheSaveUntilACustomerIsTaken) {
  const QString shared = serverRow("select number from customer where class like '/零售客户%' order by id limit 1").value(0);
  ASSERT_FALSE(shared.isEmpty());
  for (const char* family : {"/批发客户%", "/供货商%"})
    accountSetExec("update customer set number=? where id=(select min(id) from customer where class like ?)",
                   {shared, QString::fromUtf8(family)});
  const QStringList retail = serverRow("select id, name from customer where number=? and class like '/零售客户%'", {shared});
  ASSERT_EQ(retail.size(), 2);
  const QStringList store = serverRow("select id, number from store order by number limit 1");
  auto w = shown("零售单录入");
  ASSERT_TRUE(w->AutoCustomerNumber);
  typeStore(w.get(), store[1]);
  ASSERT_EQ(w->Qmcheck.text("chstoreid"), store[0]);

  QLineEdit* number = after(w.get(), "客户编号");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->text(), w->NewCustomerNumber);
  number->setFocus();
  number->selectAll();
  QTest::keyClicks(number, shared);
  QTest::keyClick(number, Qt::Key_Return);
  EXPECT_EQ(db::valueInteger(w->Qmcheck.value("customerid")), 0);  // several answer: none is taken
  EXPECT_NE(QApplication::focusWidget(), number);                  // and the focus moves on
  const qint64 before = documents();
  EXPECT_FALSE(w->SaveDocument());
  // Retyping a shared number can never take a customer: the message says so and where to take one.
  EXPECT_EQ(messages->texts(), QStringList{"编号为【" + shared + "】的客户有3个，按编号不能确定是哪一个。" + kTakeCustomer});
  EXPECT_EQ(documents(), before);
  EXPECT_EQ(QApplication::focusWidget(), number);

  // The picker button lists the customers of that number; the retail one is taken.
  messages->clear();
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr) << m->metaObject()->className();
    chooseRow(p, retail[0]);
  });
  buttonOf(w.get(), "客户编号")->click();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(w->Qmcheck.text("customerid"), retail[0]);
  EXPECT_EQ(number->text(), shared);
  ASSERT_TRUE(w->SaveDocument()) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(storedHead(*w, "customerid, chstoreid"), QStringList({retail[0], store[0]}));
  EXPECT_EQ(serverRow("select count(*) from customer where number=?", {shared}).value(0).toInt(), 3);  // no customer added

  // A taken customer's number typed over with another customer's: refused too.
  number->setFocus();
  number->selectAll();
  const QString other = serverRow("select number from customer c where class like '/零售客户%' and number<>? "
                                  "and (select count(*) from customer d where d.number=c.number)=1 order by id limit 1", {shared}).value(0);
  QTest::keyClicks(number, other);
  ASSERT_EQ(serverRow("select count(*) from customer where number=?", {other}).value(0), "1");
  messages->clear();
  EXPECT_FALSE(w->SaveDocument());
  EXPECT_EQ(messages->texts(),
            QStringList{"客户编号【" + other + "】不是所选客户的编号：在客户编号中按回车键可改选此编号的客户，或者" + kTakeCustomer});
}

// With the automatic customer number on, a typed number that no customer has is refused for what it
// is; without it the number is the new customer's, and an existing one keeps its own refusal.
TEST_F(HeadAgreementTest, ACustomerNumberNobodyHasIsRefusedForWhatItIs) {
  const QString existing = serverRow("select number from customer where class like '/零售客户%' group by number having count(*)=1 "
                                     "order by number limit 1").value(0);
  ASSERT_FALSE(existing.isEmpty());
  ASSERT_EQ(serverRow("select count(*) from customer where number='999999'").value(0), "0");
  const QString store = serverRow("select number from store order by number limit 1").value(0);
  // The window's own information is titled 提示; the clash with a stored number keeps its 确认.
  struct Case {
    bool automatic;
    QString typed, refusal, title;
  };
  const Case cases[] = {
      {true, "999999", "没有编号为【999999】的客户。新客户的编号由系统自动生成；要选择已有的客户，" + kTakeCustomer, "提示"},
      {false, existing, "已存在编号为【" + existing + "】的客户，请重新输入客户编号。", "确认"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed.toStdString());
    if (!k.automatic)
      db::Connection(QDir(dataDir).filePath("writeset.db"))
          .exec("UPDATE writeset SET def = '' WHERE wname = '零售单录入' AND efname = 'number,customerid,id'");
    auto w = shown("零售单录入");
    ASSERT_EQ(w->AutoCustomerNumber, k.automatic);
    typeStore(w.get(), store);
    QLineEdit* number = after(w.get(), "客户编号");
    number->setFocus();
    number->selectAll();
    QTest::keyClicks(number, k.typed);  // no Enter: the clerk went on with the mouse
    const qint64 before = documents();
    messages->clear();
    EXPECT_FALSE(w->SaveDocument());
    EXPECT_EQ(messages->texts(), QStringList{k.refusal});
    ASSERT_EQ(messages->shown().size(), 1u);
    EXPECT_EQ(messages->shown().front().title, k.title);
    EXPECT_EQ(documents(), before);
  }
}

// 出货仓库 shows the last store; typing on at the end gives a text that names no store. Enter opens the
// picker on that text instead of moving on, and the document never goes out from the old store.
TEST_F(HeadAgreementTest, AStoreTypedOverOpensThePickerAndTheStoredStoreIsTheShownOne) {
  const QStringList first = serverRow("select id, number, name from store order by number limit 1");
  const QStringList second = serverRow("select id, number, name from store order by number limit 1 offset 1");
  ASSERT_EQ(second.size(), 3);
  auto w = shown("零售单录入");
  QLineEdit* store = after(w.get(), "出货仓库");
  typeStore(w.get(), first[1]);
  EXPECT_EQ(w->Qmcheck.text("chstoreid"), first[0]);
  EXPECT_EQ(store->text(), first[2]);
  EXPECT_NE(QApplication::focusWidget(), store);

  // Enter in the untouched field only moves on.
  store->setFocus();
  QTest::keyClick(store, Qt::Key_Return);
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(w->Qmcheck.text("chstoreid"), first[0]);

  // Clicked at the end, the second store's number typed on: the picker opens filtered by the text.
  store->setFocus();
  store->end(false);
  QTest::keyClicks(store, second[1]);
  const QString typed = first[2] + second[1];
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr) << m->metaObject()->className();
    EXPECT_EQ(p->ChooseKind, "仓库选择");
    EXPECT_EQ(p->ChooseParam, "(name like '%" + typed + "%' or number='" + typed + "')");
    p->reject();
  });
  QTest::keyClick(store, Qt::Key_Return);
  ASSERT_TRUE(script.done());
  QApplication::setActiveWindow(w.get());
  EXPECT_EQ(store->text(), typed);
  // Saved as it stands: refused, nothing stored from the first store.
  const qint64 before = documents();
  EXPECT_FALSE(w->SaveDocument());
  EXPECT_EQ(messages->texts(), QStringList{"请输入出货仓库"});
  EXPECT_EQ(documents(), before);
  EXPECT_TRUE(w->Qmcheck.text("chstoreid").isEmpty() || w->Qmcheck.text("chstoreid") == "0");

  // Cleared and Enter: the picker lists every store; the second is chosen and stored.
  store->setFocus();
  store->selectAll();
  QTest::keyClick(store, Qt::Key_Backspace);
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr) << m->metaObject()->className();
    chooseRow(p, second[0]);
  });
  QTest::keyClick(store, Qt::Key_Return);
  ASSERT_TRUE(script.done());
  QApplication::setActiveWindow(w.get());  // as the desktop gives it back after the picker
  EXPECT_EQ(store->text(), second[2]);
  messages->clear();
  ASSERT_TRUE(w->SaveDocument()) << messages->texts().join(" / ").toStdString();
  EXPECT_EQ(storedHead(*w, "chstoreid"), QStringList{second[0]});
  EXPECT_EQ(serverRow("select name from store where id=?", {second[0]}), QStringList{store->text()});

  // A store typed over and left with Tab instead of Enter: the save refuses it as well.
  store->setFocus();
  store->end(false);
  QTest::keyClicks(store, "x");
  QTest::keyClick(store, Qt::Key_Tab);
  messages->clear();
  EXPECT_FALSE(w->SaveDocument());
  EXPECT_EQ(messages->texts(), QStringList{"请输入出货仓库"});
  EXPECT_EQ(storedHead(*w, "chstoreid"), QStringList{second[0]});
  EXPECT_EQ(script.strays(), 0);
}

// A store's full name, or its code, + Enter takes that store when no other store answers to the text:
// no 仓库选择 listing that one store. A part of a name still opens the picker narrowed by it.
TEST_F(HeadAgreementTest, AStoresFullNameOrCodeAndEnterTakesIt) {
  const QStringList store = serverRow("select id, number, name from store s where (select count(*) from store o where "
                                      "o.name=s.name or o.number=s.name or o.name=s.number)=1 order by number desc limit 1");
  ASSERT_EQ(store.size(), 3);
  for (const QString& typed : {store[2], store[1]}) {
    SCOPED_TRACE(typed.toStdString());
    auto w = shown("零售单录入");
    QLineEdit* field = after(w.get(), "出货仓库");
    field->setFocus();
    field->selectAll();
    field->insert(typed);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(script.strays(), 0);  // no picker
    EXPECT_EQ(w->Qmcheck.text("chstoreid"), store[0]);
    EXPECT_EQ(field->text(), store[2]);
    EXPECT_NE(QApplication::focusWidget(), field);
  }
  auto w = shown("零售单录入");
  QLineEdit* field = after(w.get(), "出货仓库");
  field->setFocus();
  field->selectAll();
  field->insert(store[2].left(1));
  script.then([&](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr) << m->metaObject()->className();
    EXPECT_EQ(p->ChooseKind, "仓库选择");
    p->reject();
  });
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(script.done());
}

// Spellings are stored in capitals; the clerk types them in either case.
TEST_F(HeadAgreementTest, TypedSpellingsMatchInEitherCase) {
  // A wholesale customer whose spelling no other customer's spelling contains.
  const QStringList wholesale = serverRow(
      "select id, name, spelling from customer c where class like '/批发客户%' and spelling<>'' and "
      "(select count(*) from customer o where instr(o.spelling, c.spelling)>0)=1 order by id limit 1");
  ASSERT_EQ(wholesale.size(), 3);
  const QStringList retail = serverRow(
      "select id, name, spelling from customer c where class like '/零售客户%' and spelling<>'' and "
      "(select count(*) from customer o where o.spelling=c.spelling or o.number=c.spelling)=1 order by id limit 1");
  ASSERT_EQ(retail.size(), 3);
  const QString s = wholesale[2];
  for (const QString& typed : QStringList{s.toLower(), s.toUpper(), s.left(1).toLower() + s.mid(1)}) {
    SCOPED_TRACE(typed.toStdString());
    auto w = shown("批发单录入");
    QLineEdit* name = after(w.get(), "客户全名");
    name->setFocus();
    QTest::keyClicks(name, typed);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(w->Qmcheck.text("customerid"), wholesale[0]);
    EXPECT_EQ(name->text(), wholesale[1]);
    EXPECT_EQ(script.strays(), 0);  // no picker
  }
  {  // The retail customer number field takes a spelling as well.
    auto w = shown("零售单录入");
    QLineEdit* number = after(w.get(), "客户编号");
    number->setFocus();
    number->selectAll();
    QTest::keyClicks(number, retail[2].toLower());
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(w->Qmcheck.text("customerid"), retail[0]);
    EXPECT_EQ(after(w.get(), "客户全名")->text(), retail[1]);
  }
  {  // A part of a spelling in lower case: the picker lists the customer.
    auto w = shown("批发单录入");
    QLineEdit* name = after(w.get(), "客户全名");
    name->setFocus();
    const QString part = "zzz" + s.left(1).toLower();  // matches nothing
    QTest::keyClicks(name, part);
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      EXPECT_EQ(p->ChooseParam,
                "(name like '%" + part + "%' or upper(spelling) like '%" + part.toUpper() + "%' or number like '%" + part + "%')");
      p->reject();
    });
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(script.done());
  }
}

// After a head picker the focus moves on from the field, and a new retail sale starts in the head.
TEST_F(HeadAgreementTest, TheFocusMovesOnAfterAHeadPickerAndARetailSaleStartsInTheHead) {
  const QStringList employee = serverRow("select id, name from employee order by id limit 1");
  auto w = shown("零售单录入");
  // The shipped layout starts a retail sale at the customer, not in the line grid.
  QWidget* start = QApplication::focusWidget();
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start, after(w.get(), "客户全名"));

  QLineEdit* agent = after(w.get(), "经手人");
  const int agentTag = TFwcheck::tagOf(agent);
  for (bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "button" : "Enter");
    agent->setFocus();
    agent->selectAll();
    QTest::keyClick(agent, Qt::Key_Backspace);
    script.then([&](QWidget* m) {
      auto* p = qobject_cast<TFchoose*>(m);
      ASSERT_NE(p, nullptr) << m->metaObject()->className();
      chooseRow(p, employee[0]);
    });
    if (byButton) {
      after(w.get(), "单据编号")->setFocus();  // the clerk was elsewhere and clicked the field's button
      buttonOf(w.get(), "经手人")->click();
    } else {
      QTest::keyClick(agent, Qt::Key_Return);
    }
    ASSERT_TRUE(script.done());
    EXPECT_EQ(agent->text(), employee[1]);
    QWidget* now = w->focusWidget();  // where the focus stands when the window is active again
    ASSERT_NE(now, nullptr);
    EXPECT_GT(TFwcheck::tagOf(now), agentTag) << now->metaObject()->className();
  }
}

// Supplier names are long ("…视光器材公司"): the supplier picker's name column holds the longest.
TEST_F(HeadAgreementTest, TheSupplierPickerShowsTheLongestSupplierName) {
  const QString longest = serverRow("select name from customer where class like '/供货商%' order by length(name) desc limit 1").value(0);
  ASSERT_FALSE(longest.isEmpty());
  widgets::StringGrid probe;
  const int needed = probe.fontMetrics().horizontalAdvance(longest) + 8;  // the cell's margins
  db::Connection readset(QDir(dataDir).filePath("readset.db"), db::OpenMode::ReadOnly);
  EXPECT_GE(db::valueInteger(readset.scalar(
                "SELECT width FROM readset WHERE rname = '供货商选择' AND setname = '查询结果' AND efname = 'name'")),
            needed)
      << longest.toStdString();
}

}  // namespace
