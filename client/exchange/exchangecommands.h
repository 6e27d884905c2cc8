// The exchange windows' openers in the main window's command table.
#pragma once

namespace exchange {

// Registers TFdcalldata (导出数据到分店) and TFfdtozb (导出数据到总部); the command table tests
// their export rights before they open.
void registerExchangeWindows();

}  // namespace exchange
