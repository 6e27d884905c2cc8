// Grid helpers the master-data windows share.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

class QWidget;

namespace widgets {
class StringGrid;
}

namespace masterdata {

// A deleted record leaves the list: the rows below row move up by one (their row numbers
// rewritten) as far as the rows carry a key in column 0; the row that ends the list and the
// grid's last row are emptied.
void removeKeyedRow(widgets::StringGrid& grid, int row);

// The list grid's look: font size 12 and rows of 22 with large print, else rows of 17.
void setGridFont(widgets::StringGrid& grid, bool largePrint);

// The screen a window is sized for: the one given (tests), else the window's own or the primary one.
QSize screenSizeOf(const QWidget& window, const std::optional<QSize>& given);

// The list windows' size on a screen: 780 x 560, on a smaller screen 10 narrower and 40 lower than
// it; the window is centred.
void placeListWindow(QWidget& window, const QSize& screen);

// A list grid of 17 rows, all emptied: the hidden key column, 行号 (37 wide) and the columns given
// (caption, width).
void buildListColumns(widgets::StringGrid& grid, const QList<std::pair<QString, int>>& columns);

}  // namespace masterdata
