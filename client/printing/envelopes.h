// Envelopes addressed to the rows of a grid (the partner lists, the query window's customers): the
// postcode, address and addressee from the grid's columns 邮编, 通信地址, 全名 (联系人 and 联系电话
// when shown), the sender from the shop's 本单位信息 settings, printed through an envelope layout.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace widgets {
class StringGrid;
}

namespace printing {

// The grid's rows carry their row number in numberColumn; the address columns are looked for by
// title to the right of it. With the shop setting 单据打印配置/打印信封时使用连续打印 on, every row
// from 1 up to the first without a row number is made current in turn and its envelope printed
// directly (rows without an address are passed over); otherwise the current row's envelope is
// shown in the print window. Answers the setting as read ("true" or "false"), empty when a column was
// missing and nothing was read.
QString printEnvelopes(QWidget* parent, widgets::StringGrid& grid, int numberColumn, const QString& layoutName);

// How a continuous run prints one envelope without the window (the layout's rows are written);
// tests count the envelopes through it.
inline std::function<void(QWidget* parent, const QString& layoutName)> PrintEnvelopeDirectly;

}  // namespace printing
