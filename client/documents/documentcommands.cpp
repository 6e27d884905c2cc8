#include "documentcommands.h"

#include "client/documents/tfcheckinfo.h"
#include "client/documents/tfwcheck.h"
#include "client/documents/tfworkinfo.h"
#include "client/shell/commandtable.h"
#include "client/documents/entrylayout.h"
#include "client/session/session.h"
#include "platform/db/database.h"

#include <QFileInfo>

namespace documents {

bool isOpenableKind(const QString& writeset, const QString& kind) {
  if (!QFileInfo::exists(writeset)) return false;
  db::Connection c(writeset, db::OpenMode::ReadOnly);
  return c.queryOne("SELECT 1 FROM writeset WHERE wname = ? AND setname = '主表字段' LIMIT 1", {kind}).has_value();
}

EntryOutcome runEntryWindow(QWidget* parent, const QString& writeName, const QString& doType, qint64 docId) {
  // An entry window opened from another keeps the outer one as the shared reference afterwards.
  TFwcheck* previous = Fwcheck;
  auto* w = new TFwcheck(parent);
  Fwcheck = w;
  w->WriteName = writeName;
  w->DoType = doType;
  w->DocId = docId;
  w->exec();
  const EntryOutcome out{w->Changed, w->FailedRetailId};
  delete w;
  Fwcheck = previous;
  return out;
}

void registerDocumentCommands() {
  client::registerCommandWindow(
      QStringLiteral("TFwcheck"),
      [](client::Shell& main, const client::Command& c) { runEntryWindow(main.mainWidget(), c.kind, c.mode); },
      [](const QString& kind) { return isOpenableKind(writesetPath(client::sessionRoot()), kind); });
  client::registerCommandWindow(QStringLiteral("TFworkinfo"), [](client::Shell& main, const client::Command& c) {
    TFworkinfo chooser(main.mainWidget());
    chooser.Mode = c.kind;
    chooser.exec();
  });
  registerDocumentLists();
}

}  // namespace documents
