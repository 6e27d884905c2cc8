// The list window's actions on the demo shop: posting every draft, reversing, correcting a posted
// head, templates, documents made from orders and templates, and orders set executed. The books are
// checked after each posting.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfdialog.h"
#include "client/documents/documentcommands.h"
#include "client/documents/entryhelpers.h"
#include "client/documents/tfcheckinfo.h"
#include "documentlistwindow.h"
#include "platform/transport/errors.h"

#include <QCborMap>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using goodsdocs::GoodsDocumentsTest;

// Compared with the whole list of messages, so a test using it also proves that no question was
// shown before the refusal.
const QString kNoRight = "对不起，您没有此项操作的权限。";

// Fixture for the list window's buttons. Documents are written straight into the books by doc(),
// posted through the server where a test needs a posted one, then worked on through a real
// TFcheckinfo. Answers to message boxes and to windows are queued before the click that raises
// them.
class ListActionsTest : public GoodsDocumentsTest {
 protected:
  // The base fixture goes first because main and books are used right after it. The tests then
  // rely on the draft list holding nothing but their own documents: three inserted drafts must
  // give three listed rows.
  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    documents::registerDocumentCommands();
    main->UpdateCommands();
    keepPostedBooksOnly();
  }
  // The commands are registered through free functions, outside this object, so the three windows
  // and four flows are taken out by name here, before the base fixture goes down.
  void TearDown() override {
    for (const char* w : {"TFcheckinfo", "TFwcheck", "TFworkinfo"}) client::unregisterCommandWindow(w);
    for (const char* f : {"选择类型", "日期范围", "选择类型并日期范围", "负库存进货订单"}) client::unregisterCommandFlow(f);
    GoodsDocumentsTest::TearDown();
  }

  // A head of type with one line of goods[0]: quantity × 50, nothing paid.
  qint64 doc(const QString& type, qint64 customer, double quantity = 1, const QString& ifcheck = "false", double received = 0) {
    // The id, the head and its line belong to one transaction, committed after both inserts, so a
    // list never meets a head without its line.
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "maincheck");
    // The customer decides the payment: with customer 0 sfmoney equals cjmoney, otherwise it is 0
    // and the sum becomes debt. Two units for a buyer give cjmoney 100 and sfmoney 0; two units
    // for customer 0 give 100 and 100. A receiving store is set just for types beginning with 进货.
    books->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, runner, customerid, agentid, chstoreid, "
                "jhstoreid, cjmoney, sfmoney, subjectid, zy, description) VALUES (?, ?, ?, '2024-03-05', ?, 'false', '超级用户', ?, 0, "
                "?, ?, ?, ?, ?, '', '')",
                {id, type, QString("N%1").arg(id), ifcheck, customer, from, type.startsWith("进货") ? from : 0, quantity * 50,
                 customer == 0 ? quantity * 50 : 0, cash});
    // je repeats the head's cjmoney, so head and line agree. sfnumber is the received or delivered
    // quantity, from which the order buttons make their documents; it stays 0 unless the test
    // passes one.
    books->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, sfnumber, price, zk, je) VALUES (?, ?, ?, ?, ?, 50, 1, ?)",
                {common::NextId(*books, "detailcheck"), id, goods[0].id, quantity, received, quantity * 50});
    t.commit();
    return id;
  }
  // The documents made by doc() are dated 2024-03-05 and so fall inside the March range this opens
  // with.
  std::unique_ptr<TFcheckinfo> list(const QString& mode) { return testsupport::openMarchList(main.get(), mode); }
  static QStringList ids(TFcheckinfo& w) { return testsupport::listedIds(w); }
  // Column 0 of the grid carries the document id and row 0 the headings, so the search begins at
  // row 1.
  static int rowOf(TFcheckinfo& w, qint64 id) {
    for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
      if (w.StringGrid1->cell(0, r) == QString::number(id)) return r;
    // Tells the caller that the id is not listed; a test that goes on to use the row has to check
    // for it.
    return -1;
  }
  // Chooses the row through the first column that is not fixed. The id must be listed, because the
  // result of rowOf is passed on unchecked.
  static void select(TFcheckinfo& w, qint64 id) { w.StringGrid1->setCurrent(w.StringGrid1->fixedCols(), rowOf(w, id)); }
  // Creates a user with an empty password, which the login over the transport later relies on, and
  // with no rights except the named ones.
  void addUser(int id, const QString& name, const QStringList& rights) {
    accountSetExec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (?, ?, ?, '', '', '')",
                   {id, QString::number(id), name});
    // The right's id is looked up by name inside the INSERT. A name absent from rightinfo selects
    // no row, so a misspelt right is silently not granted.
    for (const QString& r : rights)
      accountSetExec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT ?, id, 'true', '' FROM rightinfo WHERE name = ?",
                     {id, r});
  }
  // A column name cannot be bound as a parameter, so it is put into the SQL text, while the id is
  // bound. Callers pass fixed column names.
  QString flag(qint64 id, const char* column = "ifcheck") { return text(QString("SELECT %1 FROM maincheck WHERE id = ?").arg(column), {id}); }
  // Queues the step that meets the entry window and returns at once. The string behind opened is
  // filled later, during the click, so it must outlive that click. Callers read the new document's
  // id from the string, not from the return value.
  qint64 expectEntry(QString* opened) {
    script.then([opened](QWidget* m) {
      auto* e = qobject_cast<TFwcheck*>(m);
      ASSERT_NE(e, nullptr) << m->metaObject()->className();
      *opened = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
      e->reject();
    });
    return 0;
  }
};

// Three drafts are posted in one go: the first and third pass, the middle one raises the limit
// question and is declined. The same window is then used for a second round with a draft the
// engine refuses.
TEST_F(ListActionsTest, PostingEveryDraftWalksTheListAndAnswersTheQuestions) {
  const QString all = "全部审核将一次审核所有单据，是否真的审核？", again = "请再次确认是否真的全部审核？";
  // The second buyer is over his limit with any sale.
  books->exec("UPDATE customer SET ysuplimit = ysmoney + 10 WHERE id = ?", {buyers[1]});
  // Read before posting, as the base for the later sum: the first draft adds 50 and the third 2 ×
  // 50.
  const double owed = real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]});
  const qint64 first = doc("批发单", buyers[0]);
  const qint64 over = doc("批发单", buyers[1]);
  const qint64 third = doc("批发单", buyers[0], 2);
  auto w = list("业务草稿");
  ASSERT_EQ(ids(*w).size(), 3);
  QList<int> walked;
  // Connected after the list has opened, so walked records the row changes caused by the button
  // and not those of the opening.
  QObject::connect(w->StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, w.get(),
          [&] { walked << w->StringGrid1->row(); });
  // The first two answers confirm the command. The third declines the limit question: the buyer
  // has 10 left and the sale is 50.
  messages->answer({true, true, false});
  w->button("SpeedButton4")->click();
  const QString buyer = text("SELECT name FROM customer WHERE id = ?", {buyers[1]});
  EXPECT_EQ(messages->texts(), QStringList({all, again, buyer + "的应收款已经超过其应收上限，是否继续发货。", "已审核2张单据。"}));
  EXPECT_EQ(messages->shown()[2].title, "确认");
  EXPECT_EQ(QStringList({flag(first), flag(over), flag(third)}), QStringList({"true", "false", "true"}));
  EXPECT_EQ(ids(*w), QStringList{QString::number(over)});
  // Row 1 is not asked for, because the list already opens on it and currentChanged reports
  // changes only.
  EXPECT_TRUE(walked.contains(2) && walked.contains(3)) << walked.size() << " " << walked.value(0) << " " << walked.value(1);
  // 50 + 100 = 150. The declined draft belongs to the other buyer and adds nothing here.
  EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]}), owed + 150);
  expectBooksHold();

  // A refusal of the engine is shown and the walk goes on; the question answered Yes posts.
  {
    // With negative stock forbidden, the sale of 100000 units below is refused by the engine. The
    // setting is committed before the command runs.
    db::Transaction t(*books);
    common::WriteSetting(*books, "其它配置", "允许负库存", "false");
    t.commit();
  }
  const qint64 short1 = doc("批发单", buyers[0], 100000);
  // Rebuilds the open list so that it also shows the draft just inserted; the declined one is
  // still there from the first round.
  w->FormShow();
  messages->clear();
  // Two confirmations and a Yes to the limit question. The refused draft goes to the first buyer,
  // raises no question and so needs no answer.
  messages->answer({true, true, true});
  w->button("SpeedButton4")->click();
  // Stops here on a wrong count, since the checks below index the texts up to 3: two
  // confirmations, the limit question and the closing message.
  ASSERT_EQ(messages->texts().size(), 4) << messages->texts().join('/').toStdString();
  EXPECT_EQ(messages->texts()[2], buyer + "的应收款已经超过其应收上限，是否继续发货。");
  // The refusal is named with its reason in the closing message.
  EXPECT_TRUE(messages->texts()[3].startsWith("已审核1张单据。以下1张单据未能审核：\n批发单 N" + QString::number(short1) + "："))
      << messages->texts()[3].toStdString();
  EXPECT_EQ(messages->shown()[3].title, "提示");
  EXPECT_EQ(flag(over), "true");
  EXPECT_EQ(flag(short1), "false");
  // The draft held back in the first round has now left the list, and the refused one is what
  // remains.
  EXPECT_EQ(ids(*w), QStringList{QString::number(short1)});
  expectBooksHold();
}

// Drafts deleted in the list leave it at once; 全部审核 then posts the drafts as they stand on the
// server (one deleted at another workstation meanwhile is not tried) and closes with one message: how
// many it posted and, with the engine's reason, the draft it could not post.
TEST_F(ListActionsTest, AfterDraftsAreDeletedPostingEveryDraftPostsTheRestAndSaysSo) {
  {
    // Forbidding negative stock is what makes the draft of 100000 units fail later, while the
    // small drafts pass.
    db::Transaction t(*books);
    common::WriteSetting(*books, "其它配置", "允许负库存", "false");
    t.commit();
  }
  const double owed = real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]});
  const qint64 a = doc("批发单", buyers[0]);
  const qint64 b = doc("批发单", buyers[0]);
  const qint64 c = doc("批发单", buyers[0], 2);
  const qint64 d = doc("批发单", buyers[0]);
  const qint64 elsewhere = doc("批发单", buyers[0]);
  const qint64 tooMany = doc("批发单", buyers[0], 100000);
  auto w = list("业务草稿");
  ASSERT_EQ(ids(*w).size(), 6);
  const QString deleteQuestion = "单据删除后，将不可恢复，是否真的删除？";
  messages->answer({true, true});
  // The rows move up after a deletion, so the draft is looked up again by its id and not by a
  // remembered row.
  for (qint64 gone : {b, d}) {
    select(*w, gone);
    w->button("SpeedButton3")->click();
  }
  EXPECT_EQ(messages->texts(), QStringList({deleteQuestion, deleteQuestion}));
  EXPECT_EQ(ids(*w), QStringList({QString::number(a), QString::number(c), QString::number(elsewhere), QString::number(tooMany)}));
  // The window's own data shrinks together with the grid: six drafts less two deleted leave four.
  EXPECT_EQ(w->List.rowCount(), 4);
  picture(w.get(), "drafts-after-two-deletes.png");
  // This deletion goes through the server connection and not through the window, so the grid still
  // lists the draft when the posting command starts.
  ASSERT_EQ(client::connection().call("writecheckinfo", {"", "删除", QString::number(elsewhere), "", "", "", ""}).value_or(""), "true");

  messages->clear();
  messages->answer({true, true});
  w->button("SpeedButton4")->click();
  // The engine's reason, asked again of the draft that stays.
  const QString reason = dialogs::entry::shcheck("批发单", tooMany, "审核", "");
  // The leading bar separates messages in the engine's answer. The closing message shows the text
  // without it, hence mid(1) below.
  ASSERT_TRUE(reason.startsWith("|此操作后【")) << reason.toStdString();  // a list of one message
  // Two were posted, a and c. The draft deleted elsewhere is neither counted nor named as a
  // failure, although the grid still showed it.
  EXPECT_EQ(messages->texts(), QStringList({"全部审核将一次审核所有单据，是否真的审核？", "请再次确认是否真的全部审核？",
                                            "已审核2张单据。以下1张单据未能审核：\n批发单 N" + QString::number(tooMany) + "：" + reason.mid(1)}));
  EXPECT_EQ(messages->shown().back().title, "提示");
  EXPECT_EQ(QStringList({flag(a), flag(c), flag(tooMany)}), QStringList({"true", "true", "false"}));
  // Counts the two drafts deleted in the list and the one deleted on the server together; posting
  // must not bring one back.
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE id IN (?, ?, ?)", {b, d, elsewhere}), "0");
  EXPECT_EQ(ids(*w), QStringList{QString::number(tooMany)});
  picture(w.get(), "drafts-after-posting-all.png");
  // a adds 50 and c adds 2 × 50. The deleted drafts and the refused one leave the debt alone.
  EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]}), owed + 150);
  expectBooksHold();
}

// 业务草稿 opens on its first draft, the grid taking the keys: Down walks on and Alt+D deletes the draft
// chosen. With no draft chosen (the list emptied) a row command says so instead of doing nothing.
TEST_F(ListActionsTest, TheDraftsOpenOnTheirFirstRowAndARowCommandWithoutOneSaysSo) {
  const qint64 a = doc("批发单", buyers[0]);
  const qint64 b = doc("批发单", buyers[1]);
  auto w = list("业务草稿");
  // QApplication::focusWidget belongs to the active window, so the list is activated and the
  // pending events are handled before the focus is checked and keys are sent.
  QApplication::setActiveWindow(w.get());
  QCoreApplication::processEvents();
  const QStringList listed = ids(*w);
  ASSERT_EQ(listed.size(), 2);
  // Row 0 holds the headings, so 1 is the first draft.
  EXPECT_EQ(w->StringGrid1->row(), 1);
  EXPECT_EQ(w->SelectedId(), listed[0]);
  ASSERT_EQ(QApplication::focusWidget(), w->StringGrid1);
  picture(w.get(), "drafts-first-row.png");
  QTest::keyClick(w->StringGrid1, Qt::Key_Down);
  EXPECT_EQ(w->SelectedId(), listed[1]);
  const QString deleteQuestion = "单据删除后，将不可恢复，是否真的删除？";
  messages->answer({true, true});
  // Down has moved to the second draft, so that is the one to go and the first must remain. The
  // lambda states the result the key press has to reach.
  pressAlt(Qt::Key_D, [&] { return ids(*w).size() == 1; });
  EXPECT_EQ(ids(*w), QStringList{listed[0]});
  select(*w, listed[0].toLongLong());
  pressAlt(Qt::Key_D, [&] { return ids(*w).isEmpty(); });
  EXPECT_TRUE(ids(*w).isEmpty());
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE id IN (?, ?)", {a, b}), "0");

  // Nothing left to choose: Alt+D, Alt+E and Enter say so.
  messages->clear();
  // The messages were cleared just above, so the conditions can count from zero: one text after
  // Alt+D, two after Alt+E, and Enter brings the third.
  pressAlt(Qt::Key_D, [&] { return messages->texts().size() == 1; });
  pressAlt(Qt::Key_E, [&] { return messages->texts().size() == 2; });
  QTest::keyClick(w->StringGrid1, Qt::Key_Return);
  EXPECT_EQ(messages->texts(), QStringList({"请先选中一张单据。", "请先选中一张单据。", "请先选中一张单据。"}));
  // No window came up that the script did not expect, so neither Alt+E nor Enter opened an entry
  // window without a draft.
  EXPECT_EQ(script.strays(), 0);
}

// While the books are in the opening stage, posting a document asks whether to leave it. With two
// drafts the question must come once, as the answer given for the first draft covers the second.
TEST_F(ListActionsTest, TheOpeningQuestionComesWithTheFirstDraftOnly) {
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "true");
    t.commit();
  }
  const qint64 a = doc("批发单", buyers[0]);
  const qint64 b = doc("批发单", buyers[0]);
  auto w = list("业务草稿");
  // Two confirmations and one Yes to the opening question. Four texts follow, the closing message
  // included; a question repeated for the second draft would make five.
  messages->answer({true, true, true});
  w->button("SpeedButton4")->click();
  ASSERT_EQ(messages->texts().size(), 4) << messages->texts().join('/').toStdString();
  EXPECT_TRUE(messages->texts()[2].startsWith("本单据审核后，就意味着您已经进入了正轨"));
  EXPECT_EQ(messages->texts()[3], "已审核2张单据。");
  EXPECT_EQ(QStringList({flag(a), flag(b)}), QStringList({"true", "true"}));
  EXPECT_TRUE(ids(*w).isEmpty());
  expectBooksHold();
}

// Takes the three commands in turn with a user who may open the lists but lacks the right for the
// button. The refusal has to be the sole message, and the books must stay as they were.
TEST_F(ListActionsTest, RightsAreTestedBeforeAnyQuestion) {
  // Entering sales and reading the history are granted, so the lists open; the three rights named
  // beside the cases below are left out.
  addUser(80, "无权员", {"销售单录入权限", "经营历程查询权限"});
  const qint64 draft = doc("批发单", buyers[0]);
  const qint64 posted = doc("批发单", buyers[0]);
  // Reversal and template start from a posted sale, so this one is posted on the server first; the
  // answer "true" means it went through.
  ASSERT_EQ(dialogs::entry::shcheck("批发单", posted, "审核", ""), "true");
  main->UserName = "无权员";
  struct Case {
    const char* mode;
    const char* button;
    qint64 id;
  } cases[] = {
      {"业务草稿", "SpeedButton4", draft},   // 批量审核权限
      {"经营历程", "SpeedButton8", posted},  // 销售单审核权限
      {"经营历程", "SpeedButton27", posted}, // 业务模板管理权限
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto w = list(c.mode);
    select(*w, c.id);
    // Cleared after the list is open and no answer is queued, so what is compared below comes from
    // the button alone.
    messages->clear();
    w->button(c.button)->click();
    EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  }
  EXPECT_EQ(flag(draft), "false");
  EXPECT_EQ(flag(posted, "ifrollback"), "false");
  // The template button must not have written a template head before it refused.
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE djtype LIKE '%模板'"), "0");
}

// A posted retail sale is reversed after two confirmations. A second attempt on the same row must
// end with a message and leave the number of documents unchanged.
TEST_F(ListActionsTest, ReversalFromTheHistory) {
  const qint64 sale = doc("零售单", 0);
  ASSERT_EQ(dialogs::entry::shcheck("零售单", sale, "审核", ""), "true");
  auto w = list("经营历程");
  select(*w, sale);
  messages->answer({true, true});
  w->button("SpeedButton8")->click();
  EXPECT_EQ(messages->texts(), QStringList({"红字反冲将反算此张单据，是否真的反冲？", "请再次确认是否真的反冲？"}));
  EXPECT_EQ(flag(sale, "ifrollback"), "true");
  expectBooksHold();
  // The rebuilt list draws the reversed sale in red; a second reversal is refused before any call.
  const int row = rowOf(*w, sale);
  // rowOf returns -1 for an id that is not listed, so the row is proved before its colour is read.
  ASSERT_GT(row, 0);
  EXPECT_EQ(w->StringGrid1->rowTextColor(row), QColor(Qt::red));
  // Taken after the first reversal, so that a document added by the second attempt would show as a
  // difference.
  const QString copies = text("SELECT COUNT(*) FROM maincheck");
  select(*w, sale);
  messages->clear();
  w->button("SpeedButton8")->click();
  EXPECT_EQ(messages->texts(), QStringList{"此单据已经被冲帐，不能再进行反冲。"});
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck"), copies);
}

// Walks the three choices of the correction dialog one after another: agent, number with its
// texts, and glasses state. After each, the whole head is compared, which shows that the fields
// not chosen keep their values.
TEST_F(ListActionsTest, CorrectionsChangeOnlyTheHeadFieldsChosen) {
  const qint64 sale = doc("零售单", 0);
  ASSERT_EQ(dialogs::entry::shcheck("零售单", sale, "审核", ""), "true");
  // doc() leaves both texts empty, so they are filled here; a correction that lost them would
  // otherwise go unnoticed.
  books->exec("UPDATE maincheck SET zy = '原摘要', description = '原说明' WHERE id = ?", {sale});
  // Joins the head's fields into one text. COALESCE is needed because in SQL a NULL yjstate would
  // turn the whole joined text into NULL.
  const auto head = [&] {
    return text("SELECT ifcheck || '|' || cjmoney || '|' || number || '|' || zy || '|' || description || '|' || agentid || '|' || "
                "COALESCE(yjstate, '') FROM maincheck WHERE id = ?", {sale});
  };
  const qint64 agent = db::valueInteger(books->scalar("SELECT MAX(id) FROM employee"));
  // A correction must not move goods, so the stock after the first one is compared with this
  // figure.
  const double stockBefore = stock(from, 0);
  auto w = list("经营历程");

  // The agent from the staff picker.
  select(*w, sale);
  // The dialog is accepted as it opens, and its preset choice leads to the staff picker. Both
  // steps are queued before the click, in the order in which the windows appear.
  answerDialog("修改单据", [](TFdialog*) {});
  script.then([agent](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ChooseKind, "员工选择");
    // Column 0 of the picker holds the employee's id, as column 0 of the document list holds the
    // document's.
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (p->StringGrid1->cell(0, r) == QString::number(agent)) p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), r);
    p->SpeedButton4->click();
  });
  w->button("SpeedButton28")->click();
  // The agent has changed from the 0 written by doc() to the picked id. The posted flag, money,
  // number and texts are as before, and the last field is still empty.
  EXPECT_EQ(head(), QString("true|50.0|N%1|原摘要|原说明|%2|").arg(sale).arg(agent));
  EXPECT_DOUBLE_EQ(stock(from, 0), stockBefore);
  expectBooksHold();

  // The number dialog shows the stored texts; a quote is stored as typed.
  select(*w, sale);
  QStringList shown;
  answerDialog("修改单据", [](TFdialog* d) { qobject_cast<QRadioButton*>(d->control("r2"))->setChecked(true); });
  answerDialog("修改单据编号", [](TFdialog* d) {
    qobject_cast<QLineEdit*>(d->control("edit1"))->setText("O'Brien-1");
    // An emptied field is stored as empty and not skipped, which the expected head shows as
    // nothing between the bars after 原摘要.
    qobject_cast<QLineEdit*>(d->control("edit3"))->setText("");
  }, &shown);
  w->button("SpeedButton28")->click();
  // These are the values the dialog opened with, before the script typed over them.
  EXPECT_EQ(shown, QStringList({QString("N%1").arg(sale), "原摘要", "原说明"}));
  EXPECT_EQ(head(), QString("true|50.0|O'Brien-1|原摘要||%1|").arg(agent));
  // After a change of number the list is rebuilt, so the grid shows the new text.
  EXPECT_EQ(w->StringGrid1->cell(w->StringGrid1->columnHeaded("单据编号"), rowOf(*w, sale)), "O'Brien-1");

  // The glasses state is written, the list is not rebuilt.
  select(*w, sale);
  w->StringGrid1->setCell(w->StringGrid1->columnHeaded("单据编号"), rowOf(*w, sale), "unchanged");
  // The text put into the cell above is a marker. A rebuild would replace it with O'Brien-1, so
  // finding it again after the click proves that the list was left alone.
  answerDialog("修改单据", [](TFdialog* d) { qobject_cast<QRadioButton*>(d->control("r3"))->setChecked(true); });
  answerDialog("眼镜状态", [](TFdialog* d) {
    auto* c = qobject_cast<QComboBox*>(d->control("combobox1"));
    c->setCurrentIndex(c->findText("已取镜"));
  });
  w->button("SpeedButton28")->click();
  EXPECT_EQ(head(), QString("true|50.0|O'Brien-1|原摘要||%1|已取镜").arg(agent));
  EXPECT_EQ(w->StringGrid1->cell(w->StringGrid1->columnHeaded("单据编号"), rowOf(*w, sale)), "unchanged");
  expectBooksHold();
}

// Sends the correction statements directly to the server, without a list window in between, so
// what refuses them is the server's own check of the rights.
TEST_F(ListActionsTest, ACorrectionOverTheTransportNeedsTheHistoryRight) {
  const qint64 sale = doc("零售单", 0);
  addUser(81, "店员", {"销售单录入权限"});
  transport::ClientConnection c;
  c.connectTo("127.0.0.1", server->port());
  QCborMap login;
  login.insert(QStringLiteral("name"), "店员");
  // Matches the empty password that addUser stores.
  login.insert(QStringLiteral("password"), QString());
  c.request("login", login);
  // Neither a harmless field such as the number nor the posted flag may be changed by this user;
  // both calls have to end in a ServerError.
  EXPECT_THROW(c.execute(1, "update maincheck set number=? where id=?", {"X", sale}), transport::ServerError);
  EXPECT_THROW(c.execute(1, "update maincheck set ifcheck=? where id=?", {"true", sale}), transport::ServerError);
  EXPECT_EQ(flag(sale, "number"), QString("N%1").arg(sale));
  EXPECT_EQ(flag(sale), "false");
}

// A posted sale first yields a template. Then three kinds of order and that template are each
// turned into a draft, which opens in its entry window. Last come two refusals: an order with
// nothing left to receive, and a user without the sales right.
TEST_F(ListActionsTest, TemplatesAndDocumentsFromOrdersAndTemplates) {
  // A template of a posted sale.
  const qint64 sale = doc("批发单", buyers[0]);
  ASSERT_EQ(dialogs::entry::shcheck("批发单", sale, "审核", ""), "true");
  auto history = list("经营历程");
  select(*history, sale);
  messages->answer({true});
  history->button("SpeedButton27")->click();
  EXPECT_EQ(messages->texts(), QStringList({"是否真的根据当前单据生成业务模板？", "当前单据的业务模板已经生成，您可以到业务模板里查看。"}));
  // Template ids grow like those of other documents, so the highest one of this type is the
  // template just made.
  const qint64 tpl = db::valueInteger(books->scalar("SELECT MAX(id) FROM maincheck WHERE djtype = '批发单模板'"));
  ASSERT_GT(tpl, 0);

  // Three ordered, two received: the purchase is made from the received quantity, and an order
  // without one is refused further down.
  const qint64 purchaseOrder = doc("进货订单", std::stoll(supplier[0].toStdString()), 3, "false", 2);
  const qint64 salesOrder = doc("销售订单", buyers[0], 2, "false", 2);
  const qint64 shopper = db::valueInteger(books->scalar("SELECT MIN(id) FROM customer WHERE class LIKE '/零售客户%'"));
  const qint64 retailOrder = doc("零售订单", shopper, 1, "false", 1);
  struct Case {
    const char* mode;
    const char* button;
    qint64 id;
    QString question, writeName, type;
    int lines;
  } cases[] = {
      {"未处理进货订单", "SpeedButton11", purchaseOrder, "是否真的根据当前订单的收货数量生成一张进货单？", "进货单录入", "进货单", 1},
      {"未处理销售订单", "SpeedButton15", salesOrder, "是否真的根据当前订单的发货数量生成一张销售单？", "批发单录入", "批发单", 1},
      {"未处理零售订单", "SpeedButton15", retailOrder, "是否真的根据当前订单的发货数量生成一张销售单？", "零售单录入", "零售单", 1},
      {"业务模板", "SpeedButton24", tpl, "是否真的根据当前模板生成一张业务单据？", "批发单录入", "批发单", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.writeName.toStdString());
    auto w = list(c.mode);
    // Remembered to show that making a document does not take its source off the list.
    const QStringList before = ids(*w);
    select(*w, c.id);
    messages->clear();
    messages->answer({true});
    QString opened;
    // Queued before the click, because the entry window opens while the click is being handled.
    expectEntry(&opened);
    w->button(c.button)->click();
    EXPECT_EQ(messages->texts(), QStringList{c.question});
    // The text has the form name|mode|id, so section 2 is the id of the new draft.
    const qint64 made = opened.section('|', 2).toLongLong();
    EXPECT_EQ(opened, QString("%1|修改|%2").arg(c.writeName).arg(made));
    EXPECT_EQ(text("SELECT djtype || '|' || ifcheck FROM maincheck WHERE id = ?", {made}), c.type + "|false");
    EXPECT_EQ(text("SELECT COUNT(*) FROM detailcheck WHERE checkid = ?", {made}), QString::number(c.lines));
    EXPECT_EQ(ids(*w), before);  // the order or template stays listed
  }
  // The order's received quantities went into that 进货单: a second 生成进货单 finds none, says so
  // and stores no empty draft.
  {
    auto w = list("未处理进货订单");
    select(*w, purchaseOrder);
    messages->clear();
    // No answer is queued for this press: the refusal must come before the question, and the
    // number of heads must not grow.
    const QString heads = text("SELECT COUNT(*) FROM maincheck");
    w->button("SpeedButton11")->click();
    EXPECT_EQ(messages->texts(), QStringList{"请先录入收货数量。"});
    EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck"), heads);
  }
  // The one purchase draft is the one from the loop above; the second press added none.
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE djtype = '进货单' AND ifcheck = 'false'"), "1");

  // A wholesale template needs the sales entry right.
  addUser(82, "采购员", {"进货单录入权限"});
  // This user may enter purchases, yet the template is a wholesale one, so the right for the
  // resulting type decides.
  main->UserName = "采购员";
  auto w = list("业务模板");
  select(*w, tpl);
  messages->clear();
  w->button("SpeedButton24")->click();
  EXPECT_EQ(messages->texts(), QStringList{kNoRight});
}

// Follows the selection and the window's place through a rebuild after the last row has gone, then
// tries an order already executed and an id that is no order.
TEST_F(ListActionsTest, MarkingTheLastOfTwentyOrdersSelectsRowNineteen) {
  QList<qint64> orders;
  for (int i = 0; i < 20; ++i) orders << doc("进货订单", std::stoll(supplier[0].toStdString()));
  const qint64 sale = doc("零售单", 0);
  auto w = list("未处理进货订单");
  ASSERT_EQ(ids(*w).size(), 20);
  w->move(30, 40);  // where the user put it: the rebuilt list stays there
  const QSize size = w->size();
  w->StringGrid1->setCurrent(w->StringGrid1->fixedCols(), 20);
  // Read from the hidden id column before the click, since row 20 no longer exists afterwards.
  const qint64 last = w->StringGrid1->cell(0, 20).toLongLong();
  messages->answer({true});
  w->button("SpeedButton12")->click();
  EXPECT_EQ(messages->texts(), QStringList{"是否真的将当前订单标记为已执行？"});
  EXPECT_EQ(flag(last), "true");
  EXPECT_EQ(ids(*w).size(), 19);
  // Twenty rows less one leave 19, so the selection falls back from the vanished row 20 to the new
  // last row.
  EXPECT_EQ(w->StringGrid1->row(), 19);
  EXPECT_EQ(w->pos(), QPoint(30, 40));
  EXPECT_EQ(w->size(), size);

  // An order executed meanwhile answers true and stays executed; the list is rebuilt.
  const qint64 next = w->StringGrid1->cell(0, 1).toLongLong();
  // Written directly into the books, so the grid still offers the order as open.
  books->exec("UPDATE maincheck SET ifcheck = 'true' WHERE id = ?", {next});
  w->StringGrid1->setCurrent(w->StringGrid1->fixedCols(), 1);
  messages->clear();
  messages->answer({true});
  w->button("SpeedButton12")->click();
  EXPECT_EQ(messages->texts(), QStringList{"是否真的将当前订单标记为已执行？"});
  EXPECT_EQ(flag(next), "true");
  // The order executed elsewhere drops out as well: 19 less one.
  EXPECT_EQ(ids(*w).size(), 18);

  // A retail sale's id is turned down by the server: nothing changes, 操作失败。.
  w->StringGrid1->setCell(0, 1, QString::number(sale));
  // The command takes the id from column 0 of the chosen row, so the value planted above sends the
  // sale's id to the server in place of an order's.
  messages->clear();
  messages->answer({true});
  w->button("SpeedButton12")->click();
  EXPECT_EQ(messages->texts(), QStringList({"是否真的将当前订单标记为已执行？", "操作失败。"}));
  EXPECT_EQ(flag(sale), "false");
  EXPECT_EQ(ids(*w).size(), 18);
}

TEST_F(ListActionsTest, PictureOfTheHistoryPage) {
  doc("零售单", 0);
  auto w = list("经营历程");
  w->resize(780, 560);
  picture(w.get(), "listactions-history.png");
  // Reversal, correction and template have to be usable once the history is open.
  for (const char* b : {"SpeedButton8", "SpeedButton28", "SpeedButton27"}) EXPECT_TRUE(w->button(b)->isEnabled()) << b;
}

}  // namespace
