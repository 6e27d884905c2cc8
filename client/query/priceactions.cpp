#include "client/query/priceactions.h"
#include "client/session/connection.h"

#include "client/dialogs/tfdialog.h"
#include "client/query/busywindow.h"
#include "client/query/celltext.h"
#include "client/query/rowkey.h"
#include "client/query/sqlscan.h"
#include "client/query/tfquery.h"
#include "client/session/tdata.h"
#include "client/widgets/stringgrid.h"
#include "platform/db/numbers.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

struct PricedColumn {
  const char* caption;
  const char* column;
};

// In the order of the dialogs' edits.
const PricedColumn kPriceColumns[] = {{"零售价", "lsprice"}, {"批发价", "price2"}, {"售价3", "price3"},
                                      {"售价4", "price4"},   {"调拨价", "dbprice"}, {"最近进价", "jhprice"}};
const PricedColumn kDiscountColumns[] = {{"零售折扣", "lszk"},      {"一级会员折扣", "lszk1"}, {"二级会员折扣", "lszk2"},
                                         {"三级会员折扣", "lszk3"}, {"四级会员折扣", "lszk4"}, {"五级会员折扣", "lszk5"},
                                         {"六级会员折扣", "lszk6"}, {"七级会员折扣", "lszk7"}};
constexpr int kRetailPrice = 0;
constexpr int kPurchasePrice = 5;

// The rightmost column of that exact caption; column 0 (the key) never counts.
int pricedGridColumn(const widgets::StringGrid& g, const QString& caption) {
  int found = -1;
  for (int c = 1; c < g.colCount(); ++c)
    if (g.cell(c, 0) == caption) found = c;
  return found;
}

template <size_t N>
QList<int> pricedGridColumns(const widgets::StringGrid& g, const PricedColumn (&columns)[N]) {
  QList<int> out;
  for (const PricedColumn& c : columns) out << pricedGridColumn(g, QString::fromUtf8(c.caption));
  return out;
}

// The stored values of one goods row, as the dialogs are preset with them ("0" for a missing row or an
// empty value).
template <size_t N>
QStringList storedGoodsValues(qint64 id, const PricedColumn (&columns)[N]) {
  QStringList names;
  for (const PricedColumn& c : columns) names << QString::fromUtf8(c.column);
  const transport::OpenResult r =
      client::connection().open(2, QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from goods where id=?"), {id});
  QStringList out;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QVariant v = r.rows.isEmpty() ? QVariant() : r.rows.first().value(int(i));
    out << (v.isValid() && !v.isNull() ? query::general(v.toDouble()) : QStringLiteral("0"));
  }
  return out;
}

// The dialog's answers, every one a number; nothing when cancelled.
std::optional<QList<double>> askNumbers(TFquery& q, const QString& kind, const QStringList& inputs) {
  QStringList results;
  {
    TFdialog dialog(&q);
    dialog.DialogKind = kind;
    dialog.Inputs = inputs;
    dialog.exec();
    results = dialog.Results;
  }
  if (results.size() < inputs.size()) return std::nullopt;
  QList<double> out;
  for (qsizetype i = 0; i < inputs.size(); ++i) {
    const std::optional<double> v = db::parseNumber(results.at(i));
    if (!v) return std::nullopt;
    out << *v;
  }
  return out;
}

// The goods a uniform action reaches and the grid rows that show them.
struct GoodsScope {
  QString term;  // empty: every goods row
  QVariantList params;
  QList<int> rows;
};

// One row selected: the result's goods (its FROM list and condition), rows 1 down to the first empty
// key. Several rows: the keys of the selected rows from the top down to the bottom or the first
// empty key, bound as one value.
GoodsScope selectedGoodsScope(const TFquery& q) {
  const widgets::StringGrid& g = *q.StringGrid1;
  const std::optional<widgets::StringGrid::Block> block = g.selectedBlock();
  GoodsScope s;
  if (!block || block->top == block->bottom) {
    s.term = query::resultScope(QStringLiteral("goods.id"), q.CurrentSql);
    for (int r = 1; r < g.rowCount() && query::rowKey(g, r); ++r) s.rows << r;
    return s;
  }
  QStringList keys;
  for (int r = std::max(block->top, 1); r <= block->bottom && r < g.rowCount(); ++r) {
    const std::optional<QString> key = query::rowKey(g, r);
    if (!key) break;
    keys << *key;
    s.rows << r;
  }
  s.term = query::listedKeysTerm(QStringLiteral("goods.id"));
  s.params << query::listedKeysValue(keys);
  return s;
}

// 进销差价 of a row follows its 零售价 and 最近进价, when all three are shown.
void recomputeMargin(widgets::StringGrid& g, const QList<int>& priceColumns, int row) {
  const int margin = pricedGridColumn(g, QStringLiteral("进销差价"));
  const int retail = priceColumns.at(kRetailPrice), bought = priceColumns.at(kPurchasePrice);
  if (margin < 0 || retail < 0 || bought < 0) return;
  const std::optional<double> a = db::parseNumber(g.cell(retail, row)), b = db::parseNumber(g.cell(bought, row));
  if (a && b) g.setCell(margin, row, query::general(*a - *b));
}

void moveToNextRow(widgets::StringGrid& g, int row) {
  if (row < g.rowCount() - 1) g.setCurrent(std::max(g.col(), g.fixedCols()), row + 1);
}

// The six prices: the selected row's cells, and for a price the result does not show the goods' own
// stored value, so that confirming keeps it.
struct PricePresets {
  QStringList inputs;
  QList<bool> shown;
};

PricePresets pricePresets(const widgets::StringGrid& g, const QList<int>& columns, qint64 id, int row) {
  PricePresets p;
  const bool allShown = std::all_of(columns.begin(), columns.end(), [](int c) { return c >= 0; });
  const QStringList stored = allShown ? QStringList() : storedGoodsValues(id, kPriceColumns);
  for (qsizetype i = 0; i < columns.size(); ++i) {
    p.shown << (columns.at(i) >= 0);
    p.inputs << (columns.at(i) >= 0 ? g.cell(columns.at(i), row) : stored.at(i));
  }
  return p;
}

// Sets the six prices to the dialog's answers for the goods the term reaches; a price the result does
// not show and the user left as it was is not written, so each goods keeps its own.
struct PriceAnswers {
  QList<double> values;
  QList<bool> written;
};

std::optional<PriceAnswers> askPrices(TFquery& q, const PricePresets& p) {
  QStringList results;
  {
    TFdialog dialog(&q);
    dialog.DialogKind = QStringLiteral("修改商品价格");
    dialog.Inputs = p.inputs;
    dialog.exec();
    results = dialog.Results;
  }
  if (results.size() < p.inputs.size()) return std::nullopt;
  PriceAnswers a;
  for (qsizetype i = 0; i < p.inputs.size(); ++i) {
    const std::optional<double> v = db::parseNumber(results.at(i));
    if (!v) return std::nullopt;
    a.values << *v;
    a.written << (p.shown.at(i) || results.at(i) != p.inputs.at(i));
  }
  return a;
}

void writePrices(const PriceAnswers& a, const QString& term, QVariantList termParams) {
  QStringList assignments;
  QVariantList params;
  for (qsizetype i = 0; i < a.values.size(); ++i) {
    if (!a.written.at(i)) continue;
    assignments << QString::fromUtf8(kPriceColumns[size_t(i)].column) + QStringLiteral("=?");
    params << a.values.at(i);
  }
  if (assignments.isEmpty()) return;
  QString sql = QStringLiteral("update goods set ") + assignments.join(QStringLiteral(", "));
  if (!term.isEmpty()) sql += QStringLiteral(" where ") + term;
  params.append(std::move(termParams));
  client::connection().execute(2, sql, params);
}

void showValues(widgets::StringGrid& g, const QList<int>& columns, const QList<double>& values, int row) {
  for (qsizetype i = 0; i < columns.size(); ++i)
    if (columns.at(i) >= 0) g.setCell(columns.at(i), row, query::general(values.at(i)));
}

void setDiscounts(TFquery& q, bool wholeScope) {
  widgets::StringGrid& g = *q.StringGrid1;
  const std::optional<qint64> id = query::currentId(g);
  if (!id) return;
  const int row = g.row();
  const QList<int> columns = pricedGridColumns(g, kDiscountColumns);
  const std::optional<QList<double>> values = askNumbers(q, QStringLiteral("修改零售折扣"), storedGoodsValues(*id, kDiscountColumns));
  if (values) {
    QStringList assignments;
    QVariantList params;
    for (qsizetype i = 0; i < values->size(); ++i) {
      assignments << QString::fromUtf8(kDiscountColumns[size_t(i)].column) + QStringLiteral("=?");
      params << values->at(i);
    }
    QString sql = QStringLiteral("update goods set ") + assignments.join(QStringLiteral(", "));
    QList<int> rows{row};
    if (wholeScope) {
      const GoodsScope s = selectedGoodsScope(q);
      if (!s.term.isEmpty()) sql += QStringLiteral(" where ") + s.term;
      params << s.params;
      rows = s.rows;
      const query::BusyWindow busy(&q);
      client::connection().execute(2, sql, params);
    } else {
      client::connection().execute(2, sql + QStringLiteral(" where id=?"), params << *id);
    }
    for (int r : std::as_const(rows)) showValues(g, columns, *values, r);
  }
  if (!wholeScope) moveToNextRow(g, row);
}

}  // namespace

namespace query {

void EditPrice(TFquery& q) {
  widgets::StringGrid& g = *q.StringGrid1;
  const std::optional<qint64> id = currentId(g);
  if (!id) return;
  const int row = g.row();
  const QList<int> columns = pricedGridColumns(g, kPriceColumns);
  if (const std::optional<PriceAnswers> a = askPrices(q, pricePresets(g, columns, *id, row))) {
    writePrices(*a, QStringLiteral("id=?"), {*id});
    showValues(g, columns, a->values, row);
    recomputeMargin(g, columns, row);
  }
  moveToNextRow(g, row);
}

void UniformPrice(TFquery& q) {
  widgets::StringGrid& g = *q.StringGrid1;
  const std::optional<qint64> id = currentId(g);
  if (!id) return;
  const QList<int> columns = pricedGridColumns(g, kPriceColumns);
  const std::optional<PriceAnswers> a = askPrices(q, pricePresets(g, columns, *id, g.row()));
  if (!a) return;
  const GoodsScope s = selectedGoodsScope(q);
  {
    const BusyWindow busy(&q);
    writePrices(*a, s.term, s.params);
  }
  for (int r : s.rows) {
    showValues(g, columns, a->values, r);
    recomputeMargin(g, columns, r);
  }
}

void UniformDiscount(TFquery& q) {
  widgets::StringGrid& g = *q.StringGrid1;
  if (!currentId(g)) return;
  const QStringList ones(qsizetype(std::size(kPriceColumns)), QStringLiteral("1"));
  const std::optional<QList<double>> rates = askNumbers(q, QStringLiteral("修改商品折扣"), ones);
  if (!rates) return;
  // The database multiplies the stored values; nothing is rounded.
  QStringList assignments;
  QVariantList params;
  for (qsizetype i = 0; i < rates->size(); ++i) {
    const QString column = QString::fromUtf8(kPriceColumns[size_t(i)].column);
    assignments << column + QStringLiteral("=") + column + QStringLiteral("*?");
    params << rates->at(i);
  }
  const GoodsScope s = selectedGoodsScope(q);
  QString sql = QStringLiteral("update goods set ") + assignments.join(QStringLiteral(", "));
  if (!s.term.isEmpty()) sql += QStringLiteral(" where ") + s.term;
  params << s.params;
  {
    const BusyWindow busy(&q);
    client::connection().execute(2, sql, params);
  }
  // Each shown price becomes its rate times the number the cell shows.
  const QList<int> columns = pricedGridColumns(g, kPriceColumns);
  for (int r : s.rows) {
    for (qsizetype i = 0; i < columns.size(); ++i) {
      if (columns.at(i) < 0) continue;
      if (const std::optional<double> v = db::parseNumber(g.cell(columns.at(i), r)))
        g.setCell(columns.at(i), r, general(*v * rates->at(i)));
    }
    recomputeMargin(g, columns, r);
  }
}

void EditRetailDiscount(TFquery& q) { setDiscounts(q, false); }

void UniformRetailDiscount(TFquery& q) { setDiscounts(q, true); }

}  // namespace query
