// The actions on listed documents that post, reverse, correct or copy them: the document list
// window's buttons call them, and so do the query window's document actions with their own rows.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace documents {

struct ListedDocument {
  QString type;  // djtype
  qint64 id = 0;
};

// Posts the documents in order. Before document k (from 0) beforeEach(k) runs, so that the caller
// can move its selection and repaint. A question of the posting engine is asked and a Yes answers it
// with a second call; a declined question leaves its document unposted and unreported; any other
// reply than "true" is shown and the walk goes on.
void postEach(QWidget* parent, const QList<ListedDocument>& documents, const std::function<void(int)>& beforeEach);

// The red-letter reversal of a posted document after the type's posting right, the reversed flag
// and two questions; true when the server reversed it.
bool reverseDocument(QWidget* parent, const ListedDocument& document, bool reversed);

// The corrections of a posted document's head that touch neither stock nor accounts: the agent, the
// number with summary and description, the glasses state.
enum class Correction { None, Rebuild, Kept };  // Kept: written, but the lists do not show it
Correction correctDocument(QWidget* parent, qint64 id);

// A business template copied from the document, after the question; the server's reply shown.
void makeTemplate(QWidget* parent, qint64 id);

// A new draft made on the server by method from the order or template id, after the question, and
// opened in the entry window writeName in 修改.
void generateDocument(QWidget* parent, const QString& question, const QString& method, qint64 id, const QString& writeName);

// An open order set executed on the server after the question; true when the server was asked
// (the list is then rebuilt, whatever it answered).
bool markOrderExecuted(QWidget* parent, qint64 id);

}  // namespace documents
