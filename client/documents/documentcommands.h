// The main window's document commands: which entry kinds the document window can open now, and
// the opener that shows it for them.
#pragma once

#include <QStringList>

namespace documents {

// The entry kinds whose layouts ship.
const QStringList& openableKinds();

// Registers the opener of TFwcheck for those kinds with the main window's command table.
void registerDocumentCommands();

}  // namespace documents
