// The document lists' sorting, the executed orders' query and the list printing on the demo shop:
// the stored ordering, the reversed documents left out, the narrowed order list, and the list as
// the print window and the PDF receive it.
#include "client/tests/goodsdocumentsfixture.h"

#include "client/dialogs/tfdialog.h"
#include "client/documents/printdocument.h"
#include "client/documents/tfcheckinfo.h"
#include "documentlistwindow.h"
#include "client/printing/layout.h"
#include "client/printing/tfprintset.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

namespace {

using goodsdocs::GoodsDocumentsTest;

// Fixture for sorting, querying and printing lists. Documents are heads without lines, which is
// enough for a list. The chosen order is read back from the workstation's readset.db, apart from
// the books, and dialogs are answered by steps queued beforehand.
class ListToolsTest : public GoodsDocumentsTest {
 protected:
  // Stands in for the customer when add() is called with 0.
  qint64 customerId = 0;
  // Lines and heads are emptied after the base setup, so the lists hold the test's own documents
  // and can be compared id by id.
  void SetUp() override {
    GoodsDocumentsTest::SetUp();
    customerId = supplier[0].toLongLong();
    db::Transaction t(*books);
    books->exec("DELETE FROM detailcheck");
    books->exec("DELETE FROM maincheck");
    t.commit();
  }

  // Writes one head and returns its id. A missing number becomes N followed by the id, and
  // customer 0 becomes the fixture's supplier. The reversed flag comes before the number, so a
  // caller giving a number has to give the flag too.
  qint64 add(const QString& type, const QString& ifcheck, const QString& rq, qint64 customer = 0, const QString& rollback = "false",
             const QString& number = {}) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "maincheck");
    // The money is fixed at 10 with nothing paid; these documents are listed and printed but not
    // posted.
    books->exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, runner, customerid, agentid, chstoreid, "
                "jhstoreid, cjmoney, sfmoney, zy) VALUES (?, ?, ?, ?, ?, ?, '超级用户', ?, 0, ?, 0, 10, 0, '')",
                {id, type, number.isEmpty() ? QString("N%1").arg(id) : number, rq, ifcheck, rollback, customer ? customer : customerId,
                 from});
    t.commit();
    return id;
  }
  // The name is bound as a parameter, so a quote or percent sign in it reaches the table as
  // written.
  qint64 addCustomer(const QString& name) {
    db::Transaction t(*books);
    const qint64 id = common::NextId(*books, "customer");
    books->exec("INSERT INTO customer (id, number, name, class) VALUES (?, ?, ?, '/客户')", {id, QString("K%1").arg(id), name});
    t.commit();
    return id;
  }

  std::unique_ptr<TFcheckinfo> list(const QString& mode) { return testsupport::openMarchList(main.get(), mode); }
  static QStringList ids(TFcheckinfo& w) { return testsupport::listedIds(w); }
  static QStringList idsOf(std::initializer_list<qint64> list) {
    QStringList out;
    for (qint64 id : list) out << QString::number(id);
    return out;
  }
  // Opens the workstation's file anew for the one query, read-only, so the answer is what the
  // window has really stored and not something it still keeps in memory.
  QString readset(const QString& sql, const QVariantList& params) {
    db::Connection local(QDir(dataDir).filePath("readset.db"), db::OpenMode::ReadOnly);
    return db::valueText(local.scalar(sql, params));
  }
  // The writable connection lasts for this one statement and is closed on return, before a list
  // reads the file.
  void readsetExec(const QString& sql, const QVariantList& params = {}) {
    db::Connection local(QDir(dataDir).filePath("readset.db"));
    local.exec(sql, params);
  }
  // A list definition keeps its ORDER BY clause in its row named 排序; definition is the name of
  // that list's query.
  QString ordering(const QString& definition) {
    return readset("SELECT qstring FROM readset WHERE rname = ? AND setname = '排序'", {definition});
  }
  // The sort dialog answered with the radio button and check box given; cancelled without a button.
  void answerSort(const QString& kind, const QString& radio, bool tick = false) {
    // The arguments are captured by value, because the step runs later, when the dialog opens
    // during the click.
    script.then([kind, radio, tick](QWidget* m) {
      auto* d = qobject_cast<TFdialog*>(m);
      ASSERT_NE(d, nullptr);
      // Drafts and history use different sort dialogs, so the kind is checked before a button is
      // looked up in it.
      ASSERT_EQ(d->DialogKind, kind);
      if (radio.isEmpty()) return cancel(d);
      d->findChild<QRadioButton*>(radio)->setChecked(true);
      // The box is ticked on request and otherwise left as the dialog shows it; the history test
      // relies on the dialog opening with it clear.
      if (tick) d->findChild<QCheckBox*>("checkbox1")->setChecked(true);
      clickOk(d);
    });
  }
  // Fills in both fields of the order query, so an empty argument means no condition on that
  // field.
  void answerQuery(const QString& number, const QString& name) {
    script.then([number, name](QWidget* m) {
      auto* d = qobject_cast<TFdialog*>(m);
      ASSERT_NE(d, nullptr);
      ASSERT_EQ(d->DialogKind, "订单查询");
      d->findChild<QLineEdit*>("edit1")->setText(number);
      d->findChild<QLineEdit*>("edit2")->setText(name);
      clickOk(d);
    });
  }
};

// The three drafts are dated the 9th, 2nd and 5th and numbered C, B and A, so sorting by id, date
// and number gives three different orders. The clause stored on the workstation and the list shown
// are checked after each choice.
TEST_F(ListToolsTest, DraftSortingIsStoredAndOrdersEveryLaterDraftList) {
  const qint64 late = add("零售单", "false", "2024-03-09", 0, "false", "C");
  const qint64 early = add("批发单", "false", "2024-03-02", 0, "false", "B");
  const qint64 middle = add("零售单", "false", "2024-03-05", 0, "false", "A");
  auto w = list("业务草稿");
  // Before a choice is made the ids decide, which is the order of insertion.
  ASSERT_EQ(ids(*w), idsOf({late, early, middle}));
  ASSERT_TRUE(w->button("SpeedButton30")->isEnabled());

  // Cancelled: nothing changes.
  answerSort("草稿排序", {});
  w->button("SpeedButton30")->click();
  // The dialog was cancelled, so the clause the workstation started with is still there.
  EXPECT_EQ(ordering("业务草稿查询"), "order by maincheck.id");
  struct Case {
    const char* radio;
    const char* clause;
    QStringList order;
  } cases[] = {
      {"r2", "order by maincheck.rq", idsOf({early, middle, late})},
      {"r3", "order by maincheck.number", idsOf({middle, early, late})},
      {"r1", "order by maincheck.id", idsOf({late, early, middle})},
      {"r2", "order by maincheck.rq", idsOf({early, middle, late})},
  };
  // Date comes up twice: the last case returns to it after number and id, so the reopened list
  // below can be told from one in plain id order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    answerSort("草稿排序", c.radio);
    w->button("SpeedButton30")->click();
    EXPECT_EQ(ordering("业务草稿查询"), c.clause);
    EXPECT_EQ(ids(*w), c.order);
  }
  EXPECT_TRUE(script.done());
  // A later drafts list on this workstation keeps the chosen order; the history's own is untouched.
  w.reset();
  // A new window reads the stored clause: the 2nd, the 5th, then the 9th.
  EXPECT_EQ(ids(*list("业务草稿")), idsOf({early, middle, late}));
  // The history has a definition of its own, so sorting the drafts must not change its clause.
  EXPECT_EQ(ordering("经营历程查询"), "order by maincheck.id");
}

// Sorting changes an existing row and does not add one. With the row gone, the dialog can be
// answered but the list keeps its order.
TEST_F(ListToolsTest, ADefinitionWithoutASortRowGetsNone) {
  // Removed before the list opens, so the window works without a sort clause from the start.
  readsetExec("DELETE FROM readset WHERE rname = '业务草稿查询' AND setname = '排序'");
  const qint64 a = add("零售单", "false", "2024-03-09");
  const qint64 b = add("零售单", "false", "2024-03-02");
  auto w = list("业务草稿");
  const QStringList before = ids(*w);
  EXPECT_EQ(before.size(), 2);
  answerSort("草稿排序", "r2");
  w->button("SpeedButton30")->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(readset("SELECT count(*) FROM readset WHERE rname = '业务草稿查询' AND setname = '排序'", {}), "0");
  // Sorting by date would have put the second draft first, so an unchanged order shows that the
  // choice had no effect.
  EXPECT_EQ(ids(*w), before);
  EXPECT_TRUE(ids(*w).contains(QString::number(a)) && ids(*w).contains(QString::number(b)));
}

// The tick box hides reversed documents for the current window until the next sort without it. The
// sort clause is stored, the tick is not.
TEST_F(ListToolsTest, HistorySortingLeavesReversedDocumentsOutUntilSortedAgain) {
  const qint64 kept = add("进货单", "true", "2024-03-06", 0, "false", "Z");
  const qint64 reversed = add("进货单", "true", "2024-03-04", 0, "true", "Y");
  const qint64 older = add("进货单", "true", "2024-03-03", 0, "false", "X");
  const qint64 byOrder = add("批发单", "true", "2024-03-05", 0, "false", "W");
  // Gives kept D1, older D3 and byOrder D2; the reversed one falls to ELSE and gets D0. Sorting by
  // ddbh therefore differs from sorting by id or date.
  books->exec("UPDATE maincheck SET ddbh = CASE id WHEN ? THEN 'D1' WHEN ? THEN 'D3' WHEN ? THEN 'D2' ELSE 'D0' END",
              {kept, older, byOrder});
  auto w = list("经营历程");
  EXPECT_EQ(ids(*w), idsOf({kept, reversed, older, byOrder}));

  // Sorted by date with the box ticked: the 3rd, the 5th and the 6th remain, and the reversed
  // document of the 4th is left out.
  answerSort("单据排序", "r2", true);
  w->button("SpeedButton29")->click();
  EXPECT_FALSE(w->ShowReversed);
  EXPECT_EQ(ordering("经营历程查询"), "order by maincheck.rq");
  EXPECT_EQ(ids(*w), idsOf({older, byOrder, kept}));

  // Sorted again without the tick, so the reversed document returns, and with D0 it comes first:
  // D0, D1, D2, D3.
  answerSort("单据排序", "r4");
  w->button("SpeedButton29")->click();
  EXPECT_TRUE(w->ShowReversed);
  EXPECT_EQ(ordering("经营历程查询"), "order by maincheck.ddbh");
  EXPECT_EQ(ids(*w), idsOf({reversed, kept, byOrder, older}));
  // The reversed one is red again.
  EXPECT_EQ(w->StringGrid1->rowTextColor(1), QColor(Qt::red));
  picture(w.get(), "history-sorted.png");
  EXPECT_TRUE(script.done());
  // The box is not stored: a new history window lists reversed documents.
  answerSort("单据排序", "r1", true);
  // By id with the box ticked: the order of insertion, less the reversed document.
  w->button("SpeedButton29")->click();
  EXPECT_EQ(ids(*w), idsOf({kept, older, byOrder}));
  w.reset();
  auto again = list("经营历程");
  EXPECT_TRUE(again->ShowReversed);
  // Four documents again in the new window, although the last sort in the old one had left one
  // out.
  EXPECT_EQ(ids(*again).size(), 4);
}

// Queries the executed sales orders repeatedly in one window. Each query must start from the full
// range and not from the previous result, and the grid's size and the user's column width have to
// survive.
TEST_F(ListToolsTest, OrderQueryNarrowsTheExecutedOrdersFromTheBaseEachTime) {
  // The names carry a quote and a percent sign, the two characters that could disturb a LIKE
  // condition written into SQL.
  const qint64 neil = addCustomer("O'Neil视光");
  const qint64 wang = addCustomer("王府井50%折扣店");
  const qint64 li = addCustomer("李记眼镜");
  QList<qint64> neilOrders;
  // The dates run from the 10th to the 18th and start over: order 0 and order 9 both fall on the
  // 10th.
  for (int i = 0; i < 20; ++i) neilOrders << add("销售订单", "true", QString("2024-03-%1").arg(10 + i % 9), neil);
  const qint64 wangOrder = add("零售订单", "true", "2024-03-08", wang, "false", "XS-77");
  const qint64 liOrder = add("销售订单", "true", "2024-03-01", li, "false", "XS-78");
  add("销售订单", "true", "2024-04-02", li);   // outside the range
  add("销售订单", "false", "2024-03-03", li);  // not executed
  auto w = list("已处理销售订单");
  ASSERT_TRUE(w->button("SpeedButton33")->isEnabled());
  // 20 + 1 + 1. The April order lies outside the range and the open one is not executed.
  ASSERT_EQ(ids(*w).size(), 22);
  // The row count of the full list is the size to which the later, shorter results are compared.
  const int rows = w->StringGrid1->rowCount();
  const int width = w->StringGrid1->colWidth(3);
  w->StringGrid1->setColWidth(3, width + 40);  // the user widened a column
  // Read after the widening, so it contains the 40 added by the user.
  const int total = w->ColumnWidthTotal;
  const int nameCol = w->StringGrid1->columnHeaded("客商全名");

  QStringList neilIds;
  for (qint64 id : neilOrders) neilIds << QString::number(id);
  // The full list, which a query for "%" must bring back after narrower ones.
  const QStringList all = ids(*w);
  struct Case {
    const char* number;
    const char* name;
    QStringList expected;
  } cases[] = {
      {"", "李记", idsOf({liOrder})},
      {"", "王府井", idsOf({wangOrder})},  // the first query's condition is gone
      {"XS-7", "", idsOf({liOrder, wangOrder})},  // ordered by date
      {"XS-7", "李", idsOf({liOrder})},
      {"", "O'Neil", neilIds},  // the quote stays inside the literal
      {"", "50%", idsOf({wangOrder})},
      {"", "%", all},  // "%" is a wildcard: everything of the range
      {"", "没有这个客户", {}},
  };
  // The cases build on one another in the same window: 王府井 directly after 李记 finds its order only
  // if the first condition has been dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.number) + "|" + c.name);
    answerQuery(c.number, c.name);
    w->button("SpeedButton33")->click();
    EXPECT_EQ(ids(*w).size(), c.expected.size());
    // Compared as sorted copies. The dates repeat after nine orders, so the date order shown
    // differs from the order in which the ids were created.
    QStringList listed = ids(*w), expected = c.expected;
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
    // Rows numbered from 1 with the customer's name; every row after them empty; nothing shrinks.
    for (int r = 1; r < w->StringGrid1->rowCount(); ++r)
      for (int col = 0; col < w->StringGrid1->colCount(); ++col)
        if (r > c.expected.size()) { ASSERT_TRUE(w->StringGrid1->cell(col, r).isEmpty()) << r << "," << col; }
    // Column 1 carries the row number, which starts again at 1 for each result.
    if (!c.expected.isEmpty()) { EXPECT_EQ(w->StringGrid1->cell(1, 1), "1"); }
    // A result of one order still leaves the grid at its full height, with the surplus rows blank.
    EXPECT_EQ(w->StringGrid1->rowCount(), rows);
    EXPECT_EQ(w->StringGrid1->colWidth(3), width + 40);
    EXPECT_EQ(w->ColumnWidthTotal, total);
  }
  EXPECT_TRUE(script.done());
  // The date-ordered first rows of a match: 李记 before the later 王府井 order.
  answerQuery("XS-7", "");
  w->button("SpeedButton33")->click();
  // Here the sequence counts: the order of the 1st comes before that of the 8th, although its id
  // is the higher one.
  EXPECT_EQ(ids(*w), idsOf({liOrder, wangOrder}));
  EXPECT_EQ(w->StringGrid1->cell(nameCol, 2), "王府井50%折扣店");
  picture(w.get(), "executed-orders-queried.png");
  // Cancelled: the list stays.
  script.then([](QWidget* m) { cancel(m); });
  // Cancelling must not run the query again with empty fields, which would bring back the whole
  // range.
  w->button("SpeedButton33")->click();
  EXPECT_EQ(ids(*w), idsOf({liOrder, wangOrder}));
}

// What one press of a list's 打印(&P) handed to the print window, and the PDF it printed.
struct Printed {
  // Stays false when another window, or none, answered the press; tests stop on it before reading
  // the rest.
  bool shown = false;
  QString layoutName, dataTable;
  // Copied while the print window is open, because the print table is dropped with that window.
  printing::DataSet data;
  QStringList table, tail;  // the layout's parts as the print window received them
  // Empty when no PDF was written or when pdftotext is not installed, so checks of the text are
  // made only if there is some.
  QString text;
};

// Adds printing to the list fixture. print() presses a list's button, copies what the print window
// was given, prints to PDF and closes it; the helpers below prepare and read the stored layouts.
class ListPrintTest : public ListToolsTest {
 protected:
  // The print store is shared through the printing namespace and not owned by this object, so it
  // is detached before the base fixture clears away its data.
  void TearDown() override {
    printing::setStore(nullptr);
    ListToolsTest::TearDown();
  }
  // The queued step writes into out by reference, so the click has to handle the print window
  // before this method returns. That is why script.done() is checked right after it.
  Printed print(TFcheckinfo& w, const QString& buttonName) {
    Printed out;
    // A file left by an earlier print would pass for the result of this one; removed first, its
    // presence later proves a fresh print.
    QFile::remove(pdf);
    script.then([this, &out](QWidget* m) {
      auto* p = qobject_cast<TFprintset*>(m);
      ASSERT_NE(p, nullptr) << m->windowTitle().toStdString();
      out.shown = true;
      out.layoutName = p->LayoutName;
      out.dataTable = p->DataTable;
      out.data = printing::readTable(printing::store().tables(), p->DataTable);
      out.table = part(p->LayoutName, printing::kTable);
      out.tail = part(p->LayoutName, printing::kTail);
      // Prints from inside the window, and the close afterwards lets the click at the list's
      // button finish.
      p->SpeedButton11Click();
      p->close();
    });
    w.button(buttonName)->click();
    EXPECT_EQ(script.strays(), 0);
    EXPECT_TRUE(script.done()) << "the print window did not open";
    if (out.shown) {
      // The print table goes with the print window.
      EXPECT_FALSE(printing::store().tables().hasTable(printing::kDataTable));
      if (QFile::exists(pdf) && !QStandardPaths::findExecutable("pdftotext").isEmpty()) {
        QProcess p;
        // -layout keeps the columns at their places, so a test can compare positions within a
        // line; the final dash sends the text to standard output.
        p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
        p.waitForFinished(60000);
        out.text = QString::fromUtf8(p.readAllStandardOutput());
      }
    }
    return out;
  }
  // The store is set up on demand, so this may be called before a list or print window has been
  // opened.
  db::Connection& layouts() {
    documents::ensurePrintStore();
    return printing::store().layouts();
  }
  // The rows of a part as "cfname/efname/ord/ifp/width", in stored order.
  QStringList part(const QString& layout, const QString& setname) {
    documents::ensurePrintStore();
    QStringList out;
    // rowid gives the order of storing, not of ord. A column without a width ends in a bare slash,
    // as in "true/".
    for (const db::Row& r : layouts().query("SELECT cfname, efname, ord, ifp, width FROM printset WHERE pname = ? AND setname = ? ORDER BY rowid",
                                            {layout, setname}))
      out << QStringList{r.text("cfname"), r.text("efname"), r.text("ord"), r.text("ifp"), r.text("width")}.join('/');
    return out;
  }
  // The user narrows the data columns in the print window: twelve of them do not fit at the width
  // a column without one prints at.
  void narrow(const QString& layout) {
    // The row number keeps its width of 10. With the other twelve at 20 the table comes to 250.
    layouts().exec("UPDATE printset SET width = 20 WHERE pname = ? AND setname = '表格' AND cfname <> '行号'", {layout});
  }
  // A layout as it was before its columns shipped: the first print creates them.
  void withoutShippedColumns(const QString& layout) {
    documents::ensurePrintStore();
    // Just the table part goes; top items and footer of the layout stay.
    layouts().exec("DELETE FROM printset WHERE pname = ? AND setname = '表格'", {layout});
  }
  bool refusedForWidth() {
    // Counts exactly one refusal. After a second one without clearing the messages this would be
    // false.
    return messages->texts().filter("表格的宽度已经超过打印纸的可打印宽度").size() == 1;
  }
  // Reads the headings by the grid's logical index, so a column dragged elsewhere keeps its place
  // in this list.
  static QStringList headings(TFcheckinfo& w) {
    QStringList out;
    for (int c = w.StringGrid1->fixedCols(); c < w.StringGrid1->colCount(); ++c) out << w.StringGrid1->cell(c, 0);
    return out;
  }
};

// Starts from a layout without columns and lets the print create them: row number first, then the
// twelve grid columns, then a footer of three items. That width is refused, and the print succeeds
// once the columns are narrowed.
TEST_F(ListPrintTest, TheFirstPrintCreatesTheColumnsInGridOrderAndTheFooter) {
  const qint64 a = add("零售单", "false", "2024-03-02", 0, "false", "LS-001");
  add("批发单", "false", "2024-03-03", 0, "false", "PF-002");
  books->exec("UPDATE maincheck SET zy = ? WHERE id = ?", {QString(60, QChar(0x955C)), a});  // a text longer than 50
  documents::ensurePrintStore();
  withoutShippedColumns("业务草稿打印");
  ASSERT_TRUE(part("业务草稿打印", printing::kTable).isEmpty());
  // A top item with old content. Printing the drafts must clear that content, which is checked
  // after the print.
  layouts().exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, content, ifp, width) VALUES "
                 "('业务草稿打印', '上部', 1, '门店', '名+值', '旧的内容', 'true', 60)");
  auto w = list("业务草稿");
  ASSERT_TRUE(w->button("SpeedButton5")->isEnabled());
  const Printed p = print(*w, "SpeedButton5");
  ASSERT_TRUE(p.shown);
  EXPECT_EQ(p.layoutName, "业务草稿打印");
  EXPECT_EQ(p.dataTable, printing::kDataTable);

  QStringList expected{"行号/AB1/1/true/10"};
  const QStringList columns = headings(*w);
  ASSERT_EQ(columns.size(), 12);
  // The row number takes AB1, so the first heading gets AB2 and the twelfth AB13. The width is
  // left open.
  for (int i = 0; i < columns.size(); ++i) expected << QString("%1/AB%2/%2/true/").arg(columns[i]).arg(i + 2);
  EXPECT_EQ(p.table, expected);
  EXPECT_EQ(p.tail,
            QStringList({"操作员//1/true/50", "打印日期//2/true/70", "页号//3/true/30"}));
  EXPECT_EQ(db::valueText(layouts().scalar("SELECT content FROM printset WHERE pname = '业务草稿打印' AND cfname = '门店'")), "");

  // One record per list row, the grid's texts whole, the hidden id never.
  ASSERT_EQ(p.data.columns.size(), 13);
  // One record for each draft; the 13 columns are the row number and the twelve headings.
  ASSERT_EQ(p.data.rows.size(), 2u);
  EXPECT_EQ(p.data.rows[0].mid(0, 4), QStringList({"1", "零售单", "LS-001", "2024-03-02"}));
  // Position 12 is the last column, the summary. It must arrive with its 60 characters uncut.
  EXPECT_EQ(p.data.rows[0].value(12), QString(60, QChar(0x955C)));
  // Twelve data columns at the width of a column without one are wider than the paper: the print
  // window says so and the user narrows them.
  EXPECT_FALSE(QFile::exists(pdf));
  EXPECT_TRUE(refusedForWidth()) << messages->texts().join('|').toStdString();
  narrow("业务草稿打印");
  // The second print finds the columns already stored, so it uses the widths set in between.
  const Printed again = print(*w, "SpeedButton5");
  ASSERT_TRUE(QFile::exists(pdf)) << messages->texts().join('|').toStdString();
  if (!again.text.isEmpty()) {
    for (const char* t : {"业务草稿", "单据名称", "单据编号", "零售单", "批发单", "操作员：超级用户", "打印日期", "页号"})
      EXPECT_TRUE(again.text.contains(QString::fromUtf8(t))) << t << "\n" << again.text.toStdString(); }
}

// Drags the type column to the end and checks that the layout, the data and the printed page
// follow what the user sees.
TEST_F(ListPrintTest, AMovedColumnPrintsWhereTheUserPutIt) {
  add("零售单", "false", "2024-03-02", 0, "false", "LS-001");
  withoutShippedColumns("业务草稿打印");
  auto w = list("业务草稿");
  QHeaderView* h = w->StringGrid1->horizontalHeader();
  const int typeCol = w->StringGrid1->columnHeaded("单据名称");
  // moveSection changes the place on screen while the logical index stays, so the print has to go
  // by the visual order.
  h->moveSection(h->visualIndex(typeCol), w->StringGrid1->colCount() - 1);
  const Printed p = print(*w, "SpeedButton5");
  ASSERT_TRUE(p.shown);
  const QStringList& table = p.table;
  ASSERT_EQ(table.size(), 13);
  // With the type column gone from the front, the number moves up from AB3 to AB2 and the type
  // becomes AB13.
  EXPECT_EQ(table.value(1), "单据编号/AB2/2/true/");
  EXPECT_EQ(table.value(12), "单据名称/AB13/13/true/");
  EXPECT_EQ(p.data.rows.at(0).value(1), "LS-001");
  EXPECT_EQ(p.data.rows.at(0).value(12), "零售单");
  narrow("业务草稿打印");
  const Printed narrowed = print(*w, "SpeedButton5");
  if (!narrowed.text.isEmpty()) {
    // The first line naming 单据编号 is the table's heading line; value(0) is empty if there is none.
    const QString header = narrowed.text.split('\n').filter("单据编号").value(0);
    // The summary was the last column before the move, so the type must now stand to the right of
    // it.
    EXPECT_GT(header.indexOf("单据名称"), header.indexOf("摘要")) << narrowed.text.toStdString();
  }
}

// Prints once to create the columns, then changes the layout and the list's definition, and prints
// again. Stored columns are kept and switched off when the list no longer has them, and a switch
// set by the user is not turned back.
TEST_F(ListPrintTest, VanishedColumnsAreSwitchedOffAndTheUsersSwitchesKept) {
  add("零售单", "false", "2024-03-02");
  withoutShippedColumns("业务草稿打印");
  {
    // The block closes this window before the definition is changed; the second list then opens
    // with the new one.
    auto w = list("业务草稿");
    ASSERT_TRUE(print(*w, "SpeedButton5").shown);
  }
  // The user switched 经手人 off and someone else's name is in the footer; the definition no longer
  // selects 操作员.
  layouts().exec("UPDATE printset SET ifp = 'false' WHERE pname = '业务草稿打印' AND cfname = '经手人'");
  layouts().exec("UPDATE printset SET content = '别人', ptype = '名' WHERE pname = '业务草稿打印' AND cfname = '操作员' AND setname = '表尾'");
  // ifr decides whether the query selects the column, so the next list comes without 操作员.
  readsetExec("UPDATE readset SET ifr = 'false' WHERE rname = '业务草稿查询' AND setname = '查询结果' AND cfname = '操作员'");
  auto w = list("业务草稿");
  const Printed p = print(*w, "SpeedButton5");
  ASSERT_TRUE(p.shown);
  const QStringList& table = p.table;
  EXPECT_EQ(table.size(), 13);  // no row deleted, none added
  // The vanished column keeps its old AB11, switched off. 录单时间 moves up from AB12 and now uses
  // AB11, so two rows share the name but just one is printed.
  EXPECT_GE(table.indexOf(QRegularExpression("^操作员/AB11/\\d+/false/.*")), 0) << table.join(' ').toStdString();
  EXPECT_GE(table.indexOf(QRegularExpression("^经手人/AB6/\\d+/false/.*")), 0) << table.join(' ').toStdString();
  EXPECT_GE(table.indexOf(QRegularExpression("^录单时间/AB11/\\d+/true/.*")), 0) << table.join(' ').toStdString();
  // The row number and eleven remaining list columns. 经手人 is switched off for printing but still
  // has its data.
  EXPECT_EQ(p.data.columns.size(), 12);
  // The footer names whoever printed.
  const db::Row op = *layouts().queryOne("SELECT content, ptype FROM printset WHERE pname = '业务草稿打印' AND setname = '表尾' AND cfname = '操作员'");
  // The name and the print type changed above are both put back at each print.
  EXPECT_EQ(op.text("content"), "超级用户");
  EXPECT_EQ(op.text("ptype"), "名+值");
  // The footer items are updated in place, so a second print does not double them.
  EXPECT_EQ(part("业务草稿打印", printing::kTail).size(), 3);
}

// With no document listed the button opens no print window and leaves the stored layout as it was.
TEST_F(ListPrintTest, AnEmptyListPrintsNothing) {
  const QStringList shipped = part("业务草稿打印", printing::kTable);
  auto w = list("业务草稿");
  w->button("SpeedButton5")->click();
  // Gives a window that might open after the click the time to appear, before the strays are
  // counted.
  QTest::qWait(30);
  EXPECT_EQ(script.strays(), 0);
  EXPECT_EQ(part("业务草稿打印", printing::kTable), shipped);
  EXPECT_TRUE(part("业务草稿打印", printing::kTail).isEmpty());
}

// Runs the print button of six list modes, each with a document of its own. The sales and retail
// order lists share one layout, and the reversed flag of the history must not reach the paper.
TEST_F(ListPrintTest, EachListPrintsUnderItsLayoutAndTheHistoryWithoutTheReversedFlag) {
  add("进货单", "true", "2024-03-04", 0, "false", "JH-001");
  // A reversed purchase: the history prints it like the others, and its row is the one searched
  // for below.
  add("进货单", "true", "2024-03-05", 0, "true", "JH-002");
  add("进货订单", "false", "2024-03-05", 0, "false", "JD-001");
  add("销售订单", "false", "2024-03-05", 0, "false", "XD-001");
  add("零售订单", "false", "2024-03-05", 0, "false", "LD-001");
  add("进货订单", "true", "2024-03-06", 0, "false", "JD-002");
  add("销售订单", "true", "2024-03-06", 0, "false", "XD-002");
  // A top item with content set by the user. Unlike in the draft list, printing the orders has to
  // leave it alone.
  layouts().exec("INSERT INTO printset (pname, setname, ord, cfname, ptype, content, ifp, width) VALUES "
                 "('未执行进货订单打印', '上部', 1, '门店', '名+值', '总店', 'true', 60)");
  struct Case {
    const char* mode;
    const char* button;
    const char* layout;
    const char* number;
  } cases[] = {
      {"经营历程", "SpeedButton9", "经营历程打印", "JH-002"},
      {"未处理进货订单", "SpeedButton20", "未执行进货订单打印", "JD-001"},
      {"未处理销售订单", "SpeedButton21", "未执行销售订单打印", "XD-001"},
      {"未处理零售订单", "SpeedButton21", "未执行销售订单打印", "LD-001"},
      {"已处理进货订单", "SpeedButton31", "已执行进货订单打印", "JD-002"},
      {"已处理销售订单", "SpeedButton31", "已执行销售订单打印", "XD-002"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto w = list(c.mode);
    messages->clear();
    Printed p = print(*w, c.button);
    ASSERT_TRUE(p.shown);
    // The history's twelve columns ship with widths that fit the paper: no refusal on the first print.
    if (QString(c.mode) == "经营历程") { EXPECT_FALSE(refusedForWidth()) << messages->texts().join('|').toStdString(); }
    EXPECT_EQ(p.layoutName, c.layout);
    // One more than the visible headings, for the row number. A hidden column that slipped in
    // would break the count.
    EXPECT_EQ(p.data.columns.size(), headings(*w).size() + 1);
    EXPECT_EQ(p.table.value(0), "行号/AB1/1/true/10");
    bool found = false;
    for (const QStringList& row : p.data.rows) {
      found = found || row.contains(c.number);
      // The reversed flag is stored as the text true or false, so a cell with exactly that text
      // would be the flag printed as data.
      EXPECT_FALSE(row.contains("true") || row.contains("false")) << row.join('|').toStdString();
    }
    EXPECT_TRUE(found);
    // Every list prints; the number columns are in the print table above.
    EXPECT_TRUE(QFile::exists(pdf)) << messages->texts().join('|').toStdString();
    if (!p.text.isEmpty()) { EXPECT_TRUE(p.text.contains(c.layout ? QString(c.layout).remove("打印") : QString())) << p.text.toStdString(); }
    // The documents were added without a customer and so belong to the fixture's supplier, whose
    // name has to appear on the page.
    if (!p.text.isEmpty()) { EXPECT_TRUE(p.text.contains(supplier[1])) << p.text.toStdString(); }
    // Keeps the PDFs when a picture directory is set. QFile::copy does not overwrite, so for the
    // layout used twice the first file stays.
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty())
      QFile::copy(pdf, QDir(dir).filePath(QString(c.layout) + ".pdf"));
  }
  // The order lists keep their top items.
  EXPECT_EQ(db::valueText(layouts().scalar("SELECT content FROM printset WHERE pname = '未执行进货订单打印' AND cfname = '门店'")), "总店");
}

}  // namespace
