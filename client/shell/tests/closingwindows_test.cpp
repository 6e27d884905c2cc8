// The month-end, year-end, rebuild and clean-up windows and their commands, walked by clicks against
// the demo shop on a real server; what the books show afterwards is read from the account set.
#include "client/tests/demoshopfixture.h"

#include "client/session/failures.h"
#include "client/shell/closingwindows.h"
#include "client/commands/commandtable.h"
#include "client/shell/navigator.h"
#include "common/settings.h"
#include "server/admin/closing.h"
#include "server/posting/methods.h"
#include "server/registry/registry.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <atomic>

namespace {

using client::MaintenanceWindow;

// The window's own text when fyj or njc replies "false"; a "false" from khclear shows no such
// message, as the clean-up test checks.
const QString kFailed = "操作失败。";
// The year-end window's two questions.
const QString kYearQuestion1 = "年结存将把现在的结存值作为新一年的期初值，并清除本年的所有业务单据，是否真的进行年结存？";
const QString kYearQuestion2 = "请再次确认，是否真的进行年结存？";
const QString kMonthQuestion = "月结存后，新增加的单据将作为下一个月的单据。是否真的进行月结存？";
const QString kUndoQuestion = "反月结将取消上次所做的月结存，建议反月结前先做个数据备份，是否真的进行反月结？";

// The calls a method received, with their arguments, while the real body still runs.
struct CallLog {
  // The count is atomic but the argument list is not, so args may be read or cleared only while no
  // call is running. The tests do so before a click or after it has returned.
  std::atomic<int> count{0};
  QStringList args;
};
// Logs live for the whole process, one per method, created on first use. Inserting into a std::map
// leaves references to its other entries valid, which the wrappers made by countCalls rely on.
CallLog& logOf(const QString& method) {
  static std::map<QString, CallLog> logs;
  return logs[method];
}
// Replaces a registered method with a wrapper that logs the call and then runs the body found
// here, keeping the same rights. The method must be registered beforehand. Wrapping a wrapper
// would make both write to the same log, so one call would count as 2.
void countCalls(const QString& method) {
  const registry::Method m = registry::findMethod(method);
  CallLog& log = logOf(method);
  log.count = 0;
  log.args.clear();
  // The old method is captured by value because this registration takes its name over; the log is
  // captured by reference, so that later resets and reads see the same object.
  registry::registerMethod(method, [m, &log](registry::CallContext& g, const QStringList& a) {
    ++log.count;
    // A call without arguments still adds one entry, the empty string. That is why the year-end
    // case expects a list holding "" and not an empty list.
    log.args << a.join('|');
    return m.body(g, a);
  }, m.rights);
}

// Records, for every box shown, whether the window was usable again at that moment.
class StateAtMessages : public ui::ScriptedMessages {
 public:
  // Set by the test before the click. While it is null, states read "enabled=0".
  QWidget* window = nullptr;
  QStringList states;
  // Takes the snapshot first and then hands the message on to the scripted base. Yes/no questions
  // do not arrive here: two answered questions followed by one failure leave a single state.
  void message(QWidget* parent, const QString& title, const QString& text, ui::Icon icon) override {
    states << QString("%1 enabled=%2 hourglass=%3")
                  .arg(text)
                  .arg(window && window->isEnabled())
                  .arg(QApplication::overrideCursor() != nullptr);
    ScriptedMessages::message(parent, title, text, icon);
  }
};

// Runs the closing windows against the fixture's server and counts the server methods they call.
// Expected results are read through a connection of the test's own, so they show what was really
// stored and not what the client displays.
class ClosingWindowsTest : public DemoShopTest {
 protected:
  std::unique_ptr<db::Connection> books;

  // The order matters: the base supplies the main window and data folder, the windows are
  // registered before the commands are updated, and the counting wrappers come last because they
  // need the real methods in place.
  void SetUp() override {
    DemoShopTest::SetUp();
    posting::registerMethods();
    client::registerClosingWindows();
    main->UpdateCommands();
    books = std::make_unique<db::Connection>(QDir(dataDir).filePath("darevar.gdb"));
    // A test that later registers its own body for one of these names drops the wrapper with it,
    // so calls() no longer grows for that method.
    for (const char* m : {"yjc", "fyj", "njc", "xtcj", "khclear", "errorcl"}) countCalls(m);
  }
  // Undoes SetUp in reverse: the test's own connection is closed before the base tears the shop
  // down, and the command windows and the 反月结 flow are unregistered so that they do not outlast
  // the test.
  void TearDown() override {
    books.reset();
    for (const char* w : {"TFyjc", "TFnjc", "TFsystemreset", "TFkhclear", "TFerrorcl"}) client::unregisterCommandWindow(w);
    client::unregisterCommandFlow("反月结");
    DemoShopTest::TearDown();
  }
  // Counts since SetUp, or since the test last set the count to 0.
  static int calls(const QString& method) { return logOf(method).count; }

  // The operator's business date, on both sides.
  void businessDate(const QString& date) {
    main->WorkDate = date;
    main->setparam();
  }
  // Replaces the whole month table, numbering the rows from 1. The end date may be left out:
  // "本月|2024-03-05" gives an open month with an empty zzdate. An empty list puts the shop back in
  // the opening stage.
  void months(const QStringList& rows) {  // "yf|qsdate|zzdate" each
    accountSetExec("DELETE FROM monthtable");
    int id = 1;
    for (const QString& r : rows) {
      const QStringList f = r.split('|');
      accountSetExec("INSERT INTO monthtable (id, yf, qsdate, zzdate) VALUES (?, ?, ?, ?)", {id++, f[0], f[1], f.value(2)});
    }
    // The stored id counter must follow the rows written by hand. Two rows take ids 1 and 2 and
    // leave 3 here, so a month added later from the counter does not collide with them.
    accountSetExec("UPDATE systemset SET f_value = ? WHERE mkey = '标识' AND name = 'monthtable'", {id});
  }
  // Gives the rows in id order, in the form months() takes but with the last bar always present:
  // an open month reads "本月|2024-03-05|".
  QStringList monthRows() {
    QStringList out;
    for (const db::Row& r : books->query("SELECT yf, qsdate, zzdate FROM monthtable ORDER BY id"))
      out << r.text("yf") + "|" + r.text("qsdate") + "|" + r.text("zzdate");
    return out;
  }
  // A column name cannot be bound as a parameter, so it is pasted into the SQL and must be a
  // constant from the test; the subject's name is bound.
  double subject(const QString& name, const char* column = "bymoney") {
    return db::valueReal(books->scalar(QString("SELECT %1 FROM subject WHERE name = ?").arg(column), {name}));
  }
  // Returns the first value of the query as an integer, so it serves for max(id) as well as for
  // COUNT(*).
  qint64 count(const QString& sql) { return db::valueInteger(books->scalar(sql)); }

  // A retail sale of one item for 30, 20 paid in cash, posted through the server on the business date;
  // the first posting ends the opening stage and opens the first month.
  void postSale() {
    // Asks for at least 5 in stock so that repeated sales of one piece each can be posted. The
    // demo shop must have such a row, since the result is dereferenced at once.
    const db::Row g = *books->queryOne("SELECT storeid, goodsid FROM storegoods WHERE kcnumber >= 5 AND kcmoney > 0 "
                                       "ORDER BY id LIMIT 1");
    const qint64 customer = db::valueInteger(books->scalar("SELECT MIN(id) FROM customer WHERE class LIKE '/零售客户%'"));
    const qint64 cash = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));
    qint64 id = 0;
    {
      // The document is written and committed in its own block before the server is asked to post
      // it, because the server works on another connection and would not see uncommitted rows.
      db::Transaction t(*books);
      id = common::NextId(*books, "maincheck");
      books->exec("INSERT INTO maincheck (id, djtype, rq, ifcheck, ifrollback, chstoreid, customerid, cjmoney, sfmoney, subjectid) "
                  "VALUES (?, '零售单', ?, 'false', 'false', ?, ?, 30, 20, ?)",
                  {id, main->WorkDate, g.integer("storeid"), customer, cash});
      books->exec("INSERT INTO detailcheck (id, checkid, goodsid, number, je, zk, jf) VALUES (?, ?, ?, 1, 30, 1, 0)",
                  {common::NextId(*books, "detailcheck"), id, g.integer("goodsid")});
      t.commit();
    }
    // A missing reply becomes "" and fails the comparison. A failed ASSERT leaves only this
    // helper; the calling test is marked as failed but goes on.
    ASSERT_EQ(connection().call("shcheck", {"零售单", QString::number(id), "审核", "yes"}).value_or(""), "true");
  }

  // Shows a window without a modal loop and lets pending events run, so its fields are filled
  // before the test reads them. The caller owns the window and can therefore still ask isVisible()
  // after it has closed itself.
  template <typename W>
  std::unique_ptr<W> shown() {
    auto w = std::make_unique<W>();
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
};

// The month-end's own checks run before any server call; the name typed is looked up as a value.
TEST_F(ClosingWindowsTest, MonthEndChecksRefuseBeforeTheServerIsCalled) {
  struct Case {
    const char* what;
    QStringList months;  // empty: the opening stage
    const char* date;
    const char* name;    // nullptr: as proposed
    std::initializer_list<bool> answers;
    QStringList shown;
    const char* start;   // Label5 on showing
    int yjcCalls;
  };
  const QString opening = "系统现在为期初建帐阶段，不能进行月结存。";
  const QString reused = "不能使用和以前相同的月份名称进行结存。";
  // The rows also fix the order of the checks. Opening stage, early date and empty name are
  // refused before the question; a reused name is refused only after Yes. The date check is
  // strict: with a start of 2024-03-05, the 4th is refused and the 5th goes through.
  const Case cases[] = {
      {"opening stage", {}, "2024-03-05", nullptr, {}, {opening}, "", 0},
      {"a day before the month starts", {"本月|2024-03-05"}, "2024-03-04", nullptr, {}, {"当前日期小于本月起始日期，不能进行月结存。"},
       "2024-03-05", 0},
      {"a closed month's label", {"2024-02|2024-02-01|2024-03-04", "本月|2024-03-05"}, "2024-03-20", "2024-02", {true},
       {kMonthQuestion, reused}, "2024-03-05", 0},
      {"the open month's label", {"本月|2024-03-05"}, "2024-03-20", "本月", {true}, {kMonthQuestion, reused}, "2024-03-05", 0},
      // Glued into the query, this name would match the open month and be refused.
      {"a name that would end the query", {"本月|2024-03-05"}, "2024-03-20", "x' OR yf <> '", {true},
       {kMonthQuestion, admin::kMonthClosed}, "2024-03-05", 1},
      {"no to the question", {"本月|2024-03-05"}, "2024-03-20", nullptr, {false}, {kMonthQuestion}, "2024-03-05", 0},
      {"empty name", {"本月|2024-03-05"}, "2024-03-20", "", {}, {"请输入本月名称。"}, "2024-03-05", 0},
      {"the start date itself", {"本月|2024-03-05"}, "2024-03-05", nullptr, {true}, {kMonthQuestion, admin::kMonthClosed},
       "2024-03-05", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    months(c.months);
    businessDate(c.date);
    // The log runs on across the rows, so each row starts from 0.
    logOf("yjc").count = 0;
    auto w = shown<client::TFyjc>();
    EXPECT_EQ(w->Label5->text(), c.start);
    EXPECT_EQ(w->Label7->text(), c.months.isEmpty() ? "" : c.date);
    // The proposed name is the year and month of the business date: "2024-03-20" gives "2024-03".
    EXPECT_EQ(w->Edit1->text(), QString(c.date).left(7));
    // A null name keeps the proposal, while "" is a real value that empties the field for the
    // empty-name row.
    if (c.name) w->Edit1->setText(c.name);
    messages->clear();
    messages->answer(c.answers);
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), c.shown);
    EXPECT_EQ(calls("yjc"), c.yjcCalls);
    // A refusal or a No leaves the window open for another try; once the server has closed the
    // month, the window goes too.
    EXPECT_EQ(w->isVisible(), c.yjcCalls == 0);
    if (c.yjcCalls == 0) { EXPECT_EQ(monthRows().size(), c.months.size()); }
  }
}

TEST_F(ClosingWindowsTest, MonthEndAfterSalesClosesTheMonthAndTheUndoReopensIt) {
  postSale();
  ASSERT_EQ(monthRows(), QStringList{"本月|2024-03-05|"});
  const double cash = subject("现金");
  // Without cash on the account, the later check that the closing brings it to 0 would prove
  // nothing.
  ASSERT_NE(cash, 0);
  const qint64 cashId = db::valueInteger(books->scalar("SELECT id FROM subject WHERE name = '现金'"));

  // From the menu; Enter in the name runs the closing.
  messages->answer({true});
  // The step is queued before the menu item is triggered because it acts on the window while that
  // command is still running. Its ASSERT leaves only the lambda, so the checks after the trigger
  // still run.
  script.then([](QWidget* w) {
    auto* y = qobject_cast<client::TFyjc*>(w);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->Edit1->text(), "2024-03");
    EXPECT_EQ(y->Label5->text(), "2024-03-05");
    EXPECT_EQ(y->Label7->text(), "2024-03-05");
    y->Edit1->setFocus();
    QTest::keyClick(y->Edit1, Qt::Key_Return);
  });
  main->menuItem("N34")->trigger();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.strays(), 0);  // the window closed itself
  EXPECT_EQ(messages->texts(), QStringList({kMonthQuestion, admin::kMonthClosed}));
  // The closing turns the open month into "2024-03", ending on the business date, and opens a new
  // 本月 on the following day, the 6th.
  EXPECT_EQ(monthRows(), QStringList({"2024-03|2024-03-05|2024-03-05", "本月|2024-03-06|"}));
  // The month's movement is now kept in submonth under the closed month, and the subject itself
  // starts again from 0. The undo has to bring the same amount back.
  EXPECT_DOUBLE_EQ(db::valueReal(books->scalar("SELECT s.bymoney FROM submonth s JOIN monthtable m ON m.id = s.monthid "
                                               "WHERE m.yf = '2024-03' AND s.subjectid = ?", {cashId})),
                   cash);
  EXPECT_DOUBLE_EQ(subject("现金"), 0);

  // 反月结: No changes nothing; Yes reopens the month with its movements.
  messages->clear();
  messages->answer({false});
  main->menuItem("N234")->trigger();
  EXPECT_EQ(messages->texts(), QStringList{kUndoQuestion});
  EXPECT_EQ(calls("fyj"), 0);
  EXPECT_EQ(monthRows().size(), 2);
  messages->clear();
  messages->answer({true});
  main->menuItem("N234")->trigger();
  EXPECT_EQ(messages->texts(), QStringList({kUndoQuestion, admin::kMonthReopened}));
  EXPECT_EQ(monthRows(), QStringList{"本月|2024-03-05|"});
  EXPECT_DOUBLE_EQ(subject("现金"), cash);

  // The server's refusals are shown as they come.
  messages->clear();
  // Only the open month is left after the first undo, so there is no closed month to go back to.
  // Emptying the table afterwards gives the other refusal, that of the opening stage.
  messages->answer({true});
  main->menuItem("N234")->trigger();
  EXPECT_EQ(messages->texts(), QStringList({kUndoQuestion, admin::kReopenNeverClosed}));
  months({});
  messages->clear();
  messages->answer({true});
  main->menuItem("N234")->trigger();
  EXPECT_EQ(messages->texts(), QStringList({kUndoQuestion, admin::kReopenInOpeningStage}));
  // A "false" from the server.
  registry::registerMethod("fyj", [](registry::CallContext&, const QStringList&) { return std::optional<QString>("false"); });
  messages->clear();
  messages->answer({true});
  main->menuItem("N234")->trigger();
  EXPECT_EQ(messages->texts(), QStringList({kUndoQuestion, kFailed}));
}

TEST_F(ClosingWindowsTest, YearEndAndRebuildAskTwiceThenCallAndShowTheReply) {
  const QString resetQ1 = "系统重建将清除所有业务单据，是否真的进行系统重建？";
  const QString resetQ1Clear = "系统重建将清除所有业务单据和期初值，是否真的进行系统重建？";
  const QString resetQ2 = "请再次确认，是否真的进行系统重建？";
  // Gives the shop a document, so that the refused rows can show it was kept and the first
  // accepted one that it was cleared.
  postSale();
  struct Case {
    const char* window;
    bool clearOpening;
    std::initializer_list<bool> answers;
    QStringList shown;
    const char* sent;  // nullptr: not called
  };
  // The order of rows matters. The refused ones come first, while there are still documents to
  // keep. Of the two full rebuilds, the one that keeps opening values must precede the one that
  // clears them, or its check for opening stock would find none.
  const Case cases[] = {
      {"TFnjc", false, {false}, {kYearQuestion1}, nullptr},
      {"TFnjc", false, {true, false}, {kYearQuestion1, kYearQuestion2}, nullptr},
      {"TFsystemreset", false, {false}, {resetQ1}, nullptr},
      {"TFsystemreset", true, {true, false}, {resetQ1Clear, resetQ2}, nullptr},
      {"TFsystemreset", false, {true, true}, {resetQ1, resetQ2, admin::kRebuilt}, "false"},
      {"TFsystemreset", true, {true, true}, {resetQ1Clear, resetQ2, admin::kRebuilt}, "true"},
      {"TFnjc", false, {true, true}, {kYearQuestion1, kYearQuestion2, admin::kYearClosed}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + std::to_string(c.answers.size()));
    const bool year = QString(c.window) == "TFnjc";
    const QString method = year ? "njc" : "xtcj";
    // Arguments of earlier rows would otherwise remain in the list and break both the "not called"
    // check and the exact comparison.
    logOf(method).args.clear();
    std::unique_ptr<MaintenanceWindow> w;
    if (year) {
      w = shown<client::TFnjc>();
    } else {
      // The check box exists only on the rebuild window, so it is set through the concrete type
      // before the pointer is moved to the common base.
      auto r = shown<client::TFsystemreset>();
      r->CheckBox2->setChecked(c.clearOpening);
      w = std::move(r);
    }
    const qint64 documents = count("SELECT COUNT(*) FROM maincheck");
    messages->clear();
    messages->answer(c.answers);
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), c.shown);
    if (!c.sent) {
      EXPECT_TRUE(logOf(method).args.isEmpty());
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(count("SELECT COUNT(*) FROM maincheck"), documents);
      continue;
    }
    // The rebuild sends its check box as "true" or "false", and the year-end sends nothing, logged
    // as "". Comparing the whole list also proves there was exactly one call.
    EXPECT_EQ(logOf(method).args, QStringList{c.sent});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(count("SELECT COUNT(*) FROM maincheck"), 0);
    // No months at all means the shop is back in the opening stage, which the next posting ends.
    EXPECT_EQ(count("SELECT COUNT(*) FROM monthtable"), 0);
    if (!year) {
      // Cleared opening values leave no opening stock; kept ones keep the demo's.
      EXPECT_EQ(count("SELECT COUNT(*) FROM storegoods WHERE qckcnumber <> 0") > 0, !c.clearOpening);
    }
  }
  // "false" keeps the window open with the failure shown.
  registry::registerMethod("njc", [](registry::CallContext&, const QStringList&) { return std::optional<QString>("false"); });
  auto w = shown<client::TFnjc>();
  messages->clear();
  messages->answer({true, true});
  w->SpeedButton1->click();
  EXPECT_EQ(messages->texts(), QStringList({kYearQuestion1, kYearQuestion2, kFailed}));
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isEnabled());
  // Esc closes.
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
}

// A branch that exchanges (its last export's mark stored) with two sales after the mark: the clerk
// confirms 年结存 twice and is told how many wait and to export first; the year's documents and
// months are kept.
TEST_F(ClosingWindowsTest, TheYearEndOfAShopThatExchangesWaitsForItsExport) {
  postSale();
  {
    // The branch exported up to that sale; two more come after it.
    db::Transaction t(*books);
    // The mark is the highest document id so far, that of the first sale. The two sales below get
    // higher ids, which is where the 2 in the refusal comes from.
    common::WriteSetting(*books, "分店导出数据到总部", "最后一张业务单据的标识", QString::number(count("SELECT max(id) FROM maincheck")));
    t.commit();
  }
  postSale();
  postSale();
  const qint64 documents = count("SELECT COUNT(*) FROM maincheck");
  const QStringList months = monthRows();
  auto w = shown<client::TFnjc>();
  messages->clear();
  messages->answer({true, true});
  w->SpeedButton1->click();
  const QString refusal = "还有2张单据是最后一次导出数据以后的，还没有导出。年结存将清除本年的单据，请先导出数据再进行年结存。";
  EXPECT_EQ(messages->texts(), QStringList({kYearQuestion1, kYearQuestion2, refusal}));
  // One call was made, so the refusal is the server's reply and not a check in the window.
  EXPECT_EQ(calls("njc"), 1);
  EXPECT_FALSE(w->isVisible());  // closed after the message, as after any reply but "false"
  EXPECT_EQ(count("SELECT COUNT(*) FROM maincheck"), documents);
  EXPECT_EQ(monthRows(), months);
  // The picture is taken only when the variable names a folder. The scripted messages put no real
  // box on screen, so one is built here, and show() is used because exec() would wait for a click.
  if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
    main->showNormal();
    main->resize(1366, 768);
    QMessageBox box(QMessageBox::Information, "提示", refusal, QMessageBox::Ok, w.get());
    box.show();
    QCoreApplication::processEvents();
    QPixmap screen(1366, 768);
    QPainter p(&screen);
    main->render(&p);
    // The window is drawn first and the box over it, both centred: something 400 by 300 lands at x
    // = (1366 - 400) / 2 = 483 and y = (768 - 300) / 2 = 234.
    for (QWidget* shownOne : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(&box)})
      p.drawPixmap((1366 - shownOne->width()) / 2, (768 - shownOne->height()) / 2, shownOne->grab());
    p.end();
    screen.save(QDir(dir).filePath("closing-njc-export-first.png"));
  }
}

TEST_F(ClosingWindowsTest, CleanUpsAskAndReportTheirWork) {
  // A retail customer who owes nothing, one who owes 30, and a residue in a money column.
  qint64 idle = 0, owing = 0;
  {
    // Only the two ids are taken in this transaction; it is committed before the customers are
    // inserted through the fixture.
    db::Transaction t(*books);
    idle = common::NextId(*books, "customer");
    owing = common::NextId(*books, "customer");
    t.commit();
  }
  accountSetExec("INSERT INTO customer (id, name, class, ysmoney, yfmoney) VALUES (?, '闲客', '/零售客户', 0, 0), "
                 "(?, '欠客', '/零售客户', 30, 0)",
                 {idle, owing});
  // The residue of 0.000001 lies below the 0.00001 used in the final check, so it counts as an
  // error to be removed and not as a debt.
  accountSetExec("UPDATE customer SET ysmoney = 0.000001 WHERE id = (SELECT MIN(id) FROM customer WHERE class LIKE '/供货商%')");
  const QString khQ1 = "零售客户清理将清除所有应收款和应付款都为零的零售客户，被请除的数据将不可以恢复，是否真的进行客户清理？";
  const QString khQ2 = "请再次确认，是否真的进行客户清理？";
  const QString errQ = "误差处理将对存在误差的数据值进行处理，是否真的进行误差处理？";

  // A No to the first question ends the dialogue after one box, and Yes then No after two, so the
  // number of boxes equals the number of answers.
  for (const auto& answers : {std::initializer_list<bool>{false}, std::initializer_list<bool>{true, false}}) {
    auto w = shown<client::TFkhclear>();
    messages->clear();
    messages->answer(answers);
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts().size(), int(answers.size()));
    EXPECT_TRUE(w->isVisible());
  }
  EXPECT_EQ(calls("khclear"), 0);
  {
    auto w = shown<client::TFkhclear>();
    messages->clear();
    messages->answer({true, true});
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList({khQ1, khQ2, "零售客户清理完成。"}));
    EXPECT_FALSE(w->isVisible());
    // The customer with both balances at zero is gone, and the one who owes 30 must survive.
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM customer WHERE id = %1").arg(idle)), 0);
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM customer WHERE id = %1").arg(owing)), 1);
  }
  {
    auto w = shown<client::TFerrorcl>();
    messages->clear();
    messages->answer({false});
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList{errQ});
    EXPECT_EQ(calls("errorcl"), 0);
    // The same window is used again: the No left it open, and this clean-up asks only once.
    messages->clear();
    messages->answer({true});
    w->SpeedButton1->click();
    EXPECT_EQ(messages->texts(), QStringList({errQ, "误差处理完成。"}));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(count("SELECT COUNT(*) FROM customer WHERE ysmoney > 0 AND ysmoney < 0.00001"), 0);
  }
  // A failed clean-up shows nothing of its own and stays open for a retry.
  registry::registerMethod("khclear", [](registry::CallContext&, const QStringList&) { return std::optional<QString>("false"); });
  auto w = shown<client::TFkhclear>();
  messages->clear();
  messages->answer({true, true});
  w->SpeedButton1->click();
  EXPECT_EQ(messages->texts(), QStringList({khQ1, khQ2}));
  EXPECT_TRUE(w->isVisible());
}

// The window is usable again, and the hourglass gone, before the failure handler speaks.
TEST_F(ClosingWindowsTest, AFailedCallRestoresTheWindowBeforeTheFailureIsShown) {
  registry::registerMethod("khclear", [](registry::CallContext&, const QStringList&) -> std::optional<QString> {
    throw std::runtime_error("disk full");
  });
  auto w = shown<client::TFkhclear>();
  {
    // The recorder lives only for this block, so the first failure's states are gone before the
    // second recorder is created.
    StateAtMessages seen;
    seen.window = w.get();
    seen.answer({true, true});
    w->SpeedButton1->click();
    // The size is asserted before the first state is indexed, and one state means the failure was
    // reported once.
    ASSERT_EQ(seen.states.size(), 1);
    EXPECT_TRUE(seen.states[0].startsWith("发生")) << seen.states[0].toStdString();
    EXPECT_TRUE(seen.states[0].endsWith("enabled=1 hourglass=0")) << seen.states[0].toStdString();
    EXPECT_TRUE(w->isVisible());
  }
  // The server gone while the operator read the questions: the connection's failure, same order.
  auto e = shown<client::TFerrorcl>();
  StateAtMessages seen;
  seen.window = e.get();
  seen.answer({true});
  // The server is stopped after the window is shown and before the click, so the clean-up call
  // itself runs into the lost connection.
  server->stop();
  e->SpeedButton1->click();
  // Only the first message is fixed here; others may follow it.
  ASSERT_FALSE(seen.states.isEmpty());
  EXPECT_EQ(seen.states[0], client::kConnectionLost + " enabled=1 hourglass=0");
}

// Each command from its menu item and, where it has one, its navigator button.
TEST_F(ClosingWindowsTest, CommandsOpenTheirWindowsFromMenuAndNavigator) {
  struct Case {
    const char* control;  // menu item or navigator button
    const char* title;    // the window opened; empty for 反月结's question
  };
  const Case cases[] = {
      {"N34", "月结存"},        {"OutlookBtn33", "月结存"}, {"N234", ""},         {"N35", "年结存"},
      {"OutlookBtn34", "年结存"}, {"N19", "系统重建"},     {"N171", "零售客户清理"}, {"N243", "误差处理"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    messages->clear();
    QString opened;
    // 反月结 opens no window, so no step is queued for it: with none to run it, script.done() below
    // would not hold.
    if (*c.title) {
      script.then([&opened](QWidget* w) {
        opened = w->windowTitle();
        QTest::keyClick(w, Qt::Key_Escape);
      });
    }
    const QString control = c.control;
    // Menu items start with "N" and navigator buttons with "O", so the first letter is enough to
    // choose how the control is pressed.
    if (control.startsWith("N")) {
      ASSERT_TRUE(main->menuItem(control)->isEnabled());
      main->menuItem(control)->trigger();
    } else {
      main->navigator->Panel4->findChild<QToolButton*>(control)->click();
    }
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.strays(), 0);
    EXPECT_EQ(opened, c.title);
    if (!*c.title) {
      EXPECT_EQ(messages->texts(), QStringList{kUndoQuestion});
    }
  }

  // 误差处理 is the super user's alone, whatever rights another operator holds.
  QStringList rights;
  // Collects the rights named anywhere in the command table and grants them all, so the refusal of
  // 误差处理 cannot be put down to a missing right.
  for (const client::Command& c : client::commandTable()) rights << c.rights;
  rights.removeDuplicates();
  ASSERT_EQ(connection().call("writeuserinfo", {"添加", "09|全权"}).value_or(""), "true");
  const QString userId = serverRow("select id from userinfo where name = ?", {"全权"}).value(0);
  QStringList items;
  // Rights are sent as "name=true" items joined by bars.
  for (const QString& r : rights) items << r + "=true";
  ASSERT_EQ(connection().call("userright", {userId, items.join('|'), "", ""}).value_or(""), "true");
  login("全权");
  main->N153Click();
  ASSERT_EQ(main->UserName, "全权");
  messages->clear();
  main->menuItem("N243")->trigger();
  EXPECT_EQ(messages->texts(), QStringList{"只有超级用户才有此项操作的权限。"});
  // No stray window means the command was stopped before its window opened, not merely after a
  // warning.
  EXPECT_EQ(script.strays(), 0);
  // The same operator opens the month-end, whose right he holds.
  QString opened;
  script.then([&opened](QWidget* w) {
    opened = w->windowTitle();
    QTest::keyClick(w, Qt::Key_Escape);
  });
  main->menuItem("N34")->trigger();
  EXPECT_EQ(opened, "月结存");
}

TEST_F(ClosingWindowsTest, Pictures) {
  const QString dir = qEnvironmentVariable("LUMORA_PICTURES");
  if (dir.isEmpty()) GTEST_SKIP() << "set LUMORA_PICTURES to a folder to keep the pictures";
  // A month has to be open, or the month-end window would be pictured in the opening stage with
  // its start date blank.
  months({"本月|2024-03-01"});
  main->showNormal();
  main->resize(1366, 768);
  QCoreApplication::processEvents();
  // The list owns the windows through their common QDialog base, so they all stay alive until the
  // last picture is saved.
  std::vector<std::pair<QString, std::unique_ptr<QDialog>>> windows;
  windows.emplace_back("yjc", shown<client::TFyjc>());
  windows.emplace_back("khclear", shown<client::TFkhclear>());
  windows.emplace_back("errorcl", shown<client::TFerrorcl>());
  windows.emplace_back("njc", shown<client::TFnjc>());
  windows.emplace_back("systemreset", shown<client::TFsystemreset>());
  for (auto& [name, w] : windows) {
    QPixmap screen(1366, 768);
    QPainter p(&screen);
    main->render(&p);
    p.drawPixmap((1366 - w->width()) / 2, (768 - w->height()) / 2, w->grab());
    // The painter must let go of the pixmap before it is saved. The files are named after the
    // entry, for example closing-yjc.png.
    p.end();
    screen.save(QDir(dir).filePath("closing-" + name + ".png"));
  }
}

}  // namespace
