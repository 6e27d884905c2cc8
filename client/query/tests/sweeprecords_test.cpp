// The sweep record a reversal writes on the demo shop, in the windows a clerk uses: 修改单据 cannot
// change what marks it nor give a document its text, a document that carries the text from before
// stays a document, both 经营历程 lists leave the record out with its reversal only when
// 过滤掉红字反冲单据 is ticked, and 销售流水帐查询 leaves it out.
#include "documentrowsfixture.h"

#include "client/documents/tfcheckinfo.h"
#include "common/sweeprecords.h"

#include <QCheckBox>

namespace {

using namespace documentrows;

class SweepRecordsTest : public DocumentRowsTest {
 protected:
  void SetUp() override {
    DocumentRowsTest::SetUp();
    if (HasFatalFailure()) return;
    // A return into the second store, a purchase there at another cost, a sale of all but one: the
    // return's reversal empties the row and sweeps its rest.
    salesReturn = posted("销售退货单", 0, to, buyers[0], 1, -1, 50);
    posted("进货单", 0, to, supplier[0].toLongLong(), 1, 1, 977);
    const double left = stock(to, 1);
    ASSERT_GT(left, 1);
    posted("批发单", to, 0, buyers[0], 1, left - 1, 50);
    reverse(salesReturn);
    sweep = db::valueInteger(books->scalar("SELECT max(id) FROM maincheck WHERE number = ? AND description LIKE '%余值'",
                                           {field(salesReturn, "number")}));
    ASSERT_GT(sweep, 0);
    ASSERT_TRUE(common::IsSweepRecord(*books, sweep));
    redCopy = db::valueInteger(books->scalar("SELECT max(id) FROM maincheck WHERE number = ? AND ifrollback = 'true' AND id <> ?",
                                             {field(salesReturn, "number"), salesReturn}));
    ASSERT_GT(redCopy, salesReturn);
    // A transfer reversed without a sweep, another one, and a clerk's sale.
    reversedTransfer = posted("同价调拨单", from, to, 0, 0, 1, 50);
    reverse(reversedTransfer);
    transfer = posted("同价调拨单", from, to, 0, 0, 1, 50);
    sale = posted("批发单", from, 0, buyers[1], 0, 1, 50);
    // A receipt posted with the sweep text, as the writer stored it before it refused the text, and a
    // receipt reversed: the first is to take the reversed one's number.
    remarkedReceipt = receipt(33.33, common::SweepRecordDescription("2024-03-05", "收款单"));
    reversedReceipt = receipt(55.55, "");
    reverse(reversedReceipt);
  }

  qint64 salesReturn = 0, sweep = 0, redCopy = 0, reversedTransfer = 0, transfer = 0, sale = 0;
  qint64 remarkedReceipt = 0, reversedReceipt = 0;

  // A posted 收款单 of buyers[1] in cash.
  qint64 receipt(double amount, const QString& description) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "maincheck");
    books->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, runner, customerid, agentid, sfmoney, zy, "
                "description) VALUES (?, '收款单', ?, '2024-03-05', 'false', 'false', '超级用户', ?, 0, 0, '', ?)",
                {id, QString("SK%1").arg(id), buyers[1], description});
    books->exec("INSERT INTO detailcheck (id, checkid, subjectid, je) VALUES (?, ?, ?, ?)",
                {common::NextId(*books, "detailcheck"), id, cash, amount});
    t.commit();
    EXPECT_EQ(connection().call("shcheck", {"收款单", QString::number(id), "审核", "yes"}).value_or(""), "true");
    return id;
  }

  // A document of one line of goods[item], stored and posted as the entry window does.
  qint64 posted(const QString& type, qint64 out, qint64 in, qint64 customer, int item, double quantity, double price) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "maincheck");
    books->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, runner, customerid, agentid, chstoreid, "
                "jhstoreid, cjmoney, sfmoney, subjectid, zy, description) VALUES (?, ?, ?, '2024-03-05', 'false', 'false', "
                "'超级用户', ?, 0, ?, ?, ?, 0, ?, '', '')",
                {id, type, QString("N%1").arg(id), customer, out, in, std::abs(quantity * price), cash});
    books->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, price, zk, je) VALUES (?, ?, ?, ?, ?, 1, ?)",
                {common::NextId(*books, "detailcheck"), id, goods[item].id, quantity, price, quantity * price});
    t.commit();
    EXPECT_EQ(connection().call("shcheck", {type, QString::number(id), "审核", "yes"}).value_or(""), "true") << type.toStdString();
    return id;
  }
  void reverse(qint64 id) {
    ASSERT_EQ(connection().call("shcheck", {field(id, "djtype"), QString::number(id), "反冲", "yes"}).value_or(""), "true");
  }
  static QString id(qint64 v) { return QString::number(v); }
  static QStringList ids(const QList<qint64>& v) {
    QStringList out;
    for (qint64 i : v) out << id(i);
    return out;
  }
  // 单据排序 answered: by date, the box as given.
  void answerSort(bool leaveReversedOut) {
    script.then([leaveReversedOut](QWidget* w) {
      auto* d = qobject_cast<TFdialog*>(w);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d->DialogKind, "单据排序");
      qobject_cast<QRadioButton*>(d->control("r2"))->setChecked(true);
      qobject_cast<QCheckBox*>(d->control("checkbox1"))->setChecked(leaveReversedOut);
      d->OkClick();
    });
  }
  // 修改单据 → 修改本单据的[单据编号/摘要/说明] on the row of id, with the number and the description typed.
  void correct(TFquery& q, qint64 row, const QString& number, const QString& description) {
    select(q, row);
    answerDialog("修改单据", [](TFdialog* d) { qobject_cast<QRadioButton*>(d->control("r2"))->setChecked(true); });
    answerDialog("修改单据编号", [number, description](TFdialog* d) {
      qobject_cast<QLineEdit*>(d->control("edit1"))->setText(number);
      qobject_cast<QLineEdit*>(d->control("edit3"))->setText(description);
    });
    click(q, "修改单据(&E)");
    EXPECT_TRUE(script.done());
  }
};

// The ways in through 修改单据: the sweep record's and the red copy's number and remark are kept and
// the clerk is told why; a reversed document's number changes with its red copy's; no document, reversed or not, is
// given the sweep text or a red copy's text. A receipt that carries the text from before takes a reversed receipt's
// number and stays a document: listed with the box ticked, and reversed from the list, its 33.33
// coming off the customer's balance again.
TEST_F(SweepRecordsTest, NoWindowChangesTheMarkAndTheTextMakesNoDocumentOne) {
  const QString text = common::SweepRecordDescription("2024-03-05", "同价调拨单");
  auto q = open("经营历程查询");
  struct Case {
    const char* what;
    qint64 row;
    QString number, description;
    QStringList told;  // the messages shown
    bool ordinary;     // stays a document: listed when ticked, reverses
  };
  const Case cases[] = {
      {"the sweep record's remark", sweep, field(sweep, "number"), QString(field(sweep, "description") + "（已核对）"),
       {common::kSweepRecordKept}, false},
      {"the sweep record's number", sweep, "X-1", field(sweep, "description"), {common::kSweepRecordKept}, false},
      {"the red copy's number", redCopy, "X-2", field(redCopy, "description"), {common::kRedCopyKept}, false},
      {"the reversed transfer's number", reversedTransfer, "X-3", "", {}, false},
      {"the reversed transfer given its sweep record's text", reversedTransfer, field(reversedTransfer, "number"), text,
       {common::kSweepTextReserved}, false},
      {"a real transfer given the text and a reversed transfer's number", transfer, field(reversedTransfer, "number"), text,
       {common::kSweepTextReserved}, false},
      {"a clerk's sale given the text", sale, field(sale, "number"), common::SweepRecordDescription("2024-03-05", "批发单"),
       {common::kSweepTextReserved}, false},
      {"a clerk's sale given a red copy's text", sale, field(sale, "number"), "红字反冲【2024-03-05】的【批发单】",
       {common::kNotMadeRedCopy}, false},
      {"a receipt that carries the text given a reversed receipt's number", remarkedReceipt, field(reversedReceipt, "number"),
       field(remarkedReceipt, "description"), {common::kNumberHeld.arg("收款单", field(reversedReceipt, "number"))}, false},
      {"a receipt that carries the text given a new number", remarkedReceipt, "SK-NEW", field(remarkedReceipt, "description"), {}, true},
  };
  const auto balance = [&] { return db::valueReal(books->scalar("SELECT ysmoney FROM customer WHERE id = ?", {buyers[1]})); };
  const double balanceBefore = balance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString before = field(c.row, "number") + "|" + field(c.row, "description");
    messages->clear();
    correct(*q, c.row, c.number, c.description);
    EXPECT_EQ(messages->texts(), c.told);
    EXPECT_EQ(field(c.row, "number") + "|" + field(c.row, "description"), c.told.isEmpty() ? c.number + "|" + c.description : before);
    EXPECT_TRUE(q->isEnabled());
  }
  EXPECT_TRUE(common::IsSweepRecord(*books, sweep));
  // The receipt saved under the reversed receipt's number, as the entry window may store a typed number.
  books->exec("UPDATE maincheck SET number = ? WHERE id = ?", {field(reversedReceipt, "number"), remarkedReceipt});
  // The reversed transfer took its red copy to its new number.
  EXPECT_EQ(db::valueInteger(books->scalar("SELECT count(*) FROM maincheck WHERE number = 'X-3' AND ifrollback = 'true'")), 2);
  // With the box ticked the two documents stay listed, and each reverses from the list.
  answerSort(true);
  click(*q, "排序(&V)");
  ASSERT_TRUE(script.done());
  const QStringList listed = DocumentRowsTest::listed(*q);
  EXPECT_FALSE(listed.contains(id(sweep)));
  for (const Case& c : cases) {
    if (!c.ordinary) continue;
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(listed.contains(id(c.row)));
    EXPECT_FALSE(common::IsSweepRecord(*books, c.row));
    select(*q, c.row);
    messages->clear();
    messages->answer({true, true});
    click(*q, "红字反冲(&F)");
    EXPECT_EQ(messages->texts(), QStringList({"红字反冲将反算此张单据，是否真的反冲？", "请再次确认是否真的反冲？"}));
    EXPECT_EQ(field(c.row, "ifrollback"), "true");
  }
  EXPECT_NEAR(balance() - balanceBefore, 33.33, 1e-9);
  expectBooksHold();
}

// The toolbar's 经营历程 and 经营历程查询 (both tabs) list the reversed return, its red copy and its
// sweep record when the box is not ticked, and none of them when it is; a sale whose remark is the
// text stays listed in both. The toolbar list's 修改单据 keeps the record's text too.
TEST_F(SweepRecordsTest, BothHistoryListsLeaveSweepRecordsOutWithTheirReversalsOnlyWhenTicked) {
  books->exec("UPDATE maincheck SET description = ? WHERE id = ?", {common::SweepRecordDescription("2024-03-05", "批发单"), sale});
  const QStringList taken = ids({salesReturn, redCopy, sweep, reversedTransfer});
  const auto check = [&](const QStringList& shown, bool ticked) {
    for (const QString& t : taken) EXPECT_EQ(shown.contains(t), !ticked) << t.toStdString();
    EXPECT_TRUE(shown.contains(id(sale)));
    EXPECT_TRUE(shown.contains(id(transfer)));
  };
  {
    SCOPED_TRACE("the toolbar's 经营历程");
    TFcheckinfo w(main.get());
    w.Mode = "经营历程";
    w.DateFrom = "2024-03-01";
    w.DateTo = "2024-03-31";
    w.show();
    const auto shown = [&w] {
      QStringList out;
      for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
        if (!w.StringGrid1->cell(0, r).isEmpty()) out << w.StringGrid1->cell(0, r);
      return out;
    };
    check(shown(), false);
    picture(&w, "history-list-sweep-shown.png");
    // 修改单据 here keeps the sweep record's text as the query window does, and says why.
    w.StringGrid1->setCurrent(w.StringGrid1->fixedCols(), int(shown().indexOf(id(sweep))) + 1);
    answerDialog("修改单据", [](TFdialog* d) { qobject_cast<QRadioButton*>(d->control("r2"))->setChecked(true); });
    answerDialog("修改单据编号", [](TFdialog* d) { qobject_cast<QLineEdit*>(d->control("edit3"))->setText("已核对"); });
    messages->clear();
    w.button("SpeedButton28")->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(messages->texts(), QStringList{common::kSweepRecordKept});
    EXPECT_TRUE(common::IsSweepRecord(*books, sweep));
    answerSort(true);
    w.button("SpeedButton29")->click();
    ASSERT_TRUE(script.done());
    check(shown(), true);
    picture(&w, "history-list-sweep-left-out.png");
    answerSort(false);
    w.button("SpeedButton29")->click();
    check(shown(), false);
  }
  for (const bool custom : {false, true}) {
    SCOPED_TRACE(custom ? "经营历程查询, custom tab" : "经营历程查询");
    auto q = open("经营历程查询");
    if (custom) q->SpeedButton6Click();
    check(DocumentRowsTest::listed(*q), false);
    if (!custom) picture(q.get(), "history-query-sweep-shown.png");
    answerSort(true);
    click(*q, "排序(&V)");
    ASSERT_TRUE(script.done());
    if (custom) q->SpeedButton6Click();
    check(DocumentRowsTest::listed(*q), true);
    if (!custom) picture(q.get(), "history-query-sweep-left-out.png");
  }
}

// 销售流水帐查询 leaves the reversed return out, and its sweep record with it (a row without a
// customer and every figure 0); the totals are those of the books without the record.
TEST_F(SweepRecordsTest, TheSalesLedgerLeavesTheSweepRecordOutWithItsReversal) {
  const auto run = [&] {
    auto q = open("销售流水帐查询");
    for (QCheckBox* box : q->findChildren<QCheckBox*>()) box->setChecked(true);
    q->SpeedButton1->click();
    return q;
  };
  auto q = run();
  const QStringList shown = DocumentRowsTest::listed(*q);
  EXPECT_FALSE(shown.contains(id(sweep)));
  EXPECT_FALSE(shown.contains(id(salesReturn)));
  EXPECT_TRUE(shown.contains(id(sale)));
  const int customer = q->StringGrid1->columnHeaded("客户名称");
  for (int r = 1; r < q->StringGrid1->rowCount(); ++r) {
    if (q->StringGrid1->cell(0, r).isEmpty()) continue;
    EXPECT_FALSE(q->StringGrid1->cell(customer, r).isEmpty()) << q->StringGrid1->cell(0, r).toStdString();
  }
  const QStringList totals = q->statusTexts();
  picture(q.get(), "sales-ledger-sweep.png");
  books->exec("DELETE FROM detailcheck WHERE checkid = ?", {sweep});
  books->exec("DELETE FROM maincheck WHERE id = ?", {sweep});
  EXPECT_EQ(run()->statusTexts(), totals);
}

}  // namespace
