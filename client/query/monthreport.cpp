/*
 * Folds daily sales rows into monthly totals in one pass, then writes the answer from a sorted
 * map. The labels wait until the last row is read, because whether a bare month number is enough
 * depends on the years the whole answer covers.
 */
#include "client/query/monthreport.h"

#include <QMap>
#include <QSet>

#include <array>

namespace query {

transport::OpenResult sumByMonth(const transport::OpenResult& days) {
  auto field = [&days](const char* name) {
    for (int i = 0; i < days.columns.size(); ++i)
      if (days.columns.at(i).name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
    return -1;
  };
  const int rq = field("rq");
  const std::array<int, 4> amounts{field("xsnumber"), field("xsje"), field("xscb"), field("xsml")};
  QMap<QString, std::array<double, 4>> months;
  QSet<QString> years;
  for (const QVariantList& row : days.rows) {
    // "2024-03-15" gives the key "2024-03", whose text order is also time order, so the map needs
    // no separate sort.
    const QString month = row.value(rq).toString().left(7);
    years.insert(month.left(4));
    std::array<double, 4>& sums = months[month];
    // An amount column that was not found has index -1 and keeps the 0 a new entry starts with.
    for (int i = 0; i < 4; ++i)
      if (amounts[i] >= 0) sums[i] += row.value(amounts[i]).toDouble();
  }
  transport::OpenResult out;
  out.columns = {{QStringLiteral("yf"), QStringLiteral("TEXT")},     {QStringLiteral("yf"), QStringLiteral("TEXT")},
                 {QStringLiteral("xsnumber"), QStringLiteral("REAL")}, {QStringLiteral("xsje"), QStringLiteral("REAL")},
                 {QStringLiteral("xscb"), QStringLiteral("REAL")},     {QStringLiteral("xsml"), QStringLiteral("REAL")}};
  const bool oneYear = years.size() <= 1;
  for (auto it = months.cbegin(); it != months.cend(); ++it) {
    const QString label = oneYear ? it.key().mid(5, 2) : it.key();
    out.rows.append({label, label, it.value()[0], it.value()[1], it.value()[2], it.value()[3]});
  }
  return out;
}

}  // namespace query
