// The main window's commands that open the input dialog itself, with the kinds they may open.
#pragma once

namespace dialogs {

// Registers TFdialog as a command window for those kinds, and the steps of 职员签到.
void registerDialogCommands();

}  // namespace dialogs
