// Reports computed by the client over staff, customer and stock rows: late arrivals and early
// leaves per employee, customers due for a revisit, and the days the stock lasts. Each case writes
// its own rows into the account set of a real server and runs the window on them.
#include "../../tests/clientfixture.h"
#include "querywindow.h"

#include "client/query/attendance.h"
#include "client/query/daysofstock.h"
#include "client/query/querycommands.h"
#include "client/query/querypresets.h"
#include "client/query/revisits.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/session.h"
#include "client/widgets/stringgrid.h"
#include "server/records/wire/methods.h"
#include "testsupport/qtprint.h"

#include <QLineEdit>
#include <QToolButton>

#include <ostream>

namespace {

// Fixture for reports that the client computes itself. Its set-up starts a real server and logs in
// as the super user on 2024-03-31; a test then writes rows with exec, opens a report window by its
// kind, types conditions by caption and clicks SpeedButton1. The grid is read back as text through
// rows, column and header, while stored reads the conditions kept in the local readset table. The
// reading helpers are public and static because RevisitReminder, which does not derive from this
// class, uses column too.
class ComputedReportTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    makeClient();
    startUpAsSuperUser("2024-03-31");
    // GoogleTest skips the test body after a fatal failure in SetUp, so no case runs against a
    // window that never finished logging in.
    ASSERT_TRUE(script.done());
  }
  void exec(const QString& sql, const QVariantList& params = {}) { accountSetExec(sql, params); }
  void setWorkDate(const QString& date) { client::session()->WorkDate = date; }

  std::unique_ptr<TFquery> open(const QString& kind) { return querytest::openQuery(main.get(), kind); }
  static void set(TFquery& q, const QString& caption, const QString& text) { querytest::setEdit(q, caption, text); }

 public:
  // The filled rows, each as its cells by caption.
  static QList<QMap<QString, QString>> rows(TFquery& q) {
    widgets::StringGrid* g = q.StringGrid1;
    QList<QMap<QString, QString>> out;
    for (int r = 1; r < g->rowCount(); ++r) {
      // Row 0 holds the captions. A row counts as filled when its last fixed cell has text, so
      // blank grid rows are passed over.
      if (g->cell(g->fixedCols() - 1, r).isEmpty()) continue;
      QMap<QString, QString> cells;
      for (int c = g->fixedCols(); c < g->colCount(); ++c) cells.insert(g->cell(c, 0), g->cell(c, r));
      // The cell of column 0 goes in under a name of its own; the tests compare it with the id of
      // the employee or customer in that row.
      cells.insert("#key", g->cell(0, r));
      out << cells;
    }
    return out;
  }
  static QStringList column(TFquery& q, const QString& caption) {
    QStringList out;
    // The result has one entry per filled row. A caption the grid lacks gives empty texts rather
    // than an error, so compare against expected values and not just the size.
    for (const auto& r : rows(q)) out << r.value(caption);
    return out;
  }
  static QStringList header(TFquery& q) {
    QStringList out;
    for (int c = q.StringGrid1->fixedCols(); c < q.StringGrid1->colCount(); ++c) out << q.StringGrid1->cell(c, 0);
    return out;
  }

 protected:
  static QString stored(const QString& kind, const QString& caption) {
    // A connection of its own, read-only, opened at each call, so the answer is what the table
    // holds now and not what the window shows.
    db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
    return local.scalar("select content from readset where rname=? and setname='查询条件' and cfname=?", {kind, caption}).toString();
  }
  static void picture(QWidget* w, const QString& name) {
    // Pictures are written only when the environment variable names a folder; in an ordinary run
    // this does nothing and the window keeps its size.
    if (const QString dir = qEnvironmentVariable("LUMORA_PICTURES"); !dir.isEmpty()) {
      w->resize(1366, 768);
      w->grab().save(QDir(dir).filePath(name));
    }
  }
};

// ---------------------------------------------------------------- 迟到早退查询

class Attendance : public ComputedReportTest {
 protected:
  void SetUp() override {
    ComputedReportTest::SetUp();
    // The third name carries a quote, doubled here for the SQL literal, to test filters on such
    // names. The classes are stored with a leading slash, while the tests filter by 店员 without it.
    exec("INSERT INTO employee (id, number, name, class, bp, qdkh) VALUES (1, 'E1', '张三', '/店员', '', ''), "
         "(2, 'E2', '李四', '/验光师', '', ''), (3, 'E3', 'O''Brien', '/店员', '', '')");
  }
  void clock(int employee, const QString& rq, const QString& event, const QString& time) {
    exec("INSERT INTO timebook (rq, employeeid, qdtime, bsmc) VALUES (?, ?, ?, ?)", {rq, employee, time, event});
  }
  // A window with the period of March and the shift times of the shop.
  std::unique_ptr<TFquery> window() {
    auto q = open("迟到早退查询");
    const QList<QPair<QString, QString>> values{{"起始日期", "2024-03-01"},   {"终止日期", "2024-03-31"},   {"职员编号", ""},
                                               {"职员姓名", ""},             {"职员类别", ""},             {"上午上班时间", "08:30:00"},
                                               {"上午下班时间", "12:00:00"}, {"下午上班时间", "13:30:00"}, {"下午下班时间", "17:30:00"},
                                               {"晚上上班时间", "18:30:00"}, {"晚上下班时间", "21:00:00"}};
    // Even the empty conditions are set: a run keeps what was typed as the next default, so a
    // filter from an earlier window of the same test would otherwise carry over into this one.
    for (const auto& [caption, value] : values) set(*q, caption, value);
    return q;
  }
  static QMap<QString, QString> rowOf(TFquery& q, const QString& name) {
    for (const auto& r : rows(q))
      if (r.value("职员姓名") == name) return r;
    // An employee who is not listed gives an empty map, which differs from a listed one whose
    // counts are all empty.
    return {};
  }
};

TEST_F(Attendance, EachEventCountsInItsColumnAndAgainstItsTime) {
  struct Case {
    const char* event;
    const char* time;
    QMap<QString, QString> cells;  // the count cells of the employee that are not empty
  };
  // The limits themselves are on time: arriving at 08:30:00 is not late but 08:30:01 is, and
  // leaving at 12:00:00 is not early but 11:59:59 is. Every late or early event still counts in
  // its own event column as well.
  const Case cases[] = {
      {"上午上班", "08:30:00", {{"上午上班", "1"}}},
      {"上午上班", "08:30:01", {{"上午上班", "1"}, {"上午迟到", "1"}}},
      {"上午下班", "11:59:59", {{"上午下班", "1"}, {"上午早退", "1"}}},
      {"上午下班", "12:00:00", {{"上午下班", "1"}}},
      {"下午上班", "13:31:00", {{"下午上班", "1"}, {"下午迟到", "1"}}},
      {"下午下班", "17:29:59", {{"下午下班", "1"}, {"下午早退", "1"}}},
      {"晚上上班", "18:30:00", {{"晚上上班", "1"}}},
      {"晚上下班", "22:00:00", {{"晚上下班", "1"}}},
      {"加班", "23:00:00", {}},  // none of the six events counts nowhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " " + c.time);
    // Each case must see its own event alone, since the rows of the case before would add to the
    // counts.
    exec("DELETE FROM timebook");
    clock(1, "2024-03-04", c.event, c.time);
    auto q = window();
    q->SpeedButton1Click();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
    const auto row = rowOf(*q, "张三");
    ASSERT_FALSE(row.isEmpty());
    QMap<QString, QString> counts;
    // Both columns of every event are gathered, so a count that lands in a wrong column fails the
    // comparison too.
    for (const query::ShiftEvent& e : query::shiftEvents())
      for (const QString& column : {e.event, e.lateColumn})
        if (!row.value(column).isEmpty()) counts.insert(column, row.value(column));
    EXPECT_EQ(counts, c.cells);
  }
}

TEST_F(Attendance, CountsThePeriodPerEmployeeAndListsTheFilteredEmployees) {
  clock(1, "2024-03-04", "上午上班", "08:10:00");
  clock(1, "2024-03-05", "上午上班", "08:20:00");  // two mornings, never late
  clock(1, "2024-02-28", "上午上班", "09:00:00");  // before the period
  clock(2, "2024-03-04", "上午上班", "09:00:00");
  clock(2, "2024-03-04", "晚上下班", "20:00:00");
  auto q = window();
  q->SpeedButton1Click();
  picture(q.get(), "attendance.png");
  EXPECT_EQ(header(*q).mid(0, 5), (QStringList{"职员编号", "职员姓名", "职员类别", "上午上班", "上午迟到"}));
  EXPECT_EQ(column(*q, "职员姓名"), (QStringList{"张三", "李四", "O'Brien"}));
  const auto zhang = rowOf(*q, "张三");
  EXPECT_EQ(zhang.value("上午上班"), "2");
  EXPECT_EQ(zhang.value("上午迟到"), "");  // empty, not 0
  EXPECT_EQ(zhang.value("#key"), "1");
  const auto li = rowOf(*q, "李四");
  EXPECT_EQ(li.value("上午迟到"), "1");
  EXPECT_EQ(li.value("晚上早退"), "1");
  EXPECT_EQ(rowOf(*q, "O'Brien").value("上午上班"), "");  // listed without any event
  EXPECT_EQ(q->AttendanceFrom, "2024-03-01");
  EXPECT_EQ(q->AttendanceTo, "2024-03-31");

  // An employee filtered out by class is neither shown nor counted.
  set(*q, "职员类别", "店员");
  q->SpeedButton1Click();
  EXPECT_EQ(column(*q, "职员姓名"), (QStringList{"张三", "O'Brien"}));
  // The counts are keyed by employee id as text. 李四 (2) has a morning event inside the period, so
  // only the class filter can keep that id out.
  EXPECT_FALSE(q->AttendanceCounts.value("上午上班").contains("2"));
  // Two, not three: the event of 2024-02-28 lies before the period.
  EXPECT_EQ(q->AttendanceCounts.value("上午上班").value("1"), 2);

  // A name with a quote is a value, not a part of the statement.
  set(*q, "职员类别", "");
  set(*q, "职员姓名", "O'Brien");
  q->SpeedButton1Click();
  EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
  EXPECT_EQ(column(*q, "职员姓名"), QStringList{"O'Brien"});
  // The kept condition is the text as typed, with a single quote and no SQL doubling.
  EXPECT_EQ(stored("迟到早退查询", "职员姓名"), "O'Brien");
}

TEST_F(Attendance, MissingValuesAndBadTimesStopWithTheirMessage) {
  struct Case {
    const char* name;
    QList<QPair<QString, QString>> values;
    const char* message;  // empty: the run goes on
  };
  // All values are checked for being present before any is checked for its form. Among malformed
  // times the first in the order of the conditions is named, not the first typed: 下午上班时间 comes
  // before 晚上下班时间 here. The last case shows that letters pass as long as the colons stand in their
  // places.
  const Case cases[] = {
      {"no start", {{"起始日期", ""}}, "请输入起始日期。"},
      {"no end", {{"终止日期", ""}}, "请输入终止日期。"},
      {"missing before malformed", {{"上午上班时间", "8:30:00"}, {"下午下班时间", ""}}, "请输入下午下班时间。"},
      {"one-digit hour", {{"上午上班时间", "8:30:00"}}, "上午上班时间输入不正确，时间格式应为：【00:00:00】"},
      {"the first malformed", {{"晚上下班时间", "21-00-00"}, {"下午上班时间", "1330"}}, "下午上班时间输入不正确，时间格式应为：【00:00:00】"},
      {"letters with the colons in place", {{"上午上班时间", "ab:cd:ef"}}, ""},
  };
  clock(1, "2024-03-04", "上午上班", "09:00:00");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages->clear();
    auto q = window();
    for (const auto& [caption, value] : c.values) set(*q, caption, value);
    q->SpeedButton1Click();
    EXPECT_EQ(messages->texts().join('\n'), QString::fromUtf8(c.message));
    // Three employee columns and two for each of the six events make 15; the header is there even
    // when the run stopped.
    EXPECT_EQ(header(*q).size(), 15);
    EXPECT_EQ(rows(*q).size(), *c.message ? 0 : 3);
    // What was typed is the next default, also when the run stopped.
    for (const auto& [caption, value] : c.values) EXPECT_EQ(stored("迟到早退查询", caption), value);
  }
}

// Calls the counting directly, with no server or window. Text order equals time order only while
// every part has two digits: as text, 8:30:00 would sort after 12:00:00, which is why the window
// refuses a one-digit hour.
TEST(AttendanceCounting, TimesCompareAsTexts) {
  query::AttendanceValues v{{"上午上班时间", "08:30:00"}, {"上午下班时间", "12:00:00"}};
  const auto lists = query::countAttendance({{"7", "上午上班", "08:30:00"}, {"7", "上午上班", "08:30:01"}, {"7", "上午下班", "11:59:59"},
                                             {"8", "上午下班", "12:00:00"}, {"8", "签到", "07:00:00"}},
                                            v);
  EXPECT_EQ(lists.value("上午上班"), (QHash<QString, int>{{"7", 2}}));
  EXPECT_EQ(lists.value("上午迟到"), (QHash<QString, int>{{"7", 1}}));
  EXPECT_EQ(lists.value("上午下班"), (QHash<QString, int>{{"7", 1}, {"8", 1}}));
  EXPECT_EQ(lists.value("上午早退"), (QHash<QString, int>{{"7", 1}}));
  // Only columns that counted something get a list; 签到 is none of the known events and adds no
  // fifth one.
  EXPECT_EQ(lists.size(), 4);
}

// ---------------------------------------------------------------- 回访客户查询

class Revisits : public ComputedReportTest {
 protected:
  // The pjrq dates lie 30, 7, 0 and -7 days before the business date, so each interval picks known
  // customers. Customer 2 shares the date of customer 1 but has an empty ifhf, and must never be
  // listed.
  void SetUp() override {
    ComputedReportTest::SetUp();
    // Numbers sort otherwise than ids; the business date is 2024-03-31.
    exec("INSERT INTO customer (id, number, name, class, pjrq, ifhf, bp) VALUES "
         "(1, 'K05', '满月', '/零售客户/VIP', '2024-03-01', '是', '13900000001'),"
         "(2, 'K04', '不回访', '/零售客户', '2024-03-01', '', ''),"
         "(3, 'K03', '一周', '/零售客户', '2024-03-24', '是', ''),"
         "(4, 'K02', '当天', '/零售客户', '2024-03-31', '是', ''),"
         "(5, 'K01', '下周', '/零售客户', '2024-04-07', '是', ''),"
         "(6, 'K06', 'O''Neil', '/零售客户', '2024-03-24', '是', '')");
  }
  static constexpr const char* kKind = "回访客户查询";
  static void intervals(TFquery& q, const QStringList& values) {
    const QStringList captions{"第一次回访间隔(天)", "第二次回访间隔(天)", "第三次回访间隔(天)", "第四次回访间隔(天)", "第五次回访间隔(天)"};
    // value(i) gives an empty text past the end of the list, so a short list also clears the
    // remaining intervals, which may hold defaults kept from an earlier run.
    for (int i = 0; i < captions.size(); ++i) set(q, captions.at(i), values.value(i));
  }
};

TEST_F(Revisits, IntervalsListTheCustomersFittedThatManyDaysBack) {
  struct Case {
    QStringList intervals;
    QStringList names;  // in the grid's order
    QStringList days;   // 使用天数
    const char* message;
  };
  // Each filled interval adds the customers whose date is exactly that many days back; empty ones
  // are skipped. 0 means the business date itself and -7 a week ahead, 2024-04-07. One value that
  // is no whole number stops the whole run, even next to a valid 30.
  const Case cases[] = {
      {{"30"}, {"满月"}, {"30"}, ""},
      {{"7", "", "30"}, {"一周", "满月", "O'Neil"}, {"7", "30", "7"}, ""},
      {{"", "", "", "", "0"}, {"当天"}, {"0"}, ""},
      {{"-7"}, {"下周"}, {"-7"}, ""},
      {{}, {}, {}, ""},
      {{"7.5"}, {}, {}, "回访间隔应为整数。"},
      {{"30", "x"}, {}, {}, "回访间隔应为整数。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervals.join(",").toStdString());
    auto q = open(kKind);
    messages->clear();  // the run at show
    intervals(*q, c.intervals);
    set(*q, "客户类别", "");
    set(*q, "客户全名", "");
    q->SpeedButton1Click();
    EXPECT_EQ(messages->texts().join('\n'), QString::fromUtf8(c.message));
    EXPECT_EQ(column(*q, "全名"), c.names);
    EXPECT_EQ(column(*q, "使用天数"), c.days);
    // The interval is kept even when the run stopped, as with 7.5.
    EXPECT_EQ(stored(kKind, "第一次回访间隔(天)"), c.intervals.value(0));
  }
  // Sorted by number: K03 before K05 before K06.
  auto q = open(kKind);
  intervals(*q, {"30", "7"});
  q->SpeedButton1Click();
  EXPECT_EQ(column(*q, "编号"), (QStringList{"K03", "K05", "K06"}));
  picture(q.get(), "revisits.png");
}

// 联系电话 (which the envelope prints) is the customer's 电话, or his 手机 when he has no 电话.
TEST_F(Revisits, TheTelephoneIsThePhoneOrElseTheMobile) {
  exec("UPDATE customer SET lxphone = '0571-8800001' WHERE id = 6");
  // Customer 6 now has both numbers, which shows that lxphone wins over bp; customer 3 has only
  // bp, and customer 1 keeps the bp given in SetUp.
  exec("UPDATE customer SET bp = '13900000006' WHERE id IN (3, 6)");
  auto q = open(kKind);
  intervals(*q, {"30", "7"});
  q->SpeedButton1Click();
  EXPECT_EQ(column(*q, "全名"), (QStringList{"一周", "满月", "O'Neil"}));
  EXPECT_EQ(column(*q, "联系电话"), (QStringList{"13900000006", "13900000001", "0571-8800001"}));
}

TEST_F(Revisits, FiltersAndTheLookupOfAName) {
  struct Case {
    const char* name;
    const char* fullName;  // the lookup filter
    const char* category;  // a plain filter
    QStringList names;
  };
  // A name the lookup cannot find lists nobody instead of dropping the filter. The class filter
  // matches a part of the path, so VIP finds /零售客户/VIP. Both filters must hold: 一周 exists but is
  // not in that class, so the last case is empty.
  const Case cases[] = {
      {"neither", "", "", {"一周", "满月", "O'Neil"}},
      {"lookup finds the customer", "满月", "", {"满月"}},
      {"lookup of a name with a quote", "O'Neil", "", {"O'Neil"}},
      {"lookup finds no row", "无此人", "", {}},
      {"contained class", "", "VIP", {"满月"}},
      {"both", "一周", "VIP", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages->clear();
    auto q = open(kKind);
    intervals(*q, {"7", "30"});
    set(*q, "客户全名", QString::fromUtf8(c.fullName));
    set(*q, "客户类别", QString::fromUtf8(c.category));
    q->SpeedButton1Click();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join('\n').toStdString();
    EXPECT_EQ(column(*q, "全名"), c.names);
  }
}

TEST_F(Revisits, RunsWhenTheWindowOpensWithTheIntervalsLastEntered) {
  {
    // The block closes this window before the next one opens, so the second can know the intervals
    // only from what was kept.
    auto q = open(kKind);
    intervals(*q, {"", "0"});
    q->SpeedButton1Click();
  }
  auto q = open(kKind);
  // Nothing is clicked in the second window: the row for interval 0 comes from the run at opening.
  EXPECT_EQ(column(*q, "全名"), QStringList{"当天"});
  EXPECT_EQ(rows(*q).value(0).value("#key"), "4");
}

TEST(RevisitTerms, LookupsAreLiteralsAndEmptyOnesAddNothing) {
  int asked = 0;
  // Stands in for the database lookup: it counts its calls, checks how the field list was taken
  // apart, and for one value answers a text full of quotes.
  const query::ReportLookup lookup = [&](const QString& table, const QString& shown, const QString& value, const QString& source) -> std::optional<QString> {
    ++asked;
    EXPECT_EQ(table + "." + shown + "." + source, "customer.name.id");
    if (value == "有") return QString("x' or '1'='1");
    return std::nullopt;
  };
  EXPECT_EQ(query::revisitFilterTerm("name,id,id", "customer", "", lookup), "");
  // An empty value is settled before the lookup, so it costs no query.
  EXPECT_EQ(asked, 0);
  // A failed lookup becomes a condition that is never true, which is how the report comes out
  // empty for an unknown name.
  EXPECT_EQ(query::revisitFilterTerm("name,id,id", "customer", "无", lookup), "1=0");
  // The looked-up text stays one literal because its quotes are doubled; undoubled, it would turn
  // into an or that holds for every row.
  EXPECT_EQ(query::revisitFilterTerm("name,id,id", "customer", "有", lookup), "id='x'' or ''1''=''1'");
  // Without a lookup table the field becomes a contains match, and an empty text gives a pattern
  // that fits every class that is not null.
  EXPECT_EQ(query::revisitFilterTerm("customer.class", "", "", lookup), "customer.class like '%%'");
  EXPECT_EQ(query::revisitDate("2024-03-31", 30), "2024-03-01");
  EXPECT_EQ(query::revisitDate("2024-03-31", -7), "2024-04-07");
}

// The start-up reminder opens the report.
class RevisitReminder : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    records::registerMethods();
    startServer();
    accountSetExec("INSERT INTO systemset (id, mkey, name, f_value, f_param) VALUES ((SELECT coalesce(max(id), 0) + 1 FROM systemset), '启动配置', "
                   "'是否显示需回访的客户', 'true', '')");
    // 2024-02-29 is seven days before the 2024-03-07 that the test logs in with, as 2024 is a leap
    // year.
    accountSetExec("INSERT INTO customer (id, number, name, class, pjrq, ifhf) VALUES (1, 'K1', '回访甲', '/零售客户', '2024-02-29', '是')");
    // Registered before the main window is made, as the program does: it enables its commands once.
    query::registerQueryWindow();
    query::registerQueryPresets();
    makeClient();
  }
  // Takes back both registrations before the base class tears down, so that they do not outlast
  // this test.
  void TearDown() override {
    query::unregisterQueryPresets();
    client::unregisterCommandWindow("TFquery");
    ClientTest::TearDown();
  }
};

TEST_F(RevisitReminder, TheStartUpOpensTheReportAndTheCommandsAreOpen) {
  QString kind;
  QStringList names;
  confirmAddress();
  login("超级用户");
  confirmDate("2024-03-07");
  script.then([&](QWidget* w) {
    auto* q = qobject_cast<TFquery*>(w);
    // A fatal assertion in a lambda leaves only the lambda. With the wrong window, kind and names
    // stay empty and the checks after start() fail as well.
    ASSERT_NE(q, nullptr) << w->windowTitle().toStdString();
    // Kind and names are copied out here because the step closes the window, and the checks run
    // only after start() has returned.
    kind = q->QueryKind;
    names = ComputedReportTest::column(*q, "全名");
    q->findChild<QToolButton*>("CloseButton")->click();
  });
  main->start();
  ASSERT_TRUE(script.done());
  EXPECT_EQ(kind, "回访客户查询");
  EXPECT_EQ(names, QStringList{"回访甲"});  // 7 days back, the shipped first interval
  // The three commands open now that their definitions ship.
  for (const char* control : {"N161", "N156", "N127"}) EXPECT_TRUE(main->commandAvailable(control)) << control;
}

// ---------------------------------------------------------------- 平均可销天数查询

class DaysOfStock : public ComputedReportTest {
 protected:
  void SetUp() override {
    ComputedReportTest::SetUp();
    exec("INSERT INTO store (id, number, name) VALUES (1, '01', '总店'), (2, '02', '分店')");
    setWorkDate("2024-03-10");
  }
  int goodsCount = 0, checkCount = 0;
  // A goods with its stock at the stores given (none: no storegoods row); its id.
  int goods(const QString& name, const QList<QPair<int, double>>& stock) {
    const int id = ++goodsCount;
    exec("INSERT INTO goods (id, number, name, class) VALUES (?, ?, ?, '/其它')", {id, QString("G%1").arg(id, 2, 10, QChar('0')), name});
    for (const auto& [store, kc] : stock) exec("INSERT INTO storegoods (storeid, goodsid, kcnumber) VALUES (?, ?, ?)", {store, id, kc});
    return id;
  }
  // By default a posted, unreversed retail sale at store 1. A 销售退货单 puts its store in jhstoreid
  // and the other types in chstoreid, the unused one being 0. The quantity is stored as given, so
  // the caller passes a return as a negative number.
  void sale(int goodsId, double number, const QString& rq, const QString& type = "零售单", int store = 1, const QString& ifcheck = "true",
            const QString& rollback = "false") {
    const int id = ++checkCount;
    const bool back = type == "销售退货单";
    exec("INSERT INTO maincheck (id, djtype, number, rq, ifcheck, ifrollback, chstoreid, jhstoreid) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
         {id, type, QString("D%1").arg(id), rq, ifcheck, rollback, back ? 0 : store, back ? store : 0});
    exec("INSERT INTO detailcheck (checkid, goodsid, number) VALUES (?, ?, ?)", {id, goodsId, number});
  }
  void reset() {
    for (const char* t : {"goods", "storegoods", "maincheck", "detailcheck", "monthtable"}) exec(QString("DELETE FROM ") + t);
    goodsCount = checkCount = 0;
  }
  // Runs with the conditions given; answers the listed goods by name: (pjxsnumber, kxdays) as shown.
  QMap<QString, QPair<QString, QString>> run(const QString& from, const QString& to, const QString& store = {}, const QString& lower = {},
                                             const QString& upper = {}) {
    auto q = open("平均可销天数查询");
    set(*q, "起始日期", from);
    set(*q, "终止日期", to);
    set(*q, "分店仓库", store);
    set(*q, "平均可销天数大于等于", lower);
    set(*q, "平均可销天数小于等于", upper);
    q->SpeedButton1Click();
    // Keyed by goods name, so names must be unique within a test, and the grid's order is lost; a
    // test of the order has to read the column itself.
    QMap<QString, QPair<QString, QString>> out;
    for (const auto& r : rows(*q)) out.insert(r.value("商品全名"), {r.value("平均日销量"), r.value("平均可销天数")});
    lastHeader = header(*q);
    return out;
  }
  QStringList lastHeader;
  using Shown = QMap<QString, QPair<QString, QString>>;
};

TEST_F(DaysOfStock, DaysPerGoodsOverTheSalesOfThePeriod) {
  const int a = goods("二十五", {{1, 25}}), b = goods("二十六", {{1, 20}, {2, 6}}), c = goods("无销售", {{1, 4}}), d = goods("零库存", {{1, 0}}),
            e = goods("负库存", {{1, -5}}), f = goods("无库存行", {});
  sale(a, 10, "2024-03-05");
  // This sale and the next fall on the first and the last day of the period, and both count: 5 + 8
  // - 1 returned = 12 over 10 days gives 1.2.
  sale(b, 5, "2024-03-01");
  sale(b, 8, "2024-03-10", "批发单", 2);
  sale(b, -1, "2024-03-06", "销售退货单");  // counts with its stored sign
  sale(b, 40, "2024-02-29");                // before the period
  sale(b, 40, "2024-03-07", "零售单", 1, "false");  // not posted
  sale(b, 40, "2024-03-07", "零售单", 1, "true", "true");  // reversed
  sale(c, 3, "2024-03-11");                 // after the period
  sale(d, 4, "2024-03-02");
  sale(e, 20, "2024-03-03", "借转销售单");
  // Sold, but without any storegoods row, so 无库存行 is missing from the expected list.
  sale(f, 9, "2024-03-03");
  const Shown shown = run("2024-03-01", "2024-03-10");
  EXPECT_EQ(lastHeader, (QStringList{"商品编号", "商品全名", "库存数量", "平均日销量", "平均可销天数"}));
  EXPECT_EQ(shown, (Shown{{"二十五", {"1", "25"}},  // D = 10
                          {"二十六", {"1.2", "22"}},  // 26 / 1.2 = 21.67 takes the next day
                          {"无销售", {"0", "365"}},
                          {"零库存", {"0.4", "0"}},
                          {"负库存", {"2", "-2"}}}));  // -2.5 toward zero
  // The work table holds the figures the grid shows.
  EXPECT_DOUBLE_EQ(query::workTables().scalar("select kxdays from readtemp where goodsid=?", {b}).toDouble(), 22);
  EXPECT_DOUBLE_EQ(query::workTables().scalar("select kcnumber from readtemp where goodsid=?", {b}).toDouble(), 26);

  // One store: its stock and its sales (the return came back to store 1).
  EXPECT_EQ(run("2024-03-01", "2024-03-10", "分店").value("二十六"), (QPair<QString, QString>{"0.8", "8"}));
  EXPECT_EQ(run("2024-03-01", "2024-03-10", "分店").size(), 1);
}

TEST_F(DaysOfStock, BoundsKeepTheGoodsBetweenThem) {
  struct Case {
    const char* lower;
    const char* upper;
    QStringList names;
  };
  // Each goods with sales sells 10 in 10 days, so its days equal its stock: 25, 40 and 500, with
  // 365 for the one without sales. Both bounds are inclusive, as 25 to 25 shows.
  const Case cases[] = {
      {"", "", {"二十五", "四十", "五百", "无销售"}},
      {"400", "", {"五百", "无销售"}},  // the goods without sales stay with a lower bound alone
      {"30", "60", {"四十"}},           // but not between two bounds
      {"", "40", {"二十五", "四十"}},
      {"25", "25", {"二十五"}},
  };
  const int a = goods("二十五", {{1, 25}}), b = goods("四十", {{1, 40}}), c = goods("五百", {{1, 500}});
  goods("无销售", {{1, 3}});
  for (int g : {a, b, c}) sale(g, 10, "2024-03-04");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.lower) + ".." + k.upper);
    QStringList names = run("2024-03-01", "2024-03-10", "", k.lower, k.upper).keys();
    names.sort();
    QStringList expected = k.names;
    // The cases are written in reading order; sorting both sides compares only which goods are
    // listed.
    expected.sort();
    EXPECT_EQ(names, expected);
  }
}

TEST_F(DaysOfStock, ThePeriodAndTheBoundsAreChecked) {
  goods("有货", {{1, 5}});
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* lower;
    const char* upper;
    const char* message;
  };
  // A period of one day is allowed, since both ends count and it is one day long. The bounds must
  // be whole numbers, so 7.5 is refused like letters.
  const Case cases[] = {
      {"start after end", "2024-03-11", "2024-03-10", "", "", "起始日期不能大于终止日期。"},
      {"one day", "2024-03-10", "2024-03-10", "", "", ""},
      {"a lower bound in letters", "2024-03-01", "2024-03-10", "abc", "", "请输入整数。"},
      {"an upper bound with a fraction", "2024-03-01", "2024-03-10", "", "7.5", "请输入整数。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages->clear();
    const Shown shown = run(c.from, c.to, "", c.lower, c.upper);
    EXPECT_EQ(messages->texts().join('\n'), QString::fromUtf8(c.message));
    EXPECT_EQ(shown.size(), *c.message ? 0 : 1);
    EXPECT_EQ(lastHeader.size(), 5);
    // The bound is kept as typed, even abc, which stopped the run.
    EXPECT_EQ(stored("平均可销天数查询", "平均可销天数大于等于"), QString::fromUtf8(c.lower));
  }
}

TEST_F(DaysOfStock, AnEmptyStartCountsFromTheFirstMonth) {
  setWorkDate("2024-01-31");
  const int a = goods("月初", {{1, 62}});
  // The start comes from the earlier month, and the empty end means the business date: running to
  // the end of February would make 60 days instead of 31.
  exec("INSERT INTO monthtable (yf, qsdate, zzdate) VALUES ('2024-01', '2024-01-01', '2024-01-31'), ('2024-02', '2024-02-01', '2024-02-29')");
  sale(a, 21, "2023-12-20");  // before the first month: in the sum all the same
  sale(a, 10, "2024-01-15");
  // (21 + 10) / 31 days is 1 a day, so 62 pieces last 62 days.
  EXPECT_EQ(run("", "").value("月初"), (QPair<QString, QString>{"1", "62"}));  // D = 31
  // Without month rows the period starts at the business date.
  exec("DELETE FROM monthtable");
  // The period is now a single day while both sales still count: 31 / 1 = 31 a day, and 62 / 31 =
  // 2 days.
  EXPECT_EQ(run("", "2024-01-31").value("月初"), (QPair<QString, QString>{"31", "2"}));
}

TEST_F(DaysOfStock, TheKeptSortOrdersTheList) {
  const int a = goods("慢", {{1, 50}}), b = goods("快", {{1, 5}});
  // Without sales this goods gets 365 days. It is entered last but must come first, so the
  // expected order cannot arise from the order of entry.
  goods("停", {{1, 1}});
  sale(a, 10, "2024-03-04");
  sale(b, 10, "2024-03-04");
  {
    db::Connection local(TFquery::readsetPath());
    // The kept sort names a column of the work table, not a caption. It is written before the
    // window opens.
    local.exec("insert into readset (rname, setname, qstring) values ('平均可销天数查询', '排序', 'order by kxdays desc')");
  }
  auto q = open("平均可销天数查询");
  set(*q, "起始日期", "2024-03-01");
  set(*q, "终止日期", "2024-03-10");
  q->SpeedButton1Click();
  EXPECT_EQ(column(*q, "商品全名"), (QStringList{"停", "慢", "快"}));
  EXPECT_EQ(column(*q, "平均可销天数"), (QStringList{"365", "50", "5"}));
  picture(q.get(), "days-of-stock.png");
}

TEST(StockDaysFigures, RoundUpPartDaysAndTheSpecialValues) {
  struct Case {
    double kc;
    std::optional<double> sold;
    int days;
    double pj, kx;
  };
  // Part days round toward the larger number: 21.67 becomes 22 and -2.5 becomes -2, while -6 / 2
  // stays -3. Net sales of zero or less count as no sales and give 365 days, though the average
  // keeps its sign (-0.2). A stock of 0 gives 0 days even without sales.
  const Case cases[] = {
      {25, 10, 10, 1, 25}, {26, 12, 10, 1.2, 22}, {3, std::nullopt, 10, 0, 365}, {3, -2, 10, -0.2, 365},
      {0, 5, 10, 0.5, 0},  {0, std::nullopt, 10, 0, 0}, {-5, 20, 10, 2, -2},     {-6, 20, 10, 2, -3},
  };
  for (const Case& c : cases) {
    const query::StockDays d = query::stockDays(c.kc, c.sold, c.days);
    EXPECT_DOUBLE_EQ(d.pjxsnumber, c.pj) << c.kc;
    EXPECT_DOUBLE_EQ(d.kxdays, c.kx) << c.kc;
  }
  // 365 is below the bound of 400 but stays, because goods without sales pass a lower bound that
  // stands alone; with an upper bound of 60 as well, the next line drops them.
  EXPECT_TRUE(query::keepsStockDays(365, 400, std::nullopt));
  EXPECT_FALSE(query::keepsStockDays(365, 30, 60));
  EXPECT_TRUE(query::keepsStockDays(-2, std::nullopt, 0));
}

}  // namespace
