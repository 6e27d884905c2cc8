// Row actions of the query window that are not about documents: the record behind a row in the
// entry window, the result as a chart, and the account-subject lists narrowed by the subject search.
#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/tfdialog.h"
#include "client/query/busywindow.h"
#include "client/query/querysql.h"
#include "client/query/rowkey.h"
#include "client/query/tfchart.h"
#include "client/query/rowactions.h"
#include "client/query/tfquery.h"
#include "client/query/worktables.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <stdexcept>

namespace {

// The entry kind a customer category path names; the last root it contains wins.
QString partnerEntryKind(const QString& path, QString kind) {
  // The order of this list decides, not the position in the path: a path holding both 供货商 and 零售客户
  // gives 供货商录入, because 供货商 is tested last. A path that contains none of the roots returns the
  // kind passed in, so a caller can chain calls without losing an earlier find.
  for (const char* root : {"零售客户", "批发客户", "供货商"})
    if (path.contains(QString::fromUtf8(root))) kind = QString::fromUtf8(root) + QStringLiteral("录入");
  return kind;
}

// The rightmost column of that caption; -1 when the grid has none.
int lastColumnCaptioned(const widgets::StringGrid& g, const QString& caption) {
  // Row 0 holds the captions. The scan runs on after a match so that a later column with the same
  // caption replaces an earlier one.
  int found = -1;
  for (int c = 0; c < g.colCount(); ++c)
    if (g.cell(c, 0) == caption) found = c;
  return found;
}

// One chartable result: kind is compared with QueryKind, label and value are field names looked
// for in the chart's data, and title and series are the two captions handed over in that order.
struct ChartKind {
  const char* kind;
  const char* label;
  const char* value;
  const char* title;
  const char* series;
};

// For the first two rows the fields must be columns of the window's own result statement; for
// 商品销售查询 they must be the columns of the work table that ChartClick builds.
const ChartKind kResultCharts[] = {
    {"客户职业统计", "business", "number", "客户职业统计图", "人数"},
    {"客户来店原因统计", "whycome", "number", "客户来店原因统计图", "人数"},
    {"商品销售查询", "class", "xsje", "商品销售情况比较", "销售额"},
};

// Drops the sales chart's work table however the chart ends.
class ChartTable {
 public:
  ChartTable() = default;
  ~ChartTable() { query::workTables().exec(QStringLiteral("DROP TABLE IF EXISTS ") + query::kReadTemp); }
  ChartTable(const ChartTable&) = delete;
  ChartTable& operator=(const ChartTable&) = delete;
};

}  // namespace

// Opens the entry window for the current row. The kind is settled in steps, each able to replace
// the one before: the row's 类别 cells, then the customer's class on the server, then the fixed
// kinds of certain queries. With no key, a key that is not an integer, or no kind at the end,
// nothing opens.
void query::RecordActions::ShowRecordClick() {
  widgets::StringGrid& g = *q_.StringGrid1;
  const std::optional<QString> key = query::currentKey(g);
  if (!key) return;
  const int row = g.row();
  QString name;
  if (q_.QueryKind == QStringLiteral("客户备注记录查询")) {
    if (client::sessionRefuses(QStringLiteral("客户备注修改权限"), true)) return;
    // The first column with this caption is used even if its cell is empty; the name then stays
    // empty and the window still opens.
    for (int c = 0; c < g.colCount() && name.isEmpty(); ++c)
      if (g.cell(c, 0) == QStringLiteral("客户全名")) {
        name = g.cell(c, row);
        break;
      }
  }
  const std::optional<qint64> id = db::parseInteger(*key);
  if (!id) return;

  QString kind;
  for (int c = 0; c < g.colCount(); ++c)
    if (g.cell(c, 0) == QStringLiteral("类别") && !g.cell(c, row).isEmpty()) kind = partnerEntryKind(g.cell(c, row), kind);
  // Asked only when the grid gave no kind, which spares a round trip for results that show a
  // usable category. A missing customer row leaves the kind empty.
  if (kind.isEmpty()) {
    const transport::OpenResult customer =
        client::connection().open(1, QStringLiteral("select class from customer where id=?"), {*id});
    if (!customer.rows.isEmpty()) kind = partnerEntryKind(db::valueText(customer.rows.at(0).value(0)), kind);
  }
  // These assignments come after the category steps because the query kind outranks whatever
  // category was found.
  if (q_.QueryKind == QStringLiteral("职员工资查询")) kind = QStringLiteral("工资录入");
  else if (q_.QueryKind == QStringLiteral("短信收发记录查询")) kind = QStringLiteral("短信收发记录录入");
  else if (q_.QueryKind == QStringLiteral("消息记录查询")) kind = QStringLiteral("消息录入");
  if (q_.QueryKind == QStringLiteral("客户备注记录查询")) kind = QStringLiteral("客户备注录入");
  if (kind.isEmpty()) return;

  const bool edits = q_.QueryArg == QStringLiteral("查询今天需复查的客户") || q_.QueryKind == QStringLiteral("往来客商查询") ||
                     q_.QueryKind == QStringLiteral("回访客户查询") || q_.QueryKind == QStringLiteral("客户备注记录查询");
  // For remark records the argument joins key and name with a colon: key 17 and name A give
  // "17:A". Other kinds pass an empty argument.
  client::WindowRequest request{.parent = &q_,
                                .kind = kind,
                                .mode = edits ? QStringLiteral("修改") : QStringLiteral("查看"),
                                .id = *id,
                                .arg = q_.QueryKind == QStringLiteral("客户备注记录查询") ? *key + QLatin1Char(':') + name : QString()};
  // The entry window may open query windows of its own.
  const query::KeepFquery keep;
  client::openWindow(QStringLiteral("TFwbaseinfo"), request);
}

// Picks the chart definition for the query kind, gathers its data and shows it modally. Sales
// figures are copied from the grid into readtemp and read back; the other kinds run the result
// statement again, on the work tables or the server as ResultLocal says. A query kind without a
// definition does nothing.
void query::RecordActions::ChartClick() {
  const ChartKind* chosen = nullptr;
  for (const ChartKind& k : kResultCharts)
    if (q_.QueryKind == QString::fromUtf8(k.kind)) chosen = &k;
  if (!chosen) return;
  const bool sales = q_.QueryKind == QStringLiteral("商品销售查询");
  if (sales && !q_.QueryMode.contains(QStringLiteral("按类"))) {
    ui::information(QStringLiteral("请先按类查询。"), &q_);
    return;
  }
  // Declared before the data and the chart, so it is destroyed after both and the table is dropped
  // only once the chart has closed.
  std::optional<ChartTable> table;
  transport::OpenResult data;
  if (sales) {
    db::Connection& work = query::workTables();
    // Set before the table is created, so a failure while creating or filling it also ends in the
    // drop; IF EXISTS covers the case where no table came about.
    table.emplace();
    query::createWorkTable(work, query::kReadTemp,
                           {{QStringLiteral("class"), query::WorkField::Text, 200}, {QStringLiteral("xsje"), query::WorkField::Float, 0}});
    const widgets::StringGrid& g = *q_.StringGrid1;
    const int category = lastColumnCaptioned(g, QStringLiteral("商品类别"));
    const int amount = lastColumnCaptioned(g, QStringLiteral("销售金额"));
    const QStringList fields{QStringLiteral("class"), QStringLiteral("xsje")};
    // Copying starts below the captions and stops at the first empty category cell, so rows after
    // a gap are not charted. Without a category column no row is copied.
    for (int r = 1; category >= 0 && r < g.rowCount() && !g.cell(category, r).isEmpty(); ++r) {
      const QString text = amount >= 0 ? g.cell(amount, r) : QString();
      const std::optional<double> value = db::parseNumber(text);
      if (!value) throw std::runtime_error(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString());
      query::appendWorkRow(work, query::kReadTemp, fields, {g.cell(category, r), *value});
    }
    data = query::readWorkTables(work, QStringLiteral("select * from readtemp"));
  } else if (!q_.ResultSql.isEmpty()) {
    // The result read again from the statement that filled the grid.
    data = q_.ResultLocal ? query::readWorkTables(query::workTables(), q_.ResultSql) : client::connection().open(1, q_.ResultSql);
  }
  TFchart chart(&q_);
  chart.DataSet = data;
  chart.LabelField = QString::fromUtf8(chosen->label);
  chart.ValueFields = {QString::fromUtf8(chosen->value)};
  chart.Titles = {QString::fromUtf8(chosen->title), QString::fromUtf8(chosen->series)};
  chart.SeriesCount = 1;
  chart.exec();
}

void query::RecordActions::SubjectQueryClick() {
  QStringList conditions;
  {
    // The dialog lives in its own block, so it is gone before the busy window appears and the grid
    // is refilled. Leaving it unconfirmed keeps the current result.
    TFdialog dialog(&q_);
    dialog.DialogKind = QStringLiteral("科目查询");
    dialog.exec();
    if (!dialog.Confirmed) return;
    conditions = dialog.Results;
  }
  // Each use narrows the unfiltered result: CurrentSql stays as the query left it.
  QString sql = q_.CurrentSql;
  for (const QString& condition : std::as_const(conditions)) query::appendTerm(sql, condition);
  // The ordering has to follow the last condition, since a term after ORDER BY is not valid SQL;
  // CurrentSql must therefore carry no ordering of its own.
  sql += QStringLiteral(" order by number,name");
  const query::BusyWindow busy(&q_);
  q_.ResultRow = 1;
  q_.FillResultGridFrom(QString(), sql, true);
  q_.ShowTotals();
}
