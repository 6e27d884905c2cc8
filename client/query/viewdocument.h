// 查看单据 and 查看凭证 of the query window and the detail window: the document of the current row
// opened read-only in the entry window.
#pragma once

#include <QString>

class QWidget;

namespace widgets {
class StringGrid;
}

namespace query {

// The entry kind of the document on a grid row: the last 单据名称 cell that contains "单", followed
// by "录入"; else the stored head's djtype followed by "录入"; empty when the head is gone.
QString documentEntryKind(const widgets::StringGrid& grid, int row, qint64 id);

// Opens the document of the grid's current row (its key in column 0) in 查看 after the entry right
// and the sales scope; an empty or non-numeric key does nothing. The query window being shown
// stays Fquery afterwards.
void ViewDocument(QWidget* parent, const widgets::StringGrid& grid);

}  // namespace query
