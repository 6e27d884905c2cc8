// How the query window and the detail window write numbers into their grids: the 15-digit general
// text, cut (never rounded) after the second digit behind the point, and one result row read by field
// name. Every "cut to two decimals" of the row actions goes through the text, so that 2.3 stays 2.3
// (in binary floating point 2.3 x 100 truncates to 229).
#pragma once

#include "platform/db/numbers.h"
#include "platform/transport/client.h"

#include <QString>
#include <QVariant>

#include <cmath>

namespace query {

inline const QString kMask = QStringLiteral("...");

// The general form of a number: up to 15 significant digits, fixed unless very small or very large.
inline QString general(double v) {
  if (v == 0) return QStringLiteral("0");
  return QString::number(v, 'g', 15);
}
// Everything after the second digit behind the point is dropped; nothing is rounded or padded.
inline QString cutTwo(const QString& text) {
  if (text.count(QLatin1Char('.')) != 1) return text;
  const int dot = int(text.indexOf(QLatin1Char('.')));
  return text.left(dot + 3);
}
inline QString floatText(double v) { return std::fabs(v) < 0.00001 ? QStringLiteral("0") : general(v); }
// A value cut to two decimals, as a number (Trunc(v x 100) / 100 through the text).
inline double cutValue(double v) { return db::parseNumber(cutTwo(general(v))).value_or(0); }

// One result row's field by name.
struct ResultRowView {
  const transport::OpenResult& r;
  int row;
  int index(const QString& name) const {
    for (int i = 0; i < r.columns.size(); ++i)
      if (r.columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  QVariant at(int i) const { return r.rows.at(row).value(i); }
  QString text(int i) const {
    const QVariant v = at(i);
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::Double) return db::formatNumber(v.toDouble());
    return v.toString();
  }
  double number(const QString& name) const {
    const int i = index(name);
    return i < 0 ? 0 : at(i).toDouble();
  }
  QString textOf(const QString& name) const {
    const int i = index(name);
    return i < 0 ? QString() : text(i);
  }
};

}  // namespace query
