/*
 * Ties command names to the code they run, each handler taking its parent widget from the shell it
 * is given; the deletion asks first, then takes two dates from a dialog and sends one statement
 * over the client's connection.
 */
#include "auxcommands.h"

#include "client/commands/commandtable.h"
#include "tfflow.h"
#include "tfsystemset.h"

#include "client/dialogs/tfdialog.h"
#include "client/session/shell.h"
#include "client/session/connection.h"
#include "platform/ui/helpwindow.h"
#include "platform/ui/messages.h"

namespace shell {

namespace {

void deleteAttendance(client::Shell& main) {
  QWidget* parent = main.mainWidget();
  if (!ui::confirm(QStringLiteral("是否真的删除某段时间内的考勤记录？"), parent)) return;
  QStringList dates;
  {
    TFdialog dialog(parent);
    dialog.DialogKind = QStringLiteral("日期录入");
    dialog.exec();
    // The dialog's return code is not looked at: fewer than two results means nothing is deleted,
    // and at(1) below stays in range.
    if (dialog.Results.size() < 2) return;
    // Copied out because the dialog ends with this block. Both bounds are inclusive, so 2024-03-01
    // given twice deletes that single day.
    dates = dialog.Results.mid(0, 2);
  }
  parent->repaint();
  // Dates are year-month-day texts, so text order is date order.
  client::connection().execute(2, QStringLiteral("delete from timebook where rq >= ? and rq <= ?"),
                                    {dates.at(0), dates.at(1)});
  ui::information(QStringLiteral("考勤记录已删除。"), parent);
}

}  // namespace

void registerAuxiliaryCommands() {
  registerSystemset();
  client::registerCommandWindow(QStringLiteral("TFflow"), [](client::Shell& main, const client::Command&) {
    TFflow guide(main, main.mainWidget());
    guide.exec();
  });
  client::registerCommandFlow(QStringLiteral("删除考勤记录"),
                              [](client::Shell& main, const client::Command&) { deleteAttendance(main); });
  client::registerCommandFlow(QStringLiteral("帮助"), [](client::Shell& main, const client::Command&) {
    HelpWindow::open(main.mainWidget(), HelpWindow::indexPage());
  });
}

}  // namespace shell
