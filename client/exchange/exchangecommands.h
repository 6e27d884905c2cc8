// The exchange windows' openers in the main window's command table.
#pragma once

namespace exchange {

// Registers TFdcalldata (导出数据到分店) and TFfdtozb (导出数据到总部), whose export rights the
// command table tests before they open, and TFgetfddata (导入分店的数据) and TFdralldata (导入总部的数据).
void registerExchangeWindows();

}  // namespace exchange
