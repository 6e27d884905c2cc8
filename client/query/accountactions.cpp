// The customer account actions of the query window: due dates and credit limits of partners, the
// due date of documents, the settled mark of a document and the members' points cleared. Each writes
// one statement of its own through a provider (the server holds the columns to the account rights,
// the points to 超级用户), then brings the grid up to date.
#include "client/dialogs/tfdialog.h"
#include "client/session/connection.h"
#include "client/query/busywindow.h"
#include "client/query/rowactions.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfquery.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/rights.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QDate>

#include <algorithm>

namespace {

// The rightmost column of that caption; column 0 (the key) never counts.
int accountColumn(const widgets::StringGrid& g, const QString& caption) {
  int found = -1;
  for (int c = 1; c < g.colCount(); ++c)
    if (g.cell(c, 0) == caption) found = c;
  return found;
}

// The days a due date lies behind the business date, as the grid fills 超期天数.
QString overdueDaysOf(const QString& date) {
  if (date.isEmpty()) return {};
  const QDate from = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
  const QDate to = QDate::fromString(client::sessionWorkDate(), QStringLiteral("yyyy-MM-dd"));
  if (!from.isValid() || !to.isValid()) return {};
  return QString::number(from.daysTo(to));
}

struct AccountTarget {
  QString caption;  // the grid column the value shows in
  QString column;   // the column written
};

struct AccountAction {
  QString dialogKind;
  QString table;  // customer or maincheck
  QList<AccountTarget> targets;
  bool numbers = false;
};

// The selected row (or with the dialog's box the whole list) gets the dialog's values.
void setAccountValues(TFquery& q, const AccountAction& a) {
  widgets::StringGrid& g = *q.StringGrid1;
  const std::optional<QString> key = query::currentKey(g);
  if (!key) return;
  const int row = g.row();
  QList<int> columns;
  QStringList inputs;
  for (const AccountTarget& t : a.targets) {
    columns << accountColumn(g, t.caption);
    inputs << (columns.last() >= 0 ? g.cell(columns.last(), row) : QString());
  }
  QStringList results;
  {
    TFdialog dialog(&q);
    dialog.DialogKind = a.dialogKind;
    dialog.Inputs = inputs;
    dialog.exec();
    results = dialog.Results;
  }
  if (results.size() < a.targets.size() + 1) return;
  const bool wholeList = results.at(a.targets.size()) == QStringLiteral("true");

  QStringList assignments;
  QVariantList params;
  for (qsizetype i = 0; i < a.targets.size(); ++i) {
    assignments << a.targets.at(i).column + QStringLiteral("=?");
    if (a.numbers) params << db::parseNumber(results.at(i)).value_or(0);
    else params << results.at(i);
  }
  QString sql = QStringLiteral("update ") + a.table + QStringLiteral(" set ") + assignments.join(QStringLiteral(", "));
  if (wholeList) {
    // The rows the result lists, also when its condition names joined tables; none: every row.
    const QString scope = query::resultScope(a.table + QStringLiteral(".id"), q.CurrentSql);
    if (!scope.isEmpty()) sql += QStringLiteral(" where ") + scope;
  } else {
    sql += QStringLiteral(" where id=?");
    const std::optional<qint64> id = db::parseInteger(*key);
    params << (id ? QVariant(*id) : QVariant(*key));
  }
  client::connection().execute(2, sql, params);

  QList<int> rows;
  if (wholeList) {
    for (int r = 1; r < g.rowCount(); ++r)
      if (!g.cell(0, r).isEmpty()) rows << r;
  } else {
    rows << row;
  }
  // A document's days overdue follow its new due date.
  const int overdue = a.table == QStringLiteral("maincheck") ? accountColumn(g, QStringLiteral("超期天数")) : -1;
  for (int r : std::as_const(rows)) {
    for (qsizetype i = 0; i < a.targets.size(); ++i)
      if (columns.at(i) >= 0) g.setCell(columns.at(i), r, results.at(i));
    if (overdue >= 0) g.setCell(overdue, r, overdueDaysOf(results.at(0)));
  }
}

// The common query again in mode 一般查询 with its totals, the former row selected again.
void rerunCommon(TFquery& q) {
  widgets::StringGrid& g = *q.StringGrid1;
  const int row = g.row();
  const int col = g.col();
  {
    const query::BusyWindow busy(&q);
    q.QueryMode = QStringLiteral("常用一般查询");
    q.RunCommonQuery(QStringLiteral("一般查询"));
    q.ShowTotals();
  }
  if (g.rowCount() > 1) g.setCurrent(std::max(col, g.fixedCols()), std::clamp(row, 1, g.rowCount() - 1));
}

void markSettled(TFquery& q, const QString& question) {
  widgets::StringGrid& g = *q.StringGrid1;
  const int row = g.row();
  const int numberColumn = g.fixedCols() - 1;
  if (row < 1 || numberColumn < 1 || g.cell(numberColumn, row).isEmpty()) return;
  // The document id stands in the last hidden column, just left of the row numbers.
  const std::optional<qint64> id = db::parseInteger(g.cell(numberColumn - 1, row));
  if (!id) return;
  if (!ui::confirm(question, &q)) return;
  client::connection().execute(2, QStringLiteral("update maincheck set skje=cjmoney where id=?"), {*id});
  rerunCommon(q);
}

bool listsRows(const widgets::StringGrid& g) {
  const int numberColumn = g.fixedCols() - 1;
  if (numberColumn < 0) return false;
  for (int r = 1; r < g.rowCount(); ++r)
    if (!g.cell(numberColumn, r).isEmpty()) return true;
  return false;
}

}  // namespace

void query::AccountActions::SetCreditTermClick() {
  setAccountValues(q_, {QStringLiteral("往来期限"), QStringLiteral("customer"),
                           {{QStringLiteral("应收期限"), QStringLiteral("ystime")}, {QStringLiteral("应付期限"), QStringLiteral("yftime")}},
                           false});
}

void query::AccountActions::SetCreditLimitClick() {
  setAccountValues(q_, {QStringLiteral("往来限额"), QStringLiteral("customer"),
                           {{QStringLiteral("应收上限"), QStringLiteral("ysuplimit")}, {QStringLiteral("应付上限"), QStringLiteral("yfuplimit")}},
                           true});
}

void query::AccountActions::SetReceivableDueClick() {
  setAccountValues(q_, {QStringLiteral("单据应收期限"), QStringLiteral("maincheck"), {{QStringLiteral("应收期限"), QStringLiteral("ysrq")}}, false});
}

void query::AccountActions::SetPayableDueClick() {
  setAccountValues(q_, {QStringLiteral("单据应付期限"), QStringLiteral("maincheck"), {{QStringLiteral("应付期限"), QStringLiteral("ysrq")}}, false});
}

void query::AccountActions::MarkReceivedClick() { markSettled(q_, QStringLiteral("请确认是否真的把当前选中的应收单据标记为已收款？")); }

void query::AccountActions::MarkPaidClick() { markSettled(q_, QStringLiteral("请确认是否真的把当前选中的应付单据标记为已付款？")); }

void query::AccountActions::ClearPointsClick() {
  if (client::sessionUserName() != common::kSuperUser) {
    ui::information(QStringLiteral("只有超级用户才有此项操作的权限。"), &q_);
    return;
  }
  // Before a run, or on an empty result, no customer is listed: the statement would reach them all.
  if (q_.CurrentSql.isEmpty() || !listsRows(*q_.StringGrid1)) return;
  if (!ui::confirm(QStringLiteral("请再次确认，是否真的将所查询出客户的积分清零？"), &q_)) return;
  {
    const query::BusyWindow busy(&q_);
    QString sql = QStringLiteral("update customer set qcjf=0, jf=0");
    const QString scope = query::resultScope(QStringLiteral("customer.id"), q_.CurrentSql);
    if (!scope.isEmpty()) sql += QStringLiteral(" where ") + scope;
    client::connection().execute(3, sql);
  }
  q_.SpeedButton6Click();
  ui::information(QStringLiteral("所查询出客户的积分已经清零。"), &q_);
}
