// The document actions of 经营历程查询 and 业务草稿查询 on the demo shop, clicked on the bar as a clerk
// does: reversal, corrections, templates, editing, deleting and posting drafts. The books are checked
// after every posting and reversal.
#include "documentrowsfixture.h"

namespace {

using namespace documentrows;

// Two sales are posted and only the second is reversed. The books must return to their state
// between the two postings, so a reversal that also undid the earlier sale, or left a cent behind,
// would fail.
TEST_F(DocumentRowsTest, AReversalFromTheHistoryRestoresTheBooksAndKeepsTheRow) {
  // Every stock, balance and subject, to the cent.
  const auto snapshot = [&] {
    // Builds one string from stock, customer balances and subject totals. The prefixes c and s
    // keep customer and subject ids apart, COALESCE lets a null balance equal a zero one, and
    // ORDER BY fixes the order so that two snapshots compare as plain text.
    return text("SELECT group_concat(v, ';') FROM ("
                "SELECT storeid || '/' || goodsid || '=' || printf('%.2f/%.2f', kcnumber, kcmoney) AS v FROM storegoods "
                "UNION ALL SELECT 'c' || id || '=' || printf('%.2f/%.2f', COALESCE(ysmoney, 0), COALESCE(yfmoney, 0)) FROM customer "
                "UNION ALL SELECT 's' || id || '=' || printf('%.2f', COALESCE(ljmoney, 0)) FROM subject ORDER BY 1)");
  };
  // Read before either sale, unlike the snapshot below, which already holds the earlier sale. The
  // stock checks therefore count both sales from here.
  const double stockBefore = stock(from, 0);
  const double owedBefore = real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]});
  const qint64 earlier = posted("批发单", buyers[1]);
  const QString before = snapshot();
  const qint64 sale = posted("批发单", buyers[0], 2);
  // One piece of the earlier sale and two of this one: 1 + 2 = 3.
  ASSERT_DOUBLE_EQ(stock(from, 0), stockBefore - 3);
  // Two pieces at 50 make 100. The earlier sale went to the other buyer and does not count here.
  ASSERT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]}), owedBefore + 100);
  auto q = open("经营历程查询");
  select(*q, sale);
  // Kept before the click, because the reversal runs the query again and refills the grid.
  const int row = q->StringGrid1->row();
  // One Yes for each of the two questions, used in the order they are asked.
  messages->answer({true, true});
  click(*q, "红字反冲(&F)");
  EXPECT_EQ(messages->texts(), QStringList({"红字反冲将反算此张单据，是否真的反冲？", "请再次确认是否真的反冲？"}));
  EXPECT_EQ(field(sale, "ifrollback"), "true");
  EXPECT_EQ(field(earlier, "ifrollback"), "false");
  // The two reversed pieces are back, while the piece of the earlier sale stays out.
  EXPECT_DOUBLE_EQ(stock(from, 0), stockBefore - 1);
  EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]}), owedBefore);
  EXPECT_EQ(snapshot(), before);
  expectBooksHold();
  // The result ran again: the row stays selected and shows the reversed flag.
  EXPECT_EQ(q->StringGrid1->row(), row);
  EXPECT_EQ(q->StringGrid1->cell(1, rowOf(*q, sale)), "true");
  EXPECT_TRUE(q->isEnabled());

  // A reversed row is told without a call.
  const QString count = heads();
  select(*q, sale);
  messages->clear();
  click(*q, "红字反冲(&F)");
  EXPECT_EQ(messages->texts(), QStringList{"此单据已经被冲帐，不能再进行反冲。"});
  // The number of heads was taken after the first reversal, so an equal number here means the
  // refused click wrote no second red copy.
  EXPECT_EQ(heads(), count);

  // A No to the second question asks nothing of the server.
  select(*q, earlier);
  messages->clear();
  messages->answer({true, false});
  click(*q, "红字反冲(&F)");
  // Two texts show that the first Yes did lead to the second question, and that nothing was
  // reported after the No.
  EXPECT_EQ(messages->texts().size(), 2);
  EXPECT_EQ(field(earlier, "ifrollback"), "false");
  EXPECT_EQ(heads(), count);
}

// Goes through the three choices of the correction dialog: staff, number and texts, glasses state.
// A marker typed into the grid tells whether the query ran again, since only a fresh result
// replaces it with the stored number.
TEST_F(DocumentRowsTest, CorrectionsChangeOnlyTheChosenHeadFieldsAndRunTheQueryAgain) {
  const qint64 sale = posted("零售单", 0);
  // Written straight to the books, so that the number dialog further down has known texts to start
  // on.
  books->exec("UPDATE maincheck SET zy = '原摘要', description = '原说明' WHERE id = ?", {sale});
  // The whole head row as texts in column order. Comparing two of these catches a change in any
  // column, not only in the one corrected. The row must exist, as the result is dereferenced
  // unchecked.
  const auto head = [&] {
    QStringList cells;
    const db::Row r = *books->queryOne("SELECT * FROM maincheck WHERE id = ?", {sale});
    for (int i = 0; i < r.size(); ++i) cells << db::valueText(r.at(i));
    return cells;
  };
  // The cid of table_info is the column's zero-based position, which is also its place in SELECT *
  // and so its index in the list head() returns.
  int agentAt = -1;
  for (const db::Row& c : books->query("PRAGMA table_info(maincheck)"))
    if (c.text("name") == "agentid") agentAt = int(c.integer("cid"));
  ASSERT_GE(agentAt, 0);
  const QStringList before = head();
  const qint64 agent = db::valueInteger(books->scalar("SELECT MAX(id) FROM employee"));
  const double stockBefore = stock(from, 0);
  auto q = open("经营历程查询");
  const int numberCol = q->StringGrid1->columnHeaded("单据编号");

  // Cancelled at the first dialog or in the picker: nothing written, nothing run.
  for (const bool inPicker : {false, true}) {
    select(*q, sale);
    // The marker lives in the grid only. If a cancelled correction ran the query again, the stored
    // number would overwrite it.
    q->StringGrid1->setCell(numberCol, rowOf(*q, sale), "unchanged");
    if (inPicker) {
      // The dialog is accepted as it opens, with no radio button touched; its preset choice leads
      // to the staff picker, which is then the window cancelled.
      answerDialog("修改单据", [](TFdialog*) {});
      script.then([](QWidget* m) { cancel(m); });
    } else {
      script.then([](QWidget* m) { cancel(m); });
    }
    click(*q, "修改单据(&E)");
    // Both scripted steps must be used up; otherwise the picker never opened and the unchanged
    // head would prove nothing.
    EXPECT_TRUE(script.done());
    EXPECT_EQ(head(), before);
    EXPECT_EQ(q->StringGrid1->cell(numberCol, rowOf(*q, sale)), "unchanged");
  }

  // The agent from the staff picker: agentid and nothing else.
  answerDialog("修改单据", [](TFdialog*) {});
  script.then([agent](QWidget* m) {
    auto* p = qobject_cast<TFchoose*>(m);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ChooseKind, "员工选择");
    // Row 0 holds the captions, so the search starts at 1. Column 0 carries the employee's id, and
    // the row with the wanted id is made current before the choice is confirmed.
    for (int r = 1; r < p->StringGrid1->rowCount(); ++r)
      if (p->StringGrid1->cell(0, r) == QString::number(agent)) p->StringGrid1->setCurrent(p->StringGrid1->fixedCols(), r);
    p->SpeedButton4->click();
  });
  click(*q, "修改单据(&E)");
  // The old head with one cell replaced: a correction that touched a second column would make the
  // lists differ.
  QStringList expected = before;
  expected[agentAt] = QString::number(agent);
  EXPECT_EQ(head(), expected);
  EXPECT_DOUBLE_EQ(stock(from, 0), stockBefore);
  expectBooksHold();
  // The marker from the cancelled rounds was still in this cell, so finding the stored number
  // proves the new run.
  EXPECT_EQ(q->StringGrid1->cell(numberCol, rowOf(*q, sale)), field(sale, "number"));  // run again
  EXPECT_EQ(q->StringGrid1->cell(q->StringGrid1->columnHeaded("经手人"), rowOf(*q, sale)),
            text("SELECT name FROM employee WHERE id = ?", {agent}));

  // The number dialog starts on the stored texts; a quote is stored as typed.
  QStringList shown;
  answerDialog("修改单据", [](TFdialog* d) { qobject_cast<QRadioButton*>(d->control("r2"))->setChecked(true); });
  // The texts collected in shown are those the dialog opened with, not the number typed here.
  answerDialog("修改单据编号", [](TFdialog* d) { qobject_cast<QLineEdit*>(d->control("edit1"))->setText("O'Brien-1"); }, &shown);
  click(*q, "修改单据(&E)");
  EXPECT_EQ(shown, QStringList({QString("N%1").arg(sale), "原摘要", "原说明"}));
  EXPECT_EQ(field(sale, "number"), "O'Brien-1");
  EXPECT_EQ(q->StringGrid1->cell(numberCol, rowOf(*q, sale)), "O'Brien-1");

  // The glasses state: written, and the query runs again here too.
  q->StringGrid1->setCell(numberCol, rowOf(*q, sale), "unchanged");
  answerDialog("修改单据", [](TFdialog* d) { qobject_cast<QRadioButton*>(d->control("r3"))->setChecked(true); });
  answerDialog("眼镜状态", [](TFdialog* d) {
    auto* c = qobject_cast<QComboBox*>(d->control("combobox1"));
    c->setCurrentIndex(c->findText("已取镜"));
  });
  click(*q, "修改单据(&E)");
  EXPECT_EQ(field(sale, "yjstate"), "已取镜");
  EXPECT_EQ(q->StringGrid1->cell(numberCol, rowOf(*q, sale)), "O'Brien-1");
  EXPECT_TRUE(script.done());
  expectBooksHold();
}

// The window is already open when the clerk signs in, and he gets through both dialogs. The
// refusal comes only when the correction is sent, and the stored number must survive it.
TEST_F(DocumentRowsTest, ACorrectionByAClerkWithoutTheHistoryRightIsRefusedByTheServer) {
  const qint64 sale = posted("零售单", 0);
  auto q = open("经营历程查询");
  addClerk("店员", {"销售单录入权限"});
  signInAs("店员");
  select(*q, sale);
  answerDialog("修改单据", [](TFdialog* d) { qobject_cast<QRadioButton*>(d->control("r2"))->setChecked(true); });
  answerDialog("修改单据编号", [](TFdialog* d) { qobject_cast<QLineEdit*>(d->control("edit1"))->setText("X"); });
  click(*q, "修改单据(&E)");
  EXPECT_EQ(field(sale, "number"), QString("N%1").arg(sale));
  ASSERT_FALSE(messages->texts().isEmpty());
  EXPECT_TRUE(messages->texts().last().contains(kNoRight)) << messages->texts().join('/').toStdString();
  EXPECT_TRUE(q->isEnabled());
}

// No answers are queued for the refused clicks, and each must give the refusal as its only text; a
// question asked first would appear in the list ahead of it.
TEST_F(DocumentRowsTest, RightsAreTestedBeforeAnyQuestion) {
  // The clerk may open both lists and holds the two 零售单 rights, which look right for his documents
  // but are not the ones the buttons test.
  const qint64 clerk = addClerk("无权员", {"经营历程查询权限", "业务草稿查询权限", "零售单录入权限", "零售单审核权限"});
  const qint64 posting = posted("零售单", 0);
  const qint64 retail = draft("零售单", 0);
  auto history = open("经营历程查询");
  auto drafts = open("业务草稿查询");
  // Changed after both windows are open, so the rights are those of the user at the click, not of
  // the one who opened the list.
  main->UserName = "无权员";
  struct Case {
    TFquery* q;
    qint64 id;
    const char* button;  // the right it needs
  } cases[] = {
      {history.get(), posting, "红字反冲(&F)"},  // 销售单审核权限, not 零售单审核权限
      {history.get(), posting, "生成模板(&M)"},  // 业务模板管理权限
      {drafts.get(), retail, "删除(&D)"},        // 销售单录入权限, not 零售单录入权限
      {drafts.get(), retail, "修改(&E)"},
      {drafts.get(), retail, "全部审核(&A)"},    // 批量审核权限
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    select(*c.q, c.id);
    messages->clear();
    click(*c.q, c.button);
    EXPECT_EQ(messages->texts(), QStringList{kNoRight});
  }
  EXPECT_EQ(field(posting, "ifrollback"), "false");
  EXPECT_EQ(field(retail), "false");
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE djtype LIKE '%模板'"), "0");

  // With 销售单录入权限 the delete of a 零售单 asks.
  grant(clerk, "销售单录入权限");
  select(*drafts, retail);
  messages->clear();
  messages->answer({false});
  click(*drafts, "删除(&D)");
  EXPECT_EQ(messages->texts(), QStringList{"单据删除后，将不可恢复，是否真的删除？"});
  EXPECT_EQ(field(retail, "id"), QString::number(retail));
}

TEST_F(DocumentRowsTest, AnEmptyRowOrListDoesNothing) {
  auto drafts = open("业务草稿查询");
  ASSERT_TRUE(listed(*drafts).isEmpty());
  auto history = open("经营历程查询");
  const qint64 sale = posted("批发单", buyers[0]);
  // The window was opened before the sale was posted, so the query must run again to list it.
  history->SpeedButton1Click();
  ASSERT_TRUE(listed(*history).contains(QString::number(sale)));
  // A row below the result.
  const int below = int(listed(*history).size()) + 1;
  // The larger of the two counts, so that the grid can grow to hold the empty row but never
  // shrinks.
  history->StringGrid1->setRowCount(std::max(history->StringGrid1->rowCount(), below + 1));
  history->StringGrid1->setCurrent(history->StringGrid1->fixedCols(), below);
  const QString count = heads();
  for (const char* b : {"红字反冲(&F)", "修改单据(&E)", "生成模板(&M)"}) click(*history, b);
  for (const char* b : {"修改(&E)", "删除(&D)", "全部审核(&A)"}) click(*drafts, b);
  drafts->StringGrid1DblClick();
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('/').toStdString();
  // Neither the buttons nor the double-click may open a window; one that did would count as a
  // stray.
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(heads(), count);
}

// Three drafts for three outcomes: another's draft is refused by the window, one's own is deleted,
// and one posted behind the window's back is refused by the server.
TEST_F(DocumentRowsTest, DeletingADraftFollowsTheOwnDocumentRuleAndShowsARefusal) {
  addClerk("录单员", {"业务草稿查询权限", "批发单录入权限", "销售单录入权限", "只能修改和删除自己录入的单据"});
  const qint64 others = draft("批发单", buyers[0]);  // entered by 超级用户
  const qint64 own = draft("批发单", buyers[0], 1, "录单员");
  const qint64 meanwhile = draft("批发单", buyers[1]);
  auto q = open("业务草稿查询");
  ASSERT_EQ(listed(*q), QStringList({QString::number(others), QString::number(own), QString::number(meanwhile)}));
  main->UserName = "录单员";

  select(*q, others);
  click(*q, "删除(&D)");
  EXPECT_EQ(messages->texts(), QStringList{"对不起，您只能删除自己录入的单据。"});
  EXPECT_EQ(field(others, "id"), QString::number(others));

  // One's own draft goes; the list runs again and keeps the row's place.
  select(*q, own);
  messages->clear();
  messages->answer({true});
  click(*q, "删除(&D)");
  EXPECT_EQ(messages->texts(), QStringList{"单据删除后，将不可恢复，是否真的删除？"});
  // An empty text here means that the head row itself is gone.
  EXPECT_EQ(field(own, "id"), "");
  EXPECT_EQ(listed(*q), QStringList({QString::number(others), QString::number(meanwhile)}));
  // The deleted draft stood in row 2 of three. The selection stays on row 2, which now holds the
  // draft that was in row 3.
  EXPECT_EQ(q->StringGrid1->row(), 2);

  // A draft posted meanwhile by another workstation: the server's refusal is shown, the list runs again.
  main->UserName = "超级用户";
  select(*q, meanwhile);
  // Posted by a direct call, so the open list knows nothing of it and still offers the row as a
  // draft.
  ASSERT_EQ(connection().call("shcheck", {"批发单", QString::number(meanwhile), "审核", ""}).value_or(""), "true");
  messages->clear();
  messages->answer({true});
  click(*q, "删除(&D)");
  EXPECT_EQ(messages->texts(), QStringList({"单据删除后，将不可恢复，是否真的删除？", "操作失败。"}));
  EXPECT_EQ(messages->shown()[1].title, "提示");
  EXPECT_EQ(field(meanwhile), "true");
  EXPECT_EQ(listed(*q), QStringList{QString::number(others)});
  // The row was 2, but one draft is left, so the selection falls back to row 1.
  EXPECT_EQ(q->StringGrid1->row(), 1);  // the last row of the shorter list
  expectBooksHold();
}

TEST_F(DocumentRowsTest, EditingADraftOpensItAndRunsTheListAgainWhenItChanged) {
  const qint64 a = draft("批发单", buyers[0]);
  const qint64 b = draft("批发单", buyers[1]);
  auto q = open("业务草稿查询");
  QString opened;
  // The double-click opens it too; closed unchanged, the list stays as it is.
  select(*q, b);
  // A marker in the grid only: it survives as long as the list is not run again.
  q->StringGrid1->setCell(q->StringGrid1->columnHeaded("单据编号"), rowOf(*q, b), "unchanged");
  script.then([&opened](QWidget* m) {
    auto* e = qobject_cast<TFwcheck*>(m);
    ASSERT_NE(e, nullptr) << m->metaObject()->className();
    opened = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
    e->reject();
  });
  q->StringGrid1DblClick();
  EXPECT_EQ(opened, QString("批发单录入|修改|%1").arg(b));
  EXPECT_EQ(q->StringGrid1->cell(q->StringGrid1->columnHeaded("单据编号"), rowOf(*q, b)), "unchanged");
  // The global pointer must still name this window after the entry window has closed.
  EXPECT_EQ(Fquery, q.get());

  // Posted from the entry window: the list runs again without it.
  select(*q, a);
  messages->answer({true});
  script.then([](QWidget* m) {
    auto* e = qobject_cast<TFwcheck*>(m);
    ASSERT_NE(e, nullptr) << m->metaObject()->className();
    e->SpeedButton4->click();  // 审核入帐(&A)
  });
  click(*q, "修改(&E)");
  EXPECT_EQ(field(a), "true");
  EXPECT_EQ(listed(*q), QStringList{QString::number(b)});
  expectBooksHold();
  picture(q.get(), "documentrows-drafts.png");
}

// The over-limit draft lies between two ordinary ones, so the third being posted shows that a
// declined or refused draft does not end the walk.
TEST_F(DocumentRowsTest, PostingEveryDraftAsksOfTheOperatorWhoMayPassTheLimit) {
  // The second buyer passes his limit with any sale.
  books->exec("UPDATE customer SET ysuplimit = ysmoney + 10 WHERE id = ?", {buyers[1]});
  const QString buyer = text("SELECT name FROM customer WHERE id = ?", {buyers[1]});
  const QString overLimit = buyer + "的应收款已经超过其应收上限，是否继续发货。";
  const double owed = real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]});
  const qint64 first = draft("批发单", buyers[0]);
  const qint64 over = draft("批发单", buyers[1]);
  const qint64 third = draft("批发单", buyers[0], 2);
  auto q = open("业务草稿查询");
  QList<int> walked;
  // Notes each row the walk makes current. Rows 2 and 3 are checked below but not row 1, as a row
  // that is already current gives no signal.
  QObject::connect(q->StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, q.get(),
                   [&] { walked << q->StringGrid1->row(); });

  // 超级用户 may: the question is asked, and declined.
  messages->answer({true, true, false});
  click(*q, "全部审核(&A)");
  EXPECT_EQ(messages->texts(), QStringList({kAll, kAllAgain, overLimit}));
  EXPECT_EQ(messages->shown()[2].title, "确认");
  EXPECT_EQ(QStringList({field(first), field(over), field(third)}), QStringList({"true", "false", "true"}));
  EXPECT_TRUE(walked.contains(2) && walked.contains(3));
  EXPECT_EQ(listed(*q), QStringList{QString::number(over)});
  // One piece of the first draft and two of the third, at 50 each: 3 * 50 = 150.
  EXPECT_DOUBLE_EQ(real("SELECT ysmoney FROM customer WHERE id = ?", {buyers[0]}), owed + 150);
  expectBooksHold();

  // A clerk without 允许审核有超额应收款的批发单 is told, without the question; the walk goes on.
  addClerk("审核员", {"业务草稿查询权限", "批量审核权限", "销售单审核权限"});
  const qint64 fourth = draft("批发单", buyers[0]);
  // The fourth draft was made after the last run, so the list must run again before the walk can
  // reach it.
  q->SpeedButton1Click();
  main->UserName = "审核员";
  messages->clear();
  // Only the two confirmations need an answer; the third text is a notice and asks nothing.
  messages->answer({true, true});
  click(*q, "全部审核(&A)");
  EXPECT_EQ(messages->texts(), QStringList({kAll, kAllAgain, "对不起，您不能审核有超额应收款的批发单。"}));
  EXPECT_EQ(messages->shown()[2].title, "提示");
  EXPECT_EQ(QStringList({field(over), field(fourth)}), QStringList({"false", "true"}));
  EXPECT_EQ(listed(*q), QStringList{QString::number(over)});
  expectBooksHold();
}

// Posting one draft ends the opening phase, so the question depends on what happened to the drafts
// before it, not on a flag read once at the start of the walk.
TEST_F(DocumentRowsTest, InTheOpeningPhaseEachDraftIsAskedWhileTheServerAsks) {
  {
    db::Transaction t(*books);
    common::WriteSetting(*books, "期初建帐", "是否为期初建帐阶段", "true");
    t.commit();
  }
  const qint64 a = draft("批发单", buyers[0]);
  const qint64 b = draft("批发单", buyers[0]);
  const qint64 c = draft("批发单", buyers[0]);
  auto q = open("业务草稿查询");
  // No for the first, Yes for the second; the third is posted without the question.
  messages->answer({true, true, false, true});
  click(*q, "全部审核(&A)");
  // Must stop the test on a mismatch, because texts 2 and 3 are read by index next. A fifth text
  // would mean that the third draft was asked as well.
  ASSERT_EQ(messages->texts().size(), 4) << messages->texts().join('/').toStdString();
  EXPECT_TRUE(messages->texts()[2].startsWith("本单据审核后，就意味着您已经进入了正轨"));
  EXPECT_TRUE(messages->texts()[3].startsWith("本单据审核后，就意味着您已经进入了正轨"));
  EXPECT_EQ(QStringList({field(a), field(b), field(c)}), QStringList({"false", "true", "true"}));
  EXPECT_EQ(listed(*q), QStringList{QString::number(a)});
  expectBooksHold();
}

// Clicked twice on the same selected row: the No must leave no template, the Yes exactly one,
// stored as a head whose type is the document's type with 模板 added.
TEST_F(DocumentRowsTest, ATemplateOfAPostedDocument) {
  const qint64 sale = posted("批发单", buyers[0]);
  auto q = open("经营历程查询");
  select(*q, sale);
  messages->answer({false});
  click(*q, "生成模板(&M)");
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE djtype = '批发单模板'"), "0");
  messages->clear();
  messages->answer({true});
  click(*q, "生成模板(&M)");
  EXPECT_EQ(messages->texts(), QStringList({"是否真的根据当前单据生成业务模板？", "当前单据的业务模板已经生成，您可以到业务模板里查看。"}));
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE djtype = '批发单模板'"), "1");
  picture(q.get(), "documentrows-history.png");
}

}  // namespace
