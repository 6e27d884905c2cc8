// The query window's run: the result columns, the lens and frame matrices and the common query.
#include "tfquery.h"
#include "tfqueryshared.h"

#include "client/commands/windowlinks.h"
#include "client/session/connection.h"
#include "client/dialogs/datebutton.h"
#include "client/dialogs/tfcchoose.h"
#include "client/dialogs/tfchoose.h"
#include "client/dialogs/tfset.h"
#include "client/query/attendance.h"
#include "client/query/busywindow.h"
#include "client/query/categorynavigation.h"
#include "client/query/customtab.h"
#include "client/query/monthreport.h"
#include "client/query/queryactions.h"
#include "client/query/querypresets.h"
#include "client/query/stockmatrix.h"
#include "client/query/worktables.h"
#include "client/session/failures.h"
#include "client/session/session.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "common/fonts.h"
#include "common/rights.h"
#include "platform/db/database.h"
#include "platform/db/numbers.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMultiHash>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

// Blanks the grid for a new run. In a matrix kind, row 0 and column 0 hold the labels that
// placeFrameRow searches and printMatrix reads, so the loops start at 1 and leave them standing.
void TFquery::clearGridRows() {
  if (!isMatrixKind(QueryKind)) {
    StringGrid1->clearRows();
    return;
  }
  for (int r = 1; r < StringGrid1->rowCount(); ++r)
    for (int c = 1; c < StringGrid1->colCount(); ++c) StringGrid1->setCell(c, r, QString());
}

// Lays out the uncaptioned results first, then the row number, then the captioned results. With 2
// uncaptioned results among 5, p is 3: columns 0 and 1 get width -1, column 2 is the row number
// and columns 3 to 5 carry captions. The first p columns end up fixed, and PrintClick looks for
// the row number at fixedCols() - 1, so it has to stay the last of them.
void TFquery::SetupResultColumns(const QList<query::ResultColumnDef>& rows) {
  widgets::StringGrid* g = StringGrid1;
  int hidden = 0;
  for (const auto& r : rows) hidden += r.cfname.isEmpty() ? 1 : 0;
  const int p = hidden + 1;
  // Nothing is fixed while the columns are rebuilt; the fixed count comes back at the end, once it
  // is known whether a column lies beyond p.
  g->setFixedCols(0);
  g->clearRows();
  g->setColCount(p);
  g->setRowCount(17);
  for (int c = 0; c < p - 1; ++c) g->setColWidth(c, -1);
  g->setColWidth(p - 1, 37);
  g->setCell(p - 1, 0, QStringLiteral("行号"));
  for (const auto& r : rows) {
    if (r.cfname.isEmpty()) continue;
    g->setColCount(g->colCount() + 1);
    g->setColWidth(g->colCount() - 1, g->openingWidth(r.cfname, r.width));
    g->setCell(g->colCount() - 1, 0, r.cfname);
  }
  // A matrix replaces the columns just built with its own, so this has to come before the column
  // count is compared with p.
  if (QueryKind == QStringLiteral("镜架库存查询")) query::StockMatrix(*this).buildFrameMatrix();
  if (isLensKind(QueryKind)) query::StockMatrix(*this).buildLensMatrix();
  // An empty definition gets a spare column of width -1. That lifts the count above p, so the
  // message below is left for definitions whose results all lack a caption.
  if (rows.isEmpty()) {
    g->setColCount(g->colCount() + 1);
    g->setColWidth(g->colCount() - 1, -1);
  }
  if (p < g->colCount()) {
    g->setFixedCols(p);
  } else {
    // For a non-matrix kind, zero fixed columns also make PrintClick return early, as its number
    // column then works out at -1.
    g->setFixedCols(0);
    ui::information(QStringLiteral("请选择查询结果。"), this);
  }
}

// Takes the first checked radio button whose text is one of the four pairs; checked buttons with
// other texts are passed over. The first character signs the spheres and the last the cylinders.
// An empty result leaves the labels unsigned.
QString query::StockMatrix::signPair() const {
  for (const QPointer<QWidget>& w : q_.panelControls()) {
    auto* radio = qobject_cast<QRadioButton*>(w.data());
    if (radio && radio->isChecked()) {
      const QString t = radio->text();
      if (t == QStringLiteral("+/+") || t == QStringLiteral("-/-") || t == QStringLiteral("+/-") || t == QStringLiteral("-/+")) return t;
    }
  }
  return {};
}

// The size is fixed: labels, 25 cylinders and a total make 27 columns; a header, 121 spheres and a
// total make 123 rows. In steps of 0.25 the spheres run from 0.00 to 30.00 and the cylinders to
// 6.00. The caps in placeLensRow (120 and 24) and the limits in printMatrix (26 columns, row 121)
// follow from these sizes, so they have to change together.
void query::StockMatrix::buildLensMatrix() {
  widgets::StringGrid* g = q_.StringGrid1;
  g->setColCount(27);
  g->setRowCount(123);
  for (int r = 0; r < 123; ++r) g->clearRow(r);
  for (int c = 0; c <= 25; ++c) g->setColWidth(c, q_.LargeFont ? 57 : 45);
  g->setColWidth(26, 45);
  g->setCell(0, 0, QStringLiteral("屈/散"));
  g->setCell(0, 122, QStringLiteral("合计："));
  g->setCell(26, 0, QStringLiteral("合计："));
  const QString pair = signPair();
  const QString rowSign = pair.isEmpty() ? QString() : pair.left(1);
  const QString colSign = pair.isEmpty() ? QString() : pair.right(1);
  // Pads to two decimals: 3 becomes 3.00, 0.5 becomes 0.50 and 0.25 stays. Under the pair -/+ row
  // 3 is labelled -0.50 and column 3 +0.50.
  auto label = [](double v) {
    QString t = general(v);
    if (!t.contains(QLatin1Char('.'))) t += QStringLiteral(".00");
    else if (t.section(QLatin1Char('.'), 1).size() == 1) t += QLatin1Char('0');
    return t;
  };
  for (int r = 1; r <= 121; ++r) g->setCell(0, r, rowSign + label((r - 1) * 0.25));
  for (int c = 1; c <= 25; ++c) g->setCell(c, 0, colSign + label((c - 1) * 0.25));
}

// Takes its labels from the goods table, not from the query's result: one row per distinct model
// and one column per distinct colour, each followed by a total. placeFrameRow later finds its cell
// by these texts.
void query::StockMatrix::buildFrameMatrix() {
  widgets::StringGrid* g = q_.StringGrid1;
  g->setColCount(3);
  g->setRowCount(10);
  for (int r = 0; r < g->rowCount(); ++r) g->clearRow(r);
  for (int c = 0; c < 3; ++c) g->setColWidth(c, c == 0 ? 137 : 77);
  g->setCell(0, 0, QStringLiteral("型号\\颜色"));
  QString filter;
  if (auto* edit = qobject_cast<QLineEdit*>(q_.editLabelled(QStringLiteral("品名")))) filter = edit->text();
  // The same restriction goes into both selects, so models and colours are drawn from the same
  // goods. It is an exact match on the name, and an empty field restricts nothing.
  const QString restrict = filter.isEmpty() ? QString() : QStringLiteral(" and pm=") + query::literal(filter);
  transport::ClientConnection& c = client::connection();
  const auto models = c.open(2, QStringLiteral("select distinct xh from goods where class like '/镜架%'") + restrict);
  int row = 1;
  for (const QVariantList& m : models.rows) {
    // Grows one row ahead of need, which leaves room for the total under the last model.
    if (row + 1 >= g->rowCount()) g->setRowCount(row + 2);
    g->setCell(0, row++, m.value(0).toString());
  }
  if (row >= g->rowCount()) g->setRowCount(row + 1);
  g->setCell(0, row, QStringLiteral("合计："));
  // Cuts the unused opening rows: 4 models fill rows 1 to 4, the total stands in row 5 and 6 rows
  // remain. Without models the total is in row 1.
  g->setRowCount(row + 1);
  const auto colours = c.open(2, QStringLiteral("select distinct color from goods where class like '/镜架%'") + restrict);
  int col = 1;
  for (const QVariantList& m : colours.rows) {
    if (col >= g->colCount()) g->setColCount(col + 1);
    g->setColWidth(col, 77);
    g->setCell(col++, 0, m.value(0).toString());
  }
  if (col >= g->colCount()) g->setColCount(col + 1);
  g->setColWidth(col, 77);
  g->setCell(col, 0, QStringLiteral("合计："));
  // Two colours give 4 columns; none gives 2, which drops the third opening column.
  g->setColCount(col + 1);
}

void TFquery::SpeedButton1Click() { RunInNormalMode(QStringLiteral("常用一般查询")); }

void TFquery::RunInNormalMode(const QString& mode) {
  // Direct children only: deleting a widget deletes its own children too, so a recursive list
  // would hold pointers to widgets already gone.
  for (QWidget* w : Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  BuildButtonBar(5, 5, QString());
  // repaint() draws at once, while update() would wait for the event loop, which the query holds
  // up.
  repaint();
  const BusyWindow busy(this);
  QueryMode = mode;
  // The custom mode is tested first, so it also wins for a computed kind.
  if (mode == QStringLiteral("自定义一般查询")) RunCustomQuery(QStringLiteral("一般查询"));
  else if (isComputedKind(QueryKind)) RunSpecialQuery(QStringLiteral("一般查询"));
  else RunCommonQuery(QStringLiteral("一般查询"));
  if (QueryKind == QStringLiteral("库存查询") && PriceMode != QStringLiteral("成本均价")) ApplyPriceMode();
  ShowTotals();
}

// Keeps the conditions of this run in the readset table, where PrintClick reads the contents back
// for the lines above the printed table. Contents go to the content column, states to etname, both
// keyed by the condition's ord.
void TFquery::storeConditionValues(const query::ComposeResult& composed) {
  if (composed.contents.isEmpty() && composed.states.isEmpty()) return;
  db::Connection local(readsetPath());
  // Only values that differ from the stored ones are written: a run with the same conditions leaves the
  // table, and the disk, alone.
  QMultiHash<int, QPair<QString, QString>> stored;
  for (const db::Row& r : local.query(QStringLiteral("select ord, content, etname from readset where rname=? and setname='查询条件' and ifr='true'"), {QueryKind}))
    stored.insert(int(r.integer("ord")), {r.text("content"), r.text("etname")});
  // Several rows may share an ord, and one that differs is enough to write, since the update sets
  // them all. An ord with no stored row compares as equal, so no update is queued that would match
  // nothing.
  auto differs = [&](int ord, const QString& value, bool content) {
    const auto rows = stored.values(ord);
    return std::any_of(rows.begin(), rows.end(), [&](const QPair<QString, QString>& p) { return (content ? p.first : p.second) != value; });
  };
  QList<std::tuple<QString, QString, int>> writes;
  for (auto it = composed.contents.cbegin(); it != composed.contents.cend(); ++it)
    if (differs(it.key(), it.value(), true)) writes.append({QStringLiteral("content"), it.value(), it.key()});
  for (auto it = composed.states.cbegin(); it != composed.states.cend(); ++it)
    if (differs(it.key(), it.value(), false)) writes.append({QStringLiteral("etname"), it.value(), it.key()});
  if (writes.isEmpty()) return;
  db::Transaction t(local);
  // The column name cannot be a bound parameter, so it is joined in; it is one of the two literals
  // above. The values are bound.
  for (const auto& [column, value, ord] : writes)
    local.exec(QStringLiteral("update readset set ") + column + QStringLiteral("=? where rname=? and setname='查询条件' and ifr='true' and ord=?"), {value, QueryKind, ord});
  t.commit();
}

// Fills the input from two sources: the stored definition of the kind and the live state of the
// panel's controls. It runs before storeConditionValues, so the content and etname read here are
// those from before this run.
void TFquery::readDefinition(query::ComposeInput& in) const {
  db::Connection local(readsetPath(), db::OpenMode::ReadOnly);
  for (const db::Row& r : local.query(QStringLiteral("select etname from readset where rname=? and setname='查询表名' order by rowid"), {QueryKind}))
    in.tables << r.text("etname");
  for (const db::Row& r : local.query(QStringLiteral("select * from readset where rname=? and setname='查询条件' and ifr='true' order by rowid"), {QueryKind})) {
    query::ConditionDef d;
    d.ord = int(r.integer("ord"));
    d.efname = r.text("efname");
    d.etname = r.text("etname");
    d.cfname = r.text("cfname");
    d.wobject = r.text("wobject");
    d.content = r.text("content");
    d.qstring = r.text("qstring");
    d.xzname = r.text("xzname");
    in.conditions << d;
    // A condition with its own qstring is passed on without a control value. One whose control is
    // not found likewise gets no entry in in.controls.
    if (!d.qstring.isEmpty()) continue;
    QWidget* w = controlByTag(d.ord);
    if (!w) continue;
    query::ControlValue v;
    if (auto* e = qobject_cast<QLineEdit*>(w)) v.text = e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      v.text = b->text();  // the stock distribution reads some boxes as edits with their caption
      v.checked = b->isChecked();
    }
    in.controls.insert(d.ord, v);
  }
  if (const auto g = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='分组' order by rowid"), {QueryKind}))
    in.grouping = g->text("qstring");
  if (const auto s = local.queryOne(QStringLiteral("select qstring from readset where rname=? and setname='排序' order by rowid"), {QueryKind}))
    in.sorting = s->text("qstring");
}

// Gathers the definition, the window's filters and the user's scope into one input, has
// composeCommonQuery turn it into SQL, then fills the grid, or the category blocks when run by
// category.
void TFquery::RunCommonQuery(const QString& mode) {
  const bool byCategory = mode == QStringLiteral("按类查询");
  query::ComposeInput in;
  in.kind = QueryKind;
  in.results = resultRows(byCategory ? query::resultDefinitionName(QueryKind, QStringLiteral("常用按类查询")) : QueryKind);
  if (byCategory) in.categories = query::CategoryNavigation(*this).currentBlocks();
  readDefinition(in);
  transport::ClientConnection& c = client::connection();
  in.categoryFilter = CategoryFilter;
  in.showReversed = ShowReversed;
  in.todayOnly = TodayOnly;
  in.singleCustomerOnly = SingleCustomerOnly;
  in.userName = client::sessionUserName();
  in.workDate = client::sessionWorkDate();
  if (in.userName != common::kSuperUser && query::scopeApplies(QueryKind)) {
    const auto user = c.open(2, QStringLiteral("select store, sell from userinfo where name=?"), {in.userName});
    // The values are read by position, so the order of the select list matters: store first, then
    // sell.
    if (!user.rows.isEmpty()) in.scope = query::UserScope{user.rows.at(0).value(0).toString(), user.rows.at(0).value(1).toString()};
  }
  // Turns a shown value into the one to compare with: it finds the row by the shown column and
  // returns its source column, bare when it parses as a number, else as a quoted literal. No row
  // gives nullopt. The lambda holds c by reference, so it must not be kept beyond this call.
  in.lookup = [&c](const QString& table, const QString& shown, const QString& lit, const QString& source) -> std::optional<QString> {
    const auto r = c.open(2, QStringLiteral("select * from ") + table + QStringLiteral(" where ") + shown + QLatin1Char('=') + lit);
    if (r.rows.isEmpty()) return std::nullopt;
    ResultRowView v{r, 0};
    const QString value = v.textOf(source);
    return db::parseNumber(value) ? value : query::literal(value);
  };

  // The header stands before anything can stop the run.
  clearGridRows();
  SetupResultColumns(in.results);
  const query::ComposeResult composed = query::composeCommonQuery(in);
  // Stored before the message is checked, so the entered conditions are kept even when the run
  // stops there.
  storeConditionValues(composed);
  // An empty base or rate means the composition set none; the value from before stays.
  if (!composed.commissionBase.isEmpty()) CommissionBase = composed.commissionBase;
  if (!composed.commissionRate.isEmpty()) CommissionRate = composed.commissionRate;
  if (!composed.message.isEmpty()) {
    // SetupResultColumns shows this same text itself when no result has a caption, so it is not
    // shown a second time.
    if (composed.message != QStringLiteral("请选择查询结果。")) ui::information(composed.message, this);
    return;
  }
  // Reached only when composing gave no message; a stopped run leaves the earlier statement in
  // place.
  CurrentSql = composed.currentSql;
  if (!composed.stocktakeStore.isEmpty()) StocktakeStore = composed.stocktakeStore;
  if (byCategory) {
    query::CategoryNavigation(*this).FillBlocks(composed.blocks, false);
    return;
  }
  clearGridRows();
  // Row 0 is the header, so filling starts at 1.
  ResultRow = 1;
  // The month report regroups the whole result, so it cannot fill as rows arrive.
  if (QueryKind == QStringLiteral("销售月报查询")) {
    FillResultGrid(QString(), query::sumByMonth(c.open(1, composed.sql)));
    ResultSql = composed.sql;
    ResultLocal = false;
  } else {
    FillResultGridFrom(QString(), composed.sql);
  }
}

// Puts one result row into its cell by computing the position from the two powers, without
// searching the labels. The added 1 skips the header row and the label column.
void query::StockMatrix::placeLensRow(const transport::OpenResult& result, int row) {
  const ResultRowView v{result, row};
  // A power of 1.75 gives 7, so grid row 8, which buildLensMatrix labels 1.75. Text that is no
  // number, a negative power or one that is no multiple of 0.25 gives 0, and larger powers stop at
  // the cap: sphere 31 gives 124 and lands on 120, the 30.00 row.
  auto index = [](const QString& power, int cap) {
    const double q = db::parseNumber(power).value_or(0) / 0.25;
    const int i = (q == std::floor(q) && q >= 0) ? int(q) : 0;
    return std::min(i, cap);
  };
  const int r = index(v.textOf(QStringLiteral("qgd")), 120);
  const int c = index(v.textOf(QStringLiteral("sgd")), 24);
  const QString& kind = q_.QueryKind;
  QString value;
  // The order of the tests matters: the sales order kind also contains 销售, so it has to be matched
  // by its full name before the general sales test, or it would show xssl instead of its pair of
  // quantities.
  if (kind.contains(QStringLiteral("库存"))) value = v.textOf(QStringLiteral("kcnumber"));
  else if (kind == QStringLiteral("镜片销售订单统计")) value = v.textOf(QStringLiteral("dhsl")) + QLatin1Char('\\') + v.textOf(QStringLiteral("wghsl"));
  else if (kind == QStringLiteral("镜片进货订单统计")) value = v.textOf(QStringLiteral("dhsl")) + QLatin1Char('\\') + v.textOf(QStringLiteral("wshsl"));
  else if (kind.contains(QStringLiteral("销售"))) value = v.textOf(QStringLiteral("xssl"));
  else value = v.textOf(QStringLiteral("jhsl"));
  // Zeros become blanks because printMatrix skips a sphere whose cells are all empty; a 0 would
  // count as filled. A pair with one nonzero side, such as 5\0, stays.
  if (value == QStringLiteral("0") || value == QStringLiteral("0\\0")) value.clear();
  q_.StringGrid1->setCell(c + 1, r + 1, value);
}

// Finds the cell by comparing the row's model and colour with the labels from buildFrameMatrix;
// the first exact match wins.
void query::StockMatrix::placeFrameRow(const transport::OpenResult& result, int row) {
  const ResultRowView v{result, row};
  widgets::StringGrid* g = q_.StringGrid1;
  const QString model = v.textOf(QStringLiteral("xh")), colour = v.textOf(QStringLiteral("color"));
  int gr = -1, gc = -1;
  for (int r = 1; r < g->rowCount() && gr < 0; ++r)
    if (g->cell(0, r) == model) gr = r;
  for (int c = 1; c < g->colCount() && gc < 0; ++c)
    if (g->cell(c, 0) == colour) gc = c;
  // A model or colour without a label, for instance one left out by the name filter, is dropped
  // and the grid does not grow.
  if (gr < 0 || gc < 0) return;
  const QString stock = v.textOf(QStringLiteral("kcnumber"));
  g->setCell(gc, gr, stock == QStringLiteral("0") ? QString() : stock);
}
