// The query window opened with a ready condition: the main window's commands 应收应付, 需复查的客户,
// 过生日的客户, 需提醒的供货商 and 需提醒的批发客户, and the start-up reminders of the first activation.
#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

namespace client {
class Shell;
}

namespace query {

// The condition texts (ConditionText) the openers put into the custom tab.
QString balancesCondition();
QString reviewCondition(const QString& workDate);
// day: the business date plus the lead days. Month and day are asked for with the "-" before them, so
// that a year such as 2003 does not pass for the month 03. level: the lowest member level, or empty.
QString birthdayCondition(const QDate& day, const QString& level);
// classPath: "/供货商" or "/批发客户".
QString remindCondition(const QDate& workDate, const QString& classPath);
// Deadlines are text dates: an empty one is no deadline, not one long past.
QString overdueCondition(const QString& workDate);
QString overLimitCondition();

// A preset (QueryArg) split at ":" into the condition edits it fills, by their labels: customer
// number, full name and mobile for 配镜记录查询, 积分变化查询 and 短信收发记录查询; employee name and the
// two dates for 职员提成查询, 职员验光次数查询 and 职员制镜数量查询. Parts the preset leaves out are not
// named; other kinds and the named presets fill nothing.
QList<QPair<QString, QString>> presetEdits(const QString& kind, const QString& arg);

// Shows the query window of a kind with a run request and a condition text; frees it after.
void openQuery(client::Shell& main, const QString& kind, const QString& arg, const QString& condition);

// The birthday query: the lead days and the member level come from the group 启动配置.
void openBirthdayQuery(client::Shell& main);

// The reminders of the group 启动配置, in their order, each when its row holds "true" and the user
// holds its right.
void runStartupReminders(client::Shell& main);

// Registers the commands' own steps and the start-up reminders with the main window.
void registerQueryPresets();
void unregisterQueryPresets();

}  // namespace query
