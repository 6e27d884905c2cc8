// The main window's document commands: which entry kinds the document window can open now, and
// the opener that shows it for them.
#pragma once

#include "client/forms/entrylayout.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace documents {

// What the entry window reports after it closed.
struct EntryOutcome {
  bool changed = false;
  qint64 failedRetailId = 0;
};
// Shows the entry window modally on a document (docId 0: none) as the client's current entry window,
// frees it and answers what it reports.
EntryOutcome runEntryWindow(QWidget* parent, const QString& writeName, const QString& doType, qint64 docId = 0,
                            const QStringList& presetValues = {});

// Registers the openers of TFwcheck (for those kinds) and of the business chooser TFworkinfo with the
// main window's command table.
void registerDocumentCommands();

}  // namespace documents
