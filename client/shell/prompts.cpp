/*
 * Runs the modal input dialogs and reads single settings from the server with a parameterised
 * query. askOrEnd builds on askDialog and turns a cancelled dialog into the end of the program.
 */
#include "prompts.h"

#include "client/dialogs/tfdialog.h"
#include "client/session/connection.h"
#include "client/session/programend.h"

#include <memory>

namespace shell {

QStringList askDialog(QWidget* parent, const QString& kind, const QStringList& inputs) {
  auto dialog = std::make_unique<TFdialog>(parent);
  dialog->DialogKind = kind;
  dialog->Inputs = inputs;
  dialog->exec();
  return dialog->Results;
}

std::optional<QString> askOrEnd(QWidget* parent, const QString& kind) {
  const QStringList results = askDialog(parent, kind);
  // The program may already be ending when the dialog closes; returning here keeps endProgram from
  // being called again.
  if (client::programEnding()) return std::nullopt;
  // Without a user or a business date the program cannot go on.
  if (results.isEmpty()) {
    client::endProgram();
    return std::nullopt;
  }
  return results.at(0);
}

std::optional<QString> serverSetting(const QString& group, const QString& key) {
  const transport::OpenResult r = client::connection().open(
      1, QStringLiteral("select f_value from systemset where mkey=? and name=?"), {group, key});
  // A missing row gives nullopt, a row with a null value an empty string.
  if (r.rows.isEmpty()) return std::nullopt;
  return r.rows.at(0).value(0).toString();
}

}  // namespace shell
