// The main window's document commands: which entry kinds the document window can open now, and
// the opener that shows it for them.
#pragma once

#include <QString>

namespace documents {

// Whether the writeset holds the kind's head items: a kind opens once its layout ships.
bool isOpenableKind(const QString& writeset, const QString& kind);

// Registers the openers of TFwcheck (for those kinds) and of the business chooser TFworkinfo with the
// main window's command table.
void registerDocumentCommands();

}  // namespace documents
