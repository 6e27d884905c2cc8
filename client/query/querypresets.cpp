/*
 * Builds condition texts, opens the query window with them, and hooks these openers to the main
 * window's commands and start-up. The openers end in openQuery, which fills one window and runs it
 * until it closes. runStartupReminders reads the settings once and goes through the reminders in a
 * fixed order, some as query windows and some as clicks on the main window. registerQueryPresets
 * makes the commands and the reminders reachable, and unregisterQueryPresets takes them out again.
 */
#include "querypresets.h"

#include "client/query/tfquery.h"
#include "client/session/connection.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/commands/commandtable.h"
#include "common/calendar.h"
#include "platform/db/numbers.h"

#include <QList>
#include <QPair>
#include <QPlainTextEdit>

#include <optional>
#include <stdexcept>

namespace query {

namespace {

const QString kPartners = QStringLiteral("往来客商查询");
const QString kPartnersRight = QStringLiteral("往来客商查询权限");
const QString kBalances = QStringLiteral("应收应付查询");
const QString kBalancesRight = QStringLiteral("应收应付查询权限");

// Keys under which the commands' steps are registered and later removed, so both functions at the
// end must use the same names.
const QString kFlowBalances = QStringLiteral("应收应付");
const QString kFlowReview = QStringLiteral("需复查的客户");
const QString kFlowBirthday = QStringLiteral("过生日的客户");
const QString kFlowSuppliers = QStringLiteral("需提醒的供货商");
const QString kFlowWholesale = QStringLiteral("需提醒的批发客户");

// Run requests for 往来客商查询. presetEdits has no labels for that kind, so these texts fill no
// condition edits there.
const QString kArgBirthday = QStringLiteral("查询今天生日的客户");
const QString kArgReview = QStringLiteral("查询今天需复查的客户");
const QString kArgWholesale = QStringLiteral("查询需提醒的批发客户");
const QString kArgSuppliers = QStringLiteral("查询需提醒的供货商");

// The rows of the group 启动配置, found by name without regard to case.
class StartSettings {
 public:
  // One read fetches the whole group, so an object keeps the settings as they stood when it was
  // made. The start-up run shares one object; openBirthdayQuery makes a new one for each call.
  StartSettings() {
    const transport::OpenResult r =
        client::connection().open(1, QStringLiteral("select name, f_value from systemset where mkey='启动配置'"));
    for (const QVariantList& row : r.rows) rows_.append({row.value(0).toString(), row.value(1).toString()});
  }
  // No value means that the row is missing; a row with an empty value gives an empty string
  // instead. If two names differ in case alone, the first row wins.
  std::optional<QString> value(const QString& name) const {
    for (const auto& [n, v] : rows_)
      if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    return std::nullopt;
  }
  // Names ignore case but the value does not: a missing row, "True" and "1" all count as off.
  bool on(const QString& name) const { return value(name) == QStringLiteral("true"); }

 private:
  QList<QPair<QString, QString>> rows_;
};

// Throws on an empty text or a day that does not exist, such as 2023-02-30, so no condition is
// built from an invalid date.
QDate dateOf(const QString& text) {
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) throw std::runtime_error(QString(QStringLiteral("'") + text + QStringLiteral("' is not a valid date")).toStdString());
  return d;
}

void openBirthday(client::Shell& main, const StartSettings& settings) {
  // Without the row the lead stays 0 and the query asks for the business date itself. A text that
  // is no integer throws and does not pass for 0.
  int lead = 0;
  if (const auto days = settings.value(QStringLiteral("客户生日提前提醒天数"))) {
    const auto n = db::parseInteger(days->trimmed());
    if (!n) throw std::runtime_error(QString(QStringLiteral("'") + *days + QStringLiteral("' is not a valid integer value")).toStdString());
    lead = int(*n);
  }
  const QString level = settings.value(QStringLiteral("会员级别")).value_or(QString());
  // The lead moves the one day asked for and does not widen it to a range: business date
  // 2024-12-30 with a lead of 3 asks for 2025-01-02, so for "01-02". A missing level row gives an
  // empty level, which drops the level test.
  openQuery(main, kPartners, kArgBirthday, birthdayCondition(dateOf(main.session().WorkDate).addDays(lead), level));
}

void openReview(client::Shell& main) { openQuery(main, kPartners, kArgReview, reviewCondition(main.session().WorkDate)); }

void openRemind(client::Shell& main, bool suppliers) {
  openQuery(main, kPartners, suppliers ? kArgSuppliers : kArgWholesale,
            remindCondition(dateOf(main.session().WorkDate), suppliers ? QStringLiteral("/供货商") : QStringLiteral("/批发客户")));
}

}  // namespace

// Labels and parts are paired by position up to the end of the shorter list. For 配镜记录查询, "A7:Ann"
// gives 客户编号 "A7" and 客户全名 "Ann" but no 手机号码, and a fourth part would be dropped. An empty part
// between two colons still gives a pair, with an empty text.
QList<QPair<QString, QString>> presetEdits(const QString& kind, const QString& arg) {
  static const QStringList customerKinds{"配镜记录查询", "积分变化查询", "短信收发记录查询"};
  static const QStringList employeeKinds{"职员提成查询", "职员验光次数查询", "职员制镜数量查询"};
  QStringList labels;
  if (customerKinds.contains(kind)) labels = {QStringLiteral("客户编号"), QStringLiteral("客户全名"), QStringLiteral("手机号码")};
  else if (employeeKinds.contains(kind)) labels = {QStringLiteral("职员姓名"), QStringLiteral("起始日期"), QStringLiteral("终止日期")};
  QList<QPair<QString, QString>> out;
  // Splitting an empty text gives one empty part, which would otherwise name the first label with
  // an empty value.
  if (arg.isEmpty()) return out;
  const QStringList parts = arg.split(QLatin1Char(':'));
  for (int i = 0; i < labels.size() && i < parts.size(); ++i) out.append({labels.at(i), parts.at(i)});
  return out;
}

QString balancesCondition() { return QStringLiteral("(应收款 [不等于] 0 [或者] 应付款 [不等于] 0)"); }

QString reviewCondition(const QString& workDate) {
  return QStringLiteral("是否复查 [等于] '是' [并且] 复查日期 [等于] '") + workDate + QLatin1Char('\'');
}

QString birthdayCondition(const QDate& day, const QString& level) {
  // A birthday is kept as "yyyy-mm-dd" or, without its year, as "mm-dd": the day must be the whole
  // text or follow the year's "-", never a match inside the year ("2003-01-15" holds "03-01").
  auto sameDay = [](const QString& field, const QString& mmdd) -> QString {
    // For 1 March this gives: 生日 [等于] '03-01' [或者] 生日 [包含] '-03-01'. Both "03-01" and "1990-03-01"
    // match.
    return field + QStringLiteral(" [等于] '") + mmdd + QStringLiteral("' [或者] ") + field + QStringLiteral(" [包含] '-") + mmdd +
           QLatin1Char('\'');
  };
  // The outer brackets hold the solar and lunar tests together, so that the level added below
  // narrows the whole group and not just its last alternative.
  QString text = QLatin1Char('(') + sameDay(QStringLiteral("生日"), day.toString(QStringLiteral("MM-dd"))) + QLatin1Char('\n') +
                 QStringLiteral(" [或者] ") + sameDay(QStringLiteral("农历生日"), common::LunarDateText(day)) + QLatin1Char(')');
  if (!level.isEmpty()) text += QStringLiteral("\n [并且] 会员级别 [大于等于] '") + level + QLatin1Char('\'');
  return text;
}

QString remindCondition(const QDate& workDate, const QString& classPath) {
  return QStringLiteral("提醒日期 [等于] '") + workDate.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("' [并且] 类别 [包含] '") +
         classPath + QLatin1Char('\'');
}

// Dates written as yyyy-MM-dd sort as text in the order of the days, so [小于等于] works, and a
// deadline on the business date itself is included. An empty text sorts before every date and
// would pass that test, hence the [大于] '' in each half.
QString overdueCondition(const QString& workDate) {
  return QStringLiteral("(应收期限 [大于] '' [并且] 应收期限 [小于等于] '") + workDate +
         QStringLiteral("') [或者] (应付期限 [大于] '' [并且] 应付期限 [小于等于] '") + workDate + QStringLiteral("')");
}

// The limits stand without quotes because they are fields, compared with the balance of the same
// row. A balance equal to its limit is not listed.
QString overLimitCondition() { return QStringLiteral("应收款 [大于] 应收上限 [或者] 应付款 [大于] 应付上限"); }

// The fields must be set before exec, which returns when the window closes; the window is then
// destroyed with this call. Callers that open several queries therefore show them one after
// another. An empty condition still replaces the text of Memo1.
void openQuery(client::Shell& main, const QString& kind, const QString& arg, const QString& condition) {
  TFquery window(main.mainWidget());
  window.QueryKind = kind;
  window.QueryArg = arg;
  window.Memo1->setPlainText(condition);
  window.exec();
}

void openBirthdayQuery(client::Shell& main) { openBirthday(main, StartSettings()); }

void runStartupReminders(client::Shell& main) {
  const StartSettings settings;
  // The setting is tested first, so the right is asked for only when the reminder is on. With an
  // empty right the setting alone decides, as for 是否显示需回访的客户.
  auto runs = [&](const QString& name, const QString& right) {
    return settings.on(name) && (right.isEmpty() || main.session().HasRight(right, false));
  };
  const QString date = main.session().WorkDate;
  if (runs(QStringLiteral("是否显示库存上限报警"), QStringLiteral("库存上限报警权限"))) main.PerformClick(QStringLiteral("N96"));
  if (runs(QStringLiteral("是否显示库存下限报警"), QStringLiteral("库存下限报警权限"))) main.PerformClick(QStringLiteral("N97"));
  if (runs(QStringLiteral("是否显示超期应收应付款"), kBalancesRight)) openQuery(main, kBalances, QString(), overdueCondition(date));
  if (runs(QStringLiteral("是否显示超额应收应付款"), kBalancesRight)) openQuery(main, kBalances, QString(), overLimitCondition());
  // Unlike the two balance reminders above, this one carries a run request and leaves the
  // condition empty.
  if (runs(QStringLiteral("是否显示应收单据"), kBalancesRight))
    openQuery(main, QStringLiteral("应收单据查询"), QStringLiteral("查询当前应收单据"), QString());
  // Hands on the settings already read; openBirthdayQuery would read the group again.
  if (runs(QStringLiteral("是否显示今天过生日的客户"), kPartnersRight)) openBirthday(main, settings);
  if (runs(QStringLiteral("是否显示需复查的客户"), kPartnersRight)) openReview(main);
  if (runs(QStringLiteral("是否显示需提醒的批发客户"), kPartnersRight)) openRemind(main, false);
  if (runs(QStringLiteral("是否显示需提醒的供货商"), kPartnersRight)) openRemind(main, true);
  if (runs(QStringLiteral("是否显示需回访的客户"), QString())) main.PerformClick(QStringLiteral("N161"));
}

void registerQueryPresets() {
  // The rights of these commands are tested by the command table before their steps run.
  client::registerCommandFlow(kFlowBalances, [](client::Shell& main, const client::Command&) {
    openQuery(main, kBalances, QString(), balancesCondition());
  });
  client::registerCommandFlow(kFlowReview, [](client::Shell& main, const client::Command&) { openReview(main); });
  client::registerCommandFlow(kFlowBirthday, [](client::Shell& main, const client::Command&) { openBirthdayQuery(main); });
  client::registerCommandFlow(kFlowSuppliers, [](client::Shell& main, const client::Command&) { openRemind(main, true); });
  client::registerCommandFlow(kFlowWholesale, [](client::Shell& main, const client::Command&) { openRemind(main, false); });
  client::registerStartupReminders(runStartupReminders);
}

// Mirrors registerQueryPresets: a flow added there needs its name in this list too.
void unregisterQueryPresets() {
  for (const QString& flow : {kFlowBalances, kFlowReview, kFlowBirthday, kFlowSuppliers, kFlowWholesale}) client::unregisterCommandFlow(flow);
  client::registerStartupReminders(nullptr);
}

}  // namespace query
