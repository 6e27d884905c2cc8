// What the reports read beside the lines, on sets made before it was shipped: the covering index of
// the document lines (detailcheck_lines) and the movement sums (movesum, common/movementsums.h); and
// the index of the document numbers (maincheck_number) that a new number's search reads, and that of
// the introducers (maincheck_introducer) that counting a returning customer's figures reads.
#pragma once

namespace db {
class Connection;
}

namespace host {

// Adds the index and the filled sums where they are missing. Both only speed the reports up: a set
// that cannot take them now (another writer past the busy timeout, a read-only file) is read without
// them, and takes them on a later try; the server's log says why, once per file and run (category
// lumora.opening). Building the sums of a large set takes seconds, so it runs at the server's start
// (the active set) and at a session's login, never for a peer that has not logged in; the log says
// when it starts and ends and how long it took.
void ensureLineIndex(db::Connection& c);

}  // namespace host
