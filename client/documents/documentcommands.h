// The main window's document commands: which entry kinds the document window can open now, and
// the opener that shows it for them.
#pragma once

#include <QString>

class QWidget;

namespace documents {

// Whether the writeset holds the kind's head items: a kind opens once its layout ships.
bool isOpenableKind(const QString& writeset, const QString& kind);

// What the entry window reports after it closed.
struct EntryOutcome {
  bool changed = false;
  qint64 failedRetailId = 0;
};
// Shows the entry window modally on a document (docId 0: none) as the client's current entry window,
// frees it and answers what it reports.
EntryOutcome runEntryWindow(QWidget* parent, const QString& writeName, const QString& doType, qint64 docId = 0);

// Registers the openers of TFwcheck (for those kinds) and of the business chooser TFworkinfo with the
// main window's command table.
void registerDocumentCommands();

}  // namespace documents
