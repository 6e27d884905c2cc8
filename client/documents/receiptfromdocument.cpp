// Documents started from the one being entered: a receipt, or a retail sale's processing note. The
// document is saved and reopened for editing first, so the new one starts from what is stored.
#include "client/documents/entryhelpers.h"
#include "client/documents/tfwcheck.h"
#include "client/session/failures.h"
#include "client/session/session.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

using namespace documents::entry;

namespace {

const QString kReceiptRight = QStringLiteral("收款单录入权限");
const QString kInspectionRight = QStringLiteral("加工检测单录入权限");

// Saves the document and shows it again as stored, in 修改; false when the save refused (it has said why).
bool saveAndReopen(TFwcheck& w) {
  if (!w.SaveDocument()) return false;
  w.ClearBuilt();
  w.DoType = QStringLiteral("修改");
  w.FormShow();
  return true;
}

struct FollowUpResult {
  bool changed = false;
  qint64 failedRetailId = 0;
};

// A new document of kind with its presets, shown modally on top of this window; while it is open it
// is the current entry window.
FollowUpResult openFollowUp(TFwcheck& w, const QString& kind, const QStringList& presets) {
  TFwcheck* previous = Fwcheck;
  struct Restore {
    TFwcheck* previous;
    ~Restore() { Fwcheck = previous; }
  } restore{previous};
  TFwcheck next(&w);
  Fwcheck = &next;
  next.PresetValues = presets;
  next.WriteName = kind;
  next.DoType = QStringLiteral("添加");
  next.exec();
  return FollowUpResult{next.Changed, next.FailedRetailId};
}

// A new 收款单 for the head's customer and agent.
void openReceipt(TFwcheck& w) {
  openFollowUp(w, QStringLiteral("收款单录入"),
               {QStringLiteral("customerid=") + w.Qmcheck.text(QStringLiteral("customerid")),
                QStringLiteral("agentid=") + w.Qmcheck.text(QStringLiteral("agentid"))});
}

}  // namespace

void TFwcheck::wireFollowUps() {
  connect(N4, &QAction::triggered, this, [this] { client::guarded([this] { N4Click(); }); });
  connect(N5, &QAction::triggered, this, [this] { client::guarded([this] { N5Click(); }); });
  connect(SpeedButton13, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton13Click(); }); });
  N4->setEnabled(true);
  N5->setEnabled(true);
  SpeedButton13->setEnabled(true);
}

void TFwcheck::N4Click() {
  if (client::sessionRefuses(kReceiptRight, true)) return;
  if (!saveAndReopen(*this)) return;
  openReceipt(*this);
}

// The sale's processing note, linked to it by its id. When the note's posting posted the sale too,
// or the note was left, the sale's window closes; when the sale's posting failed it stays in 修改
// to be corrected.
void TFwcheck::N5Click() {
  if (client::sessionRefuses(kInspectionRight, true)) return;
  if (!saveAndReopen(*this)) return;
  const FollowUpResult note = openFollowUp(*this, QStringLiteral("加工检测单录入"),
                                           {QStringLiteral("djid=") + Qmcheck.text(QStringLiteral("id"))});
  if (note.changed && note.failedRetailId != 0) return;
  Changed = true;
  close();
}

void TFwcheck::SpeedButton13Click() {
  // On a retail sale the button only offers its menu, just below the middle of the button.
  if (WriteName == kRetail) {
    SpeedButton13->setDown(false);
    PopupMenu3->popup(SpeedButton13->mapToGlobal(QPoint(SpeedButton13->width() / 2, SpeedButton13->height())));
    return;
  }
  // An order: a receipt for its customer and agent.
  if (client::sessionRefuses(kReceiptRight, true)) return;
  if (!saveAndReopen(*this)) return;
  openReceipt(*this);
}
