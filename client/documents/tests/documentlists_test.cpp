// The document lists on the demo shop: drafts, history, templates and orders as the list window
// builds them, the row actions that open and delete, the commands that open the lists, and the
// server's own refusal of a delete.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/dialogs/tfdialog.h"
#include "client/documents/tfcheckinfo.h"
#include "client/query/querycommands.h"
#include "client/query/tfquery.h"
#include "client/dialogs/datebutton.h"
#include "client/documents/tfworkinfo.h"
#include "common/settings.h"
#include "platform/transport/errors.h"

#include <QHeaderView>
#include <QStackedWidget>
#include <QLineEdit>

namespace {

using goodsdocs::GoodsDocumentsTest;

// Each test inserts document heads straight into the database, opens a list window over them and
// compares the grid cell by cell. Windows that open modally are handled by steps queued on script,
// so a step has to be queued before the click or key that opens its window. Messages and
// confirmations go through messages, where an answer is likewise given in advance. Tests switch
// users by setting main->UserName before the list is built. SetUp empties the document tables, so
// exact id lists can be expected, and TearDown withdraws the registered commands before the base
// fixture goes.
class DocumentListTest : public GoodsDocumentsTest {
 protected:
  qint64 customerId = 0;
  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    documents::registerDocumentCommands();
    main->UpdateCommands();
    // The supplier stands as the customer of the documents made by add(), which is why the list is
    // later expected to show supplier[1] as the customer's full name.
    customerId = supplier[0].toLongLong();
    // Only the documents each test makes; the stock stays as the demo left it.
    db::Transaction t(*books);
    // Lines go before heads, since they refer to them by checkid, and both deletes share one
    // transaction.
    books->exec("DELETE FROM detailcheck");
    books->exec("DELETE FROM maincheck");
    t.commit();
  }
  void TearDown() override {
    // These names have to match the ones registerDocumentCommands() registers. Unregistering comes
    // before the base TearDown, while the fixture's objects still exist.
    for (const char* w : {"TFcheckinfo", "TFwcheck", "TFworkinfo"}) client::unregisterCommandWindow(w);
    for (const char* f : {"选择类型", "日期范围", "选择类型并日期范围", "负库存进货订单"}) client::unregisterCommandFlow(f);
    GoodsDocumentsTest::TearDown();
  }

  // Tests fill this by position, as in {"进货单", "true", "2024-03-05", "超级用户", 0, from, 5, "true"},
  // so the field order is part of the contract: swapping two fields of the same type would compile
  // and quietly change the data. The default date lies inside the default range of list().
  struct Doc {
    QString type;
    QString ifcheck = "false";
    QString rq = "2024-03-05";
    QString runner = "超级用户";
    qint64 chstore = 0, jhstore = 0;
    double amount = 10;
    QString ifrollback = "false";
  };
  // Inserts a head without any lines and returns its id. The id is taken in the same transaction
  // as the insert, and the commit comes before the return, so the windows and the server can see
  // the document at once.
  qint64 add(const Doc& d) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "maincheck");
    books->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, runner, customerid, agentid, chstoreid, "
                "jhstoreid, cjmoney, sfmoney, zy) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, 0, '')",
                {id, d.type, QString("N%1").arg(id), d.rq, d.ifcheck, d.ifrollback, d.runner, customerId, d.chstore, d.jhstore, d.amount});
    t.commit();
    return id;
  }
  // The outgoing store is the fixture's from and the incoming one stays 0, whatever the type.
  qint64 draft(const QString& type, double amount = 10) { return add(Doc{type, "false", "2024-03-05", "超级用户", from, 0, amount}); }

  // Mode, filter and dates are set between construction and show(), because the window fills its
  // grid while it is being shown; callers read the cells right after this returns. A change made
  // later needs Rebuild(). The default range is the whole of March 2024.
  std::unique_ptr<TFcheckinfo> list(const QString& mode, const QString& kind = {}, const QString& dateFrom = "2024-03-01",
                                    const QString& dateTo = "2024-03-31") {
    auto w = std::make_unique<TFcheckinfo>(main.get());
    w->Mode = mode;
    w->KindFilter = kind;
    w->DateFrom = dateFrom;
    w->DateTo = dateTo;
    w->show();
    return w;
  }
  // The listed document ids in grid order.
  static QStringList ids(TFcheckinfo& w) {
    QStringList out;
    // Row 0 holds the headings and column 0 the document id. The grid is padded with blank rows,
    // so rows without an id are left out.
    for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
      if (!w.StringGrid1->cell(0, r).isEmpty()) out << w.StringGrid1->cell(0, r);
    return out;
  }
  static QString column(TFcheckinfo& w, const QString& heading, int row) {
    const int c = w.StringGrid1->columnHeaded(heading);
    return c < 0 ? "<none>" : w.StringGrid1->cell(c, row);
  }
  // The first column that is not fixed is chosen, because the number of fixed columns is 3 in the
  // history and 2 in the other modes.
  static void select(TFcheckinfo& w, int row) { w.StringGrid1->setCurrent(w.StringGrid1->fixedCols(), row); }
  static int rowOf(TFcheckinfo& w, qint64 id) {
    for (int r = 1; r < w.StringGrid1->rowCount(); ++r)
      if (w.StringGrid1->cell(0, r) == QString::number(id)) return r;
    return -1;
  }
  // The next entry window that opens: its kind, mode and document, then it closes unsaved.
  void expectEntry(QString* opened) {
    // The step runs later, inside the modal loop of the window, so the string pointed to must
    // outlive the action that opens it. It stays empty if no entry window came, which the rights
    // test relies on. A retail draft with id 12 gives "零售单录入|修改|12".
    script.then([opened](QWidget* m) {
      auto* e = qobject_cast<TFwcheck*>(m);
      ASSERT_NE(e, nullptr) << m->windowTitle().toStdString();
      *opened = QString("%1|%2|%3").arg(e->WriteName, e->DoType).arg(e->DocId);
      e->reject();
    });
  }
  // A user holding the rights named, with a store list and a sales scope.
  void addUser(int id, const QString& name, const QStringList& rights, const QString& store = {}, const QString& sell = {}) {
    accountSetExec("INSERT INTO userinfo (id, number, name, f_password, store, sell) VALUES (?, ?, ?, '', ?, ?)",
                   {id, QString::number(id), name, store, sell});
    // The right's id is looked up by name. A name that rightinfo does not hold inserts no row and
    // raises no error, so a misspelt right simply leaves the user without it.
    for (const QString& r : rights)
      accountSetExec("INSERT INTO userright (userid, rightid, ifhave, f_param) SELECT ?, id, 'true', '' FROM rightinfo WHERE name = ?",
                     {id, r});
  }
  bool exists(qint64 id) { return !text("SELECT id FROM maincheck WHERE id = ?", {id}).isEmpty(); }
};

TEST(DocumentListWindow, SizeFollowsTheScreen) {
  // The four sizes fit a wanted 780 x 560, limited to the screen less 10 in width and 40 in
  // height: 640 x 480 gives 630 x 440, while 800 x 590 keeps the width of 780 (790 would fit) and
  // cuts the height to 550.
  EXPECT_EQ(TFcheckinfo::windowSize(QSize(1024, 768)), QSize(780, 560));
  EXPECT_EQ(TFcheckinfo::windowSize(QSize(640, 480)), QSize(630, 440));
  EXPECT_EQ(TFcheckinfo::windowSize(QSize(1366, 768)), QSize(780, 560));
  EXPECT_EQ(TFcheckinfo::windowSize(QSize(800, 590)), QSize(780, 550));
}

TEST_F(DocumentListTest, EachModeListsItsDocumentsInItsLayout) {
  const qint64 retail = draft("零售单", 99.999);
  const qint64 wholesale = draft("批发单", 0.5);
  const qint64 purchaseOrder = draft("进货订单");
  const qint64 salesOrder = draft("销售订单");
  const qint64 retailOrder = draft("零售订单");
  const qint64 retailTemplate = draft("零售单模板");
  const qint64 posted = add({"进货单", "true", "2024-03-04"});
  // Dated 28 February, just before the range, as doneSalesLate on 1 April is just after it.
  // Neither id is expected anywhere; the exact comparison of the id lists would show them if the
  // date limits failed.
  const qint64 early = add({"进货单", "true", "2024-02-28"});
  const qint64 donePurchase = add({"进货订单", "true", "2024-03-02"});
  const qint64 doneRetail = add({"零售订单", "true", "2024-03-03"});
  const qint64 doneSalesLate = add({"销售订单", "true", "2024-04-01"});
  Q_UNUSED(early);
  Q_UNUSED(doneSalesLate);
  // Drafts leave out orders and templates, which have modes of their own. The executed sales
  // orders take in both 销售订单 and 零售订单; here just the retail one falls inside the dates.
  struct Case {
    const char* mode;
    const char* kind;
    QStringList expected;
    const char* caption;
    const char* page;
  } cases[] = {
      {"业务草稿", "", {QString::number(retail), QString::number(wholesale)}, "业务草稿", "unchecked"},
      {"业务草稿", "零售单", {QString::number(retail)}, "业务草稿", "unchecked"},
      {"业务模板", "", {QString::number(retailTemplate)}, "业务模板", "checkmb"},
      {"经营历程", "进货单", {QString::number(posted)}, "经营历程", "checked"},
      {"未处理进货订单", "", {QString::number(purchaseOrder)}, "进货订货收货", "jhdd"},
      {"未处理销售订单", "", {QString::number(salesOrder)}, "批发订单发货", "xsdd"},
      {"未处理零售订单", "", {QString::number(retailOrder)}, "零售订单发货", "xsdd"},
      {"已处理进货订单", "", {QString::number(donePurchase)}, "已执行进货订单", "ycldd"},
      {"已处理销售订单", "", {QString::number(doneRetail)}, "已执行销售订单", "ycldd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.kind);
    auto w = list(c.mode, c.kind);
    EXPECT_EQ(ids(*w), c.expected);
    EXPECT_EQ(w->windowTitle(), c.caption);
    EXPECT_EQ(w->Notebook1->currentWidget()->objectName(), c.page);
    // The heading and 16 rows, the least the grid shows however short the list is.
    EXPECT_EQ(w->StringGrid1->rowCount(), 17);
    const bool history = QString(c.mode) == "经营历程";
    // The history has one more fixed column, so its row number moves from column 1 to column 2.
    // Column 0, the id, is hidden in all modes, which reads back as a width of -1.
    EXPECT_EQ(w->StringGrid1->fixedCols(), history ? 3 : 2);
    EXPECT_EQ(w->StringGrid1->cell(history ? 2 : 1, 0), "行号");
    EXPECT_EQ(w->StringGrid1->cell(history ? 2 : 1, 1), "1");
    EXPECT_EQ(w->StringGrid1->colWidth(0), -1);
    // BaseQuery is filled just for the executed orders, the modes whose first three characters are
    // 已处理.
    EXPECT_EQ(w->BaseQuery.isEmpty(), QString(c.mode).left(3) != "已处理");
  }
  // Amounts are cut, never rounded; the type and template names stand under their headings.
  auto drafts = list("业务草稿");
  // 99.999 tells cutting from rounding, which would give 100.00. The 0.5 in the next row shows
  // that no zeros are added to reach two decimals.
  EXPECT_EQ(column(*drafts, "成交金额", 1), "99.99");
  EXPECT_EQ(column(*drafts, "成交金额", 2), "0.5");
  EXPECT_EQ(column(*drafts, "单据名称", 2), "批发单");
  EXPECT_EQ(column(*list("业务模板"), "模板名称", 1), "零售单模板");
  EXPECT_EQ(column(*list("未处理进货订单"), "客商全名", 1), supplier[1]);
  picture(drafts.get(), "documentlist-drafts.png");
}

TEST_F(DocumentListTest, TheGridGrowsWithTheListAndShrinksBackOnARebuild) {
  QList<qint64> made;
  // More than the 16 rows of the smallest grid, so the grid has to grow to 20 rows and the
  // heading.
  for (int i = 0; i < 20; ++i) made << draft("进货单");
  auto w = list("业务草稿");
  EXPECT_EQ(w->StringGrid1->rowCount(), 21);
  EXPECT_EQ(w->StringGrid1->cell(1, 20), "20");
  EXPECT_EQ(w->List.rowCount(), 20);
  // Ids rise in the order of creation, so this keeps the first three drafts. The selected row 20
  // then lies outside the rebuilt grid, whose last index is 16.
  accountSetExec("DELETE FROM maincheck WHERE id > ?", {made[2]});
  select(*w, 20);
  w->Rebuild();
  EXPECT_EQ(w->StringGrid1->rowCount(), 17);
  EXPECT_EQ(ids(*w).size(), 3);
  EXPECT_EQ(w->StringGrid1->row(), 16);  // the old index is gone: the last row
  EXPECT_TRUE(w->StringGrid1->cell(1, 4).isEmpty());

  // The shop's large-font setting.
  EXPECT_EQ(w->StringGrid1->verticalHeader()->defaultSectionSize(), 17);
  {
    // Committed before the next list is made, because the new window has to find the setting when
    // it is built.
    db::Transaction t(*books);
    common::WriteSetting(*books, "其它配置", "操作界面使用大字体", "true");
    t.commit();
  }
  auto large = list("业务草稿");
  EXPECT_EQ(large->StringGrid1->verticalHeader()->defaultSectionSize(), 22);
  EXPECT_EQ(large->StringGrid1->font().pointSize(), 12);
}

TEST_F(DocumentListTest, AScopedUserSeesDraftsAndHistoryOfHisStoresAndSalesOnly) {
  // A store outside the scope of the user made below, who has from and to.
  const qint64 other = db::valueInteger(books->scalar("SELECT MIN(id) FROM store WHERE id NOT IN (?, ?)", {from, to}));
  ASSERT_GT(other, 0);
  addUser(70, "门店员", {}, fromName + "|" + toName, "零售");
  // The five documents that are not orders test one rule apiece: incoming store in scope, outgoing
  // store in scope, no store, foreign store, and a wholesale sale that has a permitted store but
  // falls outside the retail scope. The first three are to be listed.
  const qint64 inFrom = add({"进货单", "false", "2024-03-05", "门店员", 0, from});
  const qint64 outTo = add({"零售单", "false", "2024-03-05", "门店员", to, 0});
  const qint64 noStore = add({"收款单", "false", "2024-03-05", "门店员", 0, 0});
  const qint64 otherStore = add({"进货单", "false", "2024-03-05", "门店员", 0, other});
  const qint64 wholesale = add({"批发单", "false", "2024-03-05", "门店员", from, 0});
  const qint64 order = add({"进货订单", "false", "2024-03-05", "门店员", 0, other});
  // The stores become NULL instead of the 0 that add() wrote, so the store condition has to let a
  // document without a store through even where a comparison with NULL is not true.
  accountSetExec("UPDATE maincheck SET chstoreid = NULL, jhstoreid = NULL WHERE id = ?", {noStore});
  main->UserName = "门店员";
  EXPECT_EQ(ids(*list("业务草稿")), QStringList({QString::number(inFrom), QString::number(outTo), QString::number(noStore)}));
  // Posting the same documents lets the history be held against the same expectation as the
  // drafts. The order stays unposted for the check of the order list below.
  accountSetExec("UPDATE maincheck SET ifcheck = 'true' WHERE ifcheck = 'false' AND djtype NOT LIKE '%订单%'");
  EXPECT_EQ(ids(*list("经营历程", "", "2024-03-05", "2024-03-05")),
            QStringList({QString::number(inFrom), QString::number(outTo), QString::number(noStore)}));
  // The order lists are not narrowed.
  EXPECT_EQ(ids(*list("未处理进货订单")), QStringList{QString::number(order)});
  main->UserName = "超级用户";
  // The unrestricted user sees all five posted documents, which proves that the two missing before
  // were held back by the scope and not by the dates.
  EXPECT_EQ(ids(*list("经营历程", "", "2024-03-05", "2024-03-05")).size(), 5);
  Q_UNUSED(otherStore);
  Q_UNUSED(wholesale);
}

TEST_F(DocumentListTest, ReversedDocumentsAreRedInBothWindowsOrLeftOut) {
  const qint64 kept = add({"进货单", "true"});
  const qint64 reversed = add({"进货单", "true", "2024-03-05", "超级用户", 0, from, 5, "true"});
  auto w = list("经营历程");
  EXPECT_EQ(ids(*w), QStringList({QString::number(kept), QString::number(reversed)}));
  EXPECT_EQ(w->StringGrid1->colWidth(1), -1);
  EXPECT_EQ(w->StringGrid1->rowTextColor(rowOf(*w, reversed)), QColor(Qt::red));
  // An invalid colour means that the row has none of its own and is drawn in the default one.
  EXPECT_FALSE(w->StringGrid1->rowTextColor(rowOf(*w, kept)).isValid());
  // Grid rows count the heading and model rows do not, hence the -1. Reading through the model
  // checks the colour the view paints with, not just the grid's own record of it.
  EXPECT_EQ(w->StringGrid1->model()->index(rowOf(*w, reversed) - 1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
  picture(w.get(), "documentlist-history.png");
  // The flag takes effect at the next Rebuild(); the rows already shown do not change by
  // themselves.
  w->ShowReversed = false;
  w->Rebuild();
  EXPECT_EQ(ids(*w), QStringList{QString::number(kept)});
  EXPECT_FALSE(w->StringGrid1->rowTextColor(1).isValid());

  // The query window's history, from the same definition.
  ASSERT_TRUE(query::hasDefinition("经营历程查询"));
  ASSERT_TRUE(query::hasDefinition("业务草稿查询"));
  TFquery q(main.get());
  q.QueryKind = "经营历程查询";
  q.show();
  q.RunCommonQuery("一般查询");
  widgets::StringGrid* g = q.StringGrid1;
  // Counting hits instead of checking inside the loop makes a missing row fail as well: a count
  // stays 0 if its document is not listed, and would reach 2 if it were listed twice.
  int red = 0, plain = 0;
  for (int r = 1; r < g->rowCount(); ++r) {
    if (g->cell(0, r) == QString::number(reversed)) red += g->rowTextColor(r) == QColor(Qt::red);
    if (g->cell(0, r) == QString::number(kept)) plain += !g->rowTextColor(r).isValid();
  }
  EXPECT_EQ(red, 1) << messages->texts().join("|").toStdString();
  EXPECT_EQ(plain, 1);
  picture(&q, "query-history.png");
  // The drafts kind runs from its definition too, with the type under its heading.
  const qint64 open = draft("零售单");
  TFquery drafts(main.get());
  drafts.QueryKind = "业务草稿查询";
  drafts.show();
  drafts.RunCommonQuery("一般查询");
  EXPECT_EQ(drafts.StringGrid1->cell(0, 1), QString::number(open));
  EXPECT_EQ(drafts.StringGrid1->cell(drafts.StringGrid1->columnHeaded("单据名称"), 1), "零售单");
  EXPECT_TRUE(drafts.StringGrid1->cell(0, 2).isEmpty());
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join("|").toStdString();
}

TEST_F(DocumentListTest, WidthsAreWrittenOnlyWhenTheirSumChangedAndMovedColumnsAreFound) {
  const qint64 id = draft("进货单");
  auto width = [&](const QString& caption) {
    // A fresh read-only connection for each reading, so the value comes from the file as the
    // closed window left it.
    db::Connection local(QDir(dataDir).filePath("readset.db"), db::OpenMode::ReadOnly);
    return db::valueInteger(local.scalar("SELECT width FROM readset WHERE rname = '业务草稿查询' AND setname = '查询结果' AND cfname = ?", {caption}));
  };
  const qint64 before = width("单据名称");
  {
    auto w = list("业务草稿");
    const int col = w->StringGrid1->columnHeaded("单据名称");
    QHeaderView* h = w->StringGrid1->horizontalHeader();
    // Moving a section changes its place on screen but neither its logical index nor any width.
    // The sum stays the same, so closing has nothing to write, and lookups by heading must still
    // find the type in the moved column.
    h->moveSection(h->visualIndex(col), w->StringGrid1->colCount() - 1);
    EXPECT_EQ(w->StringGrid1->visualColumns().last(), col);
    select(*w, 1);
    EXPECT_EQ(w->SelectedText("单据名称"), "进货单");
    QString opened;
    expectEntry(&opened);
    w->StringGrid1DblClick();
    EXPECT_EQ(opened, QString("进货单录入|修改|%1").arg(id));
    w->close();
  }
  EXPECT_EQ(width("单据名称"), before);
  {
    auto w = list("已处理进货订单");  // the executed orders store theirs too
    // Here the sum does change, so close() has to store the width. It is filed under 进货订单, the
    // order type, and not under the mode's name.
    w->StringGrid1->setColWidth(w->StringGrid1->columnHeaded("订单编号"), 150);
    w->close();
  }
  db::Connection local(QDir(dataDir).filePath("readset.db"), db::OpenMode::ReadOnly);
  EXPECT_EQ(db::valueInteger(local.scalar("SELECT width FROM readset WHERE rname = '进货订单' AND cfname = '订单编号'")), 150);
}

TEST_F(DocumentListTest, RowActionsOpenTheDocumentInItsEntryKind) {
  const qint64 retail = draft("零售单");
  const qint64 processing = draft("加工检测单");
  const qint64 purchaseOrder = draft("进货订单");
  const qint64 retailOrder = draft("零售订单");
  const qint64 tmpl = draft("零售单模板");
  const qint64 posted = add({"进货单", "true"});
  const qint64 doneRetail = add({"零售订单", "true"});
  const qint64 doneSales = add({"销售订单", "true", "2024-03-04"});
  // The entry kind follows the document's own type, not the list: the executed sales orders open a
  // 零售订单 and a 销售订单 in different kinds, and a template opens in the kind of the document it stands
  // for. Unposted documents open with 修改, posted ones with 查看.
  struct Case {
    const char* mode;
    qint64 id;
    QString expected;
  } cases[] = {
      {"业务草稿", retail, QString("零售单录入|修改|%1").arg(retail)},
      {"业务草稿", processing, QString("加工检测单录入|修改|%1").arg(processing)},
      {"经营历程", posted, QString("进货单录入|查看|%1").arg(posted)},
      {"未处理进货订单", purchaseOrder, QString("进货订单录入|修改|%1").arg(purchaseOrder)},
      {"未处理零售订单", retailOrder, QString("零售订单录入|修改|%1").arg(retailOrder)},
      {"业务模板", tmpl, QString("零售单录入|修改|%1").arg(tmpl)},
      {"已处理销售订单", doneRetail, QString("零售订单录入|查看|%1").arg(doneRetail)},
      {"已处理销售订单", doneSales, QString("销售订单录入|查看|%1").arg(doneSales)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.id));
    auto w = list(c.mode);
    // An empty row below the list opens nothing and says so.
    select(*w, 16);
    messages->clear();
    w->StringGrid1DblClick();
    QTest::keyClick(w->StringGrid1, Qt::Key_Return);
    ASSERT_EQ(script.strays(), 0);
    EXPECT_EQ(messages->texts(), QStringList({"请先选中一张单据。", "请先选中一张单据。"}));
    messages->clear();
    select(*w, rowOf(*w, c.id));
    QString opened;
    expectEntry(&opened);
    QTest::keyClick(w->StringGrid1, Qt::Key_Return);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(opened, c.expected);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join("|").toStdString();
  }
  // The template list is rebuilt though nothing was saved: a template made meanwhile shows.
  auto w = list("业务模板");
  select(*w, 1);
  qint64 second = 0;
  // While the entry window is open, this step stores another template and then closes the window
  // without saving. The list can show it only if it is rebuilt after the window closes.
  script.then([&](QWidget* m) {
    second = draft("批发单模板");
    qobject_cast<QDialog*>(m)->reject();
  });
  w->SpeedButton22Click();
  EXPECT_EQ(ids(*w), QStringList({QString::number(second), QString::number(tmpl)}));  // ordered by djtype
  // The selection is kept by row index, so it now stands on the new template, which sorts first.
  EXPECT_EQ(w->StringGrid1->row(), 1);
}

TEST_F(DocumentListTest, AFailedRetailSaleOpensRightAfterItsProcessingNote) {
  const qint64 processing = draft("加工检测单");
  const qint64 retail = draft("零售单");
  auto w = list("业务草稿");
  select(*w, rowOf(*w, processing));
  QString second;
  // The first step plays an entry window that saved the processing note but could not finish the
  // retail sale. The list has to read FailedRetailId after the window closes and open that
  // document next, which the second queued step catches.
  script.then([&](QWidget* m) {
    auto* e = qobject_cast<TFwcheck*>(m);
    ASSERT_NE(e, nullptr);
    e->Changed = true;
    e->FailedRetailId = retail;
    e->reject();
  });
  expectEntry(&second);
  w->SpeedButton2Click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(second, QString("零售单录入|修改|%1").arg(retail));
}

TEST_F(DocumentListTest, RightsAndTheOwnDocumentRuleGuardOpeningAndDeleting) {
  addUser(71, "无权员", {"进货单录入权限"});
  addUser(72, "自录员", {"进货单录入权限", "只能修改和删除自己录入的单据"});
  addUser(73, "批发员", {"销售单录入权限"});
  const qint64 retail = draft("零售单");
  const qint64 mine = add({"进货单", "false", "2024-03-05", "自录员"});
  const qint64 others = add({"进货单", "false", "2024-03-05", "无权员"});
  const QString noRight = "对不起，您没有此项操作的权限。";
  // The order of the cases matters: the document in others must survive the refusal to 自录员 so that
  // 超级用户 can delete it in the last case.
  struct Case {
    const char* user;
    qint64 id;
    bool remove;          // 删除 instead of 修改
    QString message;      // what was shown
    bool done;            // opened, or deleted
  } cases[] = {
      {"无权员", retail, false, noRight, false},
      {"无权员", retail, true, noRight, false},
      {"批发员", retail, false, "对不起，您没有零售的权限。", false},
      {"自录员", others, true, "对不起，您只能删除自己录入的单据。", false},
      {"自录员", mine, true, "", true},
      {"超级用户", others, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.id));
    main->UserName = c.user;
    messages->clear();
    auto w = list("业务草稿");
    // The scope changed after the list was built (a scoped list would not show the draft).
    if (QString(c.user) == "批发员") accountSetExec("UPDATE userinfo SET sell = '批发' WHERE name = '批发员'");
    // 批发员 started without a sales scope and so has the retail draft in the list. With the scope
    // now narrowed to 批发, opening has to test it again instead of relying on what was listed.
    select(*w, rowOf(*w, c.id));
    QString opened;
    if (c.remove) {
      // An answer is given just where the delete should go through. A refusal has to come before
      // the question, and the exact comparison of the messages below would show a question asked
      // too early.
      if (c.done) messages->answer({true});
      w->SpeedButton3Click();
      EXPECT_EQ(exists(c.id), !c.done);
    } else {
      if (c.done) expectEntry(&opened);
      w->SpeedButton2Click();
      EXPECT_EQ(opened.isEmpty(), !c.done);
    }
    QStringList shown = messages->texts();
    // The confirmation belongs to a successful delete, so it is taken out before the comparison
    // with the case's message.
    if (c.remove && c.done) shown.removeAll("单据删除后，将不可恢复，是否真的删除？");
    EXPECT_EQ(shown, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
  }
  main->UserName = "超级用户";
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(DocumentListTest, ADeletedRowMakesRoomWithoutAReload) {
  QList<qint64> made;
  for (int i = 0; i < 40; ++i) made << draft("进货单");
  auto w = list("业务草稿");
  // Row 5 is made[4], since row 0 is the heading and the list of ids starts at 0.
  select(*w, 5);
  messages->answer({true});
  w->SpeedButton3Click();
  EXPECT_EQ(messages->texts(), QStringList{"单据删除后，将不可恢复，是否真的删除？"});
  EXPECT_FALSE(exists(made[4]));
  widgets::StringGrid* g = w->StringGrid1;
  // The row count stays at 41 although 39 drafts remain: the rows below move up by one and the
  // last one goes blank.
  EXPECT_EQ(g->rowCount(), 41);
  for (int r = 5; r <= 39; ++r) {
    // Row r held made[r - 1] before, so row 5 now shows made[5], and so on to made[39] in row 39.
    // The row numbers are not moved along with the documents but stay 5 to 39.
    EXPECT_EQ(g->cell(0, r), QString::number(made[r])) << r;
    EXPECT_EQ(g->cell(1, r), QString::number(r)) << r;
  }
  EXPECT_TRUE(g->cell(0, 40).isEmpty());
  EXPECT_TRUE(g->cell(1, 40).isEmpty());
  // The cursor keeps its row and so stands on the draft that followed the deleted one.
  EXPECT_EQ(g->row(), 5);
  // Not read again: the list's rows lose the deleted draft as the grid does, the others in their order.
  ASSERT_EQ(w->List.rowCount(), 39);
  for (int r = 0; r < 39; ++r) EXPECT_EQ(w->List.text(r, "id"), g->cell(0, r + 1)) << r;

  // No: nothing happens. The only order, deleted: row 1 empties.
  const qint64 order = draft("进货订单");
  auto orders = list("未处理进货订单");
  select(*orders, 1);
  messages->clear();
  messages->answer({false});
  orders->SpeedButton18Click();
  EXPECT_TRUE(exists(order));
  messages->answer({true});
  orders->SpeedButton18Click();
  EXPECT_FALSE(exists(order));
  EXPECT_TRUE(orders->StringGrid1->cell(0, 1).isEmpty());
  EXPECT_TRUE(orders->StringGrid1->cell(1, 1).isEmpty());
}

TEST_F(DocumentListTest, ADraftPostedMeanwhileIsRefusedAndStaysListed) {
  const qint64 first = draft("进货单");
  const qint64 second = draft("进货单");
  auto w = list("业务草稿");
  // Another workstation posts the first draft after the list was built.
  accountSetExec("UPDATE maincheck SET ifcheck = 'true' WHERE id = ?", {first});
  select(*w, 1);
  // The user agrees, so the refusal comes from the delete itself. The row may leave the grid only
  // after the delete has succeeded, which is why both drafts are still listed.
  messages->answer({true});
  w->SpeedButton3Click();
  EXPECT_EQ(messages->texts(), QStringList({"单据删除后，将不可恢复，是否真的删除？", "操作失败。"}));
  EXPECT_TRUE(exists(first));
  EXPECT_EQ(ids(*w), QStringList({QString::number(first), QString::number(second)}));
}

TEST_F(DocumentListTest, TheServerRefusesADeleteWithoutTheRightOfTheStoredType) {
  addUser(80, "草稿员", {"进货单录入权限"});
  addUser(81, "订货员", {"进货订货收货权限", "销售订货发货权限"}, {}, "批发");
  addUser(82, "模板员", {"业务模板管理权限"});
  const QString noRight = "对不起，您没有此项操作的权限。";
  struct Case {
    const char* user;
    const char* type;
    QString outcome;  // the reply, or the refusal's message
  } cases[] = {
      {"草稿员", "进货单", "true"},
      {"草稿员", "零售单", noRight},
      {"草稿员", "进货订单", noRight},
      {"订货员", "进货订单", "true"},
      {"订货员", "销售订单", "true"},
      {"订货员", "零售订单", "对不起，您没有零售的权限。"},
      {"订货员", "零售单模板", noRight},
      {"模板员", "零售单模板", "true"},
      {"模板员", "进货单", noRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " " + c.type);
    const qint64 id = draft(c.type);
    // A connection of its own, logged in as the case's user, goes past the list window and its
    // checks, so the outcome is the server's alone.
    transport::ClientConnection other;
    other.connectTo("127.0.0.1", server->port());
    QCborMap login;
    login.insert(QStringLiteral("name"), QString::fromUtf8(c.user));
    login.insert(QStringLiteral("password"), QString());
    other.request("login", login);
    other.call("setparam", {QString::fromUtf8(c.user) + "|2024-03-05"});
    QString outcome;
    try {
      // The call carries the id but no document type, so the right to be tested has to come from
      // the type stored with the document. Reply and refusal end up in the same string, and the
      // document may be gone only after "true".
      outcome = other.call("writecheckinfo", {"", "删除", QString::number(id), "", "", "", ""}).value_or("");
    } catch (const transport::ServerError& e) {
      outcome = e.message();
    }
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(exists(id), c.outcome != "true");
  }
}

TEST_F(DocumentListTest, ListCommandsTestTheirRightsAndAskForTypeAndDates) {
  addUser(90, "零售员", {"销售订货发货权限"}, {}, "零售");
  // The dates are captured by value because the step runs after this lambda has returned. Picker 2
  // takes the first day and picker 3 the last.
  auto pickDates = [&](const QDate& a, const QDate& b) {
    script.then([a, b](QWidget* m) {
      auto* d = qobject_cast<TFdialog*>(m);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d->DialogKind, "日期录入");
      EXPECT_EQ(d->windowTitle(), "日期录入");
      d->findChild<client::DateButton*>("DateTimePicker2")->setDate(a);
      d->findChild<client::DateButton*>("DateTimePicker3")->setDate(b);
      clickOk(d);
    });
  };
  QString listed;
  auto expectList = [&] {
    script.then([&listed](QWidget* m) {
      auto* w = qobject_cast<TFcheckinfo*>(m);
      ASSERT_NE(w, nullptr) << m->windowTitle().toStdString();
      listed = QStringList{w->Mode, w->KindFilter, w->DateFrom, w->DateTo}.join("|");
      w->reject();
    });
  };
  // Picks a type by its row in the chooser's grid; the results below show row 1 to be 零售单 and row
  // 4 进货单.
  auto chooseType = [&](int row) {
    script.then([row](QWidget* m) {
      auto* c = qobject_cast<TFworkinfo*>(m);
      ASSERT_NE(c, nullptr);
      c->grid("StringGrid1")->setCurrent(0, row);
      c->grid("StringGrid1")->setFocus();
      c->SpeedButton1Click();
    });
  };
  // Every list command is enabled now.
  for (const char* control : {"N36", "N131", "N37", "N38", "N100", "N105", "N192", "N110", "N108", "N113", "N197"})
    EXPECT_TRUE(main->commandAvailable(control)) << control;

  expectList();
  main->PerformClick("N36");
  // Type and dates stay empty, since this command asks for neither.
  EXPECT_EQ(listed, "业务草稿|||");
  pickDates(QDate(2024, 3, 1), QDate(2024, 3, 4));
  expectList();
  main->PerformClick("N37");
  EXPECT_EQ(listed, "经营历程||2024-03-01|2024-03-04");
  // The steps are used up in the order queued, so they must follow the order of the windows: type,
  // dates, list.
  chooseType(1);
  pickDates(QDate(2024, 2, 1), QDate(2024, 2, 29));
  expectList();
  main->PerformClick("N38");
  EXPECT_EQ(listed, "经营历程|零售单|2024-02-01|2024-02-29");
  chooseType(4);
  expectList();
  main->PerformClick("N131");
  EXPECT_EQ(listed, "业务草稿|进货单||");
  pickDates(QDate(2024, 1, 1), QDate(2024, 3, 5));
  expectList();
  main->PerformClick("N113");
  EXPECT_EQ(listed, "已处理销售订单||2024-01-01|2024-03-05");
  EXPECT_TRUE(script.done());

  // A cancelled chooser asks for no dates; a cancelled date dialog opens nothing.
  listed.clear();
  // One step is queued and the chooser uses it up. Had the date dialog still come, it would have
  // met no step and counted as a stray.
  script.then([](QWidget* m) { cancel(m); });
  main->PerformClick("N38");
  script.then([](QWidget* m) { cancel(m); });
  main->PerformClick("N108");
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(listed.isEmpty());
  EXPECT_EQ(script.strays(), 0);

  // Rights and the sales scope.
  main->UserName = "零售员";
  messages->clear();
  // 零售员 holds just the sales order right and a retail scope. The first and third commands fail on
  // the right; the second passes that test and fails on the scope, hence its different message.
  main->PerformClick("N37");
  main->PerformClick("N110");
  main->PerformClick("N100");
  EXPECT_EQ(messages->texts(), QStringList({"对不起，您没有此项操作的权限。", "对不起，您没有批发的权限。", "对不起，您没有此项操作的权限。"}));
  expectList();
  main->PerformClick("N192");
  EXPECT_EQ(listed, "未处理零售订单|||");
  main->UserName = "超级用户";
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);
}

TEST_F(DocumentListTest, TheOrderForNegativeStockOpensForEditingOrSaysThereIsNone) {
  // Any goods below zero in any store would go into the order, so the demo's own negative stock is
  // cleared first.
  accountSetExec("UPDATE storegoods SET kcnumber = 0 WHERE kcnumber < 0");
  messages->clear();
  main->PerformClick("N197");
  EXPECT_EQ(messages->texts(), QStringList{"对不起，没有负库存的商品。"});
  EXPECT_EQ(text("SELECT COUNT(*) FROM maincheck WHERE djtype = '进货订单'"), "0");

  // A stock of -3 has to give an order line of 3, just enough to bring the stock back to 0.
  accountSetExec("UPDATE storegoods SET kcnumber = -3 WHERE storeid = ? AND goodsid = ?", {from, goods[0].id});
  QString opened;
  expectEntry(&opened);
  main->PerformClick("N197");
  EXPECT_TRUE(script.done());
  // The command stores the order before it opens the window, so the order is there although
  // expectEntry() closes the window unsaved. As SetUp removed the other documents, it is the only
  // one of its type.
  const QString id = text("SELECT id FROM maincheck WHERE djtype = '进货订单'");
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(opened, "进货订单录入|修改|" + id);
  EXPECT_EQ(real("SELECT number FROM detailcheck WHERE checkid = ?", {id}), 3);
}

}  // namespace
