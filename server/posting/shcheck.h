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

// Answers "true", a question, or a message. Every answer but "true" and the question leaves its
// cause in *why, for the server's log: a failure (a commit refused, an unforeseen error) and every
// refusal (a missing, posted or reversed document, another stored type, a date before the open month,
// no right, a branch not built, the branch's own refusal); the reply stays the one the client
// expects. Throws only the db::Error of a set another writer held past the busy timeout.
QString shcheck(db::Connection& c, const PostRequest& request, QString* why = nullptr);

// The closing step on its own: while the account set is in its opening phase, ends it and opens
// the first month at the business date. Reads the flag inside its own IMMEDIATE transaction, so
// two workstations finishing their first postings together open one month. Answers the reply the
// call then gives; why, when given, says why the phase could not be closed.
QString CloseOpeningPhase(db::Connection& c, const QString& businessDate, const QString& reply, QString* why = nullptr);

}  // namespace posting
