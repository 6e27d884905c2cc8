// The main window's commands that open the input dialog itself, with the kinds they may open.
#pragma once

namespace dialogs {

// Registers TFdialog as a command window for those kinds (职员签到, and 日期录入 for the steps of
// 删除考勤记录), and the steps of 职员签到.
void registerDialogCommands();

}  // namespace dialogs
