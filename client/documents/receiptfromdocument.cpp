// A receipt started from the document being entered: the document is saved and reopened for
// editing first, so the receipt's customer and agent are those of the stored document.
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

// Saves the document and shows it again as stored, in 修改; false when the save refused (it has said why).
bool saveAndReopen(TFwcheck& w) {
  if (!w.SaveDocument()) return false;
  w.ClearBuilt();
  w.DoType = QStringLiteral("修改");
  w.FormShow();
  return true;
}

// A new 收款单 for the head's customer and agent, shown modally on top of this window; while it is
// open it is the current entry window.
void openReceipt(TFwcheck& w) {
  TFwcheck* previous = Fwcheck;
  struct Restore {
    TFwcheck* previous;
    ~Restore() { Fwcheck = previous; }
  } restore{previous};
  TFwcheck receipt(&w);
  Fwcheck = &receipt;
  receipt.PresetValues = QStringList{QStringLiteral("customerid=") + w.Qmcheck.text(QStringLiteral("customerid")),
                                     QStringLiteral("agentid=") + w.Qmcheck.text(QStringLiteral("agentid"))};
  receipt.WriteName = QStringLiteral("收款单录入");
  receipt.DoType = QStringLiteral("添加");
  receipt.exec();
}

}  // namespace

void TFwcheck::wireFollowUps() {
  connect(N4, &QAction::triggered, this, [this] { client::guarded([this] { N4Click(); }); });
  connect(SpeedButton13, &QPushButton::clicked, this, [this] { client::guarded([this] { SpeedButton13Click(); }); });
  N4->setEnabled(true);
  SpeedButton13->setEnabled(true);
}

void TFwcheck::N4Click() {
  if (client::sessionRefuses(kReceiptRight, true)) return;
  if (!saveAndReopen(*this)) return;
  openReceipt(*this);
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
