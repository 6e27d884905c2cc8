// Late arrivals and early leaves (迟到早退查询): the checks of the typed period and shift times, the
// two statements and the counting of the clock events per employee. Pure functions: no window, no
// connection.
#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

namespace query {

// One shift event: the count column it feeds, the late or early column, the condition holding its
// time, and whether it is a clock-in (late when after the time) or a clock-out (early when before).
struct ShiftEvent {
  QString event, lateColumn, timeCondition;
  bool clockIn = true;
};
// The six events in the order their times are checked.
const QList<ShiftEvent>& shiftEvents();

// Column -> employee id (decimal text) -> count; an employee without such an event has no entry.
using AttendanceLists = QHash<QString, QHash<QString, int>>;

// The values typed into the conditions, by caption.
using AttendanceValues = QMap<QString, QString>;

// The first required value missing or time of the wrong shape, as the message the user sees; empty
// when the run may go on.
QString attendanceRefusal(const AttendanceValues& values);

struct ClockEvent {
  QString employeeid, bsmc, qdtime;
};
// The twelve lists of a period's events. Times compare as texts: a clock-in exactly at the time is
// not late, a clock-out exactly at the time is not early.
AttendanceLists countAttendance(const QList<ClockEvent>& events, const AttendanceValues& values);

// The clock events of the period joined to their employees, and the employees the grid lists; the
// typed values enter as quoted literals.
QString attendanceEventsSql(const AttendanceValues& values);
QString attendanceEmployeesSql(const AttendanceValues& values);

}  // namespace query
