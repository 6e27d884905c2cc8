// The list window's actions on its documents. What the query window's document actions share with
// them (posting a run of drafts, reversal, corrections, templates, generated documents, deleting a
// draft) lives below both in client/dialogs/documentactions.h; the orders set executed stay here.
#pragma once

#include "client/dialogs/documentactions.h"

class QWidget;

namespace documents {

// An open order set executed on the server after the question; true when the server was asked
// (the list is then rebuilt, whatever it answered).
bool markOrderExecuted(QWidget* parent, qint64 id);

}  // namespace documents
