/*
 * Turns the answer of a sort dialog into an order by clause and a plan for storing it and running
 * the query again. One static table of rules describes the kinds that can be sorted; a kind
 * missing from it gets neither a dialog nor a plan. sortDialogKind names the dialog, and planSort
 * reads that dialog's results by the same rule, so a rule has to fit the items its dialog returns.
 * The plan also carries a definition name, chosen from the kind and the query mode.
 */
#include "querysort.h"

#include "client/query/customtab.h"

#include <QHash>

namespace query {

namespace {

// How item 0 of the results becomes the columns of the clause.
enum class Key {
  Column,  // item 0 is the column list itself
  Label,   // item 0 is a caption; the rule's labels give the column
  Fixed    // the rule's column; item 0 is the direction
};

// One sort behaviour shared by its kinds. The table fills it with designated initializers, which
// must keep the order of these fields; a field left out takes the default given here.
struct Rule {
  QStringList kinds;
  QString dialog{};  // empty: derived from the kind (below)
  Key key = Key::Column;
  QHash<QString, QString> labels{};
  QString fixedColumn{};
  QString descending{};  // the direction text that reverses the order; empty: none
  SortStore store = SortStore::AppendOrEdit;
  SortRerun rerun = SortRerun::CurrentMode;
};

// The dialogs word the same direction differently and the text is compared exactly, so a rule with
// the wrong constant would sort ascending without any message.
const QString kRankDown = QStringLiteral("从大到小排行");
const QString kSortDown = QStringLiteral("从大到小排序");
const QString kDescending = QStringLiteral("降序排列");

const QList<Rule>& rules() {
  // Built on the first call and never changed after it, so the pointers that ruleOf gives out stay
  // valid.
  static const QList<Rule> table = [] {
    QList<Rule> t;
    t.append({.kinds = {"商品销售查询", "客户销售查询", "职员销售查询", "仓库销售查询", "品牌销售查询", "验光师销售查询"},
              .descending = kRankDown});
    t.append({.kinds = {"库存查询", "库存盘点"}, .descending = kRankDown});
    t.append({.kinds = {"客户备注记录查询"}, .dialog = QStringLiteral("客户备注排序"), .descending = kRankDown});
    t.append({.kinds = {"平均可销天数查询"}, .dialog = QStringLiteral("平均可销天数排序"), .descending = kSortDown, .rerun = SortRerun::Special});
    // This rule has no reversing text because item 1 of its dialog answers a tick box, which
    // planSort reads separately. The clause is always ascending.
    t.append({.kinds = {"经营历程查询"},
              .dialog = QStringLiteral("单据排序"),
              .key = Key::Label,
              .labels = {{QStringLiteral("按单据录入顺序排序"), QStringLiteral("maincheck.id")},
                         {QStringLiteral("按单据日期排序"), QStringLiteral("maincheck.rq")},
                         {QStringLiteral("按单据编号排序"), QStringLiteral("maincheck.number")},
                         {QStringLiteral("按订单编号排序"), QStringLiteral("maincheck.ddbh")}},
              .store = SortStore::EditOnly});
    t.append({.kinds = {"往来客商查询", "消费群查询"},
              .dialog = QStringLiteral("往来客商排序"),
              .key = Key::Label,
              .labels = {{QStringLiteral("按客商编号排序"), QStringLiteral("customer.number")},
                         {QStringLiteral("按客商全名排序"), QStringLiteral("customer.name")},
                         {QStringLiteral("按客商类别排序"), QStringLiteral("customer.class")},
                         {QStringLiteral("按客户生日排序"), QStringLiteral("customer.birthday")},
                         {QStringLiteral("按消费金额排序"), QStringLiteral("customer.xfmoney")}},
              .descending = kDescending,
              .store = SortStore::EditOnly});
    // Item 0 must match a label to the letter: 按零售价格排序 with 降序排列 gives "order by lsprice desc".
    t.append({.kinds = {"商品价格查询"},
              .dialog = QStringLiteral("物价管理排序"),
              .key = Key::Label,
              .labels = {{QStringLiteral("按商品编号排序"), QStringLiteral("goods.number")},
                         {QStringLiteral("按商品全名排序"), QStringLiteral("goods.name")},
                         {QStringLiteral("按零售价格排序"), QStringLiteral("lsprice")},
                         {QStringLiteral("按批发价格排序"), QStringLiteral("goods.price2")},
                         {QStringLiteral("按最近进价排序"), QStringLiteral("goods.jhprice")}},
              .descending = kDescending,
              .store = SortStore::EditOnly});
    // With neither a dialog nor a reversing text, the dialog name is derived from the kind and the
    // order is ascending whatever item 1 holds.
    t.append({.kinds = {"借进商品查询", "借出商品查询"}});
    t.append({.kinds = {"进货订单统计", "销售订单统计"}});
    t.append({.kinds = {"职员销售统计"}, .dialog = QStringLiteral("职员销售业绩排行"), .descending = kSortDown, .rerun = SortRerun::SpecialPlain});
    t.append({.kinds = {"客户销售统计"}, .dialog = QStringLiteral("客户销售统计"), .descending = kSortDown,
              .rerun = SortRerun::SpecialPlainNoTotals});
    t.append({.kinds = {"职员应收应付款统计"}, .dialog = QStringLiteral("职员应收应付款排行"), .descending = kSortDown,
              .rerun = SortRerun::SpecialPlain});
    t.append({.kinds = {"应收应付查询"}, .dialog = QStringLiteral("应收应付排行"), .descending = kRankDown});
    // Three kinds share one dialog and one column. Item 0 从大到小排行 gives "order by sfmoney desc";
    // another text gives "order by sfmoney".
    t.append({.kinds = {"职员回款统计", "客户回款统计", "供货商收款统计"},
              .dialog = QStringLiteral("职员回款统计"),
              .key = Key::Fixed,
              .fixedColumn = QStringLiteral("sfmoney"),
              .descending = kRankDown});
    return t;
  }();
  return table;
}

const Rule* ruleOf(const QString& kind) {
  for (const Rule& r : rules())
    if (r.kinds.contains(kind)) return &r;
  return nullptr;
}

bool salesRank(const QString& kind) { return kind.endsWith(QStringLiteral("销售查询")); }

}  // namespace

QString sortDialogKind(const QString& kind) {
  const Rule* r = ruleOf(kind);
  if (!r) return {};
  if (!r->dialog.isEmpty()) return r->dialog;
  QString base = kind;
  // 商品销售查询 → 商品销售排行; 库存查询 → 库存查询排序; 借出商品查询 → 借出商品排序; 进货订单统计 → 进货订单排序.
  if (salesRank(kind)) return base.remove(QStringLiteral("查询")) + QStringLiteral("排行");
  // The stock kinds keep their whole name. Cutting two characters, as below, would give 库存排序 for
  // both.
  if (kind == QStringLiteral("库存查询") || kind == QStringLiteral("库存盘点")) return kind + QStringLiteral("排序");
  // The kinds that come this far end in 查询 or 统计, and those two characters are cut. A new kind
  // with another ending needs a dialog name in its rule.
  return base.left(base.size() - 2) + QStringLiteral("排序");
}

QString sortDefinitionName(const QString& kind, const QString& mode) {
  if (kind == QStringLiteral("客户备注记录查询")) return kind;
  if (kind == QStringLiteral("应收应付查询")) return customDefinitionName(kind);
  // The order statistics take the custom definition in exactly one mode. In another mode that
  // contains 自定义 they stay with their own, where the general test below would choose the custom
  // one.
  if (kind == QStringLiteral("进货订单统计") || kind == QStringLiteral("销售订单统计"))
    return mode == QStringLiteral("自定义一般查询") ? customDefinitionName(kind) : kind;
  return mode.contains(QStringLiteral("自定义")) ? customDefinitionName(kind) : kind;
}

QString orderByClause(const QString& columns, bool descending) {
  // "goods.name,customer.name" descending becomes "order by goods.name desc,customer.name desc".
  // The split is at every comma, so a column must not contain one, as a function call with two
  // arguments would.
  QStringList parts = columns.split(QLatin1Char(','));
  // A direction after the last column alone would reverse only that one.
  if (descending)
    for (QString& p : parts) p += QStringLiteral(" desc");
  return QStringLiteral("order by ") + parts.join(QLatin1Char(','));
}

std::optional<SortPlan> planSort(const QString& kind, const QString& mode, const QStringList& results) {
  const Rule* r = ruleOf(kind);
  if (!r || results.isEmpty()) return std::nullopt;
  const QString first = results.value(0);
  QString columns;
  // A missing item reads as an empty text, so a dialog that returns one item leaves the direction
  // empty.
  QString direction = results.value(1);
  switch (r->key) {
    case Key::Column:
      columns = first;
      break;
    case Key::Label:
      columns = r->labels.value(first);
      break;
    case Key::Fixed:
      columns = r->fixedColumn;
      // Item 0 is the direction under this key and replaces the item 1 read above.
      direction = first;
      break;
  }
  // A caption without a label leaves the columns empty. Giving no plan here keeps a bare "order by
  // " without columns from being stored or run.
  if (columns.isEmpty()) return std::nullopt;

  SortPlan plan;
  plan.definition = sortDefinitionName(kind, mode);
  // The test for an empty reversing text is needed: a rule without one and a dialog without item 1
  // would compare two empty texts as equal and sort descending.
  plan.clause = orderByClause(columns, !r->descending.isEmpty() && direction == r->descending);
  plan.store = r->store;
  plan.rerun = r->rerun;
  // The dialog answers "false" when its box 过滤掉红字反冲单据 is ticked.
  if (kind == QStringLiteral("经营历程查询")) plan.showReversed = results.value(1) != QStringLiteral("false");
  // The grid columns follow the sort, so the column sorted first also stands first. Another column
  // list leaves columnOrder as a new plan has it.
  if (kind == QStringLiteral("借进商品查询") || kind == QStringLiteral("借出商品查询")) {
    if (first == QStringLiteral("goods.name,customer.name")) plan.columnOrder = {QStringLiteral("商品全名"), QStringLiteral("客商全名")};
    if (first == QStringLiteral("customer.name,goods.name")) plan.columnOrder = {QStringLiteral("客商全名"), QStringLiteral("商品全名")};
  }
  // Goods take two captions here, the number before the name, although the clause sorts by
  // goods.name alone.
  if (kind == QStringLiteral("进货订单统计") || kind == QStringLiteral("销售订单统计")) {
    if (first == QStringLiteral("goods.name"))
      plan.columnOrder = {QStringLiteral("商品编号"), QStringLiteral("商品全名"), QStringLiteral("客商全名")};
    if (first == QStringLiteral("customer.name"))
      plan.columnOrder = {QStringLiteral("客商全名"), QStringLiteral("商品编号"), QStringLiteral("商品全名")};
  }
  return plan;
}

}  // namespace query
