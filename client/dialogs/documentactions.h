// The actions on stored documents that the document lists and the query window both offer: posting a
// run of drafts, the red-letter reversal, the head corrections, templates and documents made by the
// server's generators, deleting a draft. They sit below the window rooms so that each calls them with
// its own rows; the entry window is reached through its window link.
#pragma once

#include "client/dialogs/documentcalls.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace dialogs {

struct ListedDocument {
  QString type;  // djtype
  qint64 id = 0;
  QString number{};  // the document's number, to name it to the user; may be empty
};

// How postEach meets the receivable-limit question: asked of everyone, or only of an operator who
// holds "允许审核有超额应收款的批发单" (the others are told and the walk goes on).
enum class OverLimit { Ask, AskWithRight };

// What a walk of postings came to: how many were posted, and the documents the engine refused with
// its reply (a declined question is neither).
struct PostingTally {
  int posted = 0;
  QList<std::pair<ListedDocument, QString>> refused;
};
// Whether a refusal is shown when it comes, or kept for one closing message (postingSummary).
enum class Refusals { ShownEach, Kept };

// Posts the documents in order. Before document k (from 0) beforeEach(k) runs, so that the caller
// can move its selection and repaint. A question of the posting engine is asked and a Yes answers it
// with a second call; a declined question leaves its document unposted and unreported; any other
// reply than "true" is a refusal and the walk goes on.
PostingTally postEach(QWidget* parent, const QList<ListedDocument>& documents, const std::function<void(int)>& beforeEach,
                      OverLimit overLimit = OverLimit::Ask, Refusals refusals = Refusals::ShownEach);
// The closing message of a walk: how many were posted, then each refused document with its reason.
QString postingSummary(const PostingTally& tally);

// The red-letter reversal of a posted document after the reversed flag and two questions (the caller
// tests the type's posting right); true when the server reversed it.
bool reverseDocument(QWidget* parent, const ListedDocument& document, bool reversed);

// The corrections of a posted document's head that touch neither stock nor accounts: the agent, the
// number with summary and description, the glasses state.
enum class Correction { None, Rebuild, Kept };  // Kept: written, but the lists do not show it
Correction correctDocument(QWidget* parent, qint64 id);

// A generator of the server that answers a text for the user (the drafts it put in 业务草稿), after the
// question: the reply shown; "false" shows "操作失败。" when failureShown, else nothing.
void generateDrafts(QWidget* parent, const QString& question, const QString& method, const QStringList& arguments,
                    bool failureShown);

// A business template copied from the document, after the question; the server's reply shown.
void makeTemplate(QWidget* parent, qint64 id);

// A new document made on the server by method from the arguments (an order's or a template's id, a
// result's statement), after the question, and opened in the entry window writeName in 修改.
void generateDocument(QWidget* parent, const QString& question, const QString& method, const QStringList& arguments,
                      const QString& writeName);

// Deleting a stored document through writecheckinfo after the question: NotAsked when the user said
// No, Refused when the server's reply (shown) was not "true".
enum class Deletion { NotAsked, Refused, Deleted };
Deletion deleteDocument(QWidget* parent, qint64 id, const QString& question);
// A draft deleted: the type's entry right (refusal shown), only one's own drafts under
// "只能修改和删除自己录入的单据" (the super user excepted), then deleteDocument.
Deletion deleteDraft(QWidget* parent, const QString& type, qint64 id);

}  // namespace dialogs
