/*
 * Builds the SQL with which a query kind is listed category by category. categoryBlocks turns a
 * tree node and its children's names into blocks, and commonBlockSql or customBlockSql then adds
 * each block's class term to the current query text. Both rest on classColumn: a kind without a
 * class column gets no term and no grouping, so its text passes through unfiltered.
 */
#include "categorysql.h"

#include "client/query/querysql.h"

namespace query {

namespace {

const QStringList kGoodsClassKinds{"进货查询",     "商品销售查询", "库存查询",       "同价调拨查询", "变价调拨查询", "报损查询",
                                   "报溢查询",     "赠送查询",     "获赠查询",       "借进查询",     "借进还出查询", "借进转进货查询",
                                   "借出查询",     "借出还回查询", "商品调价查询",   "借进商品查询", "借出商品查询", "拆装/生产查询",
                                   "进销存变动表", "商品销售分布查询", "商品库存分布查询"};

// The block's class term, or empty for a kind without a class column. A path is a literal: tree
// names are typed by users.
QString classTerm(const QString& kind, const CategoryBlock& block) {
  const QString column = classColumn(kind);
  if (column.isEmpty()) return {};
  if (block.exact) return column + QLatin1Char('=') + literal(block.path);
  // The slash before the percent sign keeps the match on whole path steps: '/镜片' takes '/镜片/树脂片'
  // but not '/镜片盒'.
  return QLatin1Char('(') + column + QLatin1Char('=') + literal(block.path) + QStringLiteral(" or ") + column + QStringLiteral(" like ") +
         literal(block.path + QStringLiteral("/%")) + QLatin1Char(')');
}

}  // namespace

QString classColumn(const QString& kind) {
  if (kGoodsClassKinds.contains(kind)) return QStringLiteral("goods.class");
  if (kind == QStringLiteral("客户销售查询")) return QStringLiteral("customer.class");
  return {};
}

QList<CategoryBlock> categoryBlocks(const QString& nodePath, const QStringList& names) {
  QList<CategoryBlock> out;
  // At the top nodePath is empty, so a root 镜片 becomes '/镜片'; below '/镜片' the child 树脂片 becomes
  // '/镜片/树脂片'.
  for (const QString& name : names) out.append({name, nodePath + QLatin1Char('/') + name, false});
  // The child blocks take in whole subtrees, so goods filed directly under the node would be
  // missing without this exact block, and a non-exact one would list the children's goods again.
  if (!nodePath.isEmpty()) out.append({nodePath, nodePath, true});
  return out;
}

QString categoryFilter(const QString& kind, const QString& path) {
  const QString column = classColumn(kind);
  return column.isEmpty() ? QString() : QLatin1Char(' ') + column + QLatin1Char('=') + literal(path);
}

QString blockTerm(const QString& kind, const CategoryBlock& block) { return classTerm(kind, block); }

QString commonBlockSql(const QString& currentSql, const QString& kind, const CategoryBlock& block) {
  QString text = currentSql;
  const QString term = classTerm(kind, block);
  if (!term.isEmpty()) appendTerm(text, term);
  return text;
}

QString customBlockSql(const QString& currentSql, const QString& kind, const CategoryBlock& block, const QString& having) {
  QString text = commonBlockSql(currentSql, kind, block);
  // Stock has no document to group by; the grouping only lets the HAVING text follow.
  if (!classColumn(kind).isEmpty())
    text += kind == QStringLiteral("库存查询") ? QStringLiteral(" group by store.class") : QStringLiteral(" group by maincheck.ifrollback");
  if (!having.isEmpty()) text += QStringLiteral(" having ") + having;
  return text;
}

int categoryColumn(const QStringList& headers) {
  // Searched from the right, so the last matching header wins when several contain the word.
  for (int c = int(headers.size()) - 1; c >= 0; --c)
    if (headers.at(c).contains(QStringLiteral("类别"))) return c;
  return 1;
}

}  // namespace query
