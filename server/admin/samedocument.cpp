/*
 * Builds text keys that are equal when two documents agree in the compared values. Both heads must
 * be keyed with the same column list, since HeadKey joins bare values without their column names.
 */
#include "samedocument.h"

namespace admin::samedocument {

QStringList HeadColumns(const std::function<bool(const QString& column)>& carried) {
  QStringList out;
  for (const char* column : {"djtype", "rq", "ldsj", "cjmoney", "chstoreid", "jhstoreid"})
    if (carried(QLatin1String(column))) out << QLatin1String(column);
  return out;
}

QString HeadKey(const db::Row& head, const QStringList& columns) {
  QStringList values;
  for (const QString& column : columns) values << db::valueText(head.value(column));
  return values.join(QLatin1Char('\x1f'));
}

QStringList LineKeys(const std::vector<db::Row>& lines) {
  QStringList out;
  for (const db::Row& line : lines) {
    const auto number = [&line](const char* column) {
      const QVariant v = line.value(QLatin1String(column));
      // Numbers are compared by value: "2.50" and 2.5 both give "2.5", while a blank stays empty
      // and so differs from 0.
      return db::valueText(v).trimmed().isEmpty() ? QString() : QString::number(v.toDouble(), 'g', 15);
    };
    out << number("goodsid") + QLatin1Char('\x1f') + number("number") + QLatin1Char('\x1f') + number("je");
  }
  out.sort();
  return out;
}

}  // namespace admin::samedocument
