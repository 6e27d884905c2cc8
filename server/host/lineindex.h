// The covering index of the document lines (detailcheck_lines in the account-set schema) on sets
// made before it was shipped.
#pragma once

namespace db {
class Connection;
}

namespace host {

// Adds the index where it is missing. It only speeds the reports up: a set that cannot take it now
// (another writer past the busy timeout, a read-only file) is read without it.
void ensureLineIndex(db::Connection& c);

}  // namespace host
