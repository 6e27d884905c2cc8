// 迟到早退查询: the window's branch and the pure steps it is built from.
#include "client/query/attendance.h"
#include "client/query/computedreports.h"
#include "client/session/connection.h"

#include "client/query/conditionrows.h"
#include "client/query/querysql.h"
#include "client/query/tfquery.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

namespace query {

namespace {

// The captions double as the keys of AttendanceValues, so they have to equal the condition
// captions that RunAttendance collects.
const QString kFrom = QStringLiteral("起始日期");
const QString kTo = QStringLiteral("终止日期");
const QString kNumber = QStringLiteral("职员编号");
const QString kName = QStringLiteral("职员姓名");
const QString kClass = QStringLiteral("职员类别");

// The optional employee filters in their order: caption, column, and whether the value is contained.
struct EmployeeFilter {
  // A reference to one of the constants above, which are initialised first because they stand
  // earlier in the same file.
  const QString& caption;
  const char* column;
  bool contains;
};
const EmployeeFilter kFilters[] = {{kNumber, "employee.number", false}, {kName, "employee.name", false}, {kClass, "employee.class", true}};

// A contained value is wrapped in percent signs, any other is compared whole: class 销售 gives
// employee.class like '%销售%', number 007 gives employee.number='007'.
QString filterTerm(const EmployeeFilter& f, const QString& value) {
  const QString column = QString::fromLatin1(f.column);
  if (f.contains) return column + QStringLiteral(" like ") + literal(QLatin1Char('%') + value + QLatin1Char('%'));
  return column + QLatin1Char('=') + literal(value);
}

}  // namespace

const QList<ShiftEvent>& shiftEvents() {
  // Built once on the first call; the list order decides which missing or malformed time
  // attendanceRefusal reports first.
  static const QList<ShiftEvent> events{
      {QStringLiteral("上午上班"), QStringLiteral("上午迟到"), QStringLiteral("上午上班时间"), true},
      {QStringLiteral("上午下班"), QStringLiteral("上午早退"), QStringLiteral("上午下班时间"), false},
      {QStringLiteral("下午上班"), QStringLiteral("下午迟到"), QStringLiteral("下午上班时间"), true},
      {QStringLiteral("下午下班"), QStringLiteral("下午早退"), QStringLiteral("下午下班时间"), false},
      {QStringLiteral("晚上上班"), QStringLiteral("晚上迟到"), QStringLiteral("晚上上班时间"), true},
      {QStringLiteral("晚上下班"), QStringLiteral("晚上早退"), QStringLiteral("晚上下班时间"), false},
  };
  return events;
}

QString attendanceRefusal(const AttendanceValues& values) {
  // The two dates come before the six times, so with several values missing the message names the
  // earliest of this order.
  QStringList required{kFrom, kTo};
  for (const ShiftEvent& e : shiftEvents()) required << e.timeCondition;
  for (const QString& caption : required)
    if (values.value(caption).isEmpty()) return QStringLiteral("请输入") + caption + QStringLiteral("。");
  // Only the colons are checked: the times are compared as texts of this shape.
  for (const ShiftEvent& e : shiftEvents()) {
    const QString t = values.value(e.timeCondition);
    // The size is tested first because at(5) needs at least six characters; a shorter text is
    // refused without reading past its end.
    if (t.size() < 6 || t.at(2) != QLatin1Char(':') || t.at(5) != QLatin1Char(':'))
      return e.timeCondition + QStringLiteral("输入不正确，时间格式应为：【00:00:00】");
  }
  return {};
}

AttendanceLists countAttendance(const QList<ClockEvent>& events, const AttendanceValues& values) {
  AttendanceLists lists;
  for (const ClockEvent& ev : events)
    for (const ShiftEvent& e : shiftEvents()) {
      // An event whose bsmc matches none of the six labels adds to no list.
      if (ev.bsmc != e.event) continue;
      // A late or early event counts twice, once here under its own label and once in the late or
      // early column. Two events of one employee with the same label count as two.
      ++lists[e.event][ev.employeeid];
      const QString limit = values.value(e.timeCondition);
      // Zero-padded times sort as texts the way they sort as times: with a limit of 08:00:00 a
      // clock-in at 08:05:10 is late, and with 12:00:00 a clock-out at 11:59:59 is early.
      if (e.clockIn ? ev.qdtime > limit : ev.qdtime < limit) ++lists[e.lateColumn][ev.employeeid];
    }
  return lists;
}

QString attendanceEventsSql(const AttendanceValues& values) {
  // Both ends of the period are included. The employee join is there so that the filters on
  // employee columns can be added to the same statement.
  QString sql = QStringLiteral("select * from employee,timebook where employee.id=timebook.employeeid and rq>=") + literal(values.value(kFrom)) +
                QStringLiteral(" and rq<=") + literal(values.value(kTo));
  for (const EmployeeFilter& f : kFilters)
    if (const QString v = values.value(f.caption); !v.isEmpty()) sql += QStringLiteral(" and ") + filterTerm(f, v);
  return sql;
}

QString attendanceEmployeesSql(const AttendanceValues& values) {
  QString sql = QStringLiteral("select * from employee");
  // The same filters as in attendanceEventsSql, so that the listed employees and the counted
  // events cover the same people. This statement starts without a where clause, so joining the
  // terms is left to appendTerm.
  for (const EmployeeFilter& f : kFilters)
    if (const QString v = values.value(f.caption); !v.isEmpty()) appendTerm(sql, filterTerm(f, v));
  return sql;
}

}  // namespace query

// Gathers the typed conditions, stores them, checks them, counts the clock events of the period
// and then lists the employees. A refusal leaves the grid with its header and no rows, and no
// statement is sent.
void query::ComputedReports::RunAttendance() {
  // The header stands before anything can stop the run.
  q_.clearGridRows();
  q_.SetupResultColumns(q_.resultRows(q_.QueryKind));

  query::AttendanceValues values;
  QStringList captions{QStringLiteral("起始日期"), QStringLiteral("终止日期"), QStringLiteral("职员编号"), QStringLiteral("职员姓名"),
                       QStringLiteral("职员类别")};
  for (const query::ShiftEvent& e : query::shiftEvents()) captions << e.timeCondition;
  query::ConditionWrites writes;
  for (const query::PanelCondition& row : query::panelConditions(q_, q_.QueryKind)) {
    // Only captions the checks and statements use go into values; the other rows are still stored
    // below.
    if (captions.contains(row.cfname)) {
      values.insert(row.cfname, row.text());
      if (row.cfname == QStringLiteral("起始日期")) q_.AttendanceFrom = row.text();
      if (row.cfname == QStringLiteral("终止日期")) q_.AttendanceTo = row.text();
    }
    if (row.wobject == QStringLiteral("checkbox")) writes.set(row, QStringLiteral("etname"), row.checked() ? QStringLiteral("true") : QStringLiteral("false"));
    else if (row.wobject == QStringLiteral("edit")) writes.set(row, QStringLiteral("content"), row.text());
  }
  // Stored before the checks: what was typed stays the default also when the run stops.
  writes.store();
  if (const QString refusal = query::attendanceRefusal(values); !refusal.isEmpty()) {
    ui::information(refusal, &q_);
    return;
  }

  transport::ClientConnection& c = client::connection();
  // Emptied before the server is asked, so that a failing statement does not leave the counts of
  // an earlier run on the window.
  q_.AttendanceCounts.clear();
  const transport::OpenResult events = c.open(2, query::attendanceEventsSql(values));
  // Columns are found by name because select * over two tables fixes no positions. A column that
  // is not found stays -1, for which value() returns an empty variant instead of failing.
  int employee = -1, event = -1, time = -1;
  for (int i = 0; i < events.columns.size(); ++i) {
    const QString name = events.columns.at(i).name.toLower();
    if (name == QLatin1String("employeeid")) employee = i;
    if (name == QLatin1String("bsmc")) event = i;
    if (name == QLatin1String("qdtime")) time = i;
  }
  QList<query::ClockEvent> clock;
  for (const QVariantList& r : events.rows)
    clock.append({db::valueText(r.value(employee)), db::valueText(r.value(event)), db::valueText(r.value(time))});
  q_.AttendanceCounts = query::countAttendance(clock, values);

  q_.clearGridRows();
  q_.ResultRow = 1;
  q_.FillResultGridFrom(QString(), query::attendanceEmployeesSql(values));
}
