// How the query window and the detail window write numbers into their grids: the 15-digit general
// text, cut to two decimals by the one shared cut (common/displaycut.h: 2.3 stays 2.3, a sum stored as
// 2.9999999999998863 shows 3), and one result row read by field name.
#pragma once

#include "common/displaycut.h"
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
// A number's text cut to two decimals (common::CutCentsOfText): 2.9999999999998863 shows 3, 2.999
// shows 2.99; nothing is padded.
inline QString cutTwo(const QString& text) { return common::CutCentsOfText(text); }
inline QString floatText(double v) { return std::fabs(v) < 0.00001 ? QStringLiteral("0") : general(v); }
// A value cut to two decimals, as a number.
inline double cutValue(double v) { return common::CutToCents(v); }
// A figure the window computes from the values it shows (a total, a difference), cut as the cells
// are: 10.1 + 20.2 - 30.3 shows 0, not its binary rest.
inline QString cutText(double v) { return common::CutCentsText(v); }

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
