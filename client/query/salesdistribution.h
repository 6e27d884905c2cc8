// The sales distribution (商品销售分布查询) of the shipped definition read grouped where the lines are
// stored: the head's terms pick the lines, which are summed by goods and store before the goods and
// the store are joined to about one row per goods and store instead of one per line. A definition
// the shop has changed keeps its own statement.
#pragma once

#include "client/query/categorysql.h"
#include "client/query/periodsums.h"
#include "client/query/reportconditions.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace query {

// The condition rows' terms split by what they read: the document head (maincheck) or the goods.
struct SalesTerms {
  QString head;   // " and ..." terms on maincheck
  QString goods;  // " and ..." terms on goods
  // When the head terms are only the date bounds and the ticked document types (each one the
  // movement sums keep): those, so that the lines can be read from the sums.
  std::optional<DateBounds> dates{};
  QStringList types{};
};

// True when the tables and rows are the shipped ones (the fixed join word for word; every other row
// on a column of maincheck or goods, none looked up) and no value can reach the document-type
// group's marker, so that the split terms keep the same lines as the composed statement.
bool shippedSalesDistribution(const QStringList& tables, const ReportConditionInput& in);

// The terms of the rows split as above (the rows other than the fixed join; the same contents and
// states as the composed statement).
SalesTerms salesTerms(const ReportConditionInput& in);

// The rows (goodsid, goodsnumber, goodsname, storename, xsnumber) of the composed statement grouped
// by goods and store name and ordered by goods; extraGoodsTerm (the category filter) is one more
// term on the goods. With sums (the set keeps the movement sums) and terms that allow it, whole
// months are read from the sums.
QString shippedSalesSql(const SalesTerms& terms, const QString& extraGoodsTerm = {}, bool sums = false);

// By category: one row per goods class and store name (storename, xsnumber) with a column b0, b1 ...
// per block that is 1 where the block's class term holds.
QString shippedSalesBlockSql(const SalesTerms& terms, const QString& extraGoodsTerm, const QString& kind, const QList<CategoryBlock>& blocks,
                             bool sums = false);
// The rows of that statement shared out to the blocks whose column says 1.
QList<transport::OpenResult> salesByBlock(const transport::OpenResult& rows, qsizetype blocks);

}  // namespace query
