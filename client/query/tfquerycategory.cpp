// By category: the query window browses goods and customers down their category tree, one summary
// row per category of the current level, with 上一层 and 下一层 on the bottom bar. The runners compose
// the listings (composeCommonQuery, composeCustomQuery); here the current category, the mode and the
// one-run filter are decided.
#include "client/query/busywindow.h"
#include "client/session/connection.h"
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

void TFquery::LoadCategoryTree() {
  if (!CategoryTree) {
    CategoryTree = new QTreeWidget(this);
    CategoryTree->setObjectName(QStringLiteral("CategoryTree"));
    CategoryTree->hide();
  }
  CategoryTree->clear();
  CategoryNode = nullptr;
  const KindRow* k = kindRowOf(QueryKind);
  const QString tree = k ? QString::fromUtf8(k->tree) : QString();
  if (tree.isEmpty()) return;
  const transport::OpenResult r = client::connection().open(2, QStringLiteral("select f_value from t_blob where f_name=?"), {tree});
  if (r.rows.isEmpty()) return;
  widgets::FillCategoryTree(CategoryTree, widgets::ReadCategoryTree(db::valueText(r.rows.at(0).value(0))).roots);
}

void TFquery::EnableCategoryButtons() {
  // The kinds browsed by a class column, on the tabs the kind does not switch off, once the
  // definitions the listing reads exist. The client-computed reports come with their own runs.
  const KindRow* k = kindRowOf(QueryKind);
  const bool offered = k && (!k->computed || query::classColumn(QueryKind) == QStringLiteral("goods.class")) && !query::classColumn(QueryKind).isEmpty() &&
                       hasRows(query::resultDefinitionName(QueryKind, QStringLiteral("常用按类查询")), QStringLiteral("查询结果"));
  const QString off = k ? QString::fromUtf8(k->byClassOff) : QString();
  SpeedButton7->setEnabled(offered && !off.contains(QLatin1Char('c')));
  SpeedButton12->setEnabled(offered && !off.contains(QLatin1Char('u')) &&
                            hasRows(query::customDefinitionName(QueryKind), QStringLiteral("查询表名")));
}

void TFquery::SpeedButton7Click(QToolButton* sender) { CategoryClick(sender, false); }
void TFquery::SpeedButton12Click(QToolButton* sender) { CategoryClick(sender, true); }

QList<query::CategoryBlock> TFquery::currentCategoryBlocks() const {
  QStringList names;
  if (!CategoryNode) {
    for (int i = 0; i < CategoryTree->topLevelItemCount(); ++i) names << CategoryTree->topLevelItem(i)->text(0);
    return query::categoryBlocks(QString(), names);
  }
  for (int i = 0; i < CategoryNode->childCount(); ++i) names << CategoryNode->child(i)->text(0);
  return query::categoryBlocks(widgets::CategoryPath(CategoryNode), names);
}

void TFquery::FillCategoryBlocks(const QList<query::BlockQuery>& blocks, bool trapped) {
  clearGridRows();
  ResultRow = 1;
  transport::ClientConnection& c = client::connection();
  for (const query::BlockQuery& b : blocks) {
    transport::OpenResult result;
    if (!trapped) {
      result = c.open(1, b.sql);
    } else {
      try {
        result = c.open(1, b.sql);
      } catch (const transport::ServerError&) {
        ui::information(query::conditionErrorMessage(), this);
        return;
      }
    }
    ResultSql = b.sql;
    ResultLocal = false;
    FillResultGrid(b.label, result);
  }
}

void TFquery::CategoryClick(QToolButton* sender, bool customTab) {
  const QString caption = sender ? sender->text() : QString();
  repaint();
  const query::BusyWindow busy(this);
  if (customTab) QueryMode = QStringLiteral("自定义按类查询");
  auto listCategories = [&] {
    if (customTab) {
      QueryMode = QStringLiteral("自定义按类查询");
      RunCustomQuery(QStringLiteral("按类查询"));
    } else {
      QueryMode = QStringLiteral("常用按类查询");
      if (isComputedKind(QueryKind)) RunSpecialQuery(QStringLiteral("按类查询"));
      else RunCommonQuery(QStringLiteral("按类查询"));
    }
  };
  // One plain run with the category's filter, emptied however the run ends.
  auto listPlain = [&](const QString& path) {
    QueryMode = customTab ? QStringLiteral("自定义一般查询") : QStringLiteral("常用一般查询");
    CategoryFilter = query::categoryFilter(QueryKind, path);
    struct Clear {
      QString& filter;
      ~Clear() { filter.clear(); }
    } clear{CategoryFilter};
    if (customTab) RunCustomQuery(QStringLiteral("一般查询"));
    else if (isComputedKind(QueryKind)) RunSpecialQuery(QStringLiteral("一般查询"));
    else RunCommonQuery(QStringLiteral("一般查询"));
  };

  if (caption == kByCategory) {
    for (QWidget* w : Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    int left = 5;
    for (const QString& text : {kUp, kDown}) {
      auto* b = new QToolButton(Panel2);
      b->setText(text);
      b->setFocusPolicy(Qt::NoFocus);
      b->setGeometry(left, 5, 75, 22);
      left += 75;
      connect(b, &QToolButton::clicked, this, [this, b, customTab] {
        client::guarded([this, b, customTab] { customTab ? SpeedButton12Click(b) : SpeedButton7Click(b); });
      });
      b->show();
    }
    BuildButtonBar(5, 155, QStringLiteral("按类"));
    CategoryNode = nullptr;
    if (CategoryTree->topLevelItemCount() > 0) listCategories();
    ShowTotals();
    return;
  }
  if (caption == kUp) {
    if (!CategoryNode) return;
    CategoryNode = CategoryNode->parent();
    listCategories();
    ShowTotals();
    return;
  }
  if (caption != kDown) return;

  QStringList headers;
  for (int c = 0; c < StringGrid1->colCount(); ++c) headers << StringGrid1->cell(c, 0);
  const QString cell = StringGrid1->cell(query::categoryColumn(headers), StringGrid1->row());
  // A row of goods filed directly in a category (or in none): its plain list.
  if (cell.contains(QStringLiteral("未分类")) || cell.contains(QLatin1Char('/'))) {
    listPlain(cell.contains(QStringLiteral("未分类")) ? QString() : cell);
    ShowTotals();
    // So that 上一层 returns to the listing just left.
    if (CategoryNode && CategoryNode->childCount() > 0) CategoryNode = CategoryNode->child(0);
  }
  QTreeWidgetItem* match = nullptr;
  const int count = CategoryNode ? CategoryNode->childCount() : CategoryTree->topLevelItemCount();
  for (int i = 0; i < count && !match; ++i) {
    QTreeWidgetItem* n = CategoryNode ? CategoryNode->child(i) : CategoryTree->topLevelItem(i);
    if (n->text(0) == cell) match = n;
  }
  if (!match) return;
  CategoryNode = match;
  if (match->childCount() == 0) listPlain(widgets::CategoryPath(match));
  else listCategories();
  ShowTotals();
}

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
