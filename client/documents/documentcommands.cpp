/*
 * Runs the entry window and the business chooser modally for callers that reach them by name. Two
 * routes lead here: the window links, which serve other windows and hand results back in the
 * request, and the command table, which serves the main window and drops them. Both entry routes
 * go through runEntryWindow, and both ask the same layout check whether a kind can be opened.
 */
#include "documentcommands.h"

#include "client/documents/tfcheckinfo.h"
#include "client/documents/tfwcheck.h"
#include "client/documents/tfworkinfo.h"
#include "client/commands/commandtable.h"
#include "client/commands/windowlinks.h"
#include "client/forms/entrylayout.h"
#include "client/session/session.h"

namespace documents {

EntryOutcome runEntryWindow(QWidget* parent, const QString& writeName, const QString& doType, qint64 docId,
                            const QStringList& presetValues) {
  // An entry window opened from another keeps the outer one as the shared reference afterwards.
  TFwcheck* previous = Fwcheck;
  auto* w = new TFwcheck(parent);
  Fwcheck = w;
  w->WriteName = writeName;
  w->DoType = doType;
  w->DocId = docId;
  if (!presetValues.isEmpty()) w->PresetValues = presetValues;
  w->exec();
  // The outcome is copied out before the window is deleted, since both values live in it.
  const EntryOutcome out{w->Changed, w->FailedRetailId};
  delete w;
  // Nested entry windows unwind in order: the outer one is current again once the inner is gone.
  Fwcheck = previous;
  return out;
}

namespace {

// Other windows open a document and the business chooser through their links.
const client::WindowLink kDocumentLink(
    QStringLiteral("TFwcheck"),
    [](client::WindowRequest& r) { r.saved = runEntryWindow(r.parent, r.kind, r.mode, r.id, r.values).changed; },
    [](const QString& kind) { return forms::isOpenableKind(forms::writesetPath(client::sessionRoot()), kind); });
// The chosen kind is returned as a list of one, however the chooser was closed.
const client::WindowLink kChooserLink(QStringLiteral("TFworkinfo"), [](client::WindowRequest& r) {
  TFworkinfo chooser(r.parent);
  chooser.Mode = r.kind;
  chooser.exec();
  r.results = QStringList{chooser.ChosenKind};
});

}  // namespace

void registerDocumentCommands() {
  client::registerCommandWindow(
      QStringLiteral("TFwcheck"),
      [](client::Shell& main, const client::Command& c) { runEntryWindow(main.mainWidget(), c.kind, c.mode); },
      [](const QString& kind) { return forms::isOpenableKind(forms::writesetPath(client::sessionRoot()), kind); });
  client::registerCommandWindow(QStringLiteral("TFworkinfo"), [](client::Shell& main, const client::Command& c) {
    TFworkinfo chooser(main.mainWidget());
    chooser.Mode = c.kind;
    chooser.exec();
  });
  registerDocumentLists();
}

}  // namespace documents
