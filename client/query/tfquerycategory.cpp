// By category: the query window browses goods and customers down their category tree, one summary
// row per category of the current level, with 上一层 and 下一层 on the bottom bar. The runners compose
// the listings (composeCommonQuery, composeCustomQuery); here the current category, the mode and the
// one-run filter are decided.
#include "client/query/busywindow.h"
#include "client/session/connection.h"
#include "client/query/categorynavigation.h"
#include "client/query/categorysql.h"
#include "client/query/customtab.h"
#include "client/query/tfquery.h"
#include "client/query/translatecondition.h"
#include "client/session/failures.h"
#include "client/session/tdata.h"
#include "client/widgets/categorytree.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/database.h"
#include "platform/ui/messages.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>

#include "querytables.inc"

namespace {

const QString kByCategory = QStringLiteral("按类查询(&T)");
const QString kUp = QStringLiteral("上一层(&U)");
const QString kDown = QStringLiteral("下一层(&N)");

const KindRow* kindRowOf(const QString& kind) {
  for (const KindRow& k : kKinds)
    if (kind == QString::fromUtf8(k.kind)) return &k;
  return nullptr;
}

bool hasRows(const QString& rname, const QString& setname) {
  db::Connection local(TFquery::readsetPath(), db::OpenMode::ReadOnly);
  return local.queryOne(QStringLiteral("select 1 from readset where rname=? and setname=?"), {rname, setname}).has_value();
}

}  // namespace

void query::CategoryNavigation::LoadTree() {
  QTreeWidget*& tree = q_.CategoryTree;
  if (!tree) {
    tree = new QTreeWidget(&q_);
    tree->setObjectName(QStringLiteral("CategoryTree"));
    tree->hide();
  }
  tree->clear();
  q_.CategoryNode = nullptr;
  const KindRow* k = kindRowOf(q_.QueryKind);
  const QString blob = k ? QString::fromUtf8(k->tree) : QString();
  if (blob.isEmpty()) return;
  const transport::OpenResult r = client::connection().open(2, QStringLiteral("select f_value from t_blob where f_name=?"), {blob});
  if (r.rows.isEmpty()) return;
  widgets::FillCategoryTree(tree, widgets::ReadCategoryTree(db::valueText(r.rows.at(0).value(0))).roots);
}

void query::CategoryNavigation::EnableButtons() {
  // The kinds browsed by a class column, on the tabs the kind does not switch off, once the
  // definitions the listing reads exist. The client-computed reports come with their own runs.
  const QString& kind = q_.QueryKind;
  const KindRow* k = kindRowOf(kind);
  const bool offered = k && (!k->computed || query::classColumn(kind) == QStringLiteral("goods.class")) && !query::classColumn(kind).isEmpty() &&
                       hasRows(query::resultDefinitionName(kind, QStringLiteral("常用按类查询")), QStringLiteral("查询结果"));
  const QString off = k ? QString::fromUtf8(k->byClassOff) : QString();
  q_.SpeedButton7->setEnabled(offered && !off.contains(QLatin1Char('c')));
  q_.SpeedButton12->setEnabled(offered && !off.contains(QLatin1Char('u')) && hasRows(query::customDefinitionName(kind), QStringLiteral("查询表名")));
}

QList<query::CategoryBlock> query::CategoryNavigation::currentBlocks() const {
  QStringList names;
  const QTreeWidgetItem* node = q_.CategoryNode;
  if (!node) {
    for (int i = 0; i < q_.CategoryTree->topLevelItemCount(); ++i) names << q_.CategoryTree->topLevelItem(i)->text(0);
    return query::categoryBlocks(QString(), names);
  }
  for (int i = 0; i < node->childCount(); ++i) names << node->child(i)->text(0);
  return query::categoryBlocks(widgets::CategoryPath(node), names);
}

void query::CategoryNavigation::FillBlocks(const QList<query::BlockQuery>& blocks, bool trapped) {
  q_.clearGridRows();
  q_.ResultRow = 1;
  transport::ClientConnection& c = client::connection();
  for (const query::BlockQuery& b : blocks) {
    transport::OpenResult result;
    if (!trapped) {
      result = c.open(1, b.sql);
    } else {
      try {
        result = c.open(1, b.sql);
      } catch (const transport::ServerError&) {
        ui::information(query::conditionErrorMessage(), &q_);
        return;
      }
    }
    q_.ResultSql = b.sql;
    q_.ResultLocal = false;
    q_.FillResultGrid(b.label, result);
  }
}

void query::CategoryNavigation::Click(QToolButton* sender, bool customTab) {
  const QString caption = sender ? sender->text() : QString();
  q_.repaint();
  const query::BusyWindow busy(&q_);
  if (customTab) q_.QueryMode = QStringLiteral("自定义按类查询");
  if (caption == kByCategory) startBrowsing(customTab);
  else if (caption == kUp) levelUp(customTab);
  else if (caption == kDown) levelDown(customTab);
}

void query::CategoryNavigation::listCategories(bool customTab) {
  if (customTab) {
    q_.QueryMode = QStringLiteral("自定义按类查询");
    q_.RunCustomQuery(QStringLiteral("按类查询"));
  } else {
    q_.QueryMode = QStringLiteral("常用按类查询");
    if (TFquery::isComputedKind(q_.QueryKind)) q_.RunSpecialQuery(QStringLiteral("按类查询"));
    else q_.RunCommonQuery(QStringLiteral("按类查询"));
  }
}

void query::CategoryNavigation::listPlain(const QString& path, bool customTab) {
  // One plain run with the category's filter, emptied however the run ends.
  q_.QueryMode = customTab ? QStringLiteral("自定义一般查询") : QStringLiteral("常用一般查询");
  q_.CategoryFilter = query::categoryFilter(q_.QueryKind, path);
  struct Clear {
    QString& filter;
    ~Clear() { filter.clear(); }
  } clear{q_.CategoryFilter};
  if (customTab) q_.RunCustomQuery(QStringLiteral("一般查询"));
  else if (TFquery::isComputedKind(q_.QueryKind)) q_.RunSpecialQuery(QStringLiteral("一般查询"));
  else q_.RunCommonQuery(QStringLiteral("一般查询"));
}

void query::CategoryNavigation::startBrowsing(bool customTab) {
  // 上一层 and 下一层 take the bar's left, the kind's by-category buttons follow.
  for (QWidget* w : q_.Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
  int left = 5;
  TFquery* q = &q_;
  for (const QString& text : {kUp, kDown}) {
    auto* b = new QToolButton(q_.Panel2);
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(left, 5, 75, 22);
    left += 75;
    QObject::connect(b, &QToolButton::clicked, q, [q, b, customTab] {
      client::guarded([q, b, customTab] { customTab ? q->SpeedButton12Click(b) : q->SpeedButton7Click(b); });
    });
    b->show();
  }
  q_.BuildButtonBar(5, 155, QStringLiteral("按类"));
  q_.CategoryNode = nullptr;
  if (q_.CategoryTree->topLevelItemCount() > 0) listCategories(customTab);
  q_.ShowTotals();
}

void query::CategoryNavigation::levelUp(bool customTab) {
  if (!q_.CategoryNode) return;
  q_.CategoryNode = q_.CategoryNode->parent();
  listCategories(customTab);
  q_.ShowTotals();
}

void query::CategoryNavigation::levelDown(bool customTab) {
  QTreeWidgetItem*& node = q_.CategoryNode;
  const widgets::StringGrid& grid = *q_.StringGrid1;
  QStringList headers;
  for (int c = 0; c < grid.colCount(); ++c) headers << grid.cell(c, 0);
  const QString cell = grid.cell(query::categoryColumn(headers), grid.row());
  // A row of goods filed directly in a category (or in none): its plain list.
  if (cell.contains(QStringLiteral("未分类")) || cell.contains(QLatin1Char('/'))) {
    listPlain(cell.contains(QStringLiteral("未分类")) ? QString() : cell, customTab);
    q_.ShowTotals();
    // So that 上一层 returns to the listing just left.
    if (node && node->childCount() > 0) node = node->child(0);
  }
  QTreeWidgetItem* match = nullptr;
  const int count = node ? node->childCount() : q_.CategoryTree->topLevelItemCount();
  for (int i = 0; i < count && !match; ++i) {
    QTreeWidgetItem* n = node ? node->child(i) : q_.CategoryTree->topLevelItem(i);
    if (n->text(0) == cell) match = n;
  }
  if (!match) return;
  node = match;
  if (match->childCount() == 0) listPlain(widgets::CategoryPath(match), customTab);
  else listCategories(customTab);
  q_.ShowTotals();
}

void TFquery::SpeedButton7Click(QToolButton* sender) { query::CategoryNavigation(*this).Click(sender, false); }
void TFquery::SpeedButton12Click(QToolButton* sender) { query::CategoryNavigation(*this).Click(sender, true); }

void TFquery::placeCustomButtons() {
  if (!SpeedButton12) return;
  // The tab's buttons keep to its right edge: 查询, 重置 and 装入条件 in one column, 按类查询 and
  // 保存条件 right of it; the memo takes what is left.
  const int w = width() - 8;
  SpeedButton4->move(w - SpeedButton4->width() - 5, SpeedButton4->y());
  SpeedButton12->move(w - SpeedButton12->width() - 3, SpeedButton12->y());
  SpeedButton6->move(w - SpeedButton6->width() - SpeedButton12->width() - 5, SpeedButton6->y());
  for (QToolButton* b : {SpeedButton5, SpeedButton13}) b->move(SpeedButton6->x(), b->y());
  Speedutton2->move(SpeedButton12->x(), Speedutton2->y());
  Memo1->resize(std::max(100, SpeedButton6->x() - Memo1->x() - 5), Memo1->height());
}

void TFquery::fitConditionPanel() {
  // The panel is as wide as the box and as high as its lines need; more lines than the box shows
  // scroll, with 3 pixels to spare below the last.
  const int boxHeight = ConditionArea->height();
  const bool scrolls = panelHeight_ > boxHeight;
  const int width = ConditionArea->width() - (scrolls ? ConditionArea->verticalScrollBar()->sizeHint().width() : 0);
  ScrollBox1->resize(width, scrolls ? panelHeight_ + 3 : boxHeight);
}
