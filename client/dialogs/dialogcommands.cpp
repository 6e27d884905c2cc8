#include "dialogcommands.h"

#include "tfdialog.h"

#include "client/commands/commandtable.h"

#include <QStringList>

namespace dialogs {

namespace {

// The kinds a command opens straight in the dialog; a kind joins when its command's steps land.
const QStringList& commandKinds() {
  static const QStringList kinds{QStringLiteral("职员签到"), QStringLiteral("日期录入")};
  return kinds;
}

void openDialog(client::Shell& main, const QString& kind) {
  auto* dialog = new TFdialog(main.mainWidget());
  dialog->DialogKind = kind;
  dialog->exec();
  delete dialog;
}

}  // namespace

void registerDialogCommands() {
  client::registerCommandWindow(
      QStringLiteral("TFdialog"), [](client::Shell& main, const client::Command& c) { openDialog(main, c.kind); },
      [](const QString& kind) { return commandKinds().contains(kind); });
  // The sign-in dialog records each sign-in itself and stays open until closed.
  client::registerCommandFlow(QStringLiteral("职员签到"),
                              [](client::Shell& main, const client::Command& c) { openDialog(main, c.kind); });
}

}  // namespace dialogs
