// 打印标签(&X) of the purchase document: EAN numbers for its goods, the label table and the label
// layout's items, then the label window.
#pragma once

#include <QString>

class TFwcheck;

namespace documents {

// The table of the print store's scratch database that holds one row per goods and its label count
// while the label window is open.
inline const QString kLabelDataTable = QStringLiteral("labeltemp");

// Connects and enables the button (shown for 进货单录入 only).
void wireLabels(TFwcheck* window);

}  // namespace documents
