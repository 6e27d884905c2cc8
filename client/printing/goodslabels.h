// What the two label prints share (the goods list's 打印标签 and the purchase document's): goods
// numbers turned into EAN numbers row by row and stored through the server, and the label layout's
// barcode and text items written from the current goods.
#pragma once

#include "platform/transport/dataset.h"

#include <QString>

#include <optional>
#include <span>

class QWidget;

namespace widgets {
class StringGrid;
}

namespace printing {

inline const QString kGoodsLabelLayout = QStringLiteral("商品标签打印");

// One text item of the label: the goods column and the caption of a new row.
struct LabelItem {
  const char* efname = nullptr;
  const char* cfname = nullptr;
};

// Turns the goods numbers in codeColumn of the rows from 1 up to the first row without a goods id
// (column 0) into EAN numbers. Each converted number is stored through setgoodsnumber and shown in
// its cell; a refusal (a bad code, a number another goods holds, no right) is shown, its row made
// current, and ends the run with false. Numbers stored before stay stored.
bool convertGoodsNumbers(QWidget* parent, widgets::StringGrid& grid, int codeColumn);

// The barcode item takes the goods number of row current; each item the goods column's value, a
// missing one added. agent: the 经手人 item (its caption names the agent); none: no such item.
void writeLabelItems(const transport::ClientDataset& goods, int current, std::span<const LabelItem> items,
                     const std::optional<QString>& agent);

}  // namespace printing
