// The by-category listings of the query window: the class column a kind is browsed by, the blocks of
// one level of the category tree, the filter of a plain run into one category, and the SQL of each
// block for the common and the custom query. Pure functions: no window, no connection.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace query {

// One row block of a category listing.
struct CategoryBlock {
  QString label;       // what the category column shows
  QString path;        // "/镜片/树脂片"
  bool exact = false;  // the goods filed directly under the path only, not those below it
};

// A block's label and the text that lists it.
struct BlockQuery {
  QString label;
  QString sql;
};

// "goods.class" for the goods kinds, "customer.class" for 客户销售查询, empty for every other kind.
QString classColumn(const QString& kind);

// The blocks of one level. At the top (nodePath empty) one block per root, labelled with its name;
// below a node one block per child, labelled with the child's name, then the node's own goods,
// labelled with its path.
QList<CategoryBlock> categoryBlocks(const QString& nodePath, const QStringList& names);

// The one extra term of a plain run into a category: " goods.class='/镜片'".
QString categoryFilter(const QString& kind, const QString& path);

// The block's class term alone ("(goods.class='/镜片' or goods.class like '/镜片/%')"); empty for a
// kind without a class column.
QString blockTerm(const QString& kind, const CategoryBlock& block);

// A block of the common query: the text before grouping and sorting with the block's class term.
QString commonBlockSql(const QString& currentSql, const QString& kind, const CategoryBlock& block);
// A block of the custom query: the same, grouped so that the translated HAVING text can follow.
QString customBlockSql(const QString& currentSql, const QString& kind, const CategoryBlock& block, const QString& having);

// The column of a result whose cell names the category: the last header that contains "类别", else 1.
int categoryColumn(const QStringList& headers);

}  // namespace query
