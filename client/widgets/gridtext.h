// The text a list grid shows for a value read through a provider.
#pragma once

#include "common/displaycut.h"
#include "platform/db/numbers.h"
#include "platform/transport/dataset.h"

#include <QString>
#include <QStringList>

namespace widgets {

// Floating-point values are shown cut, not rounded, to two decimals (common::CutCentsOfText: binary
// noise of a whole cent is that cent).
inline QString cutToTwoDecimals(const QString& text) { return common::CutCentsOfText(text); }

inline bool isFloatType(const QString& type) {
  const QString t = type.toUpper();
  return t.contains(QStringLiteral("REAL")) || t.contains(QStringLiteral("FLOA")) || t.contains(QStringLiteral("DOUB")) ||
         t.contains(QStringLiteral("NUMERIC")) || t.contains(QStringLiteral("DECIMAL"));
}

inline QString gridText(const transport::ClientDataset& list, int record, int field) {
  const QVariant v = list.value(record, field);
  const QString text = db::valueText(v);
  return v.typeId() == QMetaType::Double || isFloatType(list.columns().at(field).type) ? cutToTwoDecimals(text) : text;
}

}  // namespace widgets
