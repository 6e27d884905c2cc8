// The stock movement report (进销存变动表): how a movement row counts in the opening pass and in the
// period pass, and the grouped form of a pass statement. Pure functions: no window, no connection.
#pragma once

#include "platform/transport/client.h"

#include <QMap>
#include <QString>

#include <vector>

namespace query {

// One movement row: a document line on one store side, or a group of such rows with the same keys.
struct Movement {
  qint64 goodsid = 0;
  QString djtype;
  qint64 chstoreid = 0, jhstoreid = 0, storeid = 0;
  double rknumber = 0, rkmoney = 0, cknumber = 0, ckmoney = 0;
  // Lines with an in side and with an out side; a single line counts 1 where it moves a value.
  qint64 inLines = 0, outLines = 0;
};

// A report row's period figures: the type columns touched and the four totals.
struct PeriodFigures {
  QMap<QString, double> columns;
  double inNumber = 0, inMoney = 0, outNumber = 0, outMoney = 0;
};

// The column names the classification writes for a type ("进货单" -> "进货单入库数量" ...).
QString movementColumn(const QString& djtype, bool in, bool money);
// The period pass: the type columns and totals a movement adds to.
void classifyMovement(const Movement& m, PeriodFigures& f);
// The opening pass: what a movement before the period adds to the opening quantity and amount.
void applyOpening(const Movement& m, double& number, double& money);

// A row's four amounts as the grid shows them and the print and the spreadsheet take them: the
// opening, the in-total and the closing cut to cents (the closing as 库存查询 cuts the stock's
// value), the out-total what is left of opening plus in less closing, so the printed row adds up.
struct RowMoney {
  double opening = 0, in = 0, out = 0, closing = 0;
};
RowMoney cutRowMoney(double opening, double in, double out);

// The pass statement wrapped so the server sends one row per goods, type and store pair with the
// sums and line counts the classification reads (byGoods false: without goodsid).
QString groupedMovementSql(const QString& passSql, bool byGoods);
// The rows of a result of groupedMovementSql, or of a plain pass (one line a row), as movements.
std::vector<Movement> movementsOf(const transport::OpenResult& result);

}  // namespace query
