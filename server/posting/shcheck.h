// shcheck: posting ("审核") or red-letter reversal ("反冲") of one stored document, with the checks
// that come before any document type, the dispatch to the type's branch, and the closing step that
// ends the opening phase of an account set.
#pragma once

#include "platform/db/database.h"

#include <QString>

namespace posting {

struct PostRequest {
  QString djtype;
  QString key;     // the document id in decimal
  QString dotype;  // "审核" or "反冲"
  QString pstring; // "yes" confirms every question of the call
  QString operatorName;
  QString businessDate;
};

// Answers "true", a question, or a message; never throws. A failure (a commit refused, an unforeseen
// error) and the refusal of a document that is missing or already posted leave their cause in *why,
// for the server's log; the reply stays the one the client expects.
QString shcheck(db::Connection& c, const PostRequest& request, QString* why = nullptr);

// The closing step on its own: while the account set is in its opening phase, ends it and opens
// the first month at the business date. Reads the flag inside its own IMMEDIATE transaction, so
// two workstations finishing their first postings together open one month. Answers the reply the
// call then gives.
QString CloseOpeningPhase(db::Connection& c, const QString& businessDate, const QString& reply);

}  // namespace posting
