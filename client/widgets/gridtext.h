// The text a list grid shows for a value read through a provider.
#pragma once

#include "common/displaycut.h"
#include "platform/db/numbers.h"
#include "platform/transport/dataset.h"

#include <QString>
#include <QStringList>

namespace widgets {

// Floating-point values are shown cut, not rounded, to two decimals (common::CutToCents, unpadded);
// a whole number's text, or a text that is no number, stays as it is.
inline QString cutToTwoDecimals(const QString& text) {
  if (text.count(QLatin1Char('.')) > 1 || (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive))) return text;
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok ? common::CutCentsText(v) : text;
}

inline bool isFloatType(const QString& type) {
  const QString t = type.toUpper();
  return t.contains(QStringLiteral("REAL")) || t.contains(QStringLiteral("FLOA")) || t.contains(QStringLiteral("DOUB")) ||
         t.contains(QStringLiteral("NUMERIC")) || t.contains(QStringLiteral("DECIMAL"));
}

inline QString gridText(const transport::ClientDataset& list, int record, int field) {
  const QVariant v = list.value(record, field);
  const QString text = db::valueText(v);
  if (v.typeId() == QMetaType::Double) return common::CutCentsText(v.toDouble());
  return isFloatType(list.columns().at(field).type) ? cutToTwoDecimals(text) : text;
}

}  // namespace widgets
