// The auxiliary commands of the main window: the operation guide, the deletion of attendance records
// and help.
#pragma once

namespace shell {

// Registers TFflow as a command window and the steps of 删除考勤记录 and 帮助.
void registerAuxiliaryCommands();

}  // namespace shell
