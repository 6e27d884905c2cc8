// The stock movement report's passes over the shipped definition: the document lines grouped where
// they are read, before the store and the goods are joined, and a by-category run read in one
// statement per pass instead of one per category. A definition the shop has changed keeps its own
// statement (the pass text, grouped; one per category), so its figures stay what it says.
#pragma once

#include "client/query/categorysql.h"
#include "client/query/stockmovement.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace transport {
class ClientConnection;
}

namespace query {

// A WHERE term of a pass; onLine when it reads the document line's own fields (the date), else it
// reads only the store and the goods a group of lines counts for.
struct PassTerm {
  QString text{};
  bool onLine = false;
};

// A condition row of the definition, as far as the fast form cares.
struct MovementConditionRow {
  QString efname{}, cfname{}, wobject{}, qstring{};
};

// True when the tables and condition rows are those this build ships (fixed clauses word for word,
// the dates on mv.rq, the five contained filters, the hide box), so the fast form reads the same rows.
bool shippedMovementDefinition(const QStringList& tables, const QList<MovementConditionRow>& rows);

// The shipped pass grouped in the lines: the rows groupedMovementSql answers for the same terms
// (goodsid first, ordered by it). With blocks, one row per goods class, type and store instead, with
// a column b0, b1 ... per block that is 1 where the block's class term holds. With sums (the set
// keeps the movement sums, periodsums.h), plain date bounds read whole months from them.
QString shippedMovementSql(const QList<PassTerm>& terms, bool sums = false);
QString shippedMovementSql(const QList<PassTerm>& terms, const QString& kind, const QList<CategoryBlock>& blocks, bool sums = false);

// The rows of the by-category form shared out to the blocks whose column says 1.
std::vector<std::vector<Movement>> movementsByBlock(const transport::OpenResult& result, qsizetype blocks);
// The opening stock of every block in one statement: columns n0, m0, n1, m1 ... (stockSql: FROM and
// filters after the select list).
QString blockStockSql(const QString& stockSql, const QString& kind, const QList<CategoryBlock>& blocks);
// The stock rows' FROM and joins (filters follow as " and ...") for the opening stock grouped by the
// goods: the goods are read first, so that their stock rows come in goods order and are summed as
// they come.
QString stockByGoodsFrom();

// The movements of each block of a pass: one statement for the shipped definition, else the pass
// text with each block's class term, one statement a block, as the by-category layout reads it.
std::vector<std::vector<Movement>> blockMovements(transport::ClientConnection& c, bool shipped, const QString& passSql,
                                                  const QList<PassTerm>& terms, const QString& kind, const QList<CategoryBlock>& blocks,
                                                  bool sums = false);

// The opening stock of each block (quantity, amount; 0 when nothing matches): stockSql is the
// statement's FROM and filters after the select list. One statement for all blocks when shipped.
std::vector<std::pair<double, double>> blockOpeningStock(transport::ClientConnection& c, bool shipped, const QString& stockSql,
                                                         const QString& kind, const QList<CategoryBlock>& blocks);

}  // namespace query
