#include "masterdatacommands.h"

#include "client/documents/documentcommands.h"
#include "client/documents/entrylayout.h"
#include "client/masterdata/tfwbaseinfo.h"
#include "client/session/session.h"
#include "client/shell/commandtable.h"

namespace masterdata {

bool isOpenableKind(const QString& kind) {
  return kind.isEmpty() || documents::isOpenableKind(documents::writesetPath(client::sessionRoot()), kind);
}

bool openRecord(QWidget* parent, const QString& kind, const QString& mode, qint64& id) {
  TFwbaseinfo w(parent);
  w.WriteName = kind;
  w.DoType = mode;
  w.RecordId = id;
  w.exec();
  if (w.Saved) id = w.RecordId;
  return w.Saved;
}

void registerMasterDataCommands() {
  client::registerCommandWindow(
      QStringLiteral("TFwbaseinfo"),
      [](client::Shell& main, const client::Command& c) {
        qint64 id = 0;
        openRecord(main.mainWidget(), c.kind, c.mode, id);
      },
      isOpenableKind);
}

}  // namespace masterdata
